// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <utility>

// A part of a window that is made the first time it is used, not with the window: what the
// window does not show at first then does not hold up its first sight. Used like the pointer to
// it; its owner (a parent widget) deletes it.
template <class Part> class MadeOnFirstUse {
  public:
    explicit MadeOnFirstUse(std::function<Part*()> make) : make_(std::move(make)) {}
    MadeOnFirstUse(const MadeOnFirstUse&) = delete;
    MadeOnFirstUse& operator=(const MadeOnFirstUse&) = delete;

    // The part, made now when it is not yet. Making it may throw, and then it is made at the
    // next use.
    Part* get() const {
        if (!part_)
            part_ = make_();
        return part_;
    }
    Part* operator->() const { return get(); }
    bool Made() const { return part_ != nullptr; }

  private:
    std::function<Part*()> make_;
    mutable Part* part_ = nullptr;
};
