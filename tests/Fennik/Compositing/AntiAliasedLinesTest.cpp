#include "Fennik/Compositing/AntiAliasedLines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "Fennik/Compositing/CLayerMix.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"

namespace {

using LineFunc = void (*)(float, float, float, float, CPixel, CImNav&);

struct sCanvas
{
    CImage image;
    sCanvas(int32_t w, int32_t h, uint32_t fill) : image(w, h) { CImNav(&image).Fill(fill); }

    uint32_t At(int32_t x, int32_t y) { return CImNav(&image).Row(y)[x]; }
    void Draw(LineFunc draw, float x0, float y0, float x1, float y1, CPixel colour)
    {
        CImNav nav(&image);
        draw(x0, y0, x1, y1, colour, nav);
    }
    // The pixels that differ from fill, by position.
    std::map<std::pair<int32_t, int32_t>, uint32_t> Changed(uint32_t fill)
    {
        std::map<std::pair<int32_t, int32_t>, uint32_t> out;
        CImNav nav(&image);
        for (int32_t y = 0; y < nav.mHeight; ++y)
            for (int32_t x = 0; x < nav.mWidth; ++x)
                if (nav.Row(y)[x] != fill)
                    out[{x, y}] = nav.Row(y)[x];
        return out;
    }
};

// White drawn opaquely on opaque black leaves grey = alpha in every channel.
uint32_t Grey(uint32_t alpha)
{
    return 0xFF000000u | alpha * 0x010101u;
}

TEST(AntiAliasedLines, HorizontalOpaqueLine)
{
    sCanvas canvas(10, 10, 0xFF000000u);
    canvas.Draw(DrawLineAAOpaque, 2.0f, 5.0f, 6.0f, 5.0f, 0x00FFFFFFu);
    // Column 2 at (255 × 255) >> 8 = 254; columns 3 to 6 take the colour word itself
    // (its own alpha 0 included); no end cap.
    const std::map<std::pair<int32_t, int32_t>, uint32_t> expected = {{{2, 5}, Grey(254)},
                                                                      {{3, 5}, 0x00FFFFFFu},
                                                                      {{4, 5}, 0x00FFFFFFu},
                                                                      {{5, 5}, 0x00FFFFFFu},
                                                                      {{6, 5}, 0x00FFFFFFu}};
    EXPECT_EQ(canvas.Changed(0xFF000000u), expected);
}

TEST(AntiAliasedLines, DiagonalOpaqueLineSplitsEachStep)
{
    // Slope 1/2: the minor position steps by 0x8000, each step shared by two rows.
    sCanvas canvas(8, 8, 0xFF000000u);
    canvas.Draw(DrawLineAAOpaque, 1.0f, 1.0f, 4.0f, 2.5f, 0xFFFFFFFFu);
    const std::map<std::pair<int32_t, int32_t>, uint32_t> expected = {
        {{1, 1}, Grey(254)},   {{2, 1}, Grey(128)}, {{2, 2}, Grey(127)},
        {{3, 2}, 0xFFFFFFFFu}, {{4, 2}, Grey(128)}, {{4, 3}, Grey(127)}};
    EXPECT_EQ(canvas.Changed(0xFF000000u), expected);
}

TEST(AntiAliasedLines, EndCapCoversTheNextPixelByTheEndsFraction)
{
    sCanvas opaque(8, 4, 0xFF000000u);
    opaque.Draw(DrawLineAAOpaque, 1.5f, 1.0f, 3.5f, 1.0f, 0xFFFFFFFFu);
    const std::map<std::pair<int32_t, int32_t>, uint32_t> expected = {
        {{1, 1}, Grey(126)}, {{2, 1}, 0xFFFFFFFFu}, {{3, 1}, 0xFFFFFFFFu}, {{4, 1}, Grey(127)}};
    EXPECT_EQ(opaque.Changed(0xFF000000u), expected);

    // The full form on a transparent image: first pixel and cap at half the alpha.
    sCanvas clear(8, 4, 0);
    clear.Draw(DrawLineAA, 1.5f, 1.0f, 3.5f, 1.0f, 0xC8102030u);
    const std::map<std::pair<int32_t, int32_t>, uint32_t> expectedClear = {
        {{1, 1}, 0x64102030u}, {{2, 1}, 0xC8102030u}, {{3, 1}, 0xC8102030u}, {{4, 1}, 0x64102030u}};
    EXPECT_EQ(clear.Changed(0), expectedClear);
}

TEST(AntiAliasedLines, ShortSegmentIsOneStep)
{
    // Horizontal-ish of length 0.999 at f = 0: coverage round(0.999 × 256) = 256, alpha 255.
    sCanvas across(6, 6, 0xFF000000u);
    across.Draw(DrawLineAAOpaque, 2.0f, 3.0f, 2.999f, 3.0f, 0xFFFFFFFFu);
    EXPECT_EQ(across.Changed(0xFF000000u),
              (std::map<std::pair<int32_t, int32_t>, uint32_t>{{{2, 3}, 0xFFFFFFFFu}}));

    // Vertical-ish: coverage round(0.999 × 255) = 255, alpha at most 254.
    sCanvas down(6, 6, 0xFF000000u);
    down.Draw(DrawLineAAOpaque, 3.0f, 2.0f, 3.0f, 2.999f, 0xFFFFFFFFu);
    EXPECT_EQ(down.Changed(0xFF000000u),
              (std::map<std::pair<int32_t, int32_t>, uint32_t>{{{3, 2}, Grey(254)}}));

    // A minor fraction splits the coverage between two neighbours.
    sCanvas split(6, 6, 0xFF000000u);
    split.Draw(DrawLineAAOpaque, 2.0f, 3.5f, 2.5f, 3.5f, 0xFFFFFFFFu);
    EXPECT_EQ(split.Changed(0xFF000000u),
              (std::map<std::pair<int32_t, int32_t>, uint32_t>{{{2, 3}, Grey(63)}, {{2, 4}, Grey(64)}}));
}

TEST(AntiAliasedLines, SwappedEndpointsDrawTheSamePixels)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<float> coordinate(0.0f, 23.0f);
    for (LineFunc draw : {DrawLineAAOpaque, DrawLineAA})
        for (int32_t trial = 0; trial < 300; ++trial) {
            const float x0 = coordinate(random), y0 = coordinate(random);
            const float x1 = coordinate(random), y1 = coordinate(random);
            sCanvas forward(24, 24, 0xFF000000u), backward(24, 24, 0xFF000000u);
            forward.Draw(draw, x0, y0, x1, y1, 0xC0FFFFFFu);
            backward.Draw(draw, x1, y1, x0, y0, 0xC0FFFFFFu);
            EXPECT_EQ(forward.Changed(0xFF000000u), backward.Changed(0xFF000000u))
                << x0 << "," << y0 << " " << x1 << "," << y1;
        }
}

