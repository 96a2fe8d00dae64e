// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArrayView>
#include <QStringView>

// Whether `utf8` is the UTF-8 of `text`, compared by 16-bit code in one pass without copying
// either: `text` is encoded a block at a time and compared with the bytes in place.
bool Utf8Equals(QByteArrayView utf8, QStringView text);
