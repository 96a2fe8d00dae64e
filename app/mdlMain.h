// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <memory>

class Services;
class frmMain;
class mdlCrypto;

// Start-up: shows the main window, gives the file dialog its file types and builds the key
// table. When the key file is unusable the failure is shown and the program ends (the services
// then report ProgramEnded).
std::unique_ptr<frmMain> Main(Services& services, mdlCrypto& crypto);
