// SPDX-License-Identifier: GPL-3.0-or-later
// A save that fails tells why: a full disk as a full disk, a folder that may not be written by
// its name. Real full disks (a small tmpfs) and real permissions (as an unprivileged user) where
// this machine allows them; the steps that these cannot reach through the test seam.
#include "document/core/TextFile.h"

#include "support/AsNobody.h"
#include "support/Files.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The bytes that system calls take for a path. The result is a temporary, so its constData() may
// be used only within the same full expression.
QByteArray Native(const QString& path) {
    return QFile::encodeName(path);
}

// A tmpfs of a few blocks or inodes on a folder, unmounted when the test ends.
class SmallTmpfs {
  public:
    // A mount that is refused does not throw: the test asks Mounted() and decides whether to skip
    // or to fail.
    SmallTmpfs(const QString& folder, const char* options) : folder_(folder) {
        // mount() needs the folder to exist.
        QDir().mkpath(folder);
        mounted_ = ::mount("tmpfs", Native(folder).constData(), "tmpfs", 0, options) == 0;
        if (!mounted_)
            why_ = std::strerror(errno);
    }
    // A busy tmpfs refuses the plain unmount and is then detached, so that it leaves the folder
    // tree at once and the temporary folder around it can be removed.
    ~SmallTmpfs() {
        if (mounted_ && ::umount(Native(folder_).constData()) != 0)
            ::umount2(Native(folder_).constData(), MNT_DETACH);
    }
    // A copy would unmount the same folder a second time.
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;
    bool Mounted() const { return mounted_; }
    const char* Why() const { return why_; }

  private:
    QString folder_;
    bool mounted_ = false;
    const char* why_ = "";
};

// Hidden entries are listed too, so a leftover temporary file with a leading dot is seen.
QStringList EntriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

// Each "x" is one byte in the code page, so the size in characters is also the size of the written
// text in bytes.
QString TextOfSize(qsizetype size) {
    return QString(size, QLatin1Char('x'));
}

} // namespace

TEST(SaveFailure, AFullDiskIsToldAsSuchAndTheOldFileStays) {
    // Declared before the two mounts and so destroyed after them: both are unmounted before the
    // folder is removed.
    QTemporaryDir dir;
    const QString blocks = dir.filePath(QStringLiteral("blocks"));
    const QString inodes = dir.filePath(QStringLiteral("inodes"));
    // 256 KiB holds the old file with ease but not the 2 MiB of the first row, so that save runs
    // out of room while writing.
    SmallTmpfs fewBlocks(blocks, "size=256k");
    if (!fewBlocks.Mounted())
        GTEST_SKIP() << "a tmpfs cannot be mounted here (" << fewBlocks.Why()
                     << "): the full-disk cases are not run";
    SmallTmpfs fewInodes(inodes, "size=1m,nr_inodes=2"); // the folder and one file
    ASSERT_TRUE(fewInodes.Mounted()) << fewInodes.Why();

    struct Row {
        const char* name;
        QString folder;
        QString text;
    } rows[] = {
        {"the writes fill the disk", blocks, TextOfSize(2 * 1024 * 1024)},
        {"no room for the new file at all", inodes, QStringLiteral("small")},
    };
    // In the second row the old file takes the last of the two inodes, so even a tiny text fails,
    // when the save needs a new file beside the old one.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = row.folder + QStringLiteral("/doc.txt");
        WriteFileBytes(path, "old\r\n");
        try {
            WriteTextFile(path, row.text, nullptr);
            ADD_FAILURE() << "saved";
        } catch (const Failure& failure) {
            // With the system's reason for it, in Russian.
            EXPECT_EQ(failure.Message(),
                      QStringLiteral("Ошибка 61: Диск заполнен\n\nПричина: На устройстве не "
                                     "осталось свободного места.\n\n") +
                          path);
        }
        // The old content survives even when the writes had begun, so the new text must not go
        // into the old file directly.
        EXPECT_EQ(ReadFileBytes(path), QByteArray("old\r\n"));
        EXPECT_EQ(EntriesOf(row.folder), QStringList{QStringLiteral("doc.txt")})
            << "no temporary file is left";
    }
}

