// SPDX-License-Identifier: GPL-3.0-or-later
#include "OldContentCopy.h"

#include "app/core/Failure.h"
#include "app/core/ShownName.h"
#include "document/core/ContentDigest.h"
#include "document/core/FileCalls.h"
#include "document/core/FileIdentity.h"
#include "document/core/SaveFailure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Keeps the old content of a file in a copy while the file is written over. Make puts the copy
// beside the file, or in the checked cache folder where the file's folder may not be written, and
// fills it with a header, the content and the record of the coming write. Carry takes up a
// complete copy that is already there, and AddRecord appends a further record to it. The object
// owns the folder, the locked descriptor and the name; unless kept_ is set, its destructor deletes
// the named copy.
constexpr qsizetype Chunk = qsizetype(1) << 20;
// More than the records of any save of a document within the limit could take.
constexpr qint64 MaxRecordBytes = qint64(64) << 20;

QByteArray Hex(quint64 value) {
    return QByteArray::number(value, 16);
}

// `why` continues the sentence begun here and must end it with its own full stop.
Failure CacheRefused(const QString& folder, const QString& why) {
    return Failure(ErrorNumber::PathFileAccess, folder,
                   QStringLiteral("Папка для копий прежнего содержимого файлов ") + why +
                       QStringLiteral(" Копии туда не записываются. Файл не изменён."));
}

// Whether the group of a folder is the user's own group, with no other member: a folder that
// only its group may write is then the user's alone.
bool GroupIsTheUsersAlone(gid_t group) {
    const uid_t me = ::geteuid();
    std::vector<char> buffer(16384);
    struct passwd user {};
    struct passwd* userFound = nullptr;
    // A failed lookup, or a group that is not the user's primary one, counts as shared.
    if (::getpwuid_r(me, &user, buffer.data(), buffer.size(), &userFound) != 0 || !userFound ||
        user.pw_gid != group)
        return false;
    const QByteArray name(user.pw_name);
    std::vector<char> groupBuffer(65536);
    struct group entry {};
    struct group* found = nullptr;
    // The group must also bear the user's own name, as a private group does.
    if (::getgrgid_r(group, &entry, groupBuffer.data(), groupBuffer.size(), &found) != 0 || !found ||
        name != entry.gr_name)
        return false;
    // The list ends with a null pointer; the user's own name in it does no harm.
    for (char** member = entry.gr_mem; member && *member; ++member)
        if (name != *member)
            return false;
    return true;
}

// Whether another user may rename or replace what this folder holds.
bool OthersMayChange(const struct stat& st) {
    // A folder's owner can give themselves write permission at any time, so the mode bits do not
    // matter when the owner is neither root nor this user.
    if (st.st_uid != 0 && st.st_uid != ::geteuid())
        return true;
    // In a sticky folder, only the owner of an entry, the folder's owner or root may rename or
    // remove it, and the folder's owner has passed the check above. So root's /tmp with mode 1777
    // passes, while 0777 would not.
    if (st.st_mode & S_ISVTX)
        return false;
    return (st.st_mode & S_IWOTH) || ((st.st_mode & S_IWGRP) && !GroupIsTheUsersAlone(st.st_gid));
}

