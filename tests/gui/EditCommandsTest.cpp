// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/MainWindowFixture.h"
#include "support/TextLiteral.h"

#include "app/services/QtServices.h"

#include <QDate>
#include <QRegularExpression>

namespace {

class EditCommands : public MainWindowFixture {
  protected:
    void SetUp() override {
        // The base builds the window that the new document is opened in, so it goes first.
        MainWindowFixture::SetUp();
        NewDocument(Path("doc.txt"));
    }
};

} // namespace

TEST_F(EditCommands, EachCommandOverTheEditorStates) {
    // The caret expected after an insertion is selStart plus the inserted length: the date has 10
    // characters, so 1 + 10 = 11, and the seven characters "1\r2\n3\r\n" put it at 1 + 7 = 8. Copy
    // and cut without a selection empty the clipboard instead of keeping "old".
    struct Row {
        const char* name;
        const char* item;
        TextLiteral text;
        int selStart;
        int selLength;
        TextLiteral clipboard;
        TextLiteral textAfter;
        TextLiteral clipboardAfter;
        int caretAfter;
    } rows[] = {
        {"copy, no selection", "menuCopy", "abc", 1, 0, "old", "abc", "", 1},
        {"copy a selection", "menuCopy", "a\r\nbc", 0, 3, "old", "a\r\nbc", "a\r\n", 0},
        {"cut, no selection", "menuCut", "abc", 2, 0, "old", "abc", "", 2},
        {"cut a selection", "menuCut", "abcd", 1, 2, "old", "ad", "bc", 1},
        {"paste at the caret", "menuPaste", "ad", 1, 0, "bc", "abcd", "bc", 3},
        {"paste over a selection", "menuPaste", "aXXd", 1, 2, "bc", "abcd", "bc", 3},
        {"paste an empty clipboard", "menuPaste", "aXd", 1, 1, "", "ad", "", 1},
        {"paste line ends unchanged", "menuPaste", "ab", 1, 0, "1\r2\n3\r\n", "a1\r2\n3\r\nb",
         "1\r2\n3\r\n", 8},
        {"date at the caret", "menuDate", "ab", 1, 0, "", "a22.12.2026b", "", 11},
        {"time over a selection", "menuTime", "aXb", 1, 1, "", "a01:02:03b", "", 9},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Editor().SetText(row.text);
        // Makes the row's text the saved one, so that TextChanged() below reflects the command
        // alone and not the setup.
        SetSavedText(row.text);
        Editor().SetSelStart(row.selStart);
        Editor().SetSelLength(row.selLength);
        // A selection cut short would make the row test another case, so this stops the test at
        // once.
        ASSERT_EQ(Editor().SelLength(), row.selLength);
        services.Clipboard = row.clipboard;
        Menu(row.item)->trigger();
        EXPECT_EQ(Editor().Text(), row.textAfter);
        EXPECT_EQ(services.Clipboard, row.clipboardAfter);
        EXPECT_EQ(Editor().SelStart(), row.caretAfter);
        EXPECT_EQ(window->TextChanged(), row.textAfter != row.text);
    }
    // Checked once for the whole table: no row may raise a message, not even pasting an empty
    // clipboard.
    EXPECT_EQ(MessageCount(), 0u);
}

TEST_F(EditCommands, SelectAllCountsALineEndAsTwo) {
    Editor().SetText(QStringLiteral("ab\r\nc"));
    Menu("menuSelect")->trigger();
    EXPECT_EQ(Editor().SelStart(), 0);
    EXPECT_EQ(Editor().SelLength(), 5);
    EXPECT_EQ(Editor().SelText(), QStringLiteral("ab\r\nc"));
    Editor().SetText(QString());
    Menu("menuSelect")->trigger();
    EXPECT_EQ(Editor().SelLength(), 0);
    EXPECT_FALSE(window->TextChanged());
}

TEST_F(EditCommands, CutThenPasteAtTheSamePlaceLeavesNothingToAsk) {
    Editor().SetText(QStringLiteral("hello"));
    SetSavedText(QStringLiteral("hello"));
    Editor().SetSelStart(1);
    Editor().SetSelLength(3);
    Menu("menuCut")->trigger();
    EXPECT_TRUE(window->TextChanged());
    Menu("menuPaste")->trigger();
    // Cut leaves "ho" with the caret at 1, and paste puts "ell" back there. The change state
    // follows the content, not the number of edits made.
    EXPECT_FALSE(window->TextChanged());
    // Date twice stands side by side with nothing between.
    Editor().SetText(QString());
    Menu("menuDate")->trigger();
    // The second date goes in at the caret the first one left, position 10, so this also checks
    // that the caret moved past the insertion.
    Menu("menuDate")->trigger();
    EXPECT_EQ(Editor().Text(), QStringLiteral("22.12.202622.12.2026"));
}

