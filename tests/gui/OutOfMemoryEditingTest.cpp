// SPDX-License-Identifier: GPL-3.0-or-later
// Memory running out inside an editing action: the action runs with real allocations failing,
// the large ones from the Nth on, for every N until it runs to its end. Each time it either
// completed or changed nothing: the text, its undo history, its line indexes, the selection and
// the view are as they were, and one message says why. Either way the editor goes on: an edit,
// its undo and redo, and a save give exactly the expected text.
#include "support/FailingAllocations.h"
#include "support/LineIndexes.h"
#include "support/MainWindowFixture.h"

#include "app/core/CodePage.h"

#include <functional>
#include <vector>

namespace {

using Sci = QsciScintillaBase;

// Short lines of letters of two bytes of UTF-8, every kind of line end among them: enough lines
// that the editor's line indexes are large allocations of their own.
QString ManyLines(int count) {
    QString text;
    for (int i = 0; i < count; ++i) {
        text += QStringLiteral("Строка %1 — «ёж» №%1").arg(i);
        text += i % 50 == 7 ? QStringLiteral("\r") : i % 50 == 13 ? QStringLiteral("\n")
                                                                   : QStringLiteral("\r\n");
    }
    return text;
}

// What undo and redo reach from the present text, and which of them it is.
struct History {
    std::vector<QByteArray> texts;
    size_t at = 0;
    bool modified = false;
    bool operator==(const History&) const = default;
};

// Where the caret and the selection are, and what of the text is in view.
struct View {
    long anchor;
    long caret;
    long firstLine;
    long xOffset;
    bool operator==(const View&) const = default;
};

View ViewOf(const TextBox& box) {
    return {box.SendScintilla(Sci::SCI_GETANCHOR), box.SendScintilla(Sci::SCI_GETCURRENTPOS),
            box.SendScintilla(Sci::SCI_GETFIRSTVISIBLELINE), box.SendScintilla(Sci::SCI_GETXOFFSET)};
}

void PrintTo(const View& view, std::ostream* os) {
    *os << "anchor " << view.anchor << ", caret " << view.caret << ", line " << view.firstLine
        << ", x " << view.xOffset;
}

void Show(TextBox& box, const View& view) {
    box.SendScintilla(Sci::SCI_SETSEL, static_cast<unsigned long>(view.anchor), view.caret);
    box.SendScintilla(Sci::SCI_SETFIRSTVISIBLELINE, static_cast<unsigned long>(view.firstLine));
    box.SendScintilla(Sci::SCI_SETXOFFSET, static_cast<unsigned long>(view.xOffset));
}

// Walks the history there and back; the view is left as it was.
History HistoryOf(TextBox& box) {
    const View view = ViewOf(box);
    History history;
    history.modified = box.EditedSinceMarked();
    std::vector<QByteArray> back{box.Utf8View().toByteArray()};
    while (box.isUndoAvailable()) {
        box.undo();
        back.push_back(box.Utf8View().toByteArray());
    }
    history.texts.assign(back.rbegin(), back.rend());
    history.at = history.texts.size() - 1;
    for (size_t i = 0; i < history.at; ++i)
        box.redo();
    size_t ahead = 0;
    while (box.isRedoAvailable()) {
        box.redo();
        history.texts.push_back(box.Utf8View().toByteArray());
        ++ahead;
    }
    for (size_t i = 0; i < ahead; ++i)
        box.undo();
    Show(box, view);
    return history;
}

// The text, without printing a large one whole when it differs; then its line indexes.
void ExpectText(const TextBox& box, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    ASSERT_TRUE(box.Utf8View() == QByteArrayView(utf8))
        << box.Utf8View().size() << " bytes, not the " << utf8.size() << " expected";
    ExpectLineIndexesOf(box, text);
}

class OutOfMemoryEditing : public MainWindowFixture {
  protected:
    struct Action {
        const char* name;
        // The document's text as it is opened.
        QString base;
        // The least allocation that fails.
        std::size_t least;
        // Edits that give the action an undo history to keep, and the selection it acts on.
        std::function<void()> prepare;
        std::function<void()> act;
        // The text the action leaves when it completes, from the text before it.
        std::function<QString(const QString&)> result;
        // The questions it asks before it fails or completes.
        size_t questions = 0;
    };

