// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define YRN_TEST_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define YRN_TEST_ADDRESS_SANITIZER 1
#endif
#endif

// Whether mlock locks memory in this build: under AddressSanitizer it does nothing and reports
// success.
#ifdef YRN_TEST_ADDRESS_SANITIZER
inline constexpr bool MemoryLocks = false;
#else
inline constexpr bool MemoryLocks = true;
#endif
