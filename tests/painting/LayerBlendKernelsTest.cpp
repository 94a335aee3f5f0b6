/*
 * Checks the layer blend kernels pixel by pixel against a slower reference in 64-bit arithmetic.
 * SetBlendMode chooses kernels held in globals, Kernel runs the chosen one on a pair of pixels,
 * and RefMode predicts the answer by mixing the colour channels, allowing for destination alpha,
 * then handing the result to RefBase for the final composite. Both sides share gGammaTable, so the
 * table itself is not under test. Because the selection, the alpha combine and the dissolve seed
 * are global state, a test sets them before calling a kernel.
 */
#include "painting/layers/LayerBlendKernels.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include <gtest/gtest.h>

#include "Fennik/Compositing/PixelCompositing.h"
#include "tests/painting/PaintCellTestSupport.h"

using paintcelltest::FloorDiv;
using paintcelltest::Random;

namespace {

int64_t Clamp(int64_t v)
{
    return std::clamp<int64_t>(v, 0, 255);
}

// ---- the kernels again, written from the formulas in 64-bit arithmetic ----

int64_t Lin(uint32_t pixel, int shift)
{
    // Signed 64-bit, so that subtracting two linear values in RefBase can go negative.
    return gGammaTable.forward[(pixel >> shift) & 0xFF];
}

// Base 0 replaces the destination, base 1 composites as if the destination were opaque, and base 2
// honours the destination's alpha. The early returns give exact pixels where the rounded
// arithmetic below would drift.
uint32_t RefBase(int32_t base, uint32_t d, uint32_t s)
{
    if (base == 0)
        return s;
    // Multiplying by 257 widens a byte so that 255 lands exactly on 65535; 128 becomes 32896.
    const int64_t as = int64_t(s >> 24) * 257, ad = int64_t(d >> 24) * 257;
    if (as == 0)
        return d;
    // The weight is divided by 65536, so 65535 would leave a brighter source one linear step
    // short.
    if (as == 65535)
        return s;
    // With ad 0 the general formula divides by as + 1 rather than as, which would darken the
    // colour slightly.
    if (base == 2 && ad == 0)
        return s;
    uint32_t out = 0;
    // An opaque destination makes base 2 the same as base 1, so both take the simple interpolation
    // and return full alpha.
    if (base == 1 || ad == 65535) {
        // The product is negative where the source is darker than the destination, and plain
        // division would round it toward zero, hence FloorDiv.
        for (int shift = 16; shift >= 0; shift -= 8)
            out |=
                uint32_t(gGammaTable
                             .inverse[Lin(d, shift) + FloorDiv(as * (Lin(s, shift) - Lin(d, shift)), 65536)])
                << shift;
        return out | 0xFF000000u;
    }
    // For two alphas of 128: 32896 × 32640 >> 16 is 16383, and 65535 - (32639 × 32639 >> 16) is
    // 49280. The weights 32896 + 16383 stay just under that divisor, which cannot be zero because
    // as is nonzero here.
    const int64_t wd = (ad * (65536 - as)) >> 16;
    const int64_t aout = 65535 - (((65535 - ad) * (65535 - as)) >> 16);
    for (int shift = 16; shift >= 0; shift -= 8)
        out |= uint32_t(gGammaTable.inverse[(as * Lin(s, shift) + wd * Lin(d, shift)) / aout]) << shift;
    return out | (uint32_t(aout >> 8) << 24);
}

int64_t RefChannel(int32_t mode, int64_t s, int64_t d)
{
    switch (mode) {
    case 1:
        return std::min(s, d);
    case 2:
        return std::max(s, d);
    case 7:
    case 25:
        return (s * d) / 256;
    case 8:
    case 23:
        return 255 - ((255 - s) * (255 - d)) / 256;
    case 10:
        // Modes 10 and 11 use the same two formulas, but 10 picks the half by the destination and
        // 11 by the source. In mode 11 a source of 127 or 128 returns d unchanged.
        return d > 127 ? 255 - ((256 - s) * (255 - d)) / 128 : (d * (s + 1)) / 128;
    case 11:
        return s > 127 ? 255 - ((256 - s) * (255 - d)) / 128 : ((s + 1) * d) / 128;
    case 12:
        // A source above 128 makes the product negative, so rounding direction matters: d 128 and
        // s 255 give 64 × -127 / 128, floored to -64, and a result of 192.
        return (d - FloorDiv((d - (d * (d + 1)) / 256) * (128 - s), 128)) & 255;
    case 13:
        return std::abs(s - d);
    case 14:
        return (s + d - (s * d) / 128) & 255;
    case 15:
        // The test for 255 comes first because it would make the divisor zero; mode 16 guards s 0
        // likewise.
        return s == 255 ? 255 : std::min<int64_t>(d * 256 / (255 - s), 255);
    case 16:
        return s == 0 ? 0 : std::max<int64_t>(255 - (255 - d) * 256 / s, 0);
    case 17:
    case 24:
        return Clamp(d + s - 255);
    case 18:
        return std::min<int64_t>(d + s, 255);
    case 19:
        if (s > 127)
            return s == 255 ? 255 : Clamp(d * 128 / (255 - s));
        return s == 0 ? 0 : Clamp(255 - (255 - d) * 128 / s);
    case 20:
        return Clamp(d + 2 * s - 255);
    case 21:
        return 2 * s > 254 ? std::max(d, 2 * s - 255) : std::min(d, 2 * s);
    case 22:
        // A hard threshold: with s 100, a destination of 155 gives 255 and 154 gives 0.
        return 255 - d <= s ? 255 : 0;
    default:
        // Modes 3, 4, 5, 6 and 9 have no formula here, so the separable test leaves them out of
        // its list.
        return -1;
    }
}

uint32_t RefMode(int32_t mode, int32_t base, uint32_t d, uint32_t s)
{
    // These returns precede the base, so even base 0 keeps the destination under a transparent
    // source, unlike mode 0.
    if ((s >> 24) == 0)
        return d;
    if ((d >> 24) == 0)
        return s;
    uint32_t m = s & 0xFF000000u;
    for (int shift = 16; shift >= 0; shift -= 8)
        m |= uint32_t(RefChannel(mode, (s >> shift) & 255, (d >> shift) & 255)) << shift;
    const uint32_t da = d >> 24;
    // The thinner the destination, the more the mixed colour falls back to the plain source: alpha
    // 128 gives weight 128 of 256, alpha 1 gives 255. An opaque destination skips this, since
    // weight 1 could still shift a channel.
    if (da < 255)
        m = PackedLerp(m, s, 256 - da);
    return RefBase(base, d, m);
}

uint32_t Kernel(CPixel d, CPixel s)
{
    CPixel out;
    BlendPixelWithCurrentMode(out, d, s, gGammaTable);
    return out;
}

class BlendKernels : public testing::Test
{
protected:
    void SetUp() override { ResetBlendKernels(); }
    void TearDown() override { ResetBlendKernels(); }
};

} // namespace

