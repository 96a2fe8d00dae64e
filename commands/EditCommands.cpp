// SPDX-License-Identifier: GPL-3.0-or-later
// The "Правка" and "Вставка" menus: Вырезать, Копировать, Вставить, Выделить все, Дата, Время.
#include "app/frmMain.h"

#include "app/TextBox.h"
#include "app/services/Services.h"

// The text goes to and from the clipboard as the editor's own UTF-8, never made into UTF-16.
void frmMain::menuCut_Click() {
    const QByteArray selected = txtFile->SelUtf8();
    // Throws when the clipboard cannot take the text: the selection then stays in the editor.
    services_.ClipboardSetUtf8(selected);
    txtFile->SetSelText(QString());
}

void frmMain::menuCopy_Click() {
    services_.ClipboardSetUtf8(txtFile->SelUtf8());
}

void frmMain::menuPaste_Click() {
    txtFile->SetSelUtf8(services_.ClipboardGetUtf8());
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
