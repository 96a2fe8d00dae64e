// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/core/Failure.h"
#include "document/core/FileStamp.h"
#include "document/core/FileStep.h"

#include <QString>

// The failure that a system error (an errno value) of one step of a save stands for. It names
// the file, or the folder where it is the folder that may not be written: a save writes a new
// file beside the old one and renames it over it.
Failure SaveFailure(int error, FileStep step, const QString& path);

// The failure to make the copy of a file's old content that writing into the file in place needs
// first; `folder` is where the copy was to go. The file is unchanged.
Failure BackupFailure(int error, const QString& folder);

// A failure that struck after the file was partly written over, when its old content could not
// be put back either: the message says where the copy of the old content is. It carries the
// file's stamp as it is now: its change is this program's own, not another's.
class NotRestoredFailure final : public Failure {
  public:
    NotRestoredFailure(const Failure& cause, const QString& backupPath, const FileStamp& stamp);
    const FileStamp& Stamp() const { return stamp_; }

  private:
    FileStamp stamp_;
};

// A failure of a save in place after which the old content was put back: the file is as it was,
// its modification time too, but for its change time, which no program can put back. It carries
// the file's stamp as it is now, so that the document takes the file as its own again and the
// next save asks nothing about another program.
class RestoredFailure final : public Failure {
  public:
    RestoredFailure(const Failure& cause, const FileStamp& stamp) : Failure(cause), stamp_(stamp) {}
    const FileStamp& Stamp() const { return stamp_; }

  private:
    FileStamp stamp_;
};
