// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "document/core/FileIdentity.h"
#include "document/core/FileInFolder.h"
#include "document/core/FileSteps.h"

#include <QByteArray>
#include <QString>

#include <vector>

// What a copy of old content that an interrupted save left is for its file as the file is now.
enum class CopyUse {
    // The file is its old content written over in part by the saves that the copy recorded: the
    // copy holds what the file was before them.
    Torn,
    // The copy's path names the file, but the file is not what the copy's saves could have made
    // of it: replaced, written by another program, a new file born in a freed inode, or gone.
    // The copy holds an earlier content of the file, nothing more.
    Earlier,
};

struct FoundCopy {
    CopyUse Use = CopyUse::Earlier;
    QString Path;            // the copy, as messages name it
    QByteArray Name;         // its name in its folder
    bool InCache = false;    // in the cache folder, not beside the file
    FileIdentity Identity;   // the copy's own: which copy it is, when it is looked for again
    qint64 MadeNs = 0;       // when it was made
    QByteArray OldDigest;    // its old content's digest; empty for a copy of the first format
};

// The copies of a file's old content that interrupted saves left, beside the file and in the
// cache folder, both held open while this lives. Looking removes what is not needed: copies that
// are not complete, copies whose file holds the old content or the content that one of their
// saves was writing, empty or headerless copies of the user's own, and the unfinished new files
// of interrupted replacing saves. Another user's copies, copies that a running save holds and
// copies that cannot be read are left alone. Only memory running out (std::bad_alloc) leaves it.
class CopiesOfFile {
  public:
    explicit CopiesOfFile(const FileInFolder& file);

    // The copies that may still be needed, oldest first.
    const std::vector<FoundCopy>& Found() const { return found_; }
    // The found copy with this identity; nullptr when there is none.
    const FoundCopy* Find(const FileIdentity& copy) const;

    // The old content a found copy holds, its digest checked; a copy of more than `maxBytes` is
    // refused as too large. Throws Failure.
    QByteArray OldContentOf(const FoundCopy& copy, qint64 maxBytes) const;
    // Removes a found copy; false when it could not be.
    bool Remove(const FoundCopy& copy);
    // The folder that holds a found copy.
    int FolderOf(const FoundCopy& copy) const;

  private:
    UniqueFd beside_;
    UniqueFd cache_;
    std::vector<FoundCopy> found_;
};
