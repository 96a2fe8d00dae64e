// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/MainWindowFixture.h"

#include "app/services/PrintProgress.h"
#include "app/services/PrintedPages.h"
#include "app/services/QtPrintProgress.h"
#include "app/services/QtPrinter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>

namespace {

// A printer that writes PDF files, as the print dialog makes it when printing to a file.
struct PdfFilePrinter {
    // Printer is set up in the body, after both members exist, so Pdf is built while the output
    // format and file name are still unset.
    explicit PdfFilePrinter(const QString& path) : Printer(QPrinter::HighResolution) {
        Printer.setOutputFormat(QPrinter::PdfFormat);
        Printer.setOutputFileName(path);
    }
    QPrinter Printer;
    // Must stay declared after Printer: members are constructed in the order of declaration, and
    // this one is built from Printer.
    QtPrinter Pdf{Printer};
};

// Each test starts with a two-line document that already counts as saved, so a later check that
// the text is unchanged says something about the print. Print goes through the menu with a queued
// dialog answer. The output lands in services.Recorder, or in a real PDF file while PrintToPdf has
// swapped the active printer.
class Printing : public MainWindowFixture {
  protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        TypedDocument(Path("doc.txt"), QStringLiteral("line one\r\nline two"));
        // Without this the typed text would count as an unsaved change, and the TextChanged checks
        // after a print would fail whatever the print did.
        SetSavedText(Editor().Text());
    }
    // A number answers the print dialog with that many copies, std::nullopt with a cancel. The
    // answer is queued first, because triggering the menu runs the command that takes it.
    void Print(std::optional<int> copies) {
        services.PrintDialogAnswers.push_back(copies);
        Menu("menuPrint")->trigger();
    }
    // The document, printed to a PDF file; the file's text as pdftotext reads it.
    void PrintToPdf(const QString& pdf, int copies = 1) {
        PdfFilePrinter printer(pdf);
        services.ActivePrinter = &printer.Pdf;
        Print(copies);
        // The local printer dies at the end of this function, so the recorder has to be put back
        // before that. Otherwise services would keep a pointer to a destroyed object.
        services.ActivePrinter = &services.Recorder;
    }
    // A document of `lines` numbered lines, a few pages long.
    void NumberedLines(int lines) {
        QString text = QStringLiteral("line 1");
        for (int i = 2; i <= lines; ++i)
            text += QStringLiteral("\r\nline %1").arg(i);
        Editor().SetText(text);
    }
    // The state that every print leaves behind, whatever its end.
    void ExpectNothingLeftOver() {
        EXPECT_EQ(services.Progress.Open, 0) << "the progress was not closed";
        EXPECT_NE(window->cursor().shape(), Qt::WaitCursor);
        EXPECT_TRUE(window->isEnabled());
    }
};

// Looks for pdftotext alone and takes it as a sign that pdfinfo and pdffonts, which come from the
// same poppler-utils, can be run too.
bool PopplerInstalled() {
    return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty();
}

// Returns standard output only. A program that does not start or runs longer than 60 seconds fails
// the test but does not stop it, and the caller goes on with whatever text arrived. Inside a test
// body it has to be called as ::Run, because testing::Test has a member named Run that hides it.
QString Run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(60000));
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The text of a PDF, page by page, as pdftotext reads it.
QString PdfText(const QString& pdf) {
    // The final "-" sends the text to standard output, where Run collects it, and -layout keeps
    // the words placed as they stand on the page.
    return Run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
}

QString PdfFonts(const QString& pdf) {
    return Run(QStringLiteral("pdffonts"), {pdf});
}

// Gives 0 when pdfinfo prints no "Pages:" line, since an empty capture converts to 0. Callers
// therefore check for a least number of pages before relying on it.
int PdfPages(const QString& pdf) {
    const QRegularExpression pages(QStringLiteral("Pages:\\s+(\\d+)"));
    return pages.match(Run(QStringLiteral("pdfinfo"), {pdf})).captured(1).toInt();
}

// Hidden and system entries are listed too, so a temporary file with a leading dot cannot escape
// the comparison.
QStringList FilesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

int OpenFileCount() {
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot).size());
}

} // namespace

