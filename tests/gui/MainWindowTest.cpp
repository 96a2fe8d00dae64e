// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/MainWindowFixture.h"

#include "app/core/FileTypes.h"
#include "app/core/Utf8Compare.h"
#include "app/services/CentreOnScreen.h"
#include "cipher/frmKey.h"
#include "document/core/TextFile.h"
#include "support/AsNobody.h"
#include "support/FailingAllocations.h"

#include <QKeyEvent>
#include <QMargins>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <cerrno>
#include <pwd.h>
#include <unistd.h>

namespace {

// One row of a menu as the window must show it at start. The name is compared with the action's
// object name and the caption, held as UTF-8, with its text. A caption of "-" selects the
// separator check instead of the text check, so a separator row still has its name, shortcut and
// enabled flag compared.
struct ExpectedItem {
    const char* name;
    const char* caption; // "-" for a separator
    QKeySequence shortcut;
    // The action's own flag, not whether the user can reach it. The items of "menuEdit" are true
    // here although the menu itself starts disabled, so the first document has to enable the menu
    // and not its items.
    bool enabled;
};

// A top-level menu with its items in display order. Tests match the rows with the window's actions
// by index, so moving a row here means moving the action in the window too.
struct ExpectedMenu {
    const char* name;
    const char* caption;
    bool enabled;
    std::vector<ExpectedItem> items;
};

// The table is built on the first call and kept for the whole run. Three tests read it: one
// compares it with the window, one derives the disabled names from it, and one presses its
// shortcuts. References and pointers into it stay valid after the call, which the shortcut test
// relies on when it keeps the Exit row for later.
const std::vector<ExpectedMenu>& ExpectedMenuBar() {
    static const std::vector<ExpectedMenu> menus = {
        {"menuFile",
         "Файл",
         true,
         {{"menuNew", "Создать", QKeySequence(Qt::CTRL | Qt::Key_N), true},
          {"menuOpen", "Открыть", QKeySequence(Qt::CTRL | Qt::Key_O), true},
          {"menuSave", "Сохранить", QKeySequence(Qt::CTRL | Qt::Key_S), false},
          {"menuSaveAs", "Сохранить как...", QKeySequence(), false},
          {"menuSeparx", "-", QKeySequence(), true},
          {"menuPrint", "Печать", QKeySequence(Qt::CTRL | Qt::Key_P), false},
          {"menuSepary", "-", QKeySequence(), true},
          {"menuExit", "Выход", QKeySequence(Qt::CTRL | Qt::Key_Q), true}}},
        {"menuEdit",
         "Правка",
         false,
         {{"menuCut", "Вырезать", QKeySequence(Qt::CTRL | Qt::Key_X), true},
          {"menuCopy", "Копировать", QKeySequence(Qt::CTRL | Qt::Key_C), true},
          {"menuPaste", "Вставить", QKeySequence(Qt::CTRL | Qt::Key_V), true},
          {"menuSepar2", "-", QKeySequence(), true},
          {"menuSelect", "Выделить все", QKeySequence(Qt::CTRL | Qt::Key_A), true}}},
        {"menuPasted",
         "Вставка",
         false,
         {{"menuDate", "Дата", QKeySequence(Qt::CTRL | Qt::Key_D), true},
          {"menuTime", "Время", QKeySequence(Qt::CTRL | Qt::Key_T), true}}},
        {"menuCrypto",
         "Шифр",
         true,
         {{"menuCrypt", "Зашифровать / расшифровать", QKeySequence(), false},
          {"menuKey", "Ключ", QKeySequence(), true}}},
        {"menuHelp",
         "Справка",
         true,
         {{"menuAbout", "О программе", QKeySequence(Qt::Key_F1), true}}},
    };
    return menus;
}

using MainWindow = MainWindowFixture;

} // namespace

TEST_F(MainWindow, MenuBarAsTheUserSeesIt) {
    const QList<QAction*> top = window->menuBar()->actions();
    const auto& menus = ExpectedMenuBar();
    // The counts are asserted, not just expected, here and for the items below: the loops index
    // the window's actions by the table's positions, and a shorter list would be read past its
    // end.
    ASSERT_EQ(top.size(), qsizetype(menus.size()));
    for (size_t m = 0; m < menus.size(); ++m) {
        const ExpectedMenu& menu = menus[m];
        SCOPED_TRACE(menu.name);
        EXPECT_EQ(top[m]->objectName(), QString::fromLatin1(menu.name));
        EXPECT_EQ(top[m]->text(), QString::fromUtf8(menu.caption));
        EXPECT_EQ(top[m]->isEnabled(), menu.enabled);
        // A top-level action without a menu has to stop the test here, as the next line follows
        // the pointer.
        ASSERT_NE(top[m]->menu(), nullptr);
        const QList<QAction*> items = top[m]->menu()->actions();
        ASSERT_EQ(items.size(), qsizetype(menu.items.size()));
        for (size_t i = 0; i < menu.items.size(); ++i) {
            const ExpectedItem& item = menu.items[i];
            // Nested inside the menu's trace, so a failure names both the menu and the item.
            SCOPED_TRACE(item.name);
            EXPECT_EQ(items[i]->objectName(), QString::fromLatin1(item.name));
            if (QString::fromUtf8(item.caption) == u"-") {
                EXPECT_TRUE(items[i]->isSeparator());
            } else {
                EXPECT_FALSE(items[i]->isSeparator());
                EXPECT_EQ(items[i]->text(), QString::fromUtf8(item.caption));
                // In Qt an "&" in an action's text marks the next letter as its access key; the
                // text comparison above would already fail, but this states the rule by itself.
                EXPECT_FALSE(items[i]->text().contains(u'&')) << "no access keys";
            }
            EXPECT_EQ(items[i]->shortcut(), item.shortcut);
            EXPECT_EQ(items[i]->isEnabled(), item.enabled);
        }
    }
}

