/*
 * Checks layer mixing in two stages. RefMix recomputes the modes in plain 64-bit arithmetic, and
 * the 8-bit, 16-bit and mono pixel functions are compared with it on random pixels; the
 * whole-image mixers are then compared with those pixel functions. Dissolve draws from one state
 * shared by the three kinds, so comparisons reset that state and replay the pixels in the order
 * the mixer took them. Other tests fix exact result words, refused parameters and the shortcuts
 * for opaque and clear pixels.
 */
#include "Fennik/Compositing/CLayerMix.h"

#include "Fennik/Compositing/LayerMixKernels.h"
#include "Fennik/Core/CWorkerPool.h"
#include "Fennik/Core/fErrors.h"
#include "Fennik/Images/CAlphaCoverage.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "MixTestSupport.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace {

// ---- A plain reference: every formula in 64-bit signed arithmetic with an explicit floor ----

int64_t FloorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    // C++ division truncates towards zero, so an inexact quotient of operands with different signs
    // is one too high. For -3 / 2, q is -1 with remainder -1, and the step down gives the floor,
    // -2.
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// Rounds up by flooring the negated value: for 3 / 2, FloorDiv(-3, 2) is -2, so the result is 2.
int64_t CeilDiv(int64_t a, int64_t b)
{
    return -FloorDiv(-a, b);
}

// The three pixel layouts under test: k8 is one word with four 8-bit fields, k64 is two words with
// four 16-bit fields, and kMono is one word with a 16-bit alpha above a single 16-bit value.
enum Kind
{
    k8,
    k64,
    kMono
};

// A pixel unpacked into wide signed fields, so differences can go negative and products cannot
// wrap. For kMono only c[0] carries a value and the other two stay 0, which lets one comparison
// serve all kinds.
struct RefPx
{
    int64_t a;
    int64_t c[3];
};

// An independent copy of the random state behind Dissolve. It starts at zero like the reset state,
// and the added constants are what move it off zero; without them a zero state would stay zero.
struct RefState
{
    uint32_t x = 0, y = 0;
    uint32_t Draw()
    {
        x = uint32_t((36969ull * (x & 0xFFFF) + (x >> 16) + 214013ull) & 0xFFFFFFFFull);
        y = uint32_t((18000ull * (y & 0xFFFF) + (y >> 16) + 0x9E3779B9ull) & 0xFFFFFFFFull);
        return x ^ y;
    }
};

int Channels(Kind k)
{
    return k == kMono ? 1 : 3;
}

int64_t FullOf(Kind k)
{
    return k == k8 ? 255 : 65535;
}

int64_t Clamp(int64_t v, int64_t m)
{
    return std::min<int64_t>(std::max<int64_t>(v, 0), m);
}

// Source s over destination d. The clear-source test comes first, so when both alphas are 0 the
// destination comes back with its colour bits intact; after that, an opaque source or a clear
// destination gives the source unchanged.
RefPx RefOver(Kind k, RefPx s, RefPx d)
{
    const int64_t M = FullOf(k);
    if (s.a == 0)
        return d;
    if (s.a == M || d.a == 0)
        return s;
    RefPx r = d;
    if (k == k8) {
        if (d.a == 255) {
            // The + 1 makes up for dividing by 256 rather than 255. With alpha 128, source 255 on
            // 0 gives 256 * 128 / 256 = 128, and source 0 on 255 gives 255 + floor(-254 * 128 /
            // 256) = 128.
            for (int i = 0; i < 3; ++i)
                r.c[i] = d.c[i] + FloorDiv((s.c[i] - d.c[i] + 1) * s.a, 256);
            r.a = 255;
            return r;
        }
        // Multiplying by 257 widens alpha from 0..255 to 0..65535. For red at alpha 128 over blue
        // at alpha 128, al and be are 32896, A is 49280, W is 16383 and K is 341. Red becomes 341
        // * 32896 * 255 / 2^24 = 170, blue 341 * 16383 * 255 / 2^24 = 84, and alpha 49280 / 256 =
        // 192, which is the word 0xC0AA0054 in PixelVectors.
        const int64_t al = 257 * s.a, be = 257 * d.a;
        const int64_t A = 65535 - FloorDiv((65535 - be) * (65535 - al), 65536);
        const int64_t W = FloorDiv(be * (65535 - al), 65536);
        // K is a scaled reciprocal of A, so one division serves the three channels. A cannot be 0
        // here because both alphas are at least 1.
        const int64_t K = FloorDiv(16843009, A);
        for (int i = 0; i < 3; ++i) {
            // The product fits in 32 bits; a result past 255 would show it did not.
            r.c[i] = FloorDiv(K * (al * s.c[i] + W * d.c[i]), int64_t(1) << 24);
        }
        r.a = FloorDiv(A, 256);
        return r;
    }
    if (k == k64) {
        if (d.a == 65535) {
            for (int i = 0; i < 3; ++i)
                r.c[i] = d.c[i] + FloorDiv((s.c[i] - d.c[i] + 1) * s.a, 65536);
            return r;
        }
        const int64_t A = d.a + FloorDiv((65535 - d.a) * (s.a + 1), 65536);
        const int64_t W = FloorDiv(d.a * (65535 - s.a), 65536);
        for (int i = 0; i < 3; ++i)
            r.c[i] = std::min<int64_t>(FloorDiv(s.a * s.c[i] + W * d.c[i], A), 65535);
        r.a = A;
        return r;
    }
    // Mono weighs the source by alpha + 1, unlike the 16-bit colour kind, which uses the plain
    // alpha in its blend. The two kinds therefore round differently and need separate formulas.
    const int64_t w = s.a + 1;
    if (d.a == 65535) {
        r.c[0] = d.c[0] + FloorDiv(w * (s.c[0] - d.c[0]), 65536);
        return r;
    }
    const int64_t A = d.a + FloorDiv(w * (65535 - d.a), 65536);
    const int64_t W = FloorDiv(d.a * (65536 - w), 65536);
    // The cap is needed because w + W can exceed A by one after rounding. With source alpha 32767
    // and destination alpha 2, w is 32768, A is 32768 and W is 1, so two values of 65535 give
    // 32769 * 65535 / 32768 = 65536 before the cap.
    r.c[0] = std::min<int64_t>(FloorDiv(w * s.c[0] + W * d.c[0], A), 65535);
    r.a = A;
    return r;
}

// Gives the blended channel before source alpha is applied; RefAlphaStep does that afterwards. It
// knows only the modes that work on one channel at a time and share that alpha step, and any other
// mode reaching it is reported as a test failure.
int64_t RefModeValue(Kind k, uint32_t mode, int64_t cs, int64_t cd)
{
    const int64_t M = FullOf(k), H = M + 1, Half = H / 2;
    switch (mode) {
    case kMixMultiply:
        // Dividing by H = M + 1 instead of M shows at the ends of the range: in 8 bits two whites
        // multiply to 65025 / 256 = 254, and screening two blacks gives 255 - 254 = 1.
        return FloorDiv(cs * cd, H);
    case kMixScreen:
        return M - FloorDiv((M - cs) * (M - cd), H);
    case kMixLighten:
        return std::max(cs, cd);
    case kMixDarken:
        return std::min(cs, cd);
    case kMixProcedural:
    case kMixProceduralInv:
        // Both modes use the same two formulas and differ only in which operand picks the branch:
        // the destination for kMixProcedural, the source for kMixProceduralInv. In 8 bits, 127
        // takes the multiply branch and 128 the screen branch.
        if ((mode == kMixProcedural ? cd : cs) > Half - 1)
            return M - FloorDiv((M - cs) * (M - cd), Half);
        return FloorDiv(cs * cd, Half);
    case kMixOverlay:
    case kMixHardLight:
        // Here too the operand that picks the branch is the only difference between the two modes.
        // The source enters as cs + 1 or H - cs, so a white source exactly doubles a dark
        // destination: cd * 256 / 128 = 2 * cd.
        if ((mode == kMixOverlay ? cd : cs) > Half - 1)
            return M - FloorDiv((M - cd) * (H - cs), Half);
        return FloorDiv(cd * (cs + 1), Half);
    case kMixDifference:
        return std::abs(cs - cd);
    case kMixDifferenceInv:
        return M - std::abs(cs - cd);
    case kMixSimilarity:
        // Measures the distance from the destination to the inverted source, so a white source on
        // black gives 0.
        return std::abs(cd - (M - cs));
    case kMixSimilarityInv:
        return M - std::abs(cd - (M - cs));
    }
    ADD_FAILURE() << "no mode value for " << mode;
    return 0;
}

