// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "document/core/FileStamp.h"
#include "document/core/TextFile.h"

#include <QByteArrayView>
#include <QString>

// Writes `bytes` into the existing file `target` itself (the file that `path` names, a symbolic
// link followed), so that it stays the same file: its other names, owner, group, mode and
// extended attributes are untouched. That is not atomic, so a complete copy of the old content
// is written and put on the disk first: beside the file, or in the user's cache folder where the
// file's folder may not be written. The copy is removed once the new content is on the disk; a
// failure on the way puts the old content back from it, and where even that fails, the copy
// stays and the message names it. Gives the stamp of the file written. Throws Failure.
FileStamp WriteInPlace(const QString& path, const QString& target, QByteArrayView bytes,
                       BusyIndicator* busy);
