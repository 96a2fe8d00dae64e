// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/core/ValidUtf8.h"

#include <cstdint>
#include <cstring>

namespace {

bool IsTrail(unsigned char byte) noexcept {
    return (byte & 0xC0) == 0x80;
}

} // namespace

bool IsValidUtf8(QByteArrayView bytes) noexcept {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        if (n - i >= 8) {
            std::uint64_t word;
            std::memcpy(&word, s + i, sizeof word);
            if ((word & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        const unsigned char lead = s[i];
        if (lead < 0x80) {
            i += 1;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            if (n - i < 2 || !IsTrail(s[i + 1]))
                return false;
            i += 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            // E0 would be overlong below A0; ED past 9F a surrogate.
            const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
            const unsigned char high = lead == 0xED ? 0x9F : 0xBF;
            if (n - i < 3 || s[i + 1] < low || s[i + 1] > high || !IsTrail(s[i + 2]))
                return false;
            i += 3;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            // F0 would be overlong below 90; F4 past 8F beyond U+10FFFF.
            const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
            const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
            if (n - i < 4 || s[i + 1] < low || s[i + 1] > high || !IsTrail(s[i + 2]) ||
                !IsTrail(s[i + 3]))
                return false;
            i += 4;
        } else {
            return false; // a trail byte first, C0, C1, F5..FF
        }
    }
    return true;
}
