// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The calls by which saving changes what is on the disk, made in this one place: new files and
// names, written bytes, sizes, and what is put on the disk. The tests follow each of them, to
// make every state that a crash or a power cut in the middle could leave.

#include <QByteArrayView>

#include <functional>
#include <sys/types.h>

enum class FileCall {
    Create,      // a new named file: Folder, Name; Fd is the new descriptor
    CreateUnnamed, // a new file without a name yet in Folder; Fd is the new descriptor
    Write,       // Bytes written into Fd at Offset
    Truncate,    // Fd cut or grown to Offset bytes
    SyncData,    // Fd's content and size put on the disk
    SyncFolder,  // the entries of the folder Fd put on the disk
    Link,        // the file Fd given the name ToName in ToFolder
    Rename,      // Name in Folder renamed to ToName in ToFolder, replacing what was there
    Unlink,      // Name removed from Folder
    MakeFolder,  // the folder Name made in Folder
};

struct FileCallEvent {
    FileCall Call;
    int Fd = -1;
    int Folder = -1;
    QByteArrayView Name;
    int ToFolder = -1;
    QByteArrayView ToName;
    qint64 Offset = 0;
    QByteArrayView Bytes;
};

// Test seam: told of each call above once it has succeeded.
using FileCallObserver = std::function<void(const FileCallEvent&)>;
void SetFileCallObserver(FileCallObserver observer);

// Each gives what the system call gives (a descriptor, or true), -1 or false with errno set.
// Interrupted calls are made again.
int CreateFileAt(int folder, const char* name, int flags, mode_t mode);
int CreateUnnamedFileIn(int folder, int flags, mode_t mode);
// Writes all `size` bytes at `offset`.
bool WriteAllAt(int fd, const char* data, qsizetype size, off_t offset);
bool TruncateFile(int fd, off_t size);
// Puts the written bytes on the disk; a file system that cannot sync is no failure.
bool SyncData(int fd);
// Puts a folder's entries on the disk: a name just made, renamed or removed.
bool SyncFolderEntries(int folder);
// Gives the open file `fd` a new name; fails with EEXIST where the name is taken.
bool LinkFileAt(int fd, int toFolder, const char* toName);
bool RenameAt(int folder, const char* name, int toFolder, const char* toName);
bool UnlinkAt(int folder, const char* name);
bool MakeFolderAt(int folder, const char* name, mode_t mode);