TEST_F(Printing, CopiesAreThePrintedTextEachFollowedByALineEndInOneDocument) {
    Print(3);
    ASSERT_EQ(services.PrintDialogTitles, QStringList{QStringLiteral("Печать")});
    const QString text = QStringLiteral("print:line one\r\nline two");
    // Font and size are set once, ahead of the copies, and a single "end" closes the job: three
    // copies are three texts in one document, not three documents.
    EXPECT_EQ(services.Recorder.Calls,
              (QStringList{QStringLiteral("font:Courier New"), QStringLiteral("size:14"), text,
                           text, text, QStringLiteral("end")}));
    EXPECT_EQ(services.Recorder.Documents, 1);
    EXPECT_FALSE(window->TextChanged());
    EXPECT_NE(window->cursor().shape(), Qt::WaitCursor);
}

TEST_F(Printing, NoCopiesACancelledDialogAndFailures) {
    // Zero copies is not a cancel: the printer still gets its font, its size and the end of the
    // document, just no text.
    Print(0);
    EXPECT_EQ(services.Recorder.Calls,
              (QStringList{QStringLiteral("font:Courier New"), QStringLiteral("size:14"),
                           QStringLiteral("end")}));
    // The recorder adds to its list, so it is emptied here for the next two prints to show that
    // they reach the printer with nothing.
    services.Recorder.Calls.clear();
    Print(std::nullopt);
    EXPECT_TRUE(services.Recorder.Calls.isEmpty());
    EXPECT_EQ(MessageCount(), 0u) << "a cancelled dialog is silent";

    // This count is refused with error 6 before a single call goes to the printer, which is why
    // the list is still empty.
    Print(40000);
    EXPECT_TRUE(LastMessage().Prompt.startsWith(QStringLiteral("Ошибка 6:")));
    EXPECT_TRUE(services.Recorder.Calls.isEmpty());

    // Here the failure comes at the end of the job, after the text was handed over. It is reported
    // as error 482, and neither the editor's text nor its saved state is touched.
    services.Recorder.FailAtEnd = true;
    Print(1);
    EXPECT_TRUE(LastMessage().Prompt.startsWith(QStringLiteral("Ошибка 482:")));
    EXPECT_EQ(Editor().Text(), QStringLiteral("line one\r\nline two"));
    EXPECT_FALSE(window->TextChanged());
}

TEST_F(Printing, APdfPrinterPutsEveryCopyOnPaperWithNothingLost) {
    if (!PopplerInstalled())
        GTEST_SKIP() << "poppler-utils not installed";
    // A long line, wider than the page, and enough lines for a second page.
    QString text =
        QStringLiteral("begin ") + QString(300, QLatin1Char('W')) + QStringLiteral(" end");
    for (int i = 1; i <= 60; ++i)
        text += QStringLiteral("\r\nline %1").arg(i);
    Editor().SetText(text);

    const QString pdf = Path("out.pdf");
    PrintToPdf(pdf, 2);
    ASSERT_TRUE(QFile::exists(pdf));
    EXPECT_EQ(MessageCount(), 0u);

    const QString printed = PdfText(pdf);
    EXPECT_EQ(printed.count(QStringLiteral("begin")), 2);
    EXPECT_EQ(printed.count(QStringLiteral("line 60")), 2);
    QString ws = printed;
    // Only the wide line contains a capital W, so what remains is that line alone, whatever line
    // breaks the wrapping put into it: 300 letters in each of 2 copies make 600.
    ws.remove(QRegularExpression(QStringLiteral("[^W]")));
    EXPECT_EQ(ws.size(), 600) << "the wide line is wrapped, not cut";
    // pdftotext ends each page with a form feed, so two of them mean at least two pages.
    EXPECT_GE(printed.count(QChar(u'\f')), 2) << "more than one page";
    // The document asks for Courier New, and the font found in the PDF is its substitute.
    EXPECT_TRUE(PdfFonts(pdf).contains(QStringLiteral("LiberationMono")));

    // Zero copies: the document is ended with nothing in it.
    QFile::remove(pdf);
    // The earlier file was removed first, so the file found afterwards can only come from this
    // print.
    PrintToPdf(pdf, 0);
    ASSERT_TRUE(QFile::exists(pdf));
    EXPECT_FALSE(PdfText(pdf).contains(QStringLiteral("line")));
}

