// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/core/BusyIndicator.h"
#include "app/services/Services.h"

// The wait cursor over one window while a file is open; put back on every path.
class WaitCursor final : public BusyIndicator {
  public:
    WaitCursor(Services& services, QWidget* window) : services_(services), window_(window) {}
    ~WaitCursor() override { End(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

    void Begin() override {
        if (!on_)
            services_.SetWaitCursor(window_, true);
        on_ = true;
    }
    void End() override {
        if (on_)
            services_.SetWaitCursor(window_, false);
        on_ = false;
    }

  private:
    Services& services_;
    QWidget* window_;
    bool on_ = false;
};
