// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/core/ProgramFacts.h"

#include <QString>

#include <memory>
#include <optional>

class PrintProgress;
class Printer;
class QWidget;

// Message box styles and answers, with the values the program has always used.
namespace MsgBoxStyle {
inline constexpr int OkOnly = 0;
inline constexpr int YesNoCancel = 3;
inline constexpr int YesNo = 4;
inline constexpr int Critical = 16;
inline constexpr int Exclamation = 48;
// The button that Enter presses: the first unless one of these says otherwise.
inline constexpr int DefaultButton2 = 256;
inline constexpr int DefaultButton3 = 512;
} // namespace MsgBoxStyle
namespace MsgBoxAnswer {
inline constexpr int Ok = 1;
inline constexpr int Cancel = 2;
inline constexpr int Yes = 6;
inline constexpr int No = 7;
} // namespace MsgBoxAnswer

enum class FileDialogKind { Open, Save };

struct FileDialogRequest {
    FileDialogKind Kind = FileDialogKind::Open;
    QString Title;
    QString Filter;   // "label|pattern|label|pattern|..."
    QString FileName; // the name the dialog starts with
};

// The window and dialog services that the program asks of its platform. The Qt implementation
// serves the real program; tests put a double in its place that answers the dialogs.
class Services : public ProgramFacts {
  public:
    // Dialogs and messages. Modal; the caller waits for the answer.
    virtual int MsgBox(const QString& prompt, int style, const QString& title) = 0;
    // The full path chosen, or the empty text when the user cancelled.
    virtual QString ShowFileDialog(const FileDialogRequest& request) = 0;
    // The number of copies chosen, or nothing when the user cancelled.
    virtual std::optional<int> ShowPrintDialog(const QString& title) = 0;
    // The printer that the last print dialog chose.
    virtual Printer& GetPrinter() = 0;
    // The progress of the print job about to end, shown while the object lives.
    virtual std::unique_ptr<PrintProgress> BeginPrintProgress() = 0;

    // Windows, shown, closed, enabled and given the wait cursor for real by every implementation
    // (a test double too, so that tests see what the user would); a double may count them.
    virtual void ShowModeless(QWidget* window);
    virtual void Unload(QWidget* window);
    virtual void Enable(QWidget* window, bool enabled);
    virtual void SetWaitCursor(QWidget* window, bool on);

    // Clipboard, plain text as UTF-8, as the editor holds it and other programs exchange it.
    // Both throw Failure when the clipboard cannot be used.
    virtual void ClipboardSetUtf8(const QByteArray& utf8) = 0;
    virtual QByteArray ClipboardGetUtf8() = 0;

    // The clock, in the user's regional formats.
    virtual QString CurrentDateText() const = 0;
    virtual QString CurrentTimeText() const = 0;

    // Ends the program at once: no further event of any window runs.
    virtual void EndProgram() = 0;
    virtual bool ProgramEnded() const = 0;
};
