// SPDX-License-Identifier: GPL-3.0-or-later
#include "QtPrintProgress.h"

#include <QProgressDialog>

namespace {

constexpr int Steps = 1000;
// A job that is done sooner never shows the dialog.
constexpr int MomentMs = 500;
// How often the dialog is brought up to date and answers its button, at most.
constexpr qint64 UpdateMs = 50;

} // namespace

QtPrintProgress::QtPrintProgress(QWidget* parent)
    : parent_(parent),
      dialog_(new QProgressDialog(QString(), QStringLiteral("Отмена"), 0, Steps, parent)) {
    dialog_->setWindowTitle(QStringLiteral("Печать"));
    dialog_->setWindowModality(Qt::ApplicationModal);
    dialog_->setMinimumDuration(MomentMs);
    // The first value starts the dialog's clock.
    dialog_->setValue(0);
}

QtPrintProgress::~QtPrintProgress() {
    delete dialog_.data();
    // As after every modal dialog: the window below gets the keyboard back.
    if (parent_ && parent_->isVisible())
        parent_->activateWindow();
}

bool QtPrintProgress::Page(int page, double fraction) {
    if (!dialog_)
        return true;
    if (sinceUpdate_.isValid() && !sinceUpdate_.hasExpired(UpdateMs))
        return !dialog_->wasCanceled();
    sinceUpdate_.start();
    dialog_->setLabelText(QStringLiteral("Печать страницы %1…").arg(page));
    // Shows the dialog once the job has run long enough, and then answers its button.
    dialog_->setValue(qBound(0, int(fraction * Steps), Steps - 1));
    return !dialog_->wasCanceled();
}
