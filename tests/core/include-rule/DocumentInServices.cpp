// SPDX-License-Identifier: GPL-3.0-or-later
// Never built: a platform-layer file that breaks the layer rule with a file command's header.
#include "app/core/Failure.h"
#include "app/services/Services.h"
#include "document/SaveQuestions.h"

#include <QWidget>
