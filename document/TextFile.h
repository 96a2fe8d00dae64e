#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <functional>

// Text files: the characters as code-page bytes, a line break written after the text.
//
// Reading a document gives back exactly the text that was written: the file's whole content
// without the one line break that ends it. The key file keeps its own rule: only its first line,
// up to the first CR, is read.

// Shows the user that a file is being worked on: begun just after the file is opened, ended
// just before it is closed.
class BusyIndicator {
  public:
    virtual ~BusyIndicator() = default;
    virtual void Begin() = 0;
    virtual void End() = 0;
};

// Who may read a file that a write creates; an existing file keeps its own permissions.
enum class NewFileAccess { Default, OwnerOnly };

// The largest document file the editor takes in.
inline constexpr qint64 MaxFileBytes = qint64(256) * 1024 * 1024;

// The bytes that a text is saved as: code-page bytes, then CR LF.
QByteArray FileBytesOf(QStringView text);

// Where a document file's text ends: before the one line break at its very end, if any.
qsizetype TextEndOfFileBytes(QByteArrayView bytes);

// The text that a document file's bytes stand for: the content without the one line break at its
// very end (CR LF, or else a lone LF or CR), converted by the code page.
QString TextOfFileBytes(QByteArrayView bytes);

// The first line of a file's bytes: up to the first CR or the end, converted by the code page.
// An LF that no CR precedes stays in the line.
QString FirstLineOfBytes(QByteArrayView bytes);

// Replaces the file at `path` atomically with the text followed by CR LF: on any failure the old
// file is left as it was. Throws Failure.
void WriteTextFile(const QString& path, QStringView text, BusyIndicator* busy,
                   NewFileAccess access = NewFileAccess::Default);

// Reads a document file (a regular file of at most MaxFileBytes). Throws Failure.
QString ReadTextFile(const QString& path, BusyIndicator* busy);
// The same, as the code-page bytes of the text.
QByteArray ReadDocumentBytes(const QString& path, BusyIndicator* busy);

// Reads the first line of a file; a file of zero bytes is input past its end. Throws Failure.
QString ReadFirstLine(const QString& path, BusyIndicator* busy);

// Test seam: called at each step of a file operation; returning true makes that step fail as a
// real failure of the operating system would. Reads and writes go in chunks of at most 1 MiB,
// each a step of its own; Commit closes the temporary file and renames it over the target.
enum class FileStep { OpenRead, Read, OpenWrite, Write, Flush, Commit };
using FileFaultHook = std::function<bool(FileStep step, const QString& path)>;
void SetFileFaultHook(FileFaultHook hook);
