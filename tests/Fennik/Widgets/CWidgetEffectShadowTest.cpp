/*
 * Checks the shadow, glow, cut-out and border effects of a widget by attaching them to small test
 * widgets and comparing their extents, intermediate data and drawn pixels with computed values. A
 * typical test sizes an owner, attaches an effect, draws it into a one-colour canvas and works out
 * the expected pixel with the same blend helper, Mixed. The order matters: extents, profiles and
 * masks are read after the effect is attached, and pointers to built images are fetched again
 * after a setter that rebuilds them. Canvas origins link the two coordinate systems, since extents
 * are owner-local while Pixel takes image positions.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Images/CRLE.h"
#include "Fennik/Widgets/CWidgetEffectBorder.h"
#include "Fennik/Widgets/CWidgetEffectCutout.h"
#include "Fennik/Widgets/CWidgetEffectShadow.h"
#include "tests/Fennik/Widgets/EffectTestSupport.h"

namespace {

// The fixture shares only the app object and two builders; widgets, effects and canvases are local
// to each test, so no state passes from one test to the next.
class WidgetEffects : public ::testing::Test
{
protected:
    // A visible plain-drawing widget of the given size with the effect in layer 0.
    template <typename Effect>
    Effect* Attach(TestWidget& owner, int32_t width, int32_t height, Effect* effect = new Effect)
    {
        // The size comes first because extents and profiles are derived from it and the tests read
        // them straight after attaching.
        owner.SetSize(width, height, 0);
        // EXPECT rather than ASSERT, because googletest's fatal assertions return without a value
        // and so do not compile in a function that returns one.
        EXPECT_EQ(owner.AttachEffect(effect, 0, 0), kNoErr);
        return effect;
    }

    // An opaque image with origin (ox, oy), so that owner-local (0, 0) lands there.
    static std::unique_ptr<CImage> Canvas(int32_t w, int32_t h, uint32_t colour, int32_t ox, int32_t oy)
    {
        auto image = std::make_unique<CImage>(w, h);
        FillImage(*image, colour);
        // With origin (20, 20), owner-local (-7, 10) lands on image pixel (13, 30). The origin
        // must be at least as large as the effect's reach to the left and top, or that part falls
        // off the canvas.
        image->SetOrigin(fCPoint(ox, oy));
        return image;
    }

    // As a fixture member it is constructed before the test body runs and destroyed after the
    // body's local widgets are gone.
    WidgetTestApp app;
};

} // namespace

TEST_F(WidgetEffects, DefaultShadowOnAPlainWidget)
{
    TestWidget owner;
    auto* shadow = Attach<CWidgetEffectShadow>(owner, 100, 40);
    EXPECT_EQ(shadow->GetOpacity(), 200);
    EXPECT_EQ(shadow->GetColour(), CPixel(0xFF000000u));
    EXPECT_EQ(shadow->GetSpread(), 15);
    // The owner's rectangle grows by the spread of 15 on each side and then moves by the default
    // offset of 8: left is 0 - 15 + 8 = -7, right is 100 + 15 + 8 = 123, bottom is 40 + 15 + 8 =
    // 63.
    EXPECT_EQ(shadow->GetExtent(), fCRect(-7, -7, 123, 63));
    EXPECT_EQ(owner.GetDrawnBounds(), fCRect(-7, -7, 123, 63));
    const auto& h = shadow->HorizontalProfile();
    const auto& v = shadow->VerticalProfile();
    // A profile covers the owner's side plus the spread at both ends: 100 + 2 * 15 = 130, and 40 +
    // 2 * 15 = 70 for the vertical one.
    ASSERT_EQ(h.count, 130u);
    ASSERT_EQ(v.count, 70u);
    // 25-value shoulders: 1.0 from index 24 to 105, falling outward.
    EXPECT_EQ(h.data[24], 1.0f);
    EXPECT_EQ(h.data[105], 1.0f);
    EXPECT_LT(h.data[23], 1.0f);
    EXPECT_LT(h.data[106], 1.0f);
    EXPECT_EQ(h.data[0], h.data[129]);
    // The falloff is a Gaussian of the distance to the nearest full value, with the radius of 7 as
    // its sigma. Index 0 is 24 steps from index 24; index 15 is 9 steps away, which gives exp(-0.5
    // * (9 / 7)^2), about 0.44.
    EXPECT_NEAR(h.data[0], std::exp(-0.5 * std::pow(24.0 / 7.0, 2.0)), 1e-6);
    // At the widget's edge (index spread = 15) the coverage is about 0.44.
    EXPECT_NEAR(h.data[15], 0.4378f, 0.001f);
    EXPECT_NEAR(v.data[15], 0.4378f, 0.001f);
    EXPECT_EQ(shadow->GetShadowImage(), nullptr);
}

// Covers the profile lengths at which the two shoulders would overlap, and radii that leave no
// shoulder. For width 10 at radius 7 the length is 10 + 30 = 40, so only indices 19 and 20 reach
// 1; for width 9 it is 39 and only index 19 does.
TEST_F(WidgetEffects, ProfilesOfNarrowZeroAndNegativeRadii)
{
    struct Case
    {
        float radius;
        int32_t width;
        int32_t count; // profile length
        int32_t ones;  // values that are exactly 1
    };
    const Case cases[] = {
        {7.0f, 10, 40, 2},   // shoulders cut to ceil(40 / 2) = 20 meet in the middle
        {7.0f, 9, 39, 1},    // odd: one middle value
        {0.0f, 10, 10, 10},  // hard edge
        {-3.0f, 10, 10, 10}, // a negative radius counts as 0
        {0.1f, 1, 1, 1},     // one value: flat
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.radius);
        TestWidget owner;
        auto* shadow = new CWidgetEffectShadow;
        // The radius is set while the effect still has no owner, so the profiles read after
        // attaching must already reflect it.
        shadow->SetRadius(c.radius, 0);
        Attach(owner, c.width, 5, shadow);
        const auto& h = shadow->HorizontalProfile();
        ASSERT_EQ(int32_t(h.count), c.count);
        int32_t ones = 0;
        for (uint32_t i = 0; i < h.count; ++i) {
            // The falloff may get small but must not reach zero, even at the outermost index.
            EXPECT_TRUE(h.data[i] > 0.0f && h.data[i] <= 1.0f);
            ones += h.data[i] == 1.0f;
        }
        EXPECT_EQ(ones, c.ones);
    }
    // A width of one through the profile builder itself.
    CWidgetEffectShadow shadow;
    ASSERT_EQ(shadow.BuildEdgeProfiles(1, 1), kNoErr);
    EXPECT_EQ(shadow.HorizontalProfile().data[0], 1.0f);
}

// With no blur the shadow is the owner's rectangle shifted by 8, so every canvas pixel can be
// predicted: full coverage inside, untouched white outside.
TEST_F(WidgetEffects, RadiusZeroIsAHardRectangleMovedByTheOffset)
{
    for (int32_t opacity : {255, 100}) {
        SCOPED_TRACE(opacity);
        TestWidget owner;
        auto* shadow = new CWidgetEffectShadow;
        shadow->SetRadius(0.0f, 0);
        Attach(owner, 20, 10, shadow);
        EXPECT_EQ(shadow->GetExtent(), fCRect(8, 8, 28, 18));
        auto image = Canvas(40, 30, 0xFFFFFFFF, 0, 0);
        ASSERT_EQ(shadow->Draw(fCRect(0, 0, 40, 30), image.get(), opacity), kNoErr);
        // Draw scales coverage by opacity + 1 and caps it at 255: opacity 255 gives 256, cut to
        // 255, and opacity 100 gives 101. The opacity passed to Draw counts here, not the effect's
        // own default of 200.
        const uint32_t coverage = std::min(opacity + 1, 255);
        for (int32_t y = 0; y < 30; ++y)
            for (int32_t x = 0; x < 40; ++x) {
                // Right and bottom are exclusive, so column 28 and row 18 must stay white.
                const bool inside = x >= 8 && x < 28 && y >= 8 && y < 18;
                ASSERT_EQ(Pixel(*image, x, y), inside ? Mixed(0xFFFFFFFF, coverage, 0xFF000000) : 0xFFFFFFFFu)
                    << x << "," << y;
            }
    }
}

TEST_F(WidgetEffects, ShadowCoverageFollowsTheProfiles)
{
    TestWidget owner;
    auto* shadow = Attach<CWidgetEffectShadow>(owner, 100, 40);
    auto image = Canvas(160, 100, 0xFFFFFFFF, 20, 20);
    ASSERT_EQ(shadow->Draw(shadow->GetExtent(), image.get(), 255), kNoErr);
    const auto& h = shadow->HorizontalProfile();
    const auto& v = shadow->VerticalProfile();
    // Owner-local (x, y) reads profile index spread + x - offset.
    for (auto [x, y] : {std::pair{50, 20}, {-7, 10}, {0, 0}, {122, 62}, {30, 1}}) {
        // The 256 is opacity 255 plus one. The sample points reach both ends of the profiles: x =
        // -7 reads index 15 - 7 - 8 = 0, and (122, 62) reads the last indices, 129 and 69.
        const float p = 256.0f * v.data[15 + y - 8] * h.data[15 + x - 8];
        // Rounds to the nearest integer, then caps: where both profiles are 1.0, p is 256 and has
        // to become 255.
        const uint32_t a = std::min<uint32_t>(uint32_t(p + 0.5f), 255u);
        EXPECT_EQ(Pixel(*image, x + 20, y + 20), Mixed(0xFFFFFFFF, a, 0xFF000000)) << x << "," << y;
    }
    EXPECT_EQ(Pixel(*image, 50 + 20, 20 + 20), 0xFF000000u); // both profiles 1.0 at opacity 255
    EXPECT_EQ(Pixel(*image, 10, 10), 0xFFFFFFFFu);           // outside the extent
}

TEST_F(WidgetEffects, OffsetMovesTheExtentAndClipsLimitIt)
{
    TestWidget owner;
    auto* shadow = Attach<CWidgetEffectShadow>(owner, 100, 40);
    ASSERT_EQ(shadow->SetOffset(fCPoint(5, 5), 0), kNoErr);
    // Same sum as for the default offset, now with 5: 0 - 15 + 5 = -10, 100 + 15 + 5 = 120 and 40
    // + 15 + 5 = 60.
    EXPECT_EQ(shadow->GetExtent(), fCRect(-10, -10, 120, 60));

    ASSERT_EQ(shadow->SetClipInside(1, 0), kNoErr);
    EXPECT_EQ(shadow->GetExtent(), fCRect(0, 0, 100, 40));
    // Switched off again, because with the extent still cut to the owner, clipping outside would
    // leave nothing to draw.
    ASSERT_EQ(shadow->SetClipInside(0, 0), kNoErr);

    // Clip outside, rectangle mode: nothing inside the owner.
    ASSERT_EQ(shadow->SetClipOutside(1, 0), kNoErr);
    auto image = Canvas(160, 100, 0xFFFFFFFF, 20, 20);
    ASSERT_EQ(shadow->Draw(shadow->GetExtent(), image.get(), 255), kNoErr);
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 100; ++x)
            ASSERT_EQ(Pixel(*image, x + 20, y + 20), 0xFFFFFFFFu);
    // Owner-local (102, 20) lies just past the owner's right edge at 100 but within the extent,
    // which ends at 120, so shadow must show there.
    EXPECT_NE(Pixel(*image, 20 + 102, 20 + 20), 0xFFFFFFFFu);
}

// An owner with a shape gets a blurred coverage image instead of two edge profiles. The test goes
// through that image, its clipping by the owner's alpha, and the return to profiles once the owner
// counts as a rectangle.
TEST_F(WidgetEffects, ShapeModeBlursTheOwnersAlpha)
{
    ShapeWidget owner(40, 40, 0xFF3366CC);
    owner.SetVisible(1, 0);
    auto* shadow = new CWidgetEffectShadow;
    ASSERT_EQ(owner.AttachEffect(shadow, 0, 0), kNoErr);
    CRLE8* image = shadow->GetShadowImage();
    ASSERT_NE(image, nullptr);
    // The image has the same margins as the profiles, 40 + 2 * 15 = 70. The disc's centre at
    // owner-local (20, 20) is therefore at (35, 35) in it; the offset of 8 shows only in the
    // extent.
    EXPECT_EQ(image->GetWidth(), 70);
    EXPECT_EQ(image->GetHeight(), 70);
    EXPECT_EQ(shadow->GetExtent(), fCRect(-7, -7, 63, 63));
    // Strong under the disc's centre, nothing in the corner far outside.
    image->Seek(35, 35);
    EXPECT_GT(image->ReadNext(), 200);
    image->Seek(0, 0);
    EXPECT_EQ(image->ReadNext(), 0);

    // Clip outside: under the opaque disc the shadow is gone.
    ASSERT_EQ(shadow->SetClipOutside(1, 0), kNoErr);
    auto canvas = Canvas(80, 80, 0xFFFFFFFF, 10, 10);
    ASSERT_EQ(shadow->Draw(shadow->GetExtent(), canvas.get(), 255), kNoErr);
    EXPECT_EQ(Pixel(*canvas, 10 + 20, 10 + 20), 0xFFFFFFFFu);
    EXPECT_NE(Pixel(*canvas, 10 + 45, 10 + 45), 0xFFFFFFFFu);

    // An opaque-blit owner is a rectangle again.
    owner.SetOpaqueBlit(1);
    // The checks below hold after this update, which drops the blurred image and builds the
    // profiles.
    ASSERT_EQ(owner.UpdateEffect(shadow, 0), kNoErr);
    EXPECT_EQ(shadow->GetShadowImage(), nullptr);
    EXPECT_EQ(shadow->HorizontalProfile().count, 70u);
}

TEST_F(WidgetEffects, DestinationContainersGateTheShadow)
{
    TestWidget owner;
    auto* shadow = Attach<CWidgetEffectShadow>(owner, 20, 10);
    EXPECT_EQ(shadow->GetMask(), nullptr);
    ASSERT_EQ(shadow->AddDestContainer(7, 0), kNoErr);
    // Adding the same ID again is accepted and takes a second entry, so the list is 7, 7, 9 and
    // the count below is 3.
    ASSERT_EQ(shadow->AddDestContainer(7, 0), kNoErr);
    ASSERT_EQ(shadow->AddDestContainer(9, 0), kNoErr);
    EXPECT_EQ(shadow->DestContainerCount(), 3);
    EXPECT_EQ(shadow->DestContainerID(2), 9);
    // An index past the end or below zero yields 0 rather than reading outside the list.
    EXPECT_EQ(shadow->DestContainerID(3), 0);
    EXPECT_EQ(shadow->DestContainerID(-1), 0);
    CRLE8* mask = shadow->GetMask();
    ASSERT_NE(mask, nullptr);
    // The mask has the owner's own width, without the shadow's spread.
    EXPECT_EQ(mask->GetWidth(), 20);
    // Outside any container's pass nothing is drawn.
    auto image = Canvas(60, 40, 0xFFFFFFFF, 10, 10);
    ASSERT_EQ(shadow->Draw(shadow->GetExtent(), image.get(), 255), kNoErr);
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 60; ++x)
            ASSERT_EQ(Pixel(*image, x, y), 0xFFFFFFFFu);
    // One call removes both entries for 7, and 9 moves down to index 0.
    ASSERT_EQ(shadow->RemoveDestContainer(7, 0), kNoErr);
    EXPECT_EQ(shadow->DestContainerCount(), 1);
    EXPECT_EQ(shadow->DestContainerID(0), 9);
    // The rebuild keeps the mask only while containers are listed.
    ASSERT_EQ(shadow->RemoveDestContainer(9, 0), kNoErr);
    ASSERT_EQ(owner.UpdateEffect(shadow, 0), kNoErr);
    EXPECT_EQ(shadow->GetMask(), nullptr);
}

// Channels add up, and what exceeds 255 spills into the others. Pure red at amount 512 on black
// comes to 255 * 255 * 512 / 65536 = 508; the excess is 253, and half of it, 126 or 0x7E, goes to
// green and to blue. The table also covers a colour with zero alpha, an amount of 0 and a fully
// transparent destination, which becomes opaque.
TEST_F(WidgetEffects, GlowAddsAndSpillsTowardWhite)
{
    struct Case
    {
        uint32_t dst, colour, amount, expected;
    };
    const Case cases[] = {
        {0xFF000000, 0xFFFFFF00, 256, 0xFFFEFE00}, {0xFF000000, 0xFFFFFF00, 512, 0xFFFFFFFF},
        {0xFF000000, 0xFFFF0000, 512, 0xFFFF7E7E}, {0xFF000000, 0x00FFFF00, 512, 0xFF000000},
        {0x80FFFFFF, 0xFFFF0000, 512, 0x80FFFFFF}, {0x40102030, 0xFFFF0000, 0, 0x40102030},
        {0x00000000, 0xFF0000FF, 256, 0xFF0000FE}, {0xFF0000F0, 0xFF0000FF, 512, 0xFFF6F6FF},
    };
    for (const Case& c : cases) {
        CPixel p(c.dst);
        GlowAddPixel(p, CPixel(c.colour), c.amount);
        EXPECT_EQ(uint32_t(p), c.expected) << std::hex << c.dst << " " << c.colour << " " << c.amount;
    }
}

TEST_F(WidgetEffects, GlowDefaultsAndDrawing)
{
    TestWidget owner;
    auto* glow = Attach<CWidgetEffectGlow>(owner, 30, 20);
    EXPECT_EQ(glow->TypeID(), kEffectGlowTypeID);
    EXPECT_EQ(glow->GetOpacity(), 100);
    EXPECT_EQ(glow->GetColour(), CPixel(0xFFFFFF00u));
    EXPECT_EQ(glow->GetRadius(), 10.0f);
    // At radius 10 the glow reaches 22 pixels on each side and has no offset: 30 + 22 = 52 and 20
    // + 22 = 42. The canvas origin of 25 leaves room for that.
    EXPECT_EQ(glow->GetExtent(), fCRect(-22, -22, 52, 42));
    auto image = Canvas(80, 70, 0xFF000000, 25, 25);
    ASSERT_EQ(glow->Draw(glow->GetExtent(), image.get(), 255), kNoErr);
    // Amount 512 in the middle: black turns white.
    EXPECT_EQ(Pixel(*image, 25 + 15, 25 + 10), 0xFFFFFFFFu);
    ASSERT_EQ(glow->Draw(glow->GetExtent(), image.get(), 0), kNoErr);
    // Over white nothing changes; clip outside leaves the owner alone.
    auto white = Canvas(80, 70, 0xFFFFFFFF, 25, 25);
    ASSERT_EQ(glow->Draw(glow->GetExtent(), white.get(), 255), kNoErr);
    EXPECT_EQ(Pixel(*white, 30, 30), 0xFFFFFFFFu);
    glow->SetClipOutside(1, 0);
    auto grey = Canvas(80, 70, 0xFF404040, 25, 25);
    ASSERT_EQ(glow->Draw(glow->GetExtent(), grey.get(), 255), kNoErr);
    EXPECT_EQ(Pixel(*grey, 25 + 15, 25 + 10), 0xFF404040u);
    EXPECT_NE(Pixel(*grey, 25 - 2, 25 + 10), 0xFF404040u);
}

// ---- cut-out ----------------------------------------------------------------------------

namespace {

// The cut-out values of row y (or column x when column is set).
std::vector<int32_t> CutoutLine(CRLE8* image, int32_t index, bool column)
{
    std::vector<int32_t> out;
    const int32_t n = column ? image->GetHeight() : image->GetWidth();
    for (int32_t i = 0; i < n; ++i) {
        // Seeking before each read is what lets the same loop walk down a column, where the next
        // value is not the next one in the row.
        image->Seek(column ? index : i, column ? i : index);
        out.push_back(image->ReadNext());
    }
    return out;
}

// Samples a line halfway along, away from the corners, where two edges act on the same value. The
// line must not be empty.
int32_t Middle(const std::vector<int32_t>& line)
{
    return line[line.size() / 2];
}

} // namespace

TEST_F(WidgetEffects, CutoutIsStrongAlongTheTopAndLeft)
{
    TestWidget owner;
    auto* cutout = Attach<CWidgetEffectCutout>(owner, 40, 20);
    // Unlike a shadow, the cut-out stays within the owner's rectangle.
    EXPECT_EQ(cutout->GetExtent(), fCRect(0, 0, 40, 20));
    ASSERT_NE(cutout->GetOwnerMask(), nullptr);
    EXPECT_EQ(Middle(CutoutLine(cutout->GetOwnerMask(), 10, false)), 255);
    CRLE8* image = cutout->GetCutoutImage();
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->GetWidth(), 40);
    const int32_t top = Middle(CutoutLine(image, 0, false)), bottom = Middle(CutoutLine(image, 19, false));
    const int32_t left = Middle(CutoutLine(image, 0, true)), right = Middle(CutoutLine(image, 39, true));
    const int32_t centre = Middle(CutoutLine(image, 10, false));
    EXPECT_GT(top, 100);
    EXPECT_GT(left, 100);
    EXPECT_LT(bottom, 20);
    EXPECT_LT(right, 20);
    EXPECT_LT(centre, 5);

    // Offset (0, 0): an even rim.
    ASSERT_EQ(cutout->SetOffset(fCPoint(0, 0), 0), kNoErr);
    // SetOffset rebuilds the cut-out, so the earlier pointer must not be used any further.
    image = cutout->GetCutoutImage();
    EXPECT_EQ(Middle(CutoutLine(image, 0, false)), Middle(CutoutLine(image, 19, false)));
    EXPECT_EQ(Middle(CutoutLine(image, 0, true)), Middle(CutoutLine(image, 39, true)));
    EXPECT_GT(Middle(CutoutLine(image, 0, false)), 20);

    // An offset beyond the spread: columns whose source leaves the work image are 255.
    ASSERT_EQ(cutout->SetOffset(fCPoint(5, 0), 0), kNoErr);
    const auto row = CutoutLine(cutout->GetCutoutImage(), 10, false);
    EXPECT_EQ(row[0], 255);
    EXPECT_EQ(row[2], 255);
    EXPECT_LT(row[20], 255);
}

TEST_F(WidgetEffects, CutoutDrawsByItsValuesAndDetachedSetOffsetBuildsNothing)
{
    CWidgetEffectCutout detached;
    EXPECT_EQ(detached.SetOffset(fCPoint(3, 3), 0), kNoErr);
    EXPECT_EQ(detached.GetCutoutImage(), nullptr);
    detached.SetRadius(-4.0f, 0);

    TestWidget owner;
    auto* cutout = Attach<CWidgetEffectCutout>(owner, 40, 20);
    auto image = Canvas(40, 20, 0xFFFFFFFF, 0, 0);
    // Opacity 0 must leave the canvas white, which also lets the next draw use the same canvas as
    // its starting point.
    ASSERT_EQ(cutout->Draw(fCRect(0, 0, 40, 20), image.get(), 0), kNoErr);
    EXPECT_EQ(Pixel(*image, 20, 0), 0xFFFFFFFFu);
    ASSERT_EQ(cutout->Draw(fCRect(0, 0, 40, 20), image.get(), 255), kNoErr);
    const int32_t v = Middle(CutoutLine(cutout->GetCutoutImage(), 0, false));
    // At opacity 255 the factor is 256, so the shift by 8 gives back v itself. Pixel (20, 0) is
    // the very position that Middle samples in a row of 40.
    EXPECT_EQ(Pixel(*image, 20, 0), Mixed(0xFFFFFFFF, uint32_t(256 * v) >> 8, 0xFF000000));

    // A fully transparent shape gives a zero cut-out.
    ShapeWidget clear(20, 20, 0);
    auto* none = new CWidgetEffectCutout;
    ASSERT_EQ(clear.AttachEffect(none, 0, 0), kNoErr);
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x : CutoutLine(none->GetCutoutImage(), y, false))
            ASSERT_EQ(x, 0);
}

// ---- border -----------------------------------------------------------------------------

TEST_F(WidgetEffects, BorderDrawsTheFourSidesInOrder)
{
    TestWidget owner;
    auto* border = Attach<CWidgetEffectBorder>(owner, 10, 10);
    EXPECT_EQ(border->GetExtent(), fCRect(0, 0, 10, 10));
    EXPECT_EQ(border->GetOpacity(), 255);
    EXPECT_EQ(border->BorderThickness(), 0.0f);
    const uint32_t grey = 0xFF808080;
    for (int32_t opacity : {255, 127}) {
        SCOPED_TRACE(opacity);
        // The sides have base alphas of 160 (light) and 128 (dark), scaled by (opacity + 1) / 256:
        // at 127 that halves them to 80 and 64.
        const uint32_t light = opacity == 255 ? 160 : 80, dark = opacity == 255 ? 128 : 64;
        const uint32_t white = (light << 24) | 0xFFFFFF, black = dark << 24;
        auto image = Canvas(10, 10, grey, 0, 0);
        ASSERT_EQ(border->Draw(fCRect(0, 0, 10, 10), image.get(), opacity), kNoErr);
        EXPECT_EQ(Pixel(*image, 0, 5), Mixed(grey, light, white));
        EXPECT_EQ(Pixel(*image, 5, 0), Mixed(grey, light, white));
        EXPECT_EQ(Pixel(*image, 9, 5), Mixed(grey, dark, black));
        EXPECT_EQ(Pixel(*image, 5, 9), Mixed(grey, dark, black));
        // Each corner belongs to two sides and is blended twice. Blending depends on the order, so
        // the mixed corners show that the light left and top sides are drawn before the dark right
        // and bottom ones.
        EXPECT_EQ(Pixel(*image, 0, 0), Mixed(Mixed(grey, light, white), light, white));
        EXPECT_EQ(Pixel(*image, 9, 0), Mixed(Mixed(grey, light, white), dark, black));
        EXPECT_EQ(Pixel(*image, 0, 9), Mixed(Mixed(grey, light, white), dark, black));
        EXPECT_EQ(Pixel(*image, 9, 9), Mixed(Mixed(grey, dark, black), dark, black));
        EXPECT_EQ(Pixel(*image, 5, 5), grey);
    }
    // A rectangle inside the widget draws nothing.
    auto image = Canvas(10, 10, grey, 0, 0);
    // The lines are one pixel wide, in rows and columns 0 and 9, so a rectangle from 1 to 9
    // (exclusive) misses all four.
    ASSERT_EQ(border->Draw(fCRect(1, 1, 9, 9), image.get(), 255), kNoErr);
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 10; ++x)
            ASSERT_EQ(Pixel(*image, x, y), grey);
}

// Thickness and edge patterns are stored and can be read back, but drawing before and after
// setting them must give identical pixels.
TEST_F(WidgetEffects, BorderSettersStoreWithoutChangingTheLine)
{
    TestWidget owner;
    auto* border = Attach<CWidgetEffectBorder>(owner, 10, 10);
    auto before = Canvas(10, 10, 0xFF808080, 0, 0);
    ASSERT_EQ(border->Draw(fCRect(0, 0, 10, 10), before.get(), 255), kNoErr);
    ASSERT_EQ(border->SetBorderThickness(5.0f, 0), kNoErr);
    ASSERT_EQ(border->SetEdgePattern(kBorderEdgeTop | kBorderEdgeRight, 0x55555555u, 0), kNoErr);
    EXPECT_EQ(border->BorderThickness(), 5.0f);
    EXPECT_EQ(border->GetEdgePattern(kBorderEdgeTop), 0x55555555u);
    // The pattern went to the top and right edges only, so the left one still has all bits set.
    EXPECT_EQ(border->GetEdgePattern(kBorderEdgeLeft), 0xFFFFFFFFu);
    auto after = Canvas(10, 10, 0xFF808080, 0, 0);
    ASSERT_EQ(border->Draw(fCRect(0, 0, 10, 10), after.get(), 255), kNoErr);
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 10; ++x)
            ASSERT_EQ(Pixel(*after, x, y), Pixel(*before, x, y));
    // One setter covers the top and left edges together; bottom and right keep their
    // half-transparent black.
    ASSERT_EQ(border->SetTopLeftColour(CPixel(0xFF00FF00u), 0), kNoErr);
    EXPECT_EQ(border->GetEdgeColour(kBorderEdgeTop), CPixel(0xFF00FF00u));
    EXPECT_EQ(border->GetEdgeColour(kBorderEdgeLeft), CPixel(0xFF00FF00u));
    EXPECT_EQ(border->GetEdgeColour(kBorderEdgeBottom), CPixel(0x80000000u));
    EXPECT_EQ(border->GetEdgeColour(kBorderEdgeRight), CPixel(0x80000000u));
}

TEST_F(WidgetEffects, AttachRefusesEntriesOutsideTheLayer)
{
    TestWidget owner;
    owner.SetSize(10, 10, 0);
    // Lives on the stack, so a refused attach must leave no reference to it in the owner, which is
    // destroyed later. The null owner checked at the end shows that the effect was not linked
    // either.
    CWidgetEffectShadow shadow;
    for (int32_t entry : {-1, 4, 1000}) {
        EXPECT_EQ(owner.AttachEffect(&shadow, entry, 0), kErrBadParam);
        EXPECT_EQ(owner.AttachEffectLayer1(&shadow, entry, 0), kErrBadParam);
        EXPECT_EQ(owner.AttachEffectLayer2(&shadow, entry, 0), kErrBadParam);
    }
    EXPECT_EQ(shadow.GetOwner(), nullptr);
}
