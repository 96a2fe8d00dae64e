// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/core/BusyIndicator.h"
#include "document/core/FileAttributes.h"
#include "document/core/FileInFolder.h"
#include "document/core/FileStamp.h"
#include "document/core/NewFileAccess.h"

#include <QByteArrayView>

#include <optional>

// Replaces the file `target` with a new one holding `bytes`: the new file is written unnamed in
// the same folder (where the file system allows it; else under a name of its own that only its
// owner may read), given the old file's attributes (`old`; a new file gets what `access` says)
// just before it is put on the disk, and only then given a name and renamed over the old one, and
// the folder is put on the disk too. Until the rename the old file is untouched; a failure or a
// kill before it leaves the old file as it was. Gives the stamp of the file written, or nothing,
// with the old file untouched, when the new file cannot carry all that the old one carried.
// Throws Failure.
std::optional<FileStamp> WriteReplacing(const FileInFolder& target, QByteArrayView bytes,
                                        BusyIndicator* busy, NewFileAccess access,
                                        const std::optional<FileAttributes>& old);

// Removes what a replacing write of the file `name` in `folder`, killed between naming its new
// file and the rename, left beside it: a file of this user named after the target, which nothing
// else uses.
void RemoveUnfinishedReplacementsOf(int folder, const QByteArray& name);
