#include "support/MainWindowFixture.h"

#include "app/PrintProgress.h"
#include "app/PrintedPages.h"
#include "app/QtPrinter.h"

#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

class Printing : public MainWindowFixture {
  protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        TypedDocument(Path("doc.txt"), QStringLiteral("line one\r\nline two"));
        window->SavedText = Editor().Text();
    }
    void Print(std::optional<int> copies) {
        services.PrintDialogAnswers.push_back(copies);
        window->menuPrint->trigger();
    }
};

// The text of a PDF, page by page, as pdftotext reads it.
QString PdfText(const QString& pdf) {
    QProcess process;
    process.start(QStringLiteral("pdftotext"),
                  {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    EXPECT_TRUE(process.waitForFinished(30000));
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString PdfFonts(const QString& pdf) {
    QProcess process;
    process.start(QStringLiteral("pdffonts"), {pdf});
    EXPECT_TRUE(process.waitForFinished(30000));
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

TEST_F(Printing, CopiesAreThePrintedTextEachFollowedByALineEndInOneDocument) {
    Print(3);
    ASSERT_EQ(services.PrintDialogTitles, QStringList{QStringLiteral("Печать")});
    const QString text = QStringLiteral("print:line one\r\nline two");
    EXPECT_EQ(services.Recorder.Calls,
              (QStringList{QStringLiteral("font:Courier New"), QStringLiteral("size:14"), text,
                           text, text, QStringLiteral("end")}));
    EXPECT_EQ(services.Recorder.Documents, 1);
    EXPECT_FALSE(window->TextChanged());
    EXPECT_NE(window->cursor().shape(), Qt::WaitCursor);
}

TEST_F(Printing, NoCopiesACancelledDialogAndFailures) {
    Print(0);
    EXPECT_EQ(services.Recorder.Calls,
              (QStringList{QStringLiteral("font:Courier New"), QStringLiteral("size:14"),
                           QStringLiteral("end")}));
    services.Recorder.Calls.clear();
    Print(std::nullopt);
    EXPECT_TRUE(services.Recorder.Calls.isEmpty());
    EXPECT_EQ(MessageCount(), 0u) << "a cancelled dialog is silent";

    Print(40000);
    EXPECT_TRUE(LastMessage().Prompt.startsWith(QStringLiteral("Ошибка 6:")));
    EXPECT_TRUE(services.Recorder.Calls.isEmpty());

    services.Recorder.FailAtEnd = true;
    Print(1);
    EXPECT_TRUE(LastMessage().Prompt.startsWith(QStringLiteral("Ошибка 482:")));
    EXPECT_EQ(Editor().Text(), QStringLiteral("line one\r\nline two"));
    EXPECT_FALSE(window->TextChanged());
}

TEST_F(Printing, APdfPrinterPutsEveryCopyOnPaperWithNothingLost) {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "poppler-utils not installed";
    // A long line, wider than the page, and enough lines for a second page.
    QString text =
        QStringLiteral("begin ") + QString(300, QLatin1Char('W')) + QStringLiteral(" end");
    for (int i = 1; i <= 60; ++i)
        text += QStringLiteral("\r\nline %1").arg(i);
    Editor().SetText(text);

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString pdf = Path("out.pdf");
    printer.setOutputFileName(pdf);
    QtPrinter pdfPrinter(printer);
    services.ActivePrinter = &pdfPrinter;
    Print(2);
    ASSERT_TRUE(QFile::exists(pdf));
    EXPECT_EQ(MessageCount(), 0u);

    const QString printed = PdfText(pdf);
    EXPECT_EQ(printed.count(QStringLiteral("begin")), 2);
    EXPECT_EQ(printed.count(QStringLiteral("line 60")), 2);
    QString ws = printed;
    ws.remove(QRegularExpression(QStringLiteral("[^W]")));
    EXPECT_EQ(ws.size(), 600) << "the wide line is wrapped, not cut";
    EXPECT_GE(printed.count(QChar(u'\f')), 2) << "more than one page";
    EXPECT_TRUE(PdfFonts(pdf).contains(QStringLiteral("LiberationMono")));

    // Zero copies: the document is ended with nothing in it.
    QFile::remove(pdf);
    Print(0);
    ASSERT_TRUE(QFile::exists(pdf));
    EXPECT_FALSE(PdfText(pdf).contains(QStringLiteral("line")));
}

namespace {

// Never stops.
class NoProgress final : public PrintProgress {
  public:
    bool Page(int, double) override { return true; }
};

void WritePdf(const QString& path, const QString& text, qsizetype pieceChars) {
    QPdfWriter pdf(path);
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                  QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter));
    QPainter painter(&pdf);
    QFont font(QStringLiteral("Courier New"));
    font.setPointSizeF(14.0);
    NoProgress progress;
    DrawPrintedTexts(painter, pdf, pdf.pageLayout().paintRectPixels(pdf.resolution()).size(),
                     {{text, font}}, progress, pieceChars);
}

} // namespace

// A line of many pieces, words of two scripts, numbers, spaces and one word wider than the
// page: printed in pieces, it is printed as laid out whole, every character once.
TEST(PrintedPages, ALongLineIsPrintedInPiecesAsIfLaidOutWhole) {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "poppler-utils not installed";
    const QStringList words = {QStringLiteral("слово"),    QStringLiteral("word"),
                               QStringLiteral("2,345.67"), QStringLiteral("(1)"),
                               QString(100, QChar(u'ж')),  QStringLiteral("—")};
    QString line;
    for (int i = 0; line.size() < 5 * LayoutPieceChars; ++i)
        line += words[i % words.size()] + QString(1 + i % 3, QLatin1Char(' '));
    const QTemporaryDir dir;
    const QString whole = dir.filePath(QStringLiteral("whole.pdf"));
    const QString pieces = dir.filePath(QStringLiteral("pieces.pdf"));
    WritePdf(whole, line, line.size());
    WritePdf(pieces, line, LayoutPieceChars);

    const QString printed = PdfText(pieces);
    EXPECT_EQ(printed, PdfText(whole));
    QString characters = printed;
    characters.remove(QRegularExpression(QStringLiteral("\\s")));
    QString expected = line;
    expected.remove(QLatin1Char(' '));
    EXPECT_EQ(characters, expected);
}
