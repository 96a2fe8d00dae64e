// SPDX-License-Identifier: GPL-3.0-or-later
#include "EndRequests.h"

#include "app/frmMain.h"
#include "app/services/ReportFailure.h"

#include <QApplication>
#include <QDialog>
#include <QSessionManager>

namespace {

#ifndef QT_NO_SESSIONMANAGER
// Passes the questions of SessionEnding on to Qt's session manager; not copyable, since a copy
// would release the manager a second time.
class QtSessionEnd final : public SessionEnd {
  public:
    explicit QtSessionEnd(QSessionManager& manager) : manager_(manager) {}
    // Interaction is given back only if it was granted, once the object goes out of scope, after
    // any save question and Cancel.
    ~QtSessionEnd() override {
        if (asked_)
            manager_.release();
    }
    QtSessionEnd(const QtSessionEnd&) = delete;
    QtSessionEnd& operator=(const QtSessionEnd&) = delete;

    bool MayAsk() override {
        asked_ = manager_.allowsInteraction();
        return asked_;
    }
    void Cancel() override { manager_.cancel(); }

  private:
    QSessionManager& manager_;
    bool asked_ = false;
};
#endif

} // namespace

EndRequests::EndRequests(frmMain& window, Services& services)
    : window_(window), services_(services) {
    connect(&relay_, &SignalRelay::EndAsked, this,
            ReportingSlot(services_, this, &EndRequests::Signalled));
#ifndef QT_NO_SESSIONMANAGER
    // Connected directly because the manager must have its answer before the signal returns.
    connect(
        qApp, &QGuiApplication::commitDataRequest, this,
        [this](QSessionManager& manager) {
            QtSessionEnd session(manager);
            SessionEnding(session);
        },
        Qt::DirectConnection);
#endif
}

void EndRequests::Signalled() {
    pending_ = true;
    CloseWhenFree();
}

void EndRequests::CloseWhenFree() {
    if (!pending_)
        return;
    // The user is answering a dialog; the command that asked runs to its end first, as it would
    // before the close box could be reached.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        // A second signal during the same dialog adds no further connections.
        if (modal != waitingFor_) {
            waitingFor_ = modal;
            const auto again = ReportingSlot(services_, this, &EndRequests::LookAgainLater);
            // A dialog may be finished without being destroyed, so both are watched; if both fire,
            // the later look finds pending_ false and returns.
            connect(modal, &QObject::destroyed, this, again);
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                connect(dialog, &QDialog::finished, this, again);
        }
        return;
    }
    // Cleared before closing, so a look that comes while the save question is open does not close
    // again.
    pending_ = false;
    window_.CloseAsAsked();
}

void EndRequests::LookAgainLater() {
    // Queued because finished arrives while the dialog's own call is still running.
    QMetaObject::invokeMethod(this, ReportingSlot(services_, this, &EndRequests::CloseWhenFree),
                              Qt::QueuedConnection);
}

void EndRequests::SessionEnding(SessionEnd& session) {
    bool stays = false;
    const bool ran = ReportFailures(services_, [this, &session, &stays] {
        // Unchanged text needs no question, so MayAsk is not called and nothing is released later.
        if (window_.TextChanged() && !session.MayAsk())
            return;
        stays = !window_.CloseAsAsked();
    });
    // The text is not known to be safe unless the window closed.
    if (!ran || stays)
        session.Cancel();
}
