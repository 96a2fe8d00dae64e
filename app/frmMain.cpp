// SPDX-License-Identifier: GPL-3.0-or-later
#include "frmMain.h"

#include "app/TextBox.h"
#include "app/core/Failure.h"
#include "app/services/CentreOnScreen.h"
#include "app/services/Icon.h"
#include "app/services/ReportFailure.h"
#include "app/services/Services.h"
#include "cipher/frmKey.h"
#include "commands/frmAbout.h"

#include <QAccessible>
#include <QAction>
#include <QCloseEvent>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include <memory>

namespace {

constexpr QKeyCombination None{};

} // namespace

std::span<const frmMain::MenuRow> frmMain::MenuTable() {
    static const MenuRow rows[] = {
        {&frmMain::menuFile, "menuFile", nullptr, u"Файл", None, EnabledFrom::Start, nullptr},
        {&frmMain::menuNew, "menuNew", &frmMain::menuFile, u"Создать", Qt::CTRL | Qt::Key_N,
         EnabledFrom::Start, &frmMain::menuNew_Click},
        {&frmMain::menuOpen, "menuOpen", &frmMain::menuFile, u"Открыть", Qt::CTRL | Qt::Key_O,
         EnabledFrom::Start, &frmMain::menuOpen_Click},
        {&frmMain::menuSave, "menuSave", &frmMain::menuFile, u"Сохранить", Qt::CTRL | Qt::Key_S,
         EnabledFrom::FirstDocument, &frmMain::menuSave_Click},
        {&frmMain::menuSaveAs, "menuSaveAs", &frmMain::menuFile, u"Сохранить как...", None,
         EnabledFrom::FirstDocument, &frmMain::menuSaveAs_Click},
        {nullptr, "menuSeparx", &frmMain::menuFile, u"-", None, EnabledFrom::Start, nullptr},
        {&frmMain::menuPrint, "menuPrint", &frmMain::menuFile, u"Печать", Qt::CTRL | Qt::Key_P,
         EnabledFrom::FirstDocument, &frmMain::menuPrint_Click},
        {nullptr, "menuSepary", &frmMain::menuFile, u"-", None, EnabledFrom::Start, nullptr},
        {&frmMain::menuExit, "menuExit", &frmMain::menuFile, u"Выход", Qt::CTRL | Qt::Key_Q,
         EnabledFrom::Start, &frmMain::menuExit_Click},
        {&frmMain::menuEdit, "menuEdit", nullptr, u"Правка", None, EnabledFrom::FirstDocument,
         nullptr},
        {&frmMain::menuCut, "menuCut", &frmMain::menuEdit, u"Вырезать", Qt::CTRL | Qt::Key_X,
         EnabledFrom::Start, &frmMain::menuCut_Click},
        {&frmMain::menuCopy, "menuCopy", &frmMain::menuEdit, u"Копировать", Qt::CTRL | Qt::Key_C,
         EnabledFrom::Start, &frmMain::menuCopy_Click},
        {&frmMain::menuPaste, "menuPaste", &frmMain::menuEdit, u"Вставить", Qt::CTRL | Qt::Key_V,
         EnabledFrom::Start, &frmMain::menuPaste_Click},
        {nullptr, "menuSepar2", &frmMain::menuEdit, u"-", None, EnabledFrom::Start, nullptr},
        {&frmMain::menuSelect, "menuSelect", &frmMain::menuEdit, u"Выделить все",
         Qt::CTRL | Qt::Key_A, EnabledFrom::Start, &frmMain::menuSelect_Click},
        {&frmMain::menuPasted, "menuPasted", nullptr, u"Вставка", None, EnabledFrom::FirstDocument,
         nullptr},
        {&frmMain::menuDate, "menuDate", &frmMain::menuPasted, u"Дата", Qt::CTRL | Qt::Key_D,
         EnabledFrom::Start, &frmMain::menuDate_Click},
        {&frmMain::menuTime, "menuTime", &frmMain::menuPasted, u"Время", Qt::CTRL | Qt::Key_T,
         EnabledFrom::Start, &frmMain::menuTime_Click},
        {&frmMain::menuCrypto, "menuCrypto", nullptr, u"Шифр", None, EnabledFrom::Start, nullptr},
        {&frmMain::menuCrypt, "menuCrypt", &frmMain::menuCrypto, u"Зашифровать / расшифровать",
         None, EnabledFrom::FirstDocument, &frmMain::menuCrypt_Click},
        {&frmMain::menuKey, "menuKey", &frmMain::menuCrypto, u"Ключ", None, EnabledFrom::Start,
         &frmMain::menuKey_Click},
        {&frmMain::menuHelp, "menuHelp", nullptr, u"Справка", None, EnabledFrom::Start, nullptr},
        {&frmMain::menuAbout, "menuAbout", &frmMain::menuHelp, u"О программе",
         QKeyCombination(Qt::Key_F1), EnabledFrom::Start, &frmMain::menuAbout_Click},
    };
    return rows;
}

frmMain::frmMain(Services& services, mdlCrypto& crypto)
    : CommonDialog1(services), CommonDialog2(services), services_(services), crypto_(crypto) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(services_.AppTitle());
    setWindowIcon(ProgramIcon());

    client_ = new QWidget(this);
    client_->setObjectName(QStringLiteral("ClientArea"));
    setCentralWidget(client_);
    client_->installEventFilter(this);

    BuildMenus();

    // 800 x 601 pixels of client area below the menu bar, centred on the screen.
    CentreOnScreen(this, QSize(800, 601 + menuBar()->sizeHint().height()));
}

frmMain::~frmMain() {
    delete keyDialog_;
    delete aboutBox_;
}

