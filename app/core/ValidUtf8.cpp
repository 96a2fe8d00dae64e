// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/core/ValidUtf8.h"

#include <cstdint>
#include <cstring>

// Skips eight bytes at once where all are ASCII, otherwise one sequence as measured by
// Utf8SequenceLength; empty input is valid.
bool IsValidUtf8(QByteArrayView bytes) noexcept {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        if (n - i >= 8) {
            std::uint64_t word;
            // Copied out because s + i need not be aligned for a 64-bit read.
            std::memcpy(&word, s + i, sizeof word);
            if ((word & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        const int length = Utf8SequenceLength(s + i, n - i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}
