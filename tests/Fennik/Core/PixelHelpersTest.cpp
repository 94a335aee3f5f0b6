#include "Fennik/Core/PixelHelpers.h"

#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

// One channel at a time, in plain signed arithmetic.
uint32_t ReferenceLerp(uint32_t a, uint32_t b, int32_t w)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        int32_t ca = int32_t((a >> shift) & 0xFF);
        int32_t cb = int32_t((b >> shift) & 0xFF);
        out |= uint32_t((ca + (((cb - ca) * w) >> 8)) & 0xFF) << shift;
    }
    return out;
}

} // namespace

TEST(LerpPixel, MatchesTheChannelFormulaForEveryWeight)
{
    std::mt19937 random(11);
    for (int pair = 0; pair < 2000; ++pair) {
        uint32_t a = random();
        uint32_t b = random();
        for (int32_t w = 0; w <= 256; ++w) {
            CPixel out;
            LerpPixel(out, a, b, uint32_t(w));
            ASSERT_EQ(uint32_t(out), ReferenceLerp(a, b, w))
                << std::hex << a << " " << b << std::dec << " " << w;
        }
    }
}

TEST(LerpPixel, Examples)
{
    CPixel out;
    LerpPixel(out, 0xFF000000u, 0xFFFFFFFFu, 128);
    EXPECT_EQ(uint32_t(out), 0xFF7F7F7Fu);
    LerpPixel(out, 0x12345678u, 0x9ABCDEF0u, 0);
    EXPECT_EQ(uint32_t(out), 0x12345678u);
    LerpPixel(out, 0x12345678u, 0x9ABCDEF0u, 256);
    EXPECT_EQ(uint32_t(out), 0x9ABCDEF0u);
}

TEST(LerpPixelAlpha, TransparentSidesLendNoColour)
{
    const struct
    {
        uint32_t dst, src;
        int32_t w;
        uint32_t expected;
    } cases[] = {
        {0x00000000u, 0x80FF0000u, 128, 0x40FF0000u}, // from transparent: src colour, scaled alpha
        {0x00123456u, 0x80FF0000u, 0, 0x00FF0000u},
        {0xFF00FF00u, 0x00FFFFFFu, 64, 0xBF00FF00u}, // toward transparent: alpha fades
        {0xFF00FF00u, 0x00FFFFFFu, 256, 0x0000FF00u},
        {0x00ABCDEFu, 0x00123456u, 128, 0x00ABCDEFu},  // both transparent: unchanged
        {0xFF000000u, 0xFFFFFFFFu, 128, 0xFF7F7F7Fu},  // both opaque: LerpPixel
        {0xFF00FF00u, 0x00FFFFFFu, 1000, 0x0000FF00u}, // out-of-range weights clamp
        {0xFF00FF00u, 0x00FFFFFFu, -5, 0xFF00FF00u},
    };
    for (const auto& c : cases) {
        CPixel dst = c.dst;
        LerpPixelAlpha(dst, c.src, c.w);
        EXPECT_EQ(uint32_t(dst), c.expected) << std::hex << c.dst << " " << c.src << std::dec << " " << c.w;
    }
}

TEST(TintPixel, MultipliesByTheTintWeightedByItsAlpha)
{
    const struct
    {
        uint32_t tint, colour, expected;
    } cases[] = {
        {0xFFFFFFFFu, 0x80123456u, 0x80123456u}, // white tint keeps the channels
        {0xFF000000u, 0x80123456u, 0x80000000u}, // black tint clears them
        {0x00000000u, 0x80123456u, 0x80123456u}, // no tint alpha: the colour itself
        // red channel: m = (0x80 * 0xC9) >> 8 = 0x64; 0xC8 + ((0x80 * (0x64 - 0xC8)) >> 8) = 0x96
        {0x807F7F7Fu, 0xFFC8C8C8u, 0xFF969696u},
        // a negative product shifts down: 0x40 + ((0x40 * (0x00 - 0x40)) >> 8) = 0x30
        {0x40000000u, 0x00404040u, 0x00303030u},
    };
    for (const auto& c : cases) {
        CPixel out;
        TintPixel(out, c.tint, c.colour);
        EXPECT_EQ(uint32_t(out), c.expected) << std::hex << c.tint << " " << c.colour;
    }
}

TEST(BilinearPixelAlpha, TransparentCornersTakeTheirNeighboursColour)
{
    // Opaque corners blend like BilinearPixel.
    EXPECT_EQ(uint32_t(BilinearPixelAlpha(0xFF000000u, 0xFFFFFFFFu, 0xFF000000u, 0xFFFFFFFFu, 128, 77)),
              0xFF7F7F7Fu);
    // A transparent corner lends its partner's colour: no darkening toward it.
    EXPECT_EQ(uint32_t(BilinearPixelAlpha(0xFFFF0000u, 0x00000000u, 0xFFFF0000u, 0x00000000u, 128, 0)),
              0x7FFF0000u);
    // A transparent row takes the other row's colours.
    EXPECT_EQ(uint32_t(BilinearPixelAlpha(0x00000000u, 0x00000000u, 0xFF00FF00u, 0xFF0000FFu, 0, 128)),
              0x7F00FF00u);
    EXPECT_EQ(uint32_t(BilinearPixelAlpha(0xFF00FF00u, 0x00000000u, 0x00000000u, 0x00000000u, 255, 255)),
              0x0000FF00u);
    EXPECT_EQ(uint32_t(BilinearPixelAlpha(0x00FFFFFFu, 0x00FFFFFFu, 0x00FFFFFFu, 0x00FFFFFFu, 128, 128)), 0u);
}

TEST(SampleImageWrapped, WrapsAtEveryEdge)
{
    // 3 x 2 image in a row of 4 pixels; the fourth column must never be read.
    const uint32_t kPad = 0xDEADBEEFu;
    std::vector<CPixel> pixels = {0xFF000010u, 0xFF000020u, 0xFF000030u, kPad,
                                  0xFF000040u, 0xFF000050u, 0xFF000060u, kPad};
    sPixelRows image{pixels.data(), 3, 2, 4};
    CPixel out;
    SampleImageWrapped(out, image, 0, 0);
    EXPECT_EQ(uint32_t(out), 0xFF000010u);
    SampleImageWrapped(out, image, int32_t(0xFFFF0000u), 0); // x = -1.0: the last column
    EXPECT_EQ(uint32_t(out), 0xFF000030u);
    SampleImageWrapped(out, image, 2 << 16 | 0x8000, 0); // halfway from the last column to the first
    EXPECT_EQ(uint32_t(out), 0xFF000020u);
    SampleImageWrapped(out, image, 0, 1 << 16 | 0x8000); // halfway from the last row to the first
    EXPECT_EQ(uint32_t(out), 0xFF000028u);
    SampleImageWrapped(out, image, 7 << 16, -3 << 16); // whole turns away
    EXPECT_EQ(uint32_t(out), 0xFF000050u);
    SampleImageWrapped(out, sPixelRows{}, 0, 0);
    EXPECT_EQ(uint32_t(out), 0u);
}
