// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The steps of reading and saving a file, which the test seam can make fail one by one.

#include <QString>

#include <cerrno>
#include <functional>

// Reads and writes go in chunks of at most 1 MiB, each a step of its own; Flush puts the new
// content on the disk; Commit gives the new file its name beside the target, Rename renames it
// over the target, and SyncFolder puts the folder on the disk after it (made to fail, it is left
// out: the file is saved by then). A file written in place is opened (OpenWrite) and read (Read)
// for the copy of its old content, which is created (BackupCreate), written in chunks
// (BackupWrite) and put on the disk (BackupFlush) before the file is written, and removed
// (BackupRemove) once the new content is on the disk; a save that writes over a file whose copy
// it keeps adds what it writes to that copy first (BackupRecord); each step of putting the old
// content back after a failure is a Restore.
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
    Restore,
    BackupRecord,
};

// Test seam: called at each step of a file operation; returning true makes that step fail as a
// real failure of the operating system with the system error `error` would.
using FileFaultHook = std::function<bool(FileStep step, const QString& path)>;
void SetFileFaultHook(FileFaultHook hook, int error = EIO);

// The system error that the test seam makes this step fail with; 0 to let it run.
int InjectedError(FileStep step, const QString& path);
