// SPDX-License-Identifier: GPL-3.0-or-later
// A long line in the program's fixed-width font is placed by adding up its characters' widths,
// and only the part in the window is laid out. Every place must be where a layout of the whole
// line (the one every short line gets) puts it: the x of each character, the character under a
// point and under a click, the scrolling, the scroll width and the pixels, with tabs, blobs of
// control characters and Cyrillic, before and after edits. Far along a line of megabytes, where
// that layout's single-precision x no longer holds a pixel, each place is exact.
#include "app/TextBox.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QRandomGenerator>
#include <QTest>

#include <string>
#include <vector>

namespace {

using Sci = QsciScintillaBase;

// Every kind of character that is placed differently: ASCII, two- and three-byte characters,
// tabs after text of other widths, blobs (NUL, SOH, U+0098, bytes that are not UTF-8: one that
// never is, a first byte of two without its second, U+2028) and runs without a space, which a
// layout of the whole line cuts at other places.
std::string MixedLine(int bytes, quint32 seed) {
    static const std::string Pieces[] = {
        "привет ", "word ", "\t", "a\tbc\t", std::string("\0", 1), "\x01", "\xc2\x98", "\xff",
        "\xd0", "\xe2\x80\x94", "\xe2\x80\xa6 ", "\xe2\x84\x96", "«ёЁ» ", "\xe2\x80\xa8",
        "x=1;y=[2]",
    };
    QRandomGenerator random(seed);
    // Not starting with a blank: the indentation guides draw nothing in the line.
    std::string line = "Начало ";
    while (int(line.size()) < bytes) {
        if (random.bounded(30) == 0)
            line += std::string(size_t(random.bounded(50, 400)), 'x');
        else
            line += Pieces[random.bounded(int(std::size(Pieces)))];
    }
    return line;
}

class LongLinePlaces : public ::testing::TestWithParam<qreal> {
  protected:
    void SetUp() override {
        box_.SetFontFace(QStringLiteral("Courier New"), GetParam());
        box_.resize(700, 90);
        box_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box_));
        box_.SendScintilla(Sci::SCI_SETCARETPERIOD, 0UL);
        box_.SendScintilla(Sci::SCI_SETSCROLLWIDTHTRACKING, 1UL);
        box_.setFocus(); // the selection shows while the box has the focus
    }

    void Load(const std::string& text) {
        box_.LoadUtf8(QByteArrayView(text.data(), qsizetype(text.size())));
    }

    long Send(unsigned int message, unsigned long w = 0, long l = 0) {
        return box_.SendScintilla(message, w, l);
    }

    long Length() { return Send(Sci::SCI_GETLENGTH); }

    // The start of the character at or before position.
    long CharacterAt(long position) { return Send(Sci::SCI_POSITIONBEFORE, position + 1); }

    // A layout of the whole line, as a short line gets: indentation guides, which draw nothing
    // in a line that starts with a letter, keep a line from being placed by counting.
    void LaidOutWhole(bool whole) {
        Send(Sci::SCI_SETINDENTATIONGUIDES, whole ? Sci::SC_IV_LOOKBOTH : Sci::SC_IV_NONE);
    }

    QImage Picture() { return box_.viewport()->grab().toImage(); }

    struct View {
        long xOffset;
        long anchor;
        long caret;
    };

    // What the component shows and answers in each view, and its x of every place.
    struct Shown {
        std::vector<long> x;
        std::vector<long> hits;
        std::vector<long> clicked;
        std::vector<QImage> pictures;
        long scrollWidth = 0;
        bool operator==(const Shown&) const = default;
    };

    Shown Show(const std::vector<View>& views) {
        Shown shown;
        Send(Sci::SCI_SETSCROLLWIDTH, 1);
        Send(Sci::SCI_SETXOFFSET, 0);
        Picture();
        const long length = Length();
        for (long p = 0; p <= length; ++p)
            shown.x.push_back(Send(Sci::SCI_POINTXFROMPOSITION, 0, p));
        for (const View& view : views) {
            Send(Sci::SCI_SETSEL, view.anchor, view.caret);
            Send(Sci::SCI_SETXOFFSET, view.xOffset);
            shown.pictures.push_back(Picture());
            const int y = box_.viewport()->height() / 4;
            for (int x = -3; x < box_.viewport()->width() + 3; x += 2) {
                shown.hits.push_back(Send(Sci::SCI_CHARPOSITIONFROMPOINT, x, y));
                shown.hits.push_back(Send(Sci::SCI_POSITIONFROMPOINT, x, y));
                shown.hits.push_back(Send(Sci::SCI_POSITIONFROMPOINTCLOSE, x, y));
            }
            for (int x = 1; x < box_.viewport()->width(); x += 23) {
                QTest::mouseClick(box_.viewport(), Qt::LeftButton, {}, QPoint(x, y));
                shown.clicked.push_back(Send(Sci::SCI_GETCURRENTPOS));
                shown.clicked.push_back(Send(Sci::SCI_GETXOFFSET));
                Send(Sci::SCI_SETXOFFSET, view.xOffset);
            }
        }
        Send(Sci::SCI_SETXOFFSET, 0);
        Picture();
        shown.scrollWidth = Send(Sci::SCI_GETSCROLLWIDTH);
        return shown;
    }

    // Views across the line: its start, its end and places between, each with a selection
    // that starts or ends outside the window, or none.
    std::vector<View> Views() {
        const long length = Length();
        const long width = Send(Sci::SCI_POINTXFROMPOSITION, 0, length) -
                           Send(Sci::SCI_POINTXFROMPOSITION, 0, 0);
        std::vector<View> views;
        for (const long x : {0L, width / 3 + 5, width / 2 - 333, width - 650, width - 200}) {
            Send(Sci::SCI_SETXOFFSET, std::max(0L, x));
            const long at = CharacterAt(Send(Sci::SCI_CHARPOSITIONFROMPOINT, 300, 5));
            views.push_back({std::max(0L, x), at, at});
        }
        views[1].anchor = 0;
        views[2].anchor = CharacterAt(length / 2 + 50);
        views[2].caret = CharacterAt(length / 2 - 3000);
        views[3].anchor = CharacterAt(length - 40);
        views[3].caret = length;
        views[4].anchor = length;
        views[4].caret = CharacterAt(length - 700);
        return views;
    }

    void ExpectPlacedAsWhole() {
        const std::vector<View> views = Views();
        const Shown counted = Show(views);
        LaidOutWhole(true);
        const Shown whole = Show(views);
        LaidOutWhole(false);
        EXPECT_EQ(counted.x, whole.x);
        EXPECT_EQ(counted.hits, whole.hits);
        EXPECT_EQ(counted.clicked, whole.clicked);
        EXPECT_EQ(counted.scrollWidth, whole.scrollWidth);
        ASSERT_EQ(counted.pictures.size(), whole.pictures.size());
        for (size_t v = 0; v < counted.pictures.size(); ++v)
            EXPECT_EQ(counted.pictures[v], whole.pictures[v]) << "view " << v;
    }

    TextBox box_;
};

