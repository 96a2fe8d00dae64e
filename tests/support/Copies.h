// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "document/core/CopiesOfFile.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The copies of old content that interrupted saves of the file at `path` left and that may still
// be needed, as the program finds them (looking removes what is not needed), oldest first.
QStringList CopiesOf(const QString& path);
// The same, with what each is for the file.
std::vector<FoundCopy> FoundCopiesOf(const QString& path);

// The old content that the copy at `copyPath` holds, read straight from it.
QByteArray OldContentIn(const QString& copyPath);
