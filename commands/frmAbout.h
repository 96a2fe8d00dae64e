// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class Services;

// The About box: the program's title, name, version, maker and author from its version record.
class frmAbout final : public QWidget {
    Q_OBJECT

  public:
    explicit frmAbout(Services& services);
    frmAbout(const frmAbout&) = delete;
    frmAbout& operator=(const frmAbout&) = delete;

  private:
    QPushButton* kmdOk = nullptr;
    QLabel* lblAutor = nullptr;
    QLabel* lblName = nullptr;
    QLabel* lblCompany = nullptr;
    QLabel* lblVersion = nullptr;

    void Form_Load();
    void kmdOk_Click();

    Services& services_;
};
