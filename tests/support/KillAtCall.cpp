// SPDX-License-Identifier: GPL-3.0-or-later
// A library to preload into the real program: it counts the calls by which the program changes
// a file whose name begins with YRN_KILL_NAME (or with a dot and it: the new files and copies of
// a save), and dies by SIGKILL just before the call numbered YRN_KILL_AT, as a crash would end
// it there. The count so far is kept in the file YRN_CALL_COUNT, for the test to read.
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

long calls = 0;

bool Watched(const char* path) {
    const char* name = std::getenv("YRN_KILL_NAME");
    if (!name || !path)
        return false;
    const char* base = std::strrchr(path, '/');
    base = base ? base + 1 : path;
    const size_t n = std::strlen(name);
    return std::strncmp(base, name, n) == 0 || (base[0] == '.' && std::strncmp(base + 1, name, n) == 0);
}

bool WatchedFd(int fd) {
    char self[64];
    char path[4096];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(self, path, sizeof path - 1);
    if (n <= 0)
        return false;
    path[n] = '\0';
    return Watched(path);
}

// Counts a call; dies before the one to die at.
void Count() {
    ++calls;
    if (const char* file = std::getenv("YRN_CALL_COUNT")) {
        char text[32];
        const int n = std::snprintf(text, sizeof text, "%ld\n", calls);
        const long fd = ::syscall(SYS_openat, AT_FDCWD, file, O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) {
            ::syscall(SYS_write, fd, text, n);
            ::syscall(SYS_close, fd);
        }
    }
    if (const char* at = std::getenv("YRN_KILL_AT"); at && std::atol(at) == calls)
        ::raise(SIGKILL);
}

template <typename Function> Function Real(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) {
    static const auto real = Real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    if (WatchedFd(fd))
        Count();
    return real(fd, data, size, offset);
}

ssize_t pwrite64(int fd, const void* data, size_t size, off_t offset) {
    static const auto real = Real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite64");
    if (WatchedFd(fd))
        Count();
    return real(fd, data, size, offset);
}

int ftruncate(int fd, off_t size) {
    static const auto real = Real<int (*)(int, off_t)>("ftruncate");
    if (WatchedFd(fd))
        Count();
    return real(fd, size);
}

int ftruncate64(int fd, off_t size) {
    static const auto real = Real<int (*)(int, off_t)>("ftruncate64");
    if (WatchedFd(fd))
        Count();
    return real(fd, size);
}

int fdatasync(int fd) {
    static const auto real = Real<int (*)(int)>("fdatasync");
    if (WatchedFd(fd))
        Count();
    return real(fd);
}

int linkat(int from, const char* fromPath, int to, const char* toPath, int flags) {
    static const auto real = Real<int (*)(int, const char*, int, const char*, int)>("linkat");
    if (Watched(toPath))
        Count();
    return real(from, fromPath, to, toPath, flags);
}

int renameat(int from, const char* fromPath, int to, const char* toPath) {
    static const auto real = Real<int (*)(int, const char*, int, const char*)>("renameat");
    if (Watched(toPath))
        Count();
    return real(from, fromPath, to, toPath);
}

int unlinkat(int folder, const char* path, int flags) {
    static const auto real = Real<int (*)(int, const char*, int)>("unlinkat");
    if (Watched(path))
        Count();
    return real(folder, path, flags);
}
}
