// SPDX-License-Identifier: GPL-3.0-or-later
#include "OldContentCopy.h"

#include "app/core/Failure.h"
#include "document/core/FileSteps.h"
#include "document/core/ReplacingWrite.h"
#include "document/core/SaveFailure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Makes a self-describing copy of a file before it is written over, and later finds such copies
// and decides which still matter. The constructor creates, locks and heads the copy; the caller
// writes the content at ContentOffset(), syncs it and calls MarkComplete(), and Remove() or Keep()
// then settles what the destructor does. InterruptedCopiesOf() looks for copies by device and
// inode, and Judge() decides whether each match is left, deleted or listed. ReadOldContent() and
// RemoveCopies() take paths from that list. Header() and ReadHeader() must agree byte for byte, so
// they change together.
constexpr char Magic[8] = {'Y', 'R', 'N', 'C', 'O', 'P', 'Y', '1'};
constexpr char Copying = 'C';
constexpr char Complete = 'R';
constexpr qint64 StateOffset = 8;
// Magic 8, state 1, zeros 7 and four numbers of 8 bytes make 48; the path begins there.
constexpr qint64 FixedHeaderBytes = 48;
constexpr qsizetype RandomLength = 6;

QByteArray Hex(quint64 value) {
    return QByteArray::number(value, 16);
}

// What every copy of the file with this device and inode has in its name.
QByteArray CopyMark(const struct stat& st) {
    // Device 2051 and inode 255 give ".yrn-backup-803-ff-". The closing dash ends the inode, so
    // that ff does not also match ff1.
    return ".yrn-backup-" + Hex(st.st_dev) + '-' + Hex(st.st_ino) + '-';
}

