// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileIdentity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

// Asks the system for the identity of an open file and lets a test replace the answer. The hook
// sits in a function-local static, shared by the whole process, and IdentityOf passes each result
// through it when one is set.
FileIdentityHook& Hook() {
    static FileIdentityHook hook;
    return hook;
}

} // namespace

void SetFileIdentityHook(FileIdentityHook hook) {
    Hook() = std::move(hook);
}

std::optional<FileIdentity> IdentityOf(int fd) {
    struct statx st {};
    if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, STATX_INO | STATX_BTIME, &st) != 0)
        return std::nullopt;
    FileIdentity identity;
    // Numbered as stat numbers it, so that the identity and a file's stamp agree.
    identity.Device = makedev(st.stx_dev_major, st.stx_dev_minor);
    identity.Inode = st.stx_ino;
    // The mask tells whether the file system gave a birth time; without one, SameFileAs compares
    // device and inode only.
    if (st.stx_mask & STATX_BTIME) {
        identity.BirthKnown = true;
        identity.BirthSeconds = st.stx_btime.tv_sec;
        identity.BirthNanoseconds = st.stx_btime.tv_nsec;
    }
    return Hook() ? Hook()(identity) : identity;
}
