// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/core/ProgramFacts.h"

#include <QTemporaryDir>

// Program facts with a temporary folder as the program's directory, where a test puts key.log.
class TempProgram final : public ProgramFacts {
  public:
    QTemporaryDir dir;
    QString AppTitle() const override { return QStringLiteral("YRN"); }
    QString AppPath() const override { return dir.path(); }
    VersionRecord AppVersion() const override { return {}; }
};
