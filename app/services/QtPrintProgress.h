// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/services/PrintProgress.h"

#include <QElapsedTimer>
#include <QPointer>

class QProgressDialog;
class QWidget;

// The progress of a print job in a modal dialog that appears only once the job has run for
// longer than a moment; its button "Отмена" stops the job.
class QtPrintProgress final : public PrintProgress {
  public:
    explicit QtPrintProgress(QWidget* parent);
    ~QtPrintProgress() override;
    QtPrintProgress(const QtPrintProgress&) = delete;
    QtPrintProgress& operator=(const QtPrintProgress&) = delete;

    bool Page(int page, double fraction) override;

  private:
    QPointer<QWidget> parent_;
    // Owned here, and by the parent too: whichever goes first takes it.
    QPointer<QProgressDialog> dialog_;
    QElapsedTimer sinceUpdate_;
};
