// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Shows the user that a file is being worked on: begun just after the file is opened, ended
// just before it is closed.
class BusyIndicator {
  public:
    virtual ~BusyIndicator() = default;
    virtual void Begin() = 0;
    virtual void End() = 0;
};
