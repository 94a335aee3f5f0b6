#pragma once

// Hot pixel loops are built for three instruction sets and picked when the
// program loads (GCC; clang does not clone templates, and builds the baseline
// loop). Everything such a loop calls must be inlined into it for the wider
// builds to take effect.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define FENNIK_PIXEL_LOOP __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define FENNIK_PIXEL_LOOP
#endif
