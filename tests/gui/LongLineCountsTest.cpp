// SPDX-License-Identifier: GPL-3.0-or-later
// Positions deep in a line hundreds of kilobytes long, in 16-bit characters for the program and
// in characters for a screen reader: the editor component counts them from marks it keeps along
// the line and forgets after an edit. Every answer must be the one that counting a character at
// a time from the line's start gives, through every kind of edit.
#include "app/TextBox.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QRandomGenerator>

#include <functional>
#include <string>
#include <vector>

namespace {

using Sci = QsciScintillaBase;

// Russian and Latin words, tabs, control characters (NUL, SOH, U+0098), three- and four-byte
// characters: every width of UTF-8, and of UTF-16, in one line.
QString LongLine(QRandomGenerator& random, int characters) {
    static const QString Pieces[] = {
        QStringLiteral("привет "), QStringLiteral("word "), QStringLiteral("\t"),
        QString(QChar(0)),         QStringLiteral("\x01"),  QString(QChar(0x98)),
        QStringLiteral("中"),      QStringLiteral("😀"),    QStringLiteral("ёЁ, "),
    };
    QString line;
    while (line.size() < characters)
        line += Pieces[random.bounded(int(std::size(Pieces)))];
    return line;
}

bool InsidePair(const QString& text, qsizetype at) {
    return at > 0 && at < text.size() && text[at].isLowSurrogate();
}

// The characters (a surrogate pair is one) before each 16-bit position: the slow count.
std::vector<qsizetype> CharactersBefore(const QString& text) {
    std::vector<qsizetype> before(std::size_t(text.size()) + 1, 0);
    for (qsizetype i = 0; i < text.size(); ++i)
        before[std::size_t(i) + 1] = before[std::size_t(i)] + (InsidePair(text, i + 1) ? 0 : 1);
    return before;
}

// Positions to ask about: both ends, around every 4 KiB of the text's UTF-8 (where the marks
// lie) and around `near`, and some anywhere.
std::vector<qsizetype> Probes(const QString& text, qsizetype near, QRandomGenerator& random) {
    std::vector<qsizetype> probes = {0, text.size()};
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype width = QStringView(text).sliced(i, 1).toUtf8().size();
        if ((bytes + width) / 4096 != bytes / 4096 && random.bounded(4) == 0)
            for (qsizetype d = -2; d <= 2; ++d)
                probes.push_back(std::clamp<qsizetype>(i + d, 0, text.size()));
        bytes += text[i].isHighSurrogate() ? 4 : width;
        if (text[i].isHighSurrogate())
            ++i;
    }
    for (qsizetype d = -3; d <= 3; ++d)
        probes.push_back(std::clamp<qsizetype>(near + d, 0, text.size()));
    for (int k = 0; k < 40; ++k)
        probes.push_back(random.bounded(int(text.size()) + 1));
    std::erase_if(probes, [&](qsizetype p) { return InsidePair(text, p); });
    return probes;
}

struct Edit {
    const char* name;
    // Makes the edit on the text and the box alike; returns where it was made.
    std::function<qsizetype(QString&, TextBox&, QRandomGenerator&)> make;
};

qsizetype Replace(QString& text, TextBox& box, qsizetype at, qsizetype length,
                  const QString& with) {
    box.SetSelStart(int(at));
    box.SetSelLength(int(length));
    box.SetSelText(with);
    text.replace(at, length, with);
    return at;
}

qsizetype Anywhere(const QString& text, QRandomGenerator& random, qsizetype from, qsizetype to) {
    qsizetype at = from + random.bounded(int(to - from));
    return InsidePair(text, at) ? at - 1 : at;
}

} // namespace

