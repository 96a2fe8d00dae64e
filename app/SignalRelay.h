// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

#include <csignal>

class QSocketNotifier;

// Brings the signals that ask the program to end (SIGTERM, SIGHUP, SIGINT) to the GUI thread as
// a Qt signal, instead of their ending the program at once. The handler only writes a byte into
// a pipe, all that a signal handler can do safely; a notifier on the pipe's other end reacts in
// the event loop. One relay at a time; when it goes, the signals are handled as before it.
class SignalRelay final : public QObject {
    Q_OBJECT

  public:
    explicit SignalRelay(QObject* parent = nullptr);
    ~SignalRelay() override;
    SignalRelay(const SignalRelay&) = delete;
    SignalRelay& operator=(const SignalRelay&) = delete;

  signals:
    void EndAsked();

  private:
    void Drain();

    int pipe_[2] = {-1, -1};
    QSocketNotifier* notifier_ = nullptr;
    struct sigaction previous_[3] = {};
};
