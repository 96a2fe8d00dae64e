// SPDX-License-Identifier: GPL-3.0-or-later
// A line without line breaks, hundreds of kilobytes long: the editor component lays it out again
// only from before an edit and draws only the part in the window. What it shows must be what a
// layout of the whole line, drawn from the line's start, shows: the x of every character, the
// character under a point, the horizontal scrolling and the pixels.
#include "app/TextBox.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QRandomGenerator>
#include <QTest>

#include <string>
#include <vector>

namespace {

using Sci = QsciScintillaBase;

// Russian and Latin words with spaces, a tab now and then, control characters shown as
// labelled blocks (NUL, SOH, U+0098) and runs without a space, as minified or logged text has.
std::string LineOfWords(int bytes, quint32 seed, bool withControls) {
    static const char* const Words[] = {"привет",  "мир",   "документ", "строка",
                                        "YRN",     "Linux", "e-mail",   "2026,",
                                        "отчёта.", "за",    "квартал",  "abc.def/g?h=1&k=2;m=[3]"};
    QRandomGenerator random(seed);
    std::string line;
    while (int(line.size()) < bytes) {
        const int kind = random.bounded(40);
        if (kind == 0)
            line += '\t';
        else if (kind == 1 && withControls)
            line += std::string("\0", 1);
        else if (kind == 2 && withControls)
            line += "\x01\xc2\x98";
        else if (kind == 3)
            line += std::string(size_t(random.bounded(100, 700)), 'x'); // no place to break
        else
            line += std::string(Words[random.bounded(int(std::size(Words)))]) + ' ';
    }
    return line;
}

// The program's fixed-width font, and a proportional one, in which a measure taken for the wrong
// characters shows as a wrong position.
class LongLine : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        box_.SetFontFace(QString::fromLatin1(GetParam()), 10);
        box_.resize(640, 120);
        box_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box_));
        // A caret that does not blink, so that two pictures of the same view are the same.
        box_.SendScintilla(Sci::SCI_SETCARETPERIOD, 0UL);
    }

    void Load(const std::string& line) {
        box_.LoadUtf8(QByteArrayView(line.data(), qsizetype(line.size())));
    }

    long Length() const { return box_.SendScintilla(Sci::SCI_GETLENGTH); }

    void Insert(long at, const std::string& text) {
        box_.SendScintilla(Sci::SCI_SETTARGETRANGE, static_cast<unsigned long>(at), at);
        box_.SendScintilla(Sci::SCI_REPLACETARGET, static_cast<unsigned long>(text.size()),
                           text.data());
    }

    void Delete(long at, long length) {
        box_.SendScintilla(Sci::SCI_DELETERANGE, static_cast<unsigned long>(at), length);
    }

    // Shows position with the caret there, as the keys that move it do.
    void ShowAt(long position) {
        box_.SendScintilla(Sci::SCI_GOTOPOS, static_cast<unsigned long>(position));
        box_.SendScintilla(Sci::SCI_SCROLLCARET);
    }

    // Forgets the layouts the component keeps: the next one lays the whole line out afresh.
    void ForgetLayouts() {
        const long kept = box_.SendScintilla(Sci::SCI_GETLAYOUTCACHE);
        box_.SendScintilla(Sci::SCI_SETLAYOUTCACHE, Sci::SC_CACHE_NONE);
        box_.SendScintilla(Sci::SCI_SETLAYOUTCACHE, kept);
    }

    // The x of each character start near the given positions and of the line's ends and the
    // character under points of the window, as the component computes them now.
    struct Geometry {
        std::vector<long> x;
        std::vector<long> hit;
        long xOffset = 0;
        bool operator==(const Geometry&) const = default;
    };

    Geometry Measure(const std::vector<long>& near) {
        Geometry g;
        const long length = Length();
        std::vector<long> positions{0, 1, length - 1, length};
        for (const long at : near)
            for (long p = std::max(0L, at - 400); p <= std::min(length, at + 400); ++p)
                positions.push_back(p);
        for (const long p : positions)
            g.x.push_back(box_.SendScintilla(Sci::SCI_POINTXFROMPOSITION, 0UL, p));
        for (int x = -4; x < box_.viewport()->width() + 4; x += 3)
            g.hit.push_back(box_.SendScintilla(Sci::SCI_CHARPOSITIONFROMPOINT,
                                               static_cast<unsigned long>(x), 5L));
        g.xOffset = box_.SendScintilla(Sci::SCI_GETXOFFSET);
        return g;
    }

    QImage Picture() { return box_.viewport()->grab().toImage(); }

    // The view and geometry now equal those of a layout made afresh from the line's start.
    void ExpectAsLaidOutAfresh(const std::vector<long>& near) {
        const Geometry kept = Measure(near);
        const QImage shown = Picture();
        ForgetLayouts();
        EXPECT_EQ(kept, Measure(near));
        EXPECT_EQ(shown, Picture());
    }

    TextBox box_;
};

