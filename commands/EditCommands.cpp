// SPDX-License-Identifier: GPL-3.0-or-later
// The "Правка" and "Вставка" menus: Вырезать, Копировать, Вставить, Выделить все, Дата, Время.
#include "app/frmMain.h"

#include "app/TextBox.h"
#include "app/services/Services.h"

void frmMain::menuCut_Click() {
    const QString selected = txtFile->SelText();
    // Throws when the clipboard cannot take the text: the selection then stays in the editor.
    services_.ClipboardSetText(selected);
    txtFile->SetSelText(QString());
}

void frmMain::menuCopy_Click() {
    services_.ClipboardSetText(txtFile->SelText());
}

void frmMain::menuPaste_Click() {
    txtFile->SetSelText(services_.ClipboardGetText());
}

void frmMain::menuSelect_Click() {
    txtFile->SelectAll();
}

void frmMain::menuDate_Click() {
    txtFile->SetSelText(services_.CurrentDateText());
}

void frmMain::menuTime_Click() {
    txtFile->SetSelText(services_.CurrentTimeText());
}
