// SPDX-License-Identifier: GPL-3.0-or-later
// Every file operation of the document and key-file paths made to fail, one step at a time:
// the file on disk keeps its old content, the editor its text, a message is shown, and the
// program goes on with no wait cursor or disabled window left behind.
#include "support/MainWindowFixture.h"

#include "cipher/frmKey.h"

#include <QPushButton>

#include <functional>
#include <iostream>

namespace {

struct Fault {
    FileStep Step;
    int Nth; // the Nth time the step is reached fails
};

struct Operation {
    const char* Name;
    size_t Questions; // save questions it asks before the file operation
    std::vector<Fault> Faults;
    // Runs the operation in a window holding a changed document; a key dialog is closed after.
    std::function<void()> Run;
};

// A document of three chunks and a bit, so that later writes and reads fail too.
QString LargeText() {
    QString text;
    const QString line = QStringLiteral("Строка документа, которую нельзя потерять.\r\n");
    while (text.size() < 3 * 1024 * 1024 + 100)
        text += line;
    return text;
}

class FaultInjection : public MainWindowFixture {
  protected:
    void Prepare() {
        WriteFileBytes(DocPath(), "old document\r\n");
        WriteFileBytes(OtherPath(), "other old\r\n");
        if (window->TextChanged())
            services.MsgBoxAnswers.push_back(MsgBoxAnswer::No);
        OpenDocument(DocPath());
        Editor().SetText(LargeText());
    }
    QString DocPath() const { return Path(QStringLiteral("doc.txt")); }
    QString OtherPath() const { return Path(QStringLiteral("other.txt")); }
    frmKey* KeyDialog() const {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<frmKey*>(w); dialog && dialog->isVisible())
                return dialog;
        return nullptr;
    }
};

std::vector<Fault> WriteFaults() {
    return {{FileStep::OpenWrite, 1}, {FileStep::Write, 1}, {FileStep::Write, 2},
            {FileStep::Write, 4},     {FileStep::Flush, 1}, {FileStep::Commit, 1}};
}

std::vector<Fault> SmallWriteFaults() {
    return {{FileStep::OpenWrite, 1},
            {FileStep::Write, 1},
            {FileStep::Flush, 1},
            {FileStep::Commit, 1}};
}

std::vector<Fault> ReadFaults() {
    return {{FileStep::OpenRead, 1}, {FileStep::Read, 1}, {FileStep::Read, 2}};
}

} // namespace

TEST_F(FaultInjection, EveryFileStepFailsSafely) {
    const std::vector<Operation> operations = {
        {"Сохранить", 0, WriteFaults(), [this] { window->menuSave->trigger(); }},
        {"Сохранить как...", 0, WriteFaults(),
         [this] {
             services.FileDialogAnswers.push_back(services.dir.filePath("other.txt"));
             window->menuSaveAs->trigger();
         }},
        {"Выход, да", 1, WriteFaults(),
         [this] {
             services.MsgBoxAnswers.push_back(MsgBoxAnswer::Yes);
             window->close();
         }},
        {"Создать, нет", 1, SmallWriteFaults(),
         [this] {
             services.MsgBoxAnswers.push_back(MsgBoxAnswer::No);
             services.FileDialogAnswers.push_back(services.dir.filePath("other.txt"));
             window->menuNew->trigger();
         }},
        {"Открыть, нет", 1, ReadFaults(),
         [this] {
             services.MsgBoxAnswers.push_back(MsgBoxAnswer::No);
             services.FileDialogAnswers.push_back(services.dir.filePath("other.txt"));
             window->menuOpen->trigger();
         }},
        {"Зашифровать / расшифровать",
         0,
         {{FileStep::OpenRead, 1}, {FileStep::Read, 1}},
         [this] { window->menuCrypt->trigger(); }},
        {"Ключ: открыть",
         0,
         {{FileStep::OpenRead, 1}, {FileStep::Read, 1}},
         [this] { window->menuKey->trigger(); }},
    };

    int cases = 0;
    for (const Operation& operation : operations) {
        for (const Fault& fault : operation.Faults) {
            SCOPED_TRACE(std::string(operation.Name) + " step " +
                         std::to_string(static_cast<int>(fault.Step)) + " #" +
                         std::to_string(fault.Nth));
            Prepare();
            const QString before = Editor().Text();
            const size_t messages = MessageCount();
            int reached = 0;
            bool failed = false;
            SetFileFaultHook([&](FileStep step, const QString&) {
                if (step != fault.Step || ++reached != fault.Nth)
                    return false;
                failed = true;
                return true;
            });
            operation.Run();
            SetFileFaultHook({});
            ++cases;

            EXPECT_TRUE(failed) << "the step was never reached";
            EXPECT_EQ(ReadFileBytes(DocPath()), QByteArray("old document\r\n"));
            EXPECT_EQ(ReadFileBytes(OtherPath()), QByteArray("other old\r\n"));
            EXPECT_EQ(ReadFileBytes(services.KeyPath()), QByteArray("key\r\n"));
            EXPECT_EQ(Editor().Text(), before);
            EXPECT_TRUE(window->TextChanged());
            EXPECT_EQ(window->DocumentPath, DocPath());
            EXPECT_EQ(MessageCount(), messages + operation.Questions + 1)
                << "one message tells of the failure";
            EXPECT_EQ(services.EndProgramCalls, 0);
            EXPECT_EQ(services.WaitCursorsOn, 0);
            EXPECT_NE(window->cursor().shape(), Qt::WaitCursor);
            EXPECT_TRUE(window->isEnabled());
            EXPECT_EQ(KeyDialog(), nullptr);
            EXPECT_EQ(QDir(services.ProgramDir()).entryList(QDir::Files | QDir::Hidden).size(), 3)
                << "no temporary file is left";
        }
    }

    // The key dialog's save: the dialog stays open, the key file keeps the old key.
    for (const Fault& fault : SmallWriteFaults()) {
        SCOPED_TRACE(static_cast<int>(fault.Step));
        window->menuKey->trigger();
        frmKey* dialog = KeyDialog();
        ASSERT_NE(dialog, nullptr);
        dialog->txtKey->SetText(QStringLiteral("new key"));
        const size_t messages = MessageCount();
        SetFileFaultHook([&](FileStep step, const QString&) { return step == fault.Step; });
        dialog->cmdSave->click();
        SetFileFaultHook({});
        ++cases;
        EXPECT_EQ(ReadFileBytes(services.KeyPath()), QByteArray("key\r\n"));
        EXPECT_EQ(MessageCount(), messages + 1);
        EXPECT_EQ(KeyDialog(), dialog);
        EXPECT_EQ(services.WaitCursorsOn, 0);
        EXPECT_NE(dialog->cursor().shape(), Qt::WaitCursor);
        dialog->cmdCancel->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(window->isEnabled());
    }
    RecordProperty("fault_cases", cases);
    std::cout << "fault cases tried: " << cases << std::endl;
}
