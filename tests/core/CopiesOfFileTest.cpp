// SPDX-License-Identifier: GPL-3.0-or-later
// A copy of old content speaks for exactly one file: the one its header names, as that file was
// when the copy's save tore it. Whatever else became of the file (written by another program,
// replaced, deleted, a new file born in its freed inode), the copy is never taken for its old
// content; copies that are of no use go, and what is not the user's is left alone.
#include "app/core/CodePage.h"
#include "document/core/ContentDigest.h"
#include "document/core/CopyFormat.h"
#include "document/core/FileIdentity.h"
#include "document/core/SavedFile.h"
#include "document/core/TextFile.h"

#include "support/AsNobody.h"
#include "support/Copies.h"
#include "support/Files.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdlib>
#include <functional>
#include <limits>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray Native(const QString& path) {
    return QFile::encodeName(path);
}

// A file of a few write chunks, so that a save that fails halfway tears it.
const QByteArray OldFile = QByteArray("old line\r\n").repeated(330'000) + "\r\n";
const QString NewText = QString(3 * 1024 * 1024 + 100, QChar(u'n'));

// Tears the file at `path`, which has a second name: a save in place fails after its first
// chunk, and putting the old content back fails too. Gives the copy that holds the old content.
QString TearFile(const QString& path) {
    WriteFileBytes(path, OldFile);
    const QString other = path + QStringLiteral(".other-name");
    QFile::remove(other);
    EXPECT_EQ(::link(Native(path).constData(), Native(other).constData()), 0);
    int writes = 0;
    SetFileFaultHook([&](FileStep step, const QString&) {
        return (step == FileStep::Write && ++writes == 2) || step == FileStep::Restore;
    });
    EXPECT_EQ(FailureOf([&] { WriteTextFile(path, NewText, nullptr); }), ErrorNumber::DeviceIO);
    SetFileFaultHook({});
    const std::vector<FoundCopy> copies = FoundCopiesOf(path);
    EXPECT_EQ(copies.size(), 1u);
    if (copies.size() != 1)
        return {};
    EXPECT_EQ(copies[0].Use, CopyUse::Torn);
    return copies[0].Path;
}

void AnotherProgram(const QString& path, const char* command) {
    const std::string line = "f='" + path.toStdString() + "'; " + command;
    ASSERT_EQ(std::system(line.c_str()), 0) << command;
}

// Rewrites a copy's header with `change` made to it.
void EditHeader(const QString& copy, const std::function<void(CopyHeader&)>& change) {
    QByteArray bytes = ReadFileBytes(copy);
    std::optional<CopyHeader> header = ParseCopyHeader(bytes, bytes.size());
    ASSERT_TRUE(header.has_value());
    const qint64 oldOffset = header->ContentOffset();
    change(*header);
    bytes.replace(0, qsizetype(oldOffset), CopyHeaderBytes(*header));
    QFile file(copy);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

class IdentityHook {
  public:
    explicit IdentityHook(FileIdentityHook hook) { SetFileIdentityHook(std::move(hook)); }
    ~IdentityHook() { SetFileIdentityHook({}); }
};

} // namespace

TEST(CopiesOfFile, WhatBecameOfTheFileDecidesWhatTheCopyIs) {
    enum class Expect { Torn, Earlier, Removed };
    struct Row {
        const char* name;
        const char* command; // what happens to the torn file $f
        Expect expect;
    } rows[] = {
        {"nothing", "true", Expect::Torn},
        {"the old content written back in place", nullptr, Expect::Removed},
        {"another program adds to it", "printf more >> \"$f\"", Expect::Earlier},
        {"another program writes it", "printf 'their text\\r\\n' > \"$f\"", Expect::Earlier},
        {"another program's save renames a new file onto it",
         "printf 'theirs\\r\\n' > \"$f.tmp\" && mv \"$f.tmp\" \"$f\"", Expect::Earlier},
        {"the same bytes in another file", "cp \"$f\" \"$f.tmp\" && mv \"$f.tmp\" \"$f\"",
         Expect::Earlier},
        {"the old content in another file", nullptr, Expect::Removed},
        {"deleted", "rm \"$f\"", Expect::Earlier},
        {"deleted and made again", "rm \"$f\" && printf 'new\\r\\n' > \"$f\"", Expect::Earlier},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("doc.txt"));
        const QString copy = TearFile(path);
        ASSERT_FALSE(copy.isEmpty());
        if (std::string(row.name) == "the old content written back in place") {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            file.write(OldFile);
            file.resize(OldFile.size());
        } else if (std::string(row.name) == "the old content in another file") {
            QFile::remove(path);
            WriteFileBytes(path, OldFile);
        } else {
            AnotherProgram(path, row.command);
        }
        const std::vector<FoundCopy> found = FoundCopiesOf(path);
        switch (row.expect) {
        case Expect::Removed:
            EXPECT_TRUE(found.empty());
            EXPECT_FALSE(QFileInfo::exists(copy)) << "a copy of no use goes";
            break;
        case Expect::Torn:
        case Expect::Earlier:
            ASSERT_EQ(found.size(), 1u);
            EXPECT_EQ(found[0].Use, row.expect == Expect::Torn ? CopyUse::Torn : CopyUse::Earlier);
            EXPECT_TRUE(OldContentIn(copy) == OldFile) << "the copy is kept whole";
            break;
        }
    }
}

