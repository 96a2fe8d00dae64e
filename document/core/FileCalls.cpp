// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileCalls.h"

#include <QByteArray>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Makes the system calls that change the disk and tells one observer, shared by the whole process,
// of those that succeed. Each function returns at once on failure, with errno set for the caller;
// otherwise it fills an Event and passes it to Tell. Opening, writing and truncating go through
// Retried. The observer is a local static, so it exists by the time it is first set or asked for.
FileCallObserver& Observer() {
    static FileCallObserver observer;
    return observer;
}

// Lets a call name just the fields it has, in a chain. The names and bytes are views of the
// caller's memory, so an observer that keeps them beyond its call must copy them.
struct Event {
    FileCallEvent e;
    explicit Event(FileCall call) { e.Call = call; }
    Event& Fd(int fd) { e.Fd = fd; return *this; }
    Event& At(int folder, const char* name) { e.Folder = folder; e.Name = name; return *this; }
    Event& To(int folder, const char* name) { e.ToFolder = folder; e.ToName = name; return *this; }
    Event& Offset(qint64 offset) { e.Offset = offset; return *this; }
    Event& Bytes(QByteArrayView bytes) { e.Bytes = bytes; return *this; }
};

void Tell(const Event& event) {
    // Calling an empty std::function would throw, so with no observer set nothing is told.
    if (Observer())
        Observer()(event.e);
}

template <typename Call> auto Retried(Call call) {
    decltype(call()) result;
    do {
        result = call();
    } while (result < 0 && errno == EINTR);
    return result;
}

} // namespace

void SetFileCallObserver(FileCallObserver observer) {
    Observer() = std::move(observer);
}

int CreateFileAt(int folder, const char* name, int flags, mode_t mode) {
    // O_EXCL makes a taken name fail with EEXIST, so an existing file is never opened here.
    const int fd = Retried([&] { return ::openat(folder, name, flags | O_CREAT | O_EXCL, mode); });
    if (fd >= 0)
        Tell(Event(FileCall::Create).Fd(fd).At(folder, name));
    return fd;
}

int CreateUnnamedFileIn(int folder, int flags, mode_t mode) {
    // O_TMPFILE takes a folder as its path, here the open one itself. `flags` must ask for write
    // access; O_EXCL among them would keep LinkFileAt from naming the file later.
    const int fd = Retried([&] { return ::openat(folder, ".", flags | O_TMPFILE, mode); });
    if (fd >= 0)
        Tell(Event(FileCall::CreateUnnamed).Fd(fd).At(folder, ""));
    return fd;
}

bool WriteAllAt(int fd, const char* data, qsizetype size, off_t offset) {
    while (size > 0) {
        // May write less than asked: if 4096 of 10000 bytes at offset 0 are taken, the next turn
        // writes 5904 at 4096. Each piece is told as its own event, and pieces written before a
        // failure stay in the file.
        const ssize_t n = Retried([&] { return ::pwrite(fd, data, size_t(size), offset); });
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        Tell(Event(FileCall::Write).Fd(fd).Offset(offset).Bytes(QByteArrayView(data, qsizetype(n))));
        data += n;
        size -= n;
        offset += n;
    }
    return true;
}

bool TruncateFile(int fd, off_t size) {
    if (Retried([&] { return ::ftruncate(fd, size); }) != 0)
        return false;
    Tell(Event(FileCall::Truncate).Fd(fd).Offset(size));
    return true;
}

bool SyncData(int fd) {
    // Where syncing is not supported the observer is still told, just as after a real sync.
    if (::fdatasync(fd) != 0 && errno != EINVAL && errno != ENOTSUP)
        return false;
    Tell(Event(FileCall::SyncData).Fd(fd));
    return true;
}

bool SyncFolderEntries(int folder) {
    if (::fsync(folder) != 0 && errno != EINVAL && errno != ENOTSUP)
        return false;
    Tell(Event(FileCall::SyncFolder).Fd(folder));
    return true;
}

bool LinkFileAt(int fd, int toFolder, const char* toName) {
    // Through the descriptor's own entry in /proc: AT_EMPTY_PATH would need a privilege.
    QByteArray self("/proc/self/fd/");
    self.append(QByteArray::number(fd));
    // AT_SYMLINK_FOLLOW goes through the /proc link to the open file; without it the link itself
    // would be meant.
    if (::linkat(AT_FDCWD, self.constData(), toFolder, toName, AT_SYMLINK_FOLLOW) != 0)
        return false;
    Tell(Event(FileCall::Link).Fd(fd).To(toFolder, toName));
    return true;
}

bool RenameAt(int folder, const char* name, int toFolder, const char* toName) {
    if (::renameat(folder, name, toFolder, toName) != 0)
        return false;
    Tell(Event(FileCall::Rename).At(folder, name).To(toFolder, toName));
    return true;
}

bool UnlinkAt(int folder, const char* name) {
    // With flags 0 this removes files, not folders.
    if (::unlinkat(folder, name, 0) != 0)
        return false;
    Tell(Event(FileCall::Unlink).At(folder, name));
    return true;
}

bool MakeFolderAt(int folder, const char* name, mode_t mode) {
    if (::mkdirat(folder, name, mode) != 0)
        return false;
    Tell(Event(FileCall::MakeFolder).At(folder, name));
    return true;
}
