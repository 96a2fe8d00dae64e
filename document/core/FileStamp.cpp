// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileStamp.h"

#include <QFile>

#include <sys/stat.h>

// Turns a stat result into plain comparable numbers and compares a file's present state with an
// earlier stamp.
FileStamp StampOf(const struct stat& st) {
    FileStamp stamp;
    stamp.Device = st.st_dev;
    stamp.Inode = st.st_ino;
    stamp.Size = st.st_size;
    // Widened to 64 bits before the multiplication; 2 s and 5 ns give 2'000'000'005.
    stamp.ModifiedNs = qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    stamp.ChangedNs = qint64(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
    return stamp;
}

bool ChangedSince(const QString& path, const FileStamp& stamp) {
    struct stat st {};
    if (!stamp.Known() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return StampOf(st) != stamp;
}
