#pragma once

// Hot pixel loops are built for three instruction sets and picked when the
// program loads (GCC; clang does not clone templates, and builds the baseline
// loop). Everything such a loop calls must be inlined into it for the wider
// builds to take effect.
//
// A ThreadSanitizer build keeps the baseline loops alone: the compiler
// instruments the function that picks a build too, and that runs while the
// program is still being relocated, before the sanitizer's runtime can take a
// call. A loop's body is the same source, instrumented like any other, so a
// race in it is still seen.
#include "Fennik/Core/Sanitizers.h"

#define FENNIK_LOOP_CLONES __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(FENNIK_THREAD_SANITIZER)
#define FENNIK_PIXEL_LOOP FENNIK_LOOP_CLONES
#else
#define FENNIK_PIXEL_LOOP
#endif