TEST(AntiAliasedLines, FullFormCompositesWithTheLayerMix)
{
    // Over a semi-transparent destination each pixel is CLayerMix::Over of the colour
    // with its alpha scaled by the coverage.
    sCanvas canvas(8, 3, 0x80406080u);
    canvas.Draw(DrawLineAA, 1.5f, 1.0f, 3.0f, 1.0f, 0xB0FF2010u);
    EXPECT_EQ(canvas.At(1, 1),
              uint32_t(CLayerMix::Over(0x58FF2010u, 0x80406080u))); // 176 × 128 × 256 / 65536
    EXPECT_EQ(canvas.At(2, 1), uint32_t(CLayerMix::Over(0xB0FF2010u, 0x80406080u)));
    EXPECT_EQ(canvas.At(3, 1), uint32_t(CLayerMix::Over(0xB0FF2010u, 0x80406080u)));
    EXPECT_EQ(canvas.At(4, 1), 0x80406080u);

    // A colour of alpha 0 changes nothing.
    sCanvas clear(8, 8, 0x80406080u);
    clear.Draw(DrawLineAA, 0.3f, 0.2f, 7.0f, 5.5f, 0x00FFFFFFu);
    clear.Draw(DrawLineAAClipped, -3.0f, 0.2f, 17.0f, 5.5f, 0x00FFFFFFu);
    EXPECT_TRUE(clear.Changed(0x80406080u).empty());
}

TEST(AntiAliasedLines, ClippingCutsAtTheEdgesInOrder)
{
    struct sCase
    {
        float in[4];
        float clipped[4];
    } cases[] = {
        {{-5.0f, 2.0f, 5.0f, 2.0f}, {0.0f, 2.0f, 5.0f, 2.0f}},    // left
        {{3.0f, -4.0f, 3.0f, 20.0f}, {3.0f, 0.0f, 3.0f, 9.0f}},   // top, then bottom
        {{4.0f, 3.0f, 14.0f, 8.0f}, {4.0f, 3.0f, 9.0f, 5.5f}},    // right
        {{-2.0f, -1.0f, 18.0f, 9.0f}, {0.0f, 0.0f, 9.0f, 4.5f}},  // top, then right
        {{11.0f, 12.0f, -3.0f, -2.0f}, {8.0f, 9.0f, 0.0f, 1.0f}}, // bottom, top, left
    };
    for (LineFunc drawClipped : {DrawLineAAOpaqueClipped, DrawLineAAClipped})
        for (const auto& c : cases) {
            const LineFunc draw = drawClipped == DrawLineAAClipped ? DrawLineAA : DrawLineAAOpaque;
            sCanvas viaClip(10, 10, 0xFF000000u), direct(10, 10, 0xFF000000u);
            viaClip.Draw(drawClipped, c.in[0], c.in[1], c.in[2], c.in[3], 0xFFFFFFFFu);
            direct.Draw(draw, c.clipped[0], c.clipped[1], c.clipped[2], c.clipped[3], 0xFFFFFFFFu);
            EXPECT_EQ(viaClip.Changed(0xFF000000u), direct.Changed(0xFF000000u)) << c.in[0] << "," << c.in[1];
            EXPECT_FALSE(viaClip.Changed(0xFF000000u).empty());
        }

    // Wholly outside: nothing.
    sCanvas outside(10, 10, 0xFF000000u);
    outside.Draw(DrawLineAAClipped, -5.0f, -1.0f, 20.0f, -0.5f, 0xFFFFFFFFu);
    outside.Draw(DrawLineAAOpaqueClipped, 10.5f, -3.0f, 30.0f, 40.0f, 0xFFFFFFFFu);
    EXPECT_TRUE(outside.Changed(0xFF000000u).empty());
}