// Moves cd towards f by alpha / (M + 1). That fraction stays below one, so full alpha is a case of
// its own: without it, alpha 255 with f = 255 and cd = 0 would stop at 65025 / 256 = 254.
int64_t RefAlphaStep(Kind k, int64_t as, int64_t f, int64_t cd)
{
    const int64_t M = FullOf(k);
    return as == M ? f : cd + FloorDiv(as * (f - cd), M + 1);
}

// The reference for one pixel of any mode. r starts as the destination, so a mode that sets only
// colour channels keeps the destination alpha. The dissolve state is advanced by kMixDissolve
// alone, once a pixel.
RefPx RefMix(Kind k, uint32_t mode, RefPx s, RefPx d, RefState& dissolve)
{
    const int64_t M = FullOf(k), H = M + 1, Half = H / 2;
    const int n = Channels(k);
    const int64_t as = s.a;
    RefPx r = d;
    auto maxOf = [](const RefPx& p) { return std::max({p.c[0], p.c[1], p.c[2]}); };
    auto minOf = [](const RefPx& p) { return std::min({p.c[0], p.c[1], p.c[2]}); };
    switch (mode) {
    case kMixOver:
        return RefOver(k, s, d);
    case kMixUnder:
        return RefOver(k, d, s);
    case kMixInto: {
        RefPx s2 = s;
        if (k == k8) {
            // The scaled value holds the alpha together with the two channels below it, so their
            // bits can carry into the result. Alpha 1 with both channels 255, on destination alpha
            // 128, gives 131071 * 129 / 2^24 = 1, while alpha alone would give 129 / 256 = 0.
            const int64_t shifted = (s.a << 16) | (s.c[0] << 8) | s.c[1];
            s2.a = FloorDiv(shifted * (d.a + 1), int64_t(1) << 24);
        } else if (k == k64) {
            // The same scheme with 16-bit fields: alpha and the first two channels form a 48-bit
            // number, which is multiplied by up to 65536 in 128 bits and then shifted down by 48.
            const uint64_t wide = (uint64_t(s.a) << 32) + (uint64_t(s.c[0]) << 16) + uint64_t(s.c[1]);
            s2.a = int64_t((unsigned __int128)wide * uint64_t(d.a + 1) >> 48);
        } else
            s2.a = FloorDiv(s.a * (d.a + 1), 65536);
        return RefOver(k, s2, d);
    }
    case kMixReplace:
        return s;
    case kMixDissolve: {
        // The draw comes before any test of alpha, so a clear or opaque source uses up a random
        // number too. Skipping it would put the reference out of step with the tested function for
        // the pixels that follow.
        const uint32_t rnd = dissolve.Draw();
        const int64_t threshold = k == k8 ? (rnd & 0xFF) : (rnd & 0xFFFF);
        // Equality lets the source through, so full alpha gives the source colour on any draw, and
        // alpha 0 still does when the threshold is 0. The destination alpha is kept in both cases.
        if (threshold > as)
            return d;
        r = s;
        r.a = d.a;
        return r;
    }
    case kMixMultiplyNorm:
        for (int i = 0; i < n; ++i) {
            int64_t m = FloorDiv(s.c[i] * d.c[i], Half);
            // The doubled product is not capped until after the alpha step, and that order changes
            // results. With cs = 255, cd = 200 and alpha 128, m is 398 and the step gives 200 + 64
            // * 198 / 128 = 299, capped to 255; capping m first would give 227.
            if (as < M)
                m = d.c[i] + FloorDiv((as >> 1) * (m - d.c[i]), Half);
            r.c[i] = std::min(m, M);
        }
        return r;
    case kMixScreenNorm:
        for (int i = 0; i < n; ++i) {
            // f runs from 256 down to -252 in 8 bits, hence the lower bound after the alpha step.
            // No upper bound is needed because the alpha factor is at most 127 / 128: white on
            // black at full alpha gives 127 * 256 / 128 = 254.
            const int64_t f = H - FloorDiv((M - s.c[i]) * (M - d.c[i]), Half);
            r.c[i] = std::max<int64_t>(d.c[i] + FloorDiv((as >> 1) * (f - d.c[i]), Half), 0);
        }
        return r;
    case kMixExtrapolate:
        // Moves the destination away from the source. With cs = 0, cd = 100 and alpha 255,
        // floor(-100 * 127 / 128) is -100 and the result is 200.
        for (int i = 0; i < n; ++i)
            r.c[i] = Clamp(d.c[i] - FloorDiv((s.c[i] - d.c[i]) * (as >> 1), Half), M);
        return r;
    case kMixExtrapolateInv:
        for (int i = 0; i < n; ++i) {
            // Moves towards the source at twice the alpha, so about half alpha reaches it and more
            // overshoots: cs = 200, cd = 100 and alpha 128 give 200, while alpha 255 gives 299,
            // clamped to 255. The mono form first drops the lowest bit of alpha.
            if (k == kMono)
                r.c[i] = Clamp(d.c[i] + FloorDiv((as >> 1) * 2 * (s.c[i] - d.c[i]), 32768), M);
            else
                r.c[i] = Clamp(d.c[i] + FloorDiv(2 * (s.c[i] - d.c[i]) * as, H), M);
        }
        return r;
    case kMixDodge:
    case kMixBurn:
        // Must come before the loop and the alpha line after it, since the 8-bit kind would
        // otherwise turn a clear source into an opaque result.
        if (as == 0)
            return d;
        for (int i = 0; i < n; ++i) {
            const int64_t cs = s.c[i], cd = d.c[i];
            if (k == k8) {
                int64_t f;
                // The tests on cs guard the divisions: a white source in dodge would divide by 255
                // - 255, and a black one in burn by 0. Those inputs give 255 and 0 instead.
                if (mode == kMixDodge)
                    f = cs < 255 ? std::min<int64_t>(255, FloorDiv(256 * cd, 255 - cs)) : 255;
                else
                    f = cs > 0 ? std::max<int64_t>(0, 255 - FloorDiv(256 * (255 - cd), cs)) : 0;
                r.c[i] = RefAlphaStep(k, as, f, cd);
            } else if (k == k64) {
                // The 16-bit colour kind applies alpha inside one product and rounds once. Burn
                // subtracts a ceiling, which equals flooring the whole result: white on white at
                // full alpha loses 1 and gives 65534.
                if (mode == kMixDodge)
                    r.c[i] = cd + FloorDiv(as * (65536 - cd) * (cs + 1), int64_t(1) << 32);
                else
                    r.c[i] = cd - CeilDiv(as * cd * (65536 - cs), int64_t(1) << 32);
            } else {
                // Mono floors twice, first the source term and then the alpha term, and burn
                // subtracts that floor. White on white at full alpha therefore keeps 65535, where
                // the 16-bit colour kind gives 65534.
                if (mode == kMixDodge)
                    r.c[i] = cd + FloorDiv(as * FloorDiv((65536 - cd) * (cs + 1), 65536), 65536);
                else
                    r.c[i] = cd - FloorDiv(as * FloorDiv(cd * (65536 - cs), 65536), 65536);
            }
        }
        // Only the 8-bit kind makes the result opaque; k64 and kMono keep the destination alpha.
        if (k == k8)
            r.a = 255;
        return r;
    case kMixSoftLight:
        for (int i = 0; i < n; ++i) {
            const int64_t cs = s.c[i], cd = d.c[i];
            if (k == k8) {
                // t is about cd * (1 - cd) and is 0 for black and white, so those two stay put.
                // Alpha enters as as + 1, so a clear source can still shift a channel: alpha 0, cs
                // = 255 and cd = 128 give t = 64, floor(-126 * 64 / 32768) = -1 and a result of
                // 129.
                const int64_t t = cd - FloorDiv(cd * (cd + 1), 256);
                r.c[i] = cd - FloorDiv(((as + 1) * (128 - cs) + 1) * t, 32768);
            } else if (k == kMono) {
                // Mono reduces the alpha and source term to a small factor before multiplying by
                // t, whereas k64 keeps the full product until its single division, so low bits
                // lost here make the two kinds differ.
                const int64_t kk = FloorDiv((as + 1) * (16384 - FloorDiv(cs, 2)), 65536) + 1;
                const int64_t t = cd - FloorDiv(cd * (cd + 1), 65536);
                r.c[i] = cd - FloorDiv(kk * t, 16384);
            } else {
                const int64_t P = (as + 1) * (32768 - cs) + 1;
                const int64_t t = cd - FloorDiv(cd * (cd + 1), 65536);
                r.c[i] = cd - FloorDiv(P * t, int64_t(1) << 31);
            }
        }
        return r;
    case kMixHue:
    case kMixSaturation:
    case kMixBrightness:
    case kMixColour:
        break;
    default:
        for (int i = 0; i < n; ++i)
            r.c[i] = RefAlphaStep(k, as, RefModeValue(k, mode, s.c[i], d.c[i]), d.c[i]);
        return r;
    }
    // The colour modes.
    if (k == kMono) {
        // With a single channel there is no hue or saturation to take, so those modes fall back to
        // plain over, which also updates the alpha. Brightness keeps the destination alpha.
        if (mode != kMixBrightness)
            return RefOver(k, s, d);
        r.c[0] = as == M ? s.c[0] : Clamp(d.c[0] + FloorDiv((as >> 1) * (s.c[0] - d.c[0]), 32768), M);
        return r;
    }
    if (mode == kMixBrightness || mode == kMixColour) {
        if (k == k8 && as == 0)
            return d;
        // delta is the difference between the largest channels. Brightness adds it to the
        // destination, so (10, 20, 30) under a source whose maximum is 100 becomes (80, 90, 100);
        // colour subtracts it from the source, which brings the source's maximum to the
        // destination's.
        const int64_t delta = maxOf(s) - maxOf(d);
        for (int i = 0; i < 3; ++i) {
            const int64_t cd = d.c[i];
            const int64_t target = mode == kMixBrightness ? cd + delta : s.c[i] - delta;
            // The target may lie outside the range, so clamping waits until after the alpha step.
            // Clamping the target first would change the result at partial alpha.
            if (as == M)
                r.c[i] = Clamp(target, M);
            else if (k == k8)
                r.c[i] = Clamp(cd + FloorDiv(as * (target - cd), 256), M);
            else
                r.c[i] = Clamp(cd + FloorDiv((as >> 1) * (target - cd), 32768), M);
        }
        if (k == k8)
            r.a = 255;
        return r;
    }
    const int64_t S = maxOf(s) - minOf(s), R = maxOf(d) - minOf(d);
    // S and R are the divisors below, so a grey source for hue or a grey destination for
    // saturation has to leave here. This return keeps the destination alpha even in the 8-bit
    // kind, which otherwise ends up opaque.
    if (as == 0 || (mode == kMixHue ? S == 0 : R == 0))
        return d;
    for (int i = 0; i < 3; ++i) {
        // Keeps the destination's largest channel and rescales the distances below it. For hue,
        // source (200, 100, 0) on a destination with maximum 100 and spread 50 gives 100, 100 - 50
        // * 100 / 200 = 75, and 50.
        const int64_t f = mode == kMixHue ? maxOf(d) - FloorDiv(R * (maxOf(s) - s.c[i]), S)
                                          : maxOf(d) - FloorDiv(S * (maxOf(d) - d.c[i]), R);
        // Saturation can push a channel below 0 when the source spread is much larger: maximum
        // 100, R = 10 and S = 255 give 100 - 255 = -155 for the smallest channel.
        r.c[i] = RefAlphaStep(k, as, Clamp(f, M), d.c[i]);
    }
    if (k == k8)
        r.a = 255;
    return r;
}

