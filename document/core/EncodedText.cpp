// SPDX-License-Identifier: GPL-3.0-or-later
#include "EncodedText.h"

#include "app/core/CodePage.h"

#include <QString>

#include <span>

namespace {

// The line break is chosen so that reading the bytes gives the text back.
QByteArrayView LineBreakAfter(bool endsInCr, LineBreak ending) {
    switch (ending) {
    case LineBreak::CrLf:
        return "\r\n";
    case LineBreak::Lf:
        // A text that ends in CR followed by a lone LF would read back as a CR LF break: the
        // text's own CR would go with it. CR LF after it keeps the CR in the text.
        return endsInCr ? "\r\n" : "\n";
    case LineBreak::Cr:
        return "\r";
    }
    return "\r\n";
}

// Room for `size` bytes of text and the line break after them; `fill` writes the text's bytes
// and gives the first character that became "?".
template <typename Fill>
EncodedText Encoded(qsizetype size, QByteArrayView lineBreak, Fill fill) {
    EncodedText encoded;
    encoded.FileBytes = QByteArray(size + lineBreak.size(), Qt::Uninitialized);
    char* bytes = encoded.FileBytes.data();
    encoded.FirstUnrepresentable = fill(std::span(bytes, std::size_t(size)));
    std::copy(lineBreak.begin(), lineBreak.end(), bytes + size);
    encoded.TextBytes = size;
    return encoded;
}

} // namespace

EncodedText EncodeText(QStringView text, LineBreak ending) {
    const bool endsInCr = !text.isEmpty() && text.back() == u'\r';
    return Encoded(text.size(), LineBreakAfter(endsInCr, ending),
                   [text](std::span<char> out) { return CodePage::FromTextInto(text, out); });
}

EncodedText EncodeUtf8(QByteArrayView utf8, LineBreak ending) {
    const qsizetype units = CodePage::Utf16Length(utf8);
    // Invalid UTF-8 is read as QString reads it, whatever it makes of each faulty sequence.
    if (units < 0)
        return EncodeText(QString::fromUtf8(utf8), ending);
    const bool endsInCr = !utf8.isEmpty() && utf8.back() == '\r';
    return Encoded(units, LineBreakAfter(endsInCr, ending),
                   [utf8](std::span<char> out) { return CodePage::FromUtf8Into(utf8, out); });
}
