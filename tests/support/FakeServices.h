// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A double of the window and dialog services: tests script the answers of message boxes, file
// and print dialogs, and look at what the program asked. Windows are real Qt widgets (offscreen).

#include "app/core/Failure.h"
#include "app/services/PrintProgress.h"
#include "app/services/Printer.h"
#include "app/services/Services.h"
#include "cipher/core/mdlCrypto.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QWidget>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

struct MessageSeen {
    QString Prompt;
    int Style = 0;
    QString Title;
};

// Records what is printed, call by call.
class RecordingPrinter final : public Printer {
  public:
    QStringList Calls;
    int Documents = 0;
    bool FailAtEnd = false;
    void SetFontName(const QString& name) override { Calls << QStringLiteral("font:") + name; }
    void SetFontSize(float points) override {
        Calls << QStringLiteral("size:") + QString::number(double(points));
    }
    void Print(const QString& text) override { Calls << QStringLiteral("print:") + text; }
    void EndDoc(PrintProgress&) override {
        if (FailAtEnd)
            throw Failure(ErrorNumber::PrinterError);
        Calls << QStringLiteral("end");
        ++Documents;
    }
};

// The print progress dialog as a script: the pages it was told of, and the page at which the
// user presses "Отмена".
struct ProgressScript {
    std::optional<int> CancelAtPage;
    std::vector<std::pair<int, double>> Pages; // page, fraction done
    int Shown = 0;                             // progress objects made
    int Open = 0;                              // progress objects alive
};

class ScriptedProgress final : public PrintProgress {
  public:
    explicit ScriptedProgress(ProgressScript& script) : script_(script) {
        ++script_.Shown;
        ++script_.Open;
    }
    ~ScriptedProgress() override { --script_.Open; }
    ScriptedProgress(const ScriptedProgress&) = delete;
    ScriptedProgress& operator=(const ScriptedProgress&) = delete;
    bool Page(int page, double fraction) override {
        script_.Pages.emplace_back(page, fraction);
        return !script_.CancelAtPage || page < *script_.CancelAtPage;
    }

  private:
    ProgressScript& script_;
};

class FakeServices final : public Services {
  public:
    FakeServices() { EXPECT_TRUE(dir.isValid()); }

    // Scripted answers, taken in order.
    std::deque<int> MsgBoxAnswers;
    std::deque<QString> FileDialogAnswers; // an empty text cancels
    std::deque<std::optional<int>> PrintDialogAnswers;

    // What the program asked.
    std::vector<MessageSeen> Messages;
    std::vector<FileDialogRequest> FileDialogs;
    QStringList PrintDialogTitles;

    QString Clipboard;
    // Bytes another program offers as UTF-8, valid or not: pasted instead of Clipboard.
    std::optional<QByteArray> ClipboardOffered;
    bool ClipboardBroken = false;
    QString DateText = QStringLiteral("22.12.2026");
    QString TimeText = QStringLiteral("01:02:03");
    VersionRecord Version{QStringLiteral("YRN"),
                          QStringLiteral("Команда YRN"),
                          QStringLiteral("Команда YRN"),
                          1,
                          0,
                          29};
    RecordingPrinter Recorder;
    Printer* ActivePrinter = &Recorder;
    ProgressScript Progress;
    int EndProgramCalls = 0;
    int WaitCursorsOn = 0;
    QTemporaryDir dir;

    QString ProgramDir() const { return dir.path(); }
    // Where the program looks for its key, by the program's own rule.
    QString KeyPath() const { return KeyPathOf(AppPath()); }

    QString AppTitle() const override { return QStringLiteral("YRN"); }
    QString AppPath() const override { return dir.path(); }
    VersionRecord AppVersion() const override { return Version; }

    // A scripted answer that presses the question's default button, as Enter would.
    static constexpr int DefaultButton = -1;
    static int DefaultAnswerOf(int style) {
        const int which = style & 0x300;
        if ((style & 7) == MsgBoxStyle::YesNoCancel && which == MsgBoxStyle::DefaultButton3)
            return MsgBoxAnswer::Cancel;
        return which == MsgBoxStyle::DefaultButton2 ? MsgBoxAnswer::No : MsgBoxAnswer::Yes;
    }

    int MsgBox(const QString& prompt, int style, const QString& title) override {
        Messages.push_back({prompt, style, title});
        if ((style & 7) != MsgBoxStyle::YesNo && (style & 7) != MsgBoxStyle::YesNoCancel)
            return MsgBoxAnswer::Ok;
        if (MsgBoxAnswers.empty()) {
            ADD_FAILURE() << "unexpected question: " << prompt.toStdString();
            return (style & 7) == MsgBoxStyle::YesNoCancel ? MsgBoxAnswer::Cancel
                                                           : MsgBoxAnswer::No;
        }
        const int answer = MsgBoxAnswers.front();
        MsgBoxAnswers.pop_front();
        return answer == DefaultButton ? DefaultAnswerOf(style) : answer;
    }

    QString ShowFileDialog(const FileDialogRequest& request) override {
        FileDialogs.push_back(request);
        if (FileDialogAnswers.empty()) {
            ADD_FAILURE() << "unexpected file dialog: " << request.Title.toStdString();
            return {};
        }
        QString answer = FileDialogAnswers.front();
        FileDialogAnswers.pop_front();
        return answer;
    }

    std::optional<int> ShowPrintDialog(const QString& title) override {
        PrintDialogTitles << title;
        if (PrintDialogAnswers.empty()) {
            ADD_FAILURE() << "unexpected print dialog";
            return std::nullopt;
        }
        const std::optional<int> answer = PrintDialogAnswers.front();
        PrintDialogAnswers.pop_front();
        return answer;
    }

    Printer& GetPrinter() override { return *ActivePrinter; }
    std::unique_ptr<PrintProgress> BeginPrintProgress() override {
        return std::make_unique<ScriptedProgress>(Progress);
    }

    // Windows are shown, closed and enabled for real, as Services does; wait cursors are counted.
    void SetWaitCursor(QWidget* window, bool on) override {
        WaitCursorsOn += on ? 1 : -1;
        Services::SetWaitCursor(window, on);
    }

    void ClipboardSetUtf8(const QByteArray& utf8) override {
        if (ClipboardBroken)
            throw Failure(ErrorNumber::ClipboardUnavailable);
        Clipboard = QString::fromUtf8(utf8);
    }
    QByteArray ClipboardGetUtf8() override {
        if (ClipboardBroken)
            throw Failure(ErrorNumber::ClipboardUnavailable);
        return ClipboardOffered ? *ClipboardOffered : Clipboard.toUtf8();
    }

    QString CurrentDateText() const override { return DateText; }
    QString CurrentTimeText() const override { return TimeText; }

    void EndProgram() override {
        ++EndProgramCalls;
        ended_ = true;
    }
    bool ProgramEnded() const override { return ended_; }

  private:
    bool ended_ = false;
};
