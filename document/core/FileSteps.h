// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the reading and writing of files share: descriptors and busy indications that end on every
// path, and the steps of a save, each of which the test seam can make fail.

#include "app/core/BusyIndicator.h"
#include "document/core/FileStep.h"
#include "document/core/SaveFailure.h"

#include <QByteArray>
#include <QString>

#include <cerrno>
#include <unistd.h>
#include <utility>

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
    ~UniqueFd() { Reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            Reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    int get() const { return fd_; }
    void Reset(int fd = -1) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

  private:
    int fd_;
};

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

// Reads up to `size` bytes at `offset`: the number read, 0 at the end, -1 with errno set.
ssize_t ReadAt(int fd, char* data, qsizetype size, off_t offset);
// Reads exactly `size` bytes at `offset`; false at a failure or the end of the file.
bool ReadAllAt(int fd, char* data, qsizetype size, off_t offset);

// The longest file name the system allows, in bytes.
inline constexpr qsizetype MaxFileNameBytes = 255;
// The file name as the system spells it, cut to at most `room` bytes where a character begins:
// the start of a name made from it.
QByteArray FileNamePrefix(const QByteArray& fileName, qsizetype room);

// Six letters and digits, drawn from the system's random source: the end of a name that no
// other file has yet.
QByteArray RandomNameEnd();
