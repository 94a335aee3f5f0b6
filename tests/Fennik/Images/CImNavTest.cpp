/*
 * Checks the navigator, which locks an image and exposes a clipped part of its pixels as rows. The
 * tests number or fill an image, open navigators on it and read pixels back, so clipping, origin,
 * fills and alpha changes are judged by what lands in the image. Others pin the state when there
 * is nothing to lock or after Release, and the bilinear read at and beyond the edges.
 */
#include "Fennik/Images/CImNav.h"

#include <gtest/gtest.h>

#include "Fennik/Core/fErrors.h"
#include "Fennik/Images/CImage.h"
#include "tests/Fennik/Images/ImageTestSupport.h"

TEST(CImNav, ClipsRectanglesToTheImage)
{
    CImage image(4, 4);
    NumberPixels(image);
    struct Case
    {
        fCRect rect;
        fCRect clip;
    } cases[] = {
        {fCRect(-5, -5, 10, 10), fCRect(0, 0, 4, 4)}, {fCRect(1, 2, 3, 3), fCRect(1, 2, 3, 3)},
        {fCRect(-10, 0, -2, 4), fCRect(0, 0, 0, 0)}, // wholly to the left
        {fCRect(2, 1, 2, 3), fCRect(2, 1, 2, 3)},    // width 0 stays
        {fCRect(3, 3, 1, 1), fCRect(0, 0, 0, 0)},    // inverted
    };
    for (const Case& c : cases) {
        CImNav nav(&image, c.rect);
        EXPECT_TRUE(nav.IsLocked());
        EXPECT_EQ(nav.mClip, c.clip);
        EXPECT_EQ(nav.mWidth, c.clip.right - c.clip.left);
        EXPECT_EQ(nav.mHeight, c.clip.bottom - c.clip.top);
        // An empty clip still counts as locked but has no first pixel to read.
        if (nav.mWidth > 0 && nav.mHeight > 0) {
            EXPECT_EQ(uint32_t(nav.Row(0)[0]),
                      0xFF000000u | uint32_t(c.clip.top << 8) | uint32_t(c.clip.left));
        }
    }
}

TEST(CImNav, OriginShiftsTheRectangle)
{
    CImage image(30, 30);
    NumberPixels(image);
    image.SetOrigin(fCPoint(10, 20));
    CImNav nav(&image, fCRect(0, 0, 5, 5));
    // The rectangle is given relative to the origin, while the clip is in image pixels: left is 0
    // + 10 and top is 0 + 20.
    EXPECT_EQ(nav.mClip, fCRect(10, 20, 15, 25));
    EXPECT_EQ(uint32_t(nav.Row(0)[0]), 0xFF000000u | (20u << 8) | 10u);
    EXPECT_EQ(uint32_t(nav.Row(4)[4]), 0xFF000000u | (24u << 8) | 14u);
    // Without a rectangle the whole image is covered, origin or not.
    CImNav whole(&image);
    EXPECT_EQ(whole.mClip, fCRect(0, 0, 30, 30));
    EXPECT_EQ(uint32_t(whole.Row(0)[0]), 0xFF000000u);
}

TEST(CImNav, HoldsNothingWithoutPixels)
{
    CImage empty;
    CImage compressed(100, 100);
    // A flat fill makes the image worth compressing; the assertions below confirm that it really
    // was.
    CImNav(&compressed).Fill(0xFF000000u);
    ASSERT_EQ(compressed.Compress(), kNoErr);
    ASSERT_TRUE(compressed.IsCompressed());
    CImageBase* images[] = {nullptr, &empty, &compressed};
    for (CImageBase* image : images) {
        CImNav nav(image, fCRect(0, 0, 5, 5));
        EXPECT_FALSE(nav.IsLocked());
        EXPECT_EQ(nav.mBase, nullptr);
        EXPECT_EQ(nav.mWidth, 0);
    }
}

TEST(CImNav, ReleaseCanComeEarlyAndTwice)
{
    CImage image(2, 2);
    CImNav nav(&image);
    nav.Release();
    EXPECT_FALSE(nav.IsLocked());
    EXPECT_EQ(nav.mImage, nullptr);
    nav.Release();
}

TEST(CImNav, FillSetAlphaAndTransparency)
{
    CImage image(6, 6);
    CImNav(&image).Fill(0xFF112233u);
    {
        CImNav inner(&image, fCRect(1, 1, 3, 3));
        inner.SetAlpha(0);
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 2; ++x)
                EXPECT_EQ(uint32_t(inner.Row(y)[x]), 0x00112233u);
    }
    EXPECT_TRUE(CImNav(&image).HasTransparency());
    EXPECT_FALSE(CImNav(&image, fCRect(3, 0, 6, 6)).HasTransparency()); // the clear pixels lie outside
    EXPECT_FALSE(CImNav(&image, fCRect(0, 0, 0, 0)).HasTransparency());

    CImage8 grey(5, 3);
    CImNav8(&grey, fCRect(1, 0, 4, 3)).Fill(7);
    CImNav8 all(&grey);
    // The right edge is exclusive: columns 1 to 3 take the 7, while 0 and 4 keep the zeros from
    // creation.
    EXPECT_EQ(all.Row(2)[0], 0);
    EXPECT_EQ(all.Row(2)[1], 7);
    EXPECT_EQ(all.Row(2)[3], 7);
    EXPECT_EQ(all.Row(2)[4], 0);
}

TEST(CImNav, BilinearReadFadesOutPastTheEdge)
{
    CImage image(3, 3);
    CImNav nav(&image);
    nav.Fill(0xFF204080u);
    nav.Row(1)[1] = 0xFFFFFFFFu;
    CPixel out = 1;
    // Coordinates are 16.16 fixed point, so 0x10000 is one pixel. Beyond the edge only alpha
    // fades: half of 255 gives 0x7F, while the colour stays 0x204080.
    auto at = [&](int32_t x, int32_t y) { return uint32_t(*CImage::GetPixelBilinear(out, nav, x, y)); };
    EXPECT_EQ(at(-0x18000, 0), 0u);               // x = -1.5: more than a pixel out
    EXPECT_EQ(at(0x10000, 0x10000), 0xFFFFFFFFu); // exactly on a pixel
    EXPECT_EQ(at(-0x8000, 0), 0x7F204080u);       // x = -0.5: half a transparent column
    EXPECT_EQ(at(0x30000, 0), 0u);                // x = width
    EXPECT_EQ(at(0x28000, 0), 0x7F204080u);       // half past the right edge
    // Red is halfway from 0x20 to 0xFF: (32 + 255) / 2 = 143, which is 0x8F.
    EXPECT_EQ(at(0x8000, 0x10000), 0xFF8F9FBFu);  // between two opaque pixels
}
