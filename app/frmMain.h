// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/MadeOnFirstUse.h"
#include "app/services/CommonDialog.h"
#include "document/core/Document.h"
#include "document/core/TextFile.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>
#include <span>

class Failure;
class QAction;
class QMenu;
class Services;
class TextBox;
class frmAbout;
class frmKey;
class mdlCrypto;

// The main window: the editor over the whole client area, the menu bar, and the document.
class frmMain final : public QMainWindow {
    Q_OBJECT

  public:
    frmMain(Services& services, mdlCrypto& crypto);
    ~frmMain() override;
    frmMain(const frmMain&) = delete;
    frmMain& operator=(const frmMain&) = delete;

    // The file types that the open and save dialogs offer ("label|pattern|...").
    void SetFileTypes(const QString& filter) { CommonDialog1.Filter = filter; }

    // The changed test: the editor's whole text against SavedText, by 16-bit code.
    bool TextChanged() const;

    // Closes the window as asked from outside the program (a signal, the session's end): an open
    // key dialog goes first, its edits dropped as "Отмена" drops them, then the close box's way
    // is taken. False when the window stays.
    bool CloseAsAsked();

  protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    // The window tests look at the document's state, which no control shows whole.
    friend class MainWindowFixture;

    // The editor, hidden until the first New or Open succeeds. It is made once the window has
    // been drawn, or by whatever needs it first.
    MadeOnFirstUse<TextBox> txtFile{[this] { return MakeEditor(); }};
    // Whether the first paint has asked for the editor to be made.
    bool editorAhead_ = false;
    // The open, create and save-as dialogs share one; the print dialog has its own.
    CommonDialog CommonDialog1;
    CommonDialog CommonDialog2;

    // The document: its file's path (DocumentPath), the text last written to or read from it
    // (SavedText), the line break that ends the file, and the file as it was then.
    Document Doc;

    // Whether a menu item is enabled from the start, or only once there is a document. A whole
    // menu disabled at the start (Правка, Вставка) has its items enabled within it.
    enum class EnabledFrom { Start, FirstDocument };
    // One row of the menu bar, top to bottom as the user sees it. A caption "-" is a separator,
    // which has a name but no member.
    struct MenuRow {
        QAction* frmMain::*Item;
        const char* Name;
        QAction* frmMain::*Parent; // nullptr: a menu on the menu bar
        const char16_t* Caption;
        QKeyCombination Shortcut;
        EnabledFrom Enabled;
        void (frmMain::*Click)();
    };
    static std::span<const MenuRow> MenuTable();

    // The menu bar. Top-level menus are their menu actions.
    QAction* menuFile = nullptr;
    QAction* menuNew = nullptr;
    QAction* menuOpen = nullptr;
    QAction* menuSave = nullptr;
    QAction* menuSaveAs = nullptr;
    QAction* menuPrint = nullptr;
    QAction* menuExit = nullptr;
    QAction* menuEdit = nullptr;
    QAction* menuCut = nullptr;
    QAction* menuCopy = nullptr;
    QAction* menuPaste = nullptr;
    QAction* menuSelect = nullptr;
    QAction* menuPasted = nullptr;
    QAction* menuDate = nullptr;
    QAction* menuTime = nullptr;
    QAction* menuCrypto = nullptr;
    QAction* menuCrypt = nullptr;
    QAction* menuKey = nullptr;
    QAction* menuHelp = nullptr;
    QAction* menuAbout = nullptr;

    // Shows a failure in a message box: its number, description and path.
    void ShowFailure(const Failure& failure);

    // The menu items' Click handlers.
    void menuNew_Click();
    void menuOpen_Click();
    void menuSave_Click();
    void menuSaveAs_Click();
    void menuPrint_Click();
    void menuExit_Click();
    void menuCut_Click();
    void menuCopy_Click();
    void menuPaste_Click();
    void menuSelect_Click();
    void menuDate_Click();
    void menuTime_Click();
    void menuCrypt_Click();
    void menuKey_Click();
    void menuAbout_Click();

    void BuildMenus();
    TextBox* MakeEditor();
    void Form_Resize();
    // Runs a command; a failure that the command does not handle is shown and the program goes on.
    void Run(void (frmMain::*command)());
    void ShowEditorMenu(const QPoint& globalPos);

    // The document's file commands.
    void ApplyCaption();
    void ShowEditor();
    // Enables the items that need a document.
    void EnableDocumentMenus();
    // After a file was written or read: it is the document's file holding `saved`, the editor's
    // text is marked as saved, and the caption says so.
    void SetDocument(SavedFile file, SavedTextStore saved, LineBreak ending);
    // The same after a successful New, Open or Save As, which also show the editor and enable
    // the document menus.
    void UseDocumentFile(SavedFile file, SavedTextStore saved, LineBreak ending);
    // The save question before a changed text would be left; false when the command must stop.
    bool AskSaveBeforeLeaving();
    // Saves the editor text to DocumentPath; false, after a message, when it was not saved.
    bool TrySaveDocument();
    // Whether the text may be saved: asks first when it holds characters the file cannot hold.
    bool ConfirmCodePageLoss(const QString& text, const EncodedText& encoded);
    // Whether a file read may be opened: asks first when it looks like UTF-8, not Windows-1251.
    bool ConfirmForeignEncoding(const QString& path, QByteArrayView bytes);
    // The save dialog, starting from "Новый файл"; the empty text when the user cancelled.
    QString AskSavePath(const QString& title);
    // Writes `file` for New and Save As, after the questions before a write; false, after a
    // message, when it was not written.
    bool WriteDocument(SavedFile& file, const EncodedText& encoded);
    // Writes the editor's text, taken and encoded once by the caller, to the document's file as
    // `look` found it. Throws Failure.
    void SaveDocument(SavedFile::Look& look, const QString& text, const EncodedText& encoded);
    void OpenDocument();
    void NewDocument();
    void SaveDocumentAs(const QString& text, const EncodedText& encoded);
    // Ends the program, after the save question; false when a failed save cancelled the end.
    bool ExitProgram();
    void PrintDocument();

    Services& services_;
    mdlCrypto& crypto_;
    QWidget* client_ = nullptr;
    QPointer<frmKey> keyDialog_;
    QPointer<frmAbout> aboutBox_;
};
