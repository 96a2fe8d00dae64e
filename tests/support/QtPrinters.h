// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How a failing comparison shows Qt's texts: the characters themselves, in quotes, with control
// characters, quotes and backslashes escaped, so that a test failure says which text differs.
// GoogleTest finds these by argument-dependent lookup (Qt's types are in the global namespace);
// every test file gets them from the build (a forced include), so all print alike.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <cstdio>
#include <ostream>

namespace yrn_test_printers {

// Past this many characters a text is cut; its length is given in full.
inline constexpr qsizetype MostShown = 4096;

inline void Escaped(char32_t ch, std::ostream& out) {
    char hex[16];
    switch (ch) {
    case U'\r':
        out << "\\r";
        return;
    case U'\n':
        out << "\\n";
        return;
    case U'\t':
        out << "\\t";
        return;
    case U'"':
        out << "\\\"";
        return;
    case U'\\':
        out << "\\\\";
        return;
    default:
        break;
    }
    if (ch < 0x20 || (ch >= 0x7F && ch < 0xA0) || (ch >= 0xD800 && ch < 0xE000)) {
        std::snprintf(hex, sizeof hex, "\\u%04X", unsigned(ch));
        out << hex;
        return;
    }
    out << QString::fromUcs4(&ch, 1).toStdString();
}

inline void PrintText(QStringView text, std::ostream* out) {
    *out << '"';
    const qsizetype shown = text.size() < MostShown ? text.size() : MostShown;
    for (qsizetype i = 0; i < shown; ++i) {
        const QChar ch = text[i];
        if (ch.isHighSurrogate() && i + 1 < shown && text[i + 1].isLowSurrogate()) {
            Escaped(QChar::surrogateToUcs4(ch, text[i + 1]), *out);
            ++i;
        } else {
            Escaped(ch.unicode(), *out);
        }
    }
    *out << '"';
    if (shown < text.size())
        *out << "... (" << text.size() << " characters)";
}

inline void PrintBytes(QByteArrayView bytes, std::ostream* out) {
    *out << '"';
    const qsizetype shown = bytes.size() < MostShown ? bytes.size() : MostShown;
    char hex[8];
    for (qsizetype i = 0; i < shown; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte == '\r') {
            *out << "\\r";
        } else if (byte == '\n') {
            *out << "\\n";
        } else if (byte == '\t') {
            *out << "\\t";
        } else if (byte == '"' || byte == '\\') {
            *out << '\\' << char(byte);
        } else if (byte >= 0x20 && byte < 0x7F) {
            *out << char(byte);
        } else {
            std::snprintf(hex, sizeof hex, "\\x%02X", unsigned(byte));
            *out << hex;
        }
    }
    *out << '"';
    if (shown < bytes.size())
        *out << "... (" << bytes.size() << " bytes)";
}

} // namespace yrn_test_printers

inline void PrintTo(const QString& text, std::ostream* out) {
    yrn_test_printers::PrintText(text, out);
}
inline void PrintTo(QStringView text, std::ostream* out) {
    yrn_test_printers::PrintText(text, out);
}
inline void PrintTo(const QByteArray& bytes, std::ostream* out) {
    yrn_test_printers::PrintBytes(bytes, out);
}
inline void PrintTo(QByteArrayView bytes, std::ostream* out) {
    yrn_test_printers::PrintBytes(bytes, out);
}
