/*
 * Draws one random source image twice with the same parameters, once replacing pixels and once
 * blending with CLayerMix::Over onto a known background. The replaced pixels then serve as the
 * input of the expected blend, and the results are compared pixel by pixel within the rectangle
 * both calls report.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "Fennik/Compositing/CLayerMix.h"
#include "Fennik/Core/fErrors.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Images/CRotaterer.h"

namespace {

// Copies row by row, so pixel (x, y) lands at y * width + x: with width 24, (5, 2) is entry 53.
std::vector<uint32_t> Read(CImage& image)
{
    std::vector<uint32_t> out;
    CImNav nav(&image);
    for (int32_t y = 0; y < nav.mHeight; ++y)
        for (int32_t x = 0; x < nav.mWidth; ++x)
            out.push_back(nav.Row(y)[x]);
    return out;
}

// The composite form lays each sample of the replacing form over the destination
// with the layer mix's Over: transparent samples around the source leave it as it was.
TEST(RotateImageOver, CompositeIsOverOfTheReplacedSamples)
{
    std::mt19937 random(3);
    CImage source(9, 7);
    {
        CImNav nav(&source);
        // Where x + y is a multiple of 3 the top byte is cleared but the colour bits stay random,
        // so transparent pixels carry colour that must not reach the composite.
        for (int32_t y = 0; y < 7; ++y)
            for (int32_t x = 0; x < 9; ++x)
                nav.Row(y)[x] = (x + y) % 3 == 0 ? (random() & 0x00FFFFFFu) : random();
    }
    CImage background(24, 20), samples(24, 20), composite(24, 20);
    {
        CImNav nav(&background);
        for (int32_t y = 0; y < 20; ++y)
            for (int32_t x = 0; x < 24; ++x)
                nav.Row(y)[x] = random();
    }
    // Serves both as the starting contents of composite and as the destination operand of the
    // expected blend.
    const std::vector<uint32_t> before = Read(background);
    {
        CImNav nav(&composite);
        for (int32_t y = 0; y < 20; ++y)
            for (int32_t x = 0; x < 24; ++x)
                nav.Row(y)[x] = before[size_t(y * 24 + x)];
    }
    fCRect outReplace, outComposite;
    ASSERT_EQ(RotateImage(&samples, &source, 0.6f, 1.3f, 0.45f, 0.55f, outReplace, 0), kNoErr);
    ASSERT_EQ(RotateImageCopy(&composite, &source, 0.6f, 1.3f, 0.45f, 0.55f, outComposite, CLayerMix::Over),
              kNoErr);
    EXPECT_EQ(outReplace, outComposite);

    const std::vector<uint32_t> sampled = Read(samples), laid = Read(composite);
    int32_t unchanged = 0;
    for (int32_t y = outReplace.top; y < outReplace.bottom; ++y)
        for (int32_t x = outReplace.left; x < outReplace.right; ++x) {
            const size_t i = size_t(y * 24 + x);
            EXPECT_EQ(laid[i], uint32_t(CLayerMix::Over(sampled[i], before[i]))) << x << "," << y;
            if ((sampled[i] >> 24) == 0) {
                EXPECT_EQ(laid[i], before[i]);
                ++unchanged;
            }
        }
    // Without a transparent sample the check for unchanged pixels would never have run.
    EXPECT_GT(unchanged, 0);
}

} // namespace
