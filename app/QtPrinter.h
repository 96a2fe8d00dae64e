// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/Printer.h"

#include <QFont>
#include <QStringList>

class QPrinter;

// Prints on a Qt printer: the lines gathered since the last EndDoc are laid out when the
// document ends, broken onto new pages when a page is full and wrapped where wider than it.
class QtPrinter final : public Printer {
  public:
    explicit QtPrinter(QPrinter& printer) : printer_(printer) {}

    void SetFontName(const QString& name) override;
    void SetFontSize(float points) override;
    void Print(const QString& text) override;
    void EndDoc() override;

  private:
    struct Line {
        QString Text;
        QFont Font;
    };
    QPrinter& printer_;
    QFont font_;
    QList<Line> lines_;
};