TEST_F(EditCommands, AClipboardThatCannotBeUsedIsToldAndLosesNothing) {
    Editor().SetText(QStringLiteral("keep me"));
    Editor().SetSelStart(0);
    Editor().SetSelLength(4);
    services.ClipboardBroken = true;
    // All three items share one selection, so each must leave text and selection intact for the
    // next. Cut in particular may not remove "keep" when the clipboard has not taken it.
    for (QAction* item : {Menu("menuCut"), Menu("menuCopy"), Menu("menuPaste")}) {
        const size_t before = MessageCount();
        item->trigger();
        EXPECT_EQ(MessageCount(), before + 1);
        EXPECT_TRUE(LastMessage().Prompt.startsWith(QStringLiteral("Ошибка 521:")));
        EXPECT_EQ(Editor().Text(), QStringLiteral("keep me"));
        EXPECT_EQ(Editor().SelText(), QStringLiteral("keep"));
    }
}

TEST_F(EditCommands, PositionsCountSixteenBitCharacters) {
    const QString text =
        QStringLiteral("Ж") + QString::fromUcs4(U"\U0001F600") + QStringLiteral("\r\nz");
    Editor().SetText(text);
    // "Ж" is one unit and U+1F600 a surrogate pair of two, so 3 is the place just before the CR;
    // the three units from there are CR, LF and "z".
    Editor().SetSelStart(3);
    Editor().SetSelLength(3);
    EXPECT_EQ(Editor().SelText(), QStringLiteral("\r\nz"));
    EXPECT_EQ(Editor().SelStart(), 3);
    // A NUL is an ordinary character here and must not end the text or count as an empty
    // replacement.
    Editor().SetSelText(QString(QChar(0)));
    EXPECT_EQ(Editor().Text(), text.left(3) + QString(QChar(0)));
}

TEST_F(EditCommands, PasteTakesTheClipboardsUtf8AndReadsInvalidUtf8AsQStringDoes) {
    const struct {
        const char* name;
        // The first row gives its length, 7, because the NUL inside would otherwise end the
        // literal. The "b" stands in a literal of its own, or it would be read as part of the hex
        // escape.
        QByteArray offered;
    } rows[] = {
        {"Cyrillic, a NUL, line ends", QByteArray("\xd0\x96\0\r\n\xd1\x91", 7)},
        {"a four-byte character", QByteArray("\xf0\x9f\x98\x80")},
        {"a lone trail byte", QByteArray("a\x80" "b")},
        {"a cut sequence", QByteArray("\xe4\xb8")},
        {"an overlong form", QByteArray("\xc0\x80")},
        {"a surrogate", QByteArray("\xed\xa0\x80z")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Editor().SetText(QStringLiteral("[]"));
        Editor().SetSelStart(1);
        services.ClipboardOffered = row.offered;
        Menu("menuPaste")->trigger();
        // Invalid bytes turn into U+FFFD, so "a", 0x80, "b" pastes as three characters and leaves
        // the caret at 1 + 3 = 4.
        const QString pasted = QString::fromUtf8(row.offered);
        EXPECT_EQ(Editor().Text(), QStringLiteral("[") + pasted + QStringLiteral("]"));
        // The editor's UTF-8 must match its text, so invalid bytes may not be kept as they were
        // offered.
        EXPECT_EQ(Editor().Utf8View(), QByteArrayView(Editor().Text().toUtf8()));
        EXPECT_EQ(Editor().SelStart(), 1 + pasted.size());
    }
}

TEST(Clock, DateAndTimeFollowTheCLibrarysFormats) {
    // Without a user locale the C library's formats apply: no time zone after the time.
    QtServices real;
    // With the real clock only the shape can be checked; the anchors make a zone name after the
    // seconds fail.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$"))
                    .match(real.CurrentTimeText())
                    .hasMatch())
        << real.CurrentTimeText().toStdString();
    // The order and separators of a date depend on the locale, so only an empty text or a time
    // mixed in is ruled out.
    EXPECT_FALSE(real.CurrentDateText().isEmpty());
    EXPECT_FALSE(real.CurrentDateText().contains(u':'));
    EXPECT_EQ(LocalTimeText("%Y"), QString::number(QDate::currentDate().year()));
}
