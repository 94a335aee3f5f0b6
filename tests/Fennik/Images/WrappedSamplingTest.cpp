/*
 * Checks that SampleImageWrapped takes 16.16 fixed-point coordinates, wraps them at the image's
 * edges and gives zero for an image without pixels.
 */
#include "Fennik/Images/WrappedSampling.h"

#include <gtest/gtest.h>

#include "Fennik/Images/CImage.h"

TEST(WrappedSampling, SamplesAnImageAcrossItsEdges)
{
    CImage image(3, 2);
    sPixelRows rows;
    ASSERT_EQ(GetPixelRows(image, rows), kNoErr);
    ASSERT_NE(rows.pixels, nullptr);
    CPixel* pixels = const_cast<CPixel*>(rows.pixels);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x)
            pixels[y * rows.rowPixels + x] = 0xFF000000u | uint32_t(0x10 * (1 + x + 3 * y));

    CPixel out;
    SampleImageWrapped(out, image, int32_t(0xFFFF0000u), 0); // x = -1.0: the last column
    EXPECT_EQ(uint32_t(out), 0xFF000030u);
    // x = 2.5 on row 1 lies halfway between 0x60 in column 2 and 0x40 in column 0, which averages
    // to 0x50.
    SampleImageWrapped(out, image, 2 << 16 | 0x8000, 1 << 16); // between the last and first columns
    EXPECT_EQ(uint32_t(out), 0xFF000050u);
}

TEST(WrappedSampling, ImageWithoutPixelsSamplesAsZero)
{
    CImage image;
    CPixel out = 0xFFFFFFFFu;
    SampleImageWrapped(out, image, 0, 0);
    EXPECT_EQ(uint32_t(out), 0u);
}
