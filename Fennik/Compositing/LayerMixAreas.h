#pragma once

// The whole-area loops of the mix modes and the compositing modes: one loop per
// pixel kind, mode and operand form, each with its formula inlined, chosen once
// per call.

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "Fennik/Compositing/LayerMixKernels.h"
#include "Fennik/Core/CWorkerPool.h"
#include "Fennik/Core/PixelLoops.h"
#include "Fennik/Images/CAlphaCoverage.h"

namespace LayerMixKernels {

enum eOperands
{
    kImageImage,  // dest = f(first, second)
    kImageColour, // dest = f(first, colour)
    kColourImage, // dest = f(colour, second)
    kOperandForms
};

// Rows advance by their row bytes; the destination may be one of the operands,
// as each pixel is read before it is written.
template <class Pixel>
struct sMixArea
{
    Pixel* dest;
    ptrdiff_t destRowBytes;
    const Pixel* first;
    ptrdiff_t firstRowBytes;
    const Pixel* second;
    ptrdiff_t secondRowBytes;
    Pixel colour;
    int32_t width;
    int32_t height;
    // Over only: the first operand's stretch states (CAlphaCoverage), a row of
    // them every coverageStride bytes; null when not known.
    const uint8_t* coverage = nullptr;
    ptrdiff_t coverageStride = 0;
};

template <class Pixel>
FENNIK_PIXEL_INLINE Pixel* RowOf(Pixel* base, ptrdiff_t rowBytes, int32_t y)
{
    return reinterpret_cast<Pixel*>(reinterpret_cast<uintptr_t>(base) + uintptr_t(ptrdiff_t(y) * rowBytes));
}

// The alphas of count pixels: all of them ANDed, and ORed.
template <class Op, class Pixel>
FENNIK_PIXEL_INLINE void ScanAlphas(const Pixel* p, int32_t count, uint32_t& all, uint32_t& any)
{
    all = ~0u;
    any = 0;
    for (int32_t x = 0; x < count; ++x) {
        const uint32_t alpha = Op::Alpha(p[x]);
        all &= alpha;
        any |= alpha;
    }
}

// d = copy over count pixels; in order, as the mixing itself reads and writes,
// where the two overlap.
template <class Pixel>
FENNIK_PIXEL_INLINE void CopyPixels(Pixel* d, const Pixel* copy, int32_t count)
{
    if (copy + count <= d || d + count <= copy)
        __builtin_memcpy(d, copy, sizeof(Pixel) * size_t(count));
    else if (copy != d)
        for (int32_t x = 0; x < count; ++x)
            d[x] = copy[x];
}

// The pixels of a stretch whose source alphas are mixed: over destination
// pixels that are all opaque, or each opaque or clear, the operation's simpler
// exact form for them. The forms select per pixel rather than branch, as edges
// come at no predictable place.
template <class Pixel, class Op>
FENNIK_PIXEL_INLINE void MixedAlphaPixels(Pixel* d, const Pixel* f, const Pixel* s, int32_t n)
{
    // A destination that starts with a partial alpha is taken as mixed without a
    // look at the rest (random pixels pay nothing more).
    uint32_t partial = uint32_t(Op::Alpha(s[0]) - 1u < Op::kFullAlpha - 1u);
    uint32_t all = 0;
    if (!partial) {
        all = ~0u;
        for (int32_t x = 0; x < n; ++x) {
            const uint32_t alpha = Op::Alpha(s[x]);
            all &= alpha;
            partial |= uint32_t(alpha - 1u < Op::kFullAlpha - 1u);
        }
    }
    if (all == Op::kFullAlpha)
        for (int32_t x = 0; x < n; ++x)
            d[x] = Op::ApplyOntoOpaque(f[x], s[x]);
    else if (!partial)
        for (int32_t x = 0; x < n; ++x)
            d[x] = Op::ApplyOntoSolid(f[x], s[x]);
    else
        for (int32_t x = 0; x < n; ++x)
            d[x] = Op::Apply(f[x], s[x]);
}

// A row of an operation with alpha shortcuts (Over: d = Over(f, s)). Painted
// layers hold wide opaque and clear areas with soft edges between them: whole
// stretches of opaque or clear source pixels are copied without arithmetic. A
// stretch with an edge is taken a cache line at a time, so that the lines of
// its clear and opaque parts are copied too (or, in place, left untouched)
// rather than mixed and written back.
template <class Pixel, class Op>
FENNIK_PIXEL_INLINE void AlphaStretchRow(Pixel* d, const Pixel* f, const Pixel* s, int32_t width)
{
    constexpr int32_t kStretch = 64;
    constexpr int32_t kLine = 64 / int32_t(sizeof(Pixel));
    for (int32_t x0 = 0; x0 < width; x0 += kStretch) {
        const int32_t n = width - x0 < kStretch ? width - x0 : kStretch;
        // The branches below depend on the loaded alphas; fetching both
        // operands eight stretches ahead keeps memory busy across a
        // mispredicted one (the destination for writing).
        for (int32_t ahead = 0; ahead < kStretch; ahead += kLine) {
            __builtin_prefetch(f + x0 + 8 * kStretch + ahead);
            __builtin_prefetch(s + x0 + 8 * kStretch + ahead, 1);
        }
        uint32_t all, any;
        ScanAlphas<Op>(f + x0, n, all, any);
        if (all == Op::kFullAlpha || any == 0) {
            // A whole stretch is copied with a known length, inline.
            const Pixel* copy = any == 0 ? s + x0 : f + x0;
            if (n == kStretch)
                CopyPixels(d + x0, copy, kStretch);
            else
                CopyPixels(d + x0, copy, n);
            continue;
        }
        // A stretch that starts with a partial source alpha is mixed whole, as
        // random pixels are (an edge of paint seldom starts one), and so is one
        // over an opaque destination, whose simple form runs faster whole than
        // split into lines.
        bool whole = n < kStretch || Op::Alpha(f[x0]) - 1u < Op::kFullAlpha - 1u;
        if (!whole) {
            uint32_t destAny;
            ScanAlphas<Op>(s + x0, n, all, destAny);
            whole = all == Op::kFullAlpha;
        }
        if (whole) {
            MixedAlphaPixels<Pixel, Op>(d + x0, f + x0, s + x0, n);
            continue;
        }
        for (int32_t x = x0; x < x0 + kStretch; x += kLine) {
            ScanAlphas<Op>(f + x, kLine, all, any);
            if (all == Op::kFullAlpha || any == 0)
                CopyPixels(d + x, any == 0 ? s + x : f + x, kLine);
            else
                MixedAlphaPixels<Pixel, Op>(d + x, f + x, s + x, kLine);
        }
    }
}

// The same row when the source's stretch states are known: runs of clear
// stretches are left (or copied from the destination operand) without a look
// at the source, runs of opaque ones copied without a look at the destination,
// and only the stretches that hold an edge are mixed.
template <class Pixel, class Op>
FENNIK_PIXEL_INLINE void CoveredStretchRow(Pixel* d, const Pixel* f, const Pixel* s, int32_t width,
                                           const uint8_t* states)
{
    constexpr int32_t kStretch = CAlphaCoverage::kStretch;
    constexpr int32_t kAhead = 32;
    const int32_t count = (width + kStretch - 1) / kStretch;
    int32_t fetched = 0;
    for (int32_t k = 0; k < count;) {
        // Both operands of the edge stretches a little ahead are fetched, as
        // their loads decide the branches there.
        for (const int32_t until = k + kAhead < count ? k + kAhead : count; fetched < until; ++fetched)
            if (states[fetched] == CAlphaCoverage::kMixed) {
                __builtin_prefetch(f + fetched * kStretch);
                __builtin_prefetch(s + fetched * kStretch, 1);
            }
        const uint8_t state = states[k];
        int32_t end = k + 1;
        while (end < count && states[end] == state)
            ++end;
        const int32_t x0 = k * kStretch;
        const int32_t n = (end * kStretch < width ? end * kStretch : width) - x0;
        if (state == CAlphaCoverage::kClear)
            CopyPixels(d + x0, s + x0, n);
        else if (state == CAlphaCoverage::kOpaque)
            CopyPixels(d + x0, f + x0, n);
        else
            MixedAlphaPixels<Pixel, Op>(d + x0, f + x0, s + x0, n);
        k = end;
    }
}

// The loop of a pixel operation Op (a class with a static Apply(first, second)).
template <class Pixel, class Op, int Operands>
FENNIK_PIXEL_LOOP void RunArea(const sMixArea<Pixel>& area)
{
    // Locals, so that stores through a pixel pointer cannot be taken to change them.
    const Pixel colour = area.colour;
    const int32_t width = area.width, height = area.height;
    for (int32_t y = 0; y < height; ++y) {
        Pixel* d = RowOf(area.dest, area.destRowBytes, y);
        const Pixel* f = Operands == kColourImage ? nullptr : RowOf(area.first, area.firstRowBytes, y);
        const Pixel* s = Operands == kImageColour ? nullptr : RowOf(area.second, area.secondRowBytes, y);
        if constexpr (Op::kAlphaShortcuts && Operands == kImageImage) {
            if (area.coverage)
                CoveredStretchRow<Pixel, Op>(d, f, s, width,
                                             area.coverage + ptrdiff_t(y) * area.coverageStride);
            else
                AlphaStretchRow<Pixel, Op>(d, f, s, width);
            continue;
        }
        for (int32_t x = 0; x < width; ++x) {
            const Pixel p = Operands == kColourImage ? colour : f[x];
            const Pixel q = Operands == kImageColour ? colour : s[x];
            d[x] = Op::Apply(p, q);
        }
    }
}

// Dissolve draws its random numbers for a stretch of pixels first: the draws
// form one sequential chain, the picks then run without it.
template <class K, int Operands>
FENNIK_PIXEL_LOOP void DissolveArea(const sMixArea<typename K::Pixel>& area)
{
    using Pixel = typename K::Pixel;
    constexpr int32_t kStretch = 256;
    uint32_t draws[kStretch];
    // A local copy of the shared state, which the stores of the draws cannot touch.
    CRandomState state = gDissolveRandomState;
    const Pixel colour = area.colour;
    const int32_t width = area.width, height = area.height;
    for (int32_t y = 0; y < height; ++y) {
        Pixel* d = RowOf(area.dest, area.destRowBytes, y);
        const Pixel* f = Operands == kColourImage ? nullptr : RowOf(area.first, area.firstRowBytes, y);
        const Pixel* s = Operands == kImageColour ? nullptr : RowOf(area.second, area.secondRowBytes, y);
        for (int32_t x0 = 0; x0 < width; x0 += kStretch) {
            const int32_t n = width - x0 < kStretch ? width - x0 : kStretch;
            for (int32_t i = 0; i < n; ++i)
                draws[i] = DissolveDraw(state);
            for (int32_t i = 0; i < n; ++i) {
                const Pixel p = Operands == kColourImage ? colour : f[x0 + i];
                const Pixel q = Operands == kImageColour ? colour : s[x0 + i];
                d[x0 + i] = DissolvePick<K>(p, q, draws[i]);
            }
        }
    }
    gDissolveRandomState = state;
}

// The rows of an area can be shared among threads when the destination is
// either an operand row for row or apart from it: then no row reads what
// another row writes.
template <class Pixel>
bool RowsIndependent(const sMixArea<Pixel>& area)
{
    auto bounds = [&](const Pixel* base, ptrdiff_t rowBytes, uintptr_t& low, uintptr_t& high) {
        const uintptr_t first = reinterpret_cast<uintptr_t>(base);
        const uintptr_t last = reinterpret_cast<uintptr_t>(RowOf(base, rowBytes, area.height - 1));
        low = first < last ? first : last;
        high = (first < last ? last : first) + uintptr_t(area.width) * sizeof(Pixel);
    };
    uintptr_t destLow, destHigh;
    bounds(area.dest, area.destRowBytes, destLow, destHigh);
    const std::pair<const Pixel*, ptrdiff_t> operands[] = {{area.first, area.firstRowBytes},
                                                           {area.second, area.secondRowBytes}};
    for (const auto& [base, rowBytes] : operands) {
        if (!base || (base == area.dest && rowBytes == area.destRowBytes))
            continue;
        uintptr_t low, high;
        bounds(base, rowBytes, low, high);
        if (low < destHigh && destLow < high)
            return false;
    }
    return true;
}

// Runs an area loop over bands of rows on the worker pool (on this thread alone
// when asked or when rows depend on one another).
template <class Pixel>
void RunAreaInBands(void (*loop)(const sMixArea<Pixel>&), const sMixArea<Pixel>& area, bool sequential)
{
    if (sequential || !RowsIndependent(area)) {
        loop(area);
        return;
    }
    ParallelRows(
        area.height,
        [&](int32_t begin, int32_t end) {
            sMixArea<Pixel> band = area;
            band.dest = RowOf(area.dest, area.destRowBytes, begin);
            band.first = area.first ? RowOf(area.first, area.firstRowBytes, begin) : nullptr;
            band.second = area.second ? RowOf(area.second, area.secondRowBytes, begin) : nullptr;
            band.height = end - begin;
            band.coverage = area.coverage ? area.coverage + ptrdiff_t(begin) * area.coverageStride : nullptr;
            loop(band);
        },
        MinRowsForWidth(area.width));
}

template <class K, uint32_t Mode>
struct MixOp
{
    using Pixel = typename K::Pixel;
    FENNIK_PIXEL_INLINE static Pixel Apply(const Pixel& s, const Pixel& d) { return Mix<K, Mode>(s, d); }

