// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/core/CodePage.h"
#include "support/DocumentText.h"
#include "support/Files.h"

#include <gtest/gtest.h>

#include <QSet>

// Checks the code page as a one-to-one table between the 256 bytes and 256 16-bit characters, then
// what is built on that table. Bytes go to text and back first, a few rows are compared with fixed
// values, and a sweep over all 16-bit codes shows that nothing else has a byte. The later tests
// cover how a character is named in words and how code-page bytes become UTF-8. No test keeps
// state for another, so they can run in any order.
TEST(CodePage, EveryByteRoundTripsThroughItsCharacter) {
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    const QString text = CodePage::ToText(all);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(CodePage::FromText(text), all);
    EXPECT_EQ(CodePage::FirstUnrepresentable(text), -1);
}

// Round trips alone would pass with two characters swapped in the table; these fixed rows would
// not. Windows-1251 assigns no character to 0x98, and here it stands for U+0098, so that every
// byte has a character to come back from.
TEST(CodePage, KnownCharactersOfTheTable) {
    // A few fixed points of Windows-1251, written out rather than derived.
    struct Row {
        unsigned char byte;
        char16_t ch;
    } rows[] = {{0x00, 0x0000}, {0x41, u'A'},   {0x7F, 0x007F}, {0x80, u'Ђ'},
                {0x88, u'€'},   {0x98, 0x0098}, {0xA8, u'Ё'},   {0xB8, u'ё'},
                {0xB9, u'№'},   {0xC0, u'А'},   {0xDF, u'Я'},   {0xE0, u'а'},
                {0xFF, u'я'},   {0xA0, 0x00A0}, {0x96, 0x2013}, {0xAD, 0x00AD}};
    for (const Row& row : rows) {
        EXPECT_EQ(CodePage::CharOf(row.byte), row.ch) << int(row.byte);
        EXPECT_EQ(CodePage::FromText(QString(QChar(row.ch))), QByteArray(1, char(row.byte)));
    }
}

// Two bytes sharing a character would leave the set smaller than 256, and one of them could not
// survive a round trip.
TEST(CodePage, TheTableIsOneToOne) {
    QSet<char16_t> seen;
    for (int b = 0; b < 256; ++b)
        seen.insert(CodePage::CharOf(static_cast<unsigned char>(b)));
    EXPECT_EQ(seen.size(), 256);
}

TEST(CodePage, CharactersOutsideTheCodePageBecomeQuestionMarks) {
    const QString text = QStringLiteral("aЖ\u4E2D\u00E9b");
    EXPECT_EQ(CodePage::FromText(text), QByteArray("a\xC6??b"));
    // The index counts 16-bit characters: "a" is 0, "Ж" is 1, and U+4E2D at 2 is the first without
    // a byte.
    EXPECT_EQ(CodePage::FirstUnrepresentable(text), 2);
    EXPECT_FALSE(CodePageHolds(u'\u00E9'));
    EXPECT_TRUE(CodePageHolds(u'Ж'));
    // A character outside the 16-bit range is two characters, each becoming "?".
    EXPECT_EQ(CodePage::FromText(QString::fromUcs4(U"\U0001F600")), QByteArray("??"));
}

TEST(CodePage, EverySixteenBitCharacterHasItsByteOrBecomesAQuestionMark) {
    int held = 0;
    for (int code = 0; code < 65536; ++code) {
        const char16_t ch = char16_t(code);
        const QStringView text(&ch, 1);
        const QByteArray bytes = CodePage::FromText(text);
        ASSERT_EQ(bytes.size(), 1);
        if (CodePageHolds(ch)) {
            ++held;
            EXPECT_EQ(CodePage::CharOf(static_cast<unsigned char>(bytes[0])), ch) << code;
            EXPECT_EQ(CodePage::FirstUnrepresentable(text), -1) << code;
        } else {
            // A "?" in the bytes is not proof of a loss, since a real question mark gives the same
            // byte; FirstUnrepresentable tells the two apart.
            EXPECT_EQ(bytes[0], CodePage::Unrepresentable) << code;
            EXPECT_EQ(CodePage::FirstUnrepresentable(text), 0) << code;
        }
    }
    // Each held character came back from its own byte, so 256 of them use up the whole table.
    EXPECT_EQ(held, 256);
}

TEST(CodePage, DescribeNamesPrintableCharactersAndCodesOtherwise) {
    EXPECT_EQ(CodePage::Describe(u'\u4E2D'), QStringLiteral("«\u4E2D» (U+4E2D)"));
    EXPECT_EQ(CodePage::Describe(u'\u0001'), QStringLiteral("U+0001"));
}

// U+1F600 is stored as D83D DE00 and must be named whole, while a half without its partner is
// named by its own code, without reading past the end of the text.
TEST(CodePage, DescribeAtTakesASurrogatePairAsOneCharacter) {
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    struct Row {
        const char* name;
        QString text;
        qsizetype at;
        QString named;
    } rows[] = {
        {"16-bit character", QStringLiteral("a\u4E2D"), 1, QStringLiteral("«\u4E2D» (U+4E2D)")},
        {"pair", QStringLiteral("a") + emoji, 1,
         QStringLiteral("«") + emoji + QStringLiteral("» (U+1F600)")},
        {"pair at the start", emoji + QStringLiteral("b"), 0,
         QStringLiteral("«") + emoji + QStringLiteral("» (U+1F600)")},
        {"high half at the end", QStringLiteral("a") + QChar(0xD83D), 1, QStringLiteral("U+D83D")},
        {"high half before a letter", QString(QChar(0xD83D)) + QStringLiteral("x"), 0,
         QStringLiteral("U+D83D")},
        {"lone low half", QString(QChar(0xDE00)) + QStringLiteral("x"), 0,
         QStringLiteral("U+DE00")},
        {"unprintable beyond 16 bits", QString::fromUcs4(U"\U0010FFFF"), 0,
         QStringLiteral("U+10FFFF")},
    };
    for (const Row& row : rows)
        EXPECT_EQ(CodePage::DescribeAt(row.text, row.at), row.named) << row.name;
}

TEST(CodePage, ToUtf8IsTheUtf8OfTheText) {
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    // The last sample mixes lengths: 0xC6 and 0x98 take two UTF-8 bytes each, 0x88 (the euro sign)
    // takes three, the rest one.
    for (const QByteArray& bytes : {QByteArray(), all, QByteArray("a\xc6\x98\x88\r\n")})
        EXPECT_EQ(CodePage::ToUtf8(bytes), CodePage::ToText(bytes).toUtf8());
}

// The room a document is given for a file's UTF-8 is never short of it, and close to it.
TEST(CodePage, TheUtf8LengthBoundHoldsForEveryByteAtEveryPlaceInAWord) {
    for (int b = 0; b < 256; ++b) {
        // Seventeen bytes are two 8-byte words and one left over, so the odd byte visits every
        // place in a word and the tail.
        for (int at = 0; at < 17; ++at) {
            QByteArray bytes(17, 'a');
            bytes[at] = char(b);
            const qsizetype utf8 = CodePage::ToUtf8(bytes).size();
            const qsizetype bound = CodePage::Utf8LengthBound(bytes);
            EXPECT_GE(bound, utf8) << "byte " << b << " at " << at;
            // With 0x88 among sixteen "a" the UTF-8 is 19 bytes, so the bound may be 19 or 20.
            EXPECT_LE(bound, utf8 + 1) << "byte " << b << " at " << at;
        }
    }
}