TEST(LongLineCounts, EveryPositionIsTheOneCountedFromTheLinesStart) {
    QRandomGenerator random(28);
    const QString first = QStringLiteral("Первая строка\r\n");
    const qsizetype lineStart = first.size();
    QString text = first + LongLine(random, 150000) + QStringLiteral("\r\nпоследняя");
    const auto lineEnd = [&] { return text.lastIndexOf(u'\r'); };
    TextBox box;
    box.LoadText(text);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&box);
    ASSERT_NE(accessible, nullptr);
    QAccessibleTextInterface* reader = accessible->textInterface();
    ASSERT_NE(reader, nullptr);

    const std::vector<Edit> edits = {
        {"none", [](QString&, TextBox&, QRandomGenerator&) { return qsizetype(0); }},
        {"a letter in the middle",
         [&](QString& t, TextBox& b, QRandomGenerator& r) {
             return Replace(t, b, Anywhere(t, r, lineStart + 40000, lineEnd() - 40000), 0,
                            QStringLiteral("ж"));
         }},
        {"a four-byte character near the line's start",
         [&](QString& t, TextBox& b, QRandomGenerator& r) {
             return Replace(t, b, Anywhere(t, r, lineStart, lineStart + 5000), 0,
                            QStringLiteral("😀"));
         }},
        {"typed at the line's end",
         [&](QString& t, TextBox& b, QRandomGenerator&) {
             return Replace(t, b, lineEnd(), 0, QStringLiteral("ab\tв"));
         }},
        {"a deletion of 20 000 characters",
         [&](QString& t, TextBox& b, QRandomGenerator& r) {
             const qsizetype at = Anywhere(t, r, lineStart, lineEnd() - 30000);
             const qsizetype length = InsidePair(t, at + 20000) ? 20001 : 20000;
             return Replace(t, b, at, length, QString());
         }},
        {"a paste of 30 000 characters",
         [&](QString& t, TextBox& b, QRandomGenerator& r) {
             return Replace(t, b, Anywhere(t, r, lineStart, lineEnd()), 0, LongLine(r, 30000));
         }},
        {"a character in the line before",
         [&](QString& t, TextBox& b, QRandomGenerator&) {
             return Replace(t, b, 2, 0, QStringLiteral("\x01"));
         }},
        {"undone",
         [&](QString& t, TextBox& b, QRandomGenerator&) {
             b.undo();
             t = b.Text();
             return lineStart;
         }},
        {"redone",
         [&](QString& t, TextBox& b, QRandomGenerator&) {
             b.redo();
             t = b.Text();
             return lineStart;
         }},
    };
    for (int round = 0; round < 2; ++round) {
        for (const Edit& edit : edits) {
            SCOPED_TRACE(edit.name);
            const qsizetype near = edit.make(text, box, random);
            ASSERT_EQ(box.Text(), text);
            const std::vector<qsizetype> before = CharactersBefore(text);
            ASSERT_EQ(box.TextLength(), text.size());
            ASSERT_EQ(reader->characterCount(), before.back());
            for (const qsizetype p : Probes(text, near, random)) {
                SCOPED_TRACE(p);
                const qsizetype characters = before[std::size_t(p)];
                box.SetSelStart(int(p));
                ASSERT_EQ(box.SelStart(), p);
                ASSERT_EQ(reader->cursorPosition(), characters);
                reader->setCursorPosition(int(characters));
                ASSERT_EQ(box.SelStart(), p);
                if (p < text.size() && text[p] != u'\r' && text[p] != u'\n') {
                    int start = -1;
                    int end = -1;
                    const QString character =
                        reader->textAtOffset(int(characters), QAccessible::CharBoundary, &start, &end);
                    ASSERT_EQ(start, characters);
                    ASSERT_EQ(end, characters + 1);
                    ASSERT_EQ(character, text.mid(p, text[p].isHighSurrogate() ? 2 : 1));
                }
            }
            // Select all, as "Выделить все" does, and a selection from deep in the line.
            box.SetSelStart(0);
            box.SetSelLength(int(box.TextLength()));
            ASSERT_EQ(box.SelLength(), text.size());
            const qsizetype from = Anywhere(text, random, lineStart + 1, lineEnd());
            const qsizetype length = std::min<qsizetype>(50000, lineEnd() - from);
            box.SetSelStart(int(from));
            box.SetSelLength(int(length));
            ASSERT_EQ(box.SelText(), text.mid(from, length));
        }
    }
}

