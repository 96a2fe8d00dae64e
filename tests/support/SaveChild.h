// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

// How a save run in a process of its own (tests/tools/SaveChild.cpp) ended.
enum class ChildEnd { Saved, Failed, Killed };

// Saves the text of these code-page bytes to `path` as Save does, in a process of its own that is
// killed as it reaches its `dieAt`th file step (0: never).
ChildEnd SaveInChild(const QString& path, const QByteArray& textBytes, int dieAt);