// ---- Conversions between reference pixels and the kinds' words ----

RefPx From8(uint32_t p)
{
    return {p >> 24, {(p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF}};
}

uint32_t To8(const RefPx& p)
{
    return uint32_t((p.a << 24) | (p.c[0] << 16) | (p.c[1] << 8) | p.c[2]);
}

RefPx From64(const CPixel64& p)
{
    return {p.ar >> 16, {p.ar & 0xFFFF, p.gb >> 16, p.gb & 0xFFFF}};
}

RefPx FromMono(uint32_t p)
{
    return {p >> 16, {p & 0xFFFF, 0, 0}};
}

// Applied to the reference result, so a formula that leaves the channel range is reported rather
// than trusted as the expected value.
bool InRange(Kind k, const RefPx& p)
{
    const int64_t M = FullOf(k);
    for (int i = 0; i < Channels(k); ++i)
        if (p.c[i] < 0 || p.c[i] > M)
            return false;
    return p.a >= 0 && p.a <= M;
}

// Random inputs that often hit the cases the modes test: alpha 0 and full,
// opaque and transparent destinations, grey pixels and the mid-range threshold.
class PixelSource
{
public:
    explicit PixelSource(uint64_t seed) : mState(seed * 0x9E3779B97F4A7C15ull + 1) {}

    // splitmix64: cheap enough to leave the time to the functions under test.
    uint32_t Next()
    {
        uint64_t z = (mState += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return uint32_t((z ^ (z >> 31)) >> 32);
    }

    int64_t Channel(int64_t M)
    {
        // One draw in eight gives 0, one gives full and one gives a value around M / 2, which is
        // 126 to 128 in 8 bits and so falls on both sides of the branch threshold. The rest are
        // spread over the whole range.
        switch (Next() % 8) {
        case 0:
            return 0;
        case 1:
            return M;
        case 2:
            return M / 2 + int64_t(Next() % 3) - 1;
        default:
            return int64_t(Next() % uint32_t(M + 1));
        }
    }

    RefPx Pixel(Kind k)
    {
        const int64_t M = FullOf(k);
        // Braced initialisers are evaluated left to right, so alpha is drawn before the channels
        // and a seed gives the same pixels on any compiler.
        RefPx p{Channel(M), {Channel(M), Channel(M), Channel(M)}};
        if (k == kMono)
            p.c[1] = p.c[2] = 0;
        else if (Next() % 8 == 0)
            p.c[1] = p.c[2] = p.c[0];
        return p;
    }

private:
    uint64_t mState;
};

struct KindCase
{
    Kind kind;
    const char* name;
};

class RandomInputs : public ::testing::TestWithParam<uint32_t>
{
};

// Every mode in every kind against the reference: a million inputs a mode,
// shared among the three kinds to keep the sanitizer build quick.
TEST_P(RandomInputs, EveryKindMatchesTheReference)
{
    const uint32_t mode = GetParam();
    constexpr int kCount = 333334;
    for (Kind k : {k8, k64, kMono}) {
        // The sum differs for each pair of mode and kind, so no two runs share an input sequence.
        PixelSource source(1234 + mode * 3 + uint32_t(k));
        // Resets the shared state to match the fresh RefState below. From here the reference and
        // the tested function are each called once a pixel, which keeps their draws paired.
        CLayerMix::ResetDissolveState();
        RefState dissolve;
        const MixFunc f8 = CLayerMix::GetMixFunc(mode);
        const MixFunc64 f64 = CLayerMix::GetMixFunc64(mode);
        const MixFuncMono fMono = CLayerMix::GetMixFuncMono(mode);
        int failures = 0;
        // Five mismatches end the run for this kind, so a broken mode does not print hundreds of
        // thousands of lines.
        for (int i = 0; i < kCount && failures < 5; ++i) {
            const RefPx s = source.Pixel(k), d = source.Pixel(k);
            const RefPx want = RefMix(k, mode, s, d, dissolve);
            RefPx got;
            if (k == k8)
                got = From8(f8(CPixel(To8(s)), CPixel(To8(d))));
            else if (k == k64) {
                const CPixel64 ps{uint32_t((s.a << 16) | s.c[0]), uint32_t((s.c[1] << 16) | s.c[2])};
                const CPixel64 pd{uint32_t((d.a << 16) | d.c[0]), uint32_t((d.c[1] << 16) | d.c[2])};
                got = From64(f64(ps, pd));
            } else
                got = FromMono(fMono(uint32_t((s.a << 16) | s.c[0]), uint32_t((d.a << 16) | d.c[0])));
            const bool same = InRange(k, want) && got.a == want.a && got.c[0] == want.c[0] &&
                              got.c[1] == want.c[1] && got.c[2] == want.c[2];
            if (!same) {
                ++failures;
                ADD_FAILURE() << "mode " << mode << " kind " << int(k) << " s=(" << s.a << "," << s.c[0]
                              << "," << s.c[1] << "," << s.c[2] << ") d=(" << d.a << "," << d.c[0] << ","
                              << d.c[1] << "," << d.c[2] << ") want (" << want.a << "," << want.c[0] << ","
                              << want.c[1] << "," << want.c[2] << ") got (" << got.a << "," << got.c[0] << ","
                              << got.c[1] << "," << got.c[2] << ")";
            }
        }
    }
}

// The upper bound is exclusive, so modes 0 to 27 run, one test each.
INSTANTIATE_TEST_SUITE_P(AllModes, RandomInputs, ::testing::Range(0u, 28u));

// ---- The documented values ----

TEST(LayerMix, SelectorsAnswerNullAboveTheLastMode)
{
    EXPECT_EQ(CLayerMix::GetMixFunc(28), nullptr);
    EXPECT_EQ(CLayerMix::GetMixFunc64(28), nullptr);
    EXPECT_EQ(CLayerMix::GetMixFuncMono(28), nullptr);
    EXPECT_EQ(CLayerMix::GetMixFunc(0xFFFFFFFFu), nullptr);
    // These three fix table positions by address, so a shifted or swapped entry is caught even
    // where two modes would give similar results.
    EXPECT_EQ(CLayerMix::GetMixFunc(5), &CLayerMix::Multiply);
    EXPECT_EQ(CLayerMix::GetMixFunc64(27), &CLayerMix::Colour64);
    EXPECT_EQ(CLayerMix::GetMixFuncMono(0), &CLayerMix::OverMono);
}

struct Vector32
{
    MixFunc func;
    uint32_t s, d, want;
};

TEST(LayerMix, PixelVectors)
{
    // Exact words that any change of rounding would disturb, each listed as source, destination
    // and result. In the last row 128 * 255 / 256 = 127, 128 * 64 / 256 = 32 and the destination
    // alpha 0x20 is kept. The saturation and hue rows have a grey operand and return the
    // destination unchanged.
    const Vector32 cases[] = {
        {&CLayerMix::Over, 0x80FF0000, 0x800000FF, 0xC0AA0054},
        {&CLayerMix::Over, 0x80FF0000, 0xFF0000FF, 0xFF800080},
        {&CLayerMix::Over, 0x00123456, 0x89ABCDEF, 0x89ABCDEF},
        {&CLayerMix::Over, 0xFF123456, 0x89ABCDEF, 0xFF123456},
        {&CLayerMix::Over, 0x40123456, 0x00ABCDEF, 0x40123456},
        {&CLayerMix::Under, 0x800000FF, 0x80FF0000, 0xC0AA0054},
        {&CLayerMix::Into, 0xFF123456, 0x00ABCDEF, 0x00ABCDEF},
        {&CLayerMix::Replace, 0x12345678, 0x9ABCDEF0, 0x12345678},
        {&CLayerMix::ScreenNorm, 0xFFFFFFFF, 0xFF000000, 0xFFFEFEFE},
        {&CLayerMix::SoftLight, 0x00FFFFFF, 0x80808080, 0x80818181},
        {&CLayerMix::Burn, 0xFF000000, 0x40808080, 0xFF000000},
        {&CLayerMix::Dodge, 0xFFFFFFFF, 0x40808080, 0xFFFFFFFF},
        {&CLayerMix::Saturation, 0xFFFF0000, 0x7F808080, 0x7F808080},
        {&CLayerMix::Hue, 0xFF808080, 0x40FF2010, 0x40FF2010},
        {&CLayerMix::Brightness, 0xFF808080, 0x40404040, 0xFF808080},
        {&CLayerMix::Multiply, 0xFF808080, 0x20FF4000, 0x207F2000},
    };
    for (const Vector32& c : cases)
        EXPECT_EQ(uint32_t(c.func(CPixel(c.s), CPixel(c.d))), c.want) << std::hex << c.s << " on " << c.d;
}

TEST(LayerMix, SixteenBitDodgeAndBurnKeepTheDestinationAlpha)
{
    const CPixel64 white{0xFFFFFFFF, 0xFFFFFFFF}, black{0xFFFF0000, 0x00000000};
    // Alpha 0x4000 with mid-range channels. The 8-bit dodge and burn turn a partly clear
    // destination opaque, so this checks that the wider kinds do not.
    const CPixel64 halfGrey{0x40008000, 0x80008000};
    EXPECT_EQ(CLayerMix::Dodge64(white, halfGrey).GetAlpha(), 0x4000u);
    EXPECT_EQ(CLayerMix::Burn64(black, halfGrey).GetAlpha(), 0x4000u);
    EXPECT_EQ(CLayerMix::DodgeMono(0xFFFFFFFF, 0x40008000) >> 16, 0x4000u);
    EXPECT_EQ(CLayerMix::BurnMono(0xFFFF0000, 0x40008000) >> 16, 0x4000u);
}

TEST(LayerMix, MonoHasNoColourSoItsColourModesAreOver)
{
    // The sources are partly clear, clear and opaque, and so are the destinations, so the pairs
    // reach both the early returns and the blends of over.
    for (uint32_t s : {0x80001234u, 0x0000FFFFu, 0xFFFF0000u})
        for (uint32_t d : {0x40008000u, 0xFFFF0101u, 0x00004000u}) {
            EXPECT_EQ(CLayerMix::HueMono(s, d), CLayerMix::OverMono(s, d));
            EXPECT_EQ(CLayerMix::SaturationMono(s, d), CLayerMix::OverMono(s, d));
            EXPECT_EQ(CLayerMix::ColourMono(s, d), CLayerMix::OverMono(s, d));
        }
}

TEST(LayerMix, FirstDissolveAfterStartComparesSixtyEight)
{
    // The first draw from a zero state is 0x000343FD ^ 0x9E3779B9 = 0x9E343A44, whose low byte
    // 0x44 is 68. Alpha 0x43 is below it and keeps the destination; alpha 0x44 equals it and takes
    // the source colour with the destination alpha 0x80.
    CLayerMix::ResetDissolveState();
    EXPECT_EQ(uint32_t(CLayerMix::Dissolve(CPixel(0x43FF0000), CPixel(0x80000080))), 0x80000080u);
    CLayerMix::ResetDissolveState();
    EXPECT_EQ(uint32_t(CLayerMix::Dissolve(CPixel(0x44FF0000), CPixel(0x80000080))), 0x80FF0000u);
    EXPECT_EQ(CLayerMix::DissolveState().mX, 214013u);
    EXPECT_EQ(CLayerMix::DissolveState().mY, 0x9E3779B9u);

    // The 16-bit kinds compare the low 16 bits of the first draw: 14916.
    CLayerMix::ResetDissolveState();
    EXPECT_EQ(CLayerMix::DissolveMono(0x3A431234, 0x80000000), 0x80000000u);
    CLayerMix::ResetDissolveState();
    EXPECT_EQ(CLayerMix::DissolveMono(0x3A441234, 0x80000000), 0x80001234u);
    // The state outlives the test, so it is put back to its start for whatever runs next in the
    // process.
    CLayerMix::ResetDissolveState();
}

TEST(LayerMix, EveryDissolveCallAdvancesTheSharedState)
{
    CLayerMix::ResetDissolveState();
    // One call for each kind, all with clear pixels: the state must move three steps even though
    // alpha is 0, and the three kinds must share it rather than hold one each.
    CLayerMix::Dissolve(CPixel(0), CPixel(0));
    CLayerMix::Dissolve64(CPixel64{0, 0}, CPixel64{0, 0});
    CLayerMix::DissolveMono(0, 0);
    CRandomState expected;
    for (int i = 0; i < 3; ++i)
        expected.Step();
    EXPECT_EQ(CLayerMix::DissolveState().mX, expected.mX);
    EXPECT_EQ(CLayerMix::DissolveState().mY, expected.mY);
    CLayerMix::ResetDissolveState();
}

} // namespace

// ---- Whole-image mixers ----

namespace {

using namespace MixTestSupport;

// Random words with alpha 0 and full alpha common.
void FillRandom(CImageBase& image, uint64_t seed)
{
    // About a fifth of the words get a top byte of 0 and a fifth get 0xFF. Read as mono pixels,
    // the same words have 16-bit alphas of 0x0000 to 0x00FF and 0xFF00 to 0xFFFF, close to the
    // ends but seldom exactly on them.
    FillShaped(image, seed, [](uint32_t w, int32_t, int32_t) {
        return w % 5 == 0 ? w & 0x00FFFFFFu : w % 5 == 1 ? w | 0xFF000000u : w;
    });
}

// The odd width leaves a remainder at the end of a row for a loop that handles pixels in groups.
constexpr int32_t kW = 37, kH = 11;

TEST(LayerMixImages, EveryModeAndFormMatchesThePixelFunctions)
{
    for (uint32_t mode = 0; mode < kMixModeCount; ++mode) {
        CImage first(kW, kH), second(kW, kH), dest(kW, kH);
        FillRandom(first, 1 + mode);
        FillRandom(second, 100 + mode);
        const CPixel colour(0x80C04020);
        const MixFunc f = CLayerMix::GetMixFunc(mode);
        const MixFuncMono fm = CLayerMix::GetMixFuncMono(mode);
        CImNav d(&dest), a(&first), b(&second);

        // The reset before the mixer and the one before the replay give both the same random
        // sequence. For dissolve the results agree only if the mixer draws once a pixel, along
        // each row and from the top row down.
        CLayerMix::ResetDissolveState();
        ASSERT_EQ(CLayerMix::MixImages(&d, &a, &b, mode), kNoErr);
        CLayerMix::ResetDissolveState();
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x)
                ASSERT_EQ(uint32_t(d.Row(y)[x]), uint32_t(f(a.Row(y)[x], b.Row(y)[x]))) << mode;

        CLayerMix::ResetDissolveState();
        ASSERT_EQ(CLayerMix::MixImageColour(&d, &a, colour, mode), kNoErr);
        CLayerMix::ResetDissolveState();
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x)
                ASSERT_EQ(uint32_t(d.Row(y)[x]), uint32_t(f(a.Row(y)[x], colour))) << mode;

        CLayerMix::ResetDissolveState();
        ASSERT_EQ(CLayerMix::MixColourImage(&d, colour, &b, mode), kNoErr);
        CLayerMix::ResetDissolveState();
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x)
                ASSERT_EQ(uint32_t(d.Row(y)[x]), uint32_t(f(colour, b.Row(y)[x]))) << mode;

        CLayerMix::ResetDissolveState();
        ASSERT_EQ(CLayerMix::MixImagesMono(&d, &a, &b, mode), kNoErr);
        CLayerMix::ResetDissolveState();
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x)
                ASSERT_EQ(uint32_t(d.Row(y)[x]), fm(a.Row(y)[x], b.Row(y)[x])) << mode;

        CLayerMix::ResetDissolveState();
        // The second call reads and writes d, so it mixes the first call's output in place. There
        // is no reset between the two, so for dissolve its draws continue where the first pass
        // stopped.
        ASSERT_EQ(CLayerMix::MixImageColourMono(&d, &a, 0x7000F00Du, mode), kNoErr);
        ASSERT_EQ(CLayerMix::MixColourImageMono(&d, 0x7000F00Du, &d, mode), kNoErr);
        CLayerMix::ResetDissolveState();
        // The replay finishes the whole first pass before starting the second. Doing both steps
        // pixel by pixel would take the dissolve draws in another order than the two calls did.
        std::vector<uint32_t> once;
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x)
                once.push_back(fm(a.Row(y)[x], 0x7000F00Du));
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x)
                ASSERT_EQ(uint32_t(d.Row(y)[x]), fm(0x7000F00Du, once[size_t(y) * kW + size_t(x)])) << mode;
    }
    CLayerMix::ResetDissolveState();
}

