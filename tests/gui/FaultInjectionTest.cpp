// SPDX-License-Identifier: GPL-3.0-or-later
// Every file operation of the document and key-file paths made to fail, one step at a time:
// the file on disk keeps its old content, the editor its text, a message is shown, and the
// program goes on with no wait cursor or disabled window left behind. Saves go both ways: a new
// file renamed over the old one, and, for files with a second name, into the file in place after
// a copy of its old content, which no failure leaves behind.
#include "support/MainWindowFixture.h"

#include "cipher/frmKey.h"

#include <QPushButton>

#include <functional>
#include <iostream>
#include <unistd.h>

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
    // The files have second names (hard links), so that a save writes into them in place.
    bool InPlace = false;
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
    void Prepare(bool inPlace) {
        WriteFileBytes(DocPath(), "old document\r\n");
        WriteFileBytes(OtherPath(), "other old\r\n");
        SecondNames(inPlace);
        if (window->TextChanged())
            services.MsgBoxAnswers.push_back(MsgBoxAnswer::No);
        OpenDocument(DocPath());
        Editor().SetText(LargeText());
    }
    QString DocPath() const { return Path(QStringLiteral("doc.txt")); }
    QString OtherPath() const { return Path(QStringLiteral("other.txt")); }
    QStringList Files() const { return {DocPath(), OtherPath(), services.KeyPath()}; }
    static QString SecondName(const QString& path) { return path + QStringLiteral(".link"); }
    // Gives each file a second name, or takes it away.
    void SecondNames(bool on) {
        for (const QString& path : Files()) {
            QFile::remove(SecondName(path));
            if (on) {
                ASSERT_EQ(::link(QFile::encodeName(path).constData(),
                                 QFile::encodeName(SecondName(path)).constData()),
                          0);
            }
        }
    }
    // The old content under the file's names, and no other file in the folder.
    void ExpectOldFiles(bool inPlace) {
        const QByteArray old[] = {"old document\r\n", "other old\r\n", "key\r\n"};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(ReadFileBytes(Files()[i]), old[i]);
            if (inPlace) {
                EXPECT_EQ(ReadFileBytes(SecondName(Files()[i])), old[i]);
            }
        }
        EXPECT_EQ(QDir(services.ProgramDir()).entryList(QDir::Files | QDir::Hidden).size(),
                  inPlace ? 6 : 3)
            << "no temporary file or copy is left";
    }
    frmKey* KeyDialog() const {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<frmKey*>(w); dialog && dialog->isVisible())
                return dialog;
        return nullptr;
    }
};

std::vector<Fault> WriteFaults() {
    return {{FileStep::OpenWrite, 1}, {FileStep::Write, 1}, {FileStep::Write, 2},
            {FileStep::Write, 4},     {FileStep::Flush, 1}, {FileStep::Commit, 1},
            {FileStep::Rename, 1}};
}

std::vector<Fault> SmallWriteFaults() {
    return {{FileStep::OpenWrite, 1},
            {FileStep::Write, 1},
            {FileStep::Flush, 1},
            {FileStep::Commit, 1},
            {FileStep::Rename, 1}};
}

// Writing into the file in place: opening it, its old content read and copied, the new written.
std::vector<Fault> InPlaceFaults() {
    return {{FileStep::OpenWrite, 1},   {FileStep::BackupCreate, 1}, {FileStep::Read, 1},
            {FileStep::BackupWrite, 1}, {FileStep::BackupFlush, 1},  {FileStep::Write, 1},
            {FileStep::Write, 2},       {FileStep::Write, 4},        {FileStep::Flush, 1}};
}

std::vector<Fault> SmallInPlaceFaults() {
    return {{FileStep::OpenWrite, 1},   {FileStep::BackupCreate, 1}, {FileStep::Read, 1},
            {FileStep::BackupWrite, 1}, {FileStep::BackupFlush, 1},  {FileStep::Write, 1},
            {FileStep::Flush, 1}};
}

std::vector<Fault> ReadFaults() {
    return {{FileStep::OpenRead, 1}, {FileStep::Read, 1}, {FileStep::Read, 2}};
}

} // namespace

