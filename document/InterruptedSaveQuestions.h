// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class Services;

// The questions that follow an interrupted save of a file in place, for documents and the key
// file alike; the copies are those that InterruptedCopiesOf found, oldest first.

// Says that a save of `path` was interrupted and offers the old content held in the first copy.
// Yes: the caller takes the old content, and the copies stay until the file is saved. No: the
// copies are removed and the file is taken as it is.
bool OfferOldContent(Services& services, const QString& path, const QStringList& copies);

// Whether a save may write over `path`: asks first when an interrupted save left copies of its
// old content, unless all of them are `known` (the text being saved came from one). The copies
// to remove once the text is written, or nothing when the save must not go on.
std::optional<QStringList> ConfirmOverInterruptedSave(Services& services, const QString& path,
                                                      const QStringList& known);
