// SPDX-License-Identifier: GPL-3.0-or-later
#include "FontConfigReadAhead.h"

#include <fontconfig/fontconfig.h>

#include <system_error>

FontConfigReadAhead::FontConfigReadAhead() {
    try {
        reader_ = std::jthread([] { FcInit(); });
    } catch (const std::system_error&) {
        // No thread to be had: Qt reads the configuration itself when it first needs it.
    }
}

void FontConfigReadAhead::Wait() {
    if (reader_.joinable())
        reader_.join();
}
