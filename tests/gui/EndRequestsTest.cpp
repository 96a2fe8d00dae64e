// SPDX-License-Identifier: GPL-3.0-or-later
// The program asked to end from outside, by a real signal to this process or by the end of the
// desktop session, goes the way of closing the main window, its save question asked through the
// services double.
#include "support/EndRequestsFixture.h"
#include "support/EventLoop.h"
#include "support/FakeSessionEnd.h"

#include "cipher/frmKey.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QRegularExpression>

#include <csignal>
#include <cstring>
#include <memory>
#include <sstream>
#include <tuple>

namespace {

// Two kinds of request are tried. A signal is raised in this process and its outcome waited for
// with Within, while a session end is handed straight to `ends` and checked as soon as the call
// returns. Document, Open and Script first set up the document, the dialog over it and the answer
// to the save question. The checks then count the questions and the EndProgram calls recorded by
// the services double, and read the document's file back. Both parameterised suites run their
// cases with and without the key dialog open.
const QString SaveQuestion = QStringLiteral("Вы хотите сохранить изменения в файле?");

enum class Text { Unchanged, Changed };
// None queues no answer, for the cases where no save question may come.
enum class Answer { None, Yes, No };
// What is open over the main window when the request comes.
enum class Over { Nothing, KeyDialog };

// googletest finds PrintTo by the namespace of its argument, so it has to stay in the same one as
// Over.
void PrintTo(Over over, std::ostream* os) {
    *os << (over == Over::KeyDialog ? "over the key dialog" : "over nothing");
}

// Underscores, because googletest takes no spaces in the names of parameterised tests.
std::string NameOf(Over over) {
    return over == Over::KeyDialog ? "_over_the_key_dialog" : "";
}

class EndRequestsTest : public EndRequestsFixture {
  protected:
    QString DocPath() const { return Path(QStringLiteral("doc.txt")); }
    // The new document's file holds just "\r\n", which the cases expect wherever nothing is saved.
    // Setting the text changes the editor and not the file.
    void Document(Text text) {
        NewDocument(DocPath());
        if (text == Text::Changed)
            Editor().SetText(QStringLiteral("unsaved text"));
    }
    // Has to come before the request, since the question takes its answer from this queue while
    // the request is being handled.
    void Script(Answer answer) {
        if (answer != Answer::None)
            services.MsgBoxAnswers.push_back(answer == Answer::Yes ? MsgBoxAnswer::Yes
                                                                   : MsgBoxAnswer::No);
    }
    // The key dialog opened, with an edit of the key that is not saved.
    void Open(Over over) {
        // The ASSERT lines below return from this helper and not from the calling test, and they
        // need it to return void.
        if (over == Over::Nothing)
            return;
        Menu("menuKey")->trigger();
        ASSERT_NE(KeyDialog(), nullptr);
        Named<TextBox>(KeyDialog(), "txtKey")->SetText(QStringLiteral("unsaved key"));
        ASSERT_FALSE(window->isEnabled());
    }
    static frmKey* KeyDialog() {
        // Delivers pending deleteLater calls by hand, as no event loop runs between the checks; a
        // closed dialog could otherwise still be among the top-level widgets.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<frmKey*>(w); dialog && dialog->isVisible())
                return dialog;
        return nullptr;
    }
    // The key dialog went as "Отмена" closes it: its edit dropped, the main window enabled.
    void ExpectKeyDialogCancelled() {
        EXPECT_EQ(KeyDialog(), nullptr);
        EXPECT_TRUE(window->isEnabled());
        // The file still holds the old key, so "unsaved key" was not written on the way out.
        EXPECT_EQ(ReadFileBytes(services.KeyPath()), QByteArray("key\r\n"));
    }
    // Only the exact save question counts. A save that fails adds a message of its own, which must
    // not pass for a second question.
    int SaveQuestions() const {
        int n = 0;
        for (const MessageSeen& message : services.Messages)
            n += message.Prompt == SaveQuestion;
        return n;
    }
};

struct SignalCase {
    int Signal;
    Text State;
    Answer Reply;
    // The exact bytes: saving "unsaved text" adds a line end, giving "unsaved text\r\n".
    QByteArray FileAfter;
};

void PrintTo(const SignalCase& c, std::ostream* os) {
    *os << ::sigabbrev_np(c.Signal) << (c.State == Text::Changed ? " changed" : " unchanged")
        << (c.Reply == Answer::Yes  ? " yes"
            : c.Reply == Answer::No ? " no"
                                    : "");
}

// SIGTERM with a changed text, the answer yes and the key dialog open gives
// "TERM_changed_yes_over_the_key_dialog". Signal, state and answer together keep the names unique,
// as googletest demands.
std::string SignalCaseName(const ::testing::TestParamInfo<std::tuple<SignalCase, Over>>& row) {
    std::ostringstream name;
    PrintTo(std::get<SignalCase>(row.param), &name);
    std::string text = name.str() + NameOf(std::get<Over>(row.param));
    for (char& ch : text)
        if (ch == ' ')
            ch = '_';
    return text;
}

class BySignal : public EndRequestsTest,
                 public ::testing::WithParamInterface<std::tuple<SignalCase, Over>> {};

TEST_P(BySignal, GoesTheWayOfClosingTheWindow) {
    const auto& [c, over] = GetParam();
    Document(c.State);
    Open(over);
    Script(c.Reply);
    // The default action of these signals ends the process, so the test can go on only if the
    // program catches them.
    ASSERT_EQ(::raise(c.Signal), 0);
    EXPECT_TRUE(Within([&] { return services.EndProgramCalls > 0; })) << "the program ended";
    EXPECT_EQ(SaveQuestions(), c.State == Text::Changed ? 1 : 0);
    EXPECT_EQ(ReadFileBytes(DocPath()), c.FileAfter);
    // The wait stops at the first call; this makes sure that there was no second one.
    EXPECT_EQ(services.EndProgramCalls, 1);
    if (over == Over::KeyDialog)
        ExpectKeyDialogCancelled();
}

// Nine signal cases, each with both values of Over, make 18 tests.
INSTANTIATE_TEST_SUITE_P(
    EndSignals, BySignal,
    ::testing::Combine(
        ::testing::Values(SignalCase{SIGTERM, Text::Unchanged, Answer::None, "\r\n"},
                          SignalCase{SIGTERM, Text::Changed, Answer::Yes, "unsaved text\r\n"},
                          SignalCase{SIGTERM, Text::Changed, Answer::No, "\r\n"},
                          SignalCase{SIGHUP, Text::Unchanged, Answer::None, "\r\n"},
                          SignalCase{SIGHUP, Text::Changed, Answer::Yes, "unsaved text\r\n"},
                          SignalCase{SIGHUP, Text::Changed, Answer::No, "\r\n"},
                          SignalCase{SIGINT, Text::Unchanged, Answer::None, "\r\n"},
                          SignalCase{SIGINT, Text::Changed, Answer::Yes, "unsaved text\r\n"},
                          SignalCase{SIGINT, Text::Changed, Answer::No, "\r\n"}),
        ::testing::Values(Over::Nothing, Over::KeyDialog)),
    SignalCaseName);

TEST_F(EndRequestsTest, ASignalDuringADialogWaitsForTheDialog) {
    Document(Text::Changed);
    auto dialog = std::make_unique<QDialog>(window.get());
    dialog->setWindowModality(Qt::ApplicationModal);
    // Shown with show() and not exec(), so that control comes back here and the signals can be
    // raised while the dialog is up.
    dialog->show();
    ASSERT_EQ(QApplication::activeModalWidget(), dialog.get());
    ASSERT_EQ(::raise(SIGTERM), 0);
    ASSERT_EQ(::raise(SIGHUP), 0);
    // This wait is meant to run out: a message within it would mean that the question came over
    // the dialog.
    EXPECT_FALSE(Within([&] { return !services.Messages.empty(); }, 300))
        << "nothing is asked over the open dialog";
    services.MsgBoxAnswers.push_back(MsgBoxAnswer::No);
    // Destroying the dialog ends its modality, and the request held back until now can go on. The
    // answer is queued before this so that it is ready for the question.
    dialog.reset();
    EXPECT_TRUE(Within([&] { return services.EndProgramCalls > 0; }));
    EXPECT_EQ(SaveQuestions(), 1) << "two signals, one question";
}

TEST_F(EndRequestsTest, ASaveThatFailsOnTheWayOutKeepsTheProgram) {
    Document(Text::Changed);
    Script(Answer::Yes);
    // A hook that returns true makes the step fail, here each write of the document.
    SetFileFaultHook([](FileStep step, const QString&) { return step == FileStep::Write; });
    ASSERT_EQ(::raise(SIGTERM), 0);
    // The save question is the first message, the one about the failed save the second.
    EXPECT_TRUE(Within([&] { return services.Messages.size() >= 2; }));
    SetFileFaultHook({});
    EXPECT_EQ(services.EndProgramCalls, 0);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->TextChanged());
    EXPECT_EQ(ReadFileBytes(DocPath()), QByteArray("\r\n"));
}

