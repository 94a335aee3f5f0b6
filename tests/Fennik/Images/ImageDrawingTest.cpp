/*
 * Draws tiny images of 32, 8 and 16 bits into offscreen windows of a known colour and reads single
 * pixels back, checking blending, clipping and placement by exact values.
 */
#include <gtest/gtest.h>

#include "Fennik/Core/fErrors.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "platform/ImageDrawing.h"

TEST(ImageDrawing, ColourPixelsCompositeByTheirStraightAlpha)
{
    CImage image(2, 1);
    CImNav nav(&image);
    nav.Row(0)[0] = CPixel(0xFF102030u);
    nav.Row(0)[1] = CPixel(0x80FF0000u); // half-covering red
    platform::OffscreenImage window(4, 3, 0xFFFFFFFFu);
    EXPECT_EQ(image.DrawToWindow(&window, fCRect(0, 0, 2, 1), fCPoint(1, 2)), kNoErr);
    EXPECT_EQ(window.PixelAt(1, 2), 0xFF102030u);
    // Alpha 0x80 is 128 of 255, so white leaves 255 * 127 / 255 = 127 in green and blue, while red
    // gets 128 + 127 = 255; the tolerance of 1 allows for rounding.
    const uint32_t blended = window.PixelAt(2, 2);
    EXPECT_EQ(blended >> 24, 0xFFu);
    EXPECT_EQ(blended >> 16 & 0xFF, 0xFFu);
    EXPECT_NEAR(int(blended >> 8 & 0xFF), 0x7F, 1); // white half covered by red
    EXPECT_NEAR(int(blended & 0xFF), 0x7F, 1);
    EXPECT_EQ(window.PixelAt(0, 2), 0xFFFFFFFFu);
    EXPECT_EQ(window.PixelAt(1, 1), 0xFFFFFFFFu);
}

TEST(ImageDrawing, SourceIsClippedToTheImageWithoutShifting)
{
    CImage image(3, 3);
    CImNav nav(&image);
    // Each pixel holds its own number from 1 to 9, so a shifted copy shows: (1, 1) holds 5 and (2,
    // 2) holds 9.
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 3; ++x)
            nav.Row(y)[x] = CPixel(0xFF000000u | uint32_t(y * 3 + x + 1));
    platform::OffscreenImage window(6, 6, 0xFF000000u);
    // Partly outside: the part from (1, 1) lands at the destination point itself.
    EXPECT_EQ(image.DrawToWindow(&window, fCRect(1, 1, 10, 10), fCPoint(2, 2)), kNoErr);
    EXPECT_EQ(window.PixelAt(2, 2), 0xFF000005u);
    EXPECT_EQ(window.PixelAt(3, 3), 0xFF000009u);
    EXPECT_EQ(window.PixelAt(4, 4), 0xFF000000u);
    // Wholly outside, or an image without pixels: nothing is drawn.
    platform::OffscreenImage untouched(4, 4, 0xFF0000FFu);
    // The columns are 0 to 2, so a source starting at 3 leaves nothing after clipping, which
    // counts as success.
    EXPECT_EQ(image.DrawToWindow(&untouched, fCRect(3, 0, 8, 3), fCPoint(0, 0)), kNoErr);
    CImage empty;
    EXPECT_EQ(empty.DrawToWindow(&untouched, fCRect(0, 0, 4, 4), fCPoint(0, 0)), kNoErr);
    EXPECT_EQ(image.DrawToWindow(nullptr, fCRect(0, 0, 3, 3), fCPoint(0, 0)), kNoErr);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(untouched.PixelAt(x, y), 0xFF0000FFu);
}

TEST(ImageDrawing, GreyImagesDrawOpaqueAndSixteenBitAsGreyWithAlpha)
{
    CImage8 grey(1, 1);
    CImNav8(&grey).Row(0)[0] = 0x40;
    platform::OffscreenImage window(2, 1, 0xFFFFFFFFu);
    grey.DrawToWindow(&window, fCRect(0, 0, 1, 1), fCPoint(0, 0));
    EXPECT_EQ(window.PixelAt(0, 0), 0xFF404040u);

    CImage16 deep(1, 1);
    CImNav16(&deep).Row(0)[0] = 0x8040; // alpha 0x80 over premultiplied grey 0x40
    platform::OffscreenImage black(1, 1, 0xFF000000u);
    deep.DrawToWindow(&black, fCRect(0, 0, 1, 1), fCPoint(0, 0));
    // Premultiplied grey is added as it is: 0x40 plus nothing from black. Multiplying by alpha
    // again would give about 0x20.
    EXPECT_EQ(black.PixelAt(0, 0), 0xFF404040u);
}
