// SPDX-License-Identifier: GPL-3.0-or-later
// Every state that a crash or a power cut in the middle of a save can leave, opened by the real
// code as a user who takes the default answers would: the user gets the old content or the new
// one, or is offered exactly the file's old content; never a torn or foreign content, and
// nothing is left behind once the text is saved again. A save that writes the old content back
// (the recovery) is crashed in its turn, and so is a second recovery.
#include "document/SaveQuestions.h"
#include "document/core/SavedFile.h"

#include "app/core/CodePage.h"

#include "support/CrashStates.h"
#include "support/FakeServices.h"
#include "support/Files.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <set>
#include <unistd.h>

namespace {

// Texts of a few 4 KiB blocks each, as code-page bytes, so that a write tears at blocks.
QByteArray Lines(const char* line, int count) {
    return QByteArray(line).repeated(count);
}
const QByteArray OldFile = Lines("old line of text\r\n", 700) + "\r\n";
const QByteArray ShorterFile = Lines("NEW\r\n", 1500) + "\r\n";
const QByteArray LongerFile = Lines("a longer new line\r\n", 1400) + "\r\n";

const QString EarlierTitle = QStringLiteral("Копия прежнего содержимого");

// What a user who takes the default answers gets on opening the file.
struct Opened {
    QByteArray Shown;  // the file's bytes as the editor shows them (its text and line break)
    bool FromCopy = false;
    QStringList Titles; // the questions asked
};

class CrashStates : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(QDir().mkpath(Folder()));
    }
    QString Folder() const { return services.dir.filePath(QStringLiteral("docs")); }
    QString Doc() const { return Folder() + u'/' + name; }

    void Lay(const QByteArray& content, bool secondName) {
        WriteFileBytes(Doc(), content);
        if (secondName) {
            ASSERT_EQ(::link(QFile::encodeName(Doc()).constData(),
                             QFile::encodeName(Folder() + QStringLiteral("/other-name.txt"))
                                 .constData()),
                      0);
        }
    }

    Opened Open(SavedFile& file) {
        Opened opened;
        services.Messages.clear();
        services.MsgBoxAnswers.assign(4, FakeServices::DefaultButton);
        SavedFile::Look look = file.LookUp();
        const std::optional<QByteArray> old = AskAboutCopiesBeforeReading(services, file, look);
        file.ReadDocument(look, nullptr);
        opened.FromCopy = old.has_value();
        opened.Shown = old ? *old : ReadFileBytes(Doc());
        for (const MessageSeen& message : services.Messages)
            opened.Titles << message.Title;
        services.MsgBoxAnswers.clear();
        return opened;
    }

    static EncodedText Encoded(const QByteArray& fileBytes) {
        const DocumentFile document = DocumentFileOf(fileBytes, QString());
        return EncodeText(CodePage::ToText(document.Bytes), document.Ending);
    }

    // Saves the text shown, as Ctrl+S does, taking the default answers.
    void Save(SavedFile& file, const QByteArray& shown) {
        services.MsgBoxAnswers.assign(4, FakeServices::DefaultButton);
        SavedFile::Look look = file.LookUp();
        ASSERT_TRUE(ConfirmWriteBack(services, file, look));
        file.Write(look, Encoded(shown), nullptr, access);
        services.MsgBoxAnswers.clear();
    }

    QStringList Entries() const {
        QStringList entries = QDir(Folder()).entryList(QDir::Files | QDir::Hidden);
        entries.sort();
        return entries;
    }

    // Opens every state, checks what the user gets, saves it, and checks the file and the
    // folder. States that offer the old content come back for the next round.
    std::vector<DiskState> Check(DiskModel& model, const std::vector<DiskState>& states,
                                 const std::set<QByteArray>& allowed, const QByteArray& old,
                                 const QStringList& names, int& checked) {
        std::vector<DiskState> torn;
        std::set<QByteArray> seen;
        for (const DiskState& state : states) {
            // States alike in every byte are checked once.
            QByteArray signature;
            for (const auto& folder : state.Names)
                for (const auto& [entry, file] : folder)
                    signature += entry + ':' + QByteArray::number(file) + ';';
            for (const auto& [file, content] : state.Contents)
                signature += QByteArray::number(file) + '=' + content + '|';
            if (!seen.insert(signature).second)
                continue;
            SCOPED_TRACE(state.Label.toStdString());
            model.LayOut(state);
            ++checked;
            const QByteArray asItIs = ReadFileBytes(Doc());
            SavedFile file(Doc());
            const Opened opened = Open(file);
            EXPECT_TRUE(allowed.count(opened.Shown)) << "a torn or foreign content is shown";
            if (allowed.count(asItIs)) {
                EXPECT_TRUE(opened.Titles.isEmpty()) << "a whole file opens without a word";
                EXPECT_TRUE(opened.Shown == asItIs);
            }
            if (opened.FromCopy) {
                EXPECT_TRUE(opened.Shown == old) << "the copy offered holds the old content";
                torn.push_back(state);
            }
            EXPECT_FALSE(opened.Titles.contains(EarlierTitle))
                << "a crash alone made the copy look foreign";
            Save(file, opened.Shown);
            EXPECT_TRUE(ReadFileBytes(Doc()) == opened.Shown) << "saved as shown";
            EXPECT_EQ(Entries(), names) << "nothing is left beside the file";
            EXPECT_EQ(CopiesOfAfterLook(), 0u);
        }
        return torn;
    }

    size_t CopiesOfAfterLook() {
        const SavedFile file(Doc());
        return file.LookUp().Torn().size() + file.LookUp().Earlier().size();
    }

    FakeServices services;
    QString name = QStringLiteral("doc.txt");
    NewFileAccess access = NewFileAccess::Default;
};

