// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/MainWindowFixture.h"
#include "support/TextLiteral.h"

#include "app/core/CodePage.h"

#include <QWindow>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string_view>
#include <vector>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

using FileCommands = MainWindowFixture;

// The test compares this with a whole prompt, so any change of wording in the program's question
// has to be made here too.
const QString Question = QStringLiteral("Вы хотите сохранить изменения в файле?");

// The system's reason as a message tells it.
QString Reason(int error) {
    // The blank line at the end is part of the expected message: the path of the file or folder
    // follows straight after it.
    return QStringLiteral("Причина: %1.\n\n").arg(SystemReasonText(error));
}

// Whether every menu and item of the menu bar is enabled, as it is once a document exists.
bool DocumentItemsEnabled(const frmMain& window) {
    // The count keeps a window in which no menu action was found from passing: with zero items the
    // answer is false, although no disabled one was met.
    int items = 0;
    for (const QAction* action : window.findChildren<QAction*>()) {
        // Only actions whose object name begins with "menu" are judged, so a new menu item named
        // otherwise would escape this check.
        if (!action->objectName().startsWith(u"menu") || action->isSeparator())
            continue;
        if (!action->isEnabled())
            return false;
        ++items;
    }
    return items > 0;
}

} // namespace

TEST_F(FileCommands, NewCreatesAFileHoldingALineBreakAndShowsTheEditor) {
    const QString path = Path("new.yrn");
    NewDocument(path);
    // An assertion that ends the test, because the lines below index the first request and would
    // read past the end of an empty list.
    ASSERT_EQ(services.FileDialogs.size(), 1u);
    EXPECT_EQ(services.FileDialogs[0].Kind, FileDialogKind::Save);
    EXPECT_EQ(services.FileDialogs[0].Title, QStringLiteral("Создать"));
    EXPECT_EQ(services.FileDialogs[0].FileName, QStringLiteral("Новый файл"));
    EXPECT_EQ(ReadFileBytes(path), QByteArray("\r\n"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("YRN - ") + path);
    EXPECT_EQ(DocumentPath(), path);
    EXPECT_TRUE(Editor().isVisible());
    EXPECT_TRUE(DocumentItemsEnabled(*window));
    // The file holds two bytes and the editor none, yet nothing counts as changed: the line break
    // that ends the file is not part of the text compared.
    EXPECT_FALSE(window->TextChanged());
    EXPECT_EQ(MessageCount(), 0u);
}

TEST_F(FileCommands, OpenReadsTheFileIntoTheEditor) {
    const QString path = Path("doc.txt");
    // The first six bytes are "Привет" in Windows-1251. Of the two CR LF pairs the inner one has
    // to reach the editor and the last one is kept out of it, which gives "Привет\r\nmir".
    WriteFileBytes(path, "\xcf\xf0\xe8\xe2\xe5\xf2\r\nmir\r\n");
    OpenDocument(path);
    ASSERT_EQ(services.FileDialogs.size(), 1u);
    EXPECT_EQ(services.FileDialogs[0].Kind, FileDialogKind::Open);
    EXPECT_EQ(services.FileDialogs[0].Title, QStringLiteral("Открыть"));
    EXPECT_EQ(Editor().Text(), QStringLiteral("Привет\r\nmir"));
    EXPECT_EQ(SavedText(), Editor().Text());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("YRN - ") + path);
    EXPECT_TRUE(Editor().isVisible());
    EXPECT_TRUE(DocumentItemsEnabled(*window));
    EXPECT_FALSE(window->TextChanged());
    // Saving at once writes the same bytes back.
    Menu("menuSave")->trigger();
    // The editor's text lacks the final CR LF, so equal bytes here prove that saving puts back
    // exactly what opening took off.
    EXPECT_EQ(ReadFileBytes(path), QByteArray("\xcf\xf0\xe8\xe2\xe5\xf2\r\nmir\r\n"));
}