    void SetUp() override {
        MainWindowFixture::SetUp();
        doc = Path("doc.txt");
    }
    void Open(const QString& text) {
        WriteFileBytes(doc, CodePage::FromText(text) + "\r\n");
        OpenDocument(doc);
        ASSERT_EQ(Editor().Text(), text);
    }
    // Selects `length` characters from `start`, and shows the selection's start.
    void Select(qsizetype start, qsizetype length) {
        Editor().SetSelStart(int(start));
        Editor().SetSelLength(int(length));
        Editor().SendScintilla(Sci::SCI_SCROLLCARET);
    }
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(&Editor(), Qt::Key(key), modifiers);
    }
    void Sweep(const Action& action);

    QString doc;
};

void OutOfMemoryEditing::Sweep(const Action& action) {
    SCOPED_TRACE(action.name);
    Editor().setFocus();
    for (int nth = 1;; ++nth) {
        SCOPED_TRACE(nth);
        if (window->TextChanged())
            services.MsgBoxAnswers.push_back(MsgBoxAnswer::No);
        ASSERT_NO_FATAL_FAILURE(Open(action.base));
        action.prepare();
        const QString before = Editor().Text();
        const History history = HistoryOf(Editor());
        const View view = ViewOf(Editor());
        const size_t messages = MessageCount();
        bool struck = false;
        {
            const FailingAllocations failing(nth, action.least);
            action.act();
            struck = failing.Struck();
        }
        // A failure in the editor's own handling of an event is told once the event is over.
        QCoreApplication::processEvents();
        if (!struck) {
            EXPECT_GT(nth, 1) << "the action makes no large allocation: nothing was tried";
            EXPECT_EQ(MessageCount(), messages + action.questions);
            ASSERT_NO_FATAL_FAILURE(ExpectText(Editor(), action.result(before)));
            break;
        }
        ASSERT_EQ(MessageCount(), messages + action.questions + 1);
        EXPECT_TRUE(
            LastMessage().Prompt.startsWith(QStringLiteral("Ошибка 7: Недостаточно памяти")))
            << LastMessage().Prompt.toStdString();
        ASSERT_NO_FATAL_FAILURE(ExpectText(Editor(), before));
        EXPECT_EQ(ViewOf(Editor()), view);
        EXPECT_TRUE(HistoryOf(Editor()) == history) << "the undo history is as it was";

        // The editor goes on: a key types, undo and redo take it back and bring it again, and
        // a save writes what is shown.
        Key(Qt::Key_End, Qt::ControlModifier);
        Key(Qt::Key_Exclam);
        ASSERT_TRUE(Editor().Text() == before + u'!');
        Editor().undo();
        ASSERT_TRUE(Editor().Text() == before);
        Editor().redo();
        Menu("menuSave")->trigger();
        ASSERT_EQ(MessageCount(), messages + action.questions + 1);
        EXPECT_TRUE(ReadFileBytes(doc) == CodePage::FromText(QString(before + u'!')) + "\r\n");
        ASSERT_LT(nth, 200) << "the action never completes";
    }
}

} // namespace

