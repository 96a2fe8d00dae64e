// SPDX-License-Identifier: GPL-3.0-or-later
// "Печать": the editor's text in the number of copies chosen, all in one print job.
#include "app/frmMain.h"

#include "app/TextBox.h"
#include "app/core/Failure.h"
#include "app/core/Int16.h"
#include "app/services/PrintProgress.h"
#include "app/services/Printer.h"
#include "app/services/Services.h"

#include <cstdint>
#include <memory>

void frmMain::menuPrint_Click() {
    PrintDocument();
}

void frmMain::PrintDocument() {
    CommonDialog2.DialogTitle = QStringLiteral("Печать");
    try {
        CommonDialog2.ShowPrinter();
        const std::int16_t copies = ToInt16(CommonDialog2.Copies);
        Printer& printer = services_.GetPrinter();
        printer.SetFontName(QStringLiteral("Courier New"));
        printer.SetFontSize(14.0F);
        const QString text = txtFile->Text();
        for (std::int16_t copy = 1; copy <= copies; copy = Increment16(copy)) {
            printer.Print(text);
            if (copy == copies)
                break;
        }
        const std::unique_ptr<PrintProgress> progress = services_.BeginPrintProgress();
        printer.EndDoc(*progress);
    } catch (const Failure& failure) {
        // A cancelled dialog or job is the user's choice; every other failure is told.
        if (failure.Number() != ErrorNumber::Cancelled)
            ShowFailure(failure);
    }
}
