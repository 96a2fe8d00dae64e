// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <exception>

// The program's run-time failures: a number and a Russian description from one catalogue, and
// for a file failure the path it concerns. A failure propagates to the caller as an exception.
enum class ErrorNumber : int {
    Overflow = 6,
    OutOfMemory = 7,
    DivisionByZero = 11,
    BadFileName = 52,
    FileNotFound = 53,
    DeviceIO = 57,
    DiskFull = 61,
    InputPastEndOfFile = 62,
    TooManyFiles = 67,
    PathFileAccess = 75,
    PathNotFound = 76,
    NotARegularFile = 321,
    FileTooLarge = 322,
    PrinterError = 482,
    ClipboardUnavailable = 521,
    UnrepresentableCharacter = 1001,
    ZeroKey = 1002,
    Cancelled = 32755,
};

// The catalogue's description of a failure number.
QString DescriptionOf(ErrorNumber number);

// The operating system's reason for an errno value, in Russian for those the program's file
// operations meet, whatever the locale; for any other, the system's own text.
QString SystemReasonText(int error);

class Failure : public std::exception {
  public:
    explicit Failure(ErrorNumber number, QString path = {}, QString detail = {});

    ErrorNumber Number() const { return number_; }
    QString Description() const;
    const QString& Path() const { return path_; }
    const QString& Detail() const { return detail_; }
    // The operating system's own reason (an errno value), told in Russian.
    Failure& WithSystemReason(int error);
    // That errno value; 0 when the failure has none.
    int SystemError() const { return systemError_; }

    // The text of the message that reports the failure: number, description, the detail, the
    // system's reason and the path.
    QString Message() const;

    const char* what() const noexcept override { return "YRN failure"; }

  private:
    ErrorNumber number_;
    QString path_;
    QString detail_;
    QString reason_;
    int systemError_ = 0;
};
