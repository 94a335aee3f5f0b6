#pragma once

#include <cstdint>

// The two gamma tables of text drawing (g = 1.3): glyph coverage goes through the
// dark table for dark text on light ground and through the light table for light
// text, so strokes keep their weight either way. Entry i of the dark table is
// round(255 × (i/255)^1.3), of the light table round(255 × (i/255)^(1/1.3)), halves
// away from zero.
struct sTextGammaTable
{
    uint8_t value[256];
};

// Computed by the compiler, so they are complete before any code runs.
extern const sTextGammaTable gTextGammaDark;
extern const sTextGammaTable gTextGammaLight;
