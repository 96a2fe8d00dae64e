// SPDX-License-Identifier: GPL-3.0-or-later
// The editor component: the program's own build of QScintilla, positions in 16-bit characters
// through the line indexes, and the character offsets that screen readers are told.
#include "support/LineIndexes.h"

#include "app/TextBox.h"
#include "app/core/CodePage.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QFileInfo>
#include <QFocusEvent>
#include <QImage>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QTest>
#include <QWheelEvent>

#include <dlfcn.h>

namespace {

// Lines of one-, two-, three- and four-byte characters, with every kind of line end.
QString MixedText(QRandomGenerator& random, int pieces) {
    static const QString Pieces[] = {
        QStringLiteral("a"),    QStringLiteral("Жё"), QStringLiteral("中"), QStringLiteral("😀"),
        QStringLiteral("\r\n"), QStringLiteral("\r"), QStringLiteral("\n"), QStringLiteral("word "),
    };
    QString text;
    for (int i = 0; i < pieces; ++i)
        text += Pieces[random.bounded(int(std::size(Pieces)))];
    return text;
}

bool InsidePair(const QString& text, qsizetype at) {
    return at > 0 && at < text.size() && text[at].isLowSurrogate();
}

} // namespace

TEST(EditorComponent, TheProgramRunsOnTheBuildsOwnQScintilla) {
    Dl_info info{};
    ASSERT_NE(dladdr(reinterpret_cast<const void*>(&QsciScintillaBase::staticMetaObject), &info),
              0);
    EXPECT_EQ(QFileInfo(QString::fromLocal8Bit(info.dli_fname)).canonicalFilePath(),
              QFileInfo(QStringLiteral(YRN_QSCINTILLA_LIBRARY)).canonicalFilePath());
}

TEST(EditorComponent, PositionsCountSixteenBitCharactersThroughEveryEdit) {
    // Random edits that split and join CR LF pairs, undone and redone: after each, every
    // position and the length agree with the same edits made on a QString.
    QRandomGenerator random(7);
    TextBox box;
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        QString text = MixedText(random, 12);
        box.SetText(text);
        for (int edit = 0; edit < 6; ++edit) {
            qsizetype at = random.bounded(int(text.size()) + 1);
            if (InsidePair(text, at))
                --at;
            box.SetSelStart(int(at));
            if (random.bounded(2) && at < text.size()) {
                qsizetype length = std::min<qsizetype>(1 + random.bounded(3), text.size() - at);
                if (InsidePair(text, at + length))
                    ++length;
                box.SetSelLength(int(length));
                ASSERT_EQ(box.SelText(), text.mid(at, length));
                box.SetSelText(QString());
                text.remove(at, length);
            } else {
                const QString piece = MixedText(random, 2);
                box.SetSelText(piece);
                text.insert(at, piece);
            }
            if (random.bounded(4) == 0) {
                box.undo();
                box.redo();
            }
            ASSERT_EQ(box.Text(), text);
            ASSERT_EQ(box.TextLength(), text.size());
            for (qsizetype p = 0; p <= text.size(); ++p) {
                if (InsidePair(text, p))
                    continue;
                box.SetSelStart(int(p));
                ASSERT_EQ(box.SelStart(), p) << text.toStdString();
            }
        }
    }
}

TEST(EditorComponent, ScreenReadersCountCharactersFromTheStart) {
    // A screen reader asks in characters (a surrogate pair is one); the answers must be the same
    // on every line, however the document was edited.
    QRandomGenerator random(11);
    TextBox box;
    QString text = MixedText(random, 300);
    box.SetText(text);
    box.SetSelStart(int(text.size() / 2));
    box.SetSelText(QStringLiteral("\n"));
    text.insert(text.size() / 2, QStringLiteral("\n"));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&box);
    ASSERT_NE(accessible, nullptr);
    QAccessibleTextInterface* reader = accessible->textInterface();
    ASSERT_NE(reader, nullptr);
    const QList<uint> characters = text.toUcs4();
    ASSERT_EQ(reader->characterCount(), characters.size());
    qsizetype units = 0;
    for (int offset = 0; offset < characters.size(); ++offset) {
        SCOPED_TRACE(offset);
        const char32_t expected = characters[offset];
        // The editor steps over a CR LF as one character.
        const bool crlf =
            expected == U'\r' && offset + 1 < characters.size() && characters[offset + 1] == U'\n';
        const bool lfOfCrlf = expected == U'\n' && offset > 0 && characters[offset - 1] == U'\r';
        if (!lfOfCrlf) {
            int start = -1;
            int end = -1;
            const QString character =
                reader->textAtOffset(offset, QAccessible::CharBoundary, &start, &end);
            ASSERT_EQ(start, offset);
            ASSERT_EQ(end, offset + (crlf ? 2 : 1));
            ASSERT_EQ(character, crlf ? QStringLiteral("\r\n") : QString::fromUcs4(&expected, 1));
        }
        // The caret, from the reader's offset and back.
        reader->setCursorPosition(offset);
        ASSERT_EQ(box.SelStart(), units);
        ASSERT_EQ(reader->cursorPosition(), offset);
        units += expected > 0xFFFF ? 2 : 1;
    }
}