TEST(CopiesOfFile, ANewFileInTheFreedInodeIsAnotherFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.txt"));
    const QString copy = TearFile(path);
    const QByteArray tornBytes = ReadFileBytes(path);
    struct stat torn {};
    ASSERT_EQ(::stat(Native(path).constData(), &torn), 0);
    std::optional<FileIdentity> tornIdentity;
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        tornIdentity = IdentityOf(file.handle());
    }
    ASSERT_TRUE(tornIdentity && tornIdentity->BirthKnown);
    ::unlink(Native(path + QStringLiteral(".other-name")).constData());
    ::unlink(Native(path).constData());

    // The system hands the freed inode to the next new file; the seam makes it so for `file`,
    // born later, or with no birth that the file system keeps.
    ino_t reborn = 0;
    bool birthKnown = true;
    const IdentityHook hook([&](const FileIdentity& real) {
        FileIdentity identity = real;
        if (real.Inode == reborn) {
            identity = *tornIdentity;
            identity.BirthSeconds += 100;
            identity.BirthKnown = birthKnown;
        }
        return identity;
    });
    const auto make = [&](const QString& file, const QByteArray& bytes) {
        WriteFileBytes(file, bytes);
        struct stat st {};
        ASSERT_EQ(::stat(Native(file).constData(), &st), 0);
        reborn = st.st_ino;
    };

    // Another name in the folder: the copy is not for it.
    make(dir.filePath(QStringLiteral("report.txt")), "a new file\r\n");
    EXPECT_TRUE(FoundCopiesOf(dir.filePath(QStringLiteral("report.txt"))).empty());
    EXPECT_TRUE(QFileInfo::exists(copy)) << "it holds the other file's content";

    // The torn file's name, and even its torn bytes, in the new file: an earlier content only.
    QFile::remove(dir.filePath(QStringLiteral("report.txt")));
    make(path, tornBytes);
    std::vector<FoundCopy> found = FoundCopiesOf(path);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].Use, CopyUse::Earlier);
    // Only the birth tells: without it, the same inode with the torn bytes is the torn file.
    birthKnown = false;
    found = FoundCopiesOf(path);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].Use, CopyUse::Torn);
}

TEST(CopiesOfFile, AHeaderSpeaksForTheFileItNamesOnly) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.txt"));
    const QString copy = TearFile(path);
    const QString other = dir.filePath(QStringLiteral("passwd"));
    WriteFileBytes(other, "root:x:0:0\n");
    // The file's identity, another file's path.
    EditHeader(copy, [&](CopyHeader& header) { header.Path = Native(other); });
    EXPECT_TRUE(FoundCopiesOf(path).empty());
    EXPECT_TRUE(FoundCopiesOf(other).empty());
    EXPECT_TRUE(QFileInfo::exists(copy));
    // Its own path again, but another file's identity: an earlier content at most.
    EditHeader(copy, [&](CopyHeader& header) {
        header.Path = Native(path);
        header.Identity.Inode += 1;
    });
    const std::vector<FoundCopy> found = FoundCopiesOf(path);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].Use, CopyUse::Earlier);
    // Through the file's other name, its own copy is found.
    EditHeader(copy, [&](CopyHeader& header) { header.Identity.Inode -= 1; });
    ASSERT_EQ(FoundCopiesOf(path + QStringLiteral(".other-name")).size(), 1u);
}

