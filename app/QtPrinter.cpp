#include "QtPrinter.h"

#include "app/Failure.h"
#include "app/PrintProgress.h"

#include <QPainter>
#include <QPrinter>

namespace {

class NoProgress final : public PrintProgress {
  public:
    bool Page(int, double) override { return true; }
};

} // namespace

void QtPrinter::SetFontName(const QString& name) {
    font_.setFamily(name);
}

void QtPrinter::SetFontSize(float points) {
    font_.setPointSizeF(points);
}

void QtPrinter::Print(const QString& text) {
    // Copies of one text share its characters.
    texts_.append({text, font_});
}

void QtPrinter::EndDoc() {
    const QList<PrintedText> texts = std::exchange(texts_, {});
    QPainter painter;
    if (!painter.begin(&printer_))
        throw Failure(ErrorNumber::PrinterError);
    NoProgress progress;
    const QSizeF page = printer_.pageRect(QPrinter::DevicePixel).size();
    DrawPrintedTexts(painter, printer_, page, texts, progress);
    if (!painter.end() || printer_.printerState() == QPrinter::Error)
        throw Failure(ErrorNumber::PrinterError);
}