TEST_F(Printing, ThePageHasReadableMargins) {
    if (!PopplerInstalled())
        GTEST_SKIP() << "poppler-utils not installed";
    // The short first line gives the top and left edges, the 300 letters reach for the right one.
    Editor().SetText(QStringLiteral("first\r\n") + QString(300, QLatin1Char('W')));
    const QString pdf = Path("margins.pdf");
    PrintToPdf(pdf);
    // Where the words lie on the page, in points: 20 mm is 56.7 points.
    const QString boxes =
        ::Run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    static const QRegularExpression page(
        QStringLiteral(R"re(<page width="([\d.]+)" height="([\d.]+)">)re"));
    static const QRegularExpression word(QStringLiteral(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">)re"));
    const QRegularExpressionMatch size = page.match(boxes);
    ASSERT_TRUE(size.hasMatch()) << boxes.toStdString();
    const double width = size.captured(1).toDouble();
    // Starting values that any word improves on. If no word matched, right would stay 0 and the
    // last check of the test would fail, so an empty page cannot pass.
    double left = width, top = 1e9, right = 0;
    for (const QRegularExpressionMatch& m : word.globalMatch(boxes)) {
        left = std::min(left, m.captured(1).toDouble());
        top = std::min(top, m.captured(2).toDouble());
        right = std::max(right, m.captured(3).toDouble());
    }
    // 19 mm is 19 / 25.4 * 72, about 53.9 points: one millimetre of tolerance below the 20 mm
    // margin.
    EXPECT_GE(left, 19 / 25.4 * 72);
    EXPECT_GE(top, 19 / 25.4 * 72);
    EXPECT_LE(right, width - 19 / 25.4 * 72) << "the wide line wraps inside the right margin";
    // 40 mm is about 113.4 points. Wrapping far too early would satisfy the margin check above but
    // not this one.
    EXPECT_GT(right, width - 40 / 25.4 * 72) << "and uses the width up to it";
}

TEST_F(Printing, TheProgressHearsOfEveryPageInOrder) {
    if (!PopplerInstalled())
        GTEST_SKIP() << "poppler-utils not installed";
    NumberedLines(400);
    const QString pdf = Path("pages.pdf");
    PrintToPdf(pdf, 2);
    // The page count is read from the finished file, independently of what the progress was told.
    const int pages = PdfPages(pdf);
    ASSERT_GT(pages, 10);
    EXPECT_EQ(services.Progress.Shown, 1);
    // Has to be an ASSERT: the loop below indexes Pages up to this count and would read past the
    // end of a shorter list.
    ASSERT_EQ(int(services.Progress.Pages.size()), pages);
    for (int i = 0; i < pages; ++i) {
        const auto [page, fraction] = services.Progress.Pages[size_t(i)];
        EXPECT_EQ(page, i + 1);
        // The fraction may stand still but never fall, also where the second copy begins, so it
        // covers the whole job and not one copy.
        EXPECT_GE(fraction, i == 0 ? 0.0 : services.Progress.Pages[size_t(i - 1)].second);
        EXPECT_LT(fraction, 1.0);
    }
    EXPECT_GT(services.Progress.Pages.back().second, 0.9) << "the last page is near the end";
    ExpectNothingLeftOver();
}

// The user presses "Отмена" in the progress at a page: the old PDF stays byte for byte, no
// temporary file or open file is left, nothing is said, and the next print works.
TEST_F(Printing, ACancelledJobLeavesTheOldFileAsItWas) {
    if (!PopplerInstalled())
        GTEST_SKIP() << "poppler-utils not installed";
    const QString folder = Path("out");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString pdf = folder + QStringLiteral("/printed.pdf");
    // An uncancelled print of the short document from SetUp makes the old file that the cancelled
    // jobs must not touch.
    PrintToPdf(pdf);
    const QByteArray old = ReadFileBytes(pdf);
    ASSERT_FALSE(old.isEmpty());
    // A different, longer text, so that a job which did overwrite the file would change its bytes.
    NumberedLines(300);

    for (const int cancelAt : {1, 2, 5}) {
        SCOPED_TRACE(cancelAt);
        const int openFiles = OpenFileCount();
        services.Progress.CancelAtPage = cancelAt;
        // Pages keeps growing from print to print, so it is emptied for its size to count this job
        // alone.
        services.Progress.Pages.clear();
        PrintToPdf(pdf, 3);
        // The page at which the cancel came is the last one reported: a cancel at page 2 leaves
        // exactly 2 entries.
        EXPECT_EQ(int(services.Progress.Pages.size()), cancelAt) << "the job stops at once";
        EXPECT_EQ(ReadFileBytes(pdf), old);
        EXPECT_EQ(FilesIn(folder), QStringList{QStringLiteral("printed.pdf")});
        EXPECT_EQ(MessageCount(), 0u) << "a cancel is the user's choice";
        EXPECT_EQ(OpenFileCount(), openFiles);
        ExpectNothingLeftOver();
    }

    // The cancel would otherwise still be in force and stop the last print, which has to run to
    // its end.
    services.Progress.CancelAtPage.reset();
    PrintToPdf(pdf);
    const QString printed = PdfText(pdf);
    EXPECT_EQ(printed.count(QStringLiteral("line 300")), 1) << "one copy, nothing left over";
    EXPECT_EQ(FilesIn(folder), QStringList{QStringLiteral("printed.pdf")});
}