TEST_P(LongLinePlaces, EveryPlaceIsWhereALayoutOfTheWholeLinePutsIt) {
    // Some 7 000 characters in three blocks of the count: the whole line's x and their sums stay
    // below 2^18 pixels, where single precision holds them exactly, so both must agree exactly. Each edit is followed by the same comparison.
    struct Edit {
        const char* name;
        long (*at)(long length);
        std::string text;
        long deleted;
    };
    const Edit edits[] = {
        {"nothing yet", [](long) { return 0L; }, "", 0},
        {"a tab in the middle", [](long n) { return n / 2; }, "\t", 0},
        {"a blob near the start", [](long) { return 30L; }, std::string("\0", 1), 0},
        {"a block across kept blocks deleted", [](long n) { return n / 3; }, "", 2500},
        {"a letter at the start", [](long) { return 0L; }, "Я", 0},
        {"a word at the end", [](long n) { return n; }, "слово\tword", 0},
        {"a byte that is not UTF-8", [](long n) { return n - 5000; }, "\xfe", 0},
        {"the last character deleted", [](long n) { return n - 1; }, "", 1},
        {"a pasted block", [](long n) { return n / 4; }, MixedLine(2000, 7), 0},
        // A character that may take another width among others: the line is laid out whole.
        {"a combining mark", [](long n) { return n / 2; }, "e\xcc\x81", 0},
    };
    Load(MixedLine(9 * 1024, 3));
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.name);
        const long at = CharacterAt(edit.at(Length()));
        if (edit.deleted > 0) {
            Send(Sci::SCI_DELETERANGE, at, CharacterAt(at + edit.deleted) - at);
        } else if (!edit.text.empty()) {
            Send(Sci::SCI_SETTARGETRANGE, at, at);
            box_.SendScintilla(Sci::SCI_REPLACETARGET, edit.text.size(), edit.text.data());
        }
        ExpectPlacedAsWhole();
    }
}