TEST_F(FileCommands, AFileKeepsTheLineBreakThatEndedItThroughSaveAndSaveAs) {
    struct Row {
        const char* name;
        QByteArray file;
        QByteArray savedUnedited;
        QByteArray savedEdited; // after "!" is typed at the end of the text
    } rows[] = {
        {"LF", "#!/bin/sh\necho hi\n", "#!/bin/sh\necho hi\n", "#!/bin/sh\necho hi!\n"},
        {"CR LF", "one\r\ntwo\r\n", "one\r\ntwo\r\n", "one\r\ntwo!\r\n"},
        {"CR", "one\rtwo\r", "one\rtwo\r", "one\rtwo!\r"},
        {"none", "one\ntwo", "one\ntwo\r\n", "one\ntwo!\r\n"},
    };
    // Each round can overwrite doc.txt without a question about the open document: the round
    // before ended with Save As, which left copy.txt as the document's file and its text
    // unchanged.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = Path("doc.txt");
        WriteFileBytes(path, row.file);
        OpenDocument(path);
        Menu("menuSave")->trigger();
        // In the last row the file has no final break, and the save adds CR LF even though the
        // break inside the text is a lone LF: "one\ntwo" becomes "one\ntwo\r\n".
        EXPECT_EQ(ReadFileBytes(path), row.savedUnedited);

        // Typing goes in at the caret, so it is moved to the end first. That end lies before the
        // file's final break, which is why "echo hi" becomes "echo hi!" and not a new line holding
        // "!".
        Editor().SetSelStart(int(Editor().TextLength()));
        QTest::keyClicks(&Editor(), QStringLiteral("!"));
        Menu("menuSave")->trigger();
        EXPECT_EQ(ReadFileBytes(path), row.savedEdited);
        // Under a new name the document is the same document.
        const QString copy = Path("copy.txt");
        // The answer has to be queued before the command is triggered, since the dialog takes it
        // while the command runs.
        services.FileDialogAnswers.push_back(copy);
        Menu("menuSaveAs")->trigger();
        EXPECT_EQ(ReadFileBytes(copy), row.savedEdited);
    }
    // A new document ends with CR LF, whatever the one before it had.
    const QString fresh = Path("new.txt");
    // No save question needs an answer here, because the last round left its text saved.
    NewDocument(fresh);
    Editor().SetText(QStringLiteral("new"));
    Menu("menuSave")->trigger();
    EXPECT_EQ(ReadFileBytes(fresh), QByteArray("new\r\n"));
}

TEST_F(FileCommands, CancelledDialogsChangeNothing) {
    // Before any document: the editor stays hidden and the text unchanged.
    OpenDocument(QString());
    NewDocument(QString());
    EXPECT_FALSE(Editor().isVisible());
    EXPECT_FALSE(window->TextChanged());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("YRN"));

    const QString path = Path("doc.txt");
    TypedDocument(path, QStringLiteral("unsaved"));
    // Open and New each ask about the unsaved text before their dialog, so two answers are needed.
    // Save As asks nothing, which is why the message count below is two for three commands.
    services.MsgBoxAnswers = {MsgBoxAnswer::No, MsgBoxAnswer::No};
    OpenDocument(QString());
    NewDocument(QString());
    services.FileDialogAnswers.push_back(QString());
    Menu("menuSaveAs")->trigger();
    EXPECT_EQ(Editor().Text(), QStringLiteral("unsaved")) << "a cancelled Open keeps the text";
    EXPECT_TRUE(window->TextChanged());
    EXPECT_EQ(DocumentPath(), path);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("YRN - ") + path);
    // These are the two bytes written when the file was created; the typed text never reached the
    // disk.
    EXPECT_EQ(ReadFileBytes(path), QByteArray("\r\n"));
    EXPECT_EQ(MessageCount(), 2u) << "only the two save questions";
}

TEST_F(FileCommands, TheSaveQuestionComesOnlyForAChangedText) {
    const QString first = Path("first.txt");
    const QString second = Path("second.txt");
    NewDocument(first);
    NewDocument(second); // unchanged: no question
    EXPECT_EQ(MessageCount(), 0u);

    // Changed, No: the changes are dropped and the new file is created.
    Editor().SetText(QStringLiteral("dropped"));
    services.MsgBoxAnswers.push_back(MsgBoxAnswer::No);
    NewDocument(first);
    ASSERT_EQ(MessageCount(), 1u);
    EXPECT_EQ(LastMessage().Prompt, Question);
    // This was the document's file while "dropped" was in the editor, so its bytes show that No
    // wrote nothing.
    EXPECT_EQ(ReadFileBytes(second), QByteArray("\r\n"));
    EXPECT_TRUE(Editor().Text().isEmpty());

    // Changed, Yes: saved to the current path first, then the dialog.
    Editor().SetText(QStringLiteral("kept"));
    services.MsgBoxAnswers.push_back(MsgBoxAnswer::Yes);
    // Written while first.txt is still the document, so the file has content of its own to open
    // and a save that went to the wrong path would show in it.
    WriteFileBytes(second, "other\r\n");
    OpenDocument(second);
    EXPECT_EQ(ReadFileBytes(first), QByteArray("kept\r\n"));
    EXPECT_EQ(Editor().Text(), QStringLiteral("other"));

    // A text edited back to the saved one counts as unchanged again.
    Editor().SetText(QStringLiteral("otherx"));
    EXPECT_TRUE(window->TextChanged());
    // The comparison is made on the content and not on a flag set by edits: "Other" has the same
    // length as "other" and still counts as changed.
    Editor().SetText(QStringLiteral("Other"));
    EXPECT_TRUE(window->TextChanged()) << "letter case counts";
    Editor().SetText(QStringLiteral("other"));
    EXPECT_FALSE(window->TextChanged());
}

