// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <QtGlobal>

struct stat;

// A file on disk as YRN last read or wrote it: which file it is (device and inode), its size, its
// modification time and its change time. Another program that writes the file, or puts another
// in its place, changes at least one of them: the modification time can be set back, but the
// change time, which also moves when that is done, cannot. (So a change of the file's mode or
// owner counts too.)
struct FileStamp {
    quint64 Device = 0;
    quint64 Inode = 0;
    qint64 Size = -1; // -1: not known
    qint64 ModifiedNs = 0;
    qint64 ChangedNs = 0;

    bool Known() const { return Size >= 0; }
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

FileStamp StampOf(const struct stat& st);

// Whether the file at `path` is no longer the one stamped: it was written or replaced since.
// A file that is not there any more, or a stamp not known, counts as unchanged: saving loses
// nothing of another program's then.
bool ChangedSince(const QString& path, const FileStamp& stamp);
