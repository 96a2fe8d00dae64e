// SPDX-License-Identifier: GPL-3.0-or-later
// Never built: a core file that breaks the layer rule with a widget header.
#include "app/core/CodePage.h"

#include <QString>
#include <QWidget>

#include <vector>