TEST(LayerMixImages, SixteenBitMixersMatchThePixelFunctions)
{
    for (uint32_t mode = 0; mode < kMixModeCount; ++mode) {
        CImageWide first(kW, kH), second(kW, kH), dest(kW, kH);
        FillRandom(first, 7 + mode);
        FillRandom(second, 700 + mode);
        const CPixel64 colour{0x9000A000, 0x10002000};
        const MixFunc64 f = CLayerMix::GetMixFunc64(mode);
        CImNav64 d(&dest), a(&first), b(&second);
        ASSERT_TRUE(d.IsLocked());

        CLayerMix::ResetDissolveState();
        // Must run first of the three, since the next two overwrite a and b in place.
        ASSERT_EQ(CLayerMix::MixImages64(&d, &a, &b, mode), kNoErr);
        ASSERT_EQ(CLayerMix::MixImageColour64(&a, &a, colour, mode), kNoErr);
        ASSERT_EQ(CLayerMix::MixColourImage64(&b, colour, &b, mode), kNoErr);
        // The originals are gone after the in-place calls, so they are rebuilt from the same
        // seeds. The three replay loops below follow the order of the calls and share one reset,
        // as the calls did.
        CImageWide first2(kW, kH), second2(kW, kH);
        FillRandom(first2, 7 + mode);
        FillRandom(second2, 700 + mode);
        CImNav64 a2(&first2), b2(&second2);
        CLayerMix::ResetDissolveState();
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x)
                ASSERT_EQ(d.Row(y)[x], f(a2.Row(y)[x], b2.Row(y)[x])) << mode;
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x)
                ASSERT_EQ(a.Row(y)[x], f(a2.Row(y)[x], colour)) << mode;
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x)
                ASSERT_EQ(b.Row(y)[x], f(colour, b2.Row(y)[x])) << mode;

        // The image form opens the navigators itself.
        CLayerMix::ResetDissolveState();
        // d is still open on dest and reads the result back, so the check needs the image form to
        // write to the memory d already points at.
        ASSERT_EQ(CLayerMix::MixImages64(&dest, &first2, &second2, mode), kNoErr);
        CLayerMix::ResetDissolveState();
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x)
                ASSERT_EQ(d.Row(y)[x], f(a2.Row(y)[x], b2.Row(y)[x])) << mode;
    }
    CLayerMix::ResetDissolveState();
}

