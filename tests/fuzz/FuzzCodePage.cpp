// SPDX-License-Identifier: GPL-3.0-or-later
// The code page both ways: every byte string survives bytes -> text -> bytes, and any 16-bit
// text becomes one byte per character, "?" exactly where the code page has no byte; the UTF-8
// made straight from the bytes is the UTF-8 of their text; any bytes read as UTF-8 encode
// straight to the code page as their text does.
#include "app/core/CodePage.h"
#include "document/core/EncodedText.h"
#include "support/DocumentText.h"

#include <QStringDecoder>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (CodePage::FromText(CodePage::ToText(bytes)) != bytes)
        std::abort();
    if (CodePage::ToUtf8(bytes) != CodePage::ToText(bytes).toUtf8())
        std::abort();
    // Any bytes as the editor's UTF-8: encoded straight, they are the encoding of their text.
    const EncodedText direct = EncodeUtf8(bytes, LineBreak::Lf);
    // Read as the editor holds them: a U+FEFF at the start is a character, which
    // QString::fromUtf8 would take for a byte-order mark and drop.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    const QString read = decoder(bytes);
    const EncodedText viaText = EncodeText(read, LineBreak::Lf);
    if (direct.FileBytes != viaText.FileBytes ||
        direct.FirstUnrepresentable != viaText.FirstUnrepresentable)
        std::abort();

    QString text(qsizetype(size / 2), Qt::Uninitialized);
    for (std::size_t i = 0; i + 1 < size; i += 2)
        text[qsizetype(i / 2)] = QChar(char16_t(data[i] | (data[i + 1] << 8)));
    const QByteArray converted = CodePage::FromText(text);
    if (converted.size() != text.size())
        std::abort();
    qsizetype firstBad = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool held = CodePageHolds(text[i].unicode());
        if (!held && firstBad < 0)
            firstBad = i;
        if (held ? CodePage::CharOf(static_cast<unsigned char>(converted[i])) != text[i].unicode()
                 : converted[i] != '?')
            std::abort();
    }
    if (CodePage::FirstUnrepresentable(text) != firstBad)
        std::abort();
    return 0;
}
