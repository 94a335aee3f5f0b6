/*
 * Checks a widget that draws a soft shadow as one colour whose alpha fades toward chosen edges.
 * The fade is kept as two lists of factors, one per row and one per column, and a pixel's alpha is
 * the opacity times both. Changing the size marks the lists as out of date, and Render rebuilds
 * them before drawing. Some tests call BuildProfiles directly to compare the factors, others
 * compare drawn pixels.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Fennik/Images/CImage.h"
#include "Fennik/Widgets/CShadWidget.h"
#include "platform/Alert.h"
#include "tests/Fennik/Widgets/GeneratedWidgetTestSupport.h"
#include "tests/Fennik/Widgets/WidgetDataSupport.h"
#include "tests/Fennik/Widgets/WidgetTestSupport.h"

namespace {

class CShadWidgetTest : public ::testing::Test
{
protected:
    WidgetTestApp app;
    CShadWidget shadow;
};

float G(float f)
{
    // The bell curve without a scale factor, so it is exactly 1 at 0 and falls to about 0.0022 at
    // 3.5, where the fade ends.
    return std::exp(-(f * f) / 2.0f);
}

// The drawn alpha: round(o × row factor × column factor).
uint32_t Expected(int32_t o, float v, float h)
{
    return uint32_t(std::lround(float(o) * v * h));
}

} // namespace

TEST_F(CShadWidgetTest, DefaultFadesTowardTheBottom)
{
    EXPECT_EQ(shadow.TypeID(), FourCC("shwg"));
    EXPECT_EQ(shadow.GetColour(), CPixel(0xFF000000u));
    EXPECT_EQ(shadow.GetShadowLocation(), kShadowBottom);
    // A radius of -1 selects the automatic fade, which stretches over the whole widget.
    EXPECT_EQ(shadow.ShadowRadius(), -1.0f);
    shadow.SetSize(10, 8, 0);
    ASSERT_EQ(shadow.BuildProfiles(), kNoErr);
    const auto& v = shadow.VerticalProfile();
    const auto& h = shadow.HorizontalProfile();
    ASSERT_EQ(v.count, 8u);
    ASSERT_EQ(h.count, 10u);
    EXPECT_EQ(v.data[0], 1.0f);
    // Eight rows have seven steps between them, so the curve advances 3.5 / 7 = 0.5 a row and the
    // last row gets G(3.5). Only the bottom edge is flagged, so the columns stay at 1.
    EXPECT_NEAR(v.data[7], 0.0022f, 0.0001f);
    for (uint32_t i = 0; i < h.count; ++i)
        EXPECT_EQ(h.data[i], 1.0f);
}

TEST_F(CShadWidgetTest, ProfileTable)
{
    struct Case
    {
        uint32_t flags;
        float radius;
        int32_t width;
        std::vector<float> expected; // horizontal profile
    };
    // With radius 2 the fade is 3.5 × 2 = 7 pixels long and advances 0.5 a pixel. In the
    // five-pixel case the middle has G(0), its neighbours G(0.5) and the edges G(1), so the fade
    // is cut off long before it gets near 0.
    const float a = G(0.5f), b = G(1.0f);
    const Case cases[] = {
        {0, 2.0f, 4, {1, 1, 1, 1}},
        {kShadowRight, -1.0f, 3, {1, G(1.75f), G(3.5f)}},
        {kShadowLeft, -1.0f, 3, {G(3.5f), G(1.75f), 1}},
        {kShadowLeft | kShadowRight, -1.0f, 3, {G(-3.5f), G(0.0f), G(3.5f)}},
        // One pixel wide: the automatic profile is flat instead of dividing by zero.
        {kShadowRight, -1.0f, 1, {1}},
        {kShadowLeft | kShadowRight, -1.0f, 1, {1}},
        // Radius 0.1: e = 0.35, step 7, n = 0: flat.
        {kShadowRight, 0.1f, 3, {1, 1, 1}},
        // Radius 1/3.5: e = 1, step 3.5, one entry g(0) at the edge.
        {kShadowLeft, 1.0f / 3.5f, 3, {1, 1, 1}},
        // Both edges meeting in the middle (n = 7 > ⌈5/2⌉ = 3, step 0.5).
        {kShadowLeft | kShadowRight, 2.0f, 5, {b, a, 1, a, b}},
    };
    // One widget runs through all cases, so each build must also replace what the case before it
    // left, including a list of another length.
    for (const Case& c : cases) {
        shadow.SetShadowLocation(c.flags, 0);
        shadow.SetShadowRadius(c.radius, 0);
        shadow.SetSize(c.width, 2, 0);
        ASSERT_EQ(shadow.BuildProfiles(), kNoErr);
        const auto& h = shadow.HorizontalProfile();
        ASSERT_EQ(h.count, c.expected.size());
        for (uint32_t i = 0; i < h.count; ++i)
            EXPECT_FLOAT_EQ(h.data[i], c.expected[i])
                << "flags " << c.flags << " radius " << c.radius << " i " << i;
    }
}

TEST_F(CShadWidgetTest, RadiusTwoOnTheRightEdge)
{
    shadow.SetShadowLocation(kShadowRight, 0);
    shadow.SetShadowRadius(2.0f, 0);
    shadow.SetSize(20, 3, 0);
    ASSERT_EQ(shadow.BuildProfiles(), kNoErr);
    const auto& h = shadow.HorizontalProfile();
    // The seven fading pixels are 13 to 19. Pixel 13 starts the curve at G(0), which is still 1,
    // and pixel 19 reaches G(3), about 0.011.
    for (int32_t x = 0; x < 20; ++x)
        EXPECT_FLOAT_EQ(h.data[x], x <= 12 ? 1.0f : G(float(x - 13) * 0.5f)) << x;
}

TEST_F(CShadWidgetTest, RenderMixesTheColourByProfileAndOpacity)
{
    shadow.SetColour(CPixel(0x40204080u), 0); // the colour's own alpha is not used
    shadow.SetShadowLocation(kShadowRight, 0);
    shadow.SetShadowRadius(2.0f, 0);
    shadow.SetSize(20, 3, 0);
    CImage target(20, 3);
    CImNav(&target, nullptr).Fill(CPixel(0xFFFFFFFFu));
    ASSERT_EQ(shadow.Render(fCRect(0, 0, 20, 3), &target, 200), kNoErr);
    // Samples the flat part, its last pixel, the start of the curve, its middle and the edge. At
    // 16 the factor is G(1.5), about 0.325, so opacity 200 gives alpha 65.
    for (int32_t x : {0, 12, 13, 16, 19}) {
        const uint32_t a = Expected(200, 1.0f, x <= 12 ? 1.0f : G(float(x - 13) * 0.5f));
        CPixel expected(0xFFFFFFFFu);
        MixPixelOver(expected, CPixel((a << 24) | 0x204080u));
        EXPECT_EQ(PixelAt(&target, x, 1), uint32_t(expected)) << x;
    }
    EXPECT_EQ(shadow.ProfilesDirty(), 0);
    // No edge flagged: a flat rectangle at alpha round(o).
    shadow.SetShadowLocation(0, 0);
    CImNav(&target, nullptr).Fill(CPixel(0xFF000000u));
    ASSERT_EQ(shadow.Render(fCRect(0, 0, 20, 3), &target, 100), kNoErr);
    CPixel flat(0xFF000000u);
    // With both factors 1, the alpha is the opacity itself: 100 is 0x64.
    MixPixelOver(flat, CPixel(0x64204080u));
    EXPECT_EQ(PixelAt(&target, 5, 2), uint32_t(flat));
}

TEST_F(CShadWidgetTest, EmptyWidgetDrawsNothingAndResizeRebuilds)
{
    CImage target(4, 4);
    EXPECT_EQ(shadow.Render(fCRect(0, 0, 4, 4), &target, 255), kNoErr);
    // A widget without a size succeeds but builds no profiles, so they remain marked for the first
    // real draw.
    EXPECT_EQ(shadow.ProfilesDirty(), 1);
    EXPECT_EQ(PixelAt(&target, 0, 0), 0u);
    shadow.SetSize(4, 4, 0);
    ASSERT_EQ(shadow.Render(fCRect(0, 0, 4, 4), &target, 255), kNoErr);
    EXPECT_EQ(shadow.ProfilesDirty(), 0);
    shadow.SetSize(6, 4, 0);
    // Resizing only marks the profiles. The old ones, made for a width of 4, must not be read
    // until the next build.
    EXPECT_EQ(shadow.ProfilesDirty(), 1);
}

TEST_F(CShadWidgetTest, ReadsItsTags)
{
    // An empty hook receives alerts raised while reading. It is not tied to the fixture, so the
    // test takes it out again at the end.
    platform::SetAlertHook([](std::u16string_view, std::u16string_view, void*) {}, nullptr);
    ASSERT_EQ(ReadBlock(shadow, DataBlock()
                                    .LongItem("swst", 1)
                                    .LongItem("swsb", 0)
                                    .LongItem("swsl", 1)
                                    .LongItem("swsr", 7)
                                    .FloatItem("swrd", 2.5f)
                                    .LongItem("colr", int32_t(0xFF102030))
                                    .Tag("ttrt")
                                    .Framed()),
              kNoErr);
    // The zero for the bottom clears the edge that is flagged by default. The value 7 for the
    // right does not flag that edge, while 1 does for top and left.
    EXPECT_EQ(shadow.GetShadowLocation(), kShadowTop | kShadowLeft);
    EXPECT_EQ(shadow.ShadowRadius(), 2.5f);
    EXPECT_EQ(shadow.GetColour(), CPixel(0xFF102030u));
    // A value cut short inside the block still reads (stream semantics); a block
    // larger than the stream is refused.
    EXPECT_EQ(ReadBlock(shadow, DataBlock().LongItem("swrd", 1).Framed(99)), kErrInvalidFile);
    platform::SetAlertHook(nullptr, nullptr);
}
