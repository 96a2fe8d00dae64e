// SPDX-License-Identifier: GPL-3.0-or-later
#include "InPlaceWrite.h"

#include "app/core/Failure.h"
#include "document/core/FileSteps.h"
#include "document/core/OldContentCopy.h"
#include "document/core/SaveFailure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qsizetype Chunk = qsizetype(1) << 20;

bool Writable(const QString& path) {
    return ::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), W_OK, AT_EACCESS) == 0;
}

// Runs one step of making the backup; its failure names the folder that was to hold it.
template <typename Step>
void BackupStep(FileStep step, const QString& path, const QString& folder, Step run) {
    if (const int error = StepError(step, path, run))
        throw BackupFailure(error, folder);
}

// Where the copy of the old content goes: beside the file, else in the user's cache folder.
QString BackupFolderFor(const QString& target) {
    const QString folder = QFileInfo(target).absolutePath();
    return Writable(folder) ? folder : CacheFolderForCopies(true);
}

// Copies the file's whole content into the backup and puts it on the disk; gives its size.
qint64 CopyIntoBackup(int file, OldContentCopy& backup, const QString& path) {
    QByteArray buffer(Chunk, Qt::Uninitialized);
    qint64 size = 0;
    for (;;) {
        ssize_t got = 0;
        SaveStep(FileStep::Read, path, [&] {
            got = ReadAt(file, buffer.data(), Chunk, size);
            return got >= 0;
        });
        if (got == 0)
            break;
        BackupStep(FileStep::BackupWrite, path, backup.Folder(), [&] {
            return WriteAllAt(backup.Fd(), buffer.constData(), got, backup.ContentOffset() + size);
        });
        size += got;
    }
    // The copy's name must be on the disk too, or a crash could lose it with the old content; only
    // then is it marked complete, and may the file be written over.
    BackupStep(FileStep::BackupFlush, path, backup.Folder(), [&] {
        return SyncToDisk(backup.Fd()) && SyncFolder(backup.Folder()) && backup.MarkComplete();
    });
    return size;
}

void Overwrite(int file, QByteArrayView bytes, const QString& path) {
    for (qsizetype at = 0; at < bytes.size(); at += Chunk) {
        const qsizetype n = std::min(Chunk, bytes.size() - at);
        SaveStep(FileStep::Write, path, [&] { return WriteAllAt(file, bytes.data() + at, n, at); });
    }
    SaveStep(FileStep::Flush, path,
             [&] { return ::ftruncate(file, bytes.size()) == 0 && SyncToDisk(file); });
}

// Puts the old content back from the backup, and the modification time where the user may; false
// when the file could not be given its old content.
bool Restore(int file, const OldContentCopy& backup, qint64 size, const struct stat& old,
             const QString& path, QByteArray& buffer) {
    for (qint64 at = 0; at < size;) {
        if (InjectedError(FileStep::Restore, path))
            return false;
        const ssize_t got = ReadAt(backup.Fd(), buffer.data(), std::min<qint64>(Chunk, size - at),
                                   backup.ContentOffset() + at);
        if (got <= 0 || !WriteAllAt(file, buffer.constData(), got, at))
            return false;
        at += got;
    }
    if (InjectedError(FileStep::Restore, path) || ::ftruncate(file, size) != 0 || !SyncToDisk(file))
        return false;
    // Only the file's owner may set a time of the past; then the file looks as it was.
    const struct timespec times[2] = {old.st_atim, old.st_mtim};
    ::futimens(file, times);
    return true;
}

// The failure being handled, a lack of memory as the failure that stands for it.
Failure CurrentFailure(const QString& path) {
    try {
        throw;
    } catch (const Failure& failure) {
        return failure;
    } catch (const std::bad_alloc&) {
        return Failure(ErrorNumber::OutOfMemory, path);
    }
}

} // namespace

FileStamp WriteInPlace(const QString& path, const QString& target, QByteArrayView bytes,
                       BusyIndicator* busy) {
    int fd = -1;
    SaveStep(FileStep::OpenWrite, path, [&] {
        fd = ::open(QFile::encodeName(target).constData(),
                    O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        return fd >= 0;
    });
    const UniqueFd file(fd);
    struct stat old {};
    if (::fstat(file.get(), &old) != 0)
        throw SaveFailure(errno, FileStep::OpenWrite, path);
    if (!S_ISREG(old.st_mode))
        throw Failure(ErrorNumber::NotARegularFile, path);
    BusyScope scope(busy);
    OldContentCopy backup(path, target, old, BackupFolderFor(target));
    const qint64 oldSize = CopyIntoBackup(file.get(), backup, path);
    // Taken before the file is touched: putting the old content back must not need memory that
    // may be what ran out.
    QByteArray restoreBuffer(Chunk, Qt::Uninitialized);
    try {
        Overwrite(file.get(), bytes, path);
    } catch (...) {
        struct stat now {};
        const bool restored = Restore(file.get(), backup, oldSize, old, path, restoreBuffer) &&
                              ::fstat(file.get(), &now) == 0;
        // Kept before anything else can fail: it holds the only whole copy of the old content.
        if (!restored)
            backup.Keep();
        if (restored)
            throw RestoredFailure(CurrentFailure(path), StampOf(now));
        throw NotRestoredFailure(CurrentFailure(path), backup.Path());
    }
    // The new content is on the disk: the copy is not needed any more. Should it stay, the next
    // Open finds it and, since the file no longer holds the old content, asks.
    if (InjectedError(FileStep::BackupRemove, path) || !backup.Remove())
        backup.Keep();
    struct stat now {};
    return ::fstat(file.get(), &now) == 0 ? StampOf(now) : FileStamp();
}