struct Row {
    const char* name;
    const QByteArray* newFile;
    bool secondName; // written in place
    const char* file;
    NewFileAccess access;
};

} // namespace

TEST_F(CrashStates, EveryStateOfASaveOpensAsTheOldOrNewContentOrOffersTheOldOne) {
    if (!DiskModel::BirthTimesKept(Folder()))
        GTEST_SKIP() << "this file system keeps no birth times, which tell a laid-out file from a "
                        "new one in a freed inode: the crash states are not explored";
    const Row rows[] = {
        {"in place, shorter", &ShorterFile, true, "doc.txt", NewFileAccess::Default},
        {"in place, longer", &LongerFile, true, "doc.txt", NewFileAccess::Default},
        {"replacing, shorter", &ShorterFile, false, "doc.txt", NewFileAccess::Default},
        {"replacing, longer", &LongerFile, false, "doc.txt", NewFileAccess::Default},
        {"the key file in place", &ShorterFile, true, "key.log", NewFileAccess::OwnerOnly},
        {"the key file replaced", &LongerFile, false, "key.log", NewFileAccess::OwnerOnly},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        name = QString::fromLatin1(row.file);
        access = row.access;
        QDir(Folder()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(Folder()));
        Lay(OldFile, row.secondName);
        const QStringList names = Entries();

        DiskModel save({Folder()});
        save.Record([&] {
            SavedFile file(Doc());
            file.ReadDocument(file.LookUp(), nullptr);
            Save(file, *row.newFile);
        });
        int checked = 0;
        std::vector<DiskState> states = save.CrashStates();
        for (DiskState& state : save.PowerCutStates(24))
            states.push_back(std::move(state));
        const std::vector<DiskState> torn =
            Check(save, states, {OldFile, *row.newFile}, OldFile, names, checked);
        EXPECT_GE(checked, row.secondName ? 40 : 4) << "states were made";
        if (!row.secondName) {
            EXPECT_TRUE(torn.empty()) << "a replacing save never tears the file";
            continue;
        }
        EXPECT_FALSE(torn.empty()) << "some states tore the file";

        // The recovery: the old content written back over a torn file, crashed in its turn,
        // and a second recovery crashed too. Each round starts from a few of the torn states.
        std::vector<DiskState> round = torn;
        for (int depth = 1; depth <= 2 && !round.empty(); ++depth) {
            SCOPED_TRACE("recovery " + std::to_string(depth));
            std::vector<DiskState> next;
            const size_t step = std::max<size_t>(1, round.size() / 4);
            for (size_t i = 0; i < round.size(); i += step) {
                SCOPED_TRACE(round[i].Label.toStdString());
                save.LayOut(round[i]);
                DiskModel recovery({Folder()});
                recovery.Record([&] {
                    SavedFile file(Doc());
                    const Opened opened = Open(file);
                    ASSERT_TRUE(opened.FromCopy);
                    Save(file, opened.Shown);
                });
                std::vector<DiskState> made = recovery.CrashStates();
                if (depth == 1)
                    for (DiskState& state : recovery.PowerCutStates(6))
                        made.push_back(std::move(state));
                for (DiskState& state : Check(recovery, made, {OldFile}, OldFile, names, checked))
                    if (next.size() < 4)
                        next.push_back(std::move(state));
                // Back to the layout this round began from, for the model that made it.
                save.LayOut(round[i]);
            }
            round = depth == 1 ? next : std::vector<DiskState>();
        }
        RecordProperty(row.name, checked);
    }
}
