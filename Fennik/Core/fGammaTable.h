#pragma once

#include <cstdint>

// The shared light table of gamma 1.7 that the tools, the layers and the
// renderer mix colours through: forward maps an 8-bit channel to a 12-bit value
// of the gamma-1.7 space, inverse maps such a value back to 8 bits. Kernels take
// its address; the inverse entries follow the forward ones directly.
struct sGammaTable
{
    uint16_t forward[256]; // round(pow(i / 255, 1.7) * 4095)
    uint8_t inverse[4096]; // round(pow(j / 4095, 1 / 1.7) * 255)
};

static_assert(sizeof(sGammaTable) == 256 * 2 + 4096);

// Computed by the compiler, so it is complete before any code runs and never
// changes.
extern const sGammaTable gGammaTable;
