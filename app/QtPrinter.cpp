#include "QtPrinter.h"

#include "app/Failure.h"
#include "app/PrintProgress.h"

#include <QPainter>
#include <QPrinter>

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

void QtPrinter::EndDoc(PrintProgress& progress) {
    const QList<PrintedText> texts = std::exchange(texts_, {});
    QPainter painter;
    if (!painter.begin(&printer_))
        throw Failure(ErrorNumber::PrinterError);
    const QSizeF page = printer_.pageRect(QPrinter::DevicePixel).size();
    if (!DrawPrintedTexts(painter, printer_, page, texts, progress)) {
        // Withdraws the job where the print system can. Qt's CUPS printer cannot (its abort()
        // does nothing) and hands over the pages drawn so far when the painter ends.
        printer_.abort();
        painter.end();
        throw Failure(ErrorNumber::Cancelled);
    }
    if (!painter.end() || printer_.printerState() == QPrinter::Error)
        throw Failure(ErrorNumber::PrinterError);
}
