// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSize>
#include <QString>
#include <Qt>

class QWidget;

// The program's small dialogs (Ключ, О Программе): a title bar with the system menu and the
// close box only, a size that the user cannot change.
inline constexpr Qt::WindowFlags FixedDialogFlags =
    Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
    Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;

// Sets up such a dialog, made with FixedDialogFlags: announced to screen readers as a dialog,
// deleted once closed, its name, title and the program's icon, Arial 11.25 pt for its controls,
// and its size in pixels, as its controls are laid out (at 96 dots per inch).
void SetUpFixedDialog(QWidget* dialog, const QString& name, const QString& title, QSize size);