TEST_F(BlendKernels, SeparableModesMatchTheFormulas)
{
    Random random(2);
    const int32_t modes[] = {1, 2, 7, 8, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25};
    for (int32_t mode : modes)
        for (int32_t base = 0; base < 3; ++base) {
            SetBlendMode(mode, base);
            for (int32_t i = 0; i < 4000; ++i) {
                uint32_t d = random.Next(), s = random.Next();
                // Random alpha is 255 about once in 256 pairs, so the opaque branches are forced
                // often enough to be exercised.
                if (i % 4 == 0)
                    d |= 0xFF000000u;
                if (i % 8 == 1)
                    s |= 0xFF000000u;
                ASSERT_EQ(Kernel(d, s), RefMode(mode, base, d, s))
                    << "mode " << mode << " base " << base << " d " << std::hex << d << " s " << s;
            }
        }
}

TEST_F(BlendKernels, BaseKindsAndTheirExamples)
{
    Random random(8);
    for (int32_t base = 0; base < 3; ++base) {
        SetBlendMode(0, base);
        for (int32_t i = 0; i < 20000; ++i) {
            uint32_t d = random.Next(), s = random.Next();
            // The parity of i picks opaque or transparent. Multiples of 35 force both pixels to
            // the same extreme: both opaque at 35, both transparent at 70.
            if (i % 5 == 0)
                d = (d & 0x00FFFFFFu) | (i % 2 ? 0xFF000000u : 0u);
            if (i % 7 == 0)
                s = (s & 0x00FFFFFFu) | (i % 2 ? 0xFF000000u : 0u);
            ASSERT_EQ(Kernel(d, s), RefBase(base, d, s)) << base;
        }
    }
    // Source alpha 128 over destination alpha 128: Wd 16383, Aout 49280, alpha 192.
    SetBlendMode(26, 2);
    EXPECT_EQ(Kernel(0x80FFFFFFu, 0x80000000u) >> 24, 192u);
    EXPECT_EQ(Kernel(0x80FFFFFFu, 0x80000000u), RefBase(2, 0x80FFFFFFu, 0x80000000u));
    // Mode 7 of opaque white over opaque white: 255 × 255 >> 8.
    SetBlendMode(7, 2);
    EXPECT_EQ(Kernel(0xFFFFFFFFu, 0xFFFFFFFFu), 0xFFFEFEFEu);
    // Mode 0: the base itself, so a transparent source replaces with base 0 and a
    // transparent destination is the opaque base-1 composite.
    SetBlendMode(0, 0);
    EXPECT_EQ(Kernel(0xFF123456u, 0x00ABCDEFu), 0x00ABCDEFu);
    SetBlendMode(0, 1);
    EXPECT_EQ(Kernel(0x00123456u, 0x80ABCDEFu) >> 24, 255u);
}

