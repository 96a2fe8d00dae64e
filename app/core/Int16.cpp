// SPDX-License-Identifier: GPL-3.0-or-later
#include "Int16.h"

#include "app/core/Failure.h"

#include <limits>

// Checks the range before narrowing; the increment is done in long long, so 32767 arrives here as
// 32768 and throws.
std::int16_t ToInt16(long long value) {
    if (value > std::numeric_limits<std::int16_t>::max() ||
        value < std::numeric_limits<std::int16_t>::min())
        throw Failure(ErrorNumber::Overflow);
    return static_cast<std::int16_t>(value);
}

std::int16_t Increment16(std::int16_t value) {
    return ToInt16(static_cast<long long>(value) + 1);
}
