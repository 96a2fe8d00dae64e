// SPDX-License-Identifier: GPL-3.0-or-later
#include "EncodedText.h"

#include "app/core/CodePage.h"

#include <span>

EncodedText EncodeText(QStringView text, LineBreak ending) {
    const qsizetype size = text.size();
    const bool endsInCr = size > 0 && text.back() == u'\r';
    QByteArrayView lineBreak;
    switch (ending) {
    case LineBreak::CrLf:
        lineBreak = "\r\n";
        break;
    case LineBreak::Lf:
        // A text that ends in CR followed by a lone LF would read back as a CR LF break: the
        // text's own CR would go with it. CR LF after it keeps the CR in the text.
        lineBreak = endsInCr ? "\r\n" : "\n";
        break;
    case LineBreak::Cr:
        lineBreak = "\r";
        break;
    }
    EncodedText encoded;
    encoded.FileBytes = QByteArray(size + lineBreak.size(), Qt::Uninitialized);
    char* bytes = encoded.FileBytes.data();
    encoded.FirstUnrepresentable =
        CodePage::FromTextInto(text, std::span(bytes, std::size_t(size)));
    std::copy(lineBreak.begin(), lineBreak.end(), bytes + size);
    encoded.TextBytes = size;
    return encoded;
}