TEST(LayerMixImages, OverTakesOpaqueAndClearStretchesWhole)
{
    // Rows of an opaque stretch, a clear stretch and mixed pixels, wider than the
    // stretches that are copied without arithmetic.
    constexpr int32_t kWide = 700, kRows = 3;
    CImage source(kWide, kRows), dest(kWide, kRows), out(kWide, kRows);
    FillRandom(source, 21);
    FillRandom(dest, 22);
    {
        CImNav s(&source);
        // Each row becomes 300 opaque pixels and 300 clear ones, and the last 100 keep their
        // random mix. The clear pixels keep their colour bits, which must not reach the result.
        for (int32_t y = 0; y < kRows; ++y)
            for (int32_t x = 0; x < 600; ++x)
                s.Row(y)[x] = x < 300 ? (s.Row(y)[x] | 0xFF000000u) : (s.Row(y)[x] & 0x00FFFFFFu);
    }
    const std::vector<uint32_t> before = Words(dest);
    CImNav s(&source), d(&dest), o(&out);
    // The separate output has to be written first, because the next call overwrites d. The saved
    // words then serve as the destination for checking both results.
    ASSERT_EQ(CLayerMix::MixImages(&o, &s, &d, kMixOver), kNoErr);
    ASSERT_EQ(CLayerMix::MixImages(&d, &s, &d, kMixOver), kNoErr);
    for (int32_t y = 0; y < kRows; ++y)
        for (int32_t x = 0; x < kWide; ++x) {
            const uint32_t want = CLayerMix::Over(s.Row(y)[x], CPixel(before[size_t(y) * kWide + size_t(x)]));
            ASSERT_EQ(uint32_t(o.Row(y)[x]), want) << x << "," << y;
            ASSERT_EQ(uint32_t(d.Row(y)[x]), want) << x << "," << y;
        }
}

