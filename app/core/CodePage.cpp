// SPDX-License-Identifier: GPL-3.0-or-later
#include "CodePage.h"
#include "app/core/ValidUtf8.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace CodePage {
namespace {

// Bytes 0x80..0xFF of Windows-1251; the lower half is ASCII. 0x98 is unassigned in the code page
// and stands for U+0098 here so that every byte value round-trips.
constexpr std::array<char16_t, 128> UpperHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, // 0x80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F, // 0x88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 0x90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, // 0x98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, // 0xA0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, // 0xA8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, // 0xB0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, // 0xB8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, // 0xC0
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, // 0xC8
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, // 0xD0
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, // 0xD8
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, // 0xE0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, // 0xE8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, // 0xF0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F, // 0xF8
};

// Reverse table over the whole 16-bit range: the byte of each character, or -1 when it has none.
struct ReverseTable {
    // 65536 shorts, so any 16-bit code can index it without a range check. A short is needed
    // because -1 must stay apart from the byte values 0 to 255.
    std::array<short, 65536> byteOf{};
    ReverseTable() {
        byteOf.fill(-1);
        for (int b = 0; b < 128; ++b)
            byteOf[b] = static_cast<short>(b);
        // For example, i = 64 holds U+0410, so byteOf[0x0410] becomes 0x80 + 64 = 0xC0, the
        // inverse of CharOf(0xC0).
        for (int i = 0; i < 128; ++i)
            byteOf[UpperHalf[i]] = static_cast<short>(0x80 + i);
    }
};

const ReverseTable& Reverse() {
    // Built on the first call and kept until the program ends, so callers may hold the reference
    // through a loop.
    static const ReverseTable table;
    return table;
}

// The part of the reverse table for the characters of two bytes of UTF-8 (U+0080..U+07FF, the
// Cyrillic letters among them), small enough to stay in the nearest cache.
struct TwoByteTable {
    std::array<short, 0x800> byteOf{};
    TwoByteTable() {
        std::copy_n(Reverse().byteOf.begin(), 0x800, byteOf.begin());
    }
};

const TwoByteTable& TwoBytes() {
    static const TwoByteTable table;
    return table;
}

} // namespace

char16_t CharOf(unsigned char byte) {
    return byte < 0x80 ? char16_t(byte) : UpperHalf[byte - 0x80];
}

// Works by 16-bit unit, so a surrogate pair becomes two "?" and the output keeps the length of the
// text.
qsizetype FromTextInto(QStringView text, std::span<char> out) {
    Q_ASSERT(std::size_t(text.size()) <= out.size());
    const auto& rev = Reverse().byteOf;
    char* at = out.data();
    qsizetype first = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const short b = rev[text[i].unicode()];
        // Tests the table's answer, not the byte written: a "?" that stands in the text itself has
        // a byte of its own and is not reported.
        if (b < 0 && first < 0)
            first = i;
        at[i] = b >= 0 ? static_cast<char>(b) : Unrepresentable;
    }
    return first;
}

qsizetype FromUtf8Into(QByteArrayView utf8, std::span<char> out, qsizetype& firstUnrepresentable) {
    Q_ASSERT(std::size_t(utf8.size()) <= out.size());
    const auto& rev = Reverse().byteOf;
    const auto& two = TwoBytes().byteOf;
    const auto* in = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* const end = in + utf8.size();
    char* const start = out.data();
    char* at = start;
    firstUnrepresentable = -1;
    const auto put = [&](short byte) {
        if (byte < 0 && firstUnrepresentable < 0)
            firstUnrepresentable = at - start;
        *at++ = byte >= 0 ? static_cast<char>(byte) : Unrepresentable;
    };
    while (in < end) {
        // Eight bytes of ASCII are eight characters, each its own byte.
        if (end - in >= 8) {
            std::uint64_t word;
            std::memcpy(&word, in, 8);
            if ((word & 0x8080808080808080U) == 0) {
                std::memcpy(at, &word, 8);
                at += 8;
                in += 8;
                continue;
            }
        }
        const int length = Utf8SequenceLength(in, end - in);
        switch (length) {
        case 1:
            *at++ = static_cast<char>(in[0]);
            break;
        case 2:
            put(two[(in[0] & 0x1F) << 6 | (in[1] & 0x3F)]);
            break;
        case 3:
            put(rev[(in[0] & 0x0F) << 12 | (in[1] & 0x3F) << 6 | (in[2] & 0x3F)]);
            break;
        case 4:
            // Beyond 16 bits, up to U+10FFFF: a pair of surrogates, neither of which has a byte.
            put(-1);
            put(-1);
            break;
        default:
            return -1;
        }
        in += length;
    }
    return at - start;
}

