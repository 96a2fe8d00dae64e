// SPDX-License-Identifier: GPL-3.0-or-later
#include "SaveFailure.h"

#include "app/core/ShownName.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The file that a save replaces: a symbolic link's target, whose folder gets the new file.
QString TargetOf(const QString& path) {
    // canonicalFilePath() gives an empty string for a path that does not exist, a dangling link
    // included, so such a path is only made absolute.
    const QFileInfo info(path);
    return info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
}

// Gives false for a missing file too, so AccessFailure asks only once it knows that the target
// exists.
bool Writable(const QString& path) {
    return ::access(QFile::encodeName(path).constData(), W_OK) == 0;
}

// Whether the folder's sticky bit keeps anyone but the file's owner from replacing it.
bool StickyForOthers(const QString& folder, const QString& file) {
    struct stat dir {};
    struct stat st {};
    // When either stat fails the answer is false, and AccessFailure falls back to its general
    // message about the folder.
    if (::stat(QFile::encodeName(folder).constData(), &dir) != 0 || !(dir.st_mode & S_ISVTX))
        return false;
    if (::stat(QFile::encodeName(file).constData(), &st) != 0)
        return false;
    const uid_t me = ::geteuid();
    // In a sticky folder only root, the folder's owner and the file's owner may rename over a
    // file. With a folder of mode 1777 owned by uid 0 and a file of uid 1001, user 1000 gets true;
    // were the file's uid 1000, the answer would be false.
    return me != 0 && me != dir.st_uid && me != st.st_uid;
}

// Decides whether the file or its folder is to blame for EACCES or EPERM; the order of the checks
// matters, as each later one assumes that the earlier ones did not match.
Failure AccessFailure(FileStep step, const QString& path) {
    const QString target = TargetOf(path);
    const bool exists = QFileInfo::exists(target);
    // Writing into the new file itself was refused, or the old file is read-only.
    if (step == FileStep::Write || step == FileStep::Flush ||
        (step == FileStep::OpenWrite && exists && !Writable(target)))
        return Failure(ErrorNumber::PathFileAccess, path);
    const QString folder = QFileInfo(target).absolutePath();
    // Comes before the general case because a sticky folder can be writable and still refuse the
    // rename, so a message about missing write permission would mislead.
    if (exists && StickyForOthers(folder, target))
        return Failure(ErrorNumber::PathFileAccess, folder,
                       QStringLiteral("В этой общей папке заменить файл может только его "
                                      "владелец."));
    return Failure(ErrorNumber::PathFileAccess, folder,
                   QStringLiteral("Нет права на запись в папку: файл сохраняется через новый "
                                  "файл в той же папке."));
}

// Works from the error number alone, except for EACCES and EPERM, where the step matters too.
Failure Classified(int error, FileStep step, const QString& path) {
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return Failure(ErrorNumber::DiskFull, path);
    case EFBIG:
        return Failure(ErrorNumber::FileTooLarge, path);
    case ENOMEM:
        return Failure(ErrorNumber::OutOfMemory, path);
    case EMFILE:
    case ENFILE:
        return Failure(ErrorNumber::TooManyFiles, path);
    case ENAMETOOLONG:
        return Failure(ErrorNumber::BadFileName, path,
                       QStringLiteral("Имя файла или пути слишком длинное."));
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
        return Failure(ErrorNumber::PathNotFound, path);
    case EISDIR:
    case ENOTEMPTY:
        return Failure(ErrorNumber::NotARegularFile, path);
    // The folder named is that of a link's target, which may be on another disk than the link.
    case EROFS:
        return Failure(ErrorNumber::PathFileAccess, QFileInfo(TargetOf(path)).absolutePath(),
                       QStringLiteral("Диск с этой папкой доступен только для чтения."));
    case EACCES:
    case EPERM:
        return AccessFailure(step, path);
    case EBUSY:
    case ETXTBSY:
        return Failure(ErrorNumber::PathFileAccess, path,
                       QStringLiteral("Файл занят другой программой."));
    // Any other value, EIO for one, ends here, so every error gives some failure.
    default:
        return Failure(ErrorNumber::DeviceIO, path);
    }
}

} // namespace

Failure SaveFailure(int error, FileStep step, const QString& path) {
    return Classified(error, step, path).WithSystemReason(error);
}

// Takes only the number from SaveFailure, so ENOSPC still gives DiskFull, while the path and the
// detail are its own.
Failure BackupFailure(int error, const QString& folder) {
    return Failure(SaveFailure(error, FileStep::BackupWrite, folder).Number(), folder,
                   QStringLiteral("Файл записывается на своё место, и сначала сохраняется копия "
                                  "его прежнего содержимого; записать её в эту папку не удалось. "
                                  "Файл не изменён."))
        .WithSystemReason(error);
}

namespace {

QString NotRestoredDetail(const Failure& cause, const QString& backupPath) {
    QString detail = cause.Detail();
    // The blank line separates the two texts, and is left out when the cause has no detail.
    if (!detail.isEmpty())
        detail += QStringLiteral("\n\n");
    return detail +
           QStringLiteral("Прежнее содержимое файла вернуть не удалось. Его копия сохранена "
                          "в файле:\n") +
           ShownName(backupPath);
}

} // namespace

// Keeps the number and path of the cause, so the failure is still classed by what first went
// wrong; SavedFile::Write takes the stamp from it before throwing it on.
NotRestoredFailure::NotRestoredFailure(const Failure& cause, const QString& backupPath,
                                       const FileStamp& stamp)
    : Failure(cause.Number(), cause.Path(), NotRestoredDetail(cause, backupPath)),
      stamp_(stamp) {}
