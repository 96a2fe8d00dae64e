// SPDX-License-Identifier: GPL-3.0-or-later
// Printing large documents to a PDF file, each beside its floor measured in the same run: the
// same lines on the same pages of the same PDF engine, each line drawn with one
// QPainter::drawText. The floor still turns every character into a glyph and hands every glyph
// to the engine, which no exact printing can avoid; it leaves out only what is the program's
// own work: finding the lines, wrapping, breaking pages, the progress, the temporary file.
#include "app/services/PrintProgress.h"
#include "app/services/QtPrinter.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTextLayout>

namespace {

QTemporaryDir& Folder() {
    static QTemporaryDir dir;
    return dir;
}

// `kilobytes` KB of Russian prose in CR LF lines, as the editor would hold it.
QString CyrillicText(qsizetype kilobytes) {
    const QString line =
        QStringLiteral("Съешь же ещё этих мягких французских булок, да выпей чаю. 0123456789\r\n");
    QString text;
    const qsizetype size = kilobytes * 1024;
    text.reserve(size);
    while (text.size() + line.size() <= size)
        text += line;
    text.chop(2);
    return text;
}

void PdfOutput(QPrinter& printer, const char* name) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(Folder().filePath(QString::fromLatin1(name)));
}

QFont PrinterFont() {
    QFont font(QStringLiteral("Courier New"));
    font.setPointSizeF(14.0);
    return font;
}

// Counts the pages; never stops the job.
class PageCount final : public PrintProgress {
  public:
    int Pages = 0;
    bool Page(int page, double) override {
        Pages = page;
        return true;
    }
};

// What the user waits for after the print dialog: all the copies laid out and written.
void PrintCopies(benchmark::State& state, const QString& text, int copies) {
    QPrinter printer(QPrinter::HighResolution);
    PdfOutput(printer, "printed.pdf");
    QtPrinter pdf(printer);
    PageCount pages;
    for (auto _ : state) {
        pdf.SetFontName(QStringLiteral("Courier New"));
        pdf.SetFontSize(14.0F);
        for (int copy = 0; copy < copies; ++copy)
            pdf.Print(text);
        pdf.EndDoc(pages);
    }
    state.counters["pages"] = pages.Pages;
    state.SetBytesProcessed(state.iterations() * text.size() * copies);
}

// The printed lines of the copies, page by page, found before the floor's clock starts. The
// benchmark texts' lines all fit on the page, as the floor needs.
QList<QStringList> PagesOf(const QString& text, int copies, QPrinter& printer, qreal* ascent) {
    const QFont font(PrinterFont(), &printer);
    const qreal spacing = QFontMetricsF(font, &printer).lineSpacing();
    const QSizeF page = printer.pageRect(QPrinter::DevicePixel).size();
    QTextLayout probe(QStringLiteral("Ж"), font);
    probe.beginLayout();
    QTextLine line = probe.createLine();
    line.setLineWidth(page.width());
    probe.endLayout();
    *ascent = line.ascent();
    const qreal height = line.height();

    QList<QStringList> pages{{}};
    qreal y = 0;
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    for (int copy = 0; copy < copies; ++copy) {
        for (const QString& printed : lines) {
            if (y > 0 && y + height > page.height()) {
                pages.append(QStringList());
                y = 0;
            }
            pages.last().append(printed);
            y += spacing;
        }
    }
    return pages;
}

void PrintFloor(benchmark::State& state, const QString& text, int copies) {
    QPrinter printer(QPrinter::HighResolution);
    PdfOutput(printer, "floor.pdf");
    // The same page as the program's: its printer sets the margins it starts from.
    const QtPrinter samePage(printer);
    qreal ascent = 0;
    const QList<QStringList> pages = PagesOf(text, copies, printer, &ascent);
    const qreal spacing = QFontMetricsF(QFont(PrinterFont(), &printer), &printer).lineSpacing();
    for (auto _ : state) {
        QPainter painter(&printer);
        painter.setFont(QFont(PrinterFont(), &printer));
        for (qsizetype p = 0; p < pages.size(); ++p) {
            if (p > 0)
                printer.newPage();
            qreal y = 0;
            for (const QString& line : pages[p]) {
                painter.drawText(QPointF(0, y + ascent), line);
                y += spacing;
            }
        }
    }
    state.counters["pages"] = double(pages.size());
    state.SetBytesProcessed(state.iterations() * text.size() * copies);
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
}

void BM_PrintFloor(benchmark::State& state) {
    PrintFloor(state, CyrillicText(state.range(0) * 1024), 1);
}
BENCHMARK(BM_PrintFloor)->Apply(Sizes);

void BM_PrintDocument(benchmark::State& state) {
    PrintCopies(state, CyrillicText(state.range(0) * 1024), 1);
}
BENCHMARK(BM_PrintDocument)->Apply(Sizes);

// 999 copies of 200 KB: 57 thousand pages, once each.
void BM_PrintCopiesFloor(benchmark::State& state) {
    PrintFloor(state, CyrillicText(200), int(state.range(0)));
}
BENCHMARK(BM_PrintCopiesFloor)->Arg(999)->Iterations(1)->Unit(benchmark::kSecond);

void BM_PrintCopies(benchmark::State& state) {
    PrintCopies(state, CyrillicText(200), int(state.range(0)));
}
BENCHMARK(BM_PrintCopies)->Arg(999)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