// The index of a replaced character is dropped here; a caller that must not lose text asks
// FirstUnrepresentable beforehand.
QByteArray FromText(QStringView text) {
    QByteArray bytes(text.size(), Qt::Uninitialized);
    FromTextInto(text, std::span(bytes.data(), std::size_t(bytes.size())));
    return bytes;
}

void ToTextInto(QByteArrayView bytes, std::span<char16_t> out) {
    Q_ASSERT(std::size_t(bytes.size()) <= out.size());
    char16_t* at = out.data();
    for (char b : bytes)
        *at++ = CharOf(static_cast<unsigned char>(b));
}

QString ToText(QByteArrayView bytes) {
    QString text(bytes.size(), Qt::Uninitialized);
    ToTextInto(bytes,
               std::span(reinterpret_cast<char16_t*>(text.data()), std::size_t(text.size())));
    return text;
}

const std::array<Utf8Bytes, 256>& Utf8Table() {
    // Every character of the table is below U+10000: one to three bytes of UTF-8.
    static const auto table = [] {
        // Value-initialised, so the bytes of Code and Mask beyond a character's length stay zero.
        std::array<Utf8Bytes, 256> t{};
        for (int b = 0; b < 256; ++b) {
            const char16_t ch = CharOf(static_cast<unsigned char>(b));
            unsigned char code[4] = {}, mask[4] = {};
            int length = 1;
            if (ch < 0x80) {
                code[0] = static_cast<unsigned char>(ch);
            } else if (ch < 0x800) {
                // U+0444 (byte 0xF4): 0x0444 >> 6 is 0x11, giving 0xD1, and the low six bits are
                // 0x04, giving 0x84.
                code[0] = static_cast<unsigned char>(0xC0 | (ch >> 6));
                code[1] = static_cast<unsigned char>(0x80 | (ch & 0x3F));
                length = 2;
            } else {
                // U+20AC (byte 0x88) splits into 0x2, 0x02 and 0x2C, giving E2 82 AC.
                code[0] = static_cast<unsigned char>(0xE0 | (ch >> 12));
                code[1] = static_cast<unsigned char>(0x80 | ((ch >> 6) & 0x3F));
                code[2] = static_cast<unsigned char>(0x80 | (ch & 0x3F));
                length = 3;
            }
            for (int i = 0; i < length; ++i)
                mask[i] = 0xFF;
            // Copied as memory rather than built by shifts, so storing the word puts the bytes
            // down in UTF-8 order on either endianness.
            std::memcpy(&t[b].Code, code, 4);
            std::memcpy(&t[b].Mask, mask, 4);
            t[b].Length = length;
        }
        return t;
    }();
    return table;
}

