// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/EndRequests.h"

// The end of a desktop session as a script: whether it lets the user be asked, and what the
// program asked of it.
class FakeSessionEnd final : public SessionEnd {
  public:
    explicit FakeSessionEnd(bool mayAsk) : mayAsk_(mayAsk) {}
    bool MayAsk() override {
        ++Asked;
        return mayAsk_;
    }
    void Cancel() override { ++Cancelled; }
    int Asked = 0;
    int Cancelled = 0;

  private:
    bool mayAsk_;
};
