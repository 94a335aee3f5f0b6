#pragma once

// The per-pixel formulas of the 28 mix modes, written once and instantiated per
// pixel kind (8-bit CPixel, 16-bit CPixel64, mono) and per mode. The kinds share
// the formulas with 8 or 16 channel bits; where the kinds really differ (Over,
// Into, Dodge, Burn, SoftLight, ExtrapolateInv and the colour modes) the kind is
// tested at compile time. Included by CLayerMix.cpp and by the whole-image loops.

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "Fennik/Compositing/CLayerMix.h"
#include "Fennik/Compositing/CRandomState.h"
#include "Fennik/Core/CPixel.h"

namespace LayerMixKernels {


// The random state that every Dissolve call advances once.
extern CRandomState gDissolveState;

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
    static Px Unpack(CPixel p)
    {
        const uint32_t v = p;
        return {int32_t(v >> 24), {int32_t((v >> 16) & 0xFF), int32_t((v >> 8) & 0xFF), int32_t(v & 0xFF)}};
    }
    static CPixel Pack(const Px& p)
    {
        return CPixel((uint32_t(p.a) << 24) | (uint32_t(p.c[0]) << 16) | (uint32_t(p.c[1]) << 8) | uint32_t(p.c[2]));
    }
    static uint32_t Alpha(CPixel p) { return uint32_t(p) >> 24; }
};

struct Kind64
{
    using Pixel = CPixel64;
    static constexpr eKindId kId = kKind64;
    static constexpr int kBits = 16;
    static constexpr int kChannels = 3;
    static Px Unpack(const CPixel64& p)
    {
        return {int32_t(p.ar >> 16), {int32_t(p.ar & 0xFFFF), int32_t(p.gb >> 16), int32_t(p.gb & 0xFFFF)}};
    }
    static CPixel64 Pack(const Px& p)
    {
        return CPixel64{(uint32_t(p.a) << 16) | uint32_t(p.c[0]), (uint32_t(p.c[1]) << 16) | uint32_t(p.c[2])};
    }
    static uint32_t Alpha(const CPixel64& p) { return p.ar >> 16; }
};

struct KindMono
{
    using Pixel = uint32_t;
    static constexpr eKindId kId = kKindMono;
    static constexpr int kBits = 16;
    static constexpr int kChannels = 1;
    static Px Unpack(uint32_t p) { return {int32_t(p >> 16), {int32_t(p & 0xFFFF), 0, 0}}; }
    static uint32_t Pack(const Px& p) { return (uint32_t(p.a) << 16) | uint32_t(p.c[0]); }
    static uint32_t Alpha(uint32_t p) { return p >> 16; }
};

// Products of two 16-bit values need 64 bits once signed; 8-bit ones fit in 32.
template <int B>
using Wide = std::conditional_t<(B > 8), int64_t, int32_t>;

template <int B>
constexpr int32_t kMax = (1 << B) - 1;

template <int B>
inline int32_t Clamp(Wide<B> v)
{
    return int32_t(std::clamp<Wide<B>>(v, 0, kMax<B>));
}

// Moves cd toward the mode value f by the source alpha; f itself at full alpha.
template <int B>
inline int32_t AlphaStep(int32_t as, int32_t f, int32_t cd)
{
    return as == kMax<B> ? f : cd + int32_t((Wide<B>(as) * (f - cd)) >> B);
}

// Mode values of the per-channel modes (before the alpha step).
template <int B, uint32_t Mode>
inline int32_t ChannelValue(int32_t cs, int32_t cd)
{
    using W = Wide<B>;
    constexpr int32_t M = kMax<B>;
    constexpr int32_t kHalf = M >> 1;
    if constexpr (Mode == kMixMultiply)
        return int32_t((W(cs) * cd) >> B);
    else if constexpr (Mode == kMixScreen)
        return M - int32_t((W(M - cs) * (M - cd)) >> B);
    else if constexpr (Mode == kMixLighten)
        return std::max(cs, cd);
    else if constexpr (Mode == kMixDarken)
        return std::min(cs, cd);
    else if constexpr (Mode == kMixProcedural || Mode == kMixProceduralInv)
    {
        const int32_t test = Mode == kMixProcedural ? cd : cs;
        return test > kHalf ? M - int32_t((W(M - cs) * (M - cd)) >> (B - 1)) : int32_t((W(cs) * cd) >> (B - 1));
    }
    else if constexpr (Mode == kMixOverlay || Mode == kMixHardLight)
    {
        const int32_t test = Mode == kMixOverlay ? cd : cs;
        return test > kHalf ? M - int32_t((W(M - cd) * (M + 1 - cs)) >> (B - 1))
                            : int32_t((W(cd) * (cs + 1)) >> (B - 1));
    }
    else if constexpr (Mode == kMixDifference)
        return cs > cd ? cs - cd : cd - cs;
    else if constexpr (Mode == kMixDifferenceInv)
        return M - (cs > cd ? cs - cd : cd - cs);
    else if constexpr (Mode == kMixSimilarity)
        return cd > M - cs ? cd - (M - cs) : (M - cs) - cd;
    else if constexpr (Mode == kMixSimilarityInv)
        return M - (cd > M - cs ? cd - (M - cs) : (M - cs) - cd);
    else
        static_assert(Mode == kMixMultiply, "not a per-channel mode");
}

