// SPDX-License-Identifier: GPL-3.0-or-later
#include "mdlMain.h"

#include "app/core/Failure.h"
#include "app/core/FileTypes.h"
#include "app/core/ShownName.h"
#include "app/frmMain.h"
#include "app/services/ReportFailure.h"
#include "app/services/Services.h"
#include "cipher/core/mdlCrypto.h"

#include <QFile>

#include <cerrno>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A user as a message names them: by name, or by number when the system knows no name.
QString UserCalled(uid_t uid) {
    if (const passwd* user = ::getpwuid(uid))
        return QStringLiteral("«%1»").arg(QString::fromLocal8Bit(user->pw_name));
    return QStringLiteral("с номером %1").arg(uid);
}

// What the user can do about a key file that could not be used. One who may not read it cannot
// write a key into it either: they are told whose it is and who may change it.
QString KeyFileAdvice(const Failure& failure, const QString& folder) {
    const int error = failure.SystemError();
    if (error == EACCES || error == EPERM) {
        const QString keyPath = KeyPathOf(folder);
        struct stat st {};
        if (::stat(QFile::encodeName(keyPath).constData(), &st) != 0)
            return QStringLiteral("Папка программы закрыта для вас. Открыть её может только её "
                                  "владелец или администратор системы (root).");
        if (st.st_uid == ::geteuid())
            return QStringLiteral("Файл ключа ваш, но его чтение запрещено. Разрешите его себе:\n"
                                  "chmod u+r '%1'")
                .arg(ShownName(keyPath));
        return QStringLiteral("Файл ключа принадлежит другому пользователю, %1, и читать его вам "
                              "не разрешено. Изменить файл ключа или права на него может только "
                              "его владелец или администратор системы (root).")
            .arg(UserCalled(st.st_uid));
    }
    // The folder on a line of its own: a message box would break the line inside it.
    return QStringLiteral("Ключ шифра — первая строка файла key.log в папке программы:\n%1\n"
                          "Запишите в этот файл одну строку с ключом, оканчивающуюся символами "
                          "CR LF; как это сделать, показано в «man yrn».")
        .arg(ShownName(folder));
}

} // namespace

std::unique_ptr<frmMain> Main(Services& services, mdlCrypto& crypto) {
    auto window = std::make_unique<frmMain>(services, crypto);
    services.ShowModeless(window.get());
    window->SetFileTypes(FileTypeList);
    try {
        crypto.BuildKeyTable();
    } catch (const Failure& failure) {
        // Without a usable key the program cannot work: say why and what to do, then end.
        ReportFailure(services, failure, KeyFileAdvice(failure, services.AppPath()));
        services.EndProgram();
    }
    return window;
}
