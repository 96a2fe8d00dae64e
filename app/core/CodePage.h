// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>
#include <span>

// The program's single-byte code page: Windows-1251 (Cyrillic). Every byte maps to one 16-bit
// character and back; the one byte the code page leaves unassigned, 0x98, maps to U+0098, so all
// 256 byte values survive a round trip (the cipher's output can hold any byte).
namespace CodePage {

// The byte substituted for a character that the code page cannot represent.
inline constexpr char Unrepresentable = '?';

// The character that a code-page byte stands for.
char16_t CharOf(unsigned char byte);

// Text to code-page bytes, one byte per 16-bit character; a character without a byte becomes "?".
QByteArray FromText(QStringView text);
// The same into memory of the caller's, which has room for text.size() bytes: for a secret that
// is to stay there, and for a text whose bytes are followed by more. Gives the index of the
// first character that became "?", or -1 if there is none.
qsizetype FromTextInto(QStringView text, std::span<char> out);

// UTF-8 straight to the code-page bytes of its text, one per 16-bit character, into memory of
// the caller's with room for utf8.size() bytes: the bytes FromTextInto gives for the text. Gives
// how many bytes it wrote, and in `firstUnrepresentable` the 16-bit index of the first character
// that became "?" (-1: none); or -1 where the UTF-8 is not valid (an overlong or cut sequence, a
// surrogate, a byte that begins no character), and then nothing written is to be used.
qsizetype FromUtf8Into(QByteArrayView utf8, std::span<char> out, qsizetype& firstUnrepresentable);

// Code-page bytes to text, one 16-bit character per byte.
QString ToText(QByteArrayView bytes);
// The same into memory of the caller's, which has room for bytes.size() characters.
void ToTextInto(QByteArrayView bytes, std::span<char16_t> out);

// A code-page byte's character as UTF-8: one to three bytes, packed into a word as they lie in
// memory, and the mask that keeps just them.
struct Utf8Bytes {
    std::uint32_t Code = 0;
    std::uint32_t Mask = 0;
    int Length = 0;
};
// Indexed by the byte; taken once by a loop over many bytes.
const std::array<Utf8Bytes, 256>& Utf8Table();

// Code-page bytes straight to the UTF-8 of their characters.
QByteArray ToUtf8(QByteArrayView bytes);
// The same into memory of the caller's, which has room for Utf8Room(bytes.size()) bytes; returns
// the length of the UTF-8.
qsizetype ToUtf8Into(QByteArrayView bytes, char* out);
constexpr qsizetype Utf8Room(qsizetype bytes) {
    // Three bytes at most a character, and a whole word stored past the last one.
    return bytes * 3 + 8;
}

// At least the length of the UTF-8 of code-page bytes, and close to it, without converting them:
// a byte from 0x80 on is two bytes of UTF-8 (a Russian letter) or, below 0xC0, at most three.
qsizetype Utf8LengthBound(QByteArrayView bytes);

// Index of the first character that the code page cannot represent, or -1 if there is none.
qsizetype FirstUnrepresentable(QStringView text);

} // namespace CodePage

namespace CodePage {
// A character as a message names it: «ф» (U+0444), «😀» (U+1F600); a control code or a lone
// surrogate by its code alone.
QString Describe(char32_t ch);
// The character that begins at `at` in a text, named as above: a surrogate pair is one character.
QString DescribeAt(QStringView text, qsizetype at);
} // namespace CodePage
