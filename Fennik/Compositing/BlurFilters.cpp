#include "Fennik/Compositing/BlurFilters.h"

#include <cmath>
#include <cstddef>

#include "Fennik/Core/CWorkerPool.h"
#include "Fennik/Core/PixelLoops.h"
#include "Fennik/Core/fErrors.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"

namespace {

// The row and column loops are built for three instruction sets and picked when the
// program loads (clang clones them too: they are not templates); everything they
// call is inlined into each build.
#if defined(__x86_64__) && !defined(FENNIK_THREAD_SANITIZER)
#define FENNIK_BLUR_LOOP FENNIK_LOOP_CLONES
#else
#define FENNIK_BLUR_LOOP
#endif
#define FENNIK_BLUR_INLINE inline __attribute__((always_inline))

// The stride and partial weight of one radius: the first pass runs at stride 2^level
// with weight phi, each later one at half the stride before.
struct sBlurLevels
{
    int32_t level = 0;
    float phi = 0.0f;
};

// False when the radius asks for nothing (below 0.000001, or not a number).
bool ComputeLevels(float radius, sBlurLevels& out)
{
    if (!(radius >= 0.000001f))
        return false;
    const float r = radius >= 1.0f ? radius : 0.5f * radius + 0.5f;
    float lambda = std::log(r) / 0.6931472f + 1.0f;
    if (!(lambda >= 0.0f))
        lambda = 0.0f;
    if (!(lambda < 31.0f)) {
        // Far beyond any image: every sequence is shorter than the stride anyway.
        out.level = 30;
        out.phi = 0.0f;
        return true;
    }
    out.level = int32_t(std::floor(lambda));
    out.phi = lambda - float(out.level);
    return true;
}

// The passes over sequences of n samples.
struct sPassPlan
{
    uint32_t stride = 1;     // of the partial pass
    uint32_t weight = 0;     // partial weight W of the lanes, of 65536
    uint32_t centre = 65536; // 65536 − 2W
    float wordWeight = 0.0f; // w of the whole-word form
    float wordCentre = 1.0f; // 1 − 2w
};

sPassPlan PlanFor(const sBlurLevels& levels, int32_t n)
{
    sPassPlan plan;
    uint32_t s = 1u << levels.level;
    if (s > uint32_t(n)) {
        // Sequences shorter than the stride take the full partial weight at the longest stride that fits.
        while (s > uint32_t(n))
            s >>= 1;
        plan.weight = 16384;
        plan.wordWeight = 0.25f;
    } else {
        plan.weight = uint32_t(std::floor(levels.phi * 65536.0f)) >> 2;
        plan.wordWeight = levels.phi / 4.0f;
    }
    plan.stride = s;
    plan.centre = 65536 - 2 * plan.weight;
    plan.wordCentre = 1.0f - 2.0f * plan.wordWeight;
    return plan;
}

// One 16-bit lane of each word. Every intermediate fits in 32 bits: (l + r) × W +
// C × v stays below 65535 × 65536.
template <uint32_t kShift>
struct sLaneOps
{
    using Value = uint32_t;
    static constexpr uint32_t shift = kShift;

    FENNIK_BLUR_INLINE Value Load(uint32_t word) const { return (word >> shift) & 0xFFFFu; }
    FENNIK_BLUR_INLINE uint32_t Store(uint32_t old, Value v) const
    {
        return (old & ~(0xFFFFu << shift)) | (v << shift);
    }
    bool SkipPartial(const sPassPlan& plan) const { return plan.weight == 0; }
    FENNIK_BLUR_INLINE Value Partial(Value l, Value v, Value r, const sPassPlan& plan) const
    {
        return ((l + r) * plan.weight + plan.centre * v) >> 16;
    }
    FENNIK_BLUR_INLINE Value Full(Value l, Value v, Value r, uint32_t k) const
    {
        return (l + 2 * v + r + k) >> 2;
    }
};

// Both lanes at once, spread to bits 0-15 and 32-47 of a 64-bit word so that each
// lane's 32-bit intermediates cannot carry into the other.
struct sPairOps
{
    using Value = uint64_t;
    static constexpr uint64_t kMask = 0x0000FFFF0000FFFFull;