TEST_F(BlendKernels, SelectionKeepsWhatItIsNotGiven)
{
    SetBlendMode(0, 0);
    const BlendKernel replace = gBlendBaseKernel;
    // An unknown base leaves the base kernel alone, yet the mode is still taken.
    SetBlendMode(5, 7);
    EXPECT_EQ(gBlendBaseKernel, replace);
    const BlendKernel mode5 = gBlendModeKernel;
    EXPECT_NE(mode5, replace);
    // Mode 0 stands for the base kernel, but with an unknown base the previous mode kernel stays.
    SetBlendMode(0, 7);
    EXPECT_EQ(gBlendModeKernel, mode5);
    // An unknown mode with a valid base falls back to that base.
    SetBlendMode(99, 2);
    EXPECT_EQ(gBlendModeKernel, gBlendBaseKernel);
    EXPECT_NE(gBlendBaseKernel, replace);
    // 23, 24 and 25 share the kernels of 8, 17 and 7.
    for (const auto& [alias, mode] : {std::pair{23, 8}, std::pair{24, 17}, std::pair{25, 7}}) {
        SetBlendMode(alias, 2);
        const BlendKernel a = gBlendModeKernel;
        SetBlendMode(mode, 2);
        EXPECT_EQ(a, gBlendModeKernel);
    }

    SetAlphaCombine(1);
    EXPECT_EQ(gAlphaCombine(10, 20, 128), 15);
    EXPECT_EQ(gAlphaCombine(10, 20, 255), 20);
    EXPECT_EQ(gAlphaCombine(20, 10, 128), 15);
    // Thick paint at full weight: 65535 × 256 does not overflow the product.
    EXPECT_EQ(gAlphaCombine(0, 65535 * 256, 256), 65535 * 256 + 1);
    EXPECT_EQ(gAlphaCombine(65535 * 256, 0, 128), 65535 * 128);
    SetAlphaCombine(2);
    EXPECT_EQ(gAlphaCombine(10, 20, 0), 30);
    SetAlphaCombine(7);
    EXPECT_EQ(gAlphaCombine(-3, -7, 0), -3);
    ResetBlendKernels();
    EXPECT_EQ(gAlphaCombine(4, 9, 0), 9);
}

TEST_F(BlendKernels, TransparentSidesAndGreyColours)
{
    Random random(6);
    for (int32_t mode = 1; mode <= 25; ++mode)
        for (int32_t base = 0; base < 3; ++base) {
            SetBlendMode(mode, base);
            for (int32_t i = 0; i < 200; ++i) {
                // Setting the low alpha bit rules out accidental transparency, so just the side
                // cleared below is transparent.
                const uint32_t d = random.Next() | 0x01000000u, s = random.Next() | 0x01000000u;
                // Mode 9 over base 0 yields 0 where the source does not show, and over a
                // transparent destination its result depends on the noise, so both cases are left
                // out.
                if (mode != 9 || base != 0) {
                    ASSERT_EQ(Kernel(d, s & 0x00FFFFFFu), d) << mode << " " << base;
                }
                if (mode != 9) {
                    ASSERT_EQ(Kernel(d & 0x00FFFFFFu, s), s) << mode << " " << base;
                }
            }
        }
    // A grey source lends no hue (mode 3); a grey destination takes no saturation (mode 4).
    SetBlendMode(3, 2);
    EXPECT_EQ(Kernel(0xFF2080C0u, 0xFF777777u), 0xFF2080C0u);
    SetBlendMode(4, 2);
    EXPECT_EQ(Kernel(0xFF777777u, 0xFF2080C0u), 0xFF777777u);
    // Mode 3 takes the source's hue with the destination's lightness and saturation.
    SetBlendMode(3, 0);
    CPixel expected = 0xFF000000u;
    float sh, sl, ss, dh, dl, ds;
    RGBToHSL(0xFF2080C0u, sh, sl, ss);
    RGBToHSL(0xFFC08020u, dh, dl, ds);
    HSLToRGB(expected, sh, dl, ds);
    EXPECT_EQ(Kernel(0xFFC08020u, 0xFF2080C0u), uint32_t(expected));
}

