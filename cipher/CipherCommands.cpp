// SPDX-License-Identifier: GPL-3.0-or-later
// The "Шифр" menu: "Зашифровать / расшифровать" and "Ключ".
#include "app/frmMain.h"

#include "app/TextBox.h"
#include "app/services/Services.h"
#include "cipher/core/mdlCrypto.h"
#include "cipher/frmKey.h"

#include <memory>

void frmMain::menuCrypt_Click() {
    // A large document is refused from its length alone, not converted whole only to be refused.
    crypto_.CheckTextLength(txtFile->TextLength());
    const QString text = txtFile->Text();
    // The editor keeps its text unless the transform returned a result.
    const QString result = crypto_.CryptText(text);
    txtFile->SetText(result);
}

void frmMain::menuKey_Click() {
    // A dialog closed but not deleted yet is no longer open: a new one reads the key afresh.
    if (keyDialog_ && keyDialog_->isVisible()) {
        services_.ShowModeless(keyDialog_);
        return;
    }
    auto dialog = std::make_unique<frmKey>(services_, this);
    if (!dialog->Form_Load())
        return;
    keyDialog_ = dialog.release();
    services_.ShowModeless(keyDialog_);
}
