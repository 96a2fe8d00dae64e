// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/core/BusyIndicator.h"
#include "document/core/EncodedText.h"
#include "document/core/FileStamp.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <cerrno>
#include <functional>
#include <span>

// Text files: the characters as code-page bytes, a line break written after the text.
//
// Reading a document gives back exactly the text that was written: the file's whole content
// without the one line break that ends it. That line break is remembered and written back, so an
// unedited file saves back byte for byte. The key file keeps its own rule: only its first line,
// up to the first CR, is read.

// Who may read a file that a write creates; an existing file keeps its own permissions.
enum class NewFileAccess { Default, OwnerOnly };

// The largest document text the editor takes in, in code-page bytes. Its file may hold the line
// break after it as well: every document within the limit that is saved can be opened again, and
// a longer text is not saved, since it could not be opened.
inline constexpr qint64 MaxFileBytes = qint64(256) * 1024 * 1024;
// The limit in force: MaxFileBytes, unless a test has set a lower one.
qint64 DocumentByteLimit();
void SetDocumentByteLimit(qint64 bytes);

// A document file as read: the code-page bytes of its text, the line break that ended it, and
// the file as it was read.
struct DocumentFile {
    QByteArray Bytes;
    LineBreak Ending = LineBreak::CrLf;
    FileStamp Stamp;
};

// The bytes that a text is saved as: EncodeText's file bytes.
QByteArray FileBytesOf(QStringView text, LineBreak ending = LineBreak::CrLf);

// The line break at the very end of a document file's bytes; CR LF when there is none.
LineBreak FinalLineBreakOf(QByteArrayView bytes);

// Where a document file's text ends: before the one line break at its very end, if any.
qsizetype TextEndOfFileBytes(QByteArrayView bytes);

// The first line of a file's bytes: up to the first CR or the end, converted by the code page.
// An LF that no CR precedes stays in the line.
QString FirstLineOfBytes(QByteArrayView bytes);

// Replaces the file at `path` atomically with the text followed by the line break: on any
// failure the old file is left as it was. Anything at `path` but a regular file is refused, and
// so is a text longer than the document limit, before anything is written.
// Gives the stamp of the file written. Throws Failure.
FileStamp WriteTextFile(const QString& path, QStringView text, BusyIndicator* busy,
                        NewFileAccess access = NewFileAccess::Default,
                        LineBreak ending = LineBreak::CrLf);
// The same for a text already encoded.
FileStamp WriteTextFile(const QString& path, const EncodedText& encoded, BusyIndicator* busy,
                        NewFileAccess access = NewFileAccess::Default);

// Reads a document file: a regular file whose text, without the line break that ends it, is at
// most DocumentByteLimit(). Gives the code-page bytes of the text.
QByteArray ReadDocumentBytes(const QString& path, BusyIndicator* busy);
// The same, with the line break that ended the file and its stamp as it was read.
DocumentFile ReadDocumentFile(const QString& path, BusyIndicator* busy);

// Reads the first line of a file, whatever the file's size; a file of zero bytes is input past
// its end. Only the line is read, and of a line longer than maxBytes only maxBytes + 1 bytes: it
// comes back cut there, still too long for the caller. `stamp`, when given, gets the file as it
// was read. Throws Failure.
QString ReadFirstLine(const QString& path, BusyIndicator* busy, qsizetype maxBytes,
                      FileStamp* stamp = nullptr);

// The same line as code-page bytes, read straight into `buffer` and into no memory of its own:
// for the key, which is to stay where the caller keeps it. Of a line longer than
// buffer.size() - 1 bytes only buffer.size() bytes are read: it comes back cut there, still too
// long for the caller. Gives the line's length; the buffer may hold bytes of the file after the
// line too. Throws Failure.
qsizetype ReadFirstLineInto(const QString& path, BusyIndicator* busy, std::span<char> buffer);

// Test seam: called at each step of a file operation; returning true makes that step fail as a
// real failure of the operating system with the system error `error` would. Reads and writes go
// in chunks of at most 1 MiB, each a step of its own; Flush puts the new content on the disk;
// Commit gives the new file its name beside the target, Rename renames it over the target, and
// SyncFolder puts the folder on the disk after it (made to fail, it is left out: the file is
// saved by then). A file written in
// place is opened (OpenWrite) and read (Read) for the copy of its old content, which is created
// (BackupCreate), written in chunks (BackupWrite) and put on the disk (BackupFlush) before the file
// is written, and removed (BackupRemove) once the new content is on the disk; each step of putting
// the old content back after a failure is a Restore.
enum class FileStep {
    OpenRead,
    Read,
    OpenWrite,
    Write,
    Flush,
    Commit,
    Rename,
    SyncFolder,
    BackupCreate,
    BackupWrite,
    BackupFlush,
    BackupRemove,
    Restore
};
using FileFaultHook = std::function<bool(FileStep step, const QString& path)>;
void SetFileFaultHook(FileFaultHook hook, int error = EIO);