TEST(SaveFailure, APermissionProblemNamesWhatMayNotBeWritten) {
    if (!RunningAsRoot())
        GTEST_SKIP() << "not root: cannot act as another user, the permission cases are not run";
    QTemporaryDir dir;
    // QTemporaryDir gives access to its owner alone; without this the other user could not reach
    // the folders inside, and each row would fail for the wrong reason.
    ASSERT_EQ(::chmod(Native(dir.path()).constData(), 0755), 0);
    auto folder = [&](const char* name, mode_t mode) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(QDir().mkdir(path));
        // Set apart from the creation, because the umask takes bits away from the mode that mkdir
        // gives.
        EXPECT_EQ(::chmod(Native(path).constData(), mode), 0);
        return path;
    };
    // Returns the path so that a row of the table can create its file in place; the files
    // therefore all exist before the first save runs.
    auto file = [&](const QString& path, mode_t mode) {
        WriteFileBytes(path, "old\r\n");
        EXPECT_EQ(::chmod(Native(path).constData(), mode), 0);
        return path;
    };
    // Every folder and file belongs to root; the save runs as nobody.
    const QString readOnly = folder("read-only", 0555);
    // With the sticky bit, everyone may add files, but only the owner of a file, the owner of the
    // folder or root may rename over it or delete it.
    const QString shared = folder("shared", 01777);
    // Here the folder would let anyone replace the file, so it is the file's own mode 0444 that
    // has to stop the save, and the message names the file and not the folder.
    const QString open = folder("open", 0777);

    struct Row {
        const char* name;
        QString path;
        QString named; // the file or the folder that the message names
        QString detail;
    } rows[] = {
        {"a new file in a read-only folder", readOnly + QStringLiteral("/new.txt"), readOnly,
         QStringLiteral("Нет права на запись в папку")},
        // One that may be read as well is written in place instead, and stays its owner's.
        {"another's write-only file in a sticky shared folder",
         file(shared + QStringLiteral("/doc.txt"), 0622), shared,
         QStringLiteral("заменить файл может только его владелец")},
        {"a read-only file", file(open + QStringLiteral("/doc.txt"), 0444),
         open + QStringLiteral("/doc.txt"), QString()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString folderOfFile = QFileInfo(row.path).absolutePath();
        // Taken before the save, as the folders differ: the read-only one is empty and the other
        // two hold doc.txt.
        const QStringList before = EntriesOf(folderOfFile);
        // The failure comes back as a value, and no value means that the save went through; hence
        // the assertion before it is read.
        const std::optional<FailureSeen> seen =
            FailureAsNobody([&] { WriteTextFile(row.path, u"new", nullptr); });
        ASSERT_TRUE(seen.has_value()) << "saved";
        EXPECT_EQ(seen->Number, 75);
        EXPECT_EQ(seen->Path, row.named);
        EXPECT_TRUE(seen->Detail.contains(row.detail)) << seen->Detail.toStdString();
        EXPECT_EQ(EntriesOf(folderOfFile), before) << "no temporary file is left";
        // The first row saves a new file, so there is no old content to compare; the listing above
        // already shows that none was created.
        if (QFileInfo::exists(row.path)) {
            EXPECT_EQ(ReadFileBytes(row.path), QByteArray("old\r\n"));
        }
    }
}

TEST(SaveFailure, EveryStepsSystemErrorBecomesItsFailure) {
    // The errors that a tmpfs or a permission cannot produce at every step.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.txt"));
    struct Row {
        FileStep step;
        int error;
        ErrorNumber number;
        // True for the refusals of access, EACCES, EROFS and EPERM: at these steps the message
        // names the folder. For the other errors it names the file.
        bool namesFolder;
    } rows[] = {
        {FileStep::Write, ENOSPC, ErrorNumber::DiskFull, false},
        {FileStep::Write, EDQUOT, ErrorNumber::DiskFull, false},
        {FileStep::Flush, ENOSPC, ErrorNumber::DiskFull, false},
        {FileStep::Flush, EIO, ErrorNumber::DeviceIO, false},
        {FileStep::Commit, EDQUOT, ErrorNumber::DiskFull, false},
        {FileStep::Commit, EIO, ErrorNumber::DeviceIO, false},
        {FileStep::Write, EFBIG, ErrorNumber::FileTooLarge, false},
        {FileStep::OpenWrite, EMFILE, ErrorNumber::TooManyFiles, false},
        {FileStep::OpenWrite, EACCES, ErrorNumber::PathFileAccess, true},
        {FileStep::OpenWrite, EROFS, ErrorNumber::PathFileAccess, true},
        {FileStep::Commit, EPERM, ErrorNumber::PathFileAccess, true},
        {FileStep::Commit, EACCES, ErrorNumber::PathFileAccess, true},
    };
    // The same error can come from several steps: ENOSPC has to read as a full disk from Write and
    // from Flush alike.
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(static_cast<int>(row.step)) + " " + std::strerror(row.error));
        WriteFileBytes(path, "old\r\n");
        // The hook makes just the row's step fail, with the row's error; the steps before it
        // really run, so a failure at Commit comes after the new text has been written.
        SetFileFaultHook([&](FileStep step, const QString&) { return step == row.step; },
                         row.error);
        try {
            WriteTextFile(path, u"new", nullptr);
            ADD_FAILURE() << "saved";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.Number(), row.number);
            EXPECT_EQ(failure.Path(), row.namesFolder ? dir.path() : path);
        }
        // Taken out in each round, as the hook refers to this round's `row` and must not be called
        // after it.
        SetFileFaultHook({});
        EXPECT_EQ(ReadFileBytes(path), QByteArray("old\r\n"));
        // Whichever step failed, the old file is the only entry left, so the temporary file is
        // removed after a late failure too.
        EXPECT_EQ(EntriesOf(dir.path()), QStringList{QStringLiteral("doc.txt")});
    }
}
