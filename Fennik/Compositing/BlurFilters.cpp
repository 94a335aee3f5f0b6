#include "Fennik/Compositing/BlurFilters.h"

#include <cmath>
#include <cstddef>

#include "Fennik/Core/fErrors.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"

namespace {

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
struct sLaneOps
{
    using Value = uint32_t;
    uint32_t shift;

    Value Load(uint32_t word) const { return (word >> shift) & 0xFFFFu; }
    uint32_t Store(uint32_t old, Value v) const { return (old & ~(0xFFFFu << shift)) | (v << shift); }
    bool SkipPartial(const sPassPlan& plan) const { return plan.weight == 0; }
    Value Partial(Value l, Value v, Value r, const sPassPlan& plan) const
    {
        return ((l + r) * plan.weight + plan.centre * v) >> 16;
    }
    Value Full(Value l, Value v, Value r, uint32_t k) const { return (l + 2 * v + r + k) >> 2; }
};

// Both lanes at once, spread to bits 0-15 and 32-47 of a 64-bit word so that each
// lane's 32-bit intermediates cannot carry into the other.
struct sPairOps
{
    using Value = uint64_t;
    static constexpr uint64_t kMask = 0x0000FFFF0000FFFFull;

    Value Load(uint32_t word) const { return uint64_t(word & 0xFFFFu) | (uint64_t(word >> 16) << 32); }
    uint32_t Store(uint32_t, Value v) const { return uint32_t(v) | (uint32_t(v >> 32) << 16); }
    bool SkipPartial(const sPassPlan& plan) const { return plan.weight == 0; }
    Value Partial(Value l, Value v, Value r, const sPassPlan& plan) const
    {
        return (((l + r) * plan.weight + v * plan.centre) >> 16) & kMask;
    }
    Value Full(Value l, Value v, Value r, uint32_t k) const
    {
        return ((l + 2 * v + r + uint64_t(k) * 0x100000001ull) >> 2) & kMask;
    }
};

// Whole words. The partial pass is w × (l + r) + c × v in single precision, c × v
// rounded first and the rest one fused multiply-add, then rounded half away from 0.
struct sWordOps
{
    using Value = uint32_t;

    Value Load(uint32_t word) const { return word; }
    uint32_t Store(uint32_t, Value v) const { return v; }
    // A weight of 0 gives every value back (exactly so below 2^24; above it skipping keeps them exact).
    bool SkipPartial(const sPassPlan& plan) const { return plan.wordWeight == 0.0f; }
    Value Partial(Value l, Value v, Value r, const sPassPlan& plan) const
    {
        const float centre = plan.wordCentre * float(v);
        const double sum = std::fma(plan.wordWeight, float(l + r), centre);
        const double rounded = std::trunc(sum + 0.5);
        if (!(rounded > 0.0))
            return 0;
        return rounded >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(rounded);
    }
    Value Full(Value l, Value v, Value r, uint32_t k) const { return (l + 2 * v + r + k) >> 2; }
};

// Blurs `count` neighbouring sequences together (one for a row, a block of columns
// for a column pass): sample i of sequence c is base[i × step + c]. Each pass walks
// the chains of its stride, keeping the old value of the previous sample in a
// local, so every new value is computed from the values before the pass. The
// first and last samples before the first pass stand outside both ends in every
// pass.
template <typename Ops, int32_t kBundle>
void BlurBundle(const Ops& ops, uint32_t* base, ptrdiff_t step, int32_t count, int32_t n, const sPassPlan& plan,
                uint32_t k)
{
    using Value = typename Ops::Value;
    Value first[kBundle], last[kBundle], previous[kBundle], current[kBundle];
    const uint32_t* lastRow = base + ptrdiff_t(n - 1) * step;
    for (int32_t c = 0; c < count; ++c) {
        first[c] = ops.Load(base[c]);
        last[c] = ops.Load(lastRow[c]);
    }

    auto pass = [&](uint32_t stride, auto&& combine) {
        const ptrdiff_t jump = ptrdiff_t(stride) * step;
        for (uint32_t phase = 0; phase < stride; ++phase) {
            uint32_t* at = base + ptrdiff_t(phase) * step;
            for (int32_t c = 0; c < count; ++c) {
                previous[c] = first[c];
                current[c] = ops.Load(at[c]);
            }
            // Samples phase, phase + stride, ... while inside the sequence.
            for (int64_t i = phase; i + int64_t(stride) < int64_t(n); i += stride) {
                uint32_t* next = at + jump;
                for (int32_t c = 0; c < count; ++c) {
                    const Value right = ops.Load(next[c]);
                    at[c] = ops.Store(at[c], combine(previous[c], current[c], right));
                    previous[c] = current[c];
                    current[c] = right;
                }
                at = next;
            }
            for (int32_t c = 0; c < count; ++c)
                at[c] = ops.Store(at[c], combine(previous[c], current[c], last[c]));
        }
    };

    if (!ops.SkipPartial(plan))
        pass(plan.stride, [&](Value l, Value v, Value r) { return ops.Partial(l, v, r, plan); });
    for (uint32_t stride = plan.stride >> 1; stride >= 1; stride >>= 1)
        pass(stride, [&](Value l, Value v, Value r) { return ops.Full(l, v, r, k); });
}

// A navigator the filters can work on: locked over 32-bit pixels.
bool Usable(const CImNav& nav)
{
    return nav.IsLocked() && nav.mBytesPerPixel == 4 && nav.GetBase() != nullptr;
}

uint32_t* Words(const CImNav& nav)
{
    return reinterpret_cast<uint32_t*>(nav.GetBase());
}

// Every row of the navigator, rounding constant 2.
template <typename Ops>
void BlurRows(const Ops& ops, const CImNav& nav, const sBlurLevels& levels)
{
    if (nav.mWidth <= 0 || nav.mHeight <= 0)
        return;
    const sPassPlan plan = PlanFor(levels, nav.mWidth);
    for (int32_t y = 0; y < nav.mHeight; ++y)
        BlurBundle<Ops, 1>(ops, Words(nav) + ptrdiff_t(y) * nav.mStride, 1, 1, nav.mWidth, plan, 2);
}

// Every column of the navigator, rounding constant 0, in blocks of neighbouring
// columns so that each step reads whole cache lines.
template <typename Ops>
void BlurColumns(const Ops& ops, const CImNav& nav, const sBlurLevels& levels)
{
    constexpr int32_t kBlock = 64;
    if (nav.mWidth <= 0 || nav.mHeight <= 0)
        return;
    const sPassPlan plan = PlanFor(levels, nav.mHeight);
    for (int32_t x = 0; x < nav.mWidth; x += kBlock) {
        const int32_t count = nav.mWidth - x < kBlock ? nav.mWidth - x : kBlock;
        BlurBundle<Ops, kBlock>(ops, Words(nav) + x, nav.mStride, count, nav.mHeight, plan, 0);
    }
}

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
    if (direction & kRows)
        BlurRows(ops, nav, levels);
    if (direction & kColumns)
        BlurColumns(ops, nav, levels);
    return 1;
}