// The items the menu table enables with a document are exactly those the user sees disabled at
// start, and the first document leaves no item of the menu bar disabled.
TEST_F(MainWindow, TheFirstDocumentEnablesWhatTheTableSays) {
    // Gathers menus and items into one list, as either can be what starts disabled. The present
    // table gives six names: menuSave, menuSaveAs, menuPrint, menuEdit, menuPasted and menuCrypt.
    QStringList disabledAtStart;
    for (const ExpectedMenu& menu : ExpectedMenuBar()) {
        if (!menu.enabled)
            disabledAtStart << QString::fromLatin1(menu.name);
        for (const ExpectedItem& item : menu.items)
            if (!item.enabled)
                disabledAtStart << QString::fromLatin1(item.name);
    }
    QStringList withDocument = ItemsEnabledWithTheFirstDocument();
    // Both lists are sorted because they are gathered in different places and only their contents
    // matter. A name missing from one of them, or listed twice in it, still makes them differ.
    disabledAtStart.sort();
    withDocument.sort();
    EXPECT_EQ(withDocument, disabledAtStart);

    NewDocument(Path("first.yrn"));
    for (QAction* action : window->findChildren<QAction*>()) {
        // The search is recursive and can also return actions that are not part of the menu bar;
        // the name prefix keeps those out of the check.
        if (action->objectName().startsWith(u"menu")) {
            EXPECT_TRUE(action->isEnabled()) << action->objectName().toStdString();
        }
    }
}

TEST_F(MainWindow, StartsCentredWithTheClientSizeAndNoEditor) {
    EXPECT_EQ(window->windowTitle(), QStringLiteral("YRN"));
    EXPECT_EQ(ClientArea()->size(), QSize(800, 601));
    EXPECT_FALSE(Editor().isVisible());
    EXPECT_TRUE(Editor().Text().isEmpty());
    EXPECT_FALSE(window->windowIcon().isNull());
    // The centre is taken from the available area, without panels, and from the frame, with the
    // title bar. A difference of 2 pixels is allowed because the centres of integer rectangles are
    // rounded.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint centre = window->frameGeometry().center();
    EXPECT_LE(std::abs(centre.x() - screen.center().x()), 2);
    EXPECT_LE(std::abs(centre.y() - screen.center().y()), 2);
    EXPECT_EQ(MessageCount(), 0u);
}

// Sees whether the window holds its editor when it is first painted.
class FirstPaintWatch final : public QObject {
  public:
    // The filter has to be installed before the window is shown, or the first paint is missed. In
    // the test the watch is declared after the window, so it is destroyed first and its pointer
    // does not outlive the window.
    explicit FirstPaintWatch(QWidget* window) : window_(window) {
        window->installEventFilter(this);
    }
    // Empty until a paint is seen, then fixed. The test compares it with an optional holding
    // false, so a window that was never painted fails as well as one that already had its editor.
    std::optional<bool> EditorAtFirstPaint;

  protected:
    // An event filter runs before the watched object handles the event, so the answer describes
    // the window just before it paints. The last condition asks whether a value is present, not
    // whether it is true, which keeps later paints from overwriting the first answer. Returning
    // false lets the window go on to paint.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Paint && !EditorAtFirstPaint)
            EditorAtFirstPaint = window_->findChild<TextBox*>() != nullptr;
        return false;
    }

  private:
    QWidget* window_;
};

// The editor, hidden at the start, is made right after the window's first paint, so that it
// does not hold that paint up; a command that comes before then makes it, and works as ever.
TEST(StartUp, TheEditorIsMadeAfterTheFirstPaintOrByTheFirstCommand) {
    FakeServices services;
    WriteFileBytes(services.KeyPath(), "key\r\n");
    mdlCrypto crypto(services);
    {
        frmMain window(services, crypto);
        FirstPaintWatch watch(&window);
        window.show();
        // Runs the event loop until the editor turns up or the wait times out, so the test does
        // not depend on how many events pass between the paint and the editor.
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.findChild<TextBox*>() != nullptr; }));
        EXPECT_EQ(watch.EditorAtFirstPaint, std::optional<bool>(false));
        EXPECT_FALSE(window.findChild<TextBox*>()->isVisible());
    }
    // A second window, left hidden. Handling the pending events must not give it an editor, which
    // shows that the creation waits for a paint and not merely for the event loop.
    frmMain window(services, crypto);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.findChild<TextBox*>(), nullptr) << "made before the window was drawn";
    // The answer has to be queued before the trigger, because the command runs, and asks its
    // dialog, inside that call.
    services.FileDialogAnswers.push_back(services.dir.filePath(QStringLiteral("new.txt")));
    Named<QAction>(&window, "menuNew")->trigger();
    TextBox* editor = window.findChild<TextBox*>();
    ASSERT_NE(editor, nullptr);
    // The window is still hidden, so isVisible() would be false for its children whatever their
    // own state. isVisibleTo() asks whether the editor would show once the window does.
    EXPECT_TRUE(editor->isVisibleTo(&window));
    EXPECT_EQ(editor->geometry(),
              QRect(QPoint(0, 0), Named<QWidget>(&window, "ClientArea")->size()));
    // The menus' shortcuts, not the editor's own bindings: Ctrl+C copies through the program's
    // clipboard.
    editor->SetText(QStringLiteral("line"));
    // Shortcuts are delivered only in an active window, so the window is shown and activated, and
    // the activation waited for, before the first key is sent.
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_C, Qt::ControlModifier);
    // This clipboard is a member of the fake services. A copy made by the editor's own key binding
    // would bypass it and leave the text missing here.
    EXPECT_EQ(services.Clipboard, QStringLiteral("line"));
    EXPECT_EQ(services.Messages.size(), 0u);
}

