// SPDX-License-Identifier: GPL-3.0-or-later
// A library to preload that makes the system refuse unnamed files (O_TMPFILE), as NFS, CIFS and
// many FUSE file systems do, so that a save takes its way with a named new file.
#include <cerrno>
#include <cstdarg>
#include <dlfcn.h>
#include <fcntl.h>

namespace {

using OpenAt = int (*)(int, const char*, int, ...);

int Refused() {
    errno = EOPNOTSUPP;
    return -1;
}

template <const char* Name> int Forward(int folder, const char* path, int flags, mode_t mode) {
    static const auto real = reinterpret_cast<OpenAt>(::dlsym(RTLD_NEXT, Name));
    return real(folder, path, flags, mode);
}

mode_t ModeOf(int flags, va_list args) {
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode_t(va_arg(args, int)) : 0;
}

// Both names of the call, each forwarded to its own.
template <const char* Name> int OpenAtRefusingUnnamed(int folder, const char* path, int flags,
                                                      va_list args) {
    const mode_t mode = ModeOf(flags, args);
    if ((flags & O_TMPFILE) == O_TMPFILE)
        return Refused();
    return Forward<Name>(folder, path, flags, mode);
}

constexpr char OpenAtName[] = "openat";
constexpr char OpenAt64Name[] = "openat64";

} // namespace

extern "C" {

int openat(int folder, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const int fd = OpenAtRefusingUnnamed<OpenAtName>(folder, path, flags, args);
    va_end(args);
    return fd;
}

int openat64(int folder, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const int fd = OpenAtRefusingUnnamed<OpenAt64Name>(folder, path, flags, args);
    va_end(args);
    return fd;
}
}
