/*
 * Checks how gradient and texture effects draw onto an image. Row blending is compared pixel by
 * pixel with a slow reference, where ReferenceBlend derives a weight from opacity and source alpha
 * and ReferenceChannel applies the mode to one colour channel. The other gradient tests attach an
 * effect to a widget, change its public fields, draw over a flat colour and read pixels back.
 * Owners that supply a shape are tested separately, because their effects hold a cached image that
 * attaching or updating refreshes.
 */
#include <gtest/gtest.h>

#include <random>

#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Widgets/CWidgetEffectGradient.h"
#include "Fennik/Widgets/CWidgetEffectTexture.h"
#include "tests/Fennik/Widgets/EffectTestSupport.h"

namespace {

// Rounds towards minus infinity, where C++ division truncates towards zero: FloorDiv(-1, 256) is
// -1, not 0. The divisor must be positive.
int32_t FloorDiv(int32_t a, int32_t b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// One channel of each blend mode, written from the mode table.
int32_t ReferenceChannel(int32_t mode, int32_t d, int32_t s, int32_t w)
{
    int32_t r = d;
    switch (mode) {
    // Multiply: d 200 with s 127 gives (200 * 128) >> 8 = 100 at full weight.
    case 1: {
        const int32_t m = (d * (s + 1)) >> 8;
        r = w == 255 ? m : d + FloorDiv(w * (m - d), 256);
        break;
    }
    // Screen, done as a multiply of the complements: d 100 and s 155 become 155 and 100, m is 61
    // and the result 194.
    case 2: {
        const int32_t dp = 255 - d, sp = 255 - s, m = (dp * (sp + 1)) >> 8;
        r = w == 255 ? 255 - m : 255 - (dp + FloorDiv(w * (m - dp), 256));
        break;
    }
    // The target, not the source, picks the half. Full weight needs its own branch because w / 256
    // never reaches one: d 100 and s 255 give t 200, but the weighted formula would stop at 199.
    case 3: {
        const int32_t t = d < 128 ? (d * (s + 1)) >> 7 : 255 - ((((255 - s) + 1) * (255 - d)) >> 7);
        r = w == 255 ? t : d + FloorDiv(w * (t - d), 256);
        break;
    }
    case 4:
        r = int32_t((int64_t(d) * 65536 + int64_t(w) * (256 - d) * (s + 1)) >> 16);
        break;
    // Even s 255 takes a little away: with any nonzero weight, a nonzero d drops by one, so 255
    // becomes 254.
    case 5:
        r = int32_t((int64_t(d) * 65536 - int64_t(w) * d * (256 - s)) >> 16);
        break;
    // The + 1 terms let this mode act at weight 0: d 128 with s 255 gives FloorDiv(-126 * 64,
    // 32768) = -1, so the result is 129.
    case 6:
        r = d - FloorDiv(((w + 1) * (128 - s) + 1) * (d - ((d * (d + 1)) >> 8)), 32768);
        break;
    }
    return std::clamp(r, 0, 255);
}

uint32_t ReferenceBlend(int32_t mode, int32_t opacity, uint32_t d, uint32_t s)
{
    // At opacity 255 the weight is exactly the source alpha. Below that, the red and green bits
    // left under the alpha can carry into it: alpha 1 at opacity 254 gives 0 or 1 depending on
    // them. The largest product, 256 * 0xFFFFFF, still fits 32 bits.
    const int32_t w = int32_t(((uint32_t(opacity) + 1) * (s >> 8)) >> 24);
    // Mode 6 must not leave early at weight 0, since its formula can still move a channel by one.
    if (mode < 0 || mode > 6 || (mode != 6 && w == 0))
        return d;
    if (mode == 0)
        return w == 255 ? (d & 0xFF000000u) | (s & 0xFFFFFFu) : Mixed(d, uint32_t(w), s);
    uint32_t out = d & 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8)
        out |= uint32_t(ReferenceChannel(mode, int32_t((d >> shift) & 0xFF), int32_t((s >> shift) & 0xFF), w))
               << shift;
    return out;
}

class GradientEffect : public ::testing::Test
{
protected:
    CWidgetEffectGradient* Attach(int32_t w, int32_t h)
    {
        owner.SetSize(w, h, 0);
        auto* effect = new CWidgetEffectGradient;
        // EXPECT rather than ASSERT, because a fatal assertion returns void and would not compile
        // in a function that returns a value.
        EXPECT_EQ(owner.AttachEffect(effect, 0, 0), kNoErr);
        return effect;
    }
    // The effect drawn over a w × h image of one colour.
    std::unique_ptr<CImage> Drawn(CWidgetEffectGradient* effect, uint32_t under = 0x80102030,
                                  int32_t opacity = 255)
    {
        auto image = std::make_unique<CImage>(owner.Width(), owner.Height());
        FillImage(*image, under);
        EXPECT_EQ(effect->Draw(fCRect(0, 0, owner.Width(), owner.Height()), image.get(), opacity), kNoErr);
        return image;
    }

