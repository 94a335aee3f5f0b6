#pragma once

#include <cstdint>

// The light table of gamma 1.7: an 8-bit channel maps to a 12-bit value of the
// gamma space and back. The forward entries come first, the inverse entries
// directly after them, as the blending code of tools and layers reads them.
struct sGammaTable
{
    uint16_t mForward[256]; // round(4095 * (i / 255)^1.7)
    uint8_t mInverse[4096]; // round(255 * (j / 4095)^(1 / 1.7))
};

static_assert(sizeof(sGammaTable) == 256 * 2 + 4096);

// Fills a table in double precision, halves rounded away from zero. The
// process-wide table built before start-up is filled by this.
void BuildGammaTable(sGammaTable& table);