TEST_F(OutOfMemoryEditing, EveryActionCompletesOrChangesNothing) {
    const QString lines = ManyLines(20000);
    const qsizetype middle = lines.indexOf(u'\n', lines.size() / 2) + 1;
    // Lines of characters of two, three and four bytes; the ones put back by undo and redo
    // are saved after, in the code page.
    const QString pasted = QStringLiteral("Вставка 😀 …\r\n\rи\n").repeated(10000);
    const QString pastedAgain = QStringLiteral("Вставка …\r\n\rи\n").repeated(10000);
    // One key event that brings more than the room the editor keeps after its text.
    const QString typed(300 * 1024, QLatin1Char('y'));
    services.DateText = QStringLiteral("01.02.2024");
    const qsizetype quarter = lines.size() / 4;
    const auto replaced = [middle, quarter](const QString& with) {
        return [middle, quarter, with](const QString& before) {
            return QString(before).replace(middle, quarter, with);
        };
    };
    // A selection of a quarter of the text from the middle, with an edit before it that the
    // undo history holds and one after it undone, that it holds for redo.
    const auto selectAfterEdits = [this, middle, quarter] {
        Select(0, 0);
        Editor().SetSelText(QStringLiteral("Правка. "));
        Select(middle, quarter);
        Editor().SetSelText(QStringLiteral("Отменённая правка."));
        Editor().undo();
        Select(middle, quarter);
    };
    const std::size_t large = 64 * 1024;
    const Action actions[] = {
        {"typing a text longer than the room after the text", lines, large,
         [this, middle] { Select(middle, 0); },
         [this, &typed] {
             QTest::sendKeyEvent(QTest::Press, &Editor(), Qt::Key_Y, typed, Qt::NoModifier);
         },
         [middle, &typed](const QString& before) { return QString(before).insert(middle, typed); }},
        {"typing over a selection", lines, large, selectAfterEdits, [this] { Key(Qt::Key_Z); },
         replaced(QStringLiteral("z"))},
        {"typing a long text over a selection", lines, large, selectAfterEdits,
         [this, &typed] {
             QTest::sendKeyEvent(QTest::Press, &Editor(), Qt::Key_Y, typed, Qt::NoModifier);
         },
         replaced(typed)},
        {"Enter over a selection", lines, large, selectAfterEdits,
         [this] { Key(Qt::Key_Return); }, replaced(QStringLiteral("\r\n"))},
        {"Delete of a selection", lines, large, selectAfterEdits,
         [this] { Key(Qt::Key_Delete); }, replaced(QString())},
        {"Backspace of a selection", lines, large, selectAfterEdits,
         [this] { Key(Qt::Key_Backspace); }, replaced(QString())},
        {"paste of many lines over a selection", lines, large,
         [&] {
             selectAfterEdits();
             services.Clipboard = pasted;
         },
         [this] { Menu("menuPaste")->trigger(); }, replaced(pasted)},
        {"the date over a selection", lines, large, selectAfterEdits,
         [this] { Menu("menuDate")->trigger(); }, replaced(services.DateText)},
        {"cut of a selection", lines, large, selectAfterEdits,
         [this] { Menu("menuCut")->trigger(); }, replaced(QString())},
        {"copy of all the text", lines, large,
         [this, middle] {
             Select(middle, 0);
             Editor().SetSelText(QStringLiteral("Правка. "));
             Menu("menuSelect")->trigger();
         },
         [this] { Menu("menuCopy")->trigger(); },
         [this](const QString& before) {
             EXPECT_EQ(services.Clipboard, before);
             return before;
         }},
        // Undo and redo put text back into the room it left, and need memory only where that
        // room was given back: after everything was deleted.
        {"undo of deleting all the text", lines, large,
         [this] {
             Menu("menuSelect")->trigger();
             Key(Qt::Key_Delete);
         },
         [this] { Key(Qt::Key_Z, Qt::ControlModifier); },
         [&lines](const QString&) { return lines; }},
        {"redo of a paste into the emptied text", lines, large,
         [&] {
             Menu("menuSelect")->trigger();
             Key(Qt::Key_Delete);
             services.Clipboard = pastedAgain;
             Menu("menuPaste")->trigger();
             Editor().undo();
         },
         [this] { Key(Qt::Key_Y, Qt::ControlModifier); },
         [&pastedAgain](const QString&) { return pastedAgain; }},
    };
    // Replacing the whole text: the transform's result (of a text short enough for it) and an
    // opened file.
    const QString shortLines = ManyLines(1000);
    const QString other = ManyLines(30000).toUpper();
    WriteFileBytes(Path("other.txt"), CodePage::FromText(other) + "\r\n");
    const auto editAndUndoneEdit = [this] {
        Editor().SetSelText(QStringLiteral("Правка. "));
        Editor().SetSelText(QStringLiteral("Отменённая правка."));
        Editor().undo();
    };
    const Action replacements[] = {
        {"the transform", shortLines, 16 * 1024, editAndUndoneEdit,
         [this] { Menu("menuCrypt")->trigger(); },
         [this](const QString& before) { return crypto.CryptText(before); }},
        {"open of another file", lines, large,
         [&] {
             editAndUndoneEdit();
             // Not saved: the edit is left behind.
             services.MsgBoxAnswers.push_back(MsgBoxAnswer::No);
             services.FileDialogAnswers.push_back(Path("other.txt"));
         },
         [this] { Menu("menuOpen")->trigger(); }, [&other](const QString&) { return other; }, 1},
    };
    for (const Action& action : replacements)
        Sweep(action);
    for (const Action& action : actions)
        Sweep(action);
}
