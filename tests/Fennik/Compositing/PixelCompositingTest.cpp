/*
 * Compares the pixel functions and composite modes with slow reference forms computed channel by
 * channel in 64-bit integers. Seeded random pixels, rich in alphas of 0 and 255, go through both
 * sides, and the results must agree to the last bit, rounding included. Fixed cases pin down the
 * special alphas, the HSL conversions and the blend procedure pointers. Those pointers are global,
 * so the test that changes them has to put them back.
 */
#include "Fennik/Compositing/PixelCompositing.h"

#include "Fennik/Compositing/CLayerMix.h"
#include "Fennik/Compositing/CompositeKernels.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>

namespace {

// Rounds towards minus infinity, where C++ division rounds towards zero: -1920 / 256 gives -7 with
// a remainder, and the differing signs lower it to -8. The references depend on this whenever a
// source channel is darker than the destination.
int64_t FloorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// Index 0 is the channel in bits 16 to 23 (red), 1 is green and 2 is blue. Alpha is not reachable
// this way.
int64_t Chan(uint32_t p, int i)
{
    return (p >> (16 - 8 * i)) & 0xFF;
}

// Nothing is masked or clamped, so each value must already lie in 0 to 255; a negative or larger
// channel would spill into its neighbours and alpha.
uint32_t Pack(int64_t a, const int64_t c[3])
{
    return uint32_t((a << 24) | (c[0] << 16) | (c[1] << 8) | c[2]);
}

// Repeatable random words. The state advances by a fixed odd step and is then scrambled, so a
// test's whole sequence follows from its seed and the order of its draws.
class Words
{
public:
    explicit Words(uint64_t seed) : mState(seed) {}
    uint32_t Next()
    {
        uint64_t z = (mState += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return uint32_t((z ^ (z >> 31)) >> 32);
    }
    // A pixel whose alpha is often 0 or 255.
    uint32_t Pixel()
    {
        // Two words are drawn for each pixel, the value first and then the selector, so alpha is
        // forced to 0 in about a quarter of the pixels and to 255 in another quarter.
        const uint32_t w = Next();
        switch (Next() % 4) {
        case 0:
            return w & 0x00FFFFFF;
        case 1:
            return w | 0xFF000000;
        default:
            return w;
        }
    }

private:
    uint64_t mState;
};

// ---- Reference forms, written from the formulas ----

uint32_t RefLerp(uint32_t d, int64_t w, uint32_t s)
{
    if (w == 0)
        return d;
    if (w == 255)
        return s;
    int64_t c[3];
    for (int i = 0; i < 3; ++i)
        c[i] = Chan(d, i) + FloorDiv((Chan(s, i) - Chan(d, i) + 1) * w, 256);
    return Pack(d >> 24, c);
}

// Reference for the seven modes; the alpha of d is kept in each of them. Several modes treat a
// source alpha of 255 apart because a / 256 never reaches 1 and the blend would stop short of the
// full effect.
uint32_t RefComposite(uint32_t mode, uint32_t s, uint32_t d)
{
    const int64_t a = s >> 24;
    // SoftLight must not return early, because its formula can change d even at alpha 0. With cs =
    // 255 and cd = 128, t is 64 and (128 - 255 + 1) * 64 = -8064, which floors to -1 after
    // division by 32768, so the channel becomes 129.
    if (mode != kCompositeSoftLight && a == 0)
        return d;
    int64_t c[3];
    for (int i = 0; i < 3; ++i) {
        const int64_t cs = Chan(s, i), cd = Chan(d, i);
        switch (mode) {
        case kCompositeNormal:
            c[i] = a == 255 ? cs : cd + FloorDiv((cs - cd + 1) * a, 256);
            break;
        case kCompositeMultiply: {
            const int64_t m = FloorDiv(cd * (cs + 1), 256);
            c[i] = a == 255 ? m : cd + FloorDiv(a * (m - cd), 256);
            break;
        }
        case kCompositeScreen: {
            // Screen is Multiply on inverted channels: 256 - cs is the inverted source plus one.
            // For cd = cs = 128 at full alpha, in = 127, m = floor(127 * 128 / 256) = 63 and the
            // result is 192.
            const int64_t in = 255 - cd, m = FloorDiv(in * (256 - cs), 256);
            c[i] = 255 - (a == 255 ? m : in + FloorDiv(a * (m - in), 256));
            break;
        }
        case kCompositeOverlay: {
            // The base picks the half: dark channels are multiplied and bright ones screened, both
            // at double strength. The extremes still fit a byte: cd = 127 with cs = 255 gives 254,
            // and cd = 128 with cs = 0 gives 255 - 254 = 1.
            const int64_t f =
                cd < 128 ? FloorDiv(cd * (cs + 1), 128) : 255 - FloorDiv((256 - cs) * (255 - cd), 128);
            c[i] = a == 255 ? f : cd + FloorDiv(a * (f - cd), 256);
            break;
        }
        case kCompositeDodge:
            // Dodge and Burn keep the sum at a scale of 65536 and round once at the end. The
            // factors 256 - cd and cs + 1 let full alpha reach 255 without a separate case.
            c[i] = FloorDiv(65536 * cd + (256 - cd) * (cs + 1) * a, 65536);
            break;
        case kCompositeBurn:
            c[i] = FloorDiv(65536 * cd - cd * (256 - cs) * a, 65536);
            break;
        default: {
            const int64_t t = cd - FloorDiv(cd * (cd + 1), 256);
            c[i] = cd - FloorDiv(((a + 1) * (128 - cs) + 1) * t, 32768);
        }
        }
    }
    return Pack(d >> 24, c);
}

// Blends in the linear values of t.forward and maps back through t.inverse. Alphas are widened by
// 257, so 255 becomes exactly 65535. A transparent source leaves d; an opaque source or a
// transparent destination gives s whole.
uint32_t RefGamma(uint32_t d, uint32_t s, const sGammaTable& t)
{
    const int64_t al = 257 * int64_t(s >> 24), be = 257 * int64_t(d >> 24);
    if (al == 0)
        return d;
    if (al == 65535 || be == 0)
        return s;
    int64_t c[3];
    if (be == 65535) {
        for (int i = 0; i < 3; ++i) {
            const int64_t ld = t.forward[Chan(d, i)], ls = t.forward[Chan(s, i)];
            c[i] = t.inverse[ld + FloorDiv(al * (ls - ld), 65536)];
        }
        return Pack(255, c);
    }
    // A is the combined coverage and W the share of the destination that still shows. For two
    // alphas of 128, al = be = 32896, A = 49280 and W = 16383, and the resulting alpha is
    // floor(49280 / 256) = 192.
    const int64_t A = 65535 - FloorDiv((65535 - be) * (65535 - al), 65536);
    const int64_t W = FloorDiv(be * (65536 - al), 65536);
    for (int i = 0; i < 3; ++i) {
        const int64_t index = FloorDiv(al * t.forward[Chan(s, i)] + W * t.forward[Chan(d, i)], A);
        // An index above 4095 fails the test, while the clamp below keeps the reference itself
        // from reading beyond that entry.
        EXPECT_LE(index, 4095);
        c[i] = t.inverse[std::min<int64_t>(index, 4095)];
    }
    return Pack(FloorDiv(A, 256), c);
}

// Implementation and reference read the same table, so the gamma test compares the blending
// arithmetic and not the table's contents.
const sGammaTable& Table()
{
    return gGammaTable;
}

TEST(PixelFunctions, UnpackGivesTheChannelsOfTheWord)
{
    // The outputs are signed, so an alpha with its top bit set, 0x80, must come out as 128 and not
    // as a negative number.
    int32_t a, r, g, b;
    UnpackPixel(CPixel(0x80FF4001), a, r, g, b);
    EXPECT_EQ(a, 0x80);
    EXPECT_EQ(r, 0xFF);
    EXPECT_EQ(g, 0x40);
    EXPECT_EQ(b, 0x01);
}

TEST(PixelFunctions, LerpKeepsTheDestinationAlphaBelowFullWeight)
{
    CPixel d(0x40102030);
    LerpPixelColour(d, 255, CPixel(0x80FFFFFF));
    EXPECT_EQ(uint32_t(d), 0x80FFFFFFu);
    d = CPixel(0x40102030);
    LerpPixelColour(d, 254, CPixel(0x80FFFFFF));
    EXPECT_EQ(d.GetAlpha(), 0x40u);

    Words words(1);
    for (int i = 0; i < 200000; ++i) {
        const uint32_t dst = words.Next(), src = words.Next(), w = words.Next() & 0xFF;
        CPixel p(dst);
        LerpPixelColour(p, w, CPixel(src));
        ASSERT_EQ(uint32_t(p), RefLerp(dst, w, src)) << std::hex << dst << " " << src << " " << w;
        // Without a weight argument, the source's own alpha is the weight.
        CPixel q(dst);
        LerpPixelColour(q, CPixel(src));
        ASSERT_EQ(uint32_t(q), RefLerp(dst, src >> 24, src));
        // The pointer form callers of the composite hook use.
        CPixel c(dst);
        const CPixel colour(src);
        CompositeColourOver(&c, &colour);
        ASSERT_EQ(uint32_t(c), RefLerp(dst, src >> 24, src));
    }
}

TEST(PixelFunctions, MixBySourceAlphaFollowsTheSecondPixelsAlpha)
{
    CPixel out(0);
    MixPixelBySourceAlpha(out, CPixel(0x80123456), CPixel(0x00FFFFFF));
    EXPECT_EQ(uint32_t(out), 0x80123456u);
    MixPixelBySourceAlpha(out, CPixel(0x80123456), CPixel(0xFFABCDEF));
    EXPECT_EQ(uint32_t(out), 0xFFABCDEFu);
}

TEST(PixelFunctions, BlendOverWithAGivenAlpha)
{
    CPixel d(0x00000000);
    BlendPixelOver(d, 128, CPixel(0xFF123456));
    EXPECT_EQ(uint32_t(d), 0x80123456u);

    Words words(2);
    for (int i = 0; i < 200000; ++i) {
        const uint32_t dst = words.Pixel(), src = words.Next(), alpha = words.Pixel() >> 24;
        // The given alpha takes the place of the source's own, except at 255, where the source
        // word is expected unchanged, with whatever alpha it carries.
        uint32_t want;
        if (alpha == 0)
            want = dst;
        else if (alpha == 255)
            want = src;
        else if ((dst >> 24) == 0)
            want = (alpha << 24) | (src & 0xFFFFFF);
        else
            want = CLayerMix::Over(CPixel((alpha << 24) | (src & 0xFFFFFF)), CPixel(dst));
        CPixel p(dst);
        BlendPixelOver(p, alpha, CPixel(src));
        ASSERT_EQ(uint32_t(p), want);
        CPixel q(dst);
        BlendPixelOver(q, CPixel(src));
        ASSERT_EQ(uint32_t(q), uint32_t(CLayerMix::Over(CPixel(src), CPixel(dst))));
    }
}

TEST(PixelFunctions, BlendOverGammaMatchesTheReference)
{
    const sGammaTable& table = Table();
    Words words(3);
    for (int i = 0; i < 300000; ++i) {
        const uint32_t dst = words.Pixel(), src = words.Pixel();
        CPixel p(dst);
        BlendPixelOverGamma(p, CPixel(src), table);
        ASSERT_EQ(uint32_t(p), RefGamma(dst, src, table)) << std::hex << dst << " " << src;
    }
    // Every pair of alphas keeps the inverse index within the table (the reference checks it).
    for (uint32_t as = 0; as < 256; ++as)
        for (uint32_t ad = 0; ad < 256; ++ad) {
            // Red is full in both pixels, green only in the source and blue only in the
            // destination, so each alpha pair tries the largest mixed value as well as each side's
            // weight alone.
            const uint32_t s = (as << 24) | 0xFFFF00, d = (ad << 24) | 0xFF00FF;
            CPixel p(d);
            BlendPixelOverGamma(p, CPixel(s), table);
            ASSERT_EQ(uint32_t(p), RefGamma(d, s, table)) << as << " " << ad;
        }
}

TEST(PixelFunctions, BlendProcsStartAsColourLerpAndCanBeReset)
{
    // Both names have overloads with and without a weight; the casts select the one matching each
    // pointer type.
    const PixelBlendProc lerp = static_cast<PixelBlendProc>(&LerpPixelColour);
    const PixelBlendAlphaProc lerpAlpha = static_cast<PixelBlendAlphaProc>(&LerpPixelColour);
    // These checks read the global pointers before anything is assigned here, so they hold only if
    // earlier tests in the same program left them at their defaults.
    EXPECT_EQ(gPixelBlendProc, lerp);
    EXPECT_EQ(gPixelBlendAlphaProc, lerpAlpha);
    gPixelBlendProc = static_cast<PixelBlendProc>(&BlendPixelOver);
    gPixelBlendAlphaProc = static_cast<PixelBlendAlphaProc>(&BlendPixelOver);
    ResetPixelBlendProcs();
    EXPECT_EQ(gPixelBlendProc, lerp);
    EXPECT_EQ(gPixelBlendAlphaProc, lerpAlpha);
}

TEST(Hsl, KnownColours)
{
    // Both conversions take lightness before saturation: h, l, s. Swapping the last two would
    // still compile.
    float h, l, s;
    RGBToHSL(CPixel(0x00FF0000), h, l, s);
    EXPECT_EQ(h, 0.0f);
    EXPECT_EQ(l, 0.5f);
    EXPECT_EQ(s, 1.0f);
    RGBToHSL(CPixel(0xFF7B7B7B), h, l, s);
    EXPECT_EQ(h, 0.0f);
    EXPECT_EQ(s, 0.0f);
    // Red and green tie for the maximum: the red formula is taken.
    RGBToHSL(CPixel(0x00FFFF00), h, l, s);
    EXPECT_EQ(h, 0.16666667f);
    RGBToHSL(CPixel(0x000000FF), h, l, s);
    EXPECT_EQ(h, 0.6666667f);

    CPixel grey(0x5A000000);
    // With no saturation the hue has no effect. Half of 255 is 127.5, which must round up to 0x80,
    // and the alpha already in the pixel stays.
    HSLToRGB(grey, 0.3f, 0.5f, 0.0f);
    EXPECT_EQ(uint32_t(grey), 0x5A808080u);
    CPixel red(0x12000000);
    HSLToRGB(red, 0.0f, 0.5f, 1.0f);
    EXPECT_EQ(uint32_t(red), 0x12FF0000u);
}

TEST(Hsl, RoundTripGivesBackEveryColour)
{
    // Every third value of each channel, both ends included.
    for (uint32_t r = 0; r <= 255; r += 3)
        for (uint32_t g = 0; g <= 255; g += 3)
            for (uint32_t b = 0; b <= 255; b += 3) {
                // The steps give 86 values a channel, 636056 colours. The two alphas differ on
                // purpose: 0xC4 must survive in the target, and 0x33 must not be carried over.
                const uint32_t colour = (r << 16) | (g << 8) | b;
                float h, l, s;
                RGBToHSL(CPixel(0x33000000 | colour), h, l, s);
                ASSERT_GE(h, 0.0f);
                ASSERT_LE(h, 1.0f);
                CPixel back(0xC4000000);
                HSLToRGB(back, h, l, s);
                ASSERT_EQ(uint32_t(back), 0xC4000000 | colour) << std::hex << colour;
            }
}

TEST(Hsl, OutOfRangeInputsStayWithinTheirChannel)
{
    CPixel p(0x80000000);
    // Lightness 3 must stop at 255 and -1 at 0. A value that wrapped or spilled over would also
    // disturb the alpha of 0x80.
    HSLToRGB(p, 0.0f, 3.0f, 0.0f);
    EXPECT_EQ(uint32_t(p), 0x80FFFFFFu);
    HSLToRGB(p, 0.5f, -1.0f, 0.0f);
    EXPECT_EQ(uint32_t(p), 0x80000000u);
}

template <uint32_t Mode>
CPixel CompositeOf(CPixel s, CPixel d)
{
    return CompositeKernels::Composite<Mode>(s, d);
}

TEST(CompositeModes, EveryModeMatchesTheReference)
{
    using Func = CPixel (*)(CPixel, CPixel);
    // Indexed by mode number, which also selects the reference formula, so the order must match
    // the constants.
    const Func modes[kCompositeModeCount] = {CompositeOf<kCompositeNormal>,   CompositeOf<kCompositeMultiply>,
                                             CompositeOf<kCompositeScreen>,   CompositeOf<kCompositeOverlay>,
                                             CompositeOf<kCompositeDodge>,    CompositeOf<kCompositeBurn>,
                                             CompositeOf<kCompositeSoftLight>};
    Words words(4);
    for (uint32_t mode = 0; mode < kCompositeModeCount; ++mode)
        for (int i = 0; i < 150000; ++i) {
            const uint32_t s = words.Pixel(), d = words.Pixel();
            ASSERT_EQ(uint32_t(modes[mode](CPixel(s), CPixel(d))), RefComposite(mode, s, d))
                << "mode " << mode << std::hex << " " << s << " on " << d;
        }
    // Overlay and SoftLight are the layer mix modes of those names.
    for (int i = 0; i < 50000; ++i) {
        const uint32_t s = words.Pixel(), d = words.Pixel();
        ASSERT_EQ(uint32_t(CompositeOf<kCompositeOverlay>(CPixel(s), CPixel(d))),
                  uint32_t(CLayerMix::Overlay(CPixel(s), CPixel(d))));
        ASSERT_EQ(uint32_t(CompositeOf<kCompositeSoftLight>(CPixel(s), CPixel(d))),
                  uint32_t(CLayerMix::SoftLight(CPixel(s), CPixel(d))));
    }
}

// At full alpha, Dodge with white on 0 adds 256 * 256 * 255 / 65536 = 255. Burn with black on 255
// leaves 65280 / 65536, which floors to 0. The base alpha 0x40 stays although the source is
// opaque.
TEST(CompositeModes, DodgeAndBurnAtFullAlphaReachTheEnds)
{
    EXPECT_EQ(uint32_t(CompositeOf<kCompositeDodge>(CPixel(0xFFFFFFFF), CPixel(0x40000000))), 0x40FFFFFFu);
    EXPECT_EQ(uint32_t(CompositeOf<kCompositeBurn>(CPixel(0xFF000000), CPixel(0x40FFFFFF))), 0x40000000u);
}

// These alphas avoid the shortcuts for 0 and 255. Multiplying white by black gives the largest
// negative channel differences, where a borrow out of red would show up in the alpha.
TEST(CompositeModes, MultiplyAndScreenKeepTheBaseAlpha)
{
    for (uint32_t a : {1u, 100u, 254u}) {
        EXPECT_EQ(
            CompositeOf<kCompositeMultiply>(CPixel((a << 24) | 0x000000), CPixel(0x7FFFFFFF)).GetAlpha(),
            0x7Fu);
        EXPECT_EQ(CompositeOf<kCompositeScreen>(CPixel((a << 24) | 0x000000), CPixel(0x7F808080)).GetAlpha(),
                  0x7Fu);
    }
}

} // namespace
