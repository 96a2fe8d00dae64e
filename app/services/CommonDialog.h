// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class Services;

// The file and print dialog control: its properties stay from one dialog to the next.
class CommonDialog final {
  public:
    explicit CommonDialog(Services& services) : services_(services) {}

    QString Filter;
    QString DialogTitle;
    QString FileName;
    int Copies = 1;

    // Afterwards FileName holds the full path chosen, or is empty when the user cancelled.
    void ShowOpen();
    void ShowSave();
    // Afterwards Copies holds the number of copies; a cancelled dialog throws the cancel failure.
    void ShowPrinter();

  private:
    Services& services_;
};
