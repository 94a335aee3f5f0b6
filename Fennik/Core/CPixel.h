#pragma once

#include <cstdint>

// One 32-bit ARGB colour word: alpha in the high byte, then red, green and blue.
// A distinct type (not a plain alias) so that code can be written once per pixel
// kind; it converts to and from its 32-bit word implicitly, so the packed
// two-channel arithmetic (masks 0x00FF00FF and 0xFF00FF00) reads as on an integer.
// In memory on a little-endian machine its bytes are blue, green, red, alpha.
struct CPixel
{
    uint32_t value;

    CPixel() = default; // uninitialised, like an integer: pixel buffers are not touched twice
    constexpr CPixel(uint32_t word) : value(word) {}
    constexpr operator uint32_t() const { return value; }

    constexpr uint32_t GetAlpha() const { return value >> 24; }
    constexpr uint32_t GetRed() const { return (value >> 16) & 0xFF; }
    constexpr uint32_t GetGreen() const { return (value >> 8) & 0xFF; }
    constexpr uint32_t GetBlue() const { return value & 0xFF; }
};

constexpr CPixel MakePixel(uint32_t alpha, uint32_t red, uint32_t green, uint32_t blue)
{
    return CPixel((alpha << 24) | ((red & 0xFF) << 16) | ((green & 0xFF) << 8) | (blue & 0xFF));
}

// 16 bits a channel in two words: alpha above red in the first, green above blue in the second.
struct CPixel64
{
    uint32_t ar;
    uint32_t gb;

    constexpr uint32_t GetAlpha() const { return ar >> 16; }
    constexpr uint32_t GetRed() const { return ar & 0xFFFF; }
    constexpr uint32_t GetGreen() const { return gb >> 16; }
    constexpr uint32_t GetBlue() const { return gb & 0xFFFF; }

    friend constexpr bool operator==(const CPixel64&, const CPixel64&) = default;
};

// A 16-bit alpha above a 16-bit grey value in one word.
struct CPixelMono
{
    uint32_t value;

    CPixelMono() = default;
    constexpr CPixelMono(uint32_t word) : value(word) {}
    constexpr operator uint32_t() const { return value; }

    constexpr uint32_t GetAlpha() const { return value >> 16; }
    constexpr uint32_t GetGrey() const { return value & 0xFFFF; }
};

static_assert(sizeof(CPixel) == 4 && sizeof(CPixel64) == 8 && sizeof(CPixelMono) == 4);