template <uint32_t Mode>
constexpr bool kPerChannel = Mode == kMixMultiply || Mode == kMixScreen || Mode == kMixLighten || Mode == kMixDarken ||
                             Mode == kMixProcedural || Mode == kMixProceduralInv || Mode == kMixOverlay ||
                             Mode == kMixHardLight || Mode == kMixDifference || Mode == kMixDifferenceInv ||
                             Mode == kMixSimilarity || Mode == kMixSimilarityInv;

// ---- Over --------------------------------------------------------------------

inline uint32_t Over32(uint32_t s, uint32_t d)
{
    const uint32_t as = s >> 24;
    if (as == 0)
        return d;
    const uint32_t ad = d >> 24;
    if (as == 255 || ad == 0)
        return s;
    if (ad == 255)
    {
        // Two channels a word: red with blue, then green with the opaque alpha.
        const uint32_t drb = d & 0x00FF00FF, srb = s & 0x00FF00FF;
        const uint32_t rb = (drb + ((as * (srb - drb + 0x00010001)) >> 8)) & 0x00FF00FF;
        const uint32_t dag = (d >> 8) & 0x00FF00FF, sag = ((s >> 8) & 0xFF) | 0x00FF0000;
        const uint32_t ag = (dag + ((as * (sag - dag + 0x00010001)) >> 8)) & 0x00FF00FF;
        return rb | (ag << 8);
    }
    const uint32_t alpha = 257 * as, beta = 257 * ad;
    const uint32_t A = 65535 - (((65535 - beta) * (65535 - alpha)) >> 16);
    const uint32_t W = (beta * (65535 - alpha)) >> 16;
    // One reciprocal for the three channels; K * (alpha * cs + W * cd) < 2^32.
    const uint32_t K = 16843009u / A;
    const uint32_t r = (K * (alpha * ((s >> 16) & 0xFF) + W * ((d >> 16) & 0xFF))) >> 24;
    const uint32_t g = (K * (alpha * ((s >> 8) & 0xFF) + W * ((d >> 8) & 0xFF))) >> 24;
    const uint32_t b = (K * (alpha * (s & 0xFF) + W * (d & 0xFF))) >> 24;
    return ((A >> 8) << 24) | (r << 16) | (g << 8) | b;
}

inline CPixel64 Over64(const CPixel64& s, const CPixel64& d)
{
    const Px S = Kind64::Unpack(s);
    if (S.a == 0)
        return d;
    const Px D = Kind64::Unpack(d);
    if (S.a == 65535 || D.a == 0)
        return s;
    Px R;
    if (D.a == 65535)
    {
        R.a = 65535;
        for (int i = 0; i < 3; ++i)
            R.c[i] = D.c[i] + int32_t((int64_t(S.c[i] - D.c[i] + 1) * S.a) >> 16);
        return Kind64::Pack(R);
    }
    const uint32_t as = uint32_t(S.a), ad = uint32_t(D.a);
    const uint32_t A = ad + (((65535 - ad) * (as + 1)) >> 16);
    const uint64_t W = (uint64_t(ad) * (65535 - as)) >> 16;
    R.a = int32_t(A);
    for (int i = 0; i < 3; ++i)
        R.c[i] = int32_t(std::min<uint64_t>((uint64_t(as) * uint32_t(S.c[i]) + W * uint32_t(D.c[i])) / A, 65535));
    return Kind64::Pack(R);
}

inline uint32_t OverMono(uint32_t s, uint32_t d)
{
    const uint32_t as = s >> 16;
    if (as == 0)
        return d;
    const uint32_t ad = d >> 16;
    if (as == 65535 || ad == 0)
        return s;
    const uint32_t w = as + 1;
    const int64_t vs = s & 0xFFFF, vd = d & 0xFFFF;
    if (ad == 65535)
        return 0xFFFF0000u | uint32_t(vd + ((int64_t(w) * (vs - vd)) >> 16));
    const uint32_t A = ad + ((w * (65535 - ad)) >> 16);
    const uint64_t W = (uint64_t(ad) * (65536 - w)) >> 16;
    const uint64_t v = std::min<uint64_t>((uint64_t(w) * uint64_t(vs) + W * uint64_t(vd)) / A, 65535);
    return (A << 16) | uint32_t(v);
}

