// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "document/core/CopyFormat.h"
#include "document/core/FileInFolder.h"
#include "document/core/FileSteps.h"

#include <QByteArray>
#include <QString>

#include <optional>

struct stat;

// The copy of a file's old content that a save in place writes, and puts on the disk, before it
// writes over the file: beside the file, or in the user's cache folder where the file's folder
// may not be written. Only its owner may read it. Its header (CopyFormat.h) names the file (its
// path and identity), and a record of each save that writes over the file while it stands. While
// a save runs, it holds a lock on its copy.
//
// So a save that was interrupted is never silent: opening the file, or saving over it, finds
// the copy and tells from what the file holds whether the save tore it (CopiesOfFile.h).

// A folder for copies, held open.
struct CopyFolder {
    UniqueFd Fd;
    QString Path;
};

// The folder in the user's cache for copies, made (for its owner only) when `create`; nothing
// when it does not exist and is not to be made. Only a real folder of the user's own that no other
// user may read or write, on a path that no other user may change, is used: anything else is
// refused with the reason. Throws Failure.
std::optional<CopyFolder> CacheFolderForCopies(bool create);

// The start of the names of the copies of a file with this name and stat: the file's name, cut to
// fit, then ".yrn-backup-", its device and inode in hexadecimal, each followed by '-'; six
// random letters end the name.
QByteArray CopyNameStart(const QByteArray& fileName, const struct stat& st);
inline constexpr char CopyNameMark[] = ".yrn-backup-";

class OldContentCopy {
  public:
    // Makes a complete copy of the old content of the file open as `file` (stat `st`), which
    // `target` names, where it goes, with the record of `write`, the save about to write over it:
    // only a copy whose content and record are on the disk gets its name. Throws Failure; the
    // steps are BackupCreate, Read, BackupWrite and BackupFlush.
    static OldContentCopy Make(const FileInFolder& target, int file, const struct stat& st,
                               const WriteRecord& write);
    // The copy `name` in `folder` (at `path`, for messages) that an earlier save of the file left,
    // locked for this save. Throws Failure, also when another save holds it.
    static OldContentCopy Carry(int folder, const QByteArray& name, const QString& path,
                                const QString& filePath);
    // Adds the record of a save about to write over the file, and puts it on the disk; false
    // when it could not (BackupRecord).
    bool AddRecord(const WriteRecord& write);

    ~OldContentCopy();
    OldContentCopy(OldContentCopy&& other) noexcept;
    OldContentCopy& operator=(OldContentCopy&&) = delete;
    OldContentCopy(const OldContentCopy&) = delete;
    OldContentCopy& operator=(const OldContentCopy&) = delete;

    int Fd() const { return fd_.get(); }
    const QString& Path() const { return path_; }
    // Where the old content begins in the copy, and its size.
    qint64 ContentOffset() const { return header_.ContentOffset(); }
    qint64 OldSize() const { return header_.OldSize; }
    // Removes the copy, and its name from the disk; false when it could not be removed.
    bool Remove();
    // Leaves the copy where it is when this goes: it holds what the file may need.
    void Keep() { kept_ = true; }

  private:
    OldContentCopy() = default;

    UniqueFd folder_;
    UniqueFd fd_;
    QByteArray name_;
    QString path_;
    CopyHeader header_;
    bool kept_ = false;
};

// The record of a save about to write `content` over the file open as `file`.
WriteRecord RecordOfWrite(QByteArrayView content, int file);

// Removes the copy `name` from `folder` and puts the folder on the disk; false when it could not.
bool RemoveCopyAt(int folder, const QByteArray& name);
