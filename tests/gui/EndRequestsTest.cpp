// SPDX-License-Identifier: GPL-3.0-or-later
// The program asked to end from outside, by a real signal to this process or by the end of the
// desktop session, goes the way of closing the main window, its save question asked through the
// services double.
#include "support/FakeSessionEnd.h"
#include "support/MainWindowFixture.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QRegularExpression>

#include <csignal>
#include <cstring>
#include <memory>

namespace {

const QString SaveQuestion = QStringLiteral("Вы хотите сохранить изменения в файле?");

enum class Text { Unchanged, Changed };
enum class Answer { None, Yes, No };

class EndRequestsTest : public MainWindowFixture {
  protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        ends = std::make_unique<EndRequests>(*window, services);
    }
    void TearDown() override {
        ends.reset();
        MainWindowFixture::TearDown();
    }
    QString DocPath() const { return Path(QStringLiteral("doc.txt")); }
    void Document(Text text) {
        NewDocument(DocPath());
        if (text == Text::Changed)
            Editor().SetText(QStringLiteral("unsaved text"));
    }
    void Script(Answer answer) {
        if (answer != Answer::None)
            services.MsgBoxAnswers.push_back(answer == Answer::Yes ? MsgBoxAnswer::Yes
                                                                   : MsgBoxAnswer::No);
    }
    // Lets the event loop run until `done` holds or some seconds have passed.
    static bool Within(const std::function<bool()>& done, int ms = 3000) {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }
    int SaveQuestions() const {
        int n = 0;
        for (const MessageSeen& message : services.Messages)
            n += message.Prompt == SaveQuestion;
        return n;
    }

    std::unique_ptr<EndRequests> ends;
};

struct SignalCase {
    int Signal;
    Text State;
    Answer Reply;
    QByteArray FileAfter;
};

void PrintTo(const SignalCase& c, std::ostream* os) {
    *os << ::sigabbrev_np(c.Signal) << (c.State == Text::Changed ? " changed" : " unchanged")
        << (c.Reply == Answer::Yes  ? " yes"
            : c.Reply == Answer::No ? " no"
                                    : "");
}

class BySignal : public EndRequestsTest, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(BySignal, GoesTheWayOfClosingTheWindow) {
    const SignalCase& c = GetParam();
    Document(c.State);
    Script(c.Reply);
    ASSERT_EQ(::raise(c.Signal), 0);
    EXPECT_TRUE(Within([&] { return services.EndProgramCalls > 0; })) << "the program ended";
    EXPECT_EQ(SaveQuestions(), c.State == Text::Changed ? 1 : 0);
    EXPECT_EQ(ReadFileBytes(DocPath()), c.FileAfter);
    EXPECT_EQ(services.EndProgramCalls, 1);
}

INSTANTIATE_TEST_SUITE_P(
    EndSignals, BySignal,
    ::testing::Values(SignalCase{SIGTERM, Text::Unchanged, Answer::None, "\r\n"},
                      SignalCase{SIGTERM, Text::Changed, Answer::Yes, "unsaved text\r\n"},
                      SignalCase{SIGTERM, Text::Changed, Answer::No, "\r\n"},
                      SignalCase{SIGHUP, Text::Unchanged, Answer::None, "\r\n"},
                      SignalCase{SIGHUP, Text::Changed, Answer::Yes, "unsaved text\r\n"},
                      SignalCase{SIGHUP, Text::Changed, Answer::No, "\r\n"},
                      SignalCase{SIGINT, Text::Unchanged, Answer::None, "\r\n"},
                      SignalCase{SIGINT, Text::Changed, Answer::Yes, "unsaved text\r\n"},
                      SignalCase{SIGINT, Text::Changed, Answer::No, "\r\n"}));

TEST_F(EndRequestsTest, ASignalDuringADialogWaitsForTheDialog) {
    Document(Text::Changed);
    auto dialog = std::make_unique<QDialog>(window.get());
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
    ASSERT_EQ(QApplication::activeModalWidget(), dialog.get());
    ASSERT_EQ(::raise(SIGTERM), 0);
    ASSERT_EQ(::raise(SIGHUP), 0);
    EXPECT_FALSE(Within([&] { return !services.Messages.empty(); }, 300))
        << "nothing is asked over the open dialog";
    services.MsgBoxAnswers.push_back(MsgBoxAnswer::No);
    dialog.reset();
    EXPECT_TRUE(Within([&] { return services.EndProgramCalls > 0; }));
    EXPECT_EQ(SaveQuestions(), 1) << "two signals, one question";
}

TEST_F(EndRequestsTest, ASaveThatFailsOnTheWayOutKeepsTheProgram) {
    Document(Text::Changed);
    Script(Answer::Yes);
    SetFileFaultHook([](FileStep step, const QString&) { return step == FileStep::Write; });
    ASSERT_EQ(::raise(SIGTERM), 0);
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
    bool Ends;
    bool Cancels;
    QByteArray FileAfter;
};

void PrintTo(const SessionCase& c, std::ostream* os) {
    *os << c.Name;
}

class BySessionEnd : public EndRequestsTest, public ::testing::WithParamInterface<SessionCase> {};

TEST_P(BySessionEnd, AsksWhenItMayAndGivesUpNoText) {
    const SessionCase& c = GetParam();
    Document(c.State);
    Script(c.Reply);
    if (c.SaveFails)
        SetFileFaultHook([](FileStep step, const QString&) { return step == FileStep::Commit; });
    FakeSessionEnd session(c.MayAsk);
    ends->SessionEnding(session);
    SetFileFaultHook({});
    EXPECT_EQ(services.EndProgramCalls, c.Ends ? 1 : 0);
    EXPECT_EQ(session.Cancelled, c.Cancels ? 1 : 0);
    EXPECT_EQ(SaveQuestions(), c.Reply == Answer::None ? 0 : 1);
    EXPECT_EQ(ReadFileBytes(DocPath()), c.FileAfter);
    if (!c.Ends) {
        EXPECT_EQ(Editor().Text(), QStringLiteral("unsaved text")) << "the text is still there";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Session, BySessionEnd,
    ::testing::Values(
        SessionCase{"unchanged", Text::Unchanged, true, Answer::None, false, true, false, "\r\n"},
        SessionCase{"unchanged, nobody to ask", Text::Unchanged, false, Answer::None, false, true,
                    false, "\r\n"},
        SessionCase{"changed, yes", Text::Changed, true, Answer::Yes, false, true, false,
                    "unsaved text\r\n"},
        SessionCase{"changed, no", Text::Changed, true, Answer::No, false, true, false, "\r\n"},
        SessionCase{"changed, nobody to ask", Text::Changed, false, Answer::None, false, false,
                    false, "\r\n"},
        SessionCase{"changed, yes, the save fails", Text::Changed, true, Answer::Yes, true, false,
                    true, "\r\n"}),
    [](const ::testing::TestParamInfo<SessionCase>& row) {
        QString name = QString::fromLatin1(row.param.Name);
        name.replace(QRegularExpression(QStringLiteral("[^A-Za-z]+")), QStringLiteral("_"));
        return name.toStdString();
    });

} // namespace