TEST_P(LongLinePlaces, FarAlongAMegabyteLineEveryPlaceIsAsNearItsStart) {
    // The same 64 characters over and over, 2.5 million characters: every 64 characters the x
    // is a whole number of pixels again, so a view deep in the line must show and answer
    // exactly what the view as many whole repeats nearer the start shows, shifted by them.
    std::string pattern;
    while (pattern.size() < 64 * 2)
        pattern += "Съешь ещё этих булок, word ";
    // 64 characters of one or two bytes, no tab: all of one width.
    std::string repeat;
    int characters = 0;
    for (size_t i = 0; characters < 64; ++characters) {
        const size_t bytes = (static_cast<unsigned char>(pattern[i]) < 0x80) ? 1 : 2;
        repeat += pattern.substr(i, bytes);
        i += bytes;
    }
    const int repeats = 40000;
    std::string line;
    for (int r = 0; r < repeats; ++r)
        line += repeat;
    Load(line);
    const long repeatBytes = long(repeat.size());
    Send(Sci::SCI_SETXOFFSET, 0);
    Picture();
    const long repeatWidth =
        Send(Sci::SCI_POINTXFROMPOSITION, 0, repeatBytes) - Send(Sci::SCI_POINTXFROMPOSITION, 0, 0);
    const auto answers = [this](long xOffset, long caret) {
        Send(Sci::SCI_SETSEL, caret, caret);
        Send(Sci::SCI_SETXOFFSET, xOffset);
        std::vector<long> answered;
        for (long p = caret - 200; p <= caret + 200; ++p)
            answered.push_back(Send(Sci::SCI_POINTXFROMPOSITION, 0, p));
        for (int x = 0; x < box_.viewport()->width(); x += 3)
            answered.push_back(Send(Sci::SCI_CHARPOSITIONFROMPOINT, x, 5) - caret);
        return std::make_pair(answered, Picture());
    };
    const long nearCaret = 3 * repeatBytes + 17;
    const auto nearStart = answers(3 * repeatWidth + 40, nearCaret);
    for (const long deep : {20000L, 39000L, long(repeats) - 10}) {
        SCOPED_TRACE(deep);
        const auto far = answers((deep + 3) * repeatWidth + 40, nearCaret + deep * repeatBytes);
        EXPECT_EQ(nearStart.first, far.first);
        EXPECT_EQ(nearStart.second, far.second);
    }
    Send(Sci::SCI_SETSCROLLWIDTH, 1);
    Send(Sci::SCI_SETXOFFSET, 0);
    Picture();
    EXPECT_EQ(Send(Sci::SCI_GETSCROLLWIDTH), repeats * repeatWidth);
}

TEST_P(LongLinePlaces, ALineLaidOutWholeForACharacterIsCountedAgainOnceItGoes) {
    // 200 000 letters of one width: every 64 of them the counted x is a whole number of pixels
    // again, so the x of 198 400 letters is exactly 31 times that of 6 400. A layout of the whole
    // line sums in single precision and is pixels off by then.
    const std::string start = "Start ";
    Load(start + std::string(200000, 'x'));
    const long from = long(start.size());
    const auto counted = [&] {
        Send(Sci::SCI_SETXOFFSET, 0);
        const long x0 = Send(Sci::SCI_POINTXFROMPOSITION, 0, from);
        const long step = Send(Sci::SCI_POINTXFROMPOSITION, 0, from + 6400) - x0;
        return Send(Sci::SCI_POINTXFROMPOSITION, 0, from + 198400) - x0 == 31 * step;
    };
    Picture();
    ASSERT_TRUE(counted());
    // A combining mark takes the line off the grid; deleting it, or undoing it, brings it back.
    const std::string mark = "e\xcc\x81";
    Send(Sci::SCI_SETTARGETRANGE, 100, 100);
    box_.SendScintilla(Sci::SCI_REPLACETARGET, mark.size(), mark.data());
    Picture();
    Send(Sci::SCI_DELETERANGE, 100, long(mark.size()));
    Picture();
    EXPECT_TRUE(counted()) << "after the mark was deleted";
    // Edits before the mark move it; one that deletes only text before it keeps the line whole
    // until the mark itself goes.
    Send(Sci::SCI_SETTARGETRANGE, 300, 300);
    box_.SendScintilla(Sci::SCI_REPLACETARGET, mark.size(), mark.data());
    Picture();
    Send(Sci::SCI_INSERTTEXT, 20, reinterpret_cast<long>("abc"));
    Send(Sci::SCI_DELETERANGE, 10, 2);
    Picture();
    Send(Sci::SCI_UNDO);
    Send(Sci::SCI_UNDO);
    Send(Sci::SCI_UNDO);
    Picture();
    EXPECT_EQ(Send(Sci::SCI_GETLENGTH), long(start.size()) + 200000);
    EXPECT_TRUE(counted()) << "after the mark's insertion was undone";
}

// The program's size, and a smaller one with other fractions of a pixel.
INSTANTIATE_TEST_SUITE_P(Sizes, LongLinePlaces, ::testing::Values(14.25, 10.0));

} // namespace
