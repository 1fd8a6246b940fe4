#pragma once

// Asks LeakSanitizer, in the middle of a test, for memory that nothing points at any more, so a
// long run can show that it leaks nothing without waiting for the process to end.
//
//     ... many opens and closes ...
//     EXPECT_FALSE(LeaksFound()); // LeakSanitizer prints what it found

#if defined(__SANITIZE_ADDRESS__)
#define QUILLON_HAS_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUILLON_HAS_LEAK_CHECK 1
#endif
#endif

#ifdef QUILLON_HAS_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

// Whether this build runs under AddressSanitizer, whose leak checker LeaksFound() asks.
#ifdef QUILLON_HAS_LEAK_CHECK
constexpr bool kLeakCheckAvailable = true;
#else
constexpr bool kLeakCheckAvailable = false;
#endif

// True when LeakSanitizer finds unreachable blocks now (it prints their stacks); false when it
// finds none or the build has no leak checker.
inline bool LeaksFound() {
#ifdef QUILLON_HAS_LEAK_CHECK
    return __lsan_do_recoverable_leak_check() != 0;
#else
    return false;
#endif
}
