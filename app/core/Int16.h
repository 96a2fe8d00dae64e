// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

// 16-bit signed arithmetic as the program keeps lengths and counters: beyond 32767 (or below
// -32768) is the overflow failure (a Failure thrown), never a wrap-around.
std::int16_t ToInt16(long long value);
std::int16_t Increment16(std::int16_t value);