TEST_F(FileCommands, ExitAsksOnlyWhenChangedAndSavesOnYes) {
    const QString path = Path("doc.txt");
    TypedDocument(path, QStringLiteral("text"));
    services.MsgBoxAnswers.push_back(MsgBoxAnswer::Yes);
    Menu("menuExit")->trigger();
    EXPECT_EQ(ReadFileBytes(path), QByteArray("text\r\n"));
    // The end of the program is only counted by the test services, so the test runs on and can
    // check both the count and the saved file.
    EXPECT_EQ(services.EndProgramCalls, 1);
}

TEST_F(FileCommands, ExitWithAnUnchangedTextEndsWithoutAQuestion) {
    // No document was ever opened here: the empty editor must not be taken for a changed text.
    Menu("menuExit")->trigger();
    EXPECT_EQ(MessageCount(), 0u);
    EXPECT_EQ(services.EndProgramCalls, 1);
}

TEST_F(FileCommands, AFailedSaveOnTheWayStopsTheCommandAndKeepsTheText) {
    const QString path = Path("doc.txt");
    TypedDocument(path, QStringLiteral("precious"));
    // The hook is asked at each step of the file work, and true makes that step fail. It stays set
    // for the whole test, so every save below fails at the write.
    SetFileFaultHook([](FileStep step, const QString&) { return step == FileStep::Write; });

    // Exit: the message, then the window stays so the text can be saved elsewhere.
    services.MsgBoxAnswers.push_back(MsgBoxAnswer::Yes);
    window->close();
    EXPECT_EQ(services.EndProgramCalls, 0);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(LastMessage().Prompt.startsWith(QStringLiteral("Ошибка 57")));
    EXPECT_TRUE(LastMessage().Prompt.contains(path));

    // New and Open: no dialog follows the failed save.
    services.MsgBoxAnswers = {MsgBoxAnswer::Yes, MsgBoxAnswer::Yes};
    // Both commands find the text still changed, because the save before them failed, and so each
    // asks again and uses up one Yes.
    Menu("menuNew")->trigger();
    Menu("menuOpen")->trigger();
    EXPECT_EQ(services.FileDialogs.size(), 1u) << "only the first New's dialog";
    EXPECT_EQ(Editor().Text(), QStringLiteral("precious"));
    EXPECT_TRUE(window->TextChanged());
    EXPECT_EQ(ReadFileBytes(path), QByteArray("\r\n"));
    // Exit, New and Open each show the save question and then the failure: three times two
    // messages.
    EXPECT_EQ(MessageCount(), 6u) << "three questions, three failures";
    EXPECT_NE(window->cursor().shape(), Qt::WaitCursor) << "no wait cursor left";
}

TEST_F(FileCommands, ATextThatOpenWouldRefuseIsNotSaved) {
    // The limit lowered for the test: a text of 11 characters is what 300 MiB are for real.
    SetDocumentByteLimit(10);
    // The limit outlives the test, so a destructor sets it back. That works on every way out,
    // including the early return of a failed assertion, and keeps the lowered limit from reaching
    // other tests.
    struct Limit {
        ~Limit() { SetDocumentByteLimit(MaxFileBytes); }
    } restore;
    const QString path = Path("doc.txt");
    // Ten characters are ten bytes in the code page, exactly the limit. The final CR LF does not
    // count against it: the saved file has 12 bytes and still opens below.
    TypedDocument(path, QStringLiteral("0123456789"));
    Menu("menuSave")->trigger();
    ASSERT_EQ(MessageCount(), 0u) << "a text of the limit is saved";
    OpenDocument(path);
    ASSERT_EQ(MessageCount(), 0u) << "and opens again";

    Editor().SetText(QStringLiteral("0123456789A"));
    // Shared checks for every way to save: the refusal is the last message, the file keeps the ten
    // characters saved earlier and the longer text stays in the editor as changed. A failed
    // assertion inside leaves only this lambda, so the other ways are still tried.
    const auto refused = [&](const char* how) {
        SCOPED_TRACE(how);
        ASSERT_GE(MessageCount(), 1u);
        EXPECT_TRUE(
            LastMessage().Prompt.startsWith(QStringLiteral("Ошибка 322: Файл слишком велик")))
            << LastMessage().Prompt.toStdString();
        EXPECT_EQ(ReadFileBytes(path), QByteArray("0123456789\r\n"));
        EXPECT_TRUE(window->TextChanged());
        EXPECT_EQ(Editor().Text(), QStringLiteral("0123456789A"));
    };
    Menu("menuSave")->trigger();
    refused("Save");
    services.FileDialogAnswers.push_back(path);
    Menu("menuSaveAs")->trigger();
    refused("Save As");
    EXPECT_EQ(DocumentPath(), path);
    services.MsgBoxAnswers.push_back(MsgBoxAnswer::Yes);
    window->close();
    refused("the save on the way out");
    EXPECT_EQ(services.EndProgramCalls, 0);
    // What the refused save would have written is what Open refuses.
    WriteFileBytes(Path("long.txt"), "0123456789A\r\n");
    // The editor still holds the refused text, so Open asks first; No lets it go on to the file,
    // whose 11 characters before the break are over the limit of 10.
    services.MsgBoxAnswers.push_back(MsgBoxAnswer::No);
    OpenDocument(Path("long.txt"));
    EXPECT_TRUE(LastMessage().Prompt.startsWith(QStringLiteral("Ошибка 322")));
}

