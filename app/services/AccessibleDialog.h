// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAccessible>
#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

namespace AccessibleDialogDetail {

inline constexpr char Property[] = "yrnAccessibleDialog";

inline QAccessibleInterface* Factory(const QString&, QObject* object) {
    if (!object || !object->isWidgetType() || !object->property(Property).toBool())
        return nullptr;
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Dialog);
}

} // namespace AccessibleDialogDetail

// Screen readers announce the window as a dialog. Qt exposes a top-level plain widget as a
// client area, which they read as a filler. Call before anything asks for the window's
// accessible object: Qt keeps the first one it makes.
inline void ExposeAsDialog(QWidget* window) {
    static const bool installed = [] {
        QAccessible::installFactory(&AccessibleDialogDetail::Factory);
        return true;
    }();
    static_cast<void>(installed);
    window->setProperty(AccessibleDialogDetail::Property, true);
}