TEST(LayerMixImages, OnlyTheCommonTopLeftAreaIsMixedAndInPlaceWorks)
{
    // The images overlap in 7 columns and 9 rows. Columns 7 to 19 of the larger one must keep
    // their old words, and rows 9 to 14 of the smaller one are not used.
    CImage big(20, 9), small(7, 15);
    FillRandom(big, 3);
    FillRandom(small, 4);
    const std::vector<uint32_t> before = Words(big);
    CImNav d(&big), s(&small);
    // The destination is also the first operand.
    ASSERT_EQ(CLayerMix::MixImages(&d, &d, &s, kMixMultiply), kNoErr);
    for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < 20; ++x) {
            const uint32_t old = before[size_t(y) * 20 + size_t(x)];
            const uint32_t want =
                x < 7 ? uint32_t(CLayerMix::Multiply(CPixel(old), s.Row(y)[x])) : uint32_t(old);
            ASSERT_EQ(uint32_t(d.Row(y)[x]), want) << x << "," << y;
        }
}

TEST(LayerMixImages, ImageFormsMixWholeImages)
{
    CImage first(kW, kH), second(kW, kH), dest(kW, kH);
    FillRandom(first, 11);
    FillRandom(second, 12);
    ASSERT_EQ(CLayerMix::MixImages(&dest, &first, &second, kMixScreen), kNoErr);
    CImNav d(&dest), a(&first), b(&second);
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x)
            ASSERT_EQ(uint32_t(d.Row(y)[x]), uint32_t(CLayerMix::Screen(a.Row(y)[x], b.Row(y)[x])));
    d.Release();
    // A mono pixel is also one 32-bit word, so the same images can be mixed again as mono without
    // being refilled.
    ASSERT_EQ(CLayerMix::MixImagesMono(&dest, &first, &second, kMixScreen), kNoErr);
    CImNav d2(&dest);
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x)
            ASSERT_EQ(uint32_t(d2.Row(y)[x]), CLayerMix::ScreenMono(a.Row(y)[x], b.Row(y)[x]));
}

TEST(LayerMixImages, ModesAboveTheLastAreRefusedAndNothingChanges)
{
    CImage first(5, 5), second(5, 5), dest(5, 5);
    FillRandom(first, 1);
    FillRandom(second, 2);
    // Random content in the destination makes a refused call that still wrote or cleared pixels
    // show up in the final comparison.
    FillRandom(dest, 3);
    const std::vector<uint32_t> before = Words(dest);
    {
        CImNav d(&dest), a(&first), b(&second);
        for (uint32_t mode : {28u, 1000u, 0xFFFFFFFFu}) {
            EXPECT_EQ(CLayerMix::MixImages(&d, &a, &b, mode), kErrBadParam);
            EXPECT_EQ(CLayerMix::MixImageColour(&d, &a, CPixel(0xFFFFFFFF), mode), kErrBadParam);
            EXPECT_EQ(CLayerMix::MixColourImage(&d, CPixel(0xFFFFFFFF), &b, mode), kErrBadParam);
            EXPECT_EQ(CLayerMix::MixImagesMono(&d, &a, &b, mode), kErrBadParam);
            EXPECT_EQ(CLayerMix::MixImageColourMono(&d, &a, 0, mode), kErrBadParam);
            EXPECT_EQ(CLayerMix::MixColourImageMono(&d, 0, &b, mode), kErrBadParam);
        }
    }
    EXPECT_EQ(CLayerMix::MixImages(&dest, &first, &second, 28), kErrBadParam);
    EXPECT_EQ(CLayerMix::MixImagesMono(&dest, &first, &second, 28), kErrBadParam);
    // These images are not filled, since only the returned error is checked for the 16-bit form.
    CImageWide w1(3, 3), w2(3, 3), w3(3, 3);
    EXPECT_EQ(CLayerMix::MixImages64(&w1, &w2, &w3, 28), kErrBadParam);
    EXPECT_EQ(Words(dest), before);
}