TEST(EditorComponent, OpenedTextsKeepTheirTextAndLineIndexes) {
    // Every short text over the characters that matter: ASCII, Russian letters (two bytes of
    // UTF-8), ё (two bytes below the letters), … (three bytes), U+0098 and the line ends, after
    // a run of letters of each length that puts it at each place in an eight-byte word.
    const QByteArray alphabet = QByteArray("a\xe6\xb8\x85\x98\r\n", 7);
    std::vector<QByteArray> shorts = {QByteArray()};
    for (std::size_t from = 0, length = 0; length < 4; ++length) {
        const std::size_t to = shorts.size();
        for (std::size_t i = from; i < to; ++i)
            for (char c : alphabet)
                shorts.push_back(shorts[i] + c);
        from = to;
    }
    TextBox box;
    for (const QByteArray& tail : shorts) {
        for (int run = 0; run <= 8; ++run) {
            const QByteArray bytes = QByteArray(run, '\xe6') + tail;
            box.LoadCodePage(bytes);
            ASSERT_NO_FATAL_FAILURE(ExpectLineIndexesOf(box, CodePage::ToText(bytes)))
                << bytes.toHex().toStdString();
        }
    }
    // Line ends where the text goes in in pieces: a CR LF split between them, a CR that ends
    // one, empty lines, a lone CR at the very end.
    const QByteArray piece(64 * 1024, '\xe6');
    const QByteArray endsWithCr = piece.left(piece.size() - 1) + '\r';
    for (const QByteArray& bytes :
         std::vector<QByteArray>{endsWithCr + "\n\xe6", piece + "\r\r\n\n\xe6",
                                 piece + '\n' + piece + '\r', endsWithCr + piece + "\r\n\r"}) {
        box.LoadCodePage(bytes);
        ASSERT_NO_FATAL_FAILURE(ExpectLineIndexesOf(box, CodePage::ToText(bytes)));
    }
    // Long texts, of one line and of two, with a character of two, three or four bytes at each
    // place around the end of the first 4 KiB, which the count takes as a piece of its own.
    for (const QString& wide :
         {QStringLiteral("ж"), QStringLiteral("…"), QString::fromUcs4(U"\U0001F600")}) {
        for (int at = 4090; at <= 4100; ++at) {
            for (const QString& end : {QString(), QStringLiteral("\r\nж")}) {
                const QString text = QString(at, u'a') + wide + QString(5000, u'ж') + wide + end;
                box.LoadText(text);
                ASSERT_NO_FATAL_FAILURE(ExpectLineIndexesOf(box, text)) << at;
            }
        }
    }
    // Texts of four-byte characters too, given as UTF-8.
    QRandomGenerator random(5);
    for (int round = 0; round < 200; ++round) {
        const QString text = MixedText(random, round);
        box.LoadText(text);
        ASSERT_NO_FATAL_FAILURE(ExpectLineIndexesOf(box, text)) << round;
    }
}