TEST_P(LongLine, EditsLayTheLineOutAsAWholeLayoutWould) {
    // Each edit is followed by the view of its place and by a check against a layout of the
    // whole line: the kept part before the edit and the part measured again must join up.
    struct Edit {
        const char* name;
        long (*at)(long length);
        std::string text;
        long deleted;
    };
    const Edit edits[] = {
        {"a letter typed at the end", [](long n) { return n; }, "о", 0},
        {"a word typed at the end", [](long n) { return n; }, "слово word ", 0},
        {"a tab in the middle", [](long n) { return n / 2; }, "\t", 0},
        {"a NUL in the middle", [](long n) { return n / 2 + 7; }, std::string("\0", 1), 0},
        {"a space inside a run without one", [](long n) { return n / 3; }, " ", 0},
        {"near the start", [](long) { return 150L; }, "ж", 0},
        {"at the very start", [](long) { return 0L; }, "Я", 0},
        {"a character deleted at the end", [](long n) { return n - 1; }, "", 1},
        {"a block deleted in the middle", [](long n) { return n / 2 - 500; }, "", 1000},
        {"a pasted block", [](long n) { return n - 4000; }, LineOfWords(3000, 9, true), 0},
    };
    for (const bool controls : {false, true}) {
        Load(LineOfWords(150 * 1024, controls ? 3 : 2, controls));
        ShowAt(Length());
        for (const Edit& edit : edits) {
            SCOPED_TRACE(std::string(edit.name) + (controls ? ", with controls" : ""));
            long at = edit.at(Length());
            // Not inside a character: move to the start of the one there.
            at = box_.SendScintilla(Sci::SCI_POSITIONBEFORE, static_cast<unsigned long>(at + 1));
            if (edit.deleted > 0)
                Delete(at, std::min(edit.deleted, Length() - at));
            else
                Insert(at, edit.text);
            ShowAt(at);
            ExpectAsLaidOutAfresh({at});
        }
    }
}

TEST_P(LongLine, ALongLineAmongShortOnesKeepsItsLayoutRight) {
    // The caret goes between a long line and the short ones after it, typing on each: the
    // layouts kept for the lines on the screen follow their lines.
    std::string text = LineOfWords(150 * 1024, 4, true);
    for (int i = 0; i < 8; ++i)
        text += "\r\nкороткая строка " + std::to_string(i);
    Load(text);
    const long longEnd = box_.SendScintilla(Sci::SCI_GETLINEENDPOSITION, 0UL);
    ShowAt(longEnd);
    const char* const keys[] = {"о", "\t", "ж"};
    for (const char* typed : keys) {
        SCOPED_TRACE(typed);
        for (const long line : {0L, 3L, 0L, 1L}) {
            const long at =
                box_.SendScintilla(Sci::SCI_GETLINEENDPOSITION, static_cast<unsigned long>(line)) -
                (line == 0 ? 5000 : 2);
            ShowAt(at);
            Insert(at, typed);
            ShowAt(at + 1);
            ExpectAsLaidOutAfresh({at, longEnd});
        }
    }
}

TEST_P(LongLine, TheFarEndAndASelectionAreDrawnAsFromTheLineStart) {
    // A brace highlighted at the line's start makes the component draw the line by walking it
    // from its start, as it did before it kept segments; the highlight lies out of the window,
    // and the NUL before it ends a run, so the walk makes the same segments.
    const std::string line = std::string("\0", 1) + LineOfWords(150 * 1024, 5, true);
    Load(line);
    const long length = Length();
    const auto drawnFromStart = [this] {
        box_.SendScintilla(Sci::SCI_BRACEHIGHLIGHT, 0UL, -1L);
        const QImage walked = Picture();
        box_.SendScintilla(Sci::SCI_BRACEHIGHLIGHT, -1L, -1L);
        return walked;
    };
    struct View {
        const char* name;
        long caret;
        long anchor;
    };
    const View views[] = {
        {"the end", length, length},
        {"the end, all selected", length, 0},
        {"the middle, a selection starting in the window", length / 2, length / 2 - 20},
        {"the middle, a selection starting far before", length / 2, length / 5},
        {"the middle, a selection ending in the window", length / 2 - 30, length / 2 + 4000},
        {"just past the start", 2000, 2000},
    };
    box_.setFocus(); // the selection shows while the box has the focus
    for (const View& view : views) {
        SCOPED_TRACE(view.name);
        const long caret =
            box_.SendScintilla(Sci::SCI_POSITIONBEFORE, static_cast<unsigned long>(view.caret + 1));
        const long anchor = box_.SendScintilla(Sci::SCI_POSITIONBEFORE,
                                               static_cast<unsigned long>(view.anchor + 1));
        box_.SendScintilla(Sci::SCI_SETSEL, static_cast<unsigned long>(anchor), caret);
        box_.SendScintilla(Sci::SCI_SCROLLCARET);
        const QImage kept = Picture();
        EXPECT_EQ(kept, drawnFromStart());
    }
}

INSTANTIATE_TEST_SUITE_P(Fonts, LongLine, ::testing::Values("Courier New", "Arial"));

} // namespace
