// SPDX-License-Identifier: GPL-3.0-or-later
#include "QtPrinter.h"

#include "app/core/Failure.h"
#include "app/services/PrintProgress.h"

#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>
#include <QStorageInfo>

namespace {

// Stops the job as soon as the output file takes no more bytes (a full disk, say), as well as
// when the user asks.
class StopOnWriteError final : public PrintProgress {
  public:
    StopOnWriteError(const QFileDevice& file, PrintProgress& progress)
        : file_(file), progress_(progress) {}
    bool Page(int page, double fraction) override {
        return file_.error() == QFileDevice::NoError && progress_.Page(page, fraction);
    }

  private:
    const QFileDevice& file_;
    PrintProgress& progress_;
};

// Less room than this left beside a file whose write failed: the disk is full.
constexpr qint64 FullDiskMargin = qint64(1) << 20;

// Why a write of the file failed. Qt reports a full disk as a plain write error, so the room
// left is looked at, while the temporary file still takes its share.
ErrorNumber WriteErrorNumber(const QFileDevice& file, const QString& path) {
    if (file.error() == QFileDevice::ResourceError)
        return ErrorNumber::DiskFull;
    const QStorageInfo disk(QFileInfo(path).absolutePath());
    return disk.isValid() && disk.bytesAvailable() < FullDiskMargin ? ErrorNumber::DiskFull
                                                                    : ErrorNumber::DeviceIO;
}

ErrorNumber OpenErrorNumber(const QString& path) {
    return QFileInfo(QFileInfo(path).absolutePath()).isDir() ? ErrorNumber::PathFileAccess
                                                             : ErrorNumber::PathNotFound;
}

} // namespace

QtPrinter::QtPrinter(QPrinter& printer) : printer_(printer) {
    constexpr qreal Margin = 20; // millimetres
    printer_.setPageMargins(QMarginsF(Margin, Margin, Margin, Margin), QPageLayout::Millimeter);
}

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
    const QString path = printer_.outputFileName();
    if (path.isEmpty())
        PrintOnPrinter(texts, progress);
    else
        PrintToFile(path, texts, progress);
}

void QtPrinter::PrintToFile(const QString& path, const QList<PrintedText>& texts,
                            PrintProgress& progress) {
    // The PDF that the printer would write to the file, written to a temporary file beside it
    // that replaces the file on commit; until then the old file stays as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw Failure(OpenErrorNumber(path), path);
    QPdfWriter pdf(&file);
    pdf.setPdfVersion(printer_.pdfVersion());
    pdf.setResolution(printer_.resolution());
    pdf.setPageLayout(printer_.pageLayout());
    pdf.setTitle(printer_.docName());
    pdf.setCreator(printer_.creator());

    QPainter painter;
    if (!painter.begin(&pdf))
        throw Failure(ErrorNumber::PrinterError, path);
    StopOnWriteError stop(file, progress);
    const QSizeF page = pdf.pageLayout().paintRectPixels(pdf.resolution()).size();
    const bool finished = DrawPrintedTexts(painter, pdf, page, texts, stop);
    painter.end();
    // A stopped job's temporary file goes with `file`.
    if (!finished && file.error() == QFileDevice::NoError)
        throw Failure(ErrorNumber::Cancelled);
    // Written out before the commit, so that a full disk is seen while the file takes its room.
    if (file.error() != QFileDevice::NoError || !file.flush())
        throw Failure(WriteErrorNumber(file, path), path);
    if (!file.commit())
        throw Failure(WriteErrorNumber(file, path), path);
}

void QtPrinter::PrintOnPrinter(const QList<PrintedText>& texts, PrintProgress& progress) {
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
