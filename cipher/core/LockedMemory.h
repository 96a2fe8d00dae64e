// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <span>

// A fixed block of memory for secrets, had once and kept: page-aligned and zeroed; locked
// against being swapped to disk where the system's limit allows it (without, it works all the
// same); left out of core dumps; seen as zeros by a forked child; wiped before it is given back.
// Throws std::bad_alloc when the block cannot be had.
class LockedMemory final {
  public:
    explicit LockedMemory(std::size_t size);
    ~LockedMemory();
    LockedMemory(const LockedMemory&) = delete;
    LockedMemory& operator=(const LockedMemory&) = delete;

    // The whole block: the size asked for, rounded up to whole pages.
    std::span<std::byte> Bytes() const { return {data_, size_}; }
    // Whether the system keeps the block in memory (mlock succeeded).
    bool Locked() const { return locked_; }
    // Zeros over the whole block, written even where nothing reads them afterwards.
    void Wipe();

  private:
    std::byte* data_;
    std::size_t size_;
    bool locked_;
};

// Zeros over memory that held a secret, written even where nothing reads them afterwards.
void WipeSecret(void* data, std::size_t size);