    FENNIK_BLUR_INLINE Value Load(uint32_t word) const
    {
        return uint64_t(word & 0xFFFFu) | (uint64_t(word >> 16) << 32);
    }
    FENNIK_BLUR_INLINE uint32_t Store(uint32_t, Value v) const
    {
        return uint32_t(v) | (uint32_t(v >> 32) << 16);
    }
    bool SkipPartial(const sPassPlan& plan) const { return plan.weight == 0; }
    FENNIK_BLUR_INLINE Value Partial(Value l, Value v, Value r, const sPassPlan& plan) const
    {
        return (((l + r) * plan.weight + v * plan.centre) >> 16) & kMask;
    }
    FENNIK_BLUR_INLINE Value Full(Value l, Value v, Value r, uint32_t k) const
    {
        return ((l + 2 * v + r + uint64_t(k) * 0x100000001ull) >> 2) & kMask;
    }
};

// Whole words. The partial pass is w × (l + r) + c × v in single precision, c × v
// rounded first and the rest one fused multiply-add, then rounded half away from 0.
struct sWordOps
{
    using Value = uint32_t;

    FENNIK_BLUR_INLINE Value Load(uint32_t word) const { return word; }
    FENNIK_BLUR_INLINE uint32_t Store(uint32_t, Value v) const { return v; }
    // A weight of 0 gives every value back (exactly so below 2^24; above it skipping keeps them exact).
    bool SkipPartial(const sPassPlan& plan) const { return plan.wordWeight == 0.0f; }
    FENNIK_BLUR_INLINE Value Partial(Value l, Value v, Value r, const sPassPlan& plan) const
    {
        const float centre = plan.wordCentre * float(v);
        const double sum = std::fma(plan.wordWeight, float(l + r), centre);
        const double rounded = std::trunc(sum + 0.5);
        if (!(rounded > 0.0))
            return 0;
        return rounded >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(rounded);
    }
    FENNIK_BLUR_INLINE Value Full(Value l, Value v, Value r, uint32_t k) const
    {
        return (l + 2 * v + r + k) >> 2;
    }
};

// Every pass computes its new values from the values before it, and the first and
// last samples before the first pass stand outside both ends in every pass.

// One pass at `stride` over `count` neighbouring sequences (a block of columns, or
// one row): sample i of sequence c is base[i × step + c]. The pass walks the chains
// of its stride, keeping the old values of the previous and current samples in
// locals, so no copy of a sequence is needed; the inner loops run over neighbouring
// words and vectorise.
template <typename Ops, int32_t kBundle, typename Combine>
FENNIK_BLUR_INLINE void ChainPass(const Ops& ops, uint32_t* base, ptrdiff_t step, int32_t count, int32_t n,
                                  uint32_t stride, const typename Ops::Value* first,
                                  const typename Ops::Value* last, const Combine& combine)
{
    using Value = typename Ops::Value;
    Value bufferA[kBundle], bufferB[kBundle], bufferC[kBundle];
    const ptrdiff_t jump = ptrdiff_t(stride) * step;
    for (uint32_t phase = 0; phase < stride; ++phase) {
        Value* previous = bufferA;
        Value* current = bufferB;
        Value* right = bufferC;
        uint32_t* at = base + ptrdiff_t(phase) * step;
        for (int32_t c = 0; c < count; ++c) {
            previous[c] = first[c];
            current[c] = ops.Load(at[c]);
        }
        for (int64_t i = phase; i + int64_t(stride) < int64_t(n); i += stride) {
            uint32_t* next = at + jump;
            for (int32_t c = 0; c < count; ++c)
                right[c] = ops.Load(next[c]);
            for (int32_t c = 0; c < count; ++c)
                at[c] = ops.Store(at[c], combine(previous[c], current[c], right[c]));
            Value* spare = previous;
            previous = current;
            current = right;
            right = spare;
            at = next;
        }
        for (int32_t c = 0; c < count; ++c)
            at[c] = ops.Store(at[c], combine(previous[c], current[c], last[c]));
    }
}

// Strides up to this go through RowPass; longer ones walk their chains.
constexpr int32_t kRowBlock = 256;

// One pass over a row at a stride of at most kRowBlock, a block of kRowBlock samples
// at a time. The buffer holds the old values from stride samples before the block to
// stride samples after it (first and last outside the row), so the new values of a
// block are one loop over neighbouring buffer entries.
template <typename Ops, typename Combine>
FENNIK_BLUR_INLINE void RowPass(const Ops& ops, uint32_t* row, int32_t n, uint32_t stride,
                                typename Ops::Value first, typename Ops::Value last, const Combine& combine)
{
    using Value = typename Ops::Value;
    // Entry kRowBlock + j is sample a + j of the block starting at a.
    Value buffer[3 * kRowBlock];
    const int32_t s = int32_t(stride);
    for (int32_t j = kRowBlock - s; j < kRowBlock; ++j)
        buffer[j] = first;
    for (int32_t a = 0; a < n; a += kRowBlock) {
        const int32_t count = n - a < kRowBlock ? n - a : kRowBlock;
        const int32_t ahead = count + s;
        const int32_t inside = n - a < ahead ? n - a : ahead;
        for (int32_t j = 0; j < inside; ++j)
            buffer[kRowBlock + j] = ops.Load(row[a + j]);
        for (int32_t j = inside; j < ahead; ++j)
            buffer[kRowBlock + j] = last;
        const Value* centre = buffer + kRowBlock;
        uint32_t* out = row + a;
        for (int32_t j = 0; j < count; ++j)
            out[j] = ops.Store(out[j], combine(centre[j - s], centre[j], centre[j + s]));
        // The old values of the block's last samples are the next block's left neighbours.
        for (int32_t j = kRowBlock - s; j < kRowBlock; ++j)
            buffer[j] = buffer[j + count];
    }
}

// The two kinds of pass as function objects, so that each build of the loops inlines them.
template <typename Ops>
struct sPartialStep
{
    const Ops& ops;
    const sPassPlan& plan;
    using Value = typename Ops::Value;
    FENNIK_BLUR_INLINE Value operator()(Value l, Value v, Value r) const
    {
        return ops.Partial(l, v, r, plan);
    }
};

template <typename Ops>
struct sFullStep
{
    const Ops& ops;
    uint32_t k;
    using Value = typename Ops::Value;
    FENNIK_BLUR_INLINE Value operator()(Value l, Value v, Value r) const { return ops.Full(l, v, r, k); }
};

template <typename Ops, int32_t kBundle, typename Combine>
FENNIK_BLUR_INLINE void RunPass(const Ops& ops, uint32_t* base, ptrdiff_t step, int32_t count, int32_t n,
                                uint32_t stride, const typename Ops::Value* first,
                                const typename Ops::Value* last, const Combine& combine)
{
    if (kBundle == 1 && step == 1 && stride <= uint32_t(kRowBlock))
        RowPass(ops, base, n, stride, first[0], last[0], combine);
    else
        ChainPass<Ops, kBundle>(ops, base, step, count, n, stride, first, last, combine);
}

// All passes of one radius over `count` neighbouring sequences of n samples (see
// ChainPass), with rounding constant k in the full passes.
template <typename Ops, int32_t kBundle>
FENNIK_BLUR_INLINE void BlurBundle(const Ops& ops, uint32_t* base, ptrdiff_t step, int32_t count, int32_t n,
                                   const sPassPlan& plan, uint32_t k)
{
    using Value = typename Ops::Value;
    Value first[kBundle], last[kBundle];
    const uint32_t* lastRow = base + ptrdiff_t(n - 1) * step;
    for (int32_t c = 0; c < count; ++c) {
        first[c] = ops.Load(base[c]);
        last[c] = ops.Load(lastRow[c]);
    }
    if (!ops.SkipPartial(plan))
        RunPass<Ops, kBundle>(ops, base, step, count, n, plan.stride, first, last,
                              sPartialStep<Ops>{ops, plan});
    for (uint32_t stride = plan.stride >> 1; stride >= 1; stride >>= 1)
        RunPass<Ops, kBundle>(ops, base, step, count, n, stride, first, last, sFullStep<Ops>{ops, k});
}

// A navigator the filters can work on: locked over some 32-bit pixels. A rectangle
// that misses the image leaves the navigator locked but empty: nothing is done.
bool Usable(const CImNav& nav)
{
    return nav.IsLocked() && !nav.IsEmpty() && nav.mBytesPerPixel == 4 && nav.GetBase() != nullptr;
}

uint32_t* Words(const CImNav& nav)
{
    return reinterpret_cast<uint32_t*>(nav.GetBase());
}

// Rows [begin, end) of a usable navigator, rounding constant 2.
template <typename Ops>
FENNIK_BLUR_INLINE void BlurRowsOf(const Ops& ops, const CImNav& nav, const sBlurLevels& levels,
                                   int32_t begin, int32_t end)
{
    const sPassPlan plan = PlanFor(levels, nav.mWidth);
    for (int32_t y = begin; y < end; ++y)
        BlurBundle<Ops, 1>(ops, Words(nav) + ptrdiff_t(y) * nav.mStride, 1, 1, nav.mWidth, plan, 2);
}

// Columns are blurred in blocks of neighbouring columns so that each step reads
// whole cache lines.
constexpr int32_t kColumnBlock = 64;

// Column blocks [begin, end) of the navigator, rounding constant 0.
template <typename Ops>
FENNIK_BLUR_INLINE void BlurColumnsOf(const Ops& ops, const CImNav& nav, const sBlurLevels& levels,
                                      int32_t begin, int32_t end)
{
    const sPassPlan plan = PlanFor(levels, nav.mHeight);
    for (int32_t block = begin; block < end; ++block) {
        const int32_t x = block * kColumnBlock;
        const int32_t count = nav.mWidth - x < kColumnBlock ? nav.mWidth - x : kColumnBlock;
        BlurBundle<Ops, kColumnBlock>(ops, Words(nav) + x, nav.mStride, count, nav.mHeight, plan, 0);
    }
}

// The builds per instruction set, one plain function for each kind of data (some
// compilers build templates only once).
#define FENNIK_BLUR_BUILDS(OpsType)                                                                          \
    FENNIK_BLUR_LOOP void BlurRows(const OpsType& ops, const CImNav& nav, const sBlurLevels& levels,         \
                                   int32_t begin, int32_t end)                                               \
    {                                                                                                        \
        BlurRowsOf(ops, nav, levels, begin, end);                                                            \
    }                                                                                                        \
    FENNIK_BLUR_LOOP void BlurColumns(const OpsType& ops, const CImNav& nav, const sBlurLevels& levels,      \
                                      int32_t begin, int32_t end)                                            \
    {                                                                                                        \
        BlurColumnsOf(ops, nav, levels, begin, end);                                                         \
    }

using sLowLaneOps = sLaneOps<0>;
using sHighLaneOps = sLaneOps<16>;
FENNIK_BLUR_BUILDS(sLowLaneOps)
FENNIK_BLUR_BUILDS(sHighLaneOps)
FENNIK_BLUR_BUILDS(sPairOps)
FENNIK_BLUR_BUILDS(sWordOps)
#undef FENNIK_BLUR_BUILDS

enum eDirection
{
    kRows = 1,
    kColumns = 2,
    kRowsThenColumns = 3
};

template <typename Ops>
int32_t BlurNavWith(const Ops& ops, CImNav& nav, float radius, eDirection direction)
{
    if (!Usable(nav))
        return 0;
    sBlurLevels levels;
    if (!ComputeLevels(radius, levels))
        return 1;
    // Rows, and blocks of columns, are blurred each on its own: they go to the worker pool.
    if (direction & kRows)
        ParallelRows(
            nav.mHeight, [&](int32_t begin, int32_t end) { BlurRows(ops, nav, levels, begin, end); },
            MinRowsForWidth(nav.mWidth));
    if (direction & kColumns)
        ParallelRows((nav.mWidth + kColumnBlock - 1) / kColumnBlock,
                     [&](int32_t begin, int32_t end) { BlurColumns(ops, nav, levels, begin, end); });
    return 1;
}

// Runs run with the operations of the selected lane (0: low, else high).
template <typename Run>
int32_t WithLane(int32_t lane, Run run)
{
    return lane ? run(sLaneOps<16>{}) : run(sLaneOps<0>{});
}

int32_t BlurWordsWith(CImageBase* image, float radius, eDirection direction)
{
    CImNav nav(image);
    return BlurNavWith(sWordOps{}, nav, radius, direction);
}

// Colour: red and blue go through the temporary as lanes of R × 257 and B × 257,
// then alpha and green as A × 257 and G × 257; each channel takes back the high
// byte of its lane. Without alpha only the green lane is blurred the second time.
int32_t BlurColour(CImNav& nav, float radius, eDirection direction, bool withAlpha)
{
    if (!Usable(nav))
        return 0;
    sBlurLevels levels;
    if (!ComputeLevels(radius, levels))
        return 1;
    CImage temporary(nav.mWidth, nav.mHeight);
    CImNav lanes(&temporary);
    if (!Usable(lanes))
        return 0;

    const int32_t width = nav.mWidth;
    const int32_t minRows = MinRowsForWidth(width);
    ParallelRows(
        nav.mHeight,
        [&](int32_t begin, int32_t end) {
            for (int32_t y = begin; y < end; ++y) {
                const uint32_t* pixels = Words(nav) + ptrdiff_t(y) * nav.mStride;
                uint32_t* out = Words(lanes) + ptrdiff_t(y) * lanes.mStride;
                for (int32_t x = 0; x < width; ++x) {
                    const uint32_t rb = pixels[x] & 0x00FF00FFu;
                    out[x] = rb | (rb << 8);
                }
            }
        },
        minRows);
    if (!BlurNavWith(sPairOps{}, lanes, radius, direction))
        return 0;

    ParallelRows(
        nav.mHeight,
        [&](int32_t begin, int32_t end) {
            for (int32_t y = begin; y < end; ++y) {
                uint32_t* pixels = Words(nav) + ptrdiff_t(y) * nav.mStride;
                uint32_t* io = Words(lanes) + ptrdiff_t(y) * lanes.mStride;
                for (int32_t x = 0; x < width; ++x) {
                    const uint32_t ag = pixels[x] & 0xFF00FF00u;
                    pixels[x] = ag | ((io[x] >> 8) & 0x00FF00FFu);
                    io[x] = ag | (ag >> 8);
                }
            }
        },
        minRows);
    const int32_t done = withAlpha ? BlurNavWith(sPairOps{}, lanes, radius, direction)
                                   : BlurNavWith(sLaneOps<0>{}, lanes, radius, direction);
    if (!done)
        return 0;

    const uint32_t keep = withAlpha ? 0x00FF00FFu : 0xFFFF00FFu;
    ParallelRows(
        nav.mHeight,
        [&](int32_t begin, int32_t end) {
            for (int32_t y = begin; y < end; ++y) {
                uint32_t* pixels = Words(nav) + ptrdiff_t(y) * nav.mStride;
                const uint32_t* blurred = Words(lanes) + ptrdiff_t(y) * lanes.mStride;
                for (int32_t x = 0; x < width; ++x)
                    pixels[x] = (pixels[x] & keep) | (blurred[x] & ~keep);
            }
        },
        minRows);
    return 1;
}

int32_t BlurImageColour(CImageBase* image, float radius, const fCRect* rect, eDirection direction,
                        bool withAlpha)
{
    CImNav nav(image, rect);
    return BlurColour(nav, radius, direction, withAlpha);
}

template <typename Ops>
int32_t BlurImageWith(const Ops& ops, CImageBase* image, float radius, eDirection direction)
{
    CImNav nav(image);
    return BlurNavWith(ops, nav, radius, direction);
}

error CopyLane(CImageBase* image, uint32_t shift)
{
    if (!image || image->IsCompressed())
        return kErrOutOfMemory;
    if (image->GetDepth() != 32)
        return kErrBadParam;
    CImNav nav(image);
    if (!Usable(nav))
        return kErrOutOfMemory;
    for (int32_t y = 0; y < nav.mHeight; ++y) {
        uint32_t* words = Words(nav) + ptrdiff_t(y) * nav.mStride;
        for (int32_t x = 0; x < nav.mWidth; ++x)
            words[x] = ((words[x] >> shift) & 0xFFFFu) * 0x10001u;
    }
    return kNoErr;
}

} // namespace

