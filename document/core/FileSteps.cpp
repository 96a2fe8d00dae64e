// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileSteps.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>

namespace {

// Supplies the low-level steps that a save is built from: whole reads and writes at an offset,
// syncing, and the choice of names. The system calls report failure by their result and leave the
// reason in errno, which StepError picks up. One hook and one error number, shared by the whole
// process, can make a step fail before it runs.
FileFaultHook& Hook() {
    static FileFaultHook hook;
    return hook;
}

int& HookError() {
    static int error = EIO;
    return error;
}

} // namespace

void SetFileFaultHook(FileFaultHook hook, int error) {
    Hook() = std::move(hook);
    HookError() = error;
}

int InjectedError(FileStep step, const QString& path) {
    return Hook() && Hook()(step, path) ? HookError() : 0;
}

bool WriteAllAt(int fd, const char* data, qsizetype size, off_t offset) {
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size_t(size), offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        // A short write is no failure: when 60 of 100 bytes were written, the loop goes on with
        // the other 40 at offset + 60.
        data += n;
        size -= n;
        offset += n;
    }
    return true;
}

ssize_t ReadAt(int fd, char* data, qsizetype size, off_t offset) {
    ssize_t n;
    do {
        n = ::pread(fd, data, size_t(size), offset);
    } while (n < 0 && errno == EINTR);
    return n;
}

bool ReadAllAt(int fd, char* data, qsizetype size, off_t offset) {
    while (size > 0) {
        const ssize_t n = ReadAt(fd, data, size, offset);
        if (n <= 0)
            return false;
        data += n;
        size -= n;
        offset += n;
    }
    return true;
}

bool SyncToDisk(int fd) {
    return ::fdatasync(fd) == 0 || errno == EINVAL || errno == ENOTSUP;
}

bool SyncFolder(const QString& folder) {
    const UniqueFd fd(
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A folder that may not be read cannot be synced, nor does a failure here undo anything.
    if (fd.get() < 0)
        return errno == EACCES;
    return SyncToDisk(fd.get());
}

QByteArray FileNamePrefix(const QString& fileName, qsizetype room) {
    QByteArray name = QFile::encodeName(fileName);
    if (name.size() <= room)
        return name;
    // For three two-byte letters and a room of 5, byte 5 continues the third letter, so the cut
    // falls back to 4.
    qsizetype cut = room;
    // Never inside a UTF-8 sequence: continuation bytes are 10xxxxxx.
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
        --cut;
    name.truncate(cut);
    return name;
}

QString SaveTargetOf(const QString& path) {
    QFileInfo info(path);
    // Followed link by link, since a target that does not exist has no canonical path; the bound
    // ends a circle of links.
    for (int depth = 0; depth < 40 && info.isSymLink(); ++depth)
        info.setFile(info.symLinkTarget());
    return info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
}
