// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// A file name or path as a caption or a message shows it. Control and format characters are
// made visible (a line break as ␊, a direction override as <U+202E>), so that a name can neither
// break a message into lines nor hide or reorder its own letters; a name that holds right-to-left
// letters or digits is isolated (FSI … PDI), so that it cannot reorder the text around it. Any
// other name is shown exactly as it is.
QString ShownName(const QString& name);
