// SPDX-License-Identifier: GPL-3.0-or-later
#include "InPlaceWrite.h"

#include "app/core/Failure.h"
#include "document/core/ContentDigest.h"
#include "document/core/FileCalls.h"
#include "document/core/FileSteps.h"
#include "document/core/OldContentCopy.h"
#include "document/core/SaveFailure.h"

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qsizetype Chunk = qsizetype(1) << 20;

void Overwrite(int file, QByteArrayView bytes, const QString& path) {
    for (qsizetype at = 0; at < bytes.size(); at += Chunk) {
        const qsizetype n = std::min(Chunk, bytes.size() - at);
        SaveStep(FileStep::Write, path, [&] { return WriteAllAt(file, bytes.data() + at, n, at); });
    }
    SaveStep(FileStep::Flush, path,
             [&] { return TruncateFile(file, bytes.size()) && SyncData(file); });
}

// Puts the old content back from the copy, and the modification time where the user may; false
// when the file could not be given its old content.
bool Restore(int file, const OldContentCopy& copy, const struct stat& old, const QString& path,
             QByteArray& buffer) {
    const qint64 size = copy.OldSize();
    for (qint64 at = 0; at < size;) {
        if (InjectedError(FileStep::Restore, path))
            return false;
        const ssize_t got = ReadAt(copy.Fd(), buffer.data(), std::min<qint64>(Chunk, size - at),
                                   copy.ContentOffset() + at);
        if (got <= 0 || !WriteAllAt(file, buffer.constData(), got, at))
            return false;
        at += got;
    }
    if (InjectedError(FileStep::Restore, path) || !TruncateFile(file, size) || !SyncData(file))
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

FileStamp WriteInPlace(const FileInFolder& target, QByteArrayView bytes, BusyIndicator* busy,
                       OldContentCopy* carried) {
    const QString& path = target.Path();
    UniqueFd file;
    SaveStep(FileStep::OpenWrite, path, [&] {
        file.Reset(::openat(target.Folder(), target.Name().constData(),
                            O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        return file.get() >= 0;
    });
    struct stat old {};
    if (::fstat(file.get(), &old) != 0)
        throw SaveFailure(errno, FileStep::OpenWrite, path);
    if (!S_ISREG(old.st_mode))
        throw Failure(ErrorNumber::NotARegularFile, path);
    // Two saves in place of one file at once would each copy what the other is writing.
    if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0)
        throw Failure(ErrorNumber::PathFileAccess, path,
                      QStringLiteral("Этот файл сейчас занят: его сохраняет другая программа YRN "
                                     "или держит другая программа. Файл не изменён; сохраните "
                                     "его снова, когда она закончит."));
    BusyScope scope(busy);
    std::optional<OldContentCopy> made;
    if (!carried)
        made.emplace(
            OldContentCopy::Make(target, file.get(), old, RecordOfWrite(bytes, file.get())));
    OldContentCopy& copy = carried ? *carried : *made;
    // Taken before the file is touched: putting the old content back must not need memory that
    // may be what ran out.
    QByteArray restoreBuffer(Chunk, Qt::Uninitialized);
    try {
        Overwrite(file.get(), bytes, path);
    } catch (...) {
        const bool restored = Restore(file.get(), copy, old, path, restoreBuffer);
        // Kept before anything else can fail: it holds the only whole copy of the old content.
        if (!restored)
            copy.Keep();
        struct stat now {};
        const FileStamp stamp = ::fstat(file.get(), &now) == 0 ? StampOf(now) : FileStamp();
        if (restored)
            throw RestoredFailure(CurrentFailure(path), stamp);
        throw NotRestoredFailure(CurrentFailure(path), copy.Path(), stamp);
    }
    // The new content is on the disk: the copy made for it is not needed any more. Should it
    // stay, the next look at the file finds that it holds what the copy's save wrote, and
    // removes it.
    if (made && (InjectedError(FileStep::BackupRemove, path) || !made->Remove()))
        made->Keep();
    struct stat now {};
    return ::fstat(file.get(), &now) == 0 ? StampOf(now) : FileStamp();
}
