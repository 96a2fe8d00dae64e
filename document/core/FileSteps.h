// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the reading and writing of files share: descriptors and busy indications that end on every
// path, and the steps of a save, each of which the test seam can make fail.

#include "document/core/SaveFailure.h"
#include "document/core/TextFile.h"

#include <QString>

#include <cerrno>
#include <unistd.h>

// Begins the busy indication for its lifetime.
class BusyScope {
  public:
    explicit BusyScope(BusyIndicator* busy) : busy_(busy) {
        if (busy_)
            busy_->Begin();
    }
    ~BusyScope() {
        if (busy_)
            busy_->End();
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

  private:
    BusyIndicator* busy_;
};

// A file descriptor that is closed on every path.
class UniqueFd {
  public:
    explicit UniqueFd(int fd = -1) : fd_(fd) {}
    ~UniqueFd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

// The system error that the test seam makes this step fail with; 0 to let it run.
int InjectedError(FileStep step, const QString& path);

// Runs one step of a file operation: 0 when it went well, else the system's reason for its
// failure (or the one the test seam injects). Qt leaves errno as the failed call set it.
template <typename Step> int StepError(FileStep step, const QString& path, Step run) {
    if (const int injected = InjectedError(step, path))
        return injected;
    errno = 0;
    if (run())
        return 0;
    return errno != 0 ? errno : EIO;
}

// Runs one step of a save; when it fails, throws what the system's reason stands for.
template <typename Step> void SaveStep(FileStep step, const QString& path, Step run) {
    if (const int error = StepError(step, path, run))
        throw SaveFailure(error, step, path);
}

// Writes all `size` bytes at `offset`; false, with errno set, when the system refused.
bool WriteAllAt(int fd, const char* data, qsizetype size, off_t offset);
// Reads up to `size` bytes at `offset`: the number read, 0 at the end, -1 with errno set.
ssize_t ReadAt(int fd, char* data, qsizetype size, off_t offset);
// Reads exactly `size` bytes at `offset`; false at a failure or the end of the file.
bool ReadAllAt(int fd, char* data, qsizetype size, off_t offset);

// Puts the written bytes on the disk; a file system that cannot sync is no failure.
bool SyncToDisk(int fd);
// Puts a folder's entries on the disk: a name just made, renamed or removed.
bool SyncFolder(const QString& folder);

// The file that a save of `path` writes: a symbolic link's target, also one that does not exist
// yet.
QString SaveTargetOf(const QString& path);

// The longest file name the system allows, in bytes.
inline constexpr qsizetype MaxFileNameBytes = 255;
// The file name as the system spells it, cut to at most `room` bytes where a character begins:
// the start of a name made from it.
QByteArray FileNamePrefix(const QString& fileName, qsizetype room);