// The output can run ahead of the input, up to three bytes for one, so the two ranges must not
// overlap.
qsizetype ToUtf8Into(QByteArrayView bytes, char* out) {
    // Each byte's UTF-8 and its length packed into one word, so that a byte costs one lookup.
    static const auto packed = [] {
        std::array<std::uint64_t, 256> p{};
        for (int b = 0; b < 256; ++b)
            p[b] = Utf8Table()[b].Code | std::uint64_t(Utf8Table()[b].Length) << 32;
        return p;
    }();
    // Eight bytes of ASCII are copied as one word; otherwise four bytes are stored for every
    // character and the unused ones written over by the next.
    const auto put = [](char*& at, char b) {
        const std::uint64_t e = packed[static_cast<unsigned char>(b)];
        const auto code = static_cast<std::uint32_t>(e);
        // Four bytes are stored even when the character takes one. The last store can therefore
        // end beyond the returned length, which is why the room must come from Utf8Room and not
        // from the exact length.
        std::memcpy(at, &code, 4);
        at += e >> 32;
    };
    const char* in = bytes.data();
    const char* const end = in + bytes.size();
    char* const start = out;
    while (end - in >= 8) {
        std::uint64_t word;
        std::memcpy(&word, in, 8);
        // No top bit set means eight ASCII bytes, which are their own UTF-8. One higher byte sends
        // the whole group through the table, and the next group is tested afresh.
        if ((word & 0x8080808080808080U) == 0) {
            std::memcpy(out, &word, 8);
            out += 8;
        } else {
            for (int i = 0; i < 8; ++i)
                put(out, in[i]);
        }
        in += 8;
    }
    for (; in < end; ++in)
        put(out, *in);
    return out - start;
}

QByteArray ToUtf8(QByteArrayView bytes) {
    // Allocated for the worst case, then cut to the length really written; empty input gives an
    // empty array.
    QByteArray utf8(Utf8Room(bytes.size()), Qt::Uninitialized);
    utf8.truncate(ToUtf8Into(bytes, utf8.data()));
    return utf8;
}

qsizetype Utf8LengthBound(QByteArrayView bytes) {
    constexpr std::uint64_t Highs = 0x8080808080808080U;
    qsizetype extra = 0;
    qsizetype i = 0;
    for (; bytes.size() - i >= 8; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + i, 8);
        const std::uint64_t high = word & Highs;
        // The shift brings each byte's bit 6 under its top bit, so what remains marks the bytes
        // 0x80 to 0xBF. These count twice in the sum below, bytes from 0xC0 on once: 0xE0, 0x88
        // and six ASCII bytes add 1 + 2 = 3. Eight bytes add at most 16, so the sum cannot
        // overflow its byte.
        const std::uint64_t belowC0 = high & ~((word << 1) & Highs);
        // Each byte's top bit summed into the highest byte.
        extra += qsizetype((((high >> 7) + (belowC0 >> 7)) * 0x0101010101010101U) >> 56);
    }
    for (; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        // The same weights as in the loop above, for the last zero to seven bytes. 0xA8 (U+0401)
        // takes two bytes but is counted as three, so the result is a bound and not the length.
        extra += b >= 0xC0 ? 1 : b >= 0x80 ? 2 : 0;
    }
    return bytes.size() + extra;
}

qsizetype FirstUnrepresentable(QStringView text) {
    const auto& rev = Reverse().byteOf;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (rev[text[i].unicode()] < 0)
            return i;
    return -1;
}

} // namespace CodePage

namespace CodePage {
QString Describe(char32_t ch) {
    // At least four hex digits, padded with zeros; a longer code keeps all of its digits.
    const QString code = QStringLiteral("U+%1").arg(uint(ch), 4, 16, QLatin1Char('0')).toUpper();
    if (QChar::isPrint(ch) && !QChar::isSurrogate(ch))
        return QStringLiteral("«%1» (%2)").arg(QString::fromUcs4(&ch, 1), code);
    return code;
}

// The index must lie inside the text, so the -1 of FirstUnrepresentable has to be handled before
// calling. An index on the second half of a pair names that half alone.
QString DescribeAt(QStringView text, qsizetype at) {
    const QChar first = text[at];
    if (first.isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate())
        return Describe(QChar::surrogateToUcs4(first, text[at + 1]));
    return Describe(first.unicode());
}
} // namespace CodePage
