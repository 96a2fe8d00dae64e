// SPDX-License-Identifier: GPL-3.0-or-later
#include "QtServices.h"

#include "app/core/Failure.h"
#include "app/core/FileTypes.h"
#include "app/services/QtPrintProgress.h"
#include "app/services/QtPrinter.h"
#include "yrn_version.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QWidget>

#include <cstring>
#include <ctime>
#include <langinfo.h>
#include <link.h>

namespace {

// A message box that only its buttons answer: Esc and the close box do nothing, as with the
// Yes/No boxes users know, so that no stray key discards a question about their text.
class AnswerOnlyBox final : public QMessageBox {
  public:
    using QMessageBox::QMessageBox;

  protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape && buttons().size() > 1 && !escapeButton())
            return;
        QMessageBox::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override {
        if (!clickedButton() && buttons().size() > 1 && !escapeButton()) {
            event->ignore();
            return;
        }
        QMessageBox::closeEvent(event);
    }
};

} // namespace

QWidget* DialogParent() {
    return QApplication::activeWindow();
}

namespace {

// Gives the window back its activation when a modal dialog over it closes: window managers do
// so, and without one the window's shortcuts would stay dead although it has the keyboard.
class ReactivateAfter {
  public:
    explicit ReactivateAfter(QWidget* window) : window_(window) {}
    ~ReactivateAfter() {
        if (window_ && window_->isVisible())
            window_->activateWindow();
    }
    ReactivateAfter(const ReactivateAfter&) = delete;
    ReactivateAfter& operator=(const ReactivateAfter&) = delete;

  private:
    QPointer<QWidget> window_;
};

} // namespace

QString LocalTimeText(const char* format) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[256];
    const std::size_t n = std::strftime(buffer, sizeof buffer, format, &local);
    return QString::fromLocal8Bit(buffer, static_cast<qsizetype>(n));
}

QtServices::QtServices() = default;

QtServices::~QtServices() = default;

QPrinter& QtServices::ThePrinter() {
    // Made when printing first asks for it: a printer loads the print system's libraries and
    // asks it for its printers, which start-up has no need of. It is kept from then on, and with
    // it the choices made in the print dialog.
    if (!printer_) {
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        qtPrinter_ = std::make_unique<QtPrinter>(*printer);
        printer_ = std::move(printer);
    }
    return *printer_;
}

QString QtServices::AppTitle() const {
    return QStringLiteral("YRN");
}

QString QtServices::AppPath() const {
    return QCoreApplication::applicationDirPath();
}

VersionRecord QtServices::AppVersion() const {
    return {QStringLiteral(YRN_PRODUCT_NAME),
            QStringLiteral(YRN_COMPANY_NAME),
            QStringLiteral(YRN_COMMENTS),
            YRN_VERSION_MAJOR,
            YRN_VERSION_MINOR,
            YRN_VERSION_REVISION};
}

int QtServices::MsgBox(const QString& prompt, int style, const QString& title) {
    const ReactivateAfter reactivate(DialogParent());
    AnswerOnlyBox box(DialogParent());
    box.setWindowTitle(title);
    box.setTextFormat(Qt::PlainText);
    box.setText(prompt);
    switch (style & 0x70) {
    case MsgBoxStyle::Critical:
        box.setIcon(QMessageBox::Critical);
        break;
    case MsgBoxStyle::Exclamation:
        box.setIcon(QMessageBox::Warning);
        break;
    default:
        box.setIcon(QMessageBox::NoIcon);
        break;
    }
    if ((style & 0x7) == MsgBoxStyle::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton((style & 0x300) == MsgBoxStyle::DefaultButton2 ? QMessageBox::No
                                                                           : QMessageBox::Yes);
        return box.exec() == QMessageBox::Yes ? MsgBoxAnswer::Yes : MsgBoxAnswer::No;
    }
    if ((style & 0x7) == MsgBoxStyle::YesNoCancel) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        const int which = style & 0x300;
        box.setDefaultButton(which == MsgBoxStyle::DefaultButton3   ? QMessageBox::Cancel
                             : which == MsgBoxStyle::DefaultButton2 ? QMessageBox::No
                                                                    : QMessageBox::Yes);
        // Esc and the close box answer Cancel.
        box.setEscapeButton(QMessageBox::Cancel);
        const int answer = box.exec();
        return answer == QMessageBox::Yes  ? MsgBoxAnswer::Yes
               : answer == QMessageBox::No ? MsgBoxAnswer::No
                                           : MsgBoxAnswer::Cancel;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return MsgBoxAnswer::Ok;
}

