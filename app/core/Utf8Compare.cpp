// SPDX-License-Identifier: GPL-3.0-or-later
#include "Utf8Compare.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>

// Encodes the text in blocks of at most 65536 units and matches each against the next bytes,
// stopping at the first difference.
bool Utf8Equals(QByteArrayView utf8, QStringView text) {
    const char* const p = utf8.data();
    const qsizetype length = utf8.size();
    constexpr qsizetype Block = 1 << 16;
    qsizetype done = 0;
    qsizetype at = 0;
    while (done < text.size()) {
        qsizetype n = std::min(Block, text.size() - done);
        // Never split a surrogate pair between two blocks.
        if (done + n < text.size() && text[done + n - 1].isHighSurrogate())
            --n;
        const QByteArray block = text.sliced(done, n).toUtf8();
        // The size is tested first, so memcmp never reads past the end of the bytes.
        if (block.size() > length - at ||
            std::memcmp(p + at, block.constData(), size_t(block.size())) != 0)
            return false;
        at += block.size();
        done += n;
    }
    // Bytes left over make the two unequal.
    return at == length;
}
