// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommonDialog.h"

#include "app/core/Failure.h"
#include "app/services/Services.h"

// Hands the kept properties to the services and stores the answer over them, so a cancelled file
// dialog also clears the FileName that was passed in.
void CommonDialog::ShowOpen() {
    FileName = services_.ShowFileDialog({FileDialogKind::Open, DialogTitle, Filter, FileName});
}

void CommonDialog::ShowSave() {
    FileName = services_.ShowFileDialog({FileDialogKind::Save, DialogTitle, Filter, FileName});
}

void CommonDialog::ShowPrinter() {
    const std::optional<int> copies = services_.ShowPrintDialog(DialogTitle);
    // Thrown before the assignment, so a cancelled dialog leaves Copies as it was.
    if (!copies)
        throw Failure(ErrorNumber::Cancelled);
    Copies = *copies;
}