TEST(LayerMixImages, MissingUnlockedOrMismatchedOperandsAreRefused)
{
    CImage image(4, 4), empty;
    FillRandom(image, 5);
    const std::vector<uint32_t> before = Words(image);
    // A default image has no pixels, so its navigator exists without being locked. That makes it a
    // different case from a null pointer, and both must be refused.
    CImNav nav(&image), hollow(&empty);
    EXPECT_FALSE(hollow.IsLocked());
    // The cast gives the null a navigator type, so the navigator form is the one tested; further
    // down, the same is done with an image type.
    EXPECT_EQ(CLayerMix::MixImages(&nav, &nav, static_cast<CImNav*>(nullptr), 0), kErrBadParam);
    EXPECT_EQ(CLayerMix::MixImages(static_cast<CImNav*>(nullptr), &nav, &nav, 0), kErrBadParam);
    EXPECT_EQ(CLayerMix::MixImages(&nav, &hollow, &nav, 0), kErrBadParam);
    EXPECT_EQ(CLayerMix::MixImageColour(&nav, &hollow, CPixel(0), 0), kErrBadParam);
    EXPECT_EQ(CLayerMix::MixColourImageMono(&hollow, 0, &nav, 0), kErrBadParam);

    // A 64-bit navigator on a 32-bit image would walk past its rows.
    CImNav64 wrongKind(&image);
    EXPECT_EQ(CLayerMix::MixImages64(&wrongKind, &wrongKind, &wrongKind, 0), kErrBadParam);
    CImageWide wide(4, 4);
    EXPECT_EQ(CLayerMix::MixImages64(&image, &image, &image, 0), kErrBadParam);
    EXPECT_EQ(CLayerMix::MixImages(&wide, &image, &image, 0), kErrBadParam);

    // Image forms: a missing or empty image is a bad parameter.
    EXPECT_EQ(CLayerMix::MixImages(&image, &empty, &image, 0), kErrBadParam);
    EXPECT_EQ(CLayerMix::MixImages(&image, static_cast<CImageBase*>(nullptr), &image, 0), kErrBadParam);
    // image was the destination in most of the refused calls, so one comparison at the end shows
    // that they wrote nothing to it.
    EXPECT_EQ(Words(image), before);
}

TEST(LayerMixImages, AnImageThatDoesNotLockGivesOutOfMemory)
{
    CImage packed(64, 64), other(64, 64);
    {
        CImNav nav(&packed);
        nav.Fill(CPixel(0xFF336699));
    }
    // The two assertions establish the condition under test: an image that has pixels but cannot
    // be locked while compressed. It must give the memory error, not the bad-parameter error used
    // for empty images.
    ASSERT_EQ(packed.Compress(), kNoErr);
    ASSERT_TRUE(packed.IsCompressed());
    EXPECT_EQ(CLayerMix::MixImages(&other, &packed, &other, kMixOver), kErrOutOfMemory);
}

TEST(LayerMixImages, EmptyAreasAreNotAnError)
{
    CImage image(4, 4);
    // The rectangle has no area, yet the navigator counts as locked. This separates a valid but
    // empty area, which succeeds with nothing to do, from an unlocked navigator, which is an
    // error.
    CImNav nav(&image), none(&image, fCRect(2, 2, 2, 2));
    EXPECT_TRUE(none.IsLocked());
    EXPECT_EQ(CLayerMix::MixImages(&nav, &none, &nav, kMixOver), kNoErr);
}

// ---- Over onto opaque and clear destinations -------------------------------------------------

TEST(LayerMixOverOntoSolid, EightBitFormsAreOverForEverySourceAlphaAndChannelPair)
{
    using namespace LayerMixKernels;
    // The top colour lane holds cs over cd, so the loops cover all 256 * 256 * 256 = 16,777,216
    // combinations of source alpha, source channel and destination channel in that lane.
    for (uint32_t as = 0; as < 256; ++as)
        for (uint32_t cs = 0; cs < 256; ++cs)
            for (uint32_t cd = 0; cd < 256; ++cd) {
                // Each channel lane meets a different pair, so carries between lanes would show.
                const uint32_t s = (as << 24) | (cs << 16) | ((255 - cs) << 8) | cd;
                const uint32_t opaque = 0xFF000000u | (cd << 16) | (cs << 8) | (cs ^ cd);
                // Clearing only the alpha leaves the colour bits in place, so a form that let a
                // clear destination's colour into the blend would differ from Over32.
                const uint32_t clear = opaque & 0x00FFFFFFu;
                ASSERT_EQ(uint32_t(OverOntoOpaque<Kind32>(s, opaque)), Over32(s, opaque)) << std::hex << s;
                ASSERT_EQ(uint32_t(OverOntoSolid<Kind32>(s, opaque)), Over32(s, opaque)) << std::hex << s;
                ASSERT_EQ(uint32_t(OverOntoSolid<Kind32>(s, clear)), Over32(s, clear)) << std::hex << s;
            }
}

TEST(LayerMixOverOntoSolid, SixteenBitFormsAreOverForEverySourceAlpha)
{
    using namespace LayerMixKernels;
    uint64_t state = 77;
    // All 65,536 source alphas are tried, but channel values are sampled: 16 draws each, eight on
    // an opaque destination and eight on a clear one.
    for (uint32_t as = 0; as < 65536; ++as)
        for (int i = 0; i < 16; ++i) {
            const uint64_t r = Scramble(state);
            // An opaque destination, then (odd i) a clear one.
            const uint32_t ad = i % 2 ? 0 : 0xFFFF0000u;
            const CPixel64 s{(as << 16) | uint32_t(r & 0xFFFF), uint32_t(r >> 16)};
            const CPixel64 d{ad | uint32_t((r >> 48) & 0xFFFF), uint32_t(r >> 8) ^ uint32_t(r)};
            // OverOntoOpaque is compared only where the destination is opaque, while OverOntoSolid
            // has to handle both and is compared on each round.
            if (ad) {
                ASSERT_EQ(OverOntoOpaque<Kind64>(s, d), Over64(s, d)) << as;
            }
            ASSERT_EQ(OverOntoSolid<Kind64>(s, d), Over64(s, d)) << as;
            const uint32_t ms = (as << 16) | uint32_t(r & 0xFFFF);
            const uint32_t md = ad | uint32_t(r >> 48);
            if (ad) {
                ASSERT_EQ(OverOntoOpaque<KindMono>(ms, md), OverMono(ms, md)) << as;
            }
            ASSERT_EQ(OverOntoSolid<KindMono>(ms, md), OverMono(ms, md)) << as;
        }
}

// Source alpha x over destination alpha y with random colours: the rows of the
// opaque and the clear destination run the simpler forms, the others the general one.
TEST(LayerMixOverOntoSolid, ImageLoopMatchesOverOnEveryAlphaPair)
{
    CImage source(256, 256), dest(256, 256), out(256, 256);
    CImNav s(&source), d(&dest), o(&out);
    uint64_t state = 5;
    for (int32_t y = 0; y < 256; ++y)
        for (int32_t x = 0; x < 256; ++x) {
            const uint64_t r = Scramble(state);
            s.Row(y)[x] = CPixel((uint32_t(x) << 24) | uint32_t(r & 0xFFFFFF));
            d.Row(y)[x] = CPixel((uint32_t(y) << 24) | uint32_t((r >> 32) & 0xFFFFFF));
        }
    // The result goes to a third image, so both inputs stay as filled for the check. The 256 by
    // 256 grid holds each of the 65,536 alpha pairs once.
    ASSERT_EQ(CLayerMix::MixImages(&o, &s, &d, kMixOver), kNoErr);
    for (int32_t y = 0; y < 256; ++y)
        for (int32_t x = 0; x < 256; ++x)
            ASSERT_EQ(uint32_t(o.Row(y)[x]), uint32_t(CLayerMix::Over(s.Row(y)[x], d.Row(y)[x])))
                << x << "," << y;
}

