// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "document/core/SavedFile.h"

#include <QStringList>
#include <QWidget>

class QLabel;
class QPushButton;
class Services;
class TextBox;

// The key dialog: shows the key file's first line, counts its characters and saves the key file.
// While it is open the main window is disabled.
class frmKey final : public QWidget {
    Q_OBJECT

  public:
    frmKey(Services& services, QWidget* mainWindow);
    frmKey(const frmKey&) = delete;
    frmKey& operator=(const frmKey&) = delete;

    // Disables the main window and reads the key. False, after a message and with the main
    // window enabled again, when the key file cannot be read: the dialog is then not shown.
    bool Form_Load();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    TextBox* txtKey = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* cmdSave = nullptr;
    QPushButton* cmdCancel = nullptr;
    QLabel* lblLenth = nullptr;

    void Form_Unload();
    void txtKey_Change();
    void cmdSave_Click();
    void cmdCancel_Click();
    void ReadKeyFile();
    void WriteKeyFile(SavedFile::Look& look);

    Services& services_;
    QWidget* mainWindow_;
    // The key file, as the dialog last read or wrote it.
    SavedFile keyFile_;
};
