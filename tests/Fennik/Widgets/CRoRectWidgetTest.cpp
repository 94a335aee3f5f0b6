#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

#include "Fennik/Images/CImage.h"
#include "Fennik/Widgets/CRoRectWidget.h"
#include "Fennik/Widgets/WidgetImagePixels.h"
#include "platform/Alert.h"
#include "tests/Fennik/Widgets/GeneratedWidgetTestSupport.h"
#include "tests/Fennik/Widgets/WidgetDataSupport.h"
#include "tests/Fennik/Widgets/WidgetTestSupport.h"

namespace {

class CRoRectWidgetTest : public ::testing::Test
{
protected:
    // Pixel (x, y) of the generated picture, read through a plain copy when compressed.
    uint32_t At(int32_t x, int32_t y)
    {
        CImage* image = widget.Image();
        if (!image)
            return 0;
        if (!image->IsCompressed())
            return PixelAt(image, x, y);
        CImage plain(image->GetWidth(), image->GetHeight());
        EXPECT_EQ(RenderWidgetImage(image, fCRect(0, 0, plain.GetWidth(), plain.GetHeight()), &plain, 255, 1),
                  kNoErr);
        return PixelAt(&plain, x, y);
    }

    WidgetTestApp app;
    CRoRectWidget widget;
};

constexpr uint32_t F = 0xFFFFFFFFu, B = 0xFF000000u;

} // namespace

TEST_F(CRoRectWidgetTest, DefaultShapeIsWhiteWithRoundedCorners)
{
    EXPECT_EQ(widget.TypeID(), FourCC("rrwg"));
    EXPECT_EQ(widget.Radius(), 20.0f);
    EXPECT_EQ(widget.CornerFlags(), 0xFu);
    EXPECT_EQ(widget.BorderColour(), CPixel(B));
    ASSERT_EQ(widget.SetSize(60, 50, 0), kNoErr);
    ASSERT_NE(widget.Image(), nullptr);
    EXPECT_EQ(widget.Compressed(), 1);
    EXPECT_EQ(At(30, 25), F);
    EXPECT_EQ(At(30, 0), F);
    EXPECT_EQ(At(0, 25), F);
    for (auto [x, y] : {std::pair{0, 0}, {59, 0}, {0, 49}, {59, 49}, {3, 3}})
        EXPECT_EQ(At(x, y), 0u) << x << "," << y;
    // The arc is anti-aliased: partial alphas along it, the colour staying white.
    int32_t partial = 0;
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 20; ++x) {
            const uint32_t p = At(x, y), a = p >> 24;
            partial += a > 0 && a < 255;
            if (a) {
                EXPECT_EQ(p & 0xFFFFFF, 0xFFFFFFu);
            }
        }
    EXPECT_GE(partial, 20);
    // Pixel (6, 5): d² = 14² + 15², c = round((21 - √421) × 255), alpha (0xFFFFFF × (c + 1)) >> 24.
    const uint32_t c = uint32_t(RoundHalfAway((21.0f - std::sqrt(421.0f)) * 255.0f));
    EXPECT_EQ(At(6, 5) >> 24, (0xFFFFFFu * (c + 1)) >> 24);
    // Symmetric corners.
    for (int32_t i = 0; i < 20; ++i)
        EXPECT_EQ(At(i, 7), At(59 - i, 49 - 7)) << i;
    // One corner cleared keeps its square.
    ASSERT_EQ(widget.ClearCornerFlags(kCornerTopLeft, 1, 0), kNoErr);
    EXPECT_EQ(At(0, 0), F);
    EXPECT_EQ(At(59, 0), 0u);
}

