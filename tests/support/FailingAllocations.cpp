// SPDX-License-Identifier: GPL-3.0-or-later
// The allocation functions of the whole test binary, each passing on to the allocator that would
// have served it: the C library's, or the address sanitizer's where it runs (its own functions
// then exist under the names below). Only the decision to fail is made here; free stays the
// allocator's own, and operator new and delete go through malloc and free, so that memory from
// one is always given back to the same allocator.
#include "support/FailingAllocations.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>
#include <pthread.h>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* old, std::size_t size);
[[gnu::weak]] void* __interceptor_malloc(std::size_t size);
[[gnu::weak]] void* __interceptor_calloc(std::size_t count, std::size_t size);
[[gnu::weak]] void* __interceptor_realloc(void* old, std::size_t size);
}

namespace {

std::atomic<bool> armed{false};
std::atomic<int> seen{0};
int nthLarge = 0;
std::size_t leastLarge = 0;
pthread_t armedThread;

// Whether an allocation of `size` bytes fails; counts the large ones of the armed thread.
bool Fails(std::size_t size) {
    if (!armed.load(std::memory_order_acquire) || size < leastLarge ||
        !pthread_equal(pthread_self(), armedThread))
        return false;
    return seen.fetch_add(1, std::memory_order_relaxed) + 1 >= nthLarge;
}

void* Refused() {
    errno = ENOMEM;
    return nullptr;
}

} // namespace

extern "C" {

void* malloc(std::size_t size) {
    if (Fails(size))
        return Refused();
    return __interceptor_malloc ? __interceptor_malloc(size) : __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) {
    if (size != 0 && count <= std::size_t(-1) / size && Fails(count * size))
        return Refused();
    return __interceptor_calloc ? __interceptor_calloc(count, size) : __libc_calloc(count, size);
}

void* realloc(void* old, std::size_t size) {
    if (Fails(size))
        return Refused();
    return __interceptor_realloc ? __interceptor_realloc(old, size) : __libc_realloc(old, size);
}

} // extern "C"

namespace {

void* New(std::size_t size) {
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t size) {
    return New(size);
}
void* operator new[](std::size_t size) {
    return New(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

FailingAllocations::FailingAllocations(int nth, std::size_t least) : nth_(nth) {
    seen.store(0);
    nthLarge = nth;
    leastLarge = least;
    armedThread = pthread_self();
    armed.store(true, std::memory_order_release);
}

FailingAllocations::~FailingAllocations() {
    armed.store(false, std::memory_order_release);
}

int FailingAllocations::Seen() const {
    return seen.load();
}