TEST_F(FileCommands, SaveWritesTheTextAndAFailedSaveLeavesTheOldFile) {
    const QString path = Path("doc.txt");
    TypedDocument(path, QStringLiteral("first"));
    Menu("menuSave")->trigger();
    EXPECT_EQ(ReadFileBytes(path), QByteArray("first\r\n"));
    EXPECT_FALSE(window->TextChanged());

    Editor().SetText(QStringLiteral("second"));
    // One failure at the start, one in the middle and one at the last step of a save. In each case
    // the old bytes must survive, so the file may not be emptied or partly overwritten before the
    // commit.
    for (FileStep failing : {FileStep::OpenWrite, FileStep::Write, FileStep::Commit}) {
        SetFileFaultHook([failing](FileStep step, const QString&) { return step == failing; });
        // Messages pile up over the whole test, so each round compares with the count just before
        // its save.
        const size_t before = MessageCount();
        Menu("menuSave")->trigger();
        EXPECT_EQ(MessageCount(), before + 1);
        EXPECT_EQ(ReadFileBytes(path), QByteArray("first\r\n"));
        EXPECT_TRUE(window->TextChanged()) << "a failed write leaves the text changed";
        // The saved text moves on only with a successful write; otherwise "second" would count as
        // unchanged and could be lost without a question.
        EXPECT_EQ(SavedText(), QStringLiteral("first"));
    }
    // An empty hook ends the faults, so the saves below go through to the disk.
    SetFileFaultHook({});
    // Saving an unchanged text writes the same bytes again.
    Menu("menuSave")->trigger();
    Menu("menuSave")->trigger();
    EXPECT_EQ(ReadFileBytes(path), QByteArray("second\r\n"));
}