struct SessionCase {
    const char* Name;
    Text State;
    bool MayAsk;
    Answer Reply;
    bool SaveFails;
    // Ends and Cancels are not opposites. With a changed text and nobody to ask, the program
    // neither ends nor cancels the session; it cancels when the user wanted to save and the save
    // failed.
    bool Ends;
    bool Cancels;
    QByteArray FileAfter;
};

void PrintTo(const SessionCase& c, std::ostream* os) {
    *os << c.Name;
}

std::string SessionCaseName(const ::testing::TestParamInfo<std::tuple<SessionCase, Over>>& row) {
    QString name = QString::fromLatin1(std::get<SessionCase>(row.param).Name);
    // A whole run of other characters becomes one underscore: "changed, nobody to ask" gives
    // "changed_nobody_to_ask".
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z]+")), QStringLiteral("_"));
    return name.toStdString() + NameOf(std::get<Over>(row.param));
}

class BySessionEnd : public EndRequestsTest,
                     public ::testing::WithParamInterface<std::tuple<SessionCase, Over>> {};

TEST_P(BySessionEnd, AsksWhenItMayAndGivesUpNoText) {
    const auto& [c, over] = GetParam();
    Document(c.State);
    Open(over);
    Script(c.Reply);
    if (c.SaveFails)
        SetFileFaultHook([](FileStep step, const QString&) { return step == FileStep::Commit; });
    FakeSessionEnd session(c.MayAsk);
    // Nothing is waited for after this call: the question, the save and the end or the cancelling
    // must all be done when it returns.
    ends->SessionEnding(session);
    SetFileFaultHook({});
    EXPECT_EQ(services.EndProgramCalls, c.Ends ? 1 : 0);
    EXPECT_EQ(session.Cancelled, c.Cancels ? 1 : 0);
    EXPECT_EQ(SaveQuestions(), c.Reply == Answer::None ? 0 : 1);
    EXPECT_EQ(ReadFileBytes(DocPath()), c.FileAfter);
    if (!c.Ends) {
        EXPECT_EQ(Editor().Text(), QStringLiteral("unsaved text")) << "the text is still there";
    }
    if (over == Over::Nothing)
        return;
    // The one case in which the request may not touch the dialog, since a changed text cannot be
    // given up without asking.
    if (c.State == Text::Changed && !c.MayAsk) {
        // Nothing was done: the key dialog stays as it was.
        ASSERT_NE(KeyDialog(), nullptr);
        EXPECT_EQ(Named<TextBox>(KeyDialog(), "txtKey")->Text(), QStringLiteral("unsaved key"));
        EXPECT_FALSE(window->isEnabled());
    } else {
        // This holds for the failed save too: the program stays, but the key dialog has already
        // been closed.
        ExpectKeyDialogCancelled();
    }
}

// Six session cases, each with both values of Over, make 12 tests.
INSTANTIATE_TEST_SUITE_P(
    Session, BySessionEnd,
    ::testing::Combine(
        ::testing::Values(SessionCase{"unchanged", Text::Unchanged, true, Answer::None, false, true,
                                      false, "\r\n"},
                          SessionCase{"unchanged, nobody to ask", Text::Unchanged, false,
                                      Answer::None, false, true, false, "\r\n"},
                          SessionCase{"changed, yes", Text::Changed, true, Answer::Yes, false, true,
                                      false, "unsaved text\r\n"},
                          SessionCase{"changed, no", Text::Changed, true, Answer::No, false, true,
                                      false, "\r\n"},
                          SessionCase{"changed, nobody to ask", Text::Changed, false, Answer::None,
                                      false, false, false, "\r\n"},
                          SessionCase{"changed, yes, the save fails", Text::Changed, true,
                                      Answer::Yes, true, false, true, "\r\n"}),
        ::testing::Values(Over::Nothing, Over::KeyDialog)),
    SessionCaseName);

} // namespace
