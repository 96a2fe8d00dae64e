// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "document/core/FileSteps.h"

#include <QByteArray>
#include <QString>

// A file named by a path, looked up once: the folder that holds it is opened and held, and every
// later step of reading or saving the file works in that folder by the file's name there,
// whatever becomes of the path meanwhile (a folder on it renamed, or swapped for a link).
//
// A symbolic link at the end of the path is followed to the file it names, as saving writes that
// file. A link that another user made in a shared folder that anyone may write and whose owner
// protects it (the sticky bit, as /tmp has) is not followed, unless that user owns the folder:
// the rule that the kernel applies where fs.protected_symlinks is on, applied here always, since
// these links are followed by the program and not by the kernel.
class FileInFolder {
  public:
    // Throws Failure: the folder cannot be opened, or a link may not be followed.
    explicit FileInFolder(const QString& path);

    // The path as the user gave it, for messages.
    const QString& Path() const { return path_; }
    // The folder that holds the file, open.
    int Folder() const { return folder_.get(); }
    // The file's name in it.
    const QByteArray& Name() const { return name_; }
    // The folder's path as the system names it now, and the file's path in it: what the file's
    // copies of old content record.
    const QString& FolderPath() const { return folderPath_; }
    QString TargetPath() const;
    // The first link followed on the way, or the empty text; and what it named.
    const QString& Link() const { return link_; }

  private:
    QString path_;
    UniqueFd folder_;
    QByteArray name_;
    QString folderPath_;
    QString link_;
};

// The path of an open folder as the system names it now; `fallback` where it cannot say.
QString FolderPathOf(int folder, const QString& fallback);
