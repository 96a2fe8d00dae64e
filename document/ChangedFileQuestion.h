// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class Services;
struct FileStamp;

// Whether a save may write over the file at `path`: asks first when another program wrote or
// replaced it since it was read or written here, as `stamp` says. Yes lets the save write; No
// writes nothing.
bool ConfirmReplacingChangedFile(Services& services, const QString& path, const FileStamp& stamp);
