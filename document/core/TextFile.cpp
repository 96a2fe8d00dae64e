// SPDX-License-Identifier: GPL-3.0-or-later
#include "TextFile.h"

#include "app/core/CodePage.h"
#include "app/core/Failure.h"
#include "document/core/FileAttributes.h"
#include "document/core/FileSteps.h"
#include "document/core/InPlaceWrite.h"
#include "document/core/ReplacingWrite.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

qint64& Limit() {
    static qint64 limit = MaxFileBytes;
    return limit;
}

// What saving a text of the limit gives: the text and the line break after it.
qint64 MaxDocumentFileBytes() {
    return DocumentByteLimit() + 2;
}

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

// Reads up to `want` bytes from `fd` into `into`; the number read, 0 at the end of the file.
qsizetype ReadChunkInto(int fd, const QString& path, char* into, qsizetype want) {
    if (const int error = InjectedError(FileStep::Read, path))
        throw Failure(ErrorNumber::DeviceIO, path).WithSystemReason(error);
    ssize_t got;
    do {
        got = ::read(fd, into, static_cast<size_t>(want));
    } while (got < 0 && errno == EINTR);
    if (got < 0)
        throw Failure(ErrorNumber::DeviceIO, path).WithSystemReason(errno);
    return got;
}

// Appends up to `want` bytes read from `fd`; the number read, 0 at the end of the file.
qsizetype ReadChunk(int fd, const QString& path, QByteArray& bytes, qsizetype want) {
    const qsizetype old = bytes.size();
    bytes.resize(old + want);
    const qsizetype got = ReadChunkInto(fd, path, bytes.data() + old, want);
    bytes.resize(old + got);
    return got;
}

// Reads a document file to its end; one that is, or grows, beyond what a document can be is
// refused before it fills the memory. `stamp` is the file as it was opened.
QByteArray ReadWholeFile(const QString& path, BusyIndicator* busy, FileStamp& stamp) {
    UniqueFd fd(OpenForInput(path));
    stamp = CheckRegularFile(fd.get(), path);
    const qint64 size = stamp.Size;
    if (size > MaxDocumentFileBytes())
        throw Failure(ErrorNumber::FileTooLarge, path);
    BusyScope scope(busy);
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(size) + 1);
    constexpr qsizetype chunk = qsizetype(1) << 20;
    for (;;) {
        if (bytes.size() > MaxDocumentFileBytes())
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

// A FIFO, a device or a folder at the path would be replaced by a regular file: refused, as
// opening refuses it. A path that does not exist yet is for a new file.
void RefuseAnythingButARegularFile(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode))
        throw Failure(ErrorNumber::NotARegularFile, path);
}

} // namespace

qint64 DocumentByteLimit() {
    return Limit();
}

void SetDocumentByteLimit(qint64 bytes) {
    Limit() = bytes;
}

QByteArray FileBytesOf(QStringView text, LineBreak ending) {
    return EncodeText(text, ending).FileBytes;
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

QString FirstLineOfBytes(QByteArrayView bytes) {
    const qsizetype cr = bytes.indexOf('\r');
    return CodePage::ToText(cr < 0 ? bytes : bytes.first(cr));
}

namespace {

bool MayBe(const QString& path, int mode) {
    return ::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), mode, AT_EACCESS) == 0;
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

} // namespace

FileStamp WriteTextFile(const QString& path, QStringView text, BusyIndicator* busy,
                        NewFileAccess access, LineBreak ending) {
    // One code-page byte per 16-bit character: the length alone tells, before any conversion.
    if (text.size() > DocumentByteLimit())
        throw Failure(ErrorNumber::FileTooLarge, path);
    return WriteTextFile(path, EncodeText(text, ending), busy, access);
}

FileStamp WriteTextFile(const QString& path, const EncodedText& encoded, BusyIndicator* busy,
                        NewFileAccess access) {
    if (encoded.TextBytes > DocumentByteLimit())
        throw Failure(ErrorNumber::FileTooLarge, path);
    RefuseAnythingButARegularFile(path);
    const QString target = SaveTargetOf(path);
    // What an earlier save of this file that was killed left beside it goes now.
    RemoveUnfinishedReplacementsOf(target);
    const std::optional<FileAttributes> old = AttributesOf(target);
    const QByteArray& bytes = encoded.FileBytes;
    if (!old || !MustWriteInPlace(*old, target)) {
        if (std::optional<FileStamp> stamp = WriteReplacing(path, target, bytes, busy, access, old))
            return *stamp;
    }
    return WriteInPlace(path, target, bytes, busy);
}

DocumentFile ReadDocumentFile(const QString& path, BusyIndicator* busy) {
    DocumentFile file;
    file.Bytes = ReadWholeFile(path, busy, file.Stamp);
    file.Ending = FinalLineBreakOf(file.Bytes);
    file.Bytes.truncate(TextEndOfFileBytes(file.Bytes));
    if (file.Bytes.size() > DocumentByteLimit())
        throw Failure(ErrorNumber::FileTooLarge, path);
    return file;
}

QByteArray ReadDocumentBytes(const QString& path, BusyIndicator* busy) {
    return ReadDocumentFile(path, busy).Bytes;
}

QString ReadFirstLine(const QString& path, BusyIndicator* busy, qsizetype maxBytes,
                      FileStamp* stamp) {
    const QByteArray bytes = ReadUpToFirstCr(path, busy, maxBytes, stamp);
    if (bytes.isEmpty())
        throw Failure(ErrorNumber::InputPastEndOfFile, path);
    return FirstLineOfBytes(bytes);
}

qsizetype ReadFirstLineInto(const QString& path, BusyIndicator* busy, std::span<char> buffer) {
    UniqueFd fd(OpenForInput(path));
    CheckRegularFile(fd.get(), path);
    BusyScope scope(busy);
    const auto most = qsizetype(buffer.size());
    constexpr qsizetype chunk = qsizetype(1) << 16;
    qsizetype got = 0;
    while (got < most) {
        const qsizetype n =
            ReadChunkInto(fd.get(), path, buffer.data() + got, std::min(chunk, most - got));
        if (n == 0)
            break;
        got += n;
        if (QByteArrayView(buffer.data() + got - n, n).contains('\r'))
            break;
    }
    if (got == 0)
        throw Failure(ErrorNumber::InputPastEndOfFile, path);
    const qsizetype cr = QByteArrayView(buffer.data(), got).indexOf('\r');
    return cr < 0 ? got : cr;
}
