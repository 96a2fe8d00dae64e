// SPDX-License-Identifier: GPL-3.0-or-later
#include "mdlCrypto.h"

#include "app/core/CodePage.h"
#include "app/core/Failure.h"
#include "app/core/Int16.h"
#include "app/core/ProgramFacts.h"
#include "document/core/TextFile.h"

#include <QScopeGuard>

#include <algorithm>
#include <cstring>
#include <new>

QString KeyPathOf(const QString& programDirectory) {
    return programDirectory + QStringLiteral("/key.log");
}

namespace {

Failure KeyTooLong(const QString& keyPath) {
    return Failure(ErrorNumber::Overflow, keyPath,
                   QStringLiteral("Ключ длиннее 32\u00A0767 байт."));
}

Failure EmptyKey(const QString& keyPath) {
    return Failure(ErrorNumber::DivisionByZero, keyPath,
                   QStringLiteral("Ключ пуст: первая строка файла ключа пустая."));
}

// A zero byte leaves the byte it meets as it was: a key of zero bytes alone encrypts nothing.
Failure ZeroKey(const QString& keyPath) {
    return Failure(ErrorNumber::ZeroKey, keyPath,
                   QStringLiteral("Все байты ключа нулевые: с таким ключом текст остался бы "
                                  "незашифрованным."));
}

bool AllZero(QByteArrayView bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char b) { return b == 0; });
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
    if (AllZero(keyBytes))
        throw ZeroKey(keyPath);
}

// Where the key state lives, in one block of locked memory. A line one byte longer than the
// longest key is read, to be refused; text and bytes keep a NUL after it.
struct KeyAreas {
    unsigned char Table[65536];
    char16_t Text[MaxKeyBytes + 2];
    char Bytes[MaxKeyBytes + 2];
    char Line[MaxKeyBytes + 1];
};

mdlCrypto::mdlCrypto(const ProgramFacts& program)
    : memory_(sizeof(KeyAreas)), areas_(*::new (memory_.Bytes().data()) KeyAreas),
      program_(program) {}

QString mdlCrypto::KeyPath() const {
    return KeyPathOf(program_.AppPath());
}

void mdlCrypto::ClearKey() {
    KeyText = QString();
    KeyBytes = QByteArray();
    KeyLength = 0;
    KeyTable = {};
    KeyTableSize = 0;
    memory_.Wipe();
}

void mdlCrypto::LoadKey() {
    KeyText = QString();
    WipeSecret(areas_.Text, sizeof areas_.Text);
    // The line read, and what followed it in the file, is needed only until the key is text.
    const auto wipeLine = qScopeGuard([this] { WipeSecret(areas_.Line, sizeof areas_.Line); });
    // The key read belongs to no window, so it shows no wait cursor.
    // A longer first line is refused by the table build; the rest of it is never needed.
    const qsizetype length = ReadFirstLineInto(KeyPath(), nullptr, areas_.Line);
    CodePage::ToTextInto(QByteArrayView(areas_.Line, length), areas_.Text);
    KeyText = QString::fromRawData(reinterpret_cast<const QChar*>(areas_.Text), length);
}

void mdlCrypto::BuildKeyTable() {
    // The old key goes first, so that a failure below leaves nothing of it.
    ClearKey();
    LoadKey();
    KeyTableSize = 65536;
    CodePage::FromTextInto(KeyText, areas_.Bytes);
    KeyBytes = QByteArray::fromRawData(areas_.Bytes, KeyText.size());
    if (KeyBytes.size() > MaxKeyBytes)
        throw KeyTooLong(KeyPath());
    KeyLength = ToInt16(KeyBytes.size());
    // Zeros since the wipe, as a table before the key is laid down.
    KeyTable = std::span(areas_.Table);
    if (KeyLength == 0)
        throw EmptyKey(KeyPath());
    if (AllZero(KeyBytes))
        throw ZeroKey(KeyPath());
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
    // One byte more than the longest text still enters the loop, which then overflows.
    if (b.size() > MaxTextLength + 1)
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
