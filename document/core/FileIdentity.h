// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

#include <functional>
#include <optional>

// Which file a file is: its device and inode, and its birth time where the file system keeps
// one. A file system gives a freed inode to the next new file at once, so the inode alone may
// name a file made later; the birth time tells them apart.
struct FileIdentity {
    quint64 Device = 0;
    quint64 Inode = 0;
    qint64 BirthSeconds = 0;
    quint32 BirthNanoseconds = 0;
    bool BirthKnown = false;

    // The same file: the same inode, born at the same time where both births are known.
    bool SameFileAs(const FileIdentity& other) const {
        return Device == other.Device && Inode == other.Inode &&
               (!BirthKnown || !other.BirthKnown ||
                (BirthSeconds == other.BirthSeconds && BirthNanoseconds == other.BirthNanoseconds));
    }
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of an open file; nothing when the system cannot say.
std::optional<FileIdentity> IdentityOf(int fd);

// Test seam: gives the identity in place of the system's (the system's passed in), so that a
// test can lay out a file again in a new inode and have it be the same file, or a file reborn in
// an old one be another.
using FileIdentityHook = std::function<FileIdentity(const FileIdentity& real)>;
void SetFileIdentityHook(FileIdentityHook hook);
