// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/MainWindowFixture.h"

#include "app/EndRequests.h"

#include <memory>

// The real main window with its end requests: real signals to this process and the desktop
// session's end reach it as they reach the program.
class EndRequestsFixture : public MainWindowFixture {
  protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        ends = std::make_unique<EndRequests>(*window, services);
    }
    void TearDown() override {
        ends.reset();
        MainWindowFixture::TearDown();
    }

    std::unique_ptr<EndRequests> ends;
};
