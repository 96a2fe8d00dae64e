#pragma once

#include <QIcon>

// The program's icon, carried by all of its windows.
QIcon ProgramIcon();