TEST_F(BlendKernels, LumaAndChroma)
{
    // Greys have no chroma and come back as themselves.
    for (uint32_t v : {0u, 1u, 77u, 128u, 254u, 255u}) {
        float y, u, w;
        RGBToYUV(MakePixel(255, v, v, v), y, u, w);
        EXPECT_NEAR(y * 255.0f, float(v), 0.01f);
        EXPECT_NEAR(u, 0.0f, 1e-6f);
        EXPECT_NEAR(w, 0.0f, 1e-6f);
        // The odd starting alpha proves that YUVToRGB writes the colour and leaves alpha alone.
        CPixel back = 0x42000000u;
        YUVToRGB(back, y, u, w);
        EXPECT_EQ(uint32_t(back), uint32_t(MakePixel(0x42, v, v, v)));
    }
    // Every colour survives the round trip within one step, and the channels stay bytes.
    Random random(12);
    for (int32_t i = 0; i < 20000; ++i) {
        const CPixel p = random.Next() | 0xFF000000u;
        float y, u, v;
        RGBToYUV(p, y, u, v);
        CPixel back = 0xFF000000u;
        YUVToRGB(back, y, u, v);
        for (int shift = 0; shift <= 16; shift += 8)
            ASSERT_LE(std::abs(int32_t((back >> shift) & 255) - int32_t((p >> shift) & 255)), 1)
                << std::hex << p;
    }
    CPixel clamped = 0u;
    // Out-of-range luma must saturate at 255 instead of wrapping into a neighbouring channel.
    YUVToRGB(clamped, 2.0f, 0.0f, -1.0f);
    EXPECT_EQ(clamped.GetGreen(), 255u);
    EXPECT_EQ(clamped.GetBlue(), 255u);
    EXPECT_EQ(clamped.GetAlpha(), 0u);

    // Mode 6 of a colour over itself keeps it within a step.
    SetBlendMode(6, 0);
    const uint32_t out = Kernel(0xFF3060A0u, 0xFF3060A0u);
    EXPECT_LE(std::abs(int32_t((out >> 16) & 255) - 0x30), 1);
}

TEST_F(BlendKernels, DissolveFollowsTheSeed)
{
    // Repeats the kernel's hash; the unsigned products wrap modulo 2^32 by design, and the result
    // is a byte.
    auto noise = [](uint32_t s) {
        uint32_t h = (s * 0x28908BD5u + 0x41C618B1u) * (s + 0x9E3779B9u);
        return (h ^ (h >> 16)) & 255;
    };
    int32_t shown = 0;
    for (int32_t base = 0; base < 3; ++base) {
        SetBlendMode(9, base);
        for (int32_t x = 0; x < 500; ++x) {
            gBlendDissolveSeed = DissolveSeed(x, 3, 640, 2);
            const uint32_t d = 0xFF102030u, s = 0x60A0B0C0u;
            const uint32_t below = base == 0 ? 0u : d;
            // Alpha 0x60 shows where the noise is 160 or more, 96 values of 256. A shown pixel
            // becomes fully opaque rather than blended.
            const uint32_t expected = noise(gBlendDissolveSeed) + 0x60 > 255 ? (s | 0xFF000000u) : below;
            ASSERT_EQ(Kernel(d, s), expected);
            shown += expected != below;
            ASSERT_EQ(Kernel(d, s & 0x00FFFFFFu), below);
            // An opaque source must show whatever the noise, even at 0, where the sum above would
            // not exceed 255.
            ASSERT_EQ(Kernel(d, s | 0xFF000000u), s | 0xFF000000u);
        }
    }
    EXPECT_GT(shown, 300); // about 3 × 500 × 0x60 / 256
    EXPECT_LT(shown, 860);
    // 21 is 2 × 10 + 1, the second argument times the third plus the first.
    EXPECT_EQ(DissolveSeed(1, 2, 10, 1), 21u + 0x9E3779B9u);
}

TEST(PackedLerp, MovesRedBlueAndGreenKeepingAlpha)
{
    EXPECT_EQ(uint32_t(PackedLerp(0x80000000u, 0x00FFFFFFu, 256)), 0x80FFFFFFu);
    EXPECT_EQ(uint32_t(PackedLerp(0x11223344u, 0xFF000000u, 0)), 0x11223344u);
    Random random(5);
    for (int32_t i = 0; i < 10000; ++i) {
        uint32_t a = random.Next(), b = random.Next();
        const uint32_t w = uint32_t(random.Below(257));
        // Where b is not below a in any lane, each lane is a + floor((b − a) w / 256).
        for (int shift = 0; shift <= 16; shift += 8)
            if (((b >> shift) & 255) < ((a >> shift) & 255)) {
                // Raising the lane to a's value keeps lb - la below from wrapping as unsigned.
                b = (b & ~(0xFFu << shift)) | (a & (0xFFu << shift));
            }
        uint32_t expected = a & 0xFF000000u;
        for (int shift = 0; shift <= 16; shift += 8) {
            const uint32_t la = (a >> shift) & 255, lb = (b >> shift) & 255;
            // For example, la 10, lb 20 and w 100 give 10 + (1000 >> 8) = 13.
            expected |= (la + ((lb - la) * w >> 8)) << shift;
        }
        ASSERT_EQ(uint32_t(PackedLerp(a, b, w)), expected);
    }
}
