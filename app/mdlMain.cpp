// SPDX-License-Identifier: GPL-3.0-or-later
#include "mdlMain.h"

#include "app/core/Failure.h"
#include "app/core/FileTypes.h"
#include "app/frmMain.h"
#include "app/services/ReportFailure.h"
#include "app/services/Services.h"
#include "cipher/core/mdlCrypto.h"

std::unique_ptr<frmMain> Main(Services& services, mdlCrypto& crypto) {
    auto window = std::make_unique<frmMain>(services, crypto);
    services.ShowModeless(window.get());
    window->SetFileTypes(FileTypeList);
    try {
        crypto.BuildKeyTable();
    } catch (const Failure& failure) {
        // Without a usable key the program cannot work: say why and where the key goes, then end.
        ReportFailure(services, failure,
                      QStringLiteral("Ключ шифра — первая строка файла key.log в папке программы "
                                     "(%1). Запишите в этот файл одну строку с ключом, "
                                     "оканчивающуюся символами CR LF.")
                          .arg(services.AppPath()));
        services.EndProgram();
    }
    return window;
}
