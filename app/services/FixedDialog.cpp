// SPDX-License-Identifier: GPL-3.0-or-later
#include "FixedDialog.h"

#include "app/services/AccessibleDialog.h"
#include "app/services/Icon.h"

#include <QFont>
#include <QWidget>

// Gives a dialog its shared look and lifetime; the caller must have made it with new, because
// closing it deletes it.
void SetUpFixedDialog(QWidget* dialog, const QString& name, const QString& title, QSize size) {
    // Goes first, before a later step can make Qt create the accessible object.
    ExposeAsDialog(dialog);
    dialog->setObjectName(name);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    dialog->setWindowIcon(ProgramIcon());
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(11.25);
    font.setWeight(QFont::Normal);
    dialog->setFont(font);
    dialog->setFixedSize(size);
}
