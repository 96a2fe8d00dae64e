// SPDX-License-Identifier: GPL-3.0-or-later
#include "Services.h"

#include <QWidget>

// Default window operations, each passed straight to the given widget.
void Services::ShowModeless(QWidget* window) {
    window->show();
    // A window already visible is not brought forward by show() alone.
    window->raise();
    window->activateWindow();
}

void Services::Unload(QWidget* window) {
    // A closeEvent handler may refuse, leaving the window open.
    window->close();
}

void Services::Enable(QWidget* window, bool enabled) {
    window->setEnabled(enabled);
}

void Services::SetWaitCursor(QWidget* window, bool on) {
    if (on)
        window->setCursor(Qt::WaitCursor);
    else
        window->unsetCursor();
}
