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

} // namespace

EncodedText EncodeText(QStringView text, LineBreak ending) {
    const qsizetype size = text.size();
    const QByteArrayView lineBreak = LineBreakAfter(size > 0 && text.back() == u'\r', ending);
    EncodedText encoded;
    encoded.FileBytes = QByteArray(size + lineBreak.size(), Qt::Uninitialized);
    char* bytes = encoded.FileBytes.data();
    encoded.FirstUnrepresentable =
        CodePage::FromTextInto(text, std::span(bytes, std::size_t(size)));
    std::copy(lineBreak.begin(), lineBreak.end(), bytes + size);
    encoded.TextBytes = size;
    return encoded;
}

EncodedText EncodeUtf8(QByteArrayView utf8, LineBreak ending) {
    // One pass that converts and checks: room for a byte a UTF-8 byte and the line break, the
    // room beyond the bytes written given back after.
    EncodedText encoded;
    encoded.FileBytes = QByteArray(utf8.size() + 2, Qt::Uninitialized);
    char* bytes = encoded.FileBytes.data();
    const qsizetype size = CodePage::FromUtf8Into(
        utf8, std::span(bytes, std::size_t(utf8.size())), encoded.FirstUnrepresentable);
    // Invalid UTF-8 is read as QString reads it, whatever it makes of each faulty sequence.
    if (size < 0)
        return EncodeText(QString::fromUtf8(utf8), ending);
    const QByteArrayView lineBreak = LineBreakAfter(!utf8.isEmpty() && utf8.back() == '\r', ending);
    std::copy(lineBreak.begin(), lineBreak.end(), bytes + size);
    encoded.TextBytes = size;
    encoded.FileBytes.truncate(size + lineBreak.size());
    encoded.FileBytes.squeeze();
    return encoded;
}
