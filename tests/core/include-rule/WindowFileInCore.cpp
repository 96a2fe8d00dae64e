// SPDX-License-Identifier: GPL-3.0-or-later
// Never built: a core file that breaks the layer rule with one of the program's window files.
#include "app/TextBox.h"
#include "app/core/Failure.h"

#include <sys/stat.h>
