// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/services/Services.h"

#include <memory>

class QFileDialog;
class QPrinter;
class QtPrinter;

// The services on Qt: real message boxes, file and print dialogs, the system clipboard.
class QtServices : public Services {
  public:
    QtServices();
    ~QtServices() override;

    QString AppTitle() const override;
    QString AppPath() const override;
    VersionRecord AppVersion() const override;

    int MsgBox(const QString& prompt, int style, const QString& title) override;
    QString ShowFileDialog(const FileDialogRequest& request) override;
    std::optional<int> ShowPrintDialog(const QString& title) override;
    Printer& GetPrinter() override;
    std::unique_ptr<PrintProgress> BeginPrintProgress() override;

    void ClipboardSetUtf8(const QByteArray& utf8) override;
    QByteArray ClipboardGetUtf8() override;

    QString CurrentDateText() const override;
    QString CurrentTimeText() const override;

    void EndProgram() override;
    bool ProgramEnded() const override { return ended_; }

  private:
    QPrinter& ThePrinter();

    std::unique_ptr<QPrinter> printer_;
    std::unique_ptr<QtPrinter> qtPrinter_;
    bool ended_ = false;
};

// The window that a modal dialog belongs to: the active window, if any.
QWidget* DialogParent();

// Sets up an open or save dialog as the request asks: title, file types, the starting name.
void PrepareFileDialog(QFileDialog& dialog, const FileDialogRequest& request);

// The user's short date or long time format, as the C library's LC_TIME gives them.
QString LocalTimeText(const char* langinfoFormat);
