// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArrayView>

// Whether `bytes` is well-formed UTF-8, as QUtf8 judges it (no overlong form, no surrogate,
// nothing past U+10FFFF, no cut sequence): ASCII eight bytes at a time and two-byte characters
// in place, so a pasted text of megabytes is checked at the speed of reading it.
bool IsValidUtf8(QByteArrayView bytes) noexcept;
