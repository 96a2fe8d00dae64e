// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A document's text as the program gets it from a file, for tests, benchmarks and fuzz targets:
// each is made of the calls the program itself makes, so what they check is the real path.

#include "app/core/BusyIndicator.h"
#include "app/core/CodePage.h"
#include "document/core/TextFile.h"

#include <QByteArrayView>
#include <QString>

#include <array>

// The text that a document file's bytes stand for: up to where the text ends (before the one
// line break at the very end), converted by the code page.
inline QString DocumentTextOf(QByteArrayView fileBytes) {
    return CodePage::ToText(fileBytes.first(TextEndOfFileBytes(fileBytes)));
}

// The text of the document file at `path`, read as Open reads it. Throws Failure.
inline QString ReadDocumentText(const QString& path, BusyIndicator* busy = nullptr) {
    return CodePage::ToText(ReadDocumentFile(path, busy).Bytes);
}

// Whether a 16-bit character has a byte in the code page, by the code page's own table of what
// each byte stands for: independent of the reverse table that the conversions use.
inline bool CodePageHolds(char16_t ch) {
    static const std::array<bool, 65536> held = [] {
        std::array<bool, 65536> table{};
        for (int b = 0; b < 256; ++b)
            table[CodePage::CharOf(static_cast<unsigned char>(b))] = true;
        return table;
    }();
    return held[ch];
}