namespace {

// A tmpfs of `size` mounted on `folder` for the lifetime of the object.
class SmallDisk {
  public:
    // The folder must already exist. Mounting needs privileges a test run often lacks, so failure
    // is not an error here: the caller asks Mounted() and skips the test.
    SmallDisk(const QString& folder, const char* size) : folder_(QFile::encodeName(folder)) {
        const QByteArray options = QByteArray("size=") + size;
        mounted_ = ::mount("tmpfs", folder_.constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                           options.constData()) == 0;
        // Taken right after the mount call, before another call can change errno. It means
        // something only when Mounted() is false.
        error_ = errno;
    }
    // MNT_DETACH takes the folder out of the tree even if a file on it is still open, so a failed
    // test does not leave the mount behind to block removal of the folder.
    ~SmallDisk() {
        if (mounted_)
            ::umount2(folder_.constData(), MNT_DETACH);
    }
    // A copy would unmount the same folder a second time.
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool Mounted() const { return mounted_; }
    const char* Error() const { return std::strerror(error_); }

  private:
    QByteArray folder_;
    bool mounted_ = false;
    int error_ = 0;
};

} // namespace

TEST_F(Printing, APrintThatDoesNotFitLeavesTheOldFileAndSaysWhy) {
    const QString folder = Path("disk");
    ASSERT_TRUE(QDir().mkpath(folder));
    // Mounted before the first print, so that the old file and the new one share the same 128 KB.
    // It stays mounted until the test ends, after the last check of the files.
    const SmallDisk disk(folder, "128k");
    if (!disk.Mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here (" << disk.Error() << "); run as root";
    const QString pdf = folder + QStringLiteral("/printed.pdf");
    // The two-line document fits on the disk, which gives an old file to lose.
    PrintToPdf(pdf);
    const QByteArray old = ReadFileBytes(pdf);
    ASSERT_FALSE(old.isEmpty());
    ASSERT_EQ(MessageCount(), 0u);

    // About half a megabyte of PDF, on a disk of 128 KB.
    NumberedLines(20000);
    PrintToPdf(pdf);
    EXPECT_EQ(ReadFileBytes(pdf), old);
    // What was written before the space ran out must be gone as well, not only kept from replacing
    // the old file.
    EXPECT_EQ(FilesIn(folder), QStringList{QStringLiteral("printed.pdf")});
    ASSERT_EQ(MessageCount(), 1u);
    EXPECT_EQ(LastMessage().Prompt, QStringLiteral("Ошибка 61: Диск заполнен\n\n") + pdf);
    ExpectNothingLeftOver();
}

TEST_F(Printing, AFileInAMissingFolderIsNotPrintedAndSaysWhere) {
    const QString pdf = Path("missing/printed.pdf");
    PrintToPdf(pdf);
    // The print must not create the folder to make the path work.
    EXPECT_FALSE(QFileInfo::exists(Path("missing")));
    ASSERT_EQ(MessageCount(), 1u);
    EXPECT_EQ(LastMessage().Prompt, QStringLiteral("Ошибка 76: Путь не найден\n\n") + pdf);
    ExpectNothingLeftOver();
}

namespace {

// Never stops.
class NoProgress final : public PrintProgress {
  public:
    // True tells the drawing to go on, and the fraction is ignored.
    bool Page(int, double) override { return true; }
};

// Draws one text straight through DrawPrintedTexts, without window or menu, so the test can choose
// pieceChars itself. The painter is declared after the writer and so is destroyed first, which
// finishes the PDF before the function returns.
void WritePdf(const QString& path, const QString& text, qsizetype pieceChars) {
    QPdfWriter pdf(path);
    // Set before the painter starts, so that it already holds for the first page. The drawing gets
    // the size inside these margins, in pixels at the writer's own resolution.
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

// A line of many pieces: words of two scripts, numbers, punctuation, runs of spaces and words
// wider than the page, joined at random. Printed in pieces, it is printed as laid out whole,
// every character once.
TEST(PrintedPages, ALongLineIsPrintedInPiecesAsIfLaidOutWhole) {
    if (!PopplerInstalled())
        GTEST_SKIP() << "poppler-utils not installed";
    const QStringList parts = {
        QStringLiteral("слово"),       QStringLiteral("word"),
        QStringLiteral(" "),           QStringLiteral("   "),
        QStringLiteral("2,345.67"),    QStringLiteral("(1)"),
        QStringLiteral("$100"),        QStringLiteral("—"),
        QStringLiteral("..."),         QStringLiteral("https://example.org/a?b=c"),
        QString(90, QLatin1Char('W')), QString(200, QChar(u'ж'))};
    // A fixed seed makes the same line in each run, so a failure can be repeated.
    QRandomGenerator random(7);
    QString line;
    while (line.size() < 2 * LayoutPieceChars)
        line += parts[random.bounded(int(parts.size()))];
    const QTemporaryDir dir;
    const QString whole = dir.filePath(QStringLiteral("whole.pdf"));
    const QString pieces = dir.filePath(QStringLiteral("pieces.pdf"));
    // With a piece as long as the line there is nothing to split: this is the reference for the
    // run in pieces.
    WritePdf(whole, line, line.size());
    // Small pieces, for many joins.
    WritePdf(pieces, line, 1000);

    const QString printed = PdfText(pieces);
    EXPECT_EQ(printed, PdfText(whole));
    QString characters = printed;
    // Wrapping and paging put line breaks and form feeds into the extracted text, so whitespace of
    // every kind goes here. The source line has only plain spaces, so removing those is enough
    // there. What is left must match in order, which shows a lost, doubled or moved character.
    characters.remove(QRegularExpression(QStringLiteral("\\s")));
    QString expected = line;
    expected.remove(QLatin1Char(' '));
    EXPECT_EQ(characters, expected);
}

// The real progress dialog: nothing for a job that is over within a moment; for a longer one a
// modal dialog in Russian whose button stops the job, gone when the job ends.
TEST(QtPrintProgress, AppearsOnlyForALongerJobAndItsButtonStopsIt) {
    QWidget window;
    window.show();
    // Plays a job of the given length, reporting a new page about every 5 ms with a fraction that
    // climbs evenly from start towards 1. With 250 ms from 0.5, the report at 125 ms says 0.75.
    // Returns false as soon as Page asks to stop, true if the time ran out first.
    const auto pages = [](QtPrintProgress& progress, int milliseconds, double start) {
        QElapsedTimer clock;
        clock.start();
        int page = 0;
        while (!clock.hasExpired(milliseconds)) {
            const double fraction = start + (1 - start) * double(clock.elapsed()) / milliseconds;
            // The clock can pass the limit between the loop's check and this line, which would
            // give 1 or more, hence the cap.
            if (!progress.Page(++page, std::min(fraction, 0.999)))
                return false;
            QThread::msleep(5);
        }
        return true;
    };
    {
        QtPrintProgress shortJob(&window);
        EXPECT_TRUE(pages(shortJob, 250, 0.5));
        // The dialog already exists as a child of the window, so what is tested is that it stays
        // hidden, not that it is absent.
        const auto* dialog = window.findChild<QProgressDialog*>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_FALSE(dialog->isVisible()) << "a job done within a moment shows nothing";
    }
    // The block above ended shortJob, and its dialog must be destroyed with it, not just hidden.
    // The search below also relies on this to find the dialog of the second job.
    EXPECT_EQ(window.findChild<QProgressDialog*>(), nullptr);

    QtPrintProgress progress(&window);
    EXPECT_TRUE(pages(progress, 900, 0.0));
    auto* dialog = window.findChild<QProgressDialog*>();
    ASSERT_NE(dialog, nullptr);
    // An ASSERT, since the click further down needs a dialog that is really on the screen.
    ASSERT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Печать"));
    EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Печать страницы \\d+…$"))
                    .match(dialog->labelText())
                    .hasMatch())
        << dialog->labelText().toStdString();
    const auto* button = dialog->findChild<QPushButton*>();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("Отмена"));
    QTest::mouseClick(const_cast<QPushButton*>(button), Qt::LeftButton);
    // The click itself returns nothing to the job; it learns of it from a later Page call, which
    // answers false within these 100 ms.
    EXPECT_FALSE(pages(progress, 100, 0.9)) << "the button stops the job";
}
