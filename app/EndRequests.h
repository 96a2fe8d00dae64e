// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/SignalRelay.h"

#include <QObject>
#include <QPointer>

class QWidget;
class Services;
class frmMain;

// What the end of the desktop session lets the program do.
class SessionEnd {
  public:
    virtual ~SessionEnd() = default;
    // Whether the user may be asked a question now.
    virtual bool MayAsk() = 0;
    // Asks the session not to end.
    virtual void Cancel() = 0;
};

// The program asked from outside to end, by a signal (SIGTERM, SIGHUP, SIGINT) or by the end of
// the desktop session, goes the way of closing the main window: with the text unchanged the
// program ends, with the text changed the save question comes first. An open key dialog is
// closed first, as its "Отмена" closes it.
class EndRequests final : public QObject {
    Q_OBJECT

  public:
    // Failures on the way are shown through `services`.
    EndRequests(frmMain& window, Services& services);

    // A signal asked the program to end. Asked while a modal dialog is open, the window closes
    // once the command that showed the dialog has run to its end.
    void Signalled();
    // The desktop session is ending. A changed text is never given up or saved without the
    // user's answer: when the session lets nobody be asked, the program stays as it is; when a
    // save on the way out fails, the session is asked not to end.
    void SessionEnding(SessionEnd& session);

  private:
    void CloseWhenFree();
    void LookAgainLater();

    frmMain& window_;
    Services& services_;
    SignalRelay relay_;
    bool pending_ = false;
    QPointer<QWidget> waitingFor_;
};
