// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "document/core/TextFile.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/types.h>

struct stat;

// The copy of a file's old content that a save in place writes, and puts on the disk, before it
// writes over the file: beside the file, or in the user's cache folder where the file's folder
// may not be written. Only its owner may read it. It begins with a header that tells which file
// it belongs to (its device and inode, also in the copy's name, and its path) and whether the
// copy is complete; the old content follows. While a save runs, it holds a lock on its copy.
//
// So a save that was interrupted is never silent: opening the file, or saving over it, finds
// the copy. One that is not complete, or whose file holds the old content, is removed at once;
// the others belong to a file that may be torn, and the user is told and offered the copy.
//
// The header: "YRNCOPY1", the state ('C' while copying, 'R' once the copy is complete and on the
// disk), seven zero bytes, then as 64-bit little-endian numbers the old content's size, the
// device, the inode and the length of the path, then the path's bytes.

// The folder in the user's cache for copies, made (for its owner only) when `create`; the empty
// text when it does not exist and is not to be made. Only a real folder of the user's own is
// used: a symbolic link, a file or another user's folder is refused. Throws Failure.
QString CacheFolderForCopies(bool create);

// A copy being written for the file `target` (stat `st`), which `path` names for messages, in
// `folder`: made, locked and headed as not complete.
class OldContentCopy {
  public:
    OldContentCopy(const QString& path, const QString& target, const struct stat& st,
                   const QString& folder);
    ~OldContentCopy();
    OldContentCopy(const OldContentCopy&) = delete;
    OldContentCopy& operator=(const OldContentCopy&) = delete;

    int Fd() const { return fd_; }
    const QString& Folder() const { return folder_; }
    const QString& Path() const { return path_; }
    // Where the old content begins in the copy.
    qint64 ContentOffset() const { return offset_; }
    // Marks the copy complete, once its content and name are on the disk.
    bool MarkComplete();
    // Removes the copy, and its name from the disk; false when it could not be removed.
    bool Remove();
    // Leaves the copy where it is when this goes: the old content could not be put back.
    void Keep() { kept_ = true; }

  private:
    QString folder_;
    QString path_;
    qint64 offset_ = 0;
    int fd_ = -1;
    bool kept_ = false;
};

// The copies of old content that interrupted saves of the file at `path` left and that may still
// be needed: complete copies of this user's whose file no longer holds the old content, oldest
// first. On the way, removes what is not needed: copies that are not complete, copies whose file
// is whole, and the unfinished new files of interrupted replacing saves. What cannot be looked at
// is left alone; only memory running out (std::bad_alloc) leaves it.
QStringList InterruptedCopiesOf(const QString& path);

// The old content held in a copy, as a document file. Throws Failure.
DocumentFile ReadOldContent(const QString& copyPath);

// Removes copies, and their names from the disk.
void RemoveCopies(const QStringList& copies);