    // Declared before owner, so it is constructed first and destroyed last.
    WidgetTestApp app;
    TestWidget owner;
};

} // namespace

TEST_F(GradientEffect, BlendModesFollowTheirFormulas)
{
    std::mt19937 random(35);
    std::vector<CPixel> dst(4096), src(4096);
    // Modes -1 and 7 lie just outside the valid range and must leave the row untouched.
    for (int32_t mode = -1; mode <= 7; ++mode)
        for (int32_t opacity : {0, 1, 127, 200, 254, 255}) {
            for (size_t i = 0; i < dst.size(); ++i) {
                dst[i] = random();
                src[i] = random();
                // Make the weight's ends (0 and 255) common.
                if (i % 7 == 0)
                    src[i] = uint32_t(src[i]) | 0xFF000000u;
                // Runs after the opaque case, so an index divisible by both 7 and 11 ends with
                // alpha 0.
                if (i % 11 == 0)
                    src[i] = uint32_t(src[i]) & 0x00FFFFFFu;
            }
            // The blend writes in place, so dst stays intact as the reference's input.
            std::vector<CPixel> out = dst;
            BlendEffectRow(mode, opacity, out.data(), src.data(), int32_t(out.size()));
            for (size_t i = 0; i < out.size(); ++i)
                ASSERT_EQ(uint32_t(out[i]), ReferenceBlend(mode, opacity, dst[i], src[i]))
                    << "mode " << mode << " opacity " << opacity << " d " << std::hex << uint32_t(dst[i])
                    << " s " << uint32_t(src[i]);
        }
}

TEST_F(GradientEffect, DefaultIsAVerticalRampKeepingTheTargetsAlpha)
{
    auto* effect = Attach(12, 16);
    EXPECT_EQ(effect->TypeID(), kEffectGradientTypeID);
    EXPECT_EQ(effect->GetExtent(), fCRect(0, 0, 12, 16));
    EXPECT_EQ(effect->mCachedImage, nullptr);
    auto image = Drawn(effect);
    EXPECT_EQ(Pixel(*image, 0, 0), 0x80000000u);
    for (int32_t y = 0; y < 16; ++y) {
        // Full weight replaces the colour bits, while the alpha remains the 0x80 of the fill.
        const uint32_t row = (uint32_t(effect->mGradient.GetColour(y, 16)) & 0xFFFFFFu) | 0x80000000u;
        for (int32_t x = 0; x < 12; ++x)
            ASSERT_EQ(Pixel(*image, x, y), row);
    }
    EXPECT_GT(Pixel(*image, 0, 15) & 0xFF, 0xE0u);
    // Half an angle turns it upside down.
    effect->mAngle = 0.5f;
    auto flipped = Drawn(effect);
    EXPECT_GT(Pixel(*flipped, 5, 0) & 0xFF, 0xE0u);
    EXPECT_LT(Pixel(*flipped, 5, 15) & 0xFF, 0x20u);
}

TEST_F(GradientEffect, QuarterTurnRunsFromRightToLeft)
{
    auto* effect = Attach(64, 10);
    effect->mAngle = 0.25f;
    auto image = Drawn(effect, 0xFF000000);
    EXPECT_GT(Pixel(*image, 0, 5) & 0xFF, 0xF0u);
    EXPECT_LT(Pixel(*image, 63, 5) & 0xFF, 0x10u);
    // Not strict, as neighbouring columns may share a colour.
    for (int32_t x = 1; x < 64; ++x)
        ASSERT_LE(Pixel(*image, x, 3) & 0xFF, Pixel(*image, x - 1, 3) & 0xFF);
    for (int32_t y = 1; y < 10; ++y)
        ASSERT_EQ(Pixel(*image, 20, y), Pixel(*image, 20, 0));
}

