// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/services/PrintedPages.h"
#include "app/services/Printer.h"

#include <QFont>
#include <QList>

class QPrinter;

// Prints on a Qt printer: the texts gathered since the last EndDoc are laid out when the
// document ends. When the print dialog chose a file, the job goes to a temporary file beside it
// that replaces the file only once the whole job is written.
class QtPrinter final : public Printer {
  public:
    // Gives the printer readable margins to start from (PDF and print-system printers start
    // with a few millimetres); what the print dialog then chooses wins.
    explicit QtPrinter(QPrinter& printer);

    void SetFontName(const QString& name) override;
    void SetFontSize(float points) override;
    void Print(const QString& text) override;
    void EndDoc(PrintProgress& progress) override;

  private:
    void PrintToFile(const QString& path, const QList<PrintedText>& texts, PrintProgress& progress);
    void PrintOnPrinter(const QList<PrintedText>& texts, PrintProgress& progress);

    QPrinter& printer_;
    QFont font_;
    QList<PrintedText> texts_;
};
