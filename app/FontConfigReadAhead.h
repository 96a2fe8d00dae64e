// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <mutex>
#include <thread>

// Reads the system's font configuration (fontconfig's files and caches) on a thread of its own
// while Qt connects to the display. The first paint needs it, lays out the menu bar with it,
// and reading it takes about a fifth of start-up; it does not need the display. Fontconfig
// loads its configuration once, safely from any thread, so Qt finds it read. Waiting ends the
// reading, from any thread; it ends with the object too.
class FontConfigReadAhead {
  public:
    FontConfigReadAhead();
    FontConfigReadAhead(const FontConfigReadAhead&) = delete;
    FontConfigReadAhead& operator=(const FontConfigReadAhead&) = delete;
    ~FontConfigReadAhead() = default;

    void Wait();

  private:
    std::mutex waiting_;
    std::jthread reader_;
};
