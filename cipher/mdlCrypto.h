// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <vector>

class ProgramFacts;

// The key file's path: the program's directory followed by "/key.log", built afresh at each use.
QString KeyPathOf(const QString& programDirectory);

// The longest key that a key table is built from, in code-page bytes.
inline constexpr qsizetype MaxKeyBytes = 32767;

// Refuses, with the failure that the table build would give, a key that no table can be built
// from: the empty key, or one of more than MaxKeyBytes code-page bytes. Throws Failure.
void CheckKey(QByteArrayView keyBytes, const QString& keyPath);

// The cipher: a repeating-key XOR over the code-page bytes of a text. The key is the first line
// of the key file, read again, with the key table rebuilt, at start-up and before every transform.
class mdlCrypto final {
  public:
    explicit mdlCrypto(const ProgramFacts& program);

    // The key state; written only by BuildKeyTable (KeyText through LoadKey).
    QString KeyText;
    QByteArray KeyBytes;
    std::int16_t KeyLength = 0;
    std::vector<unsigned char> KeyTable;
    std::int32_t KeyTableSize = 0;

    // KeyText becomes the key file's first line. Throws Failure.
    void LoadKey();
    // Reads the key and rebuilds the whole 65536-entry key table. Throws Failure: an empty key
    // divides by zero, a key over 32767 code-page bytes overflows.
    void BuildKeyTable();
    // The longest text the transform takes, in code-page bytes (one per 16-bit character).
    static constexpr qsizetype MaxTextLength = 32767;
    // The transform of a text of at most 32767 code-page bytes. Throws Failure; the text passed
    // in is never changed.
    QString CryptText(const QString& text);
    // Refuses a text of `length` 16-bit characters that is too long for the transform, the way
    // the transform refuses it (the key file read first), without needing the text itself.
    void CheckTextLength(qsizetype length);

    QString KeyPath() const;

  private:
    const ProgramFacts& program_;
};