// Random segments, many far outside, into a navigator over part of a larger image:
// nothing outside the navigator changes, whatever form draws (run under ASan, any
// write past the rows would also be caught).
TEST(AntiAliasedLines, NoFormWritesOutsideTheNavigator)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<float> near(-12.0f, 40.0f);
    std::uniform_real_distribution<float> far(-1e6f, 1e6f);
    const LineFunc forms[] = {DrawLineAAOpaque, DrawLineAA, DrawLineAAOpaqueClipped, DrawLineAAClipped};
    const fCRect inner(5, 4, 25, 20);
    for (int32_t trial = 0; trial < 4000; ++trial) {
        sCanvas canvas(30, 24, 0x11223344u);
        {
            CImNav nav(&canvas.image, inner);
            auto pick = [&](int32_t i) { return (trial + i) % 7 == 0 ? far(random) : near(random); };
            forms[trial % 4](pick(0), pick(1), pick(2), pick(3), 0xFFFFFFFFu, nav);
            // Segments along the last column and row, the edges of the clipping window.
            forms[trial % 4](19.0f, near(random), 19.0f, near(random), 0xFFFFFFFFu, nav);
            forms[trial % 4](near(random), 15.0f, near(random), 15.999f, 0xFFFFFFFFu, nav);
        }
        for (const auto& [at, value] : canvas.Changed(0x11223344u)) {
            const bool inside = at.first >= inner.left && at.first < inner.right && at.second >= inner.top &&
                                at.second < inner.bottom;
            ASSERT_TRUE(inside) << "trial " << trial << " wrote " << at.first << "," << at.second;
        }
    }

    // Long, nearly flat segments: the rounded slope drifts past the clipped end, so
    // even a clipped segment reaches the row beyond the last.
    sCanvas wide(2020, 20, 0x11223344u);
    const fCRect band(10, 4, 2010, 16);
    std::uniform_real_distribution<float> along(-1000.0f, 3000.0f), across(-4.0f, 20.0f);
    {
        CImNav nav(&wide.image, band);
        for (int32_t trial = 0; trial < 20000; ++trial) {
            const LineFunc draw = forms[2 + trial % 2];
            if (trial % 4 < 2)
                draw(along(random), across(random), along(random), across(random), 0xFFFFFFFFu, nav);
            else
                draw(across(random), along(random), across(random), along(random), 0xFFFFFFFFu, nav);
        }
    }
    for (const auto& [at, value] : wide.Changed(0x11223344u))
        ASSERT_TRUE(at.first >= band.left && at.first < band.right && at.second >= band.top &&
                    at.second < band.bottom)
            << "wrote " << at.first << "," << at.second;
}

TEST(AntiAliasedLines, DegenerateInputDrawsNothing)
{
    sCanvas canvas(8, 8, 0xFF000000u);
    canvas.Draw(DrawLineAAOpaque, 3.0f, 3.0f, 3.0f, 3.0f, 0xFFFFFFFFu);
    canvas.Draw(DrawLineAA, NAN, 1.0f, 3.0f, 3.0f, 0xFFFFFFFFu);
    canvas.Draw(DrawLineAAClipped, 1.0f, 1.0f, INFINITY, 3.0f, 0xFFFFFFFFu);
    EXPECT_TRUE(canvas.Changed(0xFF000000u).empty());

    CImage none;
    CImNav empty(&none);
    DrawLineAAClipped(0.0f, 0.0f, 5.0f, 5.0f, 0xFFFFFFFFu, empty);
    CImage8 grey(8, 8);
    CImNav wrongKind(&grey);
    DrawLineAA(0.0f, 0.0f, 5.0f, 5.0f, 0xFFFFFFFFu, wrongKind);
    DrawLineAAOpaqueClipped(0.0f, 0.0f, 5.0f, 5.0f, 0xFFFFFFFFu, wrongKind);
}

} // namespace
