#pragma once

// The per-pixel formulas of the 28 mix modes, written once and instantiated per
// pixel kind (8-bit CPixel, 16-bit CPixel64, mono) and per mode. The kinds share
// the formulas with 8 or 16 channel bits; where the kinds really differ (Over,
// Into, Dodge, Burn, SoftLight, ExtrapolateInv and the colour modes) the kind is
// tested at compile time. Included by CLayerMix.cpp and by the whole-image loops.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <type_traits>

#include "Fennik/Compositing/CLayerMix.h"
#include "Fennik/Core/CPixel.h"
#include "Fennik/Core/CRandomState.h"
#include "Fennik/Core/fStaticObjects.h"

// The formulas are forced inline so that each whole-area loop holds its mode's
// arithmetic and the compiler can vectorise it.
#define FENNIK_PIXEL_INLINE inline __attribute__((always_inline))

namespace LayerMixKernels {

// One pixel taken apart: alpha and up to three channels.
struct Px
{
    int32_t a;
    int32_t c[3];
};

enum eKindId
{
    kKind32,
    kKind64,
    kKindMono
};

struct Kind32
{
    using Pixel = CPixel;
    static constexpr eKindId kId = kKind32;
    static constexpr int kBits = 8;
    static constexpr int kChannels = 3;
    FENNIK_PIXEL_INLINE static Px Unpack(CPixel p)
    {
        const uint32_t v = p;
        return {int32_t(v >> 24), {int32_t((v >> 16) & 0xFF), int32_t((v >> 8) & 0xFF), int32_t(v & 0xFF)}};
    }
    FENNIK_PIXEL_INLINE static CPixel Pack(const Px& p)
    {
        return CPixel((uint32_t(p.a) << 24) | (uint32_t(p.c[0]) << 16) | (uint32_t(p.c[1]) << 8) |
                      uint32_t(p.c[2]));
    }
    FENNIK_PIXEL_INLINE static uint32_t Alpha(CPixel p) { return uint32_t(p) >> 24; }
};

struct Kind64
{
    using Pixel = CPixel64;
    static constexpr eKindId kId = kKind64;
    static constexpr int kBits = 16;
    static constexpr int kChannels = 3;
    FENNIK_PIXEL_INLINE static Px Unpack(const CPixel64& p)
    {
        return {int32_t(p.ar >> 16), {int32_t(p.ar & 0xFFFF), int32_t(p.gb >> 16), int32_t(p.gb & 0xFFFF)}};
    }
    FENNIK_PIXEL_INLINE static CPixel64 Pack(const Px& p)
    {
        return CPixel64{(uint32_t(p.a) << 16) | uint32_t(p.c[0]),
                        (uint32_t(p.c[1]) << 16) | uint32_t(p.c[2])};
    }
    FENNIK_PIXEL_INLINE static uint32_t Alpha(const CPixel64& p) { return p.ar >> 16; }
};

struct KindMono
{
    using Pixel = uint32_t;
    static constexpr eKindId kId = kKindMono;
    static constexpr int kBits = 16;
    static constexpr int kChannels = 1;
    FENNIK_PIXEL_INLINE static Px Unpack(uint32_t p)
    {
        return {int32_t(p >> 16), {int32_t(p & 0xFFFF), 0, 0}};
    }
    FENNIK_PIXEL_INLINE static uint32_t Pack(const Px& p) { return (uint32_t(p.a) << 16) | uint32_t(p.c[0]); }
    FENNIK_PIXEL_INLINE static uint32_t Alpha(uint32_t p) { return p >> 16; }
};

// Products of two 16-bit values need 64 bits once signed; 8-bit ones fit in 32.
// Value forms of min and max: std::min answers a reference, which keeps the
// vectoriser from seeing through a selection between temporaries.
template <class T>
FENNIK_PIXEL_INLINE T Lesser(T a, T b)
{
    return b < a ? b : a;
}

template <class T>
FENNIK_PIXEL_INLINE T Greater(T a, T b)
{
    return a < b ? b : a;
}

template <int B>
using Wide = std::conditional_t<(B > 8), int64_t, int32_t>;

template <int B>
constexpr int32_t kMax = (1 << B) - 1;

template <int B>
FENNIK_PIXEL_INLINE int32_t Clamp(Wide<B> v)
{
    return int32_t(Lesser<Wide<B>>(Greater<Wide<B>>(v, 0), kMax<B>));
}

// Moves cd toward the mode value f by the source alpha; f itself at full alpha.
template <int B>
FENNIK_PIXEL_INLINE int32_t AlphaStep(int32_t as, int32_t f, int32_t cd)
{
    return as == kMax<B> ? f : cd + int32_t((Wide<B>(as) * (f - cd)) >> B);
}

// floor(n / d) for 0 <= n < 2^33 and 1 <= d < 2^16, in floating point so that
// the loops vectorise. The quotient is exact: a fraction of the true quotient
// lies at least 1/n (relative) from the next integer, far above the rounding
// error of the division (2^-24 in float for n < 2^16, 2^-53 in double).
template <bool Small>
FENNIK_PIXEL_INLINE int64_t FloorDivide(int64_t n, int64_t d)
{
    if constexpr (Small)
        return int64_t(float(int32_t(n)) / float(int32_t(d)));
    else
        return int64_t(double(n) / double(d));
}

// Mode values of the per-channel modes (before the alpha step).
template <int B, uint32_t Mode>
FENNIK_PIXEL_INLINE int32_t ChannelValue(int32_t cs, int32_t cd)
{
    using W = Wide<B>;
    constexpr int32_t M = kMax<B>;
    constexpr int32_t kHalf = M >> 1;
    if constexpr (Mode == kMixMultiply)
        return int32_t((W(cs) * cd) >> B);
    else if constexpr (Mode == kMixScreen)
        return M - int32_t((W(M - cs) * (M - cd)) >> B);
    else if constexpr (Mode == kMixLighten)
        return Greater(cs, cd);
    else if constexpr (Mode == kMixDarken)
        return Lesser(cs, cd);
    else if constexpr (Mode == kMixProcedural || Mode == kMixProceduralInv) {
        const int32_t test = Mode == kMixProcedural ? cd : cs;
        return test > kHalf ? M - int32_t((W(M - cs) * (M - cd)) >> (B - 1))
                            : int32_t((W(cs) * cd) >> (B - 1));
    } else if constexpr (Mode == kMixOverlay || Mode == kMixHardLight) {
        const int32_t test = Mode == kMixOverlay ? cd : cs;
        return test > kHalf ? M - int32_t((W(M - cd) * (M + 1 - cs)) >> (B - 1))
                            : int32_t((W(cd) * (cs + 1)) >> (B - 1));
    } else if constexpr (Mode == kMixDifference)
        return std::abs(cs - cd);
    else if constexpr (Mode == kMixDifferenceInv)
        return M - std::abs(cs - cd);
    else if constexpr (Mode == kMixSimilarity)
        return std::abs(cd - (M - cs));
    else if constexpr (Mode == kMixSimilarityInv)
        return M - std::abs(cd - (M - cs));
    else
        static_assert(Mode == kMixMultiply, "not a per-channel mode");
}

template <uint32_t Mode>
constexpr bool kPerChannel = Mode == kMixMultiply || Mode == kMixScreen || Mode == kMixLighten ||
                             Mode == kMixDarken || Mode == kMixProcedural || Mode == kMixProceduralInv ||
                             Mode == kMixOverlay || Mode == kMixHardLight || Mode == kMixDifference ||
                             Mode == kMixDifferenceInv || Mode == kMixSimilarity || Mode == kMixSimilarityInv;

// ---- Over --------------------------------------------------------------------
// Every formula below computes all its cases and then selects, so that the
// whole-area loops run without branches.

// The form of an opaque destination: two channels a word, red with blue, then
// green with the opaque alpha.
FENNIK_PIXEL_INLINE uint32_t Over32OntoOpaque(uint32_t s, uint32_t d)
{
    const uint32_t as = s >> 24;
    const uint32_t drb = d & 0x00FF00FF, srb = s & 0x00FF00FF;
    const uint32_t rb = (drb + ((as * (srb - drb + 0x00010001)) >> 8)) & 0x00FF00FF;
    const uint32_t dag = (d >> 8) & 0x00FF00FF, sag = ((s >> 8) & 0xFF) | 0x00FF0000;
    const uint32_t ag = (dag + ((as * (sag - dag + 0x00010001)) >> 8)) & 0x00FF00FF;
    return rb | (ag << 8);
}

FENNIK_PIXEL_INLINE uint32_t Over32(uint32_t s, uint32_t d)
{
    const uint32_t as = s >> 24, ad = d >> 24;
    const uint32_t opaque = Over32OntoOpaque(s, d);

    // Semi-transparent destination: 16-bit alphas and one reciprocal for the three channels.
    const uint32_t alpha = 257 * as, beta = 257 * ad;
    const uint32_t A = 65535 - (((65535 - beta) * (65535 - alpha)) >> 16); // at least 1
    const uint32_t W = (beta * (65535 - alpha)) >> 16;
    // K = floor(0x01010101 / A), from a float quotient corrected by one step either way
    // (A >= 257 wherever the result is used, so the float is off by less than one).
    int32_t K = int32_t(16843009.0f / float(int32_t(A)));
    const int32_t rest = 16843009 - K * int32_t(A);
    K += int32_t(rest >= int32_t(A)) - int32_t(rest < 0);
    // K * (alpha * cs + W * cd) stays below 2^32, so it can be summed from the
    // two weights scaled by K once.
    const uint32_t kAlpha = uint32_t(K) * alpha, kW = uint32_t(K) * W;
    const uint32_t r = (kAlpha * ((s >> 16) & 0xFF) + kW * ((d >> 16) & 0xFF)) >> 24;
    const uint32_t g = (kAlpha * ((s >> 8) & 0xFF) + kW * ((d >> 8) & 0xFF)) >> 24;
    const uint32_t b = (kAlpha * (s & 0xFF) + kW * (d & 0xFF)) >> 24;
    const uint32_t blended = ((A >> 8) << 24) | (r << 16) | (g << 8) | b;

    uint32_t result = ad == 255 ? opaque : blended;
    result = (as == 255 || ad == 0) ? s : result;
    return as == 0 ? d : result;
}

// The 16-bit forms move each channel of an opaque destination toward the source.
template <class K>
FENNIK_PIXEL_INLINE int64_t Over16Lerp(int64_t as, int64_t cs, int64_t cd)
{
    return K::kId == kKindMono ? cd + (((as + 1) * (cs - cd)) >> 16) : cd + (((cs - cd + 1) * as) >> 16);
}

// Elsewhere A is the result alpha and W the destination's weight; each channel
// is floor((ws * Cs + W * Cd) / A), at most 65535.
template <class K>
FENNIK_PIXEL_INLINE typename K::Pixel Over16(const typename K::Pixel& s, const typename K::Pixel& d)
{
    constexpr int N = K::kChannels;
    const Px S = K::Unpack(s), D = K::Unpack(d);
    const int64_t as = S.a, ad = D.a;
    // The mono form weighs the source by as + 1 throughout.
    const int64_t ws = K::kId == kKindMono ? as + 1 : as;
    const int64_t A =
        K::kId == kKindMono ? ad + ((ws * (65535 - ad)) >> 16) : ad + (((65535 - ad) * (as + 1)) >> 16);
    const int64_t W = K::kId == kKindMono ? (ad * (65536 - ws)) >> 16 : (ad * (65535 - as)) >> 16;
    const bool opaque = ad == 65535;
    Px R;
    R.a = opaque ? 65535 : int32_t(A);
    for (int i = 0; i < N; ++i) {
        const int64_t cs = S.c[i], cd = D.c[i];
        const int64_t lerp = Over16Lerp<K>(as, cs, cd);
        const int64_t mixed =
            Lesser<int64_t>(FloorDivide<false>(ws * cs + W * cd, Greater<int64_t>(A, 1)), 65535);
        R.c[i] = int32_t(opaque ? lerp : mixed);
    }
    for (int i = N; i < 3; ++i)
        R.c[i] = 0;
    const bool keepD = as == 0, takeS = as == 65535 || ad == 0;
    Px out = takeS ? S : R;
    if (keepD)
        out = D;
    return K::Pack(out);
}

template <class K>
FENNIK_PIXEL_INLINE typename K::Pixel Over(const typename K::Pixel& s, const typename K::Pixel& d)
{
    if constexpr (K::kId == kKind32)
        return Over32(s, d);
    else
        return Over16<K>(s, d);
}

// Over where the destination is known to be opaque: Over(s, d) for every s and
// every d of full alpha, without the forms of other destinations.
template <class K>
FENNIK_PIXEL_INLINE typename K::Pixel OverOntoOpaque(const typename K::Pixel& s, const typename K::Pixel& d)
{
    if constexpr (K::kId == kKind32) {
        const uint32_t as = uint32_t(s) >> 24;
        const uint32_t result = as == 255 ? uint32_t(s) : Over32OntoOpaque(s, d);
        return as == 0 ? uint32_t(d) : result;
    } else {
        const Px S = K::Unpack(s), D = K::Unpack(d);
        Px R;
        R.a = 65535;
        for (int i = 0; i < 3; ++i)
            R.c[i] = i < K::kChannels ? int32_t(Over16Lerp<K>(S.a, S.c[i], D.c[i])) : 0;
        Px out = S.a == 65535 ? S : R;
        if (S.a == 0)
            out = D;
        return K::Pack(out);
    }
}

// Over where the destination is known to be opaque or clear (alpha 0); over a
// clear one it gives the source, or the destination where the source is clear too.
template <class K>
FENNIK_PIXEL_INLINE typename K::Pixel OverOntoSolid(const typename K::Pixel& s, const typename K::Pixel& d)
{
    if constexpr (K::kId == kKind32) {
        const uint32_t ontoClear = (uint32_t(s) >> 24) == 0 ? uint32_t(d) : uint32_t(s);
        const uint32_t ontoOpaque = OverOntoOpaque<K>(s, d);
        return (uint32_t(d) >> 24) == 0 ? ontoClear : ontoOpaque;
    } else {
        const typename K::Pixel ontoClear = K::Alpha(s) == 0 ? d : s;
        return K::Alpha(d) == 0 ? ontoClear : OverOntoOpaque<K>(s, d);
    }
}

FENNIK_PIXEL_INLINE CPixel64 Over64(const CPixel64& s, const CPixel64& d)
{
    return Over16<Kind64>(s, d);
}

FENNIK_PIXEL_INLINE uint32_t OverMono(uint32_t s, uint32_t d)
{
    return Over16<KindMono>(s, d);
}

// The source with its alpha scaled by the destination's alpha.
template <class K>
FENNIK_PIXEL_INLINE typename K::Pixel IntoSource(const typename K::Pixel& s, const typename K::Pixel& d)
{
    if constexpr (K::kId == kKind32) {
        // The shifted word carries red and green into the product, so they take part in the rounding.
        const uint32_t a = ((uint32_t(s) >> 8) * ((uint32_t(d) >> 24) + 1)) >> 24;
        return CPixel((a << 24) | (uint32_t(s) & 0x00FFFFFF));
    } else if constexpr (K::kId == kKind64) {
        const uint64_t argHigh = (uint64_t(s.ar) << 16) | (s.gb >> 16);
        const uint32_t a = uint32_t((argHigh * ((d.ar >> 16) + 1)) >> 48);
        return CPixel64{(a << 16) | (s.ar & 0xFFFF), s.gb};
    } else {
        const uint32_t a = ((s >> 16) * ((d >> 16) + 1)) >> 16;
        return (a << 16) | (s & 0xFFFF);
    }
}

// ---- Dissolve ----------------------------------------------------------------

// The source's colour with the destination's alpha where the draw r (masked to
// the kind's alpha bits) does not exceed the source alpha; else d.
template <class K>
FENNIK_PIXEL_INLINE typename K::Pixel DissolvePick(const typename K::Pixel& s, const typename K::Pixel& d,
                                                   uint32_t r)
{
    const uint32_t threshold = K::kBits == 8 ? (r & 0xFF) : (r & 0xFFFF);
    const Px S = K::Unpack(s), D = K::Unpack(d);
    const bool show = threshold <= uint32_t(S.a);
    Px R;
    R.a = D.a;
    for (int i = 0; i < 3; ++i)
        R.c[i] = show ? S.c[i] : D.c[i];
    return K::Pack(R);
}

// Advances a state once and answers the full draw x XOR y.
FENNIK_PIXEL_INLINE uint32_t DissolveDraw(CRandomState& state)
{
    state.Step();
    return state.mX ^ state.mY;
}

template <class K>
FENNIK_PIXEL_INLINE typename K::Pixel Dissolve(const typename K::Pixel& s, const typename K::Pixel& d)
{
    return DissolvePick<K>(s, d, DissolveDraw(gDissolveRandomState));
}

// ---- The other modes, on unpacked pixels ---------------------------------------

FENNIK_PIXEL_INLINE int32_t Max3(const Px& p)
{
    return Greater(Greater(p.c[0], p.c[1]), p.c[2]);
}

FENNIK_PIXEL_INLINE int32_t Min3(const Px& p)
{
    return Lesser(Lesser(p.c[0], p.c[1]), p.c[2]);
}

template <class K, uint32_t Mode>
FENNIK_PIXEL_INLINE typename K::Pixel MixUnpacked(const typename K::Pixel& s, const typename K::Pixel& d)
{
    constexpr int B = K::kBits;
    constexpr int N = K::kChannels;
    constexpr int32_t M = kMax<B>;
    constexpr bool kSmall = B == 8;
    using W = Wide<B>;
    const Px S = K::Unpack(s);
    const Px D0 = K::Unpack(d);
    Px D = D0;
    const int32_t as = S.a;

    if constexpr (kPerChannel<Mode>) {
        for (int i = 0; i < N; ++i)
            D.c[i] = AlphaStep<B>(as, ChannelValue<B, Mode>(S.c[i], D.c[i]), D.c[i]);
    } else if constexpr (Mode == kMixMultiplyNorm) {
        for (int i = 0; i < N; ++i) {
            const int32_t cd = D.c[i];
            const W full = (W(S.c[i]) * cd) >> (B - 1);
            const W part = cd + ((W(as >> 1) * (full - cd)) >> (B - 1));
            D.c[i] = int32_t(Lesser<W>(as < M ? part : full, M));
        }
    } else if constexpr (Mode == kMixScreenNorm) {
        for (int i = 0; i < N; ++i) {
            const int32_t cd = D.c[i];
            const W f = (M + 1) - ((W(M - S.c[i]) * (M - cd)) >> (B - 1));
            const W c = cd + ((W(as >> 1) * (f - cd)) >> (B - 1));
            D.c[i] = int32_t(Greater<W>(c, 0));
        }
    } else if constexpr (Mode == kMixExtrapolate) {
        for (int i = 0; i < N; ++i)
            D.c[i] = Clamp<B>(D.c[i] - ((W(S.c[i] - D.c[i]) * (as >> 1)) >> (B - 1)));
    } else if constexpr (Mode == kMixExtrapolateInv) {
        for (int i = 0; i < N; ++i) {
            const W twice = 2 * W(S.c[i] - D.c[i]);
            if constexpr (K::kId == kKindMono)
                D.c[i] = Clamp<B>(D.c[i] + ((W(as >> 1) * twice) >> (B - 1)));
            else
                D.c[i] = Clamp<B>(D.c[i] + ((twice * as) >> B));
        }
    } else if constexpr (Mode == kMixDodge || Mode == kMixBurn) {
        for (int i = 0; i < N; ++i) {
            const int32_t cs = S.c[i], cd = D.c[i];
            if constexpr (K::kId == kKind32) {
                int32_t f;
                if constexpr (Mode == kMixDodge) {
                    const int32_t q = int32_t(FloorDivide<true>(256 * cd, Greater(255 - cs, 1)));
                    f = cs < 255 ? Lesser(255, q) : 255;
                } else {
                    const int32_t q = int32_t(FloorDivide<true>(256 * (255 - cd), Greater(cs, 1)));
                    f = cs > 0 ? Greater(0, 255 - q) : 0;
                }
                D.c[i] = AlphaStep<8>(as, f, cd);
            } else if constexpr (K::kId == kKind64) {
                if constexpr (Mode == kMixDodge)
                    D.c[i] = cd + int32_t((uint64_t(as) * uint64_t(65536 - cd) * uint64_t(cs + 1)) >> 32);
                else
                    D.c[i] =
                        cd -
                        int32_t((uint64_t(as) * uint64_t(cd) * uint64_t(65536 - cs) + 0xFFFFFFFFu) >> 32);
            } else {
                if constexpr (Mode == kMixDodge)
                    D.c[i] =
                        cd +
                        int32_t((uint64_t(as) * ((uint64_t(65536 - cd) * uint64_t(cs + 1)) >> 16)) >> 16);
                else
                    D.c[i] =
                        cd - int32_t((uint64_t(as) * ((uint64_t(cd) * uint64_t(65536 - cs)) >> 16)) >> 16);
            }
        }
        // The 8-bit forms make the result opaque; a transparent source leaves d as it was.
        if constexpr (K::kId == kKind32)
            D.a = 255;
        if (as == 0)
            D = D0;
    } else if constexpr (Mode == kMixSoftLight) {
        for (int i = 0; i < N; ++i) {
            const int32_t cs = S.c[i], cd = D.c[i];
            if constexpr (K::kId == kKind32) {
                const int32_t t = cd - ((cd * (cd + 1)) >> 8);
                D.c[i] = cd - ((((as + 1) * (128 - cs) + 1) * t) >> 15);
            } else if constexpr (K::kId == kKind64) {
                const int64_t P = int64_t(as + 1) * (32768 - cs) + 1;
                const int64_t t = cd - ((int64_t(cd) * (cd + 1)) >> 16);
                D.c[i] = cd - int32_t((P * t) >> 31);
            } else {
                const int64_t k = ((int64_t(as + 1) * (16384 - (cs >> 1))) >> 16) + 1;
                const int64_t t = cd - ((int64_t(cd) * (cd + 1)) >> 16);
                D.c[i] = cd - int32_t((k * t) >> 14);
            }
        }
    } else if constexpr (Mode == kMixBrightness && K::kId == kKindMono) {
        const int32_t vs = S.c[0], vd = D.c[0];
        D.c[0] = as == M ? vs : Clamp<B>(vd + ((W(as >> 1) * (vs - vd)) >> 15));
    } else if constexpr (Mode == kMixBrightness || Mode == kMixColour) {
        // At alpha 0 the channels come out unchanged; only the 8-bit alpha needs the test.
        if constexpr (K::kId == kKind32)
            D.a = as == 0 ? D0.a : 255;
        const int32_t delta = Max3(S) - Max3(D0);
        for (int i = 0; i < 3; ++i) {
            const int32_t cd = D.c[i];
            const int32_t target = Mode == kMixBrightness ? cd + delta : S.c[i] - delta;
            W moved;
            if constexpr (K::kId == kKind32)
                moved = cd + ((as * (target - cd)) >> 8);
            else
                moved = cd + ((W(as >> 1) * (target - cd)) >> 15);
            D.c[i] = Clamp<B>(as == M ? target : moved);
        }
    } else if constexpr (Mode == kMixHue || Mode == kMixSaturation) {
        const int32_t maxS = Max3(S), minS = Min3(S);
        const int32_t maxD = Max3(D0), minD = Min3(D0);
        const bool unchanged = as == 0 || (Mode == kMixHue ? maxS == minS : maxD == minD);
        const int64_t spreadS = maxS - minS, spreadD = maxD - minD;
        for (int i = 0; i < 3; ++i) {
            int64_t f;
            if constexpr (Mode == kMixHue)
                f = maxD - FloorDivide<kSmall>(spreadD * (maxS - S.c[i]), Greater<int64_t>(spreadS, 1));
            else
                f = maxD - FloorDivide<kSmall>(spreadS * (maxD - D.c[i]), Greater<int64_t>(spreadD, 1));
            D.c[i] = AlphaStep<B>(as, Clamp<B>(W(f)), D.c[i]);
        }
        if constexpr (K::kId == kKind32)
            D.a = 255;
        if (unchanged)
            D = D0;
    } else
        static_assert(Mode == kMixOver, "mode without a formula");
    return K::Pack(D);
}

// The mix of one pixel in a mode: s is the source, d the destination.
template <class K, uint32_t Mode>
FENNIK_PIXEL_INLINE typename K::Pixel Mix(const typename K::Pixel& s, const typename K::Pixel& d)
{
    if constexpr (Mode == kMixOver)
        return Over<K>(s, d);
    else if constexpr (Mode == kMixUnder)
        return Over<K>(d, s);
    else if constexpr (Mode == kMixInto)
        return Over<K>(IntoSource<K>(s, d), d);
    else if constexpr (Mode == kMixReplace)
        return s;
    else if constexpr (Mode == kMixDissolve)
        return Dissolve<K>(s, d);
    else if constexpr (K::kId == kKindMono &&
                       (Mode == kMixHue || Mode == kMixSaturation || Mode == kMixColour))
        return OverMono(s, d);
    else
        return MixUnpacked<K, Mode>(s, d);
}

} // namespace LayerMixKernels
