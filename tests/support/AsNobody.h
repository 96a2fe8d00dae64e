// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/Failure.h"

#include <QString>

#include <functional>
#include <optional>

// What a failure thrown in another process was.
struct FailureSeen {
    int Number = 0;
    QString Path;
    QString Detail;
};

// Runs `action` in a child process as the unprivileged user "nobody" (user and group 65534),
// for what root is never refused. Gives back the failure that it threw, or nothing when it threw
// none. Only root can do this: call it after checking RunningAsRoot().
std::optional<FailureSeen> FailureAsNobody(const std::function<void()>& action);

bool RunningAsRoot();

// The unprivileged user's id, for the files that a test gives to it.
inline constexpr unsigned NobodyId = 65534;
