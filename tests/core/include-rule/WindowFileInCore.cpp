// SPDX-License-Identifier: GPL-3.0-or-later
// Never built: a core file that breaks the include rule with one of the program's window files.
#include "app/Failure.h"
#include "app/TextBox.h"

#include <sys/stat.h>
