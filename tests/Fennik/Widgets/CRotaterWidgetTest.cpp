/*
 * Checks a widget that draws a source image turned and scaled about its centre into a picture of
 * its own size. Setting the size builds the picture, and Render rebuilds it first when the dirty
 * flag is set, then draws it. The tests write angle and scale straight into the fields, so this
 * must happen before a build or be followed by setting the flag by hand.
 */
#include <gtest/gtest.h>

#include "Fennik/Core/PixelHelpers.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Widgets/CRotaterWidget.h"
#include "tests/Fennik/Widgets/GeneratedWidgetTestSupport.h"
#include "tests/Fennik/Widgets/WidgetTestSupport.h"

namespace {

class CRotaterWidgetTest : public ::testing::Test
{
protected:
    uint32_t D(int32_t x, int32_t y) { return PixelAt(widget.Image(), x, y); }

    WidgetTestApp app;
    CRotaterWidget widget;
};

// The bounds of the pixels with alpha.
fCRect Visible(CImage* image)
{
    CImNav nav(image, nullptr);
    // Starts inside out, so the first visible pixel sets all four sides. Right and bottom are
    // exclusive. An image without visible pixels returns this inverted rect.
    fCRect r(nav.mWidth, nav.mHeight, 0, 0);
    for (int32_t y = 0; y < nav.mHeight; ++y)
        for (int32_t x = 0; x < nav.mWidth; ++x)
            if (nav.Row(y)[x].GetAlpha())
                r = fCRect(std::min(r.left, x), std::min(r.top, y), std::max(r.right, x + 1),
                           std::max(r.bottom, y + 1));
    return r;
}

} // namespace

TEST_F(CRotaterWidgetTest, AngleZeroSamplesHalfAPixelLeft)
{
    EXPECT_EQ(widget.TypeID(), FourCC("rtwg"));
    EXPECT_EQ(widget.mDirty, 1);
    CImage* source = MakeRamp(40, 20);
    ASSERT_EQ(widget.SetSourceImage(source, 0), kNoErr);
    ASSERT_EQ(widget.SetSize(40, 30, 0), kNoErr);
    EXPECT_EQ(widget.mDirty, 0);
    // Centred vertically: source row y lands at y + 5, sampled half a pixel up and left.
    for (int32_t x = 1; x < 40; ++x) {
        CPixel top, bottom, expected;
        LerpPixel(top, PixelAt(source, x - 1, 9), PixelAt(source, x, 9), 128);
        LerpPixel(bottom, PixelAt(source, x - 1, 10), PixelAt(source, x, 10), 128);
        LerpPixel(expected, top, bottom, 128);
        EXPECT_EQ(D(x, 15), uint32_t(expected)) << x;
    }
    EXPECT_EQ(D(20, 2), 0u);
    EXPECT_EQ(D(20, 27), 0u);
}

TEST_F(CRotaterWidgetTest, QuarterTurnSwapsTheExtents)
{
    ASSERT_EQ(widget.SetSourceImage(MakeRamp(40, 20), 0), kNoErr);
    ASSERT_EQ(widget.SetSize(40, 60, 0), kNoErr);
    const fCRect flat = Visible(widget.Image());
    widget.mAngle = 1.5707964f;
    // Writing the angle to the field marks nothing as changed. Without this, Render would draw the
    // old, unturned picture.
    widget.mDirty = 1;
    CImage target(40, 60);
    ASSERT_EQ(widget.Render(fCRect(0, 0, 40, 60), &target, 255), kNoErr);
    EXPECT_EQ(widget.mDirty, 0);
    const fCRect turned = Visible(widget.Image());
    EXPECT_NEAR(turned.Width(), flat.Height(), 1);
    EXPECT_NEAR(turned.Height(), flat.Width(), 1);
    // Clockwise: the source's left (dark red) edge ends at the top.
    EXPECT_LT((D(20, turned.top + 2) >> 16) & 0xFF, (D(20, turned.bottom - 3) >> 16) & 0xFF);
    EXPECT_EQ(PixelAt(&target, 20, 30), D(20, 30));
}

// A one-pixel checkerboard read at a quarter of its size: the pyramid's level 2
// averages it to grey where direct sampling would alias to black or white.
TEST_F(CRotaterWidgetTest, StrongReductionReadsThePyramid)
{
    auto* source = new CImage(64, 64);
    CImNav nav(source, nullptr);
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x)
            nav.Row(y)[x] = CPixel(((x + y) & 1) ? 0xFFFFFFFFu : 0xFF000000u);
    // Finish the pixel access before the widget takes the source and builds its pyramid from it.
    nav.Release();
    ASSERT_EQ(widget.SetSourceImage(source, 0), kNoErr);
    ASSERT_GE(widget.GetPyramid().GetLevelCount(), 2);
    // Set before the size, because SetSize builds the picture with the scale it finds.
    widget.mScale = 0.25f;
    ASSERT_EQ(widget.SetSize(64, 64, 0), kNoErr);
    const fCRect r = Visible(widget.Image());
    EXPECT_NEAR(r.Width(), 16, 1);
    // The reduced image is 16 wide and centred, about columns 24 to 39. Staying two columns inside
    // avoids its blended edges.
    for (int32_t x = 26; x < 38; ++x) {
        const uint32_t g = (D(x, 32) >> 8) & 0xFF;
        EXPECT_GT(g, 100u) << x;
        EXPECT_LT(g, 156u) << x;
    }
}

TEST_F(CRotaterWidgetTest, ZeroSizesDrawNothing)
{
    ASSERT_EQ(widget.SetSize(0, 0, 0), kNoErr);
    ASSERT_EQ(widget.SetSourceImage(MakeRamp(10, 10), 0), kNoErr);
    CImage target(8, 8);
    EXPECT_EQ(widget.Render(fCRect(0, 0, 8, 8), &target, 255), kNoErr);
    // With no area there is nothing to build, so the flag stays set and a later real size still
    // gets its picture.
    EXPECT_EQ(widget.mDirty, 1);
    EXPECT_EQ(widget.SetSourceImage(nullptr, 0), kErrBadParam);
    // A source without pixels: nothing drawn, no error.
    CRotaterWidget other;
    ASSERT_EQ(other.SetSourceImage(new CImage, 0), kNoErr);
    ASSERT_EQ(other.SetSize(20, 20, 0), kNoErr);
    EXPECT_EQ(other.Render(fCRect(0, 0, 8, 8), &target, 255), kNoErr);
    EXPECT_EQ(CountVisible(other.Image()), 0);
}