sLaneOps LaneOps(int32_t lane)
{
    return sLaneOps{lane ? 16u : 0u};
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
    for (int32_t y = 0; y < nav.mHeight; ++y) {
        const uint32_t* pixels = Words(nav) + ptrdiff_t(y) * nav.mStride;
        uint32_t* out = Words(lanes) + ptrdiff_t(y) * lanes.mStride;
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t rb = pixels[x] & 0x00FF00FFu;
            out[x] = rb | (rb << 8);
        }
    }
    if (!BlurNavWith(sPairOps{}, lanes, radius, direction))
        return 0;

    for (int32_t y = 0; y < nav.mHeight; ++y) {
        uint32_t* pixels = Words(nav) + ptrdiff_t(y) * nav.mStride;
        uint32_t* io = Words(lanes) + ptrdiff_t(y) * lanes.mStride;
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t ag = pixels[x] & 0xFF00FF00u;
            pixels[x] = ag | ((io[x] >> 8) & 0x00FF00FFu);
            io[x] = ag | (ag >> 8);
        }
    }
    const int32_t done =
        withAlpha ? BlurNavWith(sPairOps{}, lanes, radius, direction) : BlurNavWith(LaneOps(0), lanes, radius, direction);
    if (!done)
        return 0;

    const uint32_t keep = withAlpha ? 0x00FF00FFu : 0xFFFF00FFu;
    for (int32_t y = 0; y < nav.mHeight; ++y) {
        uint32_t* pixels = Words(nav) + ptrdiff_t(y) * nav.mStride;
        const uint32_t* blurred = Words(lanes) + ptrdiff_t(y) * lanes.mStride;
        for (int32_t x = 0; x < width; ++x)
            pixels[x] = (pixels[x] & keep) | (blurred[x] & ~keep);
    }
    return 1;
}

int32_t BlurImageColour(CImageBase* image, float radius, const fCRect* rect, eDirection direction, bool withAlpha)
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
    return BlurNavWith(LaneOps(lane), nav, radius, kRows);
}

int32_t BlurNavLaneV(CImNav& nav, float radius, int32_t lane)
{
    return BlurNavWith(LaneOps(lane), nav, radius, kColumns);
}

int32_t BlurNav(CImNav& nav, float radius, int32_t lane)
{
    return BlurNavWith(LaneOps(lane), nav, radius, kRowsThenColumns);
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
    return BlurImageWith(LaneOps(lane), image, radius, kRowsThenColumns);
}

int32_t BlurImageLaneH(CImageBase* image, float radius, int32_t lane)
{
    return BlurImageWith(LaneOps(lane), image, radius, kRows);
}

int32_t BlurImageLaneV(CImageBase* image, float radius, int32_t lane)
{
    return BlurImageWith(LaneOps(lane), image, radius, kColumns);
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