int32_t BlurNavLaneH(CImNav& nav, float radius, int32_t lane)
{
    return WithLane(lane, [&](auto ops) { return BlurNavWith(ops, nav, radius, kRows); });
}

int32_t BlurNavLaneV(CImNav& nav, float radius, int32_t lane)
{
    return WithLane(lane, [&](auto ops) { return BlurNavWith(ops, nav, radius, kColumns); });
}

int32_t BlurNav(CImNav& nav, float radius, int32_t lane)
{
    return WithLane(lane, [&](auto ops) { return BlurNavWith(ops, nav, radius, kRowsThenColumns); });
}

int32_t BlurNavPairH(CImNav& nav, float radius)
{
    return BlurNavWith(sPairOps{}, nav, radius, kRows);
}

int32_t BlurNavPairV(CImNav& nav, float radius)
{
    return BlurNavWith(sPairOps{}, nav, radius, kColumns);
}

int32_t BlurNavPair(CImNav& nav, float radius)
{
    return BlurNavWith(sPairOps{}, nav, radius, kRowsThenColumns);
}

int32_t BlurDyadic(CImageBase* image, float radius)
{
    return BlurWordsWith(image, radius, kRows);
}

int32_t BlurDyadicV(CImageBase* image, float radius)
{
    return BlurWordsWith(image, radius, kColumns);
}

