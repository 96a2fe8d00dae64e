// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReplacingWrite.h"

#include "app/core/Failure.h"
#include "document/core/FileCalls.h"
#include "document/core/FileSteps.h"
#include "document/core/SaveFailure.h"

#include <QFile>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr qsizetype Chunk = qsizetype(1) << 20;
// The new file's name while it waits for the rename: ".NAME.yrn-new-" and six random letters,
// NAME cut so that the whole fits the 255 bytes a file name may have.
constexpr char NewFileMark[] = ".yrn-new-";

QByteArray NewFilePrefix(const QByteArray& name) {
    const qsizetype room = MaxFileNameBytes - 1 - qsizetype(sizeof NewFileMark - 1) - 6;
    return '.' + FileNamePrefix(name, room) + NewFileMark;
}

// The mask of permissions that the user's new files leave out, read without changing it.
mode_t CurrentUmask() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("Umask:"))
                return mode_t(line.mid(6).trimmed().toUInt(nullptr, 8));
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

// The new file: unnamed until it is complete, where the file system allows it; otherwise a
// named one that only its owner may read until it is complete, removed again unless it was
// renamed over the target.
class NewFile {
  public:
    NewFile(const QString& path, int folder, const QByteArray& prefix, mode_t unnamedMode)
        : folder_(folder), prefix_(prefix) {
        SaveStep(FileStep::OpenWrite, path, [&] {
            fd_.Reset(CreateUnnamedFileIn(folder_, O_RDWR | O_CLOEXEC, unnamedMode));
            if (fd_.get() >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
                return fd_.get() >= 0;
            for (int attempt = 0; attempt < 100 && fd_.get() < 0; ++attempt) {
                name_ = prefix_ + RandomNameEnd();
                fd_.Reset(CreateFileAt(folder_, name_.constData(), O_RDWR | O_CLOEXEC, 0600));
                if (fd_.get() < 0 && errno != EEXIST)
                    break;
            }
            if (fd_.get() < 0)
                name_.clear();
            // Held while the save runs, so that another YRN that opens the file leaves it be.
            return fd_.get() >= 0 && ::flock(fd_.get(), LOCK_EX) == 0;
        });
        named_ = !name_.isEmpty();
    }
    ~NewFile() {
        if (!name_.isEmpty() && !renamed_)
            UnlinkAt(folder_, name_.constData());
    }
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    int Fd() const { return fd_.get(); }
    // Whether it had a name from the start, and so the owner's permissions alone until now.
    bool NamedFromTheStart() const { return named_; }

    // Gives the file a name in its folder, if it has none yet.
    bool Name() {
        for (int attempt = 0; attempt < 100 && name_.isEmpty(); ++attempt) {
            const QByteArray name = prefix_ + RandomNameEnd();
            if (LinkFileAt(fd_.get(), folder_, name.constData()))
                name_ = name;
            else if (errno != EEXIST)
                return false;
        }
        return !name_.isEmpty();
    }

    bool RenameOver(const QByteArray& target) {
        if (!RenameAt(folder_, name_.constData(), folder_, target.constData()))
            return false;
        renamed_ = true;
        return true;
    }

  private:
    int folder_;
    QByteArray prefix_;
    QByteArray name_;
    UniqueFd fd_;
    bool named_ = false;
    bool renamed_ = false;
};

} // namespace

std::optional<FileStamp> WriteReplacing(const FileInFolder& target, QByteArrayView bytes,
                                        BusyIndicator* busy, NewFileAccess access,
                                        const std::optional<FileAttributes>& old) {
    const QString& path = target.Path();
    const mode_t newMode = access == NewFileAccess::OwnerOnly ? 0600 : 0666;
    // A new file made unnamed gets the user's mask and the folder's default access list from
    // the system, as any new file; one that replaces another gets that one's attributes below.
    NewFile file(path, target.Folder(), NewFilePrefix(target.Name()), old ? 0600 : newMode);
    {
        BusyScope scope(busy);
        for (qsizetype at = 0; at < bytes.size(); at += Chunk) {
            const qsizetype n = std::min(Chunk, bytes.size() - at);
            SaveStep(FileStep::Write, path,
                     [&] { return WriteAllAt(file.Fd(), bytes.data() + at, n, at); });
        }
        // Who may read the file is settled only now that it is complete: nobody else could read
        // a named one while it was written.
        if (old) {
            if (!GiveAttributes(file.Fd(), *old))
                return std::nullopt;
        } else if (file.NamedFromTheStart() && newMode != 0600) {
            SaveStep(FileStep::OpenWrite, path,
                     [&] { return ::fchmod(file.Fd(), newMode & ~CurrentUmask()) == 0; });
        }
        SaveStep(FileStep::Flush, path, [&] { return SyncData(file.Fd()); });
    }
    SaveStep(FileStep::Commit, path, [&] { return file.Name(); });
    SaveStep(FileStep::Rename, path, [&] { return file.RenameOver(target.Name()); });
    // The new name must be on the disk too, or a power cut could bring the old file back. The
    // file is saved by now, whatever the sync says: a failure here would only make the next save
    // take the file for another program's.
    if (!InjectedError(FileStep::SyncFolder, path))
        SyncFolderEntries(target.Folder());
    // Taken after the rename, which moves the file's change time.
    struct stat st {};
    return ::fstat(file.Fd(), &st) == 0 ? StampOf(st) : FileStamp();
}

void RemoveUnfinishedReplacementsOf(int folder, const QByteArray& name) {
    const QByteArray prefix = NewFilePrefix(name);
    DIR* dir = ::fdopendir(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir)
        return;
    const uid_t me = ::geteuid();
    std::vector<QByteArray> unfinished;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArrayView entryName(entry->d_name);
        if (entryName.size() != prefix.size() + 6 || !entryName.startsWith(prefix))
            continue;
        const UniqueFd fd(::openat(folder, entry->d_name,
                                   O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        struct stat st {};
        // One that a running save holds is not unfinished.
        if (fd.get() >= 0 && ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid == me && st.st_nlink == 1 && ::flock(fd.get(), LOCK_SH | LOCK_NB) == 0)
            unfinished.emplace_back(entryName.toByteArray());
    }
    ::closedir(dir);
    for (const QByteArray& entry : unfinished)
        UnlinkAt(folder, entry.constData());
}