TEST_F(FaultInjection, EveryFileStepFailsSafely) {
    const std::vector<Operation> operations = {
        {"Сохранить", 0, WriteFaults(), [this] { Menu("menuSave")->trigger(); }},
        {"Сохранить как...", 0, WriteFaults(),
         [this] {
             services.FileDialogAnswers.push_back(
                 services.dir.filePath(QStringLiteral("other.txt")));
             Menu("menuSaveAs")->trigger();
         }},
        {"Выход, да", 1, WriteFaults(),
         [this] {
             services.MsgBoxAnswers.push_back(MsgBoxAnswer::Yes);
             window->close();
         }},
        {"Создать, нет", 1, SmallWriteFaults(),
         [this] {
             services.MsgBoxAnswers.push_back(MsgBoxAnswer::No);
             services.FileDialogAnswers.push_back(
                 services.dir.filePath(QStringLiteral("other.txt")));
             Menu("menuNew")->trigger();
         }},
        {"Открыть, нет", 1, ReadFaults(),
         [this] {
             services.MsgBoxAnswers.push_back(MsgBoxAnswer::No);
             services.FileDialogAnswers.push_back(
                 services.dir.filePath(QStringLiteral("other.txt")));
             Menu("menuOpen")->trigger();
         }},
        {"Зашифровать / расшифровать",
         0,
         {{FileStep::OpenRead, 1}, {FileStep::Read, 1}},
         [this] { Menu("menuCrypt")->trigger(); }},
        {"Ключ: открыть",
         0,
         {{FileStep::OpenRead, 1}, {FileStep::Read, 1}},
         [this] { Menu("menuKey")->trigger(); }},
        {"Сохранить, на месте", 0, InPlaceFaults(), [this] { Menu("menuSave")->trigger(); }, true},
        {"Сохранить как..., на месте", 0, InPlaceFaults(),
         [this] {
             services.FileDialogAnswers.push_back(
                 services.dir.filePath(QStringLiteral("other.txt")));
             Menu("menuSaveAs")->trigger();
         },
         true},
        {"Выход, да, на месте", 1, InPlaceFaults(),
         [this] {
             services.MsgBoxAnswers.push_back(MsgBoxAnswer::Yes);
             window->close();
         },
         true},
        {"Создать, нет, на месте", 1, SmallInPlaceFaults(),
         [this] {
             services.MsgBoxAnswers.push_back(MsgBoxAnswer::No);
             services.FileDialogAnswers.push_back(
                 services.dir.filePath(QStringLiteral("other.txt")));
             Menu("menuNew")->trigger();
         },
         true},
    };

    int cases = 0;
    for (const Operation& operation : operations) {
        for (const Fault& fault : operation.Faults) {
            SCOPED_TRACE(std::string(operation.Name) + " step " +
                         std::to_string(static_cast<int>(fault.Step)) + " #" +
                         std::to_string(fault.Nth));
            Prepare(operation.InPlace);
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
            ExpectOldFiles(operation.InPlace);
            EXPECT_EQ(Editor().Text(), before);
            EXPECT_TRUE(window->TextChanged());
            EXPECT_EQ(DocumentPath(), DocPath());
            EXPECT_EQ(MessageCount(), messages + operation.Questions + 1)
                << "one message tells of the failure";
            EXPECT_EQ(services.EndProgramCalls, 0);
            EXPECT_EQ(services.WaitCursorsOn, 0);
            EXPECT_NE(window->cursor().shape(), Qt::WaitCursor);
            EXPECT_TRUE(window->isEnabled());
            EXPECT_EQ(KeyDialog(), nullptr);
        }
    }

    // The key dialog's save: the dialog stays open, the key file keeps the old key.
    struct KeyFault {
        Fault At;
        bool InPlace;
    };
    std::vector<KeyFault> keyFaults;
    for (const Fault& fault : SmallWriteFaults())
        keyFaults.push_back({fault, false});
    for (const Fault& fault : SmallInPlaceFaults())
        keyFaults.push_back({fault, true});
    for (const auto& [fault, inPlace] : keyFaults) {
        SCOPED_TRACE(std::to_string(static_cast<int>(fault.Step)) +
                     (inPlace ? " in place" : " replacing"));
        SecondNames(inPlace);
        Menu("menuKey")->trigger();
        frmKey* dialog = KeyDialog();
        ASSERT_NE(dialog, nullptr);
        Named<TextBox>(dialog, "txtKey")->SetText(QStringLiteral("new key"));
        const size_t messages = MessageCount();
        SetFileFaultHook([&](FileStep step, const QString&) { return step == fault.Step; });
        Named<QPushButton>(dialog, "cmdSave")->click();
        SetFileFaultHook({});
        ++cases;
        ExpectOldFiles(inPlace);
        EXPECT_EQ(MessageCount(), messages + 1);
        EXPECT_EQ(KeyDialog(), dialog);
        EXPECT_EQ(services.WaitCursorsOn, 0);
        EXPECT_NE(dialog->cursor().shape(), Qt::WaitCursor);
        Named<QPushButton>(dialog, "cmdCancel")->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(window->isEnabled());
    }
    RecordProperty("fault_cases", cases);
    std::cout << "fault cases tried: " << cases << std::endl;
}