// Runs of opaque, clear and soft alpha of random lengths, as painted layers have,
// in the alpha bits (8 or 16) of words whose other bits are random.
void FillPainted(CImageBase& image, uint64_t seed, int32_t alphaShift, uint32_t fullAlpha)
{
    CImNavT<uint32_t> nav(&image);
    // A pixel is one word in a 32-bit image and two in a wide one. Row counts in words here, so
    // the pixel index is multiplied by this below.
    const int32_t words = nav.mBytesPerPixel / 4;
    uint64_t state = seed;
    int32_t left = 0, kind = 0;
    for (int32_t y = 0; y < nav.mHeight; ++y)
        for (int32_t x = 0; x < nav.mWidth; ++x) {
            // A run lasts left + 1 pixels, so 1 to 200: the pixel that starts it is not counted in
            // left. The counter lives outside both loops, so runs continue from one row into the
            // next.
            if (left-- <= 0) {
                const uint64_t r = Scramble(state);
                kind = int32_t(r % 3);
                left = int32_t((r >> 8) % 200);
            }
            const uint64_t r = Scramble(state);
            // Soft pixels draw a fresh alpha each and may happen to get 0 or full. Clear pixels
            // still receive random colour bits in the next step.
            const uint32_t alpha = kind == 0 ? fullAlpha : kind == 1 ? 0 : uint32_t(r >> 40) & fullAlpha;
            uint32_t* p = nav.Row(y) + x * words;
            // The mask fills only the bits below the alpha: 24 of them for the 8-bit layout, 16
            // for the mono and wide layouts.
            p[0] = (alpha << alphaShift) | (uint32_t(r) & ((1u << alphaShift) - 1));
            for (int32_t w = 1; w < words; ++w)
                p[w] = uint32_t(r >> 16);
        }
}

TEST(LayerMixOverOntoSolid, PaintedImagesMatchThePixelFunctionInEveryKind)
{
    constexpr int32_t kWide = 700, kRows = 40;
    for (uint64_t seed = 1; seed <= 3; ++seed) {
        CImage source(kWide, kRows), dest(kWide, kRows);
        FillPainted(source, seed, 24, 0xFF);
        FillPainted(dest, seed + 100, 24, 0xFF);
        // Saved because the mix writes over its own destination operand.
        const std::vector<uint32_t> before = Words(dest);
        CImNav s(&source), d(&dest);
        ASSERT_EQ(CLayerMix::MixImages(&d, &s, &d, kMixOver), kNoErr);
        for (int32_t y = 0; y < kRows; ++y)
            for (int32_t x = 0; x < kWide; ++x)
                ASSERT_EQ(
                    uint32_t(d.Row(y)[x]),
                    uint32_t(CLayerMix::Over(s.Row(y)[x], CPixel(before[size_t(y) * kWide + size_t(x)]))))
                    << x << "," << y;

        // Refills the same images with 16-bit alphas while s and d stay open on them, so the mono
        // mix below reads the new words through the old navigators.
        FillPainted(source, seed, 16, 0xFFFF);
        FillPainted(dest, seed + 100, 16, 0xFFFF);
        const std::vector<uint32_t> beforeMono = Words(dest);
        ASSERT_EQ(CLayerMix::MixImagesMono(&d, &s, &d, kMixOver), kNoErr);
        for (int32_t y = 0; y < kRows; ++y)
            for (int32_t x = 0; x < kWide; ++x)
                ASSERT_EQ(uint32_t(d.Row(y)[x]),
                          CLayerMix::OverMono(s.Row(y)[x], beforeMono[size_t(y) * kWide + size_t(x)]))
                    << x << "," << y;

        CImageWide source64(kWide, kRows), dest64(kWide, kRows), out64(kWide, kRows);
        FillPainted(source64, seed, 16, 0xFFFF);
        FillPainted(dest64, seed + 100, 16, 0xFFFF);
        CImNav64 s64(&source64), d64(&dest64), o64(&out64);
        ASSERT_EQ(CLayerMix::MixImages64(&o64, &s64, &d64, kMixOver), kNoErr);
        for (int32_t y = 0; y < kRows; ++y)
            for (int32_t x = 0; x < kWide; ++x)
                ASSERT_EQ(o64.Row(y)[x], CLayerMix::Over64(s64.Row(y)[x], d64.Row(y)[x])) << x << "," << y;
    }
}

TEST(LayerMixOverImage, KnownCoverageGivesThePixelFunctionsResult)
{
    // Sources wider and narrower than the destination, on one thread and on the
    // pool; the destination is composited in place.
    struct Case
    {
        int32_t sourceWide, destWide, rows;
    };
    // The widths are equal, then the source is narrower, then wider. With 333 on 400, columns 333
    // to 399 of the destination must stay as they were; with 900 on 500, the coverage describes
    // more columns than are mixed.
    const Case kCases[] = {{700, 700, 300}, {333, 400, 77}, {900, 500, 40}};
    for (int32_t threads : {1, 0})
        for (const Case& c : kCases) {
            CWorkerPool::SetThreadLimit(threads);
            CImage source(c.sourceWide, c.rows), dest(c.destWide, c.rows);
            FillPainted(source, uint64_t(c.sourceWide), 24, 0xFF);
            FillPainted(dest, uint64_t(c.destWide) + 1, 24, 0xFF);
            const std::vector<uint32_t> before = Words(dest);
            CImNav s(&source), d(&dest);
            CAlphaCoverage coverage;
            // The coverage is measured over the full source after it has been filled, and it must
            // match the source's size for OverImage to accept it.
            ASSERT_EQ(coverage.Measure(s), kNoErr);
            ASSERT_EQ(CLayerMix::OverImage(&d, &s, coverage), kNoErr);
            for (int32_t y = 0; y < c.rows; ++y)
                for (int32_t x = 0; x < c.destWide; ++x) {
                    const CPixel old(before[size_t(y) * size_t(c.destWide) + size_t(x)]);
                    const uint32_t want =
                        x < c.sourceWide ? uint32_t(CLayerMix::Over(s.Row(y)[x], old)) : uint32_t(old);
                    ASSERT_EQ(uint32_t(d.Row(y)[x]), want) << x << "," << y << " threads " << threads;
                }
        }
    // The thread limit is global, so it is set back for the tests that follow.
    CWorkerPool::SetThreadLimit(0);
}

TEST(LayerMixOverImage, CoverageOfAnotherSizeIsRefused)
{
    CImage source(100, 10), other(101, 10), dest(100, 10);
    FillPainted(source, 1, 24, 0xFF);
    FillPainted(other, 2, 24, 0xFF);
    FillPainted(dest, 3, 24, 0xFF);
    const std::vector<uint32_t> before = Words(dest);
    CImNav s(&source), o(&other), d(&dest);
    CAlphaCoverage coverage;
    // Three refusals in turn: a coverage that has not been measured, one measured on an image a
    // single column wider than the source, and a null source.
    EXPECT_EQ(CLayerMix::OverImage(&d, &s, coverage), kErrBadParam);
    ASSERT_EQ(coverage.Measure(o), kNoErr);
    EXPECT_EQ(CLayerMix::OverImage(&d, &s, coverage), kErrBadParam);
    EXPECT_EQ(CLayerMix::OverImage(&d, nullptr, coverage), kErrBadParam);
    // Compared as a plain condition, so a failure does not print both full lists of words.
    EXPECT_TRUE(Words(dest) == before);
}

} // namespace