int32_t BlurDyadicHV(CImageBase* image, float radius)
{
    return BlurWordsWith(image, radius, kRowsThenColumns);
}

int32_t BlurColourNavH(CImNav& nav, float radius)
{
    return BlurColour(nav, radius, kRows, false);
}

int32_t BlurColourNavV(CImNav& nav, float radius)
{
    return BlurColour(nav, radius, kColumns, false);
}

int32_t BlurColourNav(CImNav& nav, float radius)
{
    return BlurColour(nav, radius, kRowsThenColumns, false);
}

int32_t BlurColourAlphaNavH(CImNav& nav, float radius)
{
    return BlurColour(nav, radius, kRows, true);
}

int32_t BlurColourAlphaNavV(CImNav& nav, float radius)
{
    return BlurColour(nav, radius, kColumns, true);
}

int32_t BlurColourAlphaNav(CImNav& nav, float radius)
{
    return BlurColour(nav, radius, kRowsThenColumns, true);
}

int32_t BlurImage(CImageBase* image, float radius, int32_t lane)
{
    return WithLane(lane, [&](auto ops) { return BlurImageWith(ops, image, radius, kRowsThenColumns); });
}

int32_t BlurImageLaneH(CImageBase* image, float radius, int32_t lane)
{
    return WithLane(lane, [&](auto ops) { return BlurImageWith(ops, image, radius, kRows); });
}

