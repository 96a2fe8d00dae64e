// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArrayView>

// Well-formed UTF-8, as QUtf8 judges it: no overlong form, no surrogate, nothing past U+10FFFF,
// no cut sequence.

// The length (1 to 4) of the well-formed sequence that starts at `in`, of which `available`
// bytes are there; 0 where none starts there. Inline: the save's conversion and the paste's
// check take it for every character that is not ASCII.
inline int Utf8SequenceLength(const unsigned char* in, qsizetype available) noexcept {
    const auto trail = [](unsigned char b) { return (b & 0xC0) == 0x80; };
    const unsigned char lead = in[0];
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return available >= 2 && trail(in[1]) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        // The first trail byte's range rules out overlong forms (E0) and surrogates (ED).
        return available >= 3 && in[1] >= (lead == 0xE0 ? 0xA0 : 0x80) &&
                       in[1] <= (lead == 0xED ? 0x9F : 0xBF) && trail(in[2])
                   ? 3
                   : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        // Overlong below F0 90, beyond U+10FFFF past F4 8F.
        return available >= 4 && in[1] >= (lead == 0xF0 ? 0x90 : 0x80) &&
                       in[1] <= (lead == 0xF4 ? 0x8F : 0xBF) && trail(in[2]) && trail(in[3])
                   ? 4
                   : 0;
    }
    return 0; // a trail byte first, C0, C1, F5..FF
}

// Whether all of `bytes` is well-formed UTF-8: ASCII eight bytes at a time, so a pasted text
// of megabytes is checked at the speed of reading it.
bool IsValidUtf8(QByteArrayView bytes) noexcept;
