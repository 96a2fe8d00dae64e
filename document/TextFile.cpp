// SPDX-License-Identifier: GPL-3.0-or-later
#include "TextFile.h"

#include "app/CodePage.h"
#include "app/Failure.h"
#include "document/FileAttributes.h"
#include "document/FileSteps.h"
#include "document/InPlaceWrite.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What saving a text of MaxFileBytes gives: the text and the line break after it.
constexpr qint64 MaxDocumentFileBytes = MaxFileBytes + 2;

bool ParentDirectoryExists(const QString& path) {
    return QFileInfo(QFileInfo(path).absolutePath()).isDir();
}

// Opens a regular file for reading without ever blocking on a FIFO or a device.
int OpenForInput(const QString& path) {
    int error = InjectedError(FileStep::OpenRead, path);
    if (!error) {
        const QByteArray native = QFile::encodeName(path);
        const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd >= 0)
            return fd;
        error = errno;
    }
    if (error == ENOENT)
        throw Failure(ParentDirectoryExists(path) ? ErrorNumber::FileNotFound
                                                  : ErrorNumber::PathNotFound,
                      path)
            .WithSystemReason(error);
    if (error == ENOTDIR)
        throw Failure(ErrorNumber::PathNotFound, path).WithSystemReason(error);
    throw Failure(ErrorNumber::PathFileAccess, path).WithSystemReason(error);
}

// The stamp of a regular file; anything else is refused.
FileStamp CheckRegularFile(int fd, const QString& path) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        throw Failure(ErrorNumber::PathFileAccess, path).WithSystemReason(errno);
    if (!S_ISREG(st.st_mode))
        throw Failure(ErrorNumber::NotARegularFile, path);
    // Regular files never block; reads may go on without O_NONBLOCK.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return StampOf(st);
}

// Appends up to `want` bytes read from `fd`; the number read, 0 at the end of the file.
qsizetype ReadChunk(int fd, const QString& path, QByteArray& bytes, qsizetype want) {
    if (const int error = InjectedError(FileStep::Read, path))
        throw Failure(ErrorNumber::DeviceIO, path).WithSystemReason(error);
    const qsizetype old = bytes.size();
    bytes.resize(old + want);
    ssize_t got;
    do {
        got = ::read(fd, bytes.data() + old, static_cast<size_t>(want));
    } while (got < 0 && errno == EINTR);
    if (got < 0)
        throw Failure(ErrorNumber::DeviceIO, path).WithSystemReason(errno);
    bytes.resize(old + got);
    return got;
}

// Reads a document file to its end; one that is, or grows, beyond what a document can be is
// refused before it fills the memory. `stamp` is the file as it was opened.
QByteArray ReadWholeFile(const QString& path, BusyIndicator* busy, FileStamp& stamp) {
    UniqueFd fd(OpenForInput(path));
    stamp = CheckRegularFile(fd.get(), path);
    const qint64 size = stamp.Size;
    if (size > MaxDocumentFileBytes)
        throw Failure(ErrorNumber::FileTooLarge, path);
    BusyScope scope(busy);
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(size) + 1);
    constexpr qsizetype chunk = qsizetype(1) << 20;
    for (;;) {
        if (bytes.size() > MaxDocumentFileBytes)
            throw Failure(ErrorNumber::FileTooLarge, path);
        // Into the room reserved for the file's size first, so the bytes are never moved.
        const qsizetype room = bytes.capacity() - bytes.size();
        if (ReadChunk(fd.get(), path, bytes, room > 0 ? std::min(chunk, room) : chunk) == 0)
            break;
    }
    return bytes;
}

// Reads a file up to its first CR, but never more than maxLineBytes + 1 bytes: the caller sees a
// longer line as too long without the rest of the file being read. `stamp`, when given, gets the
// file as it was opened.
QByteArray ReadUpToFirstCr(const QString& path, BusyIndicator* busy, qsizetype maxLineBytes,
                           FileStamp* stamp = nullptr) {
    UniqueFd fd(OpenForInput(path));
    const FileStamp opened = CheckRegularFile(fd.get(), path);
    if (stamp)
        *stamp = opened;
    BusyScope scope(busy);
    QByteArray bytes;
    const qsizetype most = maxLineBytes + 1;
    constexpr qsizetype chunk = qsizetype(1) << 16;
    while (bytes.size() < most) {
        const qsizetype old = bytes.size();
        if (ReadChunk(fd.get(), path, bytes, std::min(chunk, most - old)) == 0 ||
            bytes.indexOf('\r', old) >= 0)
            break;
    }
    return bytes;
}

constexpr qsizetype WriteChunk = qsizetype(1) << 20;

// A FIFO, a device or a folder at the path would be replaced by a regular file: refused, as
// opening refuses it. A path that does not exist yet is for a new file.
void RefuseAnythingButARegularFile(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode))
        throw Failure(ErrorNumber::NotARegularFile, path);
}

} // namespace

QByteArray FileBytesOf(QStringView text, LineBreak ending) {
    QByteArray bytes = CodePage::FromText(text);
    bytes.reserve(bytes.size() + 2);
    switch (ending) {
    case LineBreak::CrLf:
        bytes.append("\r\n", 2);
        break;
    case LineBreak::Lf:
        bytes.append('\n');
        break;
    case LineBreak::Cr:
        bytes.append('\r');
        break;
    }
    return bytes;
}