TextBox* frmMain::MakeEditor() {
    // A child widget goes with its parent; one that failed half-made goes at once.
    auto editor = std::make_unique<TextBox>(client_);
    editor->setObjectName(QStringLiteral("txtFile"));
    editor->setAccessibleName(QStringLiteral("Текст"));
    editor->SetFontFace(QStringLiteral("Courier New"), 14.25);
    editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    editor->hide();
    editor->ReportFailuresTo(services_);
    // The menus own their shortcuts; the editor must not take them first.
    for (const MenuRow& row : MenuTable())
        if (row.Shortcut != None)
            editor->ReleaseKey(row.Shortcut);
    connect(editor.get(), &TextBox::ContextMenuWanted, this, &frmMain::ShowEditorMenu);
    // Where Form_Resize keeps it.
    editor->setGeometry(QRect(QPoint(0, 0), client_->size()));
    // A screen reader that read the window before the editor was there learns of it.
    QAccessibleEvent created(editor.get(), QAccessible::ObjectCreated);
    QAccessible::updateAccessibility(&created);
    return editor.release();
}

void frmMain::BuildMenus() {
    for (const MenuRow& row : MenuTable()) {
        QAction* action = nullptr;
        const QString caption = QString::fromUtf16(row.Caption);
        if (!row.Parent) {
            QMenu* menu = menuBar()->addMenu(caption);
            menu->setObjectName(QString::fromLatin1(row.Name) + QStringLiteral("Popup"));
            action = menu->menuAction();
        } else {
            QMenu* parent = (this->*row.Parent)->menu();
            action = caption == u"-" ? parent->addSeparator() : parent->addAction(caption);
        }
        action->setObjectName(QString::fromLatin1(row.Name));
        if (row.Shortcut != None)
            action->setShortcut(QKeySequence(row.Shortcut));
        action->setEnabled(row.Enabled == EnabledFrom::Start);
        if (row.Click) {
            const auto click = row.Click;
            connect(action, &QAction::triggered, this, [this, click] { Run(click); });
        }
        if (row.Item)
            this->*row.Item = action;
    }
}

void frmMain::EnableDocumentMenus() {
    for (const MenuRow& row : MenuTable())
        if (row.Enabled == EnabledFrom::FirstDocument)
            (this->*row.Item)->setEnabled(true);
}

void frmMain::Run(void (frmMain::*command)()) {
    ReportFailures(services_, [this, command] {
        // Made before the command starts: what it does after writing a file must not fail for
        // want of memory.
        txtFile.get();
        (this->*command)();
    });
}

void frmMain::ShowFailure(const Failure& failure) {
    ReportFailure(services_, failure);
}

bool frmMain::event(QEvent* event) {
    // The editor is hidden until the first document: made right after the window's first paint,
    // it does not hold that paint up. Made ahead of need, once: when memory is short, the first
    // command, which makes it too, tells the failure.
    if (event->type() == QEvent::Paint && !editorAhead_) {
        editorAhead_ = true;
        QTimer::singleShot(0, this, [this] { (void)RunCatching([this] { txtFile.get(); }); });
    }
    return QMainWindow::event(event);
}

bool frmMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == client_ && event->type() == QEvent::Resize)
        ReportFailures(services_, [this] { Form_Resize(); });
    return QMainWindow::eventFilter(watched, event);
}

void frmMain::Form_Resize() {
    // The editor always covers the client area exactly, down to an empty one.
    if (!txtFile.Made())
        return;
    const QSize area = client_->size();
    txtFile->move(0, 0);
    txtFile->resize(area.width(), area.height());
}

void frmMain::closeEvent(QCloseEvent* event) {
    if (services_.ProgramEnded()) {
        event->accept();
        return;
    }
    // The key dialog disables the window while it is open; a disabled window's close box does
    // nothing, as its keys and menus do nothing.
    if (!isEnabled()) {
        event->ignore();
        return;
    }
    bool ended = false;
    ReportFailures(services_, [this, &ended] { ended = ExitProgram(); });
    // Only a save that failed on the way out keeps the window, so the text can be saved elsewhere.
    if (ended)
        event->accept();
    else
        event->ignore();
}

bool frmMain::CloseAsAsked() {
    bool closed = false;
    ReportFailures(services_, [this, &closed] {
        // The key dialog keeps the window disabled, and a disabled window's close box does
        // nothing; a request from outside is not the user's click on it.
        if (keyDialog_)
            services_.Unload(keyDialog_);
        closed = close();
    });
    return closed;
}

void frmMain::ShowEditorMenu(const QPoint& globalPos) {
    ReportFailures(services_, [this, globalPos] {
        QMenu menu(this);
        // Undoing a large edit puts its text back, which can find the memory short.
        QAction* undo = menu.addAction(QStringLiteral("Отменить"), this,
                                       ReportingSlot(services_, txtFile.get(), &TextBox::undo));
        undo->setEnabled(txtFile->isUndoAvailable());
        QAction* redo = menu.addAction(QStringLiteral("Повторить"), this,
                                       ReportingSlot(services_, txtFile.get(), &TextBox::redo));
        redo->setEnabled(txtFile->isRedoAvailable());
        menu.addSeparator();
        // Then the Правка menu's own items, as it shows them.
        for (const MenuRow& row : MenuTable()) {
            if (row.Parent != &frmMain::menuEdit)
                continue;
            if (row.Item)
                menu.addAction(this->*row.Item);
            else
                menu.addSeparator();
        }
        menu.exec(globalPos);
    });
}

void frmMain::menuExit_Click() {
    ExitProgram();
}