namespace {

// Whether Qt took its platform theme for the desktop portal: it does when QT_QPA_PLATFORMTHEME
// or -platformtheme names it, and by itself inside Flatpak and Snap; its plugin is then loaded.
// That theme sends every native file dialog to the portal, which refuses a process that cannot
// be dumped (it cannot open the process's /proc/PID/root), and Qt then shows nothing and returns
// as if the user had cancelled.
bool PortalThemeLoaded() {
    return dl_iterate_phdr(
               [](dl_phdr_info* info, std::size_t, void*) {
                   const char* slash = std::strrchr(info->dlpi_name, '/');
                   return std::strcmp(slash ? slash + 1 : info->dlpi_name,
                                      "libqxdgdesktopportal.so") == 0
                              ? 1
                              : 0;
               },
               nullptr) != 0;
}

} // namespace

void PrepareFileDialog(QFileDialog& dialog, const FileDialogRequest& request) {
    // Qt's own dialog where the native one would go through the portal; elsewhere the desktop's.
    if (PortalThemeLoaded())
        dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setWindowTitle(request.Title);
    const bool save = request.Kind == FileDialogKind::Save;
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The labels name their patterns as users know them ("Все файлы (*.*)"); Qt's own patterns
    // follow each label and are not shown.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilters(QtNameFilters(request.Filter));
    if (!request.FileName.isEmpty())
        dialog.selectFile(request.FileName);
}

QString QtServices::ShowFileDialog(const FileDialogRequest& request) {
    const ReactivateAfter reactivate(DialogParent());
    QFileDialog dialog(DialogParent());
    PrepareFileDialog(dialog, request);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

std::optional<int> QtServices::ShowPrintDialog(const QString& title) {
    const ReactivateAfter reactivate(DialogParent());
    QPrintDialog dialog(&ThePrinter(), DialogParent());
    dialog.setWindowTitle(title);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const int copies = printer_->copyCount();
    // The program prints each copy itself; the print system must not multiply them again.
    printer_->setCopyCount(1);
    return copies;
}

Printer& QtServices::GetPrinter() {
    ThePrinter();
    return *qtPrinter_;
}

std::unique_ptr<PrintProgress> QtServices::BeginPrintProgress() {
    return std::make_unique<QtPrintProgress>(DialogParent());
}

namespace {

const QString PlainText = QStringLiteral("text/plain");
const QString PlainUtf8 = QStringLiteral("text/plain;charset=utf-8");

} // namespace

void QtServices::ClipboardSetUtf8(const QByteArray& utf8) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        throw Failure(ErrorNumber::ClipboardUnavailable);
    // The bytes themselves, shared, under both names of plain text: a program that pastes gets
    // them as they are, not made into UTF-16 and back.
    auto* data = new QMimeData;
    data->setData(PlainUtf8, utf8);
    data->setData(PlainText, utf8);
    clipboard->setMimeData(data);
    // Held when the clipboard gives back these very bytes (not compared a byte at a time).
    const QMimeData* held = clipboard->mimeData();
    const QByteArray back = held ? held->data(PlainUtf8) : QByteArray();
    if (!held || (back.constData() != utf8.constData() && back != utf8))
        throw Failure(ErrorNumber::ClipboardUnavailable);
}

QByteArray QtServices::ClipboardGetUtf8() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        throw Failure(ErrorNumber::ClipboardUnavailable);
    const QMimeData* data = clipboard->mimeData();
    if (!data)
        return QByteArray();
    // Offered as UTF-8 (as this program and most others offer it), the bytes come as they are;
    // otherwise as Qt reads plain text.
    if (data->hasFormat(PlainUtf8))
        return data->data(PlainUtf8);
    return clipboard->text().toUtf8();
}

QString QtServices::CurrentDateText() const {
    return LocalTimeText(nl_langinfo(D_FMT));
}

QString QtServices::CurrentTimeText() const {
    return LocalTimeText(nl_langinfo(T_FMT));
}

void QtServices::EndProgram() {
    ended_ = true;
    // No window's close handling runs: the windows are only hidden, and the event loop ends.
    for (QWidget* window : QApplication::topLevelWidgets())
        window->hide();
    QCoreApplication::exit(0);
}
