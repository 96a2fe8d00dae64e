// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "document/core/FileAttributes.h"
#include "document/core/FileStamp.h"
#include "document/core/TextFile.h"

#include <QByteArrayView>
#include <QString>

#include <optional>

// Replaces the file `target` with a new one holding `bytes`: the new file is written unnamed in
// the same folder, given the old file's attributes (`old`; none for a new file, which gets
// `access`), put on the disk, and only then given a name and renamed over the old one, and the
// folder is put on the disk too. Until the rename the old file is untouched; a failure or a kill
// before it leaves the old file as it was. Gives the stamp of the file written, or nothing, with
// the old file untouched, when the new file cannot carry all that the old one carried. `path`
// is the name the user gave, for messages. Throws Failure.
std::optional<FileStamp> WriteReplacing(const QString& path, const QString& target,
                                        QByteArrayView bytes, BusyIndicator* busy,
                                        NewFileAccess access,
                                        const std::optional<FileAttributes>& old);

// Removes what a replacing write of `target` killed between naming its new file and the rename
// left beside it: a file of this user named after the target, which nothing else uses.
void RemoveUnfinishedReplacementsOf(const QString& target);