TEST_F(CRoRectWidgetTest, BorderOfOneAndAHalf)
{
    ASSERT_EQ(widget.SetRadius(0.0f, 0, 0), kNoErr);
    ASSERT_EQ(widget.SetBorderWidth(1.5f, 0, 0), kNoErr);
    ASSERT_EQ(widget.SetSize(20, 10, 0), kNoErr);
    EXPECT_EQ(widget.Compressed(), 0); // radius 0: plain and uncompressed
    const uint32_t half = MixPremultiplied(F, B, 128);
    const uint32_t corner = MixPremultiplied(half, B, 128);
    for (int32_t x = 0; x < 20; ++x) {
        EXPECT_EQ(At(x, 0), B) << x;
        EXPECT_EQ(At(x, 9), B) << x;
    }
    for (int32_t y = 0; y < 10; ++y) {
        EXPECT_EQ(At(0, y), B) << y;
        EXPECT_EQ(At(19, y), B) << y;
    }
    for (int32_t y = 2; y <= 7; ++y) {
        EXPECT_EQ(At(1, y), half) << y;
        EXPECT_EQ(At(18, y), half) << y;
        EXPECT_EQ(At(10, y), F) << y;
    }
    EXPECT_EQ(At(10, 1), half);
    EXPECT_EQ(At(10, 8), half);
    // The side pixels of the first and last inner rows mix the mixed row again.
    EXPECT_EQ(At(1, 1), corner);
    EXPECT_EQ(At(18, 8), corner);
}

TEST_F(CRoRectWidgetTest, TitleBandKeepsItsColourInsideTheCorner)
{
    ASSERT_EQ(widget.SetRadius(6.0f, 0, 0), kNoErr);
    ASSERT_EQ(widget.SetTitleBarHeight(5.0f, 0, 0), kNoErr);
    ASSERT_EQ(widget.SetBorderColour(CPixel(0xFF3050A0u), 0, 0), kNoErr);
    ASSERT_EQ(widget.SetSize(40, 30, 0), kNoErr);
    EXPECT_EQ(At(20, 0), 0xFF3050A0u);
    EXPECT_EQ(At(20, 4), 0xFF3050A0u);
    EXPECT_EQ(At(20, 5), F); // the band's fraction is 0: Mix(F, B, 0)
    for (int32_t x = 0; x < 6; ++x)
        if (const uint32_t p = At(x, 2); p >> 24) {
            EXPECT_EQ(p & 0xFFFFFF, 0x3050A0u) << x;
        }
    // Radius 0 or no flags: plain band, uncompressed.
    ASSERT_EQ(widget.SetCornerFlags(0, 1, 0), kNoErr);
    EXPECT_EQ(widget.Compressed(), 0);
    EXPECT_EQ(At(0, 0), 0xFF3050A0u);
}

// A widget smaller than twice the radius: the corner squares meet, nothing leaves the image.
TEST_F(CRoRectWidgetTest, SmallWidgetsAndBorderRings)
{
    for (auto [w, h, r, bw] : {std::tuple{6, 4, 20.0f, 0.0f},
                               {1, 1, 5.0f, 2.0f},
                               {8, 8, 3.0f, 1.0f},
                               {30, 30, 10.0f, 2.5f},
                               {3, 9, 2.0f, 9.0f}}) {
        CRoRectWidget w2;
        ASSERT_EQ(w2.SetRadius(r, 0, 0), kNoErr);
        ASSERT_EQ(w2.SetBorderWidth(bw, 0, 0), kNoErr);
        ASSERT_EQ(w2.SetSize(w, h, 0), kNoErr);
        ASSERT_NE(w2.Image(), nullptr);
    }
    // A ring: at the middle of the left edge the border, past it the fill.
    ASSERT_EQ(widget.SetRadius(10.0f, 0, 0), kNoErr);
    ASSERT_EQ(widget.SetBorderWidth(2.0f, 0, 0), kNoErr);
    ASSERT_EQ(widget.SetSize(40, 40, 0), kNoErr);
    EXPECT_EQ(At(0, 20), B);
    EXPECT_EQ(At(1, 20), B);
    EXPECT_EQ(At(20, 20), F);
    // Along the diagonal of the corner: transparent, then border, then fill.
    EXPECT_EQ(At(1, 1), 0u);
    EXPECT_EQ(At(3, 3), B);
    EXPECT_EQ(At(9, 9), F);
}

