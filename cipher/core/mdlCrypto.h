// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cipher/core/LockedMemory.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <span>

class ProgramFacts;

// The key file's path: the program's directory followed by "/key.log", built afresh at each use.
QString KeyPathOf(const QString& programDirectory);

// The longest key that a key table is built from, in code-page bytes.
inline constexpr qsizetype MaxKeyBytes = 32767;

// Refuses, with the failure that the table build would give, a key that no table can be built
// from: the empty key, one of more than MaxKeyBytes code-page bytes, or one of zero bytes alone,
// which would encrypt nothing. Throws Failure.
void CheckKey(QByteArrayView keyBytes, const QString& keyPath);

struct KeyAreas;

// The cipher: a repeating-key XOR over the code-page bytes of a text. The key is the first line
// of the key file, read again, with the key table rebuilt, at start-up and before every transform.
class mdlCrypto final {
    // Declared first, so that the views of the key state below end before it does.
    LockedMemory memory_;
    KeyAreas& areas_;

  public:
    explicit mdlCrypto(const ProgramFacts& program);

    // The key state; written only by BuildKeyTable (KeyText through LoadKey). KeyText, KeyBytes
    // and KeyTable are views of locked memory (KeyMemory) that each build wipes first: a copy of
    // one shares that memory and sees it change, and a copy that is changed holds the key in
    // ordinary memory. Read them where they are.
    QString KeyText;
    QByteArray KeyBytes;
    std::int16_t KeyLength = 0;
    std::span<unsigned char> KeyTable;
    std::int32_t KeyTableSize = 0;

    // KeyText becomes the key file's first line. Throws Failure.
    void LoadKey();
    // Wipes the key state, reads the key and rebuilds the whole 65536-entry key table: after a
    // failure nothing is left of either key. Throws Failure: an empty key divides by zero, a key
    // over 32767 code-page bytes overflows, a key of zero bytes alone is refused.
    void BuildKeyTable();
    // The memory that holds the key state, and whether the system keeps it from being swapped
    // out; for tests.
    std::span<const std::byte> KeyMemory() const { return memory_.Bytes(); }
    bool KeyMemoryLocked() const { return memory_.Locked(); }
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
    // Wipes the key state and leaves it as before the first build.
    void ClearKey();

    const ProgramFacts& program_;
};