template <class K>
inline typename K::Pixel Over(const typename K::Pixel& s, const typename K::Pixel& d)
{
    if constexpr (K::kId == kKind32)
        return Over32(s, d);
    else if constexpr (K::kId == kKind64)
        return Over64(s, d);
    else
        return OverMono(s, d);
}

// The source with its alpha scaled by the destination's alpha.
template <class K>
inline typename K::Pixel IntoSource(const typename K::Pixel& s, const typename K::Pixel& d)
{
    if constexpr (K::kId == kKind32)
    {
        // The shifted word carries red and green into the product, so they take part in the rounding.
        const uint32_t a = ((uint32_t(s) >> 8) * ((uint32_t(d) >> 24) + 1)) >> 24;
        return CPixel((a << 24) | (uint32_t(s) & 0x00FFFFFF));
    }
    else if constexpr (K::kId == kKind64)
    {
        const uint64_t argHigh = (uint64_t(s.ar) << 16) | (s.gb >> 16);
        const uint32_t a = uint32_t((argHigh * ((d.ar >> 16) + 1)) >> 48);
        return CPixel64{(a << 16) | (s.ar & 0xFFFF), s.gb};
    }
    else
    {
        const uint32_t a = ((s >> 16) * ((d >> 16) + 1)) >> 16;
        return (a << 16) | (s & 0xFFFF);
    }
}

// ---- Dissolve ----------------------------------------------------------------

template <class K>
inline typename K::Pixel Dissolve(const typename K::Pixel& s, const typename K::Pixel& d)
{
    gDissolveState.Step();
    const uint32_t r = gDissolveState.mX ^ gDissolveState.mY;
    const uint32_t threshold = K::kBits == 8 ? (r & 0xFF) : (r & 0xFFFF);
    if (threshold > K::Alpha(s))
        return d;
    Px S = K::Unpack(s);
    S.a = int32_t(K::Alpha(d));
    return K::Pack(S);
}

// ---- The other modes, on unpacked pixels ---------------------------------------

template <class K>
inline int32_t Max3(const Px& p)
{
    return std::max(std::max(p.c[0], p.c[1]), p.c[2]);
}

template <class K>
inline int32_t Min3(const Px& p)
{
    return std::min(std::min(p.c[0], p.c[1]), p.c[2]);
}

