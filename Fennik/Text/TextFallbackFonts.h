#pragma once

#include <cstdint>

class fCFont;

// Characters that a renderer's own face lacks are drawn from the installed face that
// fontconfig ranks best for them, so that Cyrillic or Japanese text shows in any font.
// Each code is looked up once per process; the faces are opened on first need and
// registered in the font list under a private name, which owns them like any font.

// The fallback font for a Unicode code point, or null when no installed face has it
// (or there is no font list). The font keeps whatever size it was last given.
fCFont* FindFallbackFont(uint32_t code);
