// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>

// The program's icon, carried by all of its windows.
QIcon ProgramIcon();