TEST_F(FileCommands, AFailedSaveSaysWhyAndNamesTheFolderWhenItIsTheFolder) {
    const QString path = Path("doc.txt");
    TypedDocument(path, QStringLiteral("text"));
    // Here step is where the save fails and error is the errno the failure reports. The message is
    // compared whole: a disk or quota failure ends with the file's path, while a refused new file
    // ends with the folder, since that is where the right to write is lacking.
    struct Row {
        const char* name;
        const char* item;
        FileStep step;
        int error;
        QString message;
    } rows[] = {
        {"a full disk", "menuSave", FileStep::Write, ENOSPC,
         QStringLiteral("Ошибка 61: Диск заполнен\n\n") + Reason(ENOSPC) + path},
        {"a full quota when the file is synced", "menuSave", FileStep::Flush, EDQUOT,
         QStringLiteral("Ошибка 61: Диск заполнен\n\n") + Reason(EDQUOT) + path},
        {"a folder that may not be written", "menuSaveAs", FileStep::OpenWrite, EACCES,
         QStringLiteral("Ошибка 75: Ошибка доступа к пути или файлу\n\nНет права на запись в "
                        "папку: файл сохраняется через новый файл в той же папке.\n\n") +
             Reason(EACCES) + services.ProgramDir()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Both sides are C strings, and a plain == would compare their addresses; the string_view
        // makes it a comparison of the characters. Only Save As opens a dialog and needs an
        // answer.
        if (std::string_view(row.item) == "menuSaveAs")
            services.FileDialogAnswers.push_back(Path("other.txt"));
        // The hook holds a reference to the row, so it is cleared again before the round ends. The
        // second argument is the error number that the failed step reports.
        SetFileFaultHook([&](FileStep step, const QString&) { return step == row.step; },
                         row.error);
        Menu(row.item)->trigger();
        SetFileFaultHook({});
        EXPECT_EQ(LastMessage().Prompt, row.message);
        EXPECT_EQ(ReadFileBytes(path), QByteArray("\r\n"));
        EXPECT_TRUE(window->TextChanged());
    }
}

TEST_F(FileCommands, AFileChangedByAnotherProgramIsReplacedOnlyAfterAsking) {
    const QString path = Path("doc.txt");
    // The doubled backslash leaves \n for printf in the shell, which turns it into a line break.
    // The single quotes keep a path with spaces in one piece.
    const QString theirs = QStringLiteral("printf 'their newer text\\n' > '%1'").arg(path);
    // A shell command changes the file from outside, so the window learns of it only by looking at
    // the file itself.
    auto anotherProgram = [](const QString& command) {
        ASSERT_EQ(std::system(command.toLocal8Bit().constData()), 0);
    };
    // Counts over all messages since the start of the test, so the expected numbers below are
    // running totals: 1 after the first Save, 3 after Exit and New, 4 after the Yes.
    auto questionsAboutTheFile = [this] {
        int count = 0;
        for (const MessageSeen& m : services.Messages)
            count += m.Prompt.contains(QStringLiteral("изменён другой программой"));
        return count;
    };
    WriteFileBytes(path, "mine\r\n");
    OpenDocument(path);
    anotherProgram(theirs);

    // Save of the unedited text, No: nothing is written.
    services.MsgBoxAnswers.push_back(MsgBoxAnswer::No);
    Menu("menuSave")->trigger();
    ASSERT_EQ(questionsAboutTheFile(), 1);
    EXPECT_TRUE(LastMessage().Prompt.contains(path));
    EXPECT_EQ(LastMessage().Title, QStringLiteral("Сохранить?"));
    EXPECT_EQ(LastMessage().Style, MsgBoxStyle::YesNo | MsgBoxStyle::Exclamation);
    EXPECT_EQ(ReadFileBytes(path), QByteArray("their newer text\n"));

    // No on the way out is a save that did not happen: Exit and New stop, the text stays.
    Editor().SetText(QStringLiteral("edited"));
    // The answers are used in order: Yes to saving the changes, then No to replacing the other
    // program's file. The same pair serves New below.
    services.MsgBoxAnswers = {MsgBoxAnswer::Yes, MsgBoxAnswer::No};
    Menu("menuExit")->trigger();
    EXPECT_EQ(services.EndProgramCalls, 0);
    services.MsgBoxAnswers = {MsgBoxAnswer::Yes, MsgBoxAnswer::No};
    const size_t dialogs = services.FileDialogs.size();
    Menu("menuNew")->trigger();
    EXPECT_EQ(services.FileDialogs.size(), dialogs) << "no dialog after the refused save";
    EXPECT_EQ(questionsAboutTheFile(), 3);
    EXPECT_EQ(ReadFileBytes(path), QByteArray("their newer text\n"));
    EXPECT_TRUE(window->TextChanged());

    // Yes replaces it; from then on the file is the one saved, and Save asks nothing.
    services.MsgBoxAnswers.push_back(MsgBoxAnswer::Yes);
    Menu("menuSave")->trigger();
    EXPECT_EQ(ReadFileBytes(path), QByteArray("edited\r\n"));
    EXPECT_FALSE(window->TextChanged());
    Menu("menuSave")->trigger();
    // The save just before made the file on disk the known one again, so the total stays at the
    // four questions already asked.
    EXPECT_EQ(questionsAboutTheFile(), 4);

    // After Save As, the old file is no longer the document's.
    const QString moved = Path("moved.txt");
    services.FileDialogAnswers.push_back(moved);
    Menu("menuSaveAs")->trigger();
    // This changes doc.txt while the document is moved.txt. A check that still looked at the old
    // path would raise a fifth question below.
    anotherProgram(theirs);
    Editor().SetText(QStringLiteral("later"));
    Menu("menuSave")->trigger();
    EXPECT_EQ(ReadFileBytes(moved), QByteArray("later\r\n"));
    EXPECT_EQ(questionsAboutTheFile(), 4);
}

TEST_F(FileCommands, SaveAsMovesTheDocumentToTheNewPath) {
    const QString first = Path("first.txt");
    const QString second = Path("second.txt");
    TypedDocument(first, QStringLiteral("text"));
    services.FileDialogAnswers.push_back(second);
    Menu("menuSaveAs")->trigger();
    const FileDialogRequest& request = services.FileDialogs.back();
    EXPECT_EQ(request.Title, QStringLiteral("Сохранить как..."));
    // The suggested name is the fixed one that New offers, not the name of the current file.
    EXPECT_EQ(request.FileName, QStringLiteral("Новый файл"));
    EXPECT_EQ(request.Kind, FileDialogKind::Save);
    EXPECT_EQ(ReadFileBytes(second), QByteArray("text\r\n"));
    // The typed text was never saved under the first name, so that file keeps the line break from
    // its creation.
    EXPECT_EQ(ReadFileBytes(first), QByteArray("\r\n"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("YRN - ") + second);
    Editor().SetText(QStringLiteral("later"));
    Menu("menuSave")->trigger();
    EXPECT_EQ(ReadFileBytes(second), QByteArray("later\r\n"));
}

TEST_F(FileCommands, FailuresOfOpenNewAndSaveAsAreShownAndChangeNothing) {
    const QString path = Path("doc.txt");
    TypedDocument(path, QStringLiteral("mine"));
    const QString fifo = Path("fifo");
    // A plain open of a FIFO waits until some process opens the other end. The cases with it
    // therefore also show that the program refuses it without hanging.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0666), 0);
    const QString device = Path("device");
    // Creating a device node usually takes special rights, so its cases are added only if the call
    // succeeds, and the test is still useful without them.
    const bool haveDevice =
        ::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    if (!haveDevice)
        std::cout << "mknod of a device is not allowed here: the device cases are not run\n";
    // The answer serves twice: as the path given to the dialog and as the text the message has to
    // name. The number is the one expected after "Ошибка".
    struct Row {
        const char* name;
        const char* item;
        TextLiteral answer;
        int number;
    };
    std::vector<Row> rows = {
        {"open a missing file", "menuOpen", Path("missing.txt"), 53},
        {"open a directory", "menuOpen", services.ProgramDir(), 321},
        {"open a FIFO", "menuOpen", fifo, 321},
        {"new in a missing directory", "menuNew", Path("none/new.txt"), 76},
        {"new over a directory", "menuNew", services.ProgramDir(), 321},
        {"new onto a FIFO", "menuNew", fifo, 321},
        {"save as in a missing directory", "menuSaveAs", Path("none/x.txt"), 76},
        {"save as onto a FIFO", "menuSaveAs", fifo, 321},
    };
    if (haveDevice) {
        rows.push_back({"new onto a device", "menuNew", device, 321});
        rows.push_back({"save as onto a device", "menuSaveAs", device, 321});
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Open and New ask about the unsaved text first, and No lets them reach their dialog. Save
        // As asks nothing, so an answer queued for it would be left over.
        if (std::string_view(row.item) != "menuSaveAs")
            services.MsgBoxAnswers.push_back(MsgBoxAnswer::No);
        services.FileDialogAnswers.push_back(row.answer);
        Menu(row.item)->trigger();
        // The colon after the number makes the match exact: 53 would not pass for a longer number
        // that begins with the same digits.
        EXPECT_TRUE(LastMessage().Prompt.startsWith(QStringLiteral("Ошибка %1:").arg(row.number)))
            << LastMessage().Prompt.toStdString();
        EXPECT_TRUE(LastMessage().Prompt.contains(row.answer));
        EXPECT_EQ(Editor().Text(), QStringLiteral("mine"));
        EXPECT_EQ(DocumentPath(), path);
        // The file made for the document held only its final break, so the saved text is empty. It
        // has to stay so, or "mine" would no longer be compared with what is on the disk.
        EXPECT_EQ(SavedText(), QString());
        EXPECT_EQ(window->windowTitle(), QStringLiteral("YRN - ") + path);
        EXPECT_TRUE(window->TextChanged());
    }
    // A save goes through a new file in the same folder. Putting that in place of the FIFO or the
    // device would leave a regular file under its name, so the kind of each is checked once all
    // cases have run.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO is still there";
    if (haveDevice) {
        ASSERT_EQ(::stat(QFile::encodeName(device).constData(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode)) << "the device node is still there";
    }
}

TEST_F(FileCommands, AFailedReadLeavesTheDocumentAsItWas) {
    const QString path = Path("doc.txt");
    const QString other = Path("other.txt");
    WriteFileBytes(other, "other\r\n");
    TypedDocument(path, QStringLiteral("mine"));
    SetFileFaultHook([](FileStep step, const QString&) { return step == FileStep::Read; });
    // No gives up the unsaved text, but only in exchange for the other file. As that cannot be
    // read, "mine" and its path have to stay.
    services.MsgBoxAnswers.push_back(MsgBoxAnswer::No);
    OpenDocument(other);
    EXPECT_TRUE(LastMessage().Prompt.startsWith(QStringLiteral("Ошибка 57:")));
    EXPECT_EQ(Editor().Text(), QStringLiteral("mine"));
    EXPECT_EQ(DocumentPath(), path);
}

TEST_F(FileCommands, CharactersOutsideTheCodePageAreSavedOnlyAfterAsking) {
    const QString path = Path("doc.txt");
    TypedDocument(path, QStringLiteral("a\u4E2Db"));
    services.MsgBoxAnswers.push_back(MsgBoxAnswer::No);
    // The character U+4E2D has no byte in Windows-1251, so the save has to ask before it loses it,
    // and No leaves the file untouched.
    Menu("menuSave")->trigger();
    EXPECT_TRUE(LastMessage().Prompt.contains(QStringLiteral("U+4E2D")));
    EXPECT_EQ(ReadFileBytes(path), QByteArray("\r\n"));
    EXPECT_TRUE(window->TextChanged());

    // No before Exit: the save did not happen, so the program does not end.
    services.MsgBoxAnswers = {MsgBoxAnswer::Yes, MsgBoxAnswer::No};
    Menu("menuExit")->trigger();
    EXPECT_EQ(services.EndProgramCalls, 0);

    services.MsgBoxAnswers.push_back(MsgBoxAnswer::Yes);
    Menu("menuSave")->trigger();
    // With consent each character that has no byte is written as "?", while its neighbours keep
    // their own bytes.
    EXPECT_EQ(ReadFileBytes(path), QByteArray("a?b\r\n"));
}

TEST_F(FileCommands, TheSaveQuestionNamesACharacterOfTwo16BitUnitsWhole) {
    const QString path = Path("doc.txt");
    // QString stores this character as the two units D83D and DE00. The prompt has to join them to
    // U+1F600 and not name the first half alone.
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    TypedDocument(path, QStringLiteral("a") + emoji + QStringLiteral("b"));
    services.MsgBoxAnswers.push_back(MsgBoxAnswer::Yes);
    Menu("menuSave")->trigger();
    const QString prompt = LastMessage().Prompt;
    EXPECT_TRUE(prompt.contains(QStringLiteral("«") + emoji + QStringLiteral("» (U+1F600)")))
        << prompt.toStdString();
    EXPECT_FALSE(prompt.contains(QStringLiteral("U+D83D")));
    EXPECT_EQ(ReadFileBytes(path), QByteArray("a??b\r\n")) << "one \"?\" per 16-bit unit";
}

TEST_F(FileCommands, EveryByteValueSurvivesSaveAndOpen) {
    const QString path = Path("bytes.yrn");
    // The middle holds a CR, a CR LF and an LF in a row, so a save or an open that unified line
    // breaks would change the text and fail the comparison.
    const QString text =
        AllCodePageCharacters() + QStringLiteral("\r\r\n\n") + AllCodePageCharacters();
    TypedDocument(path, text);
    Menu("menuSave")->trigger();
    // Another document in between empties the editor, so the text compared below can only have
    // come from the file.
    NewDocument(Path("between.txt"));
    OpenDocument(path);
    EXPECT_EQ(Editor().Text(), text);
    EXPECT_FALSE(window->TextChanged());
}

TEST_F(FileCommands, TheCaptionShowsThePathAsItStands) {
    // Qt treats "[*]" in a window title as the place for its mark of a modified window and removes
    // it from the title shown. The other name has characters that mean something in menu texts and
    // in rich text.
    for (const QString& name : {QStringLiteral("a[*]b.txt"), QStringLiteral("x[*]y[*]z"),
                                QStringLiteral("Документ & <b>.txt")}) {
        const QString path = Path(name);
        NewDocument(path);
        // The title is read from the native window's handle, because windowTitle() returns the
        // string as it was set, before Qt deals with "[*]".
        EXPECT_EQ(window->windowHandle()->title(), QStringLiteral("YRN - ") + path);
    }
}

TEST_F(FileCommands, TheChangedTestFollowsEveryEditUndoAndSave) {
    const QString path = Path("doc.txt");
    WriteFileBytes(path, "saved\r\n");
    OpenDocument(path);
    EXPECT_FALSE(window->TextChanged());
    // The caret goes behind the five letters of "saved", so that Backspace takes away exactly the
    // "!" typed there.
    Editor().SetSelStart(5);
    QTest::keyClicks(&Editor(), QStringLiteral("!"));
    EXPECT_TRUE(window->TextChanged());
    QTest::keyClick(&Editor(), Qt::Key_Backspace);
    EXPECT_FALSE(window->TextChanged()) << "typed and deleted: the same text again";
    // The command's change has to be a single undo step, since one undo below must bring back
    // "saved".
    Menu("menuCrypt")->trigger();
    EXPECT_TRUE(window->TextChanged());
    Editor().undo();
    EXPECT_EQ(Editor().Text(), QStringLiteral("saved"));
    EXPECT_FALSE(window->TextChanged());
    Editor().redo();
    EXPECT_TRUE(window->TextChanged());
    // From here on the text made by the command is the saved one. The undo that follows returns to
    // "saved", which now differs from the file and must count as changed.
    Menu("menuSave")->trigger();
    EXPECT_FALSE(window->TextChanged());
    Editor().undo();
    EXPECT_EQ(Editor().Text(), QStringLiteral("saved"));
    EXPECT_TRUE(window->TextChanged()) << "undone past the save";
}

TEST(SavedText, ComparesWithTheEditorTextExactlyWhateverItHolds) {
    TextBox editor;
    const QString all = AllCodePageCharacters();
    // All nine texts differ, so of the 81 pairs only a text paired with itself may be equal. They
    // cover the empty text, characters inside and outside the code page, a mix of both, and one
    // text that is another with a single "x" added.
    const QString texts[] = {QString(),
                             QStringLiteral("a"),
                             QStringLiteral("Ж"),
                             QStringLiteral("ab\r\nЖё"),
                             all,
                             all + QStringLiteral("x"),
                             QStringLiteral("中文"),
                             QStringLiteral("Жa中"),
                             QString::fromUcs4(U"\U0001F600")};
    for (const QString& saved : texts) {
        SavedTextStore store;
        store = saved;
        EXPECT_EQ(store.Text(), saved);
        for (const QString& shown : texts) {
            editor.SetText(shown);
            EXPECT_EQ(store.EqualsUtf8(editor.Utf8View()), shown == saved)
                << saved.toStdString() << " / " << shown.toStdString();
        }
    }
    // A text read from a file is kept as its bytes.
    SavedTextStore fromFile;
    // The three bytes are read as Ж, а and U+0098; the last is a value to which Windows-1251
    // assigns no character, and it still has to match the editor's text.
    fromFile.AssignBytes(QByteArray("\xc6\xe0\x98", 3));
    editor.SetText(QStringLiteral("Жа\u0098"));
    EXPECT_TRUE(fromFile.EqualsUtf8(editor.Utf8View()));
    // One character less than the stored bytes: a comparison that stopped at the end of the
    // shorter text would wrongly call them equal.
    editor.SetText(QStringLiteral("Жа"));
    EXPECT_FALSE(fromFile.EqualsUtf8(editor.Utf8View()));
}

TEST_F(FileCommands, AFileThatLooksLikeUtf8OpensOnlyAfterAsking) {
    const QString mine = Path("mine.txt");
    const QString utf8 = Path("utf8.txt");
    const QByteArray utf8Bytes = QStringLiteral("Привет из UTF-8\n").toUtf8();
    WriteFileBytes(utf8, utf8Bytes);
    TypedDocument(mine, QStringLiteral("мой текст"));
    // Saved first, so that Open has no unsaved text to ask about and the single message counted
    // below is the one about UTF-8.
    Menu("menuSave")->trigger();
    const QString caption = window->windowTitle();

    // No: as if the open were cancelled.
    services.MsgBoxAnswers.push_back(MsgBoxAnswer::No);
    OpenDocument(utf8);
    ASSERT_EQ(MessageCount(), 1u);
    EXPECT_TRUE(LastMessage().Prompt.contains(QStringLiteral("UTF-8")));
    EXPECT_TRUE(LastMessage().Prompt.contains(utf8));
    EXPECT_EQ(LastMessage().Style, MsgBoxStyle::YesNo | MsgBoxStyle::Exclamation);
    EXPECT_EQ(Editor().Text(), QStringLiteral("мой текст"));
    EXPECT_EQ(DocumentPath(), mine);
    EXPECT_EQ(window->windowTitle(), caption);
    EXPECT_FALSE(window->TextChanged());

    // Yes: the bytes are read as Windows-1251, unconverted, and an unedited save gives them back.
    services.MsgBoxAnswers.push_back(MsgBoxAnswer::Yes);
    OpenDocument(utf8);
    EXPECT_EQ(DocumentPath(), utf8);
    // The last byte is the LF that ends the file and is not part of the text. Each remaining byte
    // becomes one character, so a Cyrillic letter of two bytes shows as two.
    EXPECT_EQ(Editor().Text(), CodePage::ToText(utf8Bytes.chopped(1)));
    Menu("menuSave")->trigger();
    EXPECT_EQ(ReadFileBytes(utf8), utf8Bytes);

    // A Windows-1251 file opens without a question.
    const size_t before = MessageCount();
    // The file's first two bytes are EC and EE, for "мо". In UTF-8 EC has to be followed by a byte
    // from 80 to BF, so the file cannot be taken for valid UTF-8.
    OpenDocument(mine);
    EXPECT_EQ(MessageCount(), before);
    EXPECT_EQ(Editor().Text(), QStringLiteral("мой текст"));
}

TEST_F(FileCommands, ANameIsShownWithItsControlsVisibleInTheCaptionAndTheMessages) {
    const QString name = Path(QStringLiteral("счёт\u202Etxt.exe\nОшибка 53: ложная строка"));
    const QString shown = Path(QStringLiteral("счёт<U+202E>txt.exe␊Ошибка 53: ложная строка"));
    WriteFileBytes(name, QStringLiteral("Привет из UTF-8\n").toUtf8());
    services.MsgBoxAnswers.push_back(MsgBoxAnswer::Yes);
    OpenDocument(name);
    ASSERT_EQ(MessageCount(), 1u);
    EXPECT_TRUE(LastMessage().Prompt.contains(QStringLiteral("«%1»").arg(shown)))
        << LastMessage().Prompt.toStdString();
    EXPECT_EQ(DocumentPath(), name) << "the file itself is the one named";
    EXPECT_EQ(window->windowTitle(), QStringLiteral("YRN - ") + shown);

    // A failure names the file so too.
    QFile::remove(name);
    OpenDocument(name);
    ASSERT_EQ(MessageCount(), 2u);
    EXPECT_TRUE(LastMessage().Prompt.endsWith(shown)) << LastMessage().Prompt.toStdString();
    EXPECT_FALSE(LastMessage().Prompt.contains(QStringLiteral("\nОшибка 53: ложная")));
}

TEST_F(FileCommands, TheProgramsOwnCiphertextOpensWithoutAQuestionWhereItIsValidUtf8) {
    // With the key " k", "привет" encrypts to bytes that are valid UTF-8.
    WriteFileBytes(services.KeyPath(), " k\r\n");
    const QString path = Path("secret.txt");
    TypedDocument(path, QStringLiteral("привет"));
    Menu("menuCrypt")->trigger();
    Menu("menuSave")->trigger();
    ASSERT_EQ(ReadFileBytes(path), QByteArray("\xCF\x9B\xC8\x89\xC5\x99\r\n"));

    const size_t before = MessageCount();
    OpenDocument(path);
    EXPECT_EQ(MessageCount(), before);
    EXPECT_EQ(DocumentPath(), path);
    Menu("menuCrypt")->trigger();
    EXPECT_EQ(Editor().Text(), QStringLiteral("привет"));
}