LineBreak FinalLineBreakOf(QByteArrayView bytes) {
    if (bytes.endsWith('\n') && !bytes.endsWith("\r\n"))
        return LineBreak::Lf;
    if (bytes.endsWith('\r'))
        return LineBreak::Cr;
    return LineBreak::CrLf;
}

qsizetype TextEndOfFileBytes(QByteArrayView bytes) {
    qsizetype end = bytes.size();
    if (bytes.endsWith("\r\n"))
        end -= 2;
    else if (end > 0 && (bytes[end - 1] == '\n' || bytes[end - 1] == '\r'))
        end -= 1;
    return end;
}

QString TextOfFileBytes(QByteArrayView bytes) {
    return CodePage::ToText(bytes.first(TextEndOfFileBytes(bytes)));
}

QString FirstLineOfBytes(QByteArrayView bytes) {
    const qsizetype cr = bytes.indexOf('\r');
    return CodePage::ToText(cr < 0 ? bytes : bytes.first(cr));
}

namespace {

bool MayBe(const QString& path, int mode) {
    return ::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), mode, AT_EACCESS) == 0;
}

// The file that a save writes: a symbolic link's target.
QString TargetOf(const QString& path) {
    const QFileInfo info(path);
    return info.exists() ? info.canonicalFilePath() : path;
}

// Whether a new file put in the old one's place could not be what the old one was: it would
// lose the old file's other names or its owner, or it cannot be made where the old file may be
// written but its folder not. A file that may not be read and written is never written in place.
bool MustWriteInPlace(const FileAttributes& old, const QString& target) {
    if (!MayBe(target, R_OK | W_OK))
        return false;
    const uid_t me = ::geteuid();
    return old.Links > 1 || (old.Owner != me && me != 0) || !old.ExtendedKnown ||
           !MayBe(QFileInfo(target).absolutePath(), W_OK);
}

// Writes a new file beside the old one and renames it over it, after giving it all that the old
// one carried; nothing, with the old file untouched, when the new file cannot carry it.
std::optional<FileStamp> WriteReplacing(const QString& path, QStringView text, LineBreak ending,
                                        BusyIndicator* busy, NewFileAccess access,
                                        const std::optional<FileAttributes>& old) {
    QSaveFile file(path);
    SaveStep(FileStep::OpenWrite, path, [&] { return file.open(QIODevice::WriteOnly); });
    if (old) {
        if (!GiveAttributes(file.handle(), *old)) {
            file.cancelWriting();
            return std::nullopt;
        }
    } else if (access == NewFileAccess::OwnerOnly &&
               !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        throw Failure(ErrorNumber::PathFileAccess, path);
    }
    {
        BusyScope scope(busy);
        const QByteArray bytes = FileBytesOf(text, ending);
        for (qsizetype at = 0; at < bytes.size(); at += WriteChunk) {
            const qsizetype n = std::min(WriteChunk, bytes.size() - at);
            SaveStep(FileStep::Write, path,
                     [&] { return file.write(bytes.constData() + at, n) == n; });
        }
        // QSaveFile syncs the new file before the rename but does not look at the outcome; a
        // failure here (a full disk or quota that the writes did not see) keeps the old file.
        SaveStep(FileStep::Flush, path, [&] { return file.flush() && SyncToDisk(file.handle()); });
    }
    // The rename keeps the file and its modification time: this is the stamp of the saved file.
    struct stat st {};
    const FileStamp stamp = ::fstat(file.handle(), &st) == 0 ? StampOf(st) : FileStamp();
    // Until the commit (close, then rename over the old file) the old file stays untouched; on
    // failure the destructor discards the temporary file.
    SaveStep(FileStep::Commit, path, [&] { return file.commit(); });
    return stamp;
}

} // namespace

FileStamp WriteTextFile(const QString& path, QStringView text, BusyIndicator* busy,
                        NewFileAccess access, LineBreak ending) {
    RefuseAnythingButARegularFile(path);
    const QString target = TargetOf(path);
    const std::optional<FileAttributes> old = AttributesOf(target);
    if (!old || !MustWriteInPlace(*old, target)) {
        if (std::optional<FileStamp> stamp = WriteReplacing(path, text, ending, busy, access, old))
            return *stamp;
    }
    return WriteInPlace(path, target, FileBytesOf(text, ending), busy);
}

DocumentFile ReadDocumentFile(const QString& path, BusyIndicator* busy) {
    DocumentFile file;
    file.Bytes = ReadWholeFile(path, busy, file.Stamp);
    file.Ending = FinalLineBreakOf(file.Bytes);
    file.Bytes.truncate(TextEndOfFileBytes(file.Bytes));
    if (file.Bytes.size() > MaxFileBytes)
        throw Failure(ErrorNumber::FileTooLarge, path);
    return file;
}

QByteArray ReadDocumentBytes(const QString& path, BusyIndicator* busy) {
    return ReadDocumentFile(path, busy).Bytes;
}

QString ReadTextFile(const QString& path, BusyIndicator* busy) {
    return CodePage::ToText(ReadDocumentBytes(path, busy));
}

QString ReadFirstLine(const QString& path, BusyIndicator* busy, qsizetype maxBytes,
                      FileStamp* stamp) {
    const QByteArray bytes = ReadUpToFirstCr(path, busy, maxBytes, stamp);
    if (bytes.isEmpty())
        throw Failure(ErrorNumber::InputPastEndOfFile, path);
    return FirstLineOfBytes(bytes);
}
