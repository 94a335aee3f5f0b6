#pragma once

// FENNIK_THREAD_SANITIZER is defined in a ThreadSanitizer build, with GCC
// (__SANITIZE_THREAD__) and with clang (__has_feature).
#if defined(__SANITIZE_THREAD__)
#define FENNIK_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define FENNIK_THREAD_SANITIZER 1
#endif
#endif

// FENNIK_ADDRESS_SANITIZER likewise in an AddressSanitizer build.
#if defined(__SANITIZE_ADDRESS__)
#define FENNIK_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FENNIK_ADDRESS_SANITIZER 1
#endif
#endif