template <class K, uint32_t Mode>
inline typename K::Pixel MixUnpacked(const typename K::Pixel& s, const typename K::Pixel& d)
{
    constexpr int B = K::kBits;
    constexpr int N = K::kChannels;
    constexpr int32_t M = kMax<B>;
    using W = Wide<B>;
    const Px S = K::Unpack(s);
    Px D = K::Unpack(d);
    const int32_t as = S.a;

    if constexpr (kPerChannel<Mode>)
    {
        for (int i = 0; i < N; ++i)
            D.c[i] = AlphaStep<B>(as, ChannelValue<B, Mode>(S.c[i], D.c[i]), D.c[i]);
    }
    else if constexpr (Mode == kMixMultiplyNorm)
    {
        for (int i = 0; i < N; ++i)
        {
            const int32_t cd = D.c[i];
            W m = (W(S.c[i]) * cd) >> (B - 1);
            if (as < M)
                m = cd + ((W(as >> 1) * (m - cd)) >> (B - 1));
            D.c[i] = int32_t(std::min<W>(m, M));
        }
    }
    else if constexpr (Mode == kMixScreenNorm)
    {
        for (int i = 0; i < N; ++i)
        {
            const int32_t cd = D.c[i];
            const W f = (M + 1) - ((W(M - S.c[i]) * (M - cd)) >> (B - 1));
            const W c = cd + ((W(as >> 1) * (f - cd)) >> (B - 1));
            D.c[i] = int32_t(std::max<W>(c, 0));
        }
    }
    else if constexpr (Mode == kMixExtrapolate)
    {
        for (int i = 0; i < N; ++i)
            D.c[i] = Clamp<B>(D.c[i] - ((W(S.c[i] - D.c[i]) * (as >> 1)) >> (B - 1)));
    }
    else if constexpr (Mode == kMixExtrapolateInv)
    {
        for (int i = 0; i < N; ++i)
        {
            const W twice = 2 * W(S.c[i] - D.c[i]);
            if constexpr (K::kId == kKindMono)
                D.c[i] = Clamp<B>(D.c[i] + ((W(as >> 1) * twice) >> (B - 1)));
            else
                D.c[i] = Clamp<B>(D.c[i] + ((twice * as) >> B));
        }
    }
    else if constexpr (Mode == kMixDodge || Mode == kMixBurn)
    {
        if (as == 0)
            return d;
        for (int i = 0; i < N; ++i)
        {
            const int32_t cs = S.c[i], cd = D.c[i];
            if constexpr (K::kId == kKind32)
            {
                int32_t f;
                if constexpr (Mode == kMixDodge)
                    f = cs < 255 ? std::min(255, (256 * cd) / (255 - cs)) : 255;
                else
                    f = cs > 0 ? std::max(0, 255 - (256 * (255 - cd)) / cs) : 0;
                D.c[i] = AlphaStep<8>(as, f, cd);
            }
            else if constexpr (K::kId == kKind64)
            {
                if constexpr (Mode == kMixDodge)
                    D.c[i] = cd + int32_t((uint64_t(as) * uint64_t(65536 - cd) * uint64_t(cs + 1)) >> 32);
                else
                    D.c[i] = cd - int32_t((uint64_t(as) * uint64_t(cd) * uint64_t(65536 - cs) + 0xFFFFFFFFu) >> 32);
            }
            else
            {
                if constexpr (Mode == kMixDodge)
                    D.c[i] = cd + int32_t((uint64_t(as) * ((uint64_t(65536 - cd) * uint64_t(cs + 1)) >> 16)) >> 16);
                else
                    D.c[i] = cd - int32_t((uint64_t(as) * ((uint64_t(cd) * uint64_t(65536 - cs)) >> 16)) >> 16);
            }
        }
        if constexpr (K::kId == kKind32)
            D.a = 255;
    }
    else if constexpr (Mode == kMixSoftLight)
    {
        for (int i = 0; i < N; ++i)
        {
            const int32_t cs = S.c[i], cd = D.c[i];
            if constexpr (K::kId == kKind32)
            {
                const int32_t t = cd - ((cd * (cd + 1)) >> 8);
                D.c[i] = cd - ((((as + 1) * (128 - cs) + 1) * t) >> 15);
            }
            else if constexpr (K::kId == kKind64)
            {
                const int64_t P = int64_t(as + 1) * (32768 - cs) + 1;
                const int64_t t = cd - ((int64_t(cd) * (cd + 1)) >> 16);
                D.c[i] = cd - int32_t((P * t) >> 31);
            }
            else
            {
                const int64_t k = ((int64_t(as + 1) * (16384 - (cs >> 1))) >> 16) + 1;
                const int64_t t = cd - ((int64_t(cd) * (cd + 1)) >> 16);
                D.c[i] = cd - int32_t((k * t) >> 14);
            }
        }
    }
    else if constexpr (Mode == kMixBrightness && K::kId == kKindMono)
    {
        const int32_t vs = S.c[0], vd = D.c[0];
        D.c[0] = as == M ? vs : Clamp<B>(vd + ((W(as >> 1) * (vs - vd)) >> 15));
    }
    else if constexpr (Mode == kMixBrightness || Mode == kMixColour)
    {
        if constexpr (K::kId == kKind32)
        {
            if (as == 0)
                return d;
            D.a = 255;
        }
        const int32_t delta = Max3<K>(S) - Max3<K>(D);
        for (int i = 0; i < 3; ++i)
        {
            const int32_t cd = D.c[i];
            const int32_t target = Mode == kMixBrightness ? cd + delta : S.c[i] - delta;
            if (as == M)
                D.c[i] = Clamp<B>(target);
            else if constexpr (K::kId == kKind32)
                D.c[i] = Clamp<B>(cd + ((as * (target - cd)) >> 8));
            else
                D.c[i] = Clamp<B>(cd + ((W(as >> 1) * (target - cd)) >> 15));
        }
    }
    else if constexpr (Mode == kMixHue || Mode == kMixSaturation)
    {
        const int32_t maxS = Max3<K>(S), minS = Min3<K>(S);
        const int32_t maxD = Max3<K>(D), minD = Min3<K>(D);
        if (as == 0 || (Mode == kMixHue ? maxS == minS : maxD == minD))
            return d;
        const W spreadS = maxS - minS, spreadD = maxD - minD;
        for (int i = 0; i < 3; ++i)
        {
            W f;
            if constexpr (Mode == kMixHue)
                f = maxD - spreadD * (maxS - S.c[i]) / spreadS;
            else
                f = maxD - spreadS * (maxD - D.c[i]) / spreadD;
            D.c[i] = AlphaStep<B>(as, Clamp<B>(f), D.c[i]);
        }
        if constexpr (K::kId == kKind32)
            D.a = 255;
    }
    else
        static_assert(Mode == kMixOver, "mode without a formula");
    return K::Pack(D);
}

// The mix of one pixel in a mode: s is the source, d the destination.
template <class K, uint32_t Mode>
inline typename K::Pixel Mix(const typename K::Pixel& s, const typename K::Pixel& d)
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
    else if constexpr (K::kId == kKindMono && (Mode == kMixHue || Mode == kMixSaturation || Mode == kMixColour))
        return OverMono(s, d);
    else
        return MixUnpacked<K, Mode>(s, d);
}

} // namespace LayerMixKernels
