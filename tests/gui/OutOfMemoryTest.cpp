// SPDX-License-Identifier: GPL-3.0-or-later
// Memory running out while a whole text is replaced (Open, New, the transform): the editor, the
// document's path, its saved text and the caption stay exactly as they were, the failure is told,
// and the next Save writes the old document's text to the old document's file.
#include "support/FailingAllocations.h"
#include "support/MainWindowFixture.h"

#include "app/core/CodePage.h"

#include <functional>
#include <new>

namespace {

QByteArray Other() {
    return CodePage::FromText(QStringLiteral("Чужой файл\r\n"));
}

class OutOfMemory : public MainWindowFixture {
  protected:
    void TearDown() override {
        TextBox::SetFaultHook({});
        MainWindowFixture::TearDown();
    }
    // The Nth time the editor reaches `step`, memory runs out.
    void FailAt(const char* step, int nth) {
        TextBox::SetFaultHook([step = QByteArray(step), nth, seen = 0](const char* at) mutable {
            if (step == at && ++seen == nth)
                throw std::bad_alloc();
        });
    }
};

} // namespace

TEST_F(OutOfMemory, AFailedReplacementChangesNothingAndTheNextSaveKeepsTheDocument) {
    struct Row {
        const char* name;
        const char* step;
        int nth;
        size_t questions; // the save question before the command
        std::function<void()> command;
    } rows[] = {
        {"open, building the new text", "load", 1, 1,
         [this] { OpenDocument(Path(QStringLiteral("other.txt"))); }},
        {"open, showing the new text", "show", 1, 1,
         [this] { OpenDocument(Path(QStringLiteral("other.txt"))); }},
        {"new, emptying the editor", "show", 1, 1,
         [this] { NewDocument(Path(QStringLiteral("new.txt"))); }},
        {"the transform's result", "replace", 1, 0, [this] { Menu("menuCrypt")->trigger(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString doc = Path(QStringLiteral("mydoc.txt"));
        WriteFileBytes(doc, CodePage::FromText(QStringLiteral("Мой документ\r\n")));
        WriteFileBytes(Path(QStringLiteral("other.txt")), Other());
        if (window->TextChanged())
            services.MsgBoxAnswers.push_back(MsgBoxAnswer::No);
        OpenDocument(doc);
        // An unsaved edit, discarded at the save question: it must survive the failure.
        Editor().SetSelStart(0);
        Editor().SetSelText(QStringLiteral("Правка. "));
        const QString text = Editor().Text();
        const QString caption = window->windowTitle();
        for (size_t i = 0; i < row.questions; ++i)
            services.MsgBoxAnswers.push_back(MsgBoxAnswer::No);
        const size_t before = MessageCount();

        FailAt(row.step, row.nth);
        row.command();
        TextBox::SetFaultHook({});

        ASSERT_EQ(MessageCount(), before + row.questions + 1);
        EXPECT_TRUE(LastMessage().Prompt.startsWith(QStringLiteral("Ошибка 7:")))
            << LastMessage().Prompt.toStdString();
        EXPECT_EQ(Editor().Text(), text);
        EXPECT_EQ(window->windowTitle(), caption);
        EXPECT_EQ(DocumentPath(), doc);
        EXPECT_TRUE(window->TextChanged()) << "the edit still counts as unsaved";
        EXPECT_TRUE(Editor().isVisible());
        EXPECT_EQ(ReadFileBytes(Path(QStringLiteral("other.txt"))), Other());

        // The editor still works and the next Save puts the user's text into the user's file.
        Editor().SetSelStart(int(text.size()));
        Editor().SetSelText(QStringLiteral("!"));
        Menu("menuSave")->trigger();
        EXPECT_EQ(ReadFileBytes(doc),
                  CodePage::FromText(QString(text + QStringLiteral("!"))) + QByteArray("\r\n"));
        EXPECT_FALSE(window->TextChanged());
        EXPECT_EQ(ReadFileBytes(Path(QStringLiteral("other.txt"))), Other());
    }
}

TEST_F(OutOfMemory, AFailedOpenOfAFileInManyPiecesLeavesTheEditorWhole) {
    // A text loaded in several pieces: memory runs out after the first pieces went in.
    const QString doc = Path(QStringLiteral("mydoc.txt"));
    WriteFileBytes(doc, CodePage::FromText(QStringLiteral("Мой документ\r\n")));
    OpenDocument(doc);
    const QString big = Path(QStringLiteral("big.txt"));
    WriteFileBytes(big, QByteArray(40 * 1024 * 1024, 'x'));
    FailAt("load", 3);
    OpenDocument(big);
    TextBox::SetFaultHook({});
    ASSERT_EQ(MessageCount(), 1u);
    EXPECT_EQ(Editor().Text(), QStringLiteral("Мой документ"));
    EXPECT_EQ(DocumentPath(), doc);
    EXPECT_FALSE(window->TextChanged());
    // And a later open that succeeds shows the whole file.
    OpenDocument(big);
    EXPECT_EQ(Editor().TextLength(), 40 * 1024 * 1024);
    EXPECT_EQ(DocumentPath(), big);
}

TEST_F(OutOfMemory, TypingThatFindsTheMemoryShortIsToldAndTheTextStays) {
    const QString doc = Path(QStringLiteral("mydoc.txt"));
    const QByteArray lines = QByteArray(78, 'x').append("\r\n").repeated(50000);
    WriteFileBytes(doc, lines + "\r\n");
    OpenDocument(doc);
    Editor().SetSelStart(0);
    Editor().setFocus();
    // One key event bringing a text larger than the room the editor keeps after its text.
    const QString typed(1024 * 1024, QLatin1Char('y'));
    {
        const FailingAllocations failing(1);
        QTest::sendKeyEvent(QTest::Press, &Editor(), Qt::Key_Y, typed, Qt::NoModifier);
        ASSERT_TRUE(failing.Struck());
    }
    QCoreApplication::processEvents();
    ASSERT_EQ(MessageCount(), 1u);
    EXPECT_TRUE(LastMessage().Prompt.startsWith(QStringLiteral("Ошибка 7:")))
        << LastMessage().Prompt.toStdString();
    EXPECT_EQ(Editor().TextLength(), lines.size());
    EXPECT_FALSE(window->TextChanged());
    // The editor goes on taking keys.
    QTest::keyClick(&Editor(), Qt::Key_Z);
    EXPECT_EQ(Editor().TextLength(), lines.size() + 1);
    EXPECT_TRUE(window->TextChanged());
    EXPECT_EQ(MessageCount(), 1u);
}
