// SPDX-License-Identifier: GPL-3.0-or-later
// The transform for any key file and text: twice is the identity within the limits, and the
// right failure beyond them (empty key, key of zero bytes alone, key or text too long, input past
// the end of the file).
#include "app/core/CodePage.h"
#include "app/core/Failure.h"
#include "cipher/core/mdlCrypto.h"
#include "support/TempProgram.h"

#include <QFile>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static TempProgram program;
    static mdlCrypto crypto(program);
    if (size < 2)
        return 0;
    // The first two bytes split the rest into the key file and the text.
    const std::size_t keySize = std::min<std::size_t>((data[0] | (data[1] << 8)), size - 2);
    const QByteArray keyFile(reinterpret_cast<const char*>(data + 2), qsizetype(keySize));
    const QByteArray textBytes(reinterpret_cast<const char*>(data + 2 + keySize),
                               qsizetype(size - 2 - keySize));
    {
        QFile file(crypto.KeyPath());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(keyFile) != keyFile.size())
            std::abort();
    }
    const qsizetype cr = keyFile.indexOf('\r');
    const qsizetype keyLength = cr < 0 ? keyFile.size() : cr;
    const QString text = CodePage::ToText(textBytes);
    ErrorNumber expected{};
    bool shouldFail = true;
    if (keyFile.isEmpty())
        expected = ErrorNumber::InputPastEndOfFile;
    else if (keyLength == 0)
        expected = ErrorNumber::DivisionByZero;
    else if (keyLength > 32767)
        expected = ErrorNumber::Overflow;
    else if (keyFile.left(keyLength).count('\0') == keyLength)
        expected = ErrorNumber::ZeroKey;
    else if (textBytes.size() > 32767)
        expected = ErrorNumber::Overflow;
    else
        shouldFail = false;
    try {
        const QString once = crypto.CryptText(text);
        if (shouldFail || once.size() != text.size() || crypto.CryptText(once) != text)
            std::abort();
        // Byte i is text byte i XOR key byte (i mod key length).
        const QByteArray result = CodePage::FromText(once);
        for (qsizetype i = 0; i < result.size(); ++i)
            if (char(textBytes[i] ^ keyFile[i % keyLength]) != result[i])
                std::abort();
    } catch (const Failure& failure) {
        if (!shouldFail || failure.Number() != expected)
            std::abort();
    }
    return 0;
}
