// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The version record that the build gives the program.
struct VersionRecord {
    QString ProductName;
    QString CompanyName;
    QString Comments;
    int Major = 0;
    int Minor = 0;
    int Revision = 0;
};

// What the program knows about itself: its title, its directory and its version record.
class ProgramFacts {
  public:
    virtual ~ProgramFacts() = default;
    // "YRN".
    virtual QString AppTitle() const = 0;
    // The directory that holds the executable, without a trailing separator.
    virtual QString AppPath() const = 0;
    virtual VersionRecord AppVersion() const = 0;
};
