// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

#include <stdexcept>
#include <string>

// A window's control or menu item found by its object name, the name that users and the
// end-to-end scripts see (`txtFile`, `menuSave`, `lblLenth`). A missing one fails the test.
template <typename T> T* Named(const QObject* parent, const char* name) {
    T* child = parent ? parent->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    if (!child)
        throw std::runtime_error(std::string("no control named ") + name);
    return child;
}
