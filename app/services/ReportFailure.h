// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/core/Failure.h"

#include <QString>

#include <new>
#include <optional>
#include <utility>

class Services;

// Shows a failure in a message box: its number, description and, for a file, the path; then,
// when given, a line of advice on what to do about it.
void ReportFailure(Services& services, const Failure& failure, const QString& advice = {});

// The same; when even the message cannot be shown for want of memory, nothing is, and the
// program goes on as it was.
void ReportFailureIfAble(Services& services, const Failure& failure,
                         const QString& advice = {}) noexcept;

// Runs `action`; the failure that left it, memory running out as the failure that stands for
// it, or nothing when it ran to its end.
template <typename Action> std::optional<Failure> RunCatching(Action&& action) {
    try {
        std::forward<Action>(action)();
        return std::nullopt;
    } catch (const Failure& failure) {
        return failure;
    } catch (const std::bad_alloc&) {
        return Failure(ErrorNumber::OutOfMemory);
    }
}

// Runs a part of the program that Qt calls: an event handler, a slot, a lambda connected to a
// signal. A failure that leaves it is shown, with the advice when given, and never reaches Qt's
// event loop, which cannot pass it on: the program and its text stay. True when `action` ran to
// its end.
template <typename Action>
bool ReportFailures(Services& services, Action&& action, const QString& advice = {}) {
    const std::optional<Failure> failure = RunCatching(std::forward<Action>(action));
    if (failure)
        ReportFailureIfAble(services, *failure, advice);
    return !failure;
}

// A slot that runs `member` of `object` as ReportFailures does, for connecting to a signal.
template <typename Object, typename Member>
auto ReportingSlot(Services& services, Object* object, Member member) {
    return [&services, object, member] {
        ReportFailures(services, [object, member] { (object->*member)(); });
    };
}