// Refuses a cache folder below a folder that another user may change: they could put another
// folder in its place.
void CheckPathUp(int folder, const QString& cache) {
    // The walk closes each folder as it climbs, so it starts from a duplicate and leaves the
    // caller's descriptor open.
    UniqueFd at(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
    for (int depth = 0; at.get() >= 0 && depth < 256; ++depth) {
        struct stat st {};
        if (::fstat(at.get(), &st) != 0)
            throw BackupFailure(errno, cache);
        if (OthersMayChange(st))
            throw CacheRefused(
                cache, QStringLiteral("лежит в папке «%1», которую может изменить другой "
                                      "пользователь: он мог бы подменить папку для копий.")
                           .arg(ShownName(FolderPathOf(at.get(), cache))));
        UniqueFd up(::openat(at.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat upStat {};
        // The root's ".." is the root itself, so the same device and inode twice in a row end the
        // walk.
        if (up.get() < 0 || ::fstat(up.get(), &upStat) != 0 ||
            (upStat.st_dev == st.st_dev && upStat.st_ino == st.st_ino))
            break;
        at = std::move(up);
    }
}

qint64 NowNs() {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Runs one step of making or adding to a copy; its failure names the folder that holds it.
template <typename Step>
void CopyStep(FileStep step, const QString& path, const QString& folder, Step run) {
    if (const int error = StepError(step, path, run))
        throw BackupFailure(error, folder);
}

// Where a copy of the file goes: beside it, where its folder may be written, else the cache.
CopyFolder PlaceFor(const FileInFolder& target) {
    // AT_EACCESS asks for the effective user, as whom the copy will be created, and not the real
    // one.
    if (::faccessat(target.Folder(), ".", W_OK, AT_EACCESS) == 0)
        return {UniqueFd(::fcntl(target.Folder(), F_DUPFD_CLOEXEC, 0)), target.FolderPath()};
    // Dereferencing is sound because, with `create` true, the function returns a folder or throws.
    return *CacheFolderForCopies(true);
}

} // namespace

// With `create` false, a folder that does not exist gives nothing, as there can be no copies in
// it. One that exists but fails a check throws in either mode.
std::optional<CopyFolder> CacheFolderForCopies(bool create) {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (folder.isEmpty()) {
        if (!create)
            return std::nullopt;
        throw BackupFailure(ENOENT, QDir::homePath());
    }
    const QFileInfo info(folder);
    const QString parentPath = info.absolutePath();
    const QByteArray leaf = QFile::encodeName(info.fileName());
    // Only the parents are made here, and the result shows in the open below. The last folder is
    // made separately, with mode 0700 and relative to the parent that was checked.
    if (create)
        QDir().mkpath(parentPath);
    UniqueFd parent(::open(QFile::encodeName(parentPath).constData(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (parent.get() < 0) {
        if (errno == ENOENT && !create)
            return std::nullopt;
        throw BackupFailure(errno, folder);
    }
    CheckPathUp(parent.get(), folder);
    struct stat st {};
    if (::fstatat(parent.get(), leaf.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT)
            throw BackupFailure(errno, folder);
        if (!create)
            return std::nullopt;
        // EEXIST means that another process made the folder just now; the checks below judge it
        // like one found there.
        if (!MakeFolderAt(parent.get(), leaf.constData(), 0700) && errno != EEXIST)
            throw BackupFailure(errno, folder);
        SyncFolderEntries(parent.get());
    }
    UniqueFd fd(::openat(parent.get(), leaf.constData(),
                         O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // Saved because the look at the link below may overwrite errno.
    const int error = errno;
    // O_NOFOLLOW has already refused a link; this look only gives that case a clearer message.
    if (::fstatat(parent.get(), leaf.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(st.st_mode))
        throw CacheRefused(folder, QStringLiteral("— символьная ссылка, а не настоящая папка; "
                                                  "по ссылке копии не записываются."));
    if (fd.get() < 0)
        throw BackupFailure(error, folder);
    // Owner and mode are read from the open descriptor, so they belong to the very folder that is
    // returned.
    if (::fstat(fd.get(), &st) != 0)
        throw BackupFailure(errno, folder);
    if (st.st_uid != ::geteuid())
        throw CacheRefused(folder, QStringLiteral("принадлежит другому пользователю."));
    // One permission bit for the group or others is enough: 0750 is refused and shown as 750, 0700
    // passes.
    if (st.st_mode & 077)
        throw CacheRefused(folder,
                           QStringLiteral("открыта другим пользователям (права %1): они могут "
                                          "читать её или писать в неё. Закройте её для них "
                                          "(права 700).")
                               .arg(st.st_mode & 0777, 3, 8, QLatin1Char('0')));
    return CopyFolder{std::move(fd), folder};
}

QByteArray CopyNameStart(const QByteArray& fileName, const struct stat& st) {
    // Device 2049 and inode 255 add "801-ff-" after CopyNameMark.
    const QByteArray mark = CopyNameMark + Hex(st.st_dev) + '-' + Hex(st.st_ino) + '-';
    // The 6 bytes are for RandomNameEnd. With a mark of 20 bytes, 255 - 20 - 6 leaves 229 for the
    // file's own name, so the full name never exceeds the limit.
    const qsizetype room = MaxFileNameBytes - mark.size() - 6;
    return FileNamePrefix(fileName, room) + mark;
}

OldContentCopy OldContentCopy::Make(const FileInFolder& target, int file, const struct stat& st,
                                    const WriteRecord& write) {
    const QString& path = target.Path();
    OldContentCopy copy;
    CopyFolder place = PlaceFor(target);
    copy.folder_ = std::move(place.Fd);
    const QString folderPath = place.Path;
    const QByteArray start = CopyNameStart(target.Name(), st);

    CopyHeader& header = copy.header_;
    header.OldSize = 0;
    const std::optional<FileIdentity> identity = IdentityOf(file);
    // Where IdentityOf gives nothing, the caller's stat supplies device and inode, and the birth
    // time stays unknown.
    header.Identity = identity ? *identity : FileIdentity{quint64(st.st_dev), quint64(st.st_ino)};
    header.Path = QFile::encodeName(target.TargetPath());
    header.MadeNs = NowNs();
    // Carry reads back at most MaxCopyPathBytes of path, so a longer one is refused before the
    // copy is created.
    if (header.Path.size() > MaxCopyPathBytes)
        throw BackupFailure(ENAMETOOLONG, folderPath);

    // Unnamed until complete where the file system allows it; else named from the start, and
    // marked as being written until it is complete.
    CopyStep(FileStep::BackupCreate, path, folderPath, [&] {
        copy.fd_.Reset(CreateUnnamedFileIn(copy.folder_.get(), O_RDWR | O_CLOEXEC, 0600));
        if (copy.fd_.get() < 0) {
            // These errors are taken to mean that unnamed files are not supported here, and a
            // named one is tried; others fail the step.
            if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
                return false;
            // Only a name already in use is worth another random ending.
            for (int attempt = 0; attempt < 100 && copy.fd_.get() < 0; ++attempt) {
                const QByteArray name = start + RandomNameEnd();
                copy.fd_.Reset(
                    CreateFileAt(copy.folder_.get(), name.constData(), O_RDWR | O_CLOEXEC, 0600));
                if (copy.fd_.get() >= 0)
                    copy.name_ = name;
                else if (errno != EEXIST)
                    return false;
            }
            if (copy.fd_.get() < 0)
                return false;
            copy.path_ = folderPath + u'/' + QFile::decodeName(copy.name_);
        }
        // The lock lasts while the descriptor is open, and makes Carry in another process refuse
        // this copy instead of writing into it.
        if (::flock(copy.fd_.get(), LOCK_EX) != 0)
            return false;
        header.State = CopyBeingWritten;
        const QByteArray bytes = CopyHeaderBytes(header);
        // An unnamed file cannot be found by others, so it needs no mark yet.
        return copy.name_.isEmpty() || WriteAllAt(copy.fd_.get(), bytes.constData(), bytes.size(), 0);
    });

    QByteArray buffer(Chunk, Qt::Uninitialized);
    ContentDigester digest;
    const qint64 offset = header.ContentOffset();
    for (;;) {
        ssize_t got = 0;
        SaveStep(FileStep::Read, path, [&] {
            // OldSize is both the count copied so far and the next read position. A failure here
            // is reported against the file being saved, a failure to write against the copy's
            // folder.
            got = ReadAt(file, buffer.data(), Chunk, header.OldSize);
            return got >= 0;
        });
        if (got == 0)
            break;
        CopyStep(FileStep::BackupWrite, path, folderPath, [&] {
            return WriteAllAt(copy.fd_.get(), buffer.constData(), got, offset + header.OldSize);
        });
        digest.Add(QByteArrayView(buffer.constData(), got));
        header.OldSize += got;
    }
    header.OldDigest = digest.Result();
    header.State = CopyComplete;
    const QByteArray record = WriteRecordBytes(write);
    const QByteArray headerBytes = CopyHeaderBytes(header);
    CopyStep(FileStep::BackupWrite, path, folderPath, [&] {
        // The header that says CopyComplete goes last: if writing the record fails, a named copy
        // still bears the mark of one being written.
        return WriteAllAt(copy.fd_.get(), record.constData(), record.size(), header.RecordsOffset()) &&
               WriteAllAt(copy.fd_.get(), headerBytes.constData(), headerBytes.size(), 0);
    });
    // The copy and its name must be on the disk before the file is written over, or a crash could
    // lose them with the old content.
    CopyStep(FileStep::BackupFlush, path, folderPath, [&] {
        // The content is flushed before the name is given, so an unnamed copy appears in the
        // folder only when whole. A copy named from the start skips the loop.
        if (!SyncData(copy.fd_.get()))
            return false;
        for (int attempt = 0; attempt < 100 && copy.name_.isEmpty(); ++attempt) {
            const QByteArray name = start + RandomNameEnd();
            if (LinkFileAt(copy.fd_.get(), copy.folder_.get(), name.constData()))
                copy.name_ = name;
            else if (errno != EEXIST)
                return false;
        }
        // Reached after 100 names in use; errno still holds EEXIST for the message.
        if (copy.name_.isEmpty())
            return false;
        copy.path_ = folderPath + u'/' + QFile::decodeName(copy.name_);
        return SyncFolderEntries(copy.folder_.get());
    });
    return copy;
}

OldContentCopy OldContentCopy::Carry(int folder, const QByteArray& name, const QString& path,
                                     const QString& filePath) {
    OldContentCopy copy;
    // The copy was there before this save; whatever becomes of the save, it stays unless removed.
    copy.kept_ = true;
    copy.name_ = name;
    copy.path_ = path;
    copy.folder_.Reset(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
    const QString folderPath = QFileInfo(path).absolutePath();
    struct stat st {};
    CopyStep(FileStep::BackupRecord, filePath, folderPath, [&] {
        // O_NOFOLLOW makes the open fail if a link stands in the copy's place.
        copy.fd_.Reset(::openat(folder, name.constData(),
                                O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        return copy.fd_.get() >= 0 && ::fstat(copy.fd_.get(), &st) == 0;
    });
    // Does not wait: a lock held elsewhere means that another save is using this copy.
    if (::flock(copy.fd_.get(), LOCK_EX | LOCK_NB) != 0)
        throw Failure(ErrorNumber::PathFileAccess, filePath,
                      QStringLiteral("Этот файл сейчас сохраняет другая программа YRN. "
                                     "Сохраните его снова, когда она закончит."));
    QByteArray fixed(CopyFixedHeaderBytes + MaxCopyPathBytes, Qt::Uninitialized);
    const ssize_t got = ReadAt(copy.fd_.get(), fixed.data(), fixed.size(), 0);
    // A failed read becomes an empty header instead of a negative length.
    fixed.truncate(std::max<ssize_t>(got, 0));
    const std::optional<CopyHeader> header = ParseCopyHeader(fixed, st.st_size);
    // Checked before the file is touched, since this copy is what a failed save would restore
    // from.
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || !header || header->Version != 2 ||
        header->State != CopyComplete)
        throw Failure(ErrorNumber::DeviceIO, path,
                      QStringLiteral("Копия прежнего содержимого файла повреждена или подменена. "
                                     "Файл не изменён."));
    copy.header_ = *header;
    return copy;
}

bool OldContentCopy::AddRecord(const WriteRecord& write) {
    struct stat st {};
    if (::fstat(fd_.get(), &st) != 0)
        return false;
    const qint64 at = header_.RecordsOffset();
    const qint64 length = st.st_size - at;
    // A negative length means that the copy is shorter than its header says. errno is set by hand,
    // as no system call failed here.
    if (length < 0 || length > MaxRecordBytes) {
        errno = EFBIG;
        return false;
    }
    QByteArray existing(length, Qt::Uninitialized);
    if (!ReadAllAt(fd_.get(), existing.data(), length, at))
        return false;
    // After the whole records: one cut short by a crash is written over.
    qint64 end = at;
    // With records from 1000, two whole ones of 60 bytes and 30 bytes of a torn one, `end` is 1120
    // and the file's size 1150.
    for (const WriteRecord& record : ParseWriteRecords(existing))
        end += WriteRecordByteCount(record);
    const QByteArray bytes = WriteRecordBytes(write);
    // Truncating drops what a longer torn record leaves behind: in that example a new record of 20
    // bytes ends at 1140, and the last 10 bytes go.
    return WriteAllAt(fd_.get(), bytes.constData(), bytes.size(), end) &&
           TruncateFile(fd_.get(), end + bytes.size()) && SyncData(fd_.get());
}

// The source is left marked as kept, so that its destructor does not delete the copy that now
// belongs to this object.
OldContentCopy::OldContentCopy(OldContentCopy&& other) noexcept
    : folder_(std::move(other.folder_)), fd_(std::move(other.fd_)),
      name_(std::move(other.name_)), path_(std::move(other.path_)),
      header_(std::move(other.header_)), kept_(std::exchange(other.kept_, true)) {}

OldContentCopy::~OldContentCopy() {
    if (!kept_ && !name_.isEmpty() && folder_.get() >= 0)
        UnlinkAt(folder_.get(), name_.constData());
}

bool OldContentCopy::Remove() {
    if (name_.isEmpty() || !RemoveCopyAt(folder_.get(), name_))
        return false;
    // With the name cleared, the destructor does not try to delete it a second time.
    name_.clear();
    return true;
}

WriteRecord RecordOfWrite(QByteArrayView content, int file) {
    WriteRecord record{content.size(), BlockDigests(content), {}};
    // Until the save is on the disk, the block where it ends may still hold, or come back to,
    // what the file holds there now.
    struct stat st {};
    // Were blocks 4096 bytes, content of 10000 would end in the block at 8192; a file of 9000 then
    // gives an edge of 808 bytes. A file that ends at or before that block gives none.
    const qint64 blockStart = content.size() / DigestBlockBytes * DigestBlockBytes;
    if (file >= 0 && ::fstat(file, &st) == 0 && st.st_size > blockStart) {
        record.Edge.resize(std::min<qint64>(DigestBlockBytes, st.st_size - blockStart));
        // A partial read is discarded, so the edge holds either all the bytes asked for or
        // nothing.
        if (!ReadAllAt(file, record.Edge.data(), record.Edge.size(), blockStart))
            record.Edge.clear();
    }
    return record;
}

bool RemoveCopyAt(int folder, const QByteArray& name) {
    if (!UnlinkAt(folder, name.constData()))
        return false;
    // The result is ignored: the name is already gone, and true reports just that.
    SyncFolderEntries(folder);
    return true;
}