    // Over gives the source where its alpha is full and the destination where it is 0.
    static constexpr bool kAlphaShortcuts = Mode == kMixOver;
    static constexpr uint32_t kFullAlpha = uint32_t(kMax<K::kBits>);
    FENNIK_PIXEL_INLINE static uint32_t Alpha(const Pixel& p) { return K::Alpha(p); }
    FENNIK_PIXEL_INLINE static Pixel ApplyOntoOpaque(const Pixel& s, const Pixel& d)
    {
        return OverOntoOpaque<K>(s, d);
    }
    FENNIK_PIXEL_INLINE static Pixel ApplyOntoSolid(const Pixel& s, const Pixel& d)
    {
        return OverOntoSolid<K>(s, d);
    }
};

template <class K>
using MixAreaFunc = void (*)(const sMixArea<typename K::Pixel>&);

template <class K, uint32_t Mode, int Operands>
constexpr MixAreaFunc<K> AreaLoopOf()
{
    if constexpr (Mode == kMixDissolve)
        return &DissolveArea<K, Operands>;
    else
        return &RunArea<typename K::Pixel, MixOp<K, Mode>, Operands>;
}

template <class K, int Operands, size_t... Modes>
constexpr std::array<MixAreaFunc<K>, sizeof...(Modes)> MakeAreaTable(std::index_sequence<Modes...>)
{
    return {AreaLoopOf<K, uint32_t(Modes), Operands>()...};
}

// The loop of a kind, operand form and mode 0..27.
template <class K>
MixAreaFunc<K> GetMixArea(int operands, uint32_t mode)
{
    static constexpr std::array<std::array<MixAreaFunc<K>, kMixModeCount>, kOperandForms> kTable = {
        MakeAreaTable<K, kImageImage>(std::make_index_sequence<kMixModeCount>()),
        MakeAreaTable<K, kImageColour>(std::make_index_sequence<kMixModeCount>()),
        MakeAreaTable<K, kColourImage>(std::make_index_sequence<kMixModeCount>())};
    return kTable[operands][mode];
}

} // namespace LayerMixKernels
