// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/EndRequests.h"
#include "app/Undumpable.h"
#include "app/frmMain.h"
#include "app/mdlMain.h"
#include "app/services/Icon.h"
#include "app/services/QtServices.h"
#include "cipher/core/mdlCrypto.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

int main(int argc, char* argv[]) {
#ifndef YRN_DEBUGGABLE
    MakeUndumpable();
#endif
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("YRN"));
    // Docks and Wayland compositors find the menu entry, and with it the icon, by this id.
    QGuiApplication::setDesktopFileName(QStringLiteral(YRN_DESKTOP_ID));
    QApplication::setWindowIcon(ProgramIcon());

    // The whole interface is Russian, Qt's own dialogs too, whatever the system's language.
    QTranslator qtTranslator;
    if (qtTranslator.load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"),
                          QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);

    QtServices services;
    mdlCrypto crypto(services);
    const std::unique_ptr<frmMain> window = Main(services, crypto);
    if (services.ProgramEnded())
        return 1;
    // A signal or the session's end closes the window as its close box does.
    EndRequests ends(*window, services);
    return QApplication::exec();
}
