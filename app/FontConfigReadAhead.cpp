// SPDX-License-Identifier: GPL-3.0-or-later
#include "FontConfigReadAhead.h"

#include <fontconfig/fontconfig.h>

#include <exception>

FontConfigReadAhead::FontConfigReadAhead() {
    try {
        reader_ = std::jthread([] { FcInit(); });
    } catch (const std::exception&) {
        // No thread to be had: Qt reads the configuration itself when it first needs it.
    }
}

void FontConfigReadAhead::Wait() {
    const std::lock_guard lock(waiting_);
    if (reader_.joinable())
        reader_.join();
}
