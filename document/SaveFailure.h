// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/Failure.h"
#include "document/TextFile.h"

#include <QString>

// The failure that a system error (an errno value) of one step of a save stands for. It names
// the file, or the folder where it is the folder that may not be written: a save writes a new
// file beside the old one and renames it over it.
Failure SaveFailure(int error, FileStep step, const QString& path);