void PutNumber(QByteArray& bytes, quint64 value) {
    // Lowest byte first, whatever the machine's own order: 0x0102 becomes 02 01 and six zero
    // bytes.
    for (int i = 0; i < 8; ++i)
        bytes.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

quint64 NumberAt(const char* bytes) {
    quint64 value = 0;
    // Starts at the highest byte and shifts it up; the cast to unsigned keeps a byte such as 0xFF
    // from spreading its sign over the bits above.
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}

QByteArray Header(const QString& target, const struct stat& st) {
    const QByteArray path = QFile::encodeName(target);
    QByteArray header(Magic, sizeof Magic);
    header.append(Copying);
    header.append(7, '\0');
    PutNumber(header, quint64(st.st_size));
    PutNumber(header, st.st_dev);
    PutNumber(header, st.st_ino);
    PutNumber(header, quint64(path.size()));
    header.append(path);
    return header;
}

// A copy as read back: its state, the old content's size and where it begins.
struct CopyHeader {
    char State = 0;
    qint64 OldSize = 0;
    qint64 ContentOffset = 0;
    quint64 Device = 0;
    quint64 Inode = 0;
};

std::optional<CopyHeader> ReadHeader(int fd) {
    char fixed[FixedHeaderBytes];
    if (!ReadAllAt(fd, fixed, FixedHeaderBytes, 0) || std::memcmp(fixed, Magic, sizeof Magic) != 0)
        return std::nullopt;
    CopyHeader header;
    header.State = fixed[StateOffset];
    header.OldSize = qint64(NumberAt(fixed + 16));
    header.Device = NumberAt(fixed + 24);
    header.Inode = NumberAt(fixed + 32);
    const quint64 pathLength = NumberAt(fixed + 40);
    // A size with its top bit set turns negative here. The bound on the path keeps ContentOffset
    // at 65584 or less.
    if (header.OldSize < 0 || pathLength > 65536)
        return std::nullopt;
    header.ContentOffset = FixedHeaderBytes + qint64(pathLength);
    return header;
}

// Whether the file holds exactly the copy's old content.
bool HoldsOldContent(int file, qint64 fileSize, int copy, const CopyHeader& header) {
    if (fileSize != header.OldSize)
        return false;
    constexpr qsizetype chunk = qsizetype(1) << 20;
    QByteArray a(chunk, Qt::Uninitialized);
    QByteArray b(chunk, Qt::Uninitialized);
    // Compared in pieces, so memory use does not grow with the file: 2.5 MiB takes two full chunks
    // and a half one. An empty old content matches an empty file without a read.
    for (qint64 at = 0; at < header.OldSize; at += chunk) {
        const qsizetype n = qsizetype(std::min<qint64>(chunk, header.OldSize - at));
        if (!ReadAllAt(file, a.data(), n, at) ||
            !ReadAllAt(copy, b.data(), n, header.ContentOffset + at) ||
            std::memcmp(a.constData(), b.constData(), size_t(n)) != 0)
            return false;
    }
    return true;
}

// Ignore is the answer whenever the file cannot be shown to be a finished or abandoned copy of
// this very file; deleting needs proof, and so does troubling the user.
enum class Verdict { Ignore, Remove, Needed };

// What a copy named like one of the file's is for the file `target` (open as `file`, stat `st`).
Verdict Judge(const QByteArray& copyPath, int file, const struct stat& st) {
    // The name alone proves nothing, so the open neither follows a link nor waits on a pipe, and
    // the checks below look at the opened file itself, not at its path again.
    const UniqueFd copy(
        ::open(copyPath.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat own {};
    if (copy.get() < 0 || ::fstat(copy.get(), &own) != 0 || !S_ISREG(own.st_mode) ||
        own.st_uid != ::geteuid())
        return Verdict::Ignore;
    // A save that is writing this copy right now holds its lock.
    if (::flock(copy.get(), LOCK_SH | LOCK_NB) != 0)
        return Verdict::Ignore;
    const std::optional<CopyHeader> header = ReadHeader(copy.get());
    if (!header || header->Device != st.st_dev || header->Inode != st.st_ino)
        return Verdict::Ignore;
    // Not complete: the save had not begun to write over the file.
    if (header->State == Copying)
        return Verdict::Remove;
    // The size must fit exactly: a path of 20 bytes and 100 bytes of old content need 48 + 20 +
    // 100 = 168.
    if (header->State != Complete || own.st_size != header->ContentOffset + header->OldSize)
        return Verdict::Ignore;
    // Equal content means that the file was not changed, or was put back, so the copy holds
    // nothing more.
    return HoldsOldContent(file, st.st_size, copy.get(), *header) ? Verdict::Remove
                                                                  : Verdict::Needed;
}

bool Unlink(const QString& copy) {
    if (::unlink(QFile::encodeName(copy).constData()) != 0)
        return false;
    // The result is not used: the name is already gone, and should a crash bring it back, the next
    // search judges the copy again.
    SyncFolder(QFileInfo(copy).absolutePath());
    return true;
}

} // namespace

QString CacheFolderForCopies(bool create) {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (folder.isEmpty()) {
        if (!create)
            return {};
        throw BackupFailure(ENOENT, QDir::homePath());
    }
    const QByteArray native = QFile::encodeName(folder);
    struct stat st {};
    // lstat, not stat, so that a symbolic link shows itself and can be refused below.
    if (::lstat(native.constData(), &st) != 0) {
        const int error = errno;
        if (error != ENOENT)
            throw BackupFailure(error, folder);
        if (!create)
            return {};
        // Only the parents are made here; the last folder is left to mkdir, which gives it mode
        // 0700 from the start.
        QDir().mkpath(QFileInfo(folder).absolutePath());
        // EEXIST means that something else made the name in the meantime; the second lstat puts it
        // through the same checks as a folder found at once.
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
            throw BackupFailure(errno, folder);
        if (::lstat(native.constData(), &st) != 0)
            throw BackupFailure(errno, folder);
    }
    if (S_ISLNK(st.st_mode))
        throw Failure(ErrorNumber::PathFileAccess, folder,
                      QStringLiteral("Папка для копий прежнего содержимого файлов — символьная "
                                     "ссылка, а не настоящая папка; по ссылке копии не "
                                     "записываются. Файл не изменён."));
    if (!S_ISDIR(st.st_mode))
        throw BackupFailure(ENOTDIR, folder);
    if (st.st_uid != ::geteuid())
        throw Failure(ErrorNumber::PathFileAccess, folder,
                      QStringLiteral("Папка для копий прежнего содержимого файлов принадлежит "
                                     "другому пользователю; копии туда не записываются. Файл не "
                                     "изменён."));
    return folder;
}

OldContentCopy::OldContentCopy(const QString& path, const QString& target, const struct stat& st,
                               const QString& folder)
    : folder_(folder) {
    const QByteArray mark = CopyMark(st);
    // The file's name is cut, never the mark or the random part, since the search needs both
    // whole: a mark of 19 bytes leaves 255 - 19 - 6 = 230.
    const qsizetype room = MaxFileNameBytes - mark.size() - RandomLength;
    QByteArray name = QFile::encodeName(folder_) + '/' +
                      FileNamePrefix(QFileInfo(target).fileName(), room) + mark +
                      QByteArray(RandomLength, 'X');
    const QByteArray header = Header(target, st);
    const auto step = [&] {
        // Puts the random characters into `name` itself, so `name` is the real path from here on.
        // The file is created readable and writable by its owner only.
        fd_ = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd_ < 0)
            return false;
        path_ = QFile::decodeName(name);
        // Locked before the header is written: until then Judge() finds no header and ignores the
        // file, afterwards it cannot get the lock.
        return ::flock(fd_, LOCK_EX) == 0 && WriteAllAt(fd_, header.constData(), header.size(), 0);
    };
    if (const int error = StepError(FileStep::BackupCreate, path, step)) {
        // A constructor that throws gets no destructor call, so the name and the descriptor are
        // given up here.
        if (!path_.isEmpty())
            ::unlink(name.constData());
        if (fd_ >= 0)
            ::close(fd_);
        throw BackupFailure(error, folder_);
    }
    offset_ = header.size();
}

OldContentCopy::~OldContentCopy() {
    // Closing also releases the lock. A copy neither kept nor removed is deleted, also when an
    // exception ends the save.
    if (fd_ >= 0)
        ::close(fd_);
    if (!kept_ && !path_.isEmpty())
        ::unlink(QFile::encodeName(path_).constData());
}

bool OldContentCopy::MarkComplete() {
    // Changes the single state byte from 'C' to 'R'. The content has to be synced before this
    // call, because Judge() takes 'R' as proof that the old content is all there.
    return WriteAllAt(fd_, &Complete, 1, StateOffset) && SyncToDisk(fd_);
}

bool OldContentCopy::Remove() {
    if (!Unlink(path_))
        return false;
    // An empty path tells the destructor that nothing is left to delete; after a failure the path
    // stays, and it tries again unless Keep() was called.
    path_.clear();
    return true;
}

QStringList InterruptedCopiesOf(const QString& path) {
    const QString target = SaveTargetOf(path);
    const QByteArray native = QFile::encodeName(target);
    const UniqueFd file(::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat st {};
    if (file.get() < 0 || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    RemoveUnfinishedReplacementsOf(target);

    QStringList folders{QFileInfo(target).absolutePath()};
    try {
        const QString cache = CacheFolderForCopies(false);
        // Both folders are searched, since the file's folder may have been writable at one save
        // and not at another; the same folder twice would list its copies twice.
        if (!cache.isEmpty() && !folders.contains(cache))
            folders << cache;
    } catch (const Failure&) {
        // A cache folder that is not the user's own holds no copy of theirs.
    }
    const QByteArray mark = CopyMark(st);
    // The time comes first in the pair, so sorting puts the oldest first and orders equal times by
    // path.
    std::vector<std::pair<qint64, QString>> needed;
    for (const QString& folder : folders) {
        DIR* dir = ::opendir(QFile::encodeName(folder).constData());
        if (!dir)
            continue;
        while (const dirent* entry = ::readdir(dir)) {
            const QByteArrayView name(entry->d_name);
            const qsizetype at = name.indexOf(mark);
            // The mark must be followed by exactly the six random characters; a longer or shorter
            // name is no copy.
            if (at < 0 || name.size() != at + mark.size() + RandomLength)
                continue;
            const QByteArray copy = QFile::encodeName(folder) + '/' + entry->d_name;
            switch (Judge(copy, file.get(), st)) {
            case Verdict::Ignore:
                break;
            case Verdict::Remove:
                Unlink(QFile::decodeName(copy));
                break;
            case Verdict::Needed: {
                struct stat own {};
                ::stat(copy.constData(), &own);
                needed.emplace_back(qint64(own.st_mtim.tv_sec) * 1'000'000'000 +
                                        own.st_mtim.tv_nsec,
                                    QFile::decodeName(copy));
                break;
            }
            }
        }
        ::closedir(dir);
    }
    // The oldest copy was made while the file was still whole; later ones, of a torn file.
    std::sort(needed.begin(), needed.end());
    QStringList copies;
    for (const auto& [time, copy] : needed)
        copies << copy;
    return copies;
}

DocumentFile ReadOldContent(const QString& copyPath) {
    const UniqueFd copy(::open(QFile::encodeName(copyPath).constData(),
                               O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (copy.get() < 0)
        throw Failure(ErrorNumber::PathFileAccess, copyPath).WithSystemReason(errno);
    const std::optional<CopyHeader> header = ReadHeader(copy.get());
    // Checked before the resize, so that the size in a header cannot ask for more memory than a
    // document may take.
    if (!header || header->OldSize > DocumentByteLimit() + 2)
        throw Failure(ErrorNumber::FileTooLarge, copyPath);
    DocumentFile file;
    file.Bytes.resize(qsizetype(header->OldSize));
    if (!ReadAllAt(copy.get(), file.Bytes.data(), file.Bytes.size(), header->ContentOffset))
        throw Failure(ErrorNumber::DeviceIO, copyPath).WithSystemReason(errno ? errno : EIO);
    // Taken while the bytes are still whole, as the truncation below may cut the final line break
    // off.
    file.Ending = FinalLineBreakOf(file.Bytes);
    file.Bytes.truncate(TextEndOfFileBytes(file.Bytes));
    return file;
}

void RemoveCopies(const QStringList& copies) {
    // A copy that cannot be removed does not stop the rest; a later search finds it again.
    for (const QString& copy : copies)
        Unlink(copy);
}
