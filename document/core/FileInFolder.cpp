// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileInFolder.h"

#include "app/core/Failure.h"
#include "app/core/ShownName.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How many links in a row are followed, as the kernel follows them.
constexpr int MaxLinks = 40;

// An empty path opens the folder `at` itself. An open interrupted by a signal is tried again; any
// other failure gives a negative result with errno left for FolderFailure.
int OpenFolder(int at, const QByteArray& path) {
    int fd;
    do {
        fd = ::openat(at, path.isEmpty() ? "." : path.constData(),
                      O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

Failure FolderFailure(int error, const QString& path) {
    const QString folder = QFileInfo(path).absolutePath();
    // These errors mean that the path leads nowhere, so the message names the path as given; the
    // last case names the folder that could not be opened.
    if (error == ENOENT || error == ENOTDIR || error == ELOOP)
        return Failure(ErrorNumber::PathNotFound, path).WithSystemReason(error);
    if (error == ENAMETOOLONG)
        return Failure(ErrorNumber::BadFileName, path,
                       QStringLiteral("Имя файла или пути слишком длинное."))
            .WithSystemReason(error);
    return Failure(ErrorNumber::PathFileAccess, folder).WithSystemReason(error);
}

// The part of a link's target before its last slash ("" for none), and the part after it.
std::pair<QByteArray, QByteArray> SplitAtLastSlash(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return {QByteArray(), path};
    // "../b/c" gives "../b" and "c". "/c" must give "/" and not an empty part, which the
    // constructor takes for the link's own folder.
    return {slash == 0 ? QByteArray("/") : path.left(slash), path.mid(slash + 1)};
}

// Whether the kernel's rule for shared folders lets this user follow the link.
bool MayFollow(const struct stat& folder, const struct stat& link) {
    // Both bits are needed: a folder with mode 1777 is shared in this sense, one with 0777 or 1755
    // is not.
    const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
    const uid_t me = ::geteuid();
    return !shared || link.st_uid == me || link.st_uid == folder.st_uid;
}

} // namespace

QString FolderPathOf(int folder, const QString& fallback) {
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(folder);
    QByteArray target(4096, Qt::Uninitialized);
    const ssize_t n = ::readlink(self.constData(), target.data(), size_t(target.size()));
    // readlink does not say when it cut the text, so a result that fills the whole buffer counts
    // as cut.
    if (n <= 0 || n >= target.size() || target[0] != '/')
        return fallback;
    target.truncate(n);
    // A folder removed while open: the system adds " (deleted)"; the path is no name then.
    if (target.endsWith(" (deleted)"))
        return fallback;
    return QFile::decodeName(target);
}

FileInFolder::FileInFolder(const QString& path) : path_(path) {
    const QFileInfo info(path);
    QString folderText = info.absolutePath();
    name_ = QFile::encodeName(info.fileName());
    // A path that ends in a slash names its folder, which no file can replace.
    if (name_.isEmpty())
        name_ = ".";
    // The path is resolved from the working directory only here; the steps below start from an
    // open folder or from an absolute link target.
    folder_.Reset(OpenFolder(AT_FDCWD, QFile::encodeName(folderText)));
    if (folder_.get() < 0)
        throw FolderFailure(errno, path);
    // Each turn looks up name_ in folder_ and, if it is a link, moves both to what the link names.
    // A name that does not exist ends the walk without an error, so a file still to be created can
    // be named too. After 40 links followed, a 41st throws.
    for (int links = 0;; ++links) {
        struct stat st {};
        if (::fstatat(folder_.get(), name_.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISLNK(st.st_mode))
            break;
        const QString linkPath = folderText + u'/' + QFile::decodeName(name_);
        if (links == MaxLinks)
            throw Failure(ErrorNumber::PathNotFound, path).WithSystemReason(ELOOP);
        QByteArray target(4096, Qt::Uninitialized);
        const ssize_t n =
            ::readlinkat(folder_.get(), name_.constData(), target.data(), size_t(target.size()));
        // An empty or cut target sets no errno, so ENOENT stands for it.
        if (n <= 0 || n >= target.size())
            throw Failure(ErrorNumber::PathNotFound, path).WithSystemReason(n < 0 ? errno : ENOENT);
        target.truncate(n);
        struct stat folderStat {};
        if (::fstat(folder_.get(), &folderStat) != 0)
            throw FolderFailure(errno, path);
        if (!MayFollow(folderStat, st))
            throw Failure(
                ErrorNumber::PathFileAccess, linkPath,
                QStringLiteral("Это символьная ссылка на «%1» в общей папке, куда может писать "
                               "любой, и её создал другой пользователь. Такие ссылки YRN не "
                               "открывает и не записывает по ним: так другой пользователь мог "
                               "бы направить запись в ваш файл. Файл не изменён.")
                    .arg(ShownName(QFile::decodeName(target))));
        // Only the first link is kept, since later turns find link_ filled.
        if (link_.isEmpty())
            link_ = linkPath;
        const auto [folderPart, namePart] = SplitAtLastSlash(target);
        if (!folderPart.isEmpty()) {
            // A relative target is found from the link's own folder, which is held open.
            UniqueFd next(OpenFolder(target.startsWith('/') ? AT_FDCWD : folder_.get(), folderPart));
            if (next.get() < 0)
                throw FolderFailure(errno, path);
            // The old folder is closed only now, because a relative target had to be opened from
            // it.
            folder_ = std::move(next);
            // This text serves names and messages, while files are reached through folder_. From
            // "/a", the target "../b/c" makes it "/a/../b".
            if (target.startsWith('/'))
                folderText = QFile::decodeName(folderPart);
            else
                folderText = folderText + u'/' + QFile::decodeName(folderPart);
        }
        // A target that ends in a slash names a folder; "." is no link, so the next turn ends the
        // walk there.
        name_ = namePart.isEmpty() ? QByteArray(".") : namePart;
    }
    folderPath_ = FolderPathOf(folder_.get(), folderText);
}

QString FileInFolder::TargetPath() const {
    const QString name = QFile::decodeName(name_);
    // The root's path already ends in a slash, which must not be doubled.
    if (folderPath_.endsWith(u'/'))
        return folderPath_ + name;
    return folderPath_ + u'/' + name;
}
