// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReplacingWrite.h"

#include "app/core/Failure.h"
#include "document/core/FileSteps.h"
#include "document/core/SaveFailure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qsizetype Chunk = qsizetype(1) << 20;
// The new file's name while it waits for the rename: ".NAME.yrn-new-" and six random letters,
// NAME cut so that the whole fits the 255 bytes a file name may have.
constexpr char NewFileMark[] = ".yrn-new-";
constexpr qsizetype RandomLength = 6;

QByteArray NewFilePrefix(const QString& target) {
    const qsizetype room = MaxFileNameBytes - 1 - qsizetype(sizeof NewFileMark - 1) - RandomLength;
    return '.' + FileNamePrefix(QFileInfo(target).fileName(), room) + NewFileMark;
}

QByteArray RandomLetters() {
    static constexpr char letters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray text(RandomLength, Qt::Uninitialized);
    for (char& c : text)
        c = letters[QRandomGenerator::system()->bounded(int(sizeof letters - 1))];
    return text;
}

// The new file: unnamed until it is complete, where the file system allows it; otherwise a
// named one, removed again unless it was renamed over the target.
class NewFile {
  public:
    NewFile(const QString& path, const QString& folder, const QByteArray& prefix, mode_t mode)
        : folder_(QFile::encodeName(folder)), prefix_(prefix) {
        SaveStep(FileStep::OpenWrite, path, [&] {
            fd_ = ::open(folder_.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
            if (fd_ >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
                return fd_ >= 0;
            for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
                name_ = folder_ + '/' + prefix_ + RandomLetters();
                fd_ = ::open(name_.constData(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, mode);
                if (fd_ < 0 && errno != EEXIST)
                    break;
            }
            if (fd_ < 0)
                name_.clear();
            return fd_ >= 0;
        });
    }
    ~NewFile() {
        if (fd_ >= 0)
            ::close(fd_);
        if (!name_.isEmpty() && !renamed_)
            ::unlink(name_.constData());
    }
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    int Fd() const { return fd_; }

    // Gives the file a name in its folder, if it has none yet.
    bool Name() {
        if (name_.isEmpty()) {
            const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd_);
            for (int attempt = 0; attempt < 100 && name_.isEmpty(); ++attempt) {
                const QByteArray name = folder_ + '/' + prefix_ + RandomLetters();
                if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(),
                             AT_SYMLINK_FOLLOW) == 0)
                    name_ = name;
                else if (errno != EEXIST)
                    return false;
            }
            if (name_.isEmpty())
                return false;
        }
        return true;
    }

    bool RenameOver(const QByteArray& target) {
        if (::rename(name_.constData(), target.constData()) != 0)
            return false;
        renamed_ = true;
        return true;
    }

  private:
    QByteArray folder_;
    QByteArray prefix_;
    QByteArray name_;
    int fd_ = -1;
    bool renamed_ = false;
};

} // namespace

std::optional<FileStamp> WriteReplacing(const QString& path, const QString& target,
                                        QByteArrayView bytes, BusyIndicator* busy,
                                        NewFileAccess access,
                                        const std::optional<FileAttributes>& old) {
    const QString folder = QFileInfo(target).absolutePath();
    const mode_t mode = !old && access == NewFileAccess::OwnerOnly ? 0600 : 0666;
    NewFile file(path, folder, NewFilePrefix(target), mode);
    if (old && !GiveAttributes(file.Fd(), *old))
        return std::nullopt;
    {
        BusyScope scope(busy);
        for (qsizetype at = 0; at < bytes.size(); at += Chunk) {
            const qsizetype n = std::min(Chunk, bytes.size() - at);
            SaveStep(FileStep::Write, path,
                     [&] { return WriteAllAt(file.Fd(), bytes.data() + at, n, at); });
        }
        SaveStep(FileStep::Flush, path, [&] { return SyncToDisk(file.Fd()); });
    }
    SaveStep(FileStep::Commit, path, [&] { return file.Name(); });
    SaveStep(FileStep::Rename, path, [&] { return file.RenameOver(QFile::encodeName(target)); });
    // The new name must be on the disk too, or a power cut could bring the old file back. The
    // file is saved by now, whatever the sync says: a failure here would only make the next save
    // take the file for another program's.
    if (!InjectedError(FileStep::SyncFolder, path))
        SyncFolder(folder);
    // Taken after the rename, which moves the file's change time.
    struct stat st {};
    return ::fstat(file.Fd(), &st) == 0 ? StampOf(st) : FileStamp();
}

void RemoveUnfinishedReplacementsOf(const QString& target) {
    const QString folder = QFileInfo(target).absolutePath();
    const QByteArray prefix = NewFilePrefix(target);
    const QByteArray native = QFile::encodeName(folder);
    DIR* dir = ::opendir(native.constData());
    if (!dir)
        return;
    const uid_t me = ::geteuid();
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArrayView name(entry->d_name);
        if (name.size() != prefix.size() + RandomLength || !name.startsWith(prefix))
            continue;
        struct stat st {};
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode) && st.st_uid == me && st.st_nlink == 1)
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}
