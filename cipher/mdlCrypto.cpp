// SPDX-License-Identifier: GPL-3.0-or-later
#include "mdlCrypto.h"

#include "app/CodePage.h"
#include "app/Failure.h"
#include "app/ProgramFacts.h"
#include "document/TextFile.h"

#include <cstring>

QString KeyPathOf(const QString& programDirectory) {
    return programDirectory + QStringLiteral("/key.log");
}

namespace {

Failure KeyTooLong(const QString& keyPath) {
    return Failure(ErrorNumber::Overflow, keyPath, QStringLiteral("Ключ длиннее 32\u00A0767 байт."));
}

Failure EmptyKey(const QString& keyPath) {
    return Failure(ErrorNumber::DivisionByZero, keyPath,
                   QStringLiteral("Ключ пуст: первая строка файла ключа пустая."));
}

Failure TextTooLong() {
    return Failure(ErrorNumber::Overflow, {},
                   QStringLiteral("Шифровать можно текст не длиннее 32\u00A0767 знаков."));
}

} // namespace

void CheckKey(QByteArrayView keyBytes, const QString& keyPath) {
    if (keyBytes.size() > MaxKeyBytes)
        throw KeyTooLong(keyPath);
    if (keyBytes.isEmpty())
        throw EmptyKey(keyPath);
}

mdlCrypto::mdlCrypto(const ProgramFacts& program) : program_(program) {}

QString mdlCrypto::KeyPath() const {
    return KeyPathOf(program_.AppPath());
}

void mdlCrypto::LoadKey() {
    // The key read belongs to no window, so it shows no wait cursor.
    // A longer first line is refused by the table build; the rest of it is never needed.
    QString line = ReadFirstLine(KeyPath(), nullptr, MaxKeyBytes);
    KeyText = std::move(line);
}

void mdlCrypto::BuildKeyTable() {
    LoadKey();
    KeyTableSize = 65536;
    KeyBytes = CodePage::FromText(KeyText);
    if (KeyBytes.size() > MaxKeyBytes)
        throw KeyTooLong(KeyPath());
    KeyLength = ToInt16(KeyBytes.size());
    KeyTable.assign(static_cast<std::size_t>(KeyTableSize), 0);
    if (KeyLength == 0)
        throw EmptyKey(KeyPath());
    // Entry i is KeyBytes[i mod KeyLength]: lay the key down once, then double the filled part.
    const std::size_t size = KeyTable.size();
    std::size_t filled = std::min<std::size_t>(static_cast<std::size_t>(KeyLength), size);
    std::memcpy(KeyTable.data(), KeyBytes.constData(), filled);
    while (filled < size) {
        const std::size_t n = std::min(filled, size - filled);
        std::memcpy(KeyTable.data() + filled, KeyTable.data(), n);
        filled += n;
    }
}

void mdlCrypto::CheckTextLength(qsizetype length) {
    if (length <= MaxTextLength)
        return;
    BuildKeyTable();
    throw TextTooLong();
}

QString mdlCrypto::CryptText(const QString& text) {
    BuildKeyTable();
    // A character without a byte would come back as "?": the transform could not be undone.
    if (const qsizetype bad = CodePage::FirstUnrepresentable(text); bad >= 0)
        throw Failure(ErrorNumber::UnrepresentableCharacter, {},
                      QStringLiteral("Текст содержит символ %1, которого нет в кодировке "
                                     "Windows-1251: после шифрования его нельзя было бы "
                                     "восстановить. Текст не изменён.")
                          .arg(CodePage::DescribeAt(text, bad)));
    QByteArray b = CodePage::FromText(text);
    if (b.size() > 32768)
        throw TextTooLong();
    const std::int16_t n = ToInt16(static_cast<long long>(b.size()) - 1);
    char* bytes = b.data();
    const unsigned char* table = KeyTable.data();
    // The counter is 16-bit: after the byte at 32767 its increment overflows, so a text of
    // exactly 32768 bytes fails after the loop has run and nothing is returned.
    try {
        for (std::int16_t i = 0; i <= n; i = Increment16(i))
            bytes[i] = static_cast<char>(static_cast<unsigned char>(bytes[i]) ^ table[i]);
    } catch (const Failure&) {
        throw TextTooLong();
    }
    return CodePage::ToText(b);
}
