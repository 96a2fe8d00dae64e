// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/core/Failure.h"

#include <QString>

#include <functional>
#include <optional>
#include <sys/types.h>
#include <vector>

// What a failure thrown in another process was.
struct FailureSeen {
    int Number = 0;
    QString Path;
    QString Detail;
};

// An unprivileged user for a child process: its user and group ids and the further groups it
// belongs to. The ids need no entry in the system's user database.
struct TestUser {
    uid_t Uid;
    gid_t Gid;
    std::vector<gid_t> Groups;
};

// The unprivileged user's id, for the files that a test gives to it.
inline constexpr unsigned NobodyId = 65534;
inline const TestUser Nobody{NobodyId, NobodyId, {}};

// Runs `action` in a child process as `user`, for what root is never refused. Gives back the
// failure that it threw, or nothing when it threw none. Only root can do this: call it after
// checking RunningAsRoot().
std::optional<FailureSeen> FailureAs(const TestUser& user, const std::function<void()>& action);

// The same as the user "nobody" (user and group 65534).
std::optional<FailureSeen> FailureAsNobody(const std::function<void()>& action);

bool RunningAsRoot();

// `count` ids from `from` on that no user and no group of this system has, for test users.
std::vector<unsigned> UnusedIds(unsigned from, int count);
