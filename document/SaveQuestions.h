// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "document/core/SavedFile.h"

#include <QByteArray>

#include <optional>

class Services;

// The questions a window asks before it reads or writes back its file (the document's, the key
// file), in one order for both.

// Before a read: tells of what interrupted saves of the file left. A torn file's old content is
// offered (Yes, the default: it is shown as an edit of the file; No: the copies go and the file
// is read as it is). A copy of an earlier content of a file that was since replaced or changed is
// never offered as its old content: Yes opens it as text, No removes it, Cancel (the default)
// leaves it. Gives the bytes to show as an edit of the file, which takes the copy as the one its
// text came from; nothing when the file is read as it is. Throws Failure.
std::optional<QByteArray> AskAboutCopiesBeforeReading(Services& services, SavedFile& file,
                                                      SavedFile::Look& look);

// Before a write: whether another program wrote or replaced the file since it was read or
// written here, then whether an interrupted save left it torn, unless the text came from that
// save's copy. Each asks; No writes nothing. True when the write may go on.
bool ConfirmWriteBack(Services& services, const SavedFile& file, SavedFile::Look& look);
