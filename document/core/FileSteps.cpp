// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileSteps.h"

#include <QRandomGenerator>

namespace {

// Holds the test seam's hook with the error it injects, and the small helpers that reading and
// saving share. InjectedError asks the hook at each step; with none set it gives 0 and the step
// runs. The name helpers supply the start and the random end of a new file's name.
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
        // The file ending early also gives false, and then errno holds no reason.
        if (n <= 0)
            return false;
        data += n;
        size -= n;
        offset += n;
    }
    return true;
}

QByteArray FileNamePrefix(const QByteArray& fileName, qsizetype room) {
    QByteArray name = fileName;
    if (name.size() <= room)
        return name;
    // name[cut] is the first byte dropped: with two-byte letters and room 3, byte 3 continues a
    // letter, so 2 bytes stay.
    qsizetype cut = room;
    // Never inside a UTF-8 sequence: continuation bytes are 10xxxxxx.
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
        --cut;
    name.truncate(cut);
    return name;
}

QByteArray RandomNameEnd() {
    static constexpr char letters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray text(6, Qt::Uninitialized);
    for (char& c : text)
        c = letters[QRandomGenerator::system()->bounded(int(sizeof letters - 1))];
    return text;
}