// Before its editor is made, the window closes without making it, so a close with memory short
// still closes; and made ahead of need, the editor's failure for want of memory is not shown
// unasked: the first command makes it, or tells that failure.
TEST(StartUp, BeforeTheEditorIsMadeNothingNeedsMemoryForIt) {
    FakeServices services;
    WriteFileBytes(services.KeyPath(), "key\r\n");
    mdlCrypto crypto(services);
    {
        frmMain window(services, crypto);
        bool closed = false;
        {
            // The failing allocations cover the close alone. The result is carried out in a
            // variable and checked after the scope ends, since the checks and their messages need
            // memory themselves.
            const FailingAllocations failing(1, 256);
            closed = window.close();
        }
        EXPECT_TRUE(closed);
        EXPECT_EQ(window.findChild<TextBox*>(), nullptr) << "closing made the editor";
        EXPECT_EQ(services.Messages.size(), 0u);
    }
    frmMain window(services, crypto);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The rest of the test means something only if the editor is still to be made, so an early
    // creation stops it here.
    ASSERT_EQ(window.findChild<TextBox*>(), nullptr) << "made before memory ran short";
    // Each round paints first, with memory available, and then handles the pending events with
    // allocations failing. The shortage thus falls on the work that follows a paint and not on the
    // painting. Three rounds show that repeated paints bring up neither the editor nor a message.
    for (int paint = 0; paint < 3; ++paint) {
        window.repaint();
        const FailingAllocations failing(1, 4096);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(window.findChild<TextBox*>(), nullptr) << "memory never ran short for it";
    EXPECT_EQ(services.Messages.size(), 0u);
    {
        const FailingAllocations failing(1, 4096);
        // The same shortage, but now the user has asked for something, so the failure must be
        // told: exactly one message, and no file dialog, as the command must not go on without its
        // editor.
        Named<QAction>(&window, "menuNew")->trigger();
    }
    ASSERT_EQ(services.Messages.size(), 1u);
    EXPECT_TRUE(services.Messages[0].Prompt.startsWith(QStringLiteral("Ошибка 7:")));
    EXPECT_TRUE(services.FileDialogs.empty()) << "the command ran without its editor";
    services.FileDialogAnswers.push_back(services.dir.filePath(QStringLiteral("new.txt")));
    // With the guard gone the same command succeeds, so the earlier failure has left nothing
    // behind that blocks a new attempt. The message count stays at the one from before.
    Named<QAction>(&window, "menuNew")->trigger();
    ASSERT_NE(window.findChild<TextBox*>(), nullptr);
    EXPECT_TRUE(window.findChild<TextBox*>()->isVisible());
    EXPECT_EQ(services.Messages.size(), 1u);
}

// A frame larger than the free area stays inside it (800 x 600 is a 1600 x 1200 screen at
// scale 2): a sizeable window shrinks to fit, a fixed one keeps its size with its title bar on
// the screen.
TEST(CentreOnScreen, AFrameTooLargeForTheScreenStaysOnIt) {
    // Each row gives the free area, the wanted client size, the frame's margins as left, top,
    // right, bottom, and the client rectangle expected. In "too tall" the frame takes 1 + 1 across
    // and 20 + 5 down, so 800 x 600 leaves 798 x 575 at (1, 20). In "too wide only" just the width
    // shrinks, to 638; the height of 623 makes a frame of 648, centred at (1024 - 648) / 2 = 188,
    // and the title bar puts the client area at 208.
    struct Row {
        const char* name;
        QRect area;
        QSize size;
        QMargins frame;
        Sizing sizing;
        QRect client;
    } rows[] = {
        {"too tall",
         {0, 0, 800, 600},
         {800, 623},
         {1, 20, 1, 5},
         Sizing::Sizeable,
         {1, 20, 798, 575}},
        {"too tall, below a panel",
         {0, 32, 800, 568},
         {800, 623},
         {1, 20, 1, 5},
         Sizing::Sizeable,
         {1, 52, 798, 543}},
        {"too wide only",
         {0, 0, 640, 1024},
         {800, 623},
         {1, 20, 1, 5},
         Sizing::Sizeable,
         {1, 208, 638, 623}},
        {"fixed, too large",
         {0, 32, 300, 100},
         {312, 137},
         {1, 20, 1, 1},
         Sizing::Fixed,
         {1, 52, 312, 137}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QRect client = CentredClientArea(row.area, row.size, row.frame, row.sizing);
        EXPECT_EQ(client, row.client);
        // Adding the margins back gives the outer frame, so the checks below hold for what the
        // user sees and do not depend on the expected rectangles being right.
        const QRect frame = client.marginsAdded(row.frame);
        EXPECT_GE(frame.left(), row.area.left());
        EXPECT_GE(frame.top(), row.area.top()) << "the title bar is on the screen";
        // A fixed window may run off the right and bottom edges: 312 + 2 is wider than the area's
        // 300. Only its left and top edges have to stay inside.
        if (row.sizing == Sizing::Sizeable) {
            EXPECT_TRUE(row.area.contains(frame));
        }
    }
}

// The frame is what is centred: a title bar above and a thinner edge below put the client area
// below the middle, by half their difference.
TEST(CentreOnScreen, TheFrameIsCentredNotTheClientArea) {
    // The client area is the centred frame's corner moved in by the left and top margins. For
    // "below a panel" the frame is 314 x 158, so x is (1280 - 314) / 2 + 1 = 484 and y is 32 +
    // (992 - 158) / 2 + 20 = 469. For "title bar" the exact y is 209.5, and the row expects 210.
    struct Row {
        const char* name;
        QRect area;
        QSize size;
        QMargins frame;
        QRect client;
    } rows[] = {
        {"no frame", {0, 0, 1280, 1024}, {800, 620}, {}, {240, 202, 800, 620}},
        {"title bar", {0, 0, 1280, 1024}, {800, 620}, {1, 20, 1, 5}, {240, 210, 800, 620}},
        {"uneven sides", {0, 0, 1280, 1024}, {312, 137}, {4, 24, 2, 2}, {485, 455, 312, 137}},
        {"below a panel", {0, 32, 1280, 992}, {312, 137}, {1, 20, 1, 1}, {484, 469, 312, 137}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QRect client = CentredClientArea(row.area, row.size, row.frame, Sizing::Fixed);
        EXPECT_EQ(client, row.client);
        // The sizing matters only when the frame does not fit. These frames do fit, so both kinds
        // must give the same rectangle.
        EXPECT_EQ(CentredClientArea(row.area, row.size, row.frame, Sizing::Sizeable), client);
        const QRect frame = client.marginsAdded(row.frame);
        // One pixel is allowed because an odd amount of spare room cannot be split evenly.
        EXPECT_LE(std::abs(frame.center().y() - row.area.center().y()), 1);
        EXPECT_LE(std::abs(frame.center().x() - row.area.center().x()), 1);
    }
}

TEST_F(MainWindow, ShortcutsOfDisabledItemsDoNothingBeforeTheFirstDocument) {
    // A clipboard that is not empty makes each wrong command visible: cut or copy would replace
    // this text, and paste would put it into the editor.
    services.Clipboard = QStringLiteral("clip");
    for (QKeyCombination key :
         {Qt::CTRL | Qt::Key_S, Qt::CTRL | Qt::Key_P, Qt::CTRL | Qt::Key_X, Qt::CTRL | Qt::Key_C,
          Qt::CTRL | Qt::Key_V, Qt::CTRL | Qt::Key_A, Qt::CTRL | Qt::Key_D, Qt::CTRL | Qt::Key_T}) {
        QTest::keyClick(window.get(), key.key(), key.keyboardModifiers());
    }
    EXPECT_TRUE(services.FileDialogs.empty());
    EXPECT_TRUE(services.PrintDialogTitles.isEmpty());
    EXPECT_TRUE(Editor().Text().isEmpty());
    EXPECT_EQ(services.Clipboard, QStringLiteral("clip"));
    EXPECT_EQ(MessageCount(), 0u);
    // The same keys reach enabled items: Ctrl+N opens the create dialog.
    services.FileDialogAnswers.push_back(QString());
    // Without this step the test could pass merely because no key reached the window. The empty
    // answer cancels the dialog, but the request for it is still recorded.
    QTest::keyClick(window.get(), Qt::Key_N, Qt::ControlModifier);
    ASSERT_EQ(services.FileDialogs.size(), 1u);
    EXPECT_EQ(services.FileDialogs[0].Title, QStringLiteral("Создать"));
}

TEST_F(MainWindow, MenuShortcutsWinOverTheEditorsOwnKeys) {
    TypedDocument(Path("doc.txt"), QStringLiteral("line"));
    Editor().setFocus();
    // Position 4 is the end of "line". The time pressed afterwards lands behind the date, so the
    // caret must also move past what was inserted.
    Editor().SetSelStart(4);
    // Ctrl+D would duplicate the line in the editor; here it inserts the date.
    QTest::keyClick(&Editor(), Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(Editor().Text(), QStringLiteral("line22.12.2026"));
    QTest::keyClick(&Editor(), Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(Editor().Text(), QStringLiteral("line22.12.202601:02:03"));
    // Ctrl+A, then Ctrl+C through the menu's commands.
    QTest::keyClick(&Editor(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&Editor(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(services.Clipboard, Editor().Text());
    // Removed bindings do nothing: Ctrl+L would cut the line, Ctrl+U lower the case.
    Editor().SetText(QStringLiteral("ABC"));
    // The text is chosen so that either binding would show: cutting the line would leave nothing,
    // and lowering the case would leave "abc".
    QTest::keyClick(&Editor(), Qt::Key_L, Qt::ControlModifier);
    QTest::keyClick(&Editor(), Qt::Key_U, Qt::ControlModifier);
    EXPECT_EQ(Editor().Text(), QStringLiteral("ABC"));
    // Enter inserts CR LF.
    Editor().SetSelStart(3);
    QTest::keyClick(&Editor(), Qt::Key_Return);
    EXPECT_EQ(Editor().Text(), QStringLiteral("ABC\r\n"));
}

TEST_F(MainWindow, AltWithALetterTypesNothingInTheEditorOrTheKeyDialog) {
    TypedDocument(Path("doc.txt"), QStringLiteral("line"));
    // The trigger returns with the key dialog still open, so both boxes exist at once and one loop
    // can test them.
    Menu("menuKey")->trigger();
    // Looks the dialog up anew at each call and counts only a visible one, so it gives null once
    // the dialog has been cancelled. The loop below relies on that to tell the two boxes apart.
    const auto keyBox = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<frmKey*>(w); dialog && dialog->isVisible())
                return Named<TextBox>(dialog, "txtKey");
        return static_cast<TextBox*>(nullptr);
    };
    ASSERT_NE(keyBox(), nullptr);
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* text;
    } presses[] = {
        {Qt::Key_F, Qt::AltModifier, "f"},
        {Qt::Key_F, Qt::AltModifier | Qt::ShiftModifier, "F"},
        {static_cast<Qt::Key>(u'Ф'), Qt::AltModifier, "ф"},
        {Qt::Key_1, Qt::AltModifier, "1"},
        {Qt::Key_Period, Qt::AltModifier, "."},
    };
    // The key dialog's box goes first, because the dialog is cancelled at the end of its turn,
    // before the editor's turn begins. The list is evaluated once, so that cancelling does not
    // change what the loop visits.
    for (TextBox* box : {keyBox(), &Editor()}) {
        const QString before = box->Text();
        box->SetSelStart(int(before.size()));
        for (const auto& press : presses) {
            // The event is built by hand so that it carries text together with Alt. A box that
            // simply typed the event's text would therefore fail, and a pass cannot come from the
            // text being empty.
            QKeyEvent event(QEvent::KeyPress, press.key, press.modifiers,
                            QString::fromUtf8(press.text));
            QApplication::sendEvent(box, &event);
        }
        EXPECT_EQ(box->Text(), before) << box->objectName().toStdString();
        // Without Alt the same keys type.
        QKeyEvent plain(QEvent::KeyPress, static_cast<Qt::Key>(u'Ф'), Qt::NoModifier,
                        QStringLiteral("ф"));
        // Shows that the box does accept typing, so the unchanged text above is due to Alt and not
        // to a box that ignores events sent this way.
        QApplication::sendEvent(box, &plain);
        EXPECT_EQ(box->Text(), before + QStringLiteral("ф"));
        if (box == keyBox())
            Named<QPushButton>(box->window(), "cmdCancel")->click();
    }
}

TEST_F(MainWindow, TheEditorCoversTheClientAreaAtEverySize) {
    for (QSize size : {QSize(800, 620), QSize(1200, 900), QSize(300, 200), QSize(120, 40),
                       QSize(1, 1), QSize(640, 480)}) {
        window->resize(size);
        QCoreApplication::processEvents();
        // Compared with the size the client area really has, not with the size asked for, since
        // the menu bar takes its share and a window may refuse to become as small as 1 x 1.
        EXPECT_EQ(Editor().geometry(), QRect(QPoint(0, 0), ClientArea()->size()))
            << size.width() << "x" << size.height();
    }
    window->showMaximized();
    QCoreApplication::processEvents();
    EXPECT_EQ(Editor().geometry(), QRect(QPoint(0, 0), ClientArea()->size()));
    window->showNormal();
}

TEST_F(MainWindow, TheEditorGivesBackEveryTextExactly) {
    const QString all = AllCodePageCharacters();
    Editor().SetText(all);
    EXPECT_EQ(Editor().Text(), all);
    EXPECT_TRUE(Utf8Equals(Editor().Utf8View(), all));
    // The length counts characters, not the bytes of the UTF-8 view, in which those outside ASCII
    // take more than one.
    EXPECT_EQ(Editor().TextLength(), 256);

    // Pieces that are easily altered on the way through an editor: lone and paired line ends, a
    // zero character, Cyrillic, and a character that takes two UTF-16 units. Joined at random they
    // also form new neighbours, such as "\r" followed by "\n\r".
    const QString pieces[] = {QStringLiteral("\r"),     QStringLiteral("\n"),
                              QStringLiteral("\r\n"),   QString(QChar(0)),
                              QStringLiteral("ab"),     QStringLiteral("Жё"),
                              QStringLiteral("\u4E2D"), QString::fromUcs4(U"\U0001F600")};
    // The fixed seed gives the same texts on each run, so the round number in a failure is enough
    // to find the text again.
    QRandomGenerator random(7);
    for (int round = 0; round < 100; ++round) {
        QString text;
        // The count runs from 0 to 59, so an empty text can come up. That is why the comparisons
        // below, which change or drop the last unit, are guarded.
        const int count = random.bounded(60);
        for (int i = 0; i < count; ++i)
            text += pieces[random.bounded(int(std::size(pieces)))];
        Editor().SetText(text);
        ASSERT_EQ(Editor().Text(), text) << "round " << round;
        ASSERT_TRUE(Utf8Equals(Editor().Utf8View(), text));
        // QString counts UTF-16 units and the editor must agree: the emoji adds 2, not 1 and not
        // its 4 UTF-8 bytes.
        EXPECT_EQ(Editor().TextLength(), text.size());
        if (!text.isEmpty()) {
            // None of the pieces contains "x", so the copy really differs. When the text ends in
            // the emoji, this replaces only the second half of its pair and leaves a lone
            // surrogate, which must compare as unequal too.
            QString other = text;
            other[other.size() - 1] = QChar(u'x');
            EXPECT_EQ(Utf8Equals(Editor().Utf8View(), other), other == text);
            // One text longer by a unit and one shorter by a unit: a comparison that stopped at
            // the end of the shorter side would take both for equal.
            EXPECT_FALSE(Utf8Equals(Editor().Utf8View(), QString(text + QStringLiteral("x"))));
            EXPECT_FALSE(Utf8Equals(Editor().Utf8View(), text.left(text.size() - 1)));
        }
    }
}

TEST_F(MainWindow, FileDialogsGetTheFileTypesStartUpGave) {
    // Empty answers cancel both dialogs. Only what the dialogs were asked with matters here, so no
    // file has to exist.
    NewDocument(QString());
    OpenDocument(QString());
    // "Создать" asks with the save dialog, "Открыть" with the open one: both get the list.
    ASSERT_EQ(services.FileDialogs.size(), 2u);
    EXPECT_EQ(services.FileDialogs[0].Kind, FileDialogKind::Save);
    EXPECT_EQ(services.FileDialogs[1].Kind, FileDialogKind::Open);
    for (const auto& dialog : services.FileDialogs)
        EXPECT_EQ(dialog.Filter, FileTypeList);
}

TEST_F(MainWindow, TheFileNameStaysFromOneDialogToTheNext) {
    const QString first = Path("first.yrn");
    NewDocument(first);
    OpenDocument(QString());
    ASSERT_EQ(services.FileDialogs.size(), 2u);
    EXPECT_EQ(services.FileDialogs[0].FileName, QStringLiteral("Новый файл"));
    EXPECT_EQ(services.FileDialogs[1].FileName, first) << "Open starts from the last name";
    // A cancelled dialog leaves an empty name, which the next Open starts from.
    OpenDocument(QString());
    EXPECT_EQ(services.FileDialogs[2].FileName, QString());
}

TEST_F(MainWindow, ClosingTheWindowGoesThroughExit) {
    TypedDocument(Path("doc.txt"), QStringLiteral("changed"));
    // Queued before the close, since the question is asked while close() runs.
    services.MsgBoxAnswers.push_back(MsgBoxAnswer::No);
    window->close();
    ASSERT_EQ(MessageCount(), 1u);
    EXPECT_EQ(LastMessage().Prompt, QStringLiteral("Вы хотите сохранить изменения в файле?"));
    EXPECT_EQ(LastMessage().Title, QStringLiteral("Сохранить?"));
    EXPECT_EQ(LastMessage().Style, MsgBoxStyle::YesNo);
    // The fake services count the request to end the program instead of carrying it out, so the
    // test can go on and look at the file.
    EXPECT_EQ(services.EndProgramCalls, 1);
    // Only the line end is on the disk and not the typed "changed", so answering No did not save.
    EXPECT_EQ(ReadFileBytes(Path("doc.txt")), QByteArray("\r\n"));
}

TEST_F(MainWindow, AFailureThatNoCommandHandlesIsShownAndTheProgramGoesOn) {
    TypedDocument(Path("doc.txt"), QStringLiteral("text"));
    // The key file is removed only after the document is set up, so the failure comes from the
    // command's own reading of the key and not from start-up.
    QFile::remove(services.KeyPath());
    Menu("menuCrypt")->trigger();
    ASSERT_EQ(MessageCount(), 1u);
    EXPECT_TRUE(LastMessage().Prompt.startsWith(QStringLiteral("Ошибка 53: Файл не найден")));
    EXPECT_TRUE(LastMessage().Prompt.contains(services.KeyPath()));
    // The same lack of a key file ends the program at start-up; met in a command it must cost
    // neither the program nor the text.
    EXPECT_EQ(services.EndProgramCalls, 0);
    EXPECT_EQ(Editor().Text(), QStringLiteral("text"));
}

// Start-up with an unusable key file: the window is shown, the failure named, the program ended.
TEST(StartUp, AnUnusableKeyFileEndsTheProgramAfterAMessage) {
    // The number is the one shown after "Ошибка"; its description is looked up with DescriptionOf,
    // so the rows need not repeat the wording.
    struct Row {
        const char* name;
        std::optional<QByteArray> keyFile; // nothing: no key file at all
        int number;
    } rows[] = {
        {"missing", std::nullopt, 53},
        {"zero bytes", QByteArray(), 62},
        {"empty first line", QByteArray("\r\nsecond\r\n"), 11},
        {"32768 bytes", QByteArray(32768, 'k'), 6},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakeServices services;
        // Asks whether the row has a file, not whether the file has contents: "zero bytes" writes
        // an empty file, while "missing" writes none, and the two must give different errors, 62
        // and 53.
        if (row.keyFile)
            WriteFileBytes(services.KeyPath(), *row.keyFile);
        mdlCrypto crypto(services);
        const std::unique_ptr<frmMain> window = Main(services, crypto);
        EXPECT_TRUE(window->isVisible());
        ASSERT_EQ(services.Messages.size(), 1u);
        const QString& prompt = services.Messages[0].Prompt;
        EXPECT_TRUE(prompt.startsWith(QStringLiteral("Ошибка %1: %2")
                                          .arg(row.number)
                                          .arg(DescriptionOf(ErrorNumber(row.number)))))
            << prompt.toStdString();
        EXPECT_TRUE(prompt.contains(services.KeyPath()));
        // Last, what the key file is and how to make one, with the folder it belongs in on a
        // line of its own, which a message box does not break after "(/".
        EXPECT_TRUE(prompt.endsWith(
            QStringLiteral("\n\nКлюч шифра — первая строка файла key.log в папке программы:\n"
                           "%1\nЗапишите в этот файл одну строку с ключом, оканчивающуюся "
                           "символами CR LF; как это сделать, показано в «man yrn».")
                .arg(services.ProgramDir())))
            << prompt.toStdString();
        EXPECT_EQ(services.EndProgramCalls, 1);
        // Start-up must leave the folder as it found it. The key file is neither made nor removed,
        // and the count in the next check shows that no other file appeared beside it.
        EXPECT_EQ(QFile::exists(services.KeyPath()), row.keyFile.has_value());
        EXPECT_EQ(QDir(services.ProgramDir()).entryList(QDir::Files).size(), row.keyFile ? 1 : 0);
    }
}

// A user who may not read the key file cannot write a key into it: they are told whose it is.
TEST(StartUp, AKeyFileThatMayNotBeReadNamesItsOwnerNotAKeyLine) {
    // An id meant to have no user name, so that the message has to fall back to the number.
    const unsigned unnamed = UnusedIds(61000, 1).front();
    struct Row {
        const char* name;
        std::optional<unsigned> owner; // nothing: no key file, so not even its owner is known
        // The system error that opening the file is made to fail with. EACCES and EPERM must both
        // end up as error 75, and only the reason text in the message differs.
        int error;
        QString advice;
    } rows[] = {
        // Those of other users last: only root can make them.
        {"one's own", ::geteuid(), EACCES,
         QStringLiteral("Файл ключа ваш, но его чтение запрещено. Разрешите его себе:\nchmod u+r "
                        "'%1'")},
        {"in a closed folder", std::nullopt, EACCES,
         QStringLiteral("Папка программы закрыта для вас. Открыть её может только её владелец или "
                        "администратор системы (root).")},
        {"another user's", NobodyId, EACCES,
         QStringLiteral("Файл ключа принадлежит другому пользователю, «%1», и читать его вам не "
                        "разрешено. Изменить файл ключа или права на него может только его "
                        "владелец или администратор системы (root).")
             .arg(QString::fromLocal8Bit(::getpwuid(NobodyId) ? ::getpwuid(NobodyId)->pw_name
                                                              : "?"))},
        {"an unnamed user's", unnamed, EPERM,
         QStringLiteral("Файл ключа принадлежит другому пользователю, с номером %1, и читать его "
                        "вам не разрешено. Изменить файл ключа или права на него может только его "
                        "владелец или администратор системы (root).")
             .arg(unnamed)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakeServices services;
        if (row.owner) {
            WriteFileBytes(services.KeyPath(), "key\r\n");
            // A group of -1 leaves the group unchanged. Giving a file to its present owner is
            // allowed to anyone, so the first row works without root. For a row that needs root
            // the skip ends the whole test, but the rows before it have been checked by then.
            if (::chown(QFile::encodeName(services.KeyPath()).constData(), *row.owner, gid_t(-1)) !=
                0)
                GTEST_SKIP() << "only root can give the key file to another user";
        }
        // Reading it is refused as the system refuses it to that user.
        SetFileFaultHook(
            [&](FileStep step, const QString& path) {
                // Only opening this one file for reading fails; other steps and paths go through.
                // Taking away the file's permissions would not do, because root, needed for the
                // later rows, can read it regardless.
                return step == FileStep::OpenRead && path == services.KeyPath();
            },
            row.error);
        // The hook refers to this round's services and row, so it has to go before they do. The
        // guard is declared after them and therefore runs first, also when an assertion leaves the
        // test early.
        const auto unhook = qScopeGuard([] { SetFileFaultHook({}); });
        mdlCrypto crypto(services);
        const std::unique_ptr<frmMain> window = Main(services, crypto);
        ASSERT_EQ(services.Messages.size(), 1u);
        const QString& prompt = services.Messages[0].Prompt;
        EXPECT_TRUE(
            prompt.startsWith(QStringLiteral("Ошибка 75: Ошибка доступа к пути или файлу\n\n"
                                             "Причина: %1.\n\n%2\n\n")
                                  .arg(SystemReasonText(row.error), services.KeyPath())))
            << prompt.toStdString();
        // Only the advice for one's own file still has a place for the path. The others had their
        // name or number filled in with the table, or need none, and calling arg() without a place
        // marker would make Qt warn.
        const QString advice = row.advice.contains(QStringLiteral("%1"))
                                   ? row.advice.arg(services.KeyPath())
                                   : row.advice;
        EXPECT_TRUE(prompt.endsWith(QStringLiteral("\n\n") + advice)) << prompt.toStdString();
        EXPECT_FALSE(prompt.contains(QStringLiteral("Запишите"))) << "no advice to write a key";
        EXPECT_EQ(services.EndProgramCalls, 1);
    }
}

// Each shortcut of the menu bar, pressed in the editor, runs its command: seen by what the
// command asks of the services or does to the text. Ctrl+Q ends the program, so it goes last.
TEST_F(MainWindow, EveryMenuShortcutReachesItsCommandFromTheEditor) {
    TypedDocument(Path("doc.txt"), QStringLiteral("typed"));
    const auto allSelected = [&](const QString& text) {
        Editor().SetText(text);
        Editor().SetSelStart(0);
        Editor().SetSelLength(int(text.size()));
    };
    const auto caretAtEnd = [&](const QString& text) {
        Editor().SetText(text);
        Editor().SetSelStart(int(text.size()));
    };
    // Finds the boxes by class name, so the test does not need the class's header. Hidden ones are
    // not counted, as a closed window may still exist.
    const auto aboutBoxes = [] {
        int shown = 0;
        for (QWidget* widget : QApplication::topLevelWidgets())
            shown += widget->inherits("frmAbout") && widget->isVisible();
        return shown;
    };
    // What to set up before the shortcut is pressed, and what must be true afterwards. Both run in
    // menu order on the same fixture, so each setup has to replace whatever the command before it
    // left behind.
    struct Command {
        std::function<void()> before;
        std::function<void()> check;
    };
    // A file command on an unchanged document: its dialog is asked, and cancelled.
    const auto fileDialog = [&](FileDialogKind kind, const QString& title) {
        // The kind and title are captured by value, because they are parameters that are gone by
        // the time the command is used. What is captured by reference lives in the test's body.
        return Command{[&] {
                           // Makes the present text count as saved. Otherwise the command would
                           // first ask about saving, and the message count checked in the loop
                           // would change.
                           SetSavedText(Editor().Text());
                           services.FileDialogAnswers.push_back(QString());
                       },
                       [&, kind, title] {
                           ASSERT_FALSE(services.FileDialogs.empty());
                           EXPECT_EQ(services.FileDialogs.back().Kind, kind);
                           EXPECT_EQ(services.FileDialogs.back().Title, title);
                       }};
    };
    // Keyed by the object names of the menu table. Exit is left out on purpose, as it is pressed
    // separately at the end.
    const std::map<std::string, Command> commands = {
        {"menuNew", fileDialog(FileDialogKind::Save, QStringLiteral("Создать"))},
        {"menuOpen", fileDialog(FileDialogKind::Open, QStringLiteral("Открыть"))},
        {"menuSave",
         {[&] { caretAtEnd(QStringLiteral("сохранённый")); },
          [&] {
              EXPECT_EQ(ReadFileBytes(Path("doc.txt")), FileBytesOf(QStringLiteral("сохранённый")));
              // The file alone is not enough: the program must also remember the new text as the
              // saved one.
              EXPECT_EQ(SavedText().Text(), QStringLiteral("сохранённый"));
          }}},
        {"menuPrint",
         {[&] {
              caretAtEnd(QStringLiteral("печать"));
              services.PrintDialogAnswers.push_back(1);
          },
          [&] {
              EXPECT_EQ(services.PrintDialogTitles.size(), 1);
              EXPECT_TRUE(services.Recorder.Calls.contains(QStringLiteral("print:печать")));
              EXPECT_EQ(services.Recorder.Documents, 1);
          }}},
        {"menuCut",
         {[&] { allSelected(QStringLiteral("вырезать")); },
          [&] {
              EXPECT_EQ(services.Clipboard, QStringLiteral("вырезать"));
              EXPECT_EQ(Editor().Text(), QString());
          }}},
        {"menuCopy",
         {[&] { allSelected(QStringLiteral("копия")); },
          [&] {
              EXPECT_EQ(services.Clipboard, QStringLiteral("копия"));
              EXPECT_EQ(Editor().Text(), QStringLiteral("копия"));
          }}},
        {"menuPaste",
         {[&] {
              caretAtEnd(QStringLiteral("a"));
              // Needed because the copy command runs earlier and leaves its own text in the
              // clipboard.
              services.Clipboard = QStringLiteral("вставка");
          },
          [&] { EXPECT_EQ(Editor().Text(), QStringLiteral("aвставка")); }}},
        {"menuSelect",
         {[&] { caretAtEnd(QStringLiteral("всё")); },
          [&] {
              EXPECT_EQ(Editor().SelStart(), 0);
              EXPECT_EQ(Editor().SelText(), QStringLiteral("всё"));
          }}},
        {"menuDate",
         {[&] { caretAtEnd(QStringLiteral("d ")); },
          [&] { EXPECT_EQ(Editor().Text(), QString(QStringLiteral("d ") + services.DateText)); }}},
        {"menuTime",
         {[&] { caretAtEnd(QStringLiteral("t ")); },
          [&] { EXPECT_EQ(Editor().Text(), QString(QStringLiteral("t ") + services.TimeText)); }}},
        {"menuAbout",
         {[&] { ASSERT_EQ(aboutBoxes(), 0); },
          [&] {
              EXPECT_EQ(aboutBoxes(), 1);
              // The box is closed again so that it is not left open in front of the window when
              // Exit is pressed.
              for (QWidget* widget : QApplication::topLevelWidgets())
                  if (widget->inherits("frmAbout"))
                      widget->close();
          }}},
    };
    // Reads only the first key combination, so the sequence must not be empty. The assertions
    // leave this lambda and not the test, so a window that fails to activate shows up as a failure
    // here and again as a missing signal in the loop.
    const auto press = [&](const QKeySequence& shortcut) {
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        Editor().setFocus();
        ASSERT_TRUE(Editor().hasFocus());
        QTest::keyClick(&Editor(), shortcut[0].key(), shortcut[0].keyboardModifiers());
    };
    const ExpectedItem* exit = nullptr;
    int pressed = 0;
    for (const ExpectedMenu& menu : ExpectedMenuBar()) {
        for (const ExpectedItem& item : menu.items) {
            if (item.shortcut.isEmpty())
                continue;
            if (std::string_view(item.name) == "menuExit") {
                // Only remembered for now: once the program is told to end, the check for an ended
                // program would fail for the items that follow it in the menus.
                exit = &item;
                continue;
            }
            SCOPED_TRACE(item.name);
            const auto command = commands.find(item.name);
            // A shortcut added to the menu table without an entry in the commands stops the test,
            // so it cannot go unchecked.
            ASSERT_NE(command, commands.end()) << "a shortcut whose effect the test does not know";
            command->second.before();
            // Taken after the setup and before the press, so the comparison covers the command
            // alone.
            const size_t messages = services.Messages.size();
            // The editor selects all by itself as well: the item's own signal tells that the
            // shortcut reached the command.
            QSignalSpy triggered(Menu(item.name), &QAction::triggered);
            press(item.shortcut);
            EXPECT_EQ(triggered.count(), 1);
            command->second.check();
            EXPECT_EQ(services.Messages.size(), messages) << "no message on the way";
            EXPECT_FALSE(services.ProgramEnded());
            ++pressed;
        }
    }
    // The reverse of the lookup above: an entry whose name matches no item with a shortcut would
    // never run, and only this count shows it. At present both sides are 11.
    EXPECT_EQ(pressed, int(commands.size())) << "every command of the table was pressed";
    ASSERT_NE(exit, nullptr);
    // A text that differs from the saved one makes Exit ask its question, so the title below
    // proves that the normal exit path ran. The answer No lets it finish without saving.
    Editor().SetText(QStringLiteral("не сохранён"));
    services.MsgBoxAnswers.push_back(MsgBoxAnswer::No);
    press(exit->shortcut);
    EXPECT_EQ(services.EndProgramCalls, 1);
    EXPECT_EQ(LastMessage().Title, QStringLiteral("Сохранить?"));
}

// The editor's context menu: Undo and Redo, then the Правка menu's own items, the same actions.
TEST_F(MainWindow, TheEditorsContextMenuOffersUndoRedoAndTheEditItems) {
    TypedDocument(Path("doc.txt"), QStringLiteral("typed"));
    QStringList seen;
    // Looked at while the menu is open: its own items go with it.
    QList<bool> enabled;
    // Kept to be counted and compared by address. After the menu has closed the pointers to its
    // own items must not be followed.
    QList<QAction*> actions;
    // An open menu runs its own event loop and holds up the caller, so the inspection is scheduled
    // before the menu is asked for and runs from inside that loop. If no menu is open by then, it
    // returns with the lists empty, and the comparison below fails.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction* action : menu->actions()) {
            seen << (action->isSeparator() ? QStringLiteral("-") : action->text());
            enabled << action->isEnabled();
            actions << action;
        }
        // Ends the menu's loop. Without it the emit below would not return.
        menu->close();
    });
    emit Editor().ContextMenuWanted(window->mapToGlobal(QPoint(10, 40)));
    EXPECT_EQ(seen, (QStringList{QStringLiteral("Отменить"), QStringLiteral("Повторить"),
                                 QStringLiteral("-"), QStringLiteral("Вырезать"),
                                 QStringLiteral("Копировать"), QStringLiteral("Вставить"),
                                 QStringLiteral("-"), QStringLiteral("Выделить все")}));
    // Asserted because the checks that follow index up to position 7, and a shorter menu would be
    // read past its end.
    ASSERT_EQ(actions.size(), 8);
    EXPECT_TRUE(enabled[0]) << "there is typing to undo";
    EXPECT_FALSE(enabled[1]) << "nothing to redo";
    // The Правка items are the menu bar's own actions, which outlive the menu.
    EXPECT_EQ(actions[3], Menu("menuCut"));
    EXPECT_EQ(actions[7], Menu("menuSelect"));
}