TEST_F(CRoRectWidgetTest, SettersWithoutRebuildKeepThePicture)
{
    ASSERT_EQ(widget.SetSize(30, 30, 0), kNoErr);
    CImage* before = widget.Image();
    ASSERT_EQ(widget.SetFillColour(CPixel(0xFF102030u), 0, 0), kNoErr);
    EXPECT_EQ(widget.Image(), before);
    EXPECT_EQ(At(15, 15), F);
    ASSERT_EQ(widget.SetFillColour(CPixel(0xFF102030u), 1, 0), kNoErr);
    EXPECT_EQ(At(15, 15), 0xFF102030u);
    // The picture cannot be replaced from outside.
    CImage other(30, 30);
    EXPECT_EQ(widget.SetImage(&other, 0, 0), kNoErr);
    EXPECT_NE(widget.Image(), &other);
}

TEST_F(CRoRectWidgetTest, RenderDrawsThePicture)
{
    ASSERT_EQ(widget.SetSize(50, 40, 0), kNoErr);
    ASSERT_EQ(widget.Compressed(), 1);
    CImage target(50, 40);
    CImNav(&target, nullptr).Fill(CPixel(0xFF2060A0u));
    ASSERT_EQ(widget.Render(fCRect(0, 0, 50, 40), &target, 255), kNoErr);
    EXPECT_EQ(PixelAt(&target, 25, 20), F);
    EXPECT_EQ(PixelAt(&target, 0, 0), 0xFF2060A0u);
    // Half opacity mixes by weight 128 through the hook.
    CImNav(&target, nullptr).Fill(CPixel(0xFF000000u));
    ASSERT_EQ(widget.Render(fCRect(10, 10, 30, 30), &target, 127), kNoErr);
    CPixel expected(0xFF000000u);
    MixPixelWeighted(expected, 127, CPixel(F));
    EXPECT_EQ(PixelAt(&target, 20, 20), uint32_t(expected));
    EXPECT_EQ(PixelAt(&target, 5, 20), 0xFF000000u);
}

TEST_F(CRoRectWidgetTest, ReadsItsTags)
{
    platform::SetAlertHook([](std::u16string_view, std::u16string_view, void*) {}, nullptr);
    ASSERT_EQ(ReadBlock(widget, DataBlock()
                                    .FloatItem("rrad", 7.5f)
                                    .FloatItem("rbwd", 1.25f)
                                    .FloatItem("rtbh", 12.0f)
                                    .LongItem("rbcl", int32_t(0xFF405060))
                                    .LongItem("rctl", 0)
                                    .LongItem("rctr", 1)
                                    .LongItem("rcbl", 3)
                                    .LongItem("colr", int32_t(0xFFEEDDCC))
                                    .Tag("ttrt")
                                    .Framed()),
              kNoErr);
    EXPECT_EQ(widget.Radius(), 7.5f);
    EXPECT_EQ(widget.BorderWidth(), 1.25f);
    EXPECT_EQ(widget.TitleBarHeight(), 12.0f);
    EXPECT_EQ(widget.BorderColour(), CPixel(0xFF405060u));
    EXPECT_EQ(widget.CornerFlags(), kCornerTopRight | kCornerBottomRight);
    EXPECT_EQ(widget.GetColour(), CPixel(0xFFEEDDCCu));
    EXPECT_EQ(widget.Image(), nullptr); // built when the widget is next sized
    // The image widget's own tags are not taken here.
    EXPECT_NE(ReadBlock(widget, DataBlock().LongItem("imlx", 1).Tag("ttrt").Framed()), kNoErr);
    platform::SetAlertHook(nullptr, nullptr);
}
