// SPDX-License-Identifier: GPL-3.0-or-later
#include "LockedMemory.h"

#include <cstring>
#include <new>
#include <sys/mman.h>
#include <unistd.h>

namespace {

std::size_t WholePages(std::size_t size) {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return (size + page - 1) / page * page;
}

} // namespace

void WipeSecret(void* data, std::size_t size) {
    ::explicit_bzero(data, size);
}

LockedMemory::LockedMemory(std::size_t size) : size_(WholePages(size == 0 ? 1 : size)) {
    void* block =
        ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        throw std::bad_alloc();
    data_ = static_cast<std::byte*>(block);
    // Each is a safeguard the system may not offer (a kernel without it, a limit of locked
    // memory too small for an ordinary user); the block serves without it.
    locked_ = ::mlock(block, size_) == 0;
    ::madvise(block, size_, MADV_DONTDUMP);
    ::madvise(block, size_, MADV_WIPEONFORK);
}

LockedMemory::~LockedMemory() {
    Wipe();
    ::munmap(data_, size_);
}

void LockedMemory::Wipe() {
    WipeSecret(data_, size_);
}
