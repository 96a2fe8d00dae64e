// SPDX-License-Identifier: GPL-3.0-or-later
// A save killed at each of its steps, in a process of its own, then the real window opening the
// file or saving over it: the file holds the old content or the new one, or the user is told
// that a save was interrupted and offered the copy of the old content; no copy or new file is
// left once the file is known to be whole.
#include "support/MainWindowFixture.h"
#include "support/SaveChild.h"

#include "app/core/CodePage.h"
#include "cipher/frmKey.h"

#include <QDir>
#include <QPushButton>

#include <algorithm>
#include <unistd.h>

namespace {

enum class Found { Old, New, Torn };

class InterruptedSave : public MainWindowFixture {
  protected:
    QString Doc() const { return Path("doc.txt"); }
    QStringList Leftovers() const {
        return QDir(services.dir.path())
            .entryList({QStringLiteral("*.yrn-backup-*"), QStringLiteral(".*.yrn-new-*")},
                       QDir::Files | QDir::Hidden);
    }
    // An old and a new text of a few write chunks each, the new one shorter.
    const QByteArray oldText = QByteArray("old line\r\n").repeated(330'000);
    const QByteArray newText = QByteArray("NEW\r\n").repeated(450'000);
    QByteArray OldFile() const { return oldText + "\r\n"; }
    QByteArray NewFile() const { return newText + "\r\n"; }

    Found Kind(const QByteArray& file) const {
        return file == OldFile() ? Found::Old : file == NewFile() ? Found::New : Found::Torn;
    }
    // The document with a second name, so that a save writes into it, and a save of it killed at
    // the first step after which the file is torn.
    void TearTheDocument() {
        WriteFileBytes(Doc(), OldFile());
        ASSERT_EQ(::link(QFile::encodeName(Doc()).constData(),
                         QFile::encodeName(Path("other-name.txt")).constData()),
                  0);
        for (int step = 1; Kind(ReadFileBytes(Doc())) != Found::Torn; ++step) {
            WriteFileBytes(Doc(), OldFile());
            ASSERT_EQ(SaveInChild(Doc(), newText, step), ChildEnd::Killed);
        }
    }
    // Opens the file with a scripted answer ready for the question of an interrupted save;
    // whether the question came.
    bool OpenAnswering(const QString& path, int answer) {
        const size_t before = MessageCount();
        services.MsgBoxAnswers.push_back(answer);
        OpenDocument(path);
        const bool asked = services.MsgBoxAnswers.empty();
        services.MsgBoxAnswers.clear();
        EXPECT_LE(MessageCount(), before + 1) << "only that question";
        if (asked) {
            EXPECT_TRUE(LastMessage().Prompt.contains(QStringLiteral("было прервано")));
        }
        return asked;
    }
};

} // namespace

TEST_F(InterruptedSave, AKillAtAnyStepOfASaveInPlaceIsNeverSilent) {
    // A second name makes the save write into the file itself.
    WriteFileBytes(Doc(), OldFile());
    ASSERT_EQ(::link(QFile::encodeName(Doc()).constData(),
                     QFile::encodeName(Path("other-name.txt")).constData()),
              0);
    int steps = 0;
    int torn = 0;
    for (int answer : {MsgBoxAnswer::Yes, MsgBoxAnswer::No}) {
        for (int step = 1;; ++step) {
            SCOPED_TRACE(std::string(answer == MsgBoxAnswer::Yes ? "yes" : "no") + ", killed at " +
                         std::to_string(step));
            WriteFileBytes(Doc(), OldFile());
            const ChildEnd end = SaveInChild(Doc(), newText, step);
            if (end != ChildEnd::Killed) {
                EXPECT_EQ(end, ChildEnd::Saved);
                EXPECT_TRUE(ReadFileBytes(Doc()) == NewFile());
                EXPECT_EQ(Leftovers(), QStringList());
                steps = step - 1;
                break;
            }
            const QByteArray onDisk = ReadFileBytes(Doc());
            const Found found = Kind(onDisk);
            torn += found == Found::Torn;

            const bool asked = OpenAnswering(Doc(), answer);
            EXPECT_EQ(DocumentPath(), Doc());
            if (found == Found::Torn) {
                EXPECT_TRUE(asked) << "a torn file never opens without a word";
            }
            if (found == Found::Old) {
                EXPECT_FALSE(asked) << "the file is whole";
            }
            if (!asked || answer == MsgBoxAnswer::No) {
                EXPECT_TRUE(CodePage::FromText(Editor().Text()) + "\r\n" == onDisk)
                    << "the file as it is";
                EXPECT_FALSE(window->TextChanged());
                EXPECT_EQ(Leftovers(), QStringList()) << "no copy outlives a whole file";
                continue;
            }
            // The old content, changed until it is saved; its copy stays until then.
            EXPECT_TRUE(CodePage::FromText(Editor().Text()) == oldText);
            EXPECT_TRUE(window->TextChanged());
            EXPECT_EQ(Leftovers().size(), 1);
            EXPECT_TRUE(ReadFileBytes(Doc()) == onDisk) << "opening changes nothing";
            const size_t before = MessageCount();
            Menu("menuSave")->trigger();
            EXPECT_EQ(MessageCount(), before) << "nothing more to ask";
            EXPECT_TRUE(ReadFileBytes(Doc()) == OldFile());
            EXPECT_EQ(Leftovers(), QStringList());
        }
    }
    EXPECT_GT(steps, 10) << "the copy, the writes and the flushes were each a step";
    EXPECT_GT(torn, 0) << "some kills tore the file";
}

TEST_F(InterruptedSave, AKillAtAnyStepOfAReplacingSaveLeavesOneWholeFile) {
    WriteFileBytes(Doc(), OldFile());
    const QStringList before = QDir(services.dir.path()).entryList(QDir::Files | QDir::Hidden);
    for (int step = 1;; ++step) {
        SCOPED_TRACE(step);
        WriteFileBytes(Doc(), OldFile());
        const ChildEnd end = SaveInChild(Doc(), newText, step);
        const Found found = Kind(ReadFileBytes(Doc()));
        EXPECT_NE(found, Found::Torn);
        if (end != ChildEnd::Killed) {
            EXPECT_EQ(found, Found::New);
            EXPECT_GT(step, 5);
            break;
        }
        EXPECT_FALSE(OpenAnswering(Doc(), MsgBoxAnswer::Yes));
        EXPECT_EQ(QDir(services.dir.path()).entryList(QDir::Files | QDir::Hidden), before)
            << "no new file is left beside the old one once it is opened";
    }
}

TEST_F(InterruptedSave, SavingOverATornFileAsksFirst) {
    TearTheDocument();
    const QByteArray torn = ReadFileBytes(Doc());
    // The copies of the saves killed before the file was written over, and the one that matters.
    ASSERT_GT(Leftovers().size(), 1);

    // Save As over it: No writes nothing and keeps the copy; Yes writes and removes it.
    TypedDocument(Path("mine.txt"), QStringLiteral("mine"));
    services.FileDialogAnswers.push_back(Doc());
    services.MsgBoxAnswers.push_back(MsgBoxAnswer::No);
    Menu("menuSaveAs")->trigger();
    EXPECT_TRUE(LastMessage().Prompt.contains(QStringLiteral("было прервано")));
    EXPECT_TRUE(ReadFileBytes(Doc()) == torn);
    EXPECT_FALSE(Leftovers().isEmpty()) << "the copy stays";
    EXPECT_EQ(DocumentPath(), Path("mine.txt"));

    services.FileDialogAnswers.push_back(Doc());
    services.MsgBoxAnswers.push_back(MsgBoxAnswer::Yes);
    Menu("menuSaveAs")->trigger();
    EXPECT_EQ(ReadFileBytes(Doc()), QByteArray("mine\r\n"));
    EXPECT_EQ(Leftovers(), QStringList());
    EXPECT_EQ(DocumentPath(), Doc());

    // A save of the document after another process's save of it was killed: Save asks too.
    for (int step = 1;; ++step) {
        WriteFileBytes(Doc(), "mine\r\n");
        ASSERT_EQ(SaveInChild(Doc(), newText, step), ChildEnd::Killed);
        const QByteArray file = ReadFileBytes(Doc());
        if (file != QByteArray("mine\r\n") && file != NewFile())
            break;
    }
    ASSERT_FALSE(Leftovers().isEmpty());
    services.MsgBoxAnswers.push_back(MsgBoxAnswer::Yes); // the file changed under the document
    services.MsgBoxAnswers.push_back(MsgBoxAnswer::No);
    Menu("menuSave")->trigger();
    EXPECT_TRUE(LastMessage().Prompt.contains(QStringLiteral("было прервано")));
    EXPECT_NE(ReadFileBytes(Doc()), QByteArray("mine\r\n")) << "nothing written";
    EXPECT_FALSE(Leftovers().isEmpty());
}

TEST_F(InterruptedSave, ATornKeyFileOffersTheOldKeyInTheKeyDialog) {
    const QString key = services.KeyPath();
    ASSERT_EQ(::link(QFile::encodeName(key).constData(),
                     QFile::encodeName(Path("key-other-name")).constData()),
              0);
    const auto keyDialog = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<frmKey*>(w); dialog && dialog->isVisible())
                return dialog;
        return static_cast<frmKey*>(nullptr);
    };
    for (int answer : {MsgBoxAnswer::Yes, MsgBoxAnswer::No}) {
        SCOPED_TRACE(answer == MsgBoxAnswer::Yes ? "yes" : "no");
        // A shorter key written over the old one, killed before the file was cut to it.
        const QByteArray old("the old and longer key\r\n");
        QByteArray torn;
        for (int step = 1; torn.isEmpty(); ++step) {
            WriteFileBytes(key, old);
            ASSERT_EQ(SaveInChild(key, "new key", step), ChildEnd::Killed);
            if (const QByteArray now = ReadFileBytes(key); now != old)
                torn = now;
        }
        ASSERT_NE(torn, QByteArray("new key\r\n"));
        services.MsgBoxAnswers.push_back(answer);
        Menu("menuKey")->trigger();
        frmKey* dialog = keyDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(LastMessage().Prompt.contains(QStringLiteral("было прервано")));
        EXPECT_EQ(LastMessage().Title, QStringLiteral("Сохранение прервано"));
        TextBox& txtKey = *Named<TextBox>(dialog, "txtKey");
        if (answer == MsgBoxAnswer::Yes) {
            EXPECT_EQ(txtKey.Text(), QStringLiteral("the old and longer key"));
            EXPECT_FALSE(Leftovers().isEmpty()) << "the copy stays until the key is saved";
            const size_t before = MessageCount();
            Named<QPushButton>(dialog, "cmdSave")->click();
            EXPECT_EQ(MessageCount(), before) << "nothing more to ask";
            EXPECT_EQ(ReadFileBytes(key), old);
        } else {
            EXPECT_EQ(txtKey.Text(), CodePage::ToText(torn.left(torn.indexOf('\r'))));
            EXPECT_EQ(ReadFileBytes(key), torn);
        }
        EXPECT_EQ(Leftovers(), QStringList());
        Named<QPushButton>(dialog, "cmdCancel")->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

namespace {

// A torn document: its save in place killed at the first step after which the file is torn.
class EarlierContent : public InterruptedSave {
  protected:
    void SetUp() override {
        InterruptedSave::SetUp();
        TearTheDocument();
    }
    const QString EarlierTitle = QStringLiteral("Копия прежнего содержимого");
};

} // namespace

TEST_F(EarlierContent, AFileChangedSinceItWasTornIsNeverGivenTheOldContentByDefault) {
    // Another program writes the file after the tear: the copy is of an earlier content now.
    WriteFileBytes(Doc(), "their text\r\n");
    // The kills before the tear left copies of the same old content too: one question.
    const QStringList copies = Leftovers();
    ASSERT_GE(copies.size(), 1);

    // The default answer (Cancel) opens the file as it is and leaves the copy.
    services.MsgBoxAnswers.push_back(FakeServices::DefaultButton);
    const size_t asked = MessageCount();
    OpenDocument(Doc());
    EXPECT_EQ(MessageCount(), asked + 1);
    EXPECT_EQ(LastMessage().Title, EarlierTitle);
    EXPECT_EQ(LastMessage().Style & 7, MsgBoxStyle::YesNoCancel);
    EXPECT_EQ(Editor().Text(), QStringLiteral("their text"));
    EXPECT_FALSE(window->TextChanged());
    EXPECT_EQ(Leftovers(), copies);

    // Yes: the earlier content as an edit of the file; saved, it is the file's and the copy goes.
    services.MsgBoxAnswers.push_back(MsgBoxAnswer::Yes);
    OpenDocument(Doc());
    EXPECT_TRUE(CodePage::FromText(Editor().Text()) == oldText);
    EXPECT_TRUE(window->TextChanged());
    EXPECT_EQ(ReadFileBytes(Doc()), QByteArray("their text\r\n")) << "opening changes nothing";
    const size_t before = MessageCount();
    Menu("menuSave")->trigger();
    EXPECT_EQ(MessageCount(), before) << "nothing more to ask";
    EXPECT_TRUE(ReadFileBytes(Doc()) == OldFile());
    EXPECT_EQ(Leftovers(), QStringList());
}

TEST_F(EarlierContent, NoRemovesTheCopyOfAnEarlierContent) {
    // Another program's save puts a new file in its place.
    WriteFileBytes(Path("theirs.tmp"), "theirs\r\n");
    ASSERT_TRUE(QFile::remove(Doc()));
    ASSERT_TRUE(QFile::rename(Path("theirs.tmp"), Doc()));
    services.MsgBoxAnswers.push_back(MsgBoxAnswer::No);
    OpenDocument(Doc());
    EXPECT_EQ(LastMessage().Title, EarlierTitle);
    EXPECT_EQ(Editor().Text(), QStringLiteral("theirs"));
    EXPECT_EQ(Leftovers(), QStringList());
}

TEST_F(EarlierContent, TheCopyOfAFileThatIsGoneOpensAsTheTextOfThatName) {
    ASSERT_TRUE(QFile::remove(Doc()));
    services.MsgBoxAnswers.push_back(MsgBoxAnswer::Yes);
    OpenDocument(Doc());
    EXPECT_EQ(LastMessage().Title, EarlierTitle);
    EXPECT_EQ(DocumentPath(), Doc());
    EXPECT_TRUE(CodePage::FromText(Editor().Text()) == oldText);
    EXPECT_TRUE(window->TextChanged());
    Menu("menuSave")->trigger();
    EXPECT_TRUE(ReadFileBytes(Doc()) == OldFile());
    EXPECT_EQ(Leftovers(), QStringList());
}

TEST_F(InterruptedSave, AKeySaveWhoseOldKeyWasPutBackAsksNothingAboutAnotherProgram) {
    const QString key = services.KeyPath();
    // A second name: the key is written in place, and put back when the write fails.
    ASSERT_EQ(::link(QFile::encodeName(key).constData(),
                     QFile::encodeName(Path("key-other-name")).constData()),
              0);
    const QByteArray old = ReadFileBytes(key);
    Menu("menuKey")->trigger();
    frmKey* dialog = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<frmKey*>(w); found && found->isVisible())
            dialog = found;
    ASSERT_NE(dialog, nullptr);
    TextBox& txtKey = *Named<TextBox>(dialog, "txtKey");
    txtKey.SetText(QStringLiteral("a new key"));
    SetFileFaultHook([](FileStep step, const QString&) { return step == FileStep::Write; },
                     ENOSPC);
    Named<QPushButton>(dialog, "cmdSave")->click();
    SetFileFaultHook({});
    EXPECT_TRUE(LastMessage().Prompt.contains(QStringLiteral("Ключ не сохранён.")));
    EXPECT_EQ(ReadFileBytes(key), old) << "the old key is back";
    // Saved again: the key file is the dialog's own, its change time moved by the put-back.
    const size_t before = MessageCount();
    Named<QPushButton>(dialog, "cmdSave")->click();
    EXPECT_EQ(MessageCount(), before) << "no question about another program";
    EXPECT_EQ(ReadFileBytes(key), QByteArray("a new key\r\n"));
    Named<QPushButton>(dialog, "cmdCancel")->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(EarlierContent, TheSaveOfTheOldContentFailingAtEachStepKeepsItsCopy) {
    struct Row {
        FileStep step;
        int nth;
        bool restoreFails;
        bool written; // the write reached the file: the old content is put back from the copy
    } rows[] = {
        {FileStep::BackupRecord, 1, false, false},
        {FileStep::Write, 1, false, true},
        {FileStep::Write, 2, false, true},
        {FileStep::Flush, 1, false, true},
        {FileStep::Write, 2, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(int(row.step)) + " #" + std::to_string(row.nth) +
                     (row.restoreFails ? ", not put back" : ""));
        if (Leftovers().isEmpty()) {
            QFile::remove(Path("other-name.txt"));
            TearTheDocument();
        }
        const QByteArray torn = ReadFileBytes(Doc());
        const QStringList copies = Leftovers();
        services.MsgBoxAnswers.push_back(MsgBoxAnswer::Yes);
        OpenDocument(Doc());
        ASSERT_EQ(LastMessage().Title, QStringLiteral("Сохранение прервано"));
        const QString shown = Editor().Text();
        int reached = 0;
        SetFileFaultHook(
            [&](FileStep step, const QString&) {
                return (step == row.step && ++reached == row.nth) ||
                       (row.restoreFails && step == FileStep::Restore);
            },
            ENOSPC);
        const size_t before = MessageCount();
        Menu("menuSave")->trigger();
        SetFileFaultHook({});
        EXPECT_EQ(MessageCount(), before + 1) << "one message tells of the failure";
        EXPECT_EQ(Editor().Text(), shown);
        EXPECT_TRUE(window->TextChanged());
        const QByteArray now = ReadFileBytes(Doc());
        if (!row.written) {
            EXPECT_TRUE(now == torn) << "nothing written";
        } else if (!row.restoreFails) {
            EXPECT_TRUE(now == OldFile()) << "the copy's old content put back";
        }
        if (row.restoreFails) {
            EXPECT_TRUE(std::any_of(copies.begin(), copies.end(),
                                    [&](const QString& copy) {
                                        return LastMessage().Prompt.contains(copy);
                                    }))
                << "the message names the copy that holds the old content";
        }
        // The copy is the one the text came from, whatever the failure left: the next Save
        // makes the file whole and removes it, asking nothing.
        EXPECT_EQ(Leftovers(), copies);
        const size_t asked = MessageCount();
        Menu("menuSave")->trigger();
        EXPECT_EQ(MessageCount(), asked);
        EXPECT_TRUE(ReadFileBytes(Doc()) == OldFile());
        EXPECT_EQ(Leftovers(), QStringList());
    }
}