TEST_F(GradientEffect, RadialAndConical)
{
    auto* effect = Attach(20, 10);
    effect->mType = CWidgetEffectGradient::kRadial;
    effect->mGradient.BuildTable();
    auto image = Drawn(effect, 0xFF000000);
    // The centre of the 20 × 10 area takes the first table entry, and the corner, at the greatest
    // distance, the last.
    EXPECT_EQ(Pixel(*image, 10, 5), uint32_t(effect->mGradient.mTable[0]));
    EXPECT_EQ(Pixel(*image, 0, 0), uint32_t(effect->mGradient.mTable[4095]));

    // A centre far outside (damaged data) still gives table entries; the radius to the
    // farthest corner dwarfs the held distance, so the first.
    effect->mCentreX = 3e30f;
    auto far = Drawn(effect, 0xFF000000);
    EXPECT_EQ(Pixel(*far, 3, 3), uint32_t(effect->mGradient.mTable[0]));
    effect->mCentreX = 0.5f;

    effect->mType = CWidgetEffectGradient::kConical;
    auto cone = Drawn(effect, 0xFF000000);
    // A sweep: pixels on opposite sides of the centre differ, the ring is not uniform.
    EXPECT_NE(Pixel(*cone, 15, 5), Pixel(*cone, 5, 5));
    EXPECT_NE(Pixel(*cone, 10, 1), Pixel(*cone, 10, 9));
}

TEST_F(GradientEffect, OutOfRangeTypeModeAndZeroOpacityDrawNothing)
{
    auto* effect = Attach(8, 8);
    struct Case
    {
        int32_t type, mode, opacity;
    };
    // Two bad types, two bad modes, then valid settings with opacity 0, whose weight is 0.
    for (const Case& c :
         {Case{3, 0, 255}, Case{-1, 0, 255}, Case{0, 7, 255}, Case{0, -2, 255}, Case{0, 0, 0}}) {
        effect->mType = c.type;
        effect->mBlendMode = c.mode;
        auto image = Drawn(effect, 0x80102030, c.opacity);
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 8; ++x)
                ASSERT_EQ(Pixel(*image, x, y), 0x80102030u) << c.type << " " << c.mode;
    }
}

TEST_F(GradientEffect, ImageOwnersGetACachedShapedGradient)
{
    ShapeWidget shaped(16, 16, 0xFFFFFFFF);
    auto* effect = new CWidgetEffectGradient;
    ASSERT_EQ(shaped.AttachEffect(effect, 0, 0), kNoErr);
    ASSERT_NE(effect->mCachedImage, nullptr);
    EXPECT_EQ(Pixel(*effect->mCachedImage, 0, 0) >> 24, 0u);    // outside the disc
    EXPECT_EQ(Pixel(*effect->mCachedImage, 8, 8) >> 24, 0xFFu); // inside
    CImage image(16, 16);
    FillImage(image, 0xFF808080);
    ASSERT_EQ(effect->Draw(fCRect(0, 0, 16, 16), &image, 255), kNoErr);
    // The cached alpha of 0 gives weight 0 here, so the corner keeps the fill.
    EXPECT_EQ(Pixel(image, 0, 0), 0xFF808080u);
    EXPECT_NE(Pixel(image, 8, 8), 0xFF808080u);
    // Opaque blit: the plain rectangle again.
    shaped.SetOpaqueBlit(1);
    // The cached image is checked only after this update, which follows the changed blit setting.
    ASSERT_EQ(shaped.UpdateEffect(effect, 0), kNoErr);
    EXPECT_EQ(effect->mCachedImage, nullptr);
}

TEST_F(GradientEffect, TextureChangesNothing)
{
    TestWidget plain;
    plain.SetSize(10, 10, 0);
    auto* texture = new CWidgetEffectTexture;
    ASSERT_EQ(plain.AttachEffect(texture, 0, 0), kNoErr);
    EXPECT_EQ(texture->GetBlendMode(), kEffectBlendMultiply);
    EXPECT_EQ(texture->GetCachedImage(), nullptr);
    EXPECT_EQ(texture->GetExtent(), fCRect(0, 0, 10, 10));
    CImage image(10, 10);
    FillImage(image, 0xFF336699);
    ASSERT_EQ(texture->Draw(fCRect(0, 0, 10, 10), &image, 255), kNoErr);

    ShapeWidget shaped(10, 10, 0xFFFFFFFF);
    auto* cached = new CWidgetEffectTexture;
    ASSERT_EQ(shaped.AttachEffect(cached, 0, 0), kNoErr);
    ASSERT_NE(cached->GetCachedImage(), nullptr);
    EXPECT_EQ(cached->GetCachedImage()->GetWidth(), 10);
    ASSERT_EQ(cached->Draw(fCRect(0, 0, 10, 10), &image, 255), kNoErr);
    // The image is not refilled between the two draws, so this loop covers both the uncached and
    // the cached texture.
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 10; ++x)
            ASSERT_EQ(Pixel(image, x, y), 0xFF336699u);
}
