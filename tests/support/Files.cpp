// SPDX-License-Identifier: GPL-3.0-or-later
#include "Files.h"

#include "app/core/CodePage.h"

// Decodes every byte value in order, so index equals byte.
QString AllCodePageCharacters() {
    QString text;
    // An int, since an unsigned char never reaches 256.
    for (int b = 0; b < 256; ++b)
        text += QChar(CodePage::CharOf(static_cast<unsigned char>(b)));
    return text;
}