namespace {

// The places a walk a character at a time from `start` arrives, stepping one character at a
// time through the editor's own step, which takes no marks: the slow count of any bytes.
std::vector<long> Walk(const TextBox& box, long start, long end) {
    std::vector<long> places = {start};
    while (places.back() < end)
        places.push_back(box.SendScintilla(Sci::SCI_POSITIONRELATIVE,
                                           static_cast<unsigned long>(places.back()), 1L));
    return places;
}

} // namespace

TEST(LongLineCounts, AnyBytesCountAsTheWalkFromTheLinesStart) {
    // Invalid UTF-8 too: lone trail bytes, cut and overlong sequences, surrogates, bytes that
    // never begin a character, U+FFFE.
    static const std::string Pieces[] = {
        "abc ",           "\xd0\xb6",         "\xe4\xb8\xad", "\xf0\x9f\x98\x80",
        "\x80",           "\xbf\xbf",         "\xd0",         "\xe4\xb8",
        "\xf0\x9f\x98",   "\xc0\x80",         "\xed\xa0\x80", "\xf8\x88\x80\x80\x80",
        "\xef\xbf\xbe",   "\t",               std::string(1, '\0'),
    };
    QRandomGenerator random(2026);
    std::string bytes = "first\n";
    while (bytes.size() < 120000)
        bytes += Pieces[random.bounded(int(std::size(Pieces)))];
    TextBox box;
    box.LoadUtf8(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    const long lineStart = 6;
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        if (round > 0) {
            // An edit somewhere in the line: a piece in, or a few bytes out.
            const long length = box.SendScintilla(Sci::SCI_GETLENGTH);
            const long at = lineStart + random.bounded(int(length - lineStart - 8));
            if (round % 2) {
                const std::string& piece = Pieces[random.bounded(int(std::size(Pieces)))];
                box.SendScintilla(Sci::SCI_SETTARGETRANGE, static_cast<unsigned long>(at), at);
                box.SendScintilla(Sci::SCI_REPLACETARGET, static_cast<unsigned long>(piece.size()),
                                  piece.data());
            } else {
                box.SendScintilla(Sci::SCI_DELETERANGE, static_cast<unsigned long>(at), 3L);
            }
        }
        const long length = box.SendScintilla(Sci::SCI_GETLENGTH);
        const std::vector<long> walk = Walk(box, lineStart, length);
        std::vector<long> units = {0};
        for (std::size_t k = 1; k < walk.size(); ++k)
            units.push_back(units.back() + (walk[k] - walk[k - 1] > 3 ? 2 : 1));
        for (int probe = 0; probe < 300; ++probe) {
            const std::size_t k = probe == 0 ? walk.size() - 1 : random.bounded(int(walk.size()));
            SCOPED_TRACE(walk[k]);
            ASSERT_EQ(box.SendScintilla(Sci::SCI_COUNTCHARACTERS, lineStart, walk[k]), long(k));
            ASSERT_EQ(box.SendScintilla(Sci::SCI_COUNTCODEUNITS, lineStart, walk[k]), units[k]);
            ASSERT_EQ(box.SendScintilla(Sci::SCI_POSITIONRELATIVE, lineStart, long(k)), walk[k]);
            ASSERT_EQ(box.SendScintilla(Sci::SCI_POSITIONRELATIVECODEUNITS, lineStart, units[k]),
                      walk[k]);
            // From one place deep in the line to another.
            const std::size_t j = random.bounded(int(walk.size()));
            const std::size_t low = std::min(k, j);
            const std::size_t high = std::max(k, j);
            ASSERT_EQ(box.SendScintilla(Sci::SCI_COUNTCHARACTERS,
                                        static_cast<unsigned long>(walk[low]), walk[high]),
                      long(high - low));
        }
    }
}