TEST(CopiesOfFile, CopiesOfNoUseGoAndOthersAreLeftAlone) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.txt"));
    WriteFileBytes(path, "text\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(Native(path).constData(), &st), 0);
    const QString mark = QStringLiteral("doc.txt.yrn-backup-%1-%2-")
                             .arg(QString::number(st.st_dev, 16), QString::number(st.st_ino, 16));
    CopyHeader header;
    header.Path = Native(path);
    header.OldSize = 4;
    header.Identity = {st.st_dev, st.st_ino};
    const QByteArray being = CopyHeaderBytes(header) + "old!";
    header.State = CopyComplete;
    QByteArray damaged = CopyHeaderBytes(header) + "old!";
    damaged[20] = char(damaged[20] ^ 1);
    struct Row {
        const char* name;
        const char* suffix;
        QByteArray content;
        bool removed;
    } rows[] = {
        {"empty: its save was killed as it made it", "aaaaa1", {}, true},
        {"no header", "aaaaa2", "some bytes of nothing", true},
        {"not complete: the file was not touched", "aaaaa3", being, true},
        {"a header damaged", "aaaaa4", damaged, false},
        {"a name not quite a copy's", "aaaaa5-x", {}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString copy = dir.filePath(mark + QString::fromLatin1(row.suffix));
        WriteFileBytes(copy, row.content);
        EXPECT_TRUE(FoundCopiesOf(path).empty());
        EXPECT_EQ(QFileInfo::exists(copy), !row.removed);
        QFile::remove(copy);
    }
    if (!RunningAsRoot())
        GTEST_SKIP() << "not root: another user's copy is not made";
    const QString theirs = dir.filePath(mark + QStringLiteral("aaaaa6"));
    WriteFileBytes(theirs, {});
    ASSERT_EQ(::chown(Native(theirs).constData(), NobodyId, NobodyId), 0);
    EXPECT_TRUE(FoundCopiesOf(path).empty());
    EXPECT_TRUE(QFileInfo::exists(theirs)) << "another user's file is theirs";
}

TEST(CopyFormat, HeadersAndRecordsComeBackAndNumbersNeverWrap) {
    CopyHeader header;
    header.State = CopyComplete;
    header.OldSize = 12345;
    header.Identity = {7, 8, 1'700'000'000, 999, true};
    header.Path = "/home/u/документ.txt";
    header.MadeNs = 42;
    header.OldDigest = ContentDigestOf("x");
    const QByteArray bytes = CopyHeaderBytes(header);
    const std::optional<CopyHeader> back = ParseCopyHeader(bytes, bytes.size() + header.OldSize);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->Path, header.Path);
    EXPECT_EQ(back->Identity, header.Identity);
    EXPECT_EQ(back->OldSize, header.OldSize);
    EXPECT_EQ(back->OldDigest, header.OldDigest);
    EXPECT_FALSE(ParseCopyHeader(bytes, bytes.size() + header.OldSize - 1).has_value())
        << "the old content must lie within the copy";

    // Sizes near the largest number: refused, never added past it.
    for (const qint64 size : {std::numeric_limits<qint64>::max(),
                              std::numeric_limits<qint64>::max() - qint64(bytes.size()) + 1}) {
        header.OldSize = size;
        const QByteArray huge = CopyHeaderBytes(header);
        EXPECT_FALSE(ParseCopyHeader(huge, std::numeric_limits<qint64>::max()).has_value());
    }

    const WriteRecord record{5000, BlockDigests(QByteArray(5000, 'a')), QByteArray(904, 'e')};
    const QByteArray records = WriteRecordBytes(record) + WriteRecordBytes({0, {}, {}});
    EXPECT_EQ(WriteRecordByteCount(record), WriteRecordBytes(record).size());
    EXPECT_EQ(ParseWriteRecords(records), (std::vector<WriteRecord>{record, {0, {}, {}}}));
    // A record cut short, or changed, ends the records there.
    EXPECT_EQ(ParseWriteRecords(records.chopped(1)).size(), 1u);
    QByteArray changed = records;
    changed[30] = char(changed[30] ^ 1);
    EXPECT_TRUE(ParseWriteRecords(changed).empty());
}

TEST(CopiesOfFile, TheOldContentBecomesADocumentByTheOneRuleOfTheLimit) {
    // An old content that ends without a line break: its text is all of it.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.txt"));
    const QString copy = TearFile(path);
    const QByteArray oldText = OldFile.chopped(4);
    EditHeader(copy, [&](CopyHeader& header) {
        header.OldSize -= 4;
        header.OldDigest = ContentDigestOf(oldText);
    });
    const qint64 limit = DocumentByteLimit();
    struct Restore {
        qint64 limit;
        ~Restore() { SetDocumentByteLimit(limit); }
    } restore{limit};
    for (const qint64 at : {qint64(oldText.size()), qint64(oldText.size()) - 1}) {
        SetDocumentByteLimit(at);
        SavedFile file(path);
        const SavedFile::Look look = file.LookUp();
        ASSERT_EQ(look.Torn().size() + look.Earlier().size(), 1u);
        const FoundCopy found = look.Torn().empty() ? look.Earlier()[0] : look.Torn()[0];
        if (at == oldText.size()) {
            EXPECT_TRUE(DocumentFileOf(look.OldContentOf(found), path).Bytes == oldText);
        } else {
            EXPECT_EQ(FailureOf([&] { DocumentFileOf(look.OldContentOf(found), path); }),
                      ErrorNumber::FileTooLarge)
                << "a text one byte over the limit is refused, as a file of it would be";
        }
    }
}

TEST(CopiesOfFile, TwoWindowsOnOneTornFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.txt"));
    TearFile(path);
    // Both take the old content; the first to save makes the file whole.
    SavedFile first(path);
    SavedFile second(path);
    for (SavedFile* file : {&first, &second}) {
        SavedFile::Look look = file->LookUp();
        ASSERT_EQ(look.Torn().size(), 1u);
        file->TakeCopy(look.Torn()[0]);
        file->ReadDocument(look, nullptr);
    }
    const EncodedText old = EncodeText(CodePage::ToText(OldFile.chopped(2)), LineBreak::CrLf);
    {
        SavedFile::Look look = first.LookUp();
        EXPECT_TRUE(look.TornNotTakenBy(first).empty());
        first.Write(look, old, nullptr, NewFileAccess::Default);
    }
    EXPECT_TRUE(ReadFileBytes(path) == OldFile);
    EXPECT_TRUE(CopiesOf(path).isEmpty());
    // The second finds no copy any more, and the file written since by another: it is told so
    // (the stamp), not of an interrupted save.
    SavedFile::Look look = second.LookUp();
    EXPECT_TRUE(look.TornNotTakenBy(second).empty());
    EXPECT_TRUE(look.ChangedSince(second.Stamp()));
    const EncodedText mine = EncodeText(u"the second's text", LineBreak::CrLf);
    second.Write(look, mine, nullptr, NewFileAccess::Default);
    EXPECT_EQ(ReadFileBytes(path), QByteArray("the second's text\r\n"));
    EXPECT_TRUE(CopiesOf(path).isEmpty());
}

TEST(CopiesOfFile, ASaveInPlaceWhileAnotherRunsIsRefused) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.txt"));
    WriteFileBytes(path, "old\r\n");
    ASSERT_EQ(::link(Native(path).constData(), Native(path + QStringLiteral(".2")).constData()),
              0);
    // The other save holds the file while it writes.
    QFile other(path);
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    ASSERT_EQ(::flock(other.handle(), LOCK_EX), 0);
    try {
        WriteTextFile(path, u"new", nullptr);
        ADD_FAILURE() << "saved";
    } catch (const Failure& failure) {
        EXPECT_TRUE(failure.Detail().contains(QStringLiteral("Файл не изменён")));
    }
    EXPECT_EQ(ReadFileBytes(path), QByteArray("old\r\n"));
    EXPECT_TRUE(CopiesOf(path).isEmpty());
    ::flock(other.handle(), LOCK_UN);
    WriteTextFile(path, u"new", nullptr);
    EXPECT_EQ(ReadFileBytes(path), QByteArray("new\r\n"));
}
