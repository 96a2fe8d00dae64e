// SPDX-License-Identifier: GPL-3.0-or-later
#include "TextFile.h"

#include "app/core/CodePage.h"
#include "app/core/Failure.h"
#include "document/core/FileAttributes.h"
#include "document/core/FileInFolder.h"
#include "document/core/FileSteps.h"
#include "document/core/InPlaceWrite.h"
#include "document/core/OldContentCopy.h"
#include "document/core/ReplacingWrite.h"

#include <QFile>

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

// Opens a regular file for reading, in the folder it was looked up in, without ever blocking on
// a FIFO or a device.
int OpenForInput(const FileInFolder& file) {
    const QString& path = file.Path();
    int error = InjectedError(FileStep::OpenRead, path);
    if (!error) {
        int fd;
        do {
            fd = ::openat(file.Folder(), file.Name().constData(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        } while (fd < 0 && errno == EINTR);
        if (fd >= 0)
            return fd;
        error = errno;
    }
    if (error == ENOENT)
        throw Failure(ErrorNumber::FileNotFound, path).WithSystemReason(error);
    if (error == ENOTDIR || error == ELOOP)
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
QByteArray ReadWholeFile(const FileInFolder& file, BusyIndicator* busy, FileStamp& stamp) {
    const QString& path = file.Path();
    UniqueFd fd(OpenForInput(file));
    stamp = CheckRegularFile(fd.get(), path);
    const qint64 size = stamp.Size;
    if (size > DocumentFileByteLimit())
        throw Failure(ErrorNumber::FileTooLarge, path);
    BusyScope scope(busy);
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(size) + 1);
    constexpr qsizetype chunk = qsizetype(1) << 20;
    for (;;) {
        if (bytes.size() > DocumentFileByteLimit())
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
QByteArray ReadUpToFirstCr(const FileInFolder& file, BusyIndicator* busy, qsizetype maxLineBytes,
                           FileStamp* stamp = nullptr) {
    const QString& path = file.Path();
    UniqueFd fd(OpenForInput(file));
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
void RefuseAnythingButARegularFile(const FileInFolder& target) {
    struct stat st {};
    if (::fstatat(target.Folder(), target.Name().constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISREG(st.st_mode))
        throw Failure(ErrorNumber::NotARegularFile, target.Path());
}

} // namespace

qint64 DocumentByteLimit() {
    return Limit();
}

void SetDocumentByteLimit(qint64 bytes) {
    Limit() = bytes;
}

qint64 DocumentFileByteLimit() {
    return DocumentByteLimit() + 2;
}

DocumentFile DocumentFileOf(QByteArray fileBytes, const QString& path) {
    DocumentFile file;
    file.Bytes = std::move(fileBytes);
    file.Ending = FinalLineBreakOf(file.Bytes);
    file.Bytes.truncate(TextEndOfFileBytes(file.Bytes));
    if (file.Bytes.size() > DocumentByteLimit())
        throw Failure(ErrorNumber::FileTooLarge, path);
    return file;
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

bool MayBe(int folder, const char* name, int mode) {
    return ::faccessat(folder, name, mode, AT_EACCESS) == 0;
}

// Whether a new file put in the old one's place could not be what the old one was: it would
// lose the old file's other names or its owner, or it cannot be made where the old file may be
// written but its folder not. A file that may not be read and written is never written in place.
bool MustWriteInPlace(const FileAttributes& old, const FileInFolder& target) {
    if (!MayBe(target.Folder(), target.Name().constData(), R_OK | W_OK))
        return false;
    const uid_t me = ::geteuid();
    return old.Links > 1 || (old.Owner != me && me != 0) || !old.ExtendedKnown ||
           !MayBe(target.Folder(), ".", W_OK);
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
    return WriteTextFile(FileInFolder(path), encoded, busy, access, nullptr);
}

FileStamp WriteTextFile(const FileInFolder& target, const EncodedText& encoded,
                        BusyIndicator* busy, NewFileAccess access, OldContentCopy* carried) {
    if (encoded.TextBytes > DocumentByteLimit())
        throw Failure(ErrorNumber::FileTooLarge, target.Path());
    RefuseAnythingButARegularFile(target);
    // What an earlier save of this file that was killed left beside it goes now.
    RemoveUnfinishedReplacementsOf(target.Folder(), target.Name());
    const std::optional<FileAttributes> old = AttributesOf(target.Folder(), target.Name());
    const QByteArray& bytes = encoded.FileBytes;
    // A copy carried over from an interrupted save learns what this one writes before anything
    // is written, so that whatever this save leaves, the copy can tell.
    if (carried) {
        const UniqueFd file(::openat(target.Folder(), target.Name().constData(),
                                     O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        SaveStep(FileStep::BackupRecord, target.Path(),
                 [&] { return carried->AddRecord(RecordOfWrite(bytes, file.get())); });
    }
    if (!old || !MustWriteInPlace(*old, target)) {
        if (std::optional<FileStamp> stamp = WriteReplacing(target, bytes, busy, access, old))
            return *stamp;
    }
    return WriteInPlace(target, bytes, busy, carried);
}

DocumentFile ReadDocumentFile(const QString& path, BusyIndicator* busy) {
    return ReadDocumentFile(FileInFolder(path), busy);
}

DocumentFile ReadDocumentFile(const FileInFolder& file, BusyIndicator* busy) {
    FileStamp stamp;
    QByteArray bytes = ReadWholeFile(file, busy, stamp);
    DocumentFile document = DocumentFileOf(std::move(bytes), file.Path());
    document.Stamp = stamp;
    return document;
}

QByteArray ReadDocumentBytes(const QString& path, BusyIndicator* busy) {
    return ReadDocumentFile(path, busy).Bytes;
}

QString ReadFirstLine(const QString& path, BusyIndicator* busy, qsizetype maxBytes,
                      FileStamp* stamp) {
    return ReadFirstLine(FileInFolder(path), busy, maxBytes, stamp);
}

QString ReadFirstLine(const FileInFolder& file, BusyIndicator* busy, qsizetype maxBytes,
                      FileStamp* stamp) {
    const QByteArray bytes = ReadUpToFirstCr(file, busy, maxBytes, stamp);
    if (bytes.isEmpty())
        throw Failure(ErrorNumber::InputPastEndOfFile, file.Path());
    return FirstLineOfBytes(bytes);
}

qsizetype ReadFirstLineInto(const QString& path, BusyIndicator* busy, std::span<char> buffer) {
    const FileInFolder file(path);
    UniqueFd fd(OpenForInput(file));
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
