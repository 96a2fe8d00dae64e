// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/core/BusyIndicator.h"
#include "document/core/EncodedText.h"
#include "document/core/FileStamp.h"
#include "document/core/FileStep.h"
#include "document/core/NewFileAccess.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <span>

class FileInFolder;
class OldContentCopy;

// Text files: the characters as code-page bytes, a line break written after the text.
//
// Reading a document gives back exactly the text that was written: the file's whole content
// without the one line break that ends it. That line break is remembered and written back, so an
// unedited file saves back byte for byte. The key file keeps its own rule: only its first line,
// up to the first CR, is read.

// The largest document text the editor takes in, in code-page bytes. Its file may hold the line
// break after it as well: every document within the limit that is saved can be opened again, and
// a longer text is not saved, since it could not be opened.
inline constexpr qint64 MaxFileBytes = qint64(256) * 1024 * 1024;
// The limit in force: MaxFileBytes, unless a test has set a lower one.
qint64 DocumentByteLimit();
void SetDocumentByteLimit(qint64 bytes);

// The most that a document's file may hold: the text of the limit and the line break after it.
qint64 DocumentFileByteLimit();

// A document file as read: the code-page bytes of its text, the line break that ended it, and
// the file as it was read.
struct DocumentFile {
    QByteArray Bytes;
    LineBreak Ending = LineBreak::CrLf;
    FileStamp Stamp;
};

// The document that a file's bytes make, read from `path`: its text and the line break that
// ended it. A text over the document limit is refused. Throws Failure.
DocumentFile DocumentFileOf(QByteArray fileBytes, const QString& path);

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
// The same for the file `target`, looked up already. A save that writes over a file that an
// interrupted save tore carries that save's copy of the old content (`carried`, which has the
// record of this write already) and makes none of its own.
FileStamp WriteTextFile(const FileInFolder& target, const EncodedText& encoded,
                        BusyIndicator* busy, NewFileAccess access, OldContentCopy* carried);

// Reads a document file: a regular file whose text, without the line break that ends it, is at
// most DocumentByteLimit(). Gives the code-page bytes of the text.
QByteArray ReadDocumentBytes(const QString& path, BusyIndicator* busy);
// The same, with the line break that ended the file and its stamp as it was read.
DocumentFile ReadDocumentFile(const QString& path, BusyIndicator* busy);
DocumentFile ReadDocumentFile(const FileInFolder& file, BusyIndicator* busy);

// Reads the first line of a file, whatever the file's size; a file of zero bytes is input past
// its end. Only the line is read, and of a line longer than maxBytes only maxBytes + 1 bytes: it
// comes back cut there, still too long for the caller. `stamp`, when given, gets the file as it
// was read. Throws Failure.
QString ReadFirstLine(const QString& path, BusyIndicator* busy, qsizetype maxBytes,
                      FileStamp* stamp = nullptr);
QString ReadFirstLine(const FileInFolder& file, BusyIndicator* busy, qsizetype maxBytes,
                      FileStamp* stamp = nullptr);

// The same line as code-page bytes, read straight into `buffer` and into no memory of its own:
// for the key, which is to stay where the caller keeps it. Of a line longer than
// buffer.size() - 1 bytes only buffer.size() bytes are read: it comes back cut there, still too
// long for the caller. Gives the line's length; the buffer may hold bytes of the file after the
// line too. Throws Failure.
qsizetype ReadFirstLineInto(const QString& path, BusyIndicator* busy, std::span<char> buffer);
