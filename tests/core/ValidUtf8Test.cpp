// SPDX-License-Identifier: GPL-3.0-or-later
// The fast check of UTF-8 must judge every text as Qt's own check does: Paste takes a text it
// finds valid as it is, and has Qt read any other text.
#include "app/core/ValidUtf8.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QRandomGenerator>

#include <vector>

namespace {

// The bytes where the rules change: ASCII and its ends, the edges of the trail bytes' ranges
// that E0, ED, F0 and F4 allow, the leads at each end of their ranges, and bytes that start
// nothing.
const unsigned char Edges[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1,
                               0xC2, 0xDF, 0xE0, 0xE1, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};

void ExpectJudgedAsQtJudges(const QByteArray& bytes) {
    ASSERT_EQ(IsValidUtf8(bytes), QByteArrayView(bytes).isValidUtf8())
        << bytes.toHex().toStdString();
}

} // namespace

TEST(ValidUtf8, EveryShortTextIsJudgedAsQtJudgesIt) {
    // Every text of up to four of those bytes, after ASCII of each length that puts it at each
    // place of an eight-byte word, and before ASCII that fills a word after it.
    std::vector<QByteArray> shorts = {QByteArray()};
    for (std::size_t from = 0, length = 0; length < 4; ++length) {
        const std::size_t to = shorts.size();
        for (std::size_t i = from; i < to; ++i)
            for (const unsigned char byte : Edges)
                shorts.push_back(shorts[i] + char(byte));
        from = to;
    }
    for (const QByteArray& text : shorts) {
        for (int run = 0; run <= 8; run += (text.size() == 4 ? 3 : 1)) {
            ASSERT_NO_FATAL_FAILURE(ExpectJudgedAsQtJudges(QByteArray(run, 'a') + text));
            ASSERT_NO_FATAL_FAILURE(
                ExpectJudgedAsQtJudges(QByteArray(run, 'a') + text + "abcdefgh"));
        }
    }
}

TEST(ValidUtf8, RandomTextsAreJudgedAsQtJudgesThem) {
    // Mostly valid characters of every length, with now and then a byte of any value.
    QRandomGenerator random(11);
    const char32_t characters[] = {U'a',      U'ж', U'ё',          U'…',      U'€',     U'\uFFFD',
                                   U'\uFFFF', U'😀', U'\U0010FFFF', U'\u0800', U'\u07FF'};
    for (int round = 0; round < 20000; ++round) {
        QByteArray text;
        const int count = int(random.bounded(40));
        for (int c = 0; c < count; ++c) {
            if (random.bounded(25) == 0)
                text += char(random.bounded(256));
            else
                text +=
                    QString::fromUcs4(&characters[random.bounded(int(std::size(characters)))], 1)
                        .toUtf8();
        }
        ASSERT_NO_FATAL_FAILURE(ExpectJudgedAsQtJudges(text)) << round;
    }
}
