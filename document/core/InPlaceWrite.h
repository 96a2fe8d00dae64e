// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/core/BusyIndicator.h"
#include "document/core/FileInFolder.h"
#include "document/core/FileStamp.h"

#include <QByteArrayView>

class OldContentCopy;

// Writes `bytes` into the existing file `target` itself, so that it stays the same file: its
// other names, owner, group, mode and extended attributes are untouched. That is not atomic, so
// a complete copy of the old content, with the record of what this save writes, is on the disk
// first (OldContentCopy.h). A save that writes over a file that an interrupted save tore carries
// that save's copy instead (`carried`, which holds the record of this save already): it makes no
// copy of the torn file, so that until the file is whole again, the one copy offered is of the
// content before the tear. The copy this makes is removed once the new content is on the disk; a
// failure on the way puts the copy's old content back, and where even that fails, the copy stays
// and the message names it. Gives the stamp of the file written. Throws Failure.
FileStamp WriteInPlace(const FileInFolder& target, QByteArrayView bytes, BusyIndicator* busy,
                       OldContentCopy* carried);