int32_t BlurImageLaneV(CImageBase* image, float radius, int32_t lane)
{
    return WithLane(lane, [&](auto ops) { return BlurImageWith(ops, image, radius, kColumns); });
}

int32_t BlurImagePair(CImageBase* image, float radius)
{
    return BlurImageWith(sPairOps{}, image, radius, kRowsThenColumns);
}

int32_t BlurImagePairH(CImageBase* image, float radius)
{
    return BlurImageWith(sPairOps{}, image, radius, kRows);
}

int32_t BlurImagePairV(CImageBase* image, float radius)
{
    return BlurImageWith(sPairOps{}, image, radius, kColumns);
}

int32_t BlurImageRect(CImageBase* image, float radius, const fCRect* rect)
{
    return BlurImageColour(image, radius, rect, kColumns, false);
}

int32_t BlurImageRectH(CImageBase* image, float radius, const fCRect* rect)
{
    return BlurImageColour(image, radius, rect, kRows, false);
}

int32_t BlurImageRectHV(CImageBase* image, float radius, const fCRect* rect)
{
    return BlurImageColour(image, radius, rect, kRowsThenColumns, false);
}

int32_t BlurImageRectAlphaH(CImageBase* image, float radius, const fCRect* rect)
{
    return BlurImageColour(image, radius, rect, kRows, true);
}

int32_t BlurImageRectAlphaV(CImageBase* image, float radius, const fCRect* rect)
{
    return BlurImageColour(image, radius, rect, kColumns, true);
}

int32_t BlurImageRectAlphaHV(CImageBase* image, float radius, const fCRect* rect)
{
    return BlurImageColour(image, radius, rect, kRowsThenColumns, true);
}

error CopyHighLane(CImageBase* image)
{
    return CopyLane(image, 16);
}

error CopyLowLane(CImageBase* image)
{
    return CopyLane(image, 0);
}
