// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>

// Real allocations that fail, as an address-space limit fails the large ones: while an object of
// this class lives, the Nth allocation of at least `least` bytes that this thread makes (malloc,
// calloc, realloc, operator new), and every large one after it, fails; a small one never does.
// Qt turns the failure into std::bad_alloc, as operator new does. Only a binary that links
// support/FailingAllocations.cpp has it, and one at a time.
class FailingAllocations {
  public:
    explicit FailingAllocations(int nth, std::size_t least = std::size_t(1) << 20);
    ~FailingAllocations();
    FailingAllocations(const FailingAllocations&) = delete;
    FailingAllocations& operator=(const FailingAllocations&) = delete;

    // The large allocations asked for so far, the failed ones included.
    int Seen() const;
    // Whether the Nth was reached: some allocation failed.
    bool Struck() const { return Seen() >= nth_; }

  private:
    int nth_;
};