TEST(EditorComponent, UndoOfALargePasteGivesBackTheTextAndRedoThePaste) {
    // Pastes of many lines at the start, in the middle of a CR LF and at the end, each undone and
    // redone; then deletions across the place where the paste ended, where the editor's buffer
    // has its gap, CR LF pairs split by it among them.
    const QString line = QStringLiteral("Съешь же ещё этих мягких булок, да выпей чаю. 😀 …\r\n");
    const QString base = QStringLiteral("начало\r\nсередина\r\n\rконец\n");
    QString paste;
    for (int i = 0; i < 3000; ++i)
        paste += i % 7 == 0 ? QStringLiteral("\r") : i % 5 == 0 ? QStringLiteral("\n") : line;
    TextBox box;
    const QString endsWithCr = paste + u'\r';
    const QString startsWithLf = u'\n' + paste;
    for (const QString& pasted : {paste, endsWithCr, startsWithLf}) {
        for (const qsizetype at : {qsizetype(0), base.indexOf(u'\n'), base.size()}) {
            SCOPED_TRACE(at);
            box.LoadText(base);
            box.SetSelStart(int(at));
            box.SetSelText(pasted);
            const QString after = QString(base).insert(at, pasted);
            ASSERT_NO_FATAL_FAILURE(ExpectLineIndexesOf(box, after));
            box.undo();
            ASSERT_NO_FATAL_FAILURE(ExpectLineIndexesOf(box, base));
            box.redo();
            ASSERT_NO_FATAL_FAILURE(ExpectLineIndexesOf(box, after));
            const qsizetype gap = at + pasted.size();
            for (const auto& [from, length] :
                 {std::pair<qsizetype, qsizetype>{1, 0}, {1, 1}, {2, 3}, {40, 80}}) {
                QString text = box.Text();
                const qsizetype start = std::max<qsizetype>(0, gap - from);
                const qsizetype n = std::min(from + length, text.size() - start);
                // A deletion that starts or ends inside a surrogate pair would not be one.
                if (InsidePair(text, start) || InsidePair(text, start + n))
                    continue;
                box.SetSelStart(int(start));
                box.SetSelLength(int(n));
                box.SetSelText(QString());
                ASSERT_NO_FATAL_FAILURE(ExpectLineIndexesOf(box, text.remove(start, n)));
            }
        }
    }
}

namespace {

// Pixels of the editor's text area in the colour `colour`.
int PixelsOf(TextBox& box, const QColor& colour) {
    const QImage image = box.viewport()->grab().toImage();
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y).rgb() == colour.rgb();
    return n;
}

} // namespace

TEST(EditorComponent, TheSelectionShowsOnlyWhileTheEditorHasTheFocus) {
    QWidget window;
    auto* box = new TextBox(&window);
    auto* other = new QLineEdit(&window);
    box->setGeometry(0, 0, 300, 100);
    other->setGeometry(0, 110, 300, 20);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    box->SetText(QStringLiteral("Выделенный текст"));
    box->SetSelStart(0);
    box->SetSelLength(10);
    const QColor selection = box->palette().color(QPalette::Highlight);

    box->setFocus();
    QApplication::processEvents();
    EXPECT_GT(PixelsOf(*box, selection), 100) << "a focused editor shows its selection";
    other->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(PixelsOf(*box, selection), 0) << "another control has the focus";
    box->setFocus();
    QApplication::processEvents();
    EXPECT_GT(PixelsOf(*box, selection), 100);
    // A menu opened over the editor takes the focus for a moment: the selection stays.
    QFocusEvent toMenu(QEvent::FocusOut, Qt::PopupFocusReason);
    QApplication::sendEvent(box, &toMenu);
    EXPECT_GT(PixelsOf(*box, selection), 100);
}

TEST(EditorComponent, TextCaretAndSelectionFollowTheChosenPalette) {
    TextBox box;
    QPalette dark;
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    dark.setColor(QPalette::Highlight, QColor(40, 90, 160));
    dark.setColor(QPalette::HighlightedText, QColor(255, 255, 255));
    box.setPalette(dark);
    // Scintilla keeps colours as 0xBBGGRR.
    const auto bgr = [](const QColor& c) {
        return long(c.red() | c.green() << 8 | c.blue() << 16);
    };
    EXPECT_EQ(box.SendScintilla(QsciScintillaBase::SCI_STYLEGETBACK, 0UL),
              bgr(dark.color(QPalette::Base)));
    EXPECT_EQ(box.SendScintilla(QsciScintillaBase::SCI_STYLEGETFORE, 0UL),
              bgr(dark.color(QPalette::Text)));
    EXPECT_EQ(box.SendScintilla(QsciScintillaBase::SCI_GETCARETFORE),
              bgr(dark.color(QPalette::Text)));
    box.resize(200, 80);
    box.SetText(QStringLiteral("  "));
    EXPECT_GT(PixelsOf(box, dark.color(QPalette::Base)), 1000) << "the background is the palette's";
}

TEST(EditorComponent, CtrlWithTheWheelScrollsAndNeverZooms) {
    TextBox box;
    box.resize(300, 100);
    box.show();
    box.SetText(QStringLiteral("строка\r\n").repeated(500));
    const QPointF at(50, 50);
    QWheelEvent wheel(at, box.mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(box.viewport(), &wheel);
    EXPECT_EQ(box.SendScintilla(QsciScintillaBase::SCI_GETZOOM), 0);
    EXPECT_GT(box.SendScintilla(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE), 0) << "it scrolled";
}
