// The anti-aliased rasteriser of the quadrilateral a brush edge sweeps, and the
// grain measured under the brush.

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Fennik/Core/PixelLoops.h"
#include "Fennik/Core/fMaths.h"
#include "Fennik/Images/CImNav.h"
#include "painting/cells/CPaintCellMap.h"
#include "painting/cells/CPaintCellNav.h"
#include "tools/BrushSampling.h"
#include "tools/CToolBase.h"

namespace {

// One line of the shape as the rows cross it, with the (along, across)
// coordinates its crossings take.
struct sQuadLine
{
    fCRPoint p0, p1;
    // Which of AB (0), CD (1), AC (2), BD (3) gives the coordinates.
    int32_t kind = 0;
    bool used = false;
};

// Where a row meets the shape's outline.
struct sSpanEnd
{
    float x = 0.0f;
    fCRPoint uv;
    bool side = false;
    float rampWidth = 0.0f;
    float rampFactor = 1.0f;
};

// The ramp of a side: its width |dx/dy| and the coverage factor min(1, 1 / width).
void SideRamp(const fCRPoint& p0, const fCRPoint& p1, float& width, float& factor)
{
    width = std::fabs((p1.x - p0.x) / (p1.y - p0.y));
    factor = width > 1.0f ? 1.0f / width : 1.0f;
}

// The grain under a cell as the weight handed to PaintCell: (grain weight × g) >> 8
// with g the wrapped bilinear grain sample, g - 255 where the weight is negative.
struct sGrainReader
{
    const uint8_t* base = nullptr;
    int32_t rowBytes = 0, width = 0, height = 0;
    int32_t weight = 0;
    int32_t step = 0;
    int32_t offset = 0; // 255 where the weight is negative: no branch per cell

    explicit sGrainReader(const CStrokeContext& target)
    {
        const CImNav8* grain = target.grain;
        base = grain ? static_cast<const uint8_t*>(grain->mBase) : nullptr;
        if (base) {
            rowBytes = grain->mRowBytes;
            width = grain->mWidth;
            height = grain->mHeight;
        }
        weight = target.grainDepth;
        step = target.grainStep;
        offset = weight < 0 ? 255 : 0;
    }
    int32_t Weigh(int32_t g) const { return (weight * (g - offset)) >> 8; }
};

// The grain along one row of cells, from column x on, one cell a step: the row
// pair and the x position advance incrementally, wrapping at the image's edges.
struct sGrainWalker
{
    const sGrainReader& grain;
    const uint8_t* row0 = nullptr;
    const uint8_t* row1 = nullptr;
    int32_t fy = 0;
    int64_t position = 0; // 16.16, unwrapped
    int32_t gx = 0;       // wrapped column of position

    sGrainWalker(const sGrainReader& reader, int32_t x, int32_t y) : grain(reader)
    {
        if (!grain.base || grain.width <= 0 || grain.height <= 0)
            return;
        const int64_t py = int64_t(y) * grain.step;
        const int64_t h = grain.height, w = grain.width;
        const int32_t gy = int32_t(((py >> 16) % h + h) % h);
        row0 = grain.base + ptrdiff_t(gy) * grain.rowBytes;
        row1 = grain.base + ptrdiff_t(gy + 1 < grain.height ? gy + 1 : 0) * grain.rowBytes;
        fy = int32_t(py >> 8) & 0xFF;
        position = int64_t(x) * grain.step;
        gx = int32_t(((position >> 16) % w + w) % w);
    }
    // The weight at the current cell, then one cell right.
    int32_t Next()
    {
        if (!row0)
            return grain.Weigh(0);
        const int32_t fx = int32_t(position >> 8) & 0xFF;
        const int32_t gx1 = gx + 1 < grain.width ? gx + 1 : 0;
        const int32_t top = row0[gx] + (((row0[gx1] - row0[gx]) * fx) >> 8);
        const int32_t bottom = row1[gx] + (((row1[gx1] - row1[gx]) * fx) >> 8);
        const int32_t g = top + (((bottom - top) * fy) >> 8);
        const int64_t next = position + grain.step;
        gx += int32_t((next >> 16) - (position >> 16));
        while (gx >= grain.width)
            gx -= grain.width;
        while (gx < 0)
            gx += grain.width;
        position = next;
        return grain.Weigh(g);
    }
};

// sGrainWalker's column positions of a box of at most kMaxColumns cells, the same
// for every row, and its row pair and fraction for a row.
struct sGrainColumns
{
    static constexpr int32_t kMaxColumns = 1024;
    const sGrainReader* grain = nullptr;
    bool ready = false;
    int32_t gx[kMaxColumns], gx1[kMaxColumns], fx[kMaxColumns];

    void Prepare(const sGrainReader& reader, int32_t x0, int32_t x1)
    {
        grain = &reader;
        if (!reader.base || reader.width <= 0 || reader.height <= 0 || x1 - x0 > kMaxColumns || x1 <= x0)
            return;
        const int64_t w = reader.width;
        for (int32_t x = x0; x < x1; ++x) {
            const int64_t position = int64_t(x) * reader.step;
            const int32_t g = int32_t(((position >> 16) % w + w) % w);
            gx[x - x0] = g;
            gx1[x - x0] = g + 1 < reader.width ? g + 1 : 0;
            fx[x - x0] = int32_t(position >> 8) & 0xFF;
        }
        ready = true;
    }
    int32_t Fy(int32_t y) const { return int32_t((int64_t(y) * grain->step) >> 8) & 0xFF; }
    const uint8_t* Row(int32_t y, int32_t below) const
    {
        const int64_t h = grain->height;
        const int32_t gy = int32_t((((int64_t(y) * grain->step) >> 16) % h + h) % h);
        const int32_t row = below && gy + 1 >= grain->height ? 0 : gy + below;
        return grain->base + ptrdiff_t(row) * grain->rowBytes;
    }
};

// The weights of a run of grain bytes at one to one: with the step 1.0 both
// fractions are 0, so the bilinear sample is the byte itself.
FENNIK_PIXEL_LOOP void WeighGrainBytes(const uint8_t* bytes, int32_t count, int32_t weight, int32_t offset,
                                       int32_t* out)
{
    for (int32_t i = 0; i < count; ++i)
        out[i] = (weight * (int32_t(bytes[i]) - offset)) >> 8;
}

// The first of weights[i .. count) outside [low, high], or count: the cells the
// range already holds change nothing and are passed over.
inline int32_t SkipInside(const int32_t* weights, int32_t i, int32_t count, int32_t low, int32_t high)
{
#if defined(__SSE2__)
    const __m128i lo = _mm_set1_epi32(low), hi = _mm_set1_epi32(high);
    auto outside = [&](int32_t at) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + at));
        return _mm_movemask_epi8(_mm_or_si128(_mm_cmpgt_epi32(v, hi), _mm_cmplt_epi32(v, lo)));
    };
    for (; i + 8 <= count; i += 8) {
        const int32_t mask = outside(i) | (outside(i + 4) << 16);
        if (mask)
            return i + __builtin_ctz(uint32_t(mask)) / 4;
    }
#endif
    for (; i < count; ++i)
        if (weights[i] > high || weights[i] < low)
            return i;
    return count;
}

// WeighGrainBytes inline for the short runs of a disc's row: 8 at a time while
// the weight fits 16 bits (madd of (byte - offset, 0) by (weight, 0) is the exact
// product), then 8 more entries of out set to pad, so that SkipInsidePadded may
// read whole groups.
inline void WeighGrainRun(const uint8_t* bytes, int32_t count, const sGrainReader& grain, int32_t pad,
                          int32_t* out)
{
    int32_t i = 0;
#if defined(__SSE2__)
    if (grain.weight >= -32768 && grain.weight <= 32767) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i offset = _mm_set1_epi16(int16_t(grain.offset));
        const __m128i weight = _mm_set1_epi32(grain.weight & 0xFFFF);
        auto eight = [&](int32_t at) {
            const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes + at));
            const __m128i d = _mm_sub_epi16(_mm_unpacklo_epi8(b, zero), offset);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at),
                             _mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(d, zero), weight), 8));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at + 4),
                             _mm_srai_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(d, zero), weight), 8));
        };
        for (; i + 8 <= count; i += 8)
            eight(i);
        // The last few as the last whole group, which writes its first ones again
        // with the same weights.
        if (i < count && count >= 8) {
            eight(count - 8);
            i = count;
        }
    }
#endif
    for (; i < count; ++i)
        out[i] = grain.Weigh(bytes[i]);
    for (int32_t k = 0; k < 8; ++k)
        out[count + k] = pad;
}

// RoundHalfAway by RoundHalfAwayQuick: the same results, without the std::trunc
// sequence on every row.
inline int32_t RoundToCell(float v)
{
    return RoundHalfAwayQuick(v);
}

// SkipInside over weights padded to whole groups of 8 past count: a pad entry
// that lies outside gives count.
inline int32_t SkipInsidePadded(const int32_t* weights, int32_t i, int32_t count, int32_t low, int32_t high)
{
#if defined(__SSE2__)
    const __m128i lo = _mm_set1_epi32(low), hi = _mm_set1_epi32(high);
    auto outside = [&](int32_t at) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + at));
        return _mm_movemask_epi8(_mm_or_si128(_mm_cmpgt_epi32(v, hi), _mm_cmplt_epi32(v, lo)));
    };
    for (; i < count; i += 8) {
        const int32_t mask = outside(i) | (outside(i + 4) << 16);
        if (mask)
            return std::min(i + __builtin_ctz(uint32_t(mask)) / 4, count);
    }
    return count;
#else
    return SkipInside(weights, i, count, low, high);
#endif
}

// std::clamp(std::ceil(t), lo, hi) for finite t and 0 <= lo <= hi: between the
// bounds t is positive, where the conversion truncates toward the floor.
inline int32_t CeilWithin(double t, int32_t lo, int32_t hi)
{
    if (t <= double(lo))
        return lo;
    if (t > double(hi - 1))
        return hi;
    const int32_t i = int32_t(t);
    return double(i) < t ? i + 1 : i;
}

// std::clamp(std::floor(t), lo, hi) for finite t and 0 <= lo <= hi.
inline int32_t FloorWithin(double t, int32_t lo, int32_t hi)
{
    if (t < double(lo))
        return lo;
    if (t >= double(hi))
        return hi;
    return int32_t(t);
}

// The grain weights of count cells from (x, y) on, as sGrainWalker gives them:
// read straight from the grain row at one to one, from the column table where
// it covers the cells, else walked.
constexpr int32_t kWeightRun = sGrainColumns::kMaxColumns;
void FillGrainWeights(const sGrainReader& grain, const sGrainColumns* columns, int32_t columnsX0, int32_t x,
                      int32_t y, int32_t count, int32_t* out)
{
    if (grain.base && grain.width > 0 && grain.height > 0 && grain.step == 0x10000 && x >= 0 && y >= 0) {
        const uint8_t* row = grain.base + ptrdiff_t(y % grain.height) * grain.rowBytes;
        int32_t gx = x % grain.width;
        while (count > 0) {
            const int32_t n = std::min(count, grain.width - gx);
            WeighGrainBytes(row + gx, n, grain.weight, grain.offset, out);
            out += n;
            count -= n;
            gx = 0;
        }
        return;
    }
    if (columns && columns->ready) {
        const int32_t fy = columns->Fy(y);
        const uint8_t* row0 = columns->Row(y, 0);
        const uint8_t* row1 = columns->Row(y, 1);
        for (int32_t k = 0; k < count; ++k) {
            const int32_t i = x + k - columnsX0;
            const int32_t gx = columns->gx[i], gx1 = columns->gx1[i], fx = columns->fx[i];
            const int32_t top = row0[gx] + (((row0[gx1] - row0[gx]) * fx) >> 8);
            const int32_t bottom = row1[gx] + (((row1[gx1] - row1[gx]) * fx) >> 8);
            out[k] = grain.Weigh(top + (((bottom - top) * fy) >> 8));
        }
        return;
    }
    sGrainWalker walker(grain, x, y);
    for (int32_t k = 0; k < count; ++k)
        out[k] = walker.Next();
}

// The bytes whose weights lie in [low, high] at one to one, as [lo, hi] (empty where
// lo > hi). The weight (depth × (byte - offset)) >> 8 rises with the byte for a
// positive depth and falls for a negative one (offset 255), so those bytes are one
// run: for m = |depth| and t the byte (or 255 - byte), (m × t) >> 8 lies in
// [low, high] exactly when 256 low <= m t <= 256 high + 255.
struct sByteRange
{
    int32_t lo = 0, hi = -1;
};
inline sByteRange BytesWeighingWithin(const sGrainReader& grain, int32_t low, int32_t high)
{
    const int64_t m = grain.weight < 0 ? -int64_t(grain.weight) : int64_t(grain.weight);
    int64_t tLo = 0, tHi = 255;
    if (m == 0) {
        if (low > 0 || high < 0)
            return {};
    } else {
        const int64_t below = int64_t(low) * 256, above = int64_t(high) * 256 + 255;
        // Ceiling and floor of the quotients for either sign of the numerator.
        tLo = below <= 0 ? -((-below) / m) : (below + m - 1) / m;
        tHi = above >= 0 ? above / m : -((-above + m - 1) / m);
        tLo = std::max<int64_t>(tLo, 0);
        tHi = std::min<int64_t>(tHi, 255);
        if (tLo > tHi)
            return {};
    }
    if (grain.weight < 0)
        return {int32_t(255 - tHi), int32_t(255 - tLo)};
    return {int32_t(tLo), int32_t(tHi)};
}

// The bytes the range [min, max] holds, ready to compare: a byte b is held when
// b - lo, wrapping, is at most hi - lo.
struct sHeldBytes
{
    sByteRange range;
    // The weights the bytes were found for; none at first.
    int32_t min = INT32_MAX, max = INT32_MIN;
#if defined(__SSE2__)
    __m128i lo = _mm_setzero_si128(), span = _mm_setzero_si128();
#endif
    void Set(const sByteRange& bytes, int32_t low, int32_t high)
    {
        range = bytes;
        min = low;
        max = high;
#if defined(__SSE2__)
        lo = _mm_set1_epi8(char(bytes.lo));
        span = _mm_set1_epi8(char(bytes.hi - bytes.lo));
#endif
    }
};

// The bytes of bytes[0 .. count) the range does not hold, as bits (count at most
// 64), compared 16 at a time; every byte where the range holds none. The grain
// row holds `before` bytes ahead of bytes and `after` from it on (at least
// count): fewer than 16 are compared within a whole group of the row.
inline uint64_t OutsideBytes(const uint8_t* bytes, int32_t count, const sHeldBytes& held,
                             [[maybe_unused]] int32_t before, [[maybe_unused]] int32_t after)
{
    if (held.range.lo > held.range.hi)
        return count < 64 ? (uint64_t(1) << count) - 1 : ~uint64_t(0);
    uint64_t mask = 0;
    int32_t i = 0;
#if defined(__SSE2__)
    // Non-zero bytes where the byte lies outside.
    auto outside = [&](int32_t at) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
        const __m128i beyond = _mm_subs_epu8(_mm_sub_epi8(b, held.lo), held.span);
        return uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(beyond, _mm_setzero_si128()))) ^ 0xFFFFu);
    };
    if (count < 16 && before + after >= 16) {
        const int32_t back = std::max(16 - after, 0);
        return (outside(-back) >> back) & ((uint64_t(1) << count) - 1);
    }
    for (; i + 16 <= count; i += 16)
        mask |= outside(i) << i;
    // The last few as the last whole group, its bytes before i left out.
    if (i < count && count >= 16) {
        const int32_t at = count - 16;
        mask |= (outside(at) >> (i - at)) << i;
        i = count;
    }
#endif
    for (; i < count; ++i)
        if (bytes[i] < held.range.lo || bytes[i] > held.range.hi)
            mask |= uint64_t(1) << i;
    return mask;
}

// RoundHalfAwayQuick of a sum of squares (at least 0, or NaN): the sum and
// truncation it makes, with its two ends as selects.
inline int32_t RoundSquares(float v)
{
    double t = double(v) + 0.5;
    t = t > 0.5 ? t : 0.5;
    t = t < 2147483647.0 ? t : 2147483647.0;
    return int32_t(t);
}

} // namespace

void CToolBase::MeasureGrain(CStrokeContext* target, float h)
{
    mPreviousGrainMin = mGrainMin;
    mPreviousGrainMax = mGrainMax;
    const bool first = mPreviousGrainMax == -1;
    mGrainMax = 0;
    mGrainMin = 999999;
    const sGrainReader grain(*target);
    const int32_t width = target->layerCells->GetWidth();
    const int32_t height = target->layerCells->GetHeight();
    const fCRPoint c = mCurrentEdge.point.Position();
    const fCRPoint d = mPreviousEdge.direction;
    const fCRPoint n = mCurrentEdge.normal;
    float minX = c.x, maxX = c.x, minY = c.y, maxY = c.y;
    for (float sd : {-1.0f, 1.0f})
        for (float sn : {-1.0f, 1.0f}) {
            const float x = c.x + (sd * d.x + sn * n.x) * h, y = c.y + (sd * d.y + sn * n.y) * h;
            minX = std::min(minX, x), maxX = std::max(maxX, x);
            minY = std::min(minY, y), maxY = std::max(maxY, y);
        }
    const int32_t x0 = std::max(RoundHalfAway(minX - 1.0f), 0),
                  x1 = std::min(RoundHalfAway(maxX + 1.0f), width);
    const int32_t y0 = std::max(RoundHalfAway(minY - 1.0f), 0),
                  y1 = std::min(RoundHalfAway(maxY + 1.0f), height);
    const float scale = 100.0f / std::max(h, 1.0f);
    bool inside = false;
    const bool finiteCentre = std::isfinite(c.x);
    const int32_t* falloff = BrushFalloffWeights();
    int32_t grainMin = mGrainMin, grainMax = mGrainMax;
    // The grain columns are the same on every row: worked out once for the box,
    // unless the rows are read straight at one to one.
    sGrainColumns columns;
    if (grain.step != 0x10000)
        columns.Prepare(grain, x0, x1);
    const bool unitGrain = grain.base && grain.width > 0 && grain.height > 0 && grain.step == 0x10000;
    int32_t weights[kWeightRun + 8];
    // Depths up to 2^22 keep every product within 32 bits, so the weight is
    // monotonic in the byte.
    const bool byteScan = unitGrain && grain.weight >= -(1 << 22) && grain.weight <= (1 << 22);
    sHeldBytes held;
    // The grain row and the box's first grain column at one to one, kept as the
    // rows go down: no division a row.
    const int32_t grainRows = unitGrain ? grain.height : 1;
    const int32_t x0Column = unitGrain ? x0 % grain.width : 0;
    for (int32_t y = y0, gy = y0 % grainRows; y < y1; ++y, gy = gy + 1 == grainRows ? 0 : gy + 1) {
        const float dy = (float(y) - c.y) * scale;
        auto distance2 = [&](int32_t x) {
            const float dx = (float(x) - c.x) * scale;
            return RoundSquares(dx * dx + dy * dy);
        };
        auto within = [&](int32_t x) { return distance2(x) < kFalloffEntries; };
        // At one to one the row's bytes are compared with the bytes the range holds,
        // piece by piece round the grain's width; a cell is weighed, and its
        // distance found, only where the range does not hold it. The stretch is
        // the disc's cells of the row and a few beside: a cell within rounds its
        // distance below 9999.5, and the float sums err by far less than the half
        // unit and the cell added to the reach. A cell beside the disc changes
        // nothing, whether passed over or stopped at.
        if (byteScan && finiteCentre) {
            if (x0 >= x1)
                continue;
            const double dy2 = double(dy) * double(dy);
            int32_t start = x0, end = x1 - 1;
            if (!std::isnan(dy2)) {
                if (!(dy2 < 10000.5))
                    continue;
                const double reach = std::sqrt(10000.5 - dy2) / double(scale) + 1.0;
                start = FloorWithin(double(c.x) - reach, x0, x1 - 1);
                end = CeilWithin(double(c.x) + reach, x0, x1 - 1);
            }
            const uint8_t* row = grain.base + ptrdiff_t(gy) * grain.rowBytes;
            int32_t gx = x0Column + (start - x0);
            if (gx >= grain.width)
                gx %= grain.width;
            for (int32_t from = start; from <= end;) {
                const int32_t count = std::min(end - from + 1, grain.width - gx);
                // The piece in stretches of 64. The bytes outside the range as it
                // stood when the stretch began are taken in order: the range only
                // widens, so the others change nothing, and a taken cell the range
                // has come to hold moves neither end. Each is taken without
                // branches, as the plain walk's rule.
                for (int32_t part = 0; part < count; part += 64) {
                    const uint8_t* bytes = row + gx + part;
                    const int32_t n = std::min(count - part, 64);
                    const int32_t at = from + part;
                    uint64_t left = grainMax != 0
                                        ? OutsideBytes(bytes, n, held, gx + part, grain.width - gx - part)
                                        : (n < 64 ? (uint64_t(1) << n) - 1 : ~uint64_t(0));
                    while (left) {
                        const int32_t i = __builtin_ctzll(left);
                        left &= left - 1;
                        const int32_t d2 = distance2(at + i);
                        const bool within = d2 < kFalloffEntries;
                        const int32_t v = grain.Weigh(bytes[i]);
                        if (grainMax == 0) {
                            // A range set (grainMax not 0) has met a cell within already.
                            if (within) {
                                inside = true;
                                grainMax = grainMin = v;
                            }
                            continue;
                        }
                        // Masks rather than branches: which end moves, if any, is
                        // not foreseeable.
                        const int32_t f = falloff[d2 & -int32_t(within)] & -int32_t(within);
                        const int32_t up = (f * (v - grainMax)) >> 8, down = (f * (v - grainMin)) >> 8;
                        grainMax += up & -int32_t(v > grainMax);
                        grainMin += down & -int32_t(v < grainMin);
                    }
                    // Only a cell within sets or moves the range.
                    if (grainMin != held.min || grainMax != held.max)
                        held.Set(BytesWeighingWithin(grain, grainMin, grainMax), grainMin, grainMax);
                }
                from += count;
                gx = 0;
            }
            continue;
        }
        // The distance falls toward the centre and rises after it, so the disc's
        // cells of a row are one run around the cell nearest the centre.
        int32_t first = x0, last = x1 - 1;
        if (finiteCentre && x0 < x1) {
            int32_t nearest = int32_t(std::floor(std::clamp(c.x, float(x0), float(x1 - 1))));
            if (nearest + 1 < x1 && distance2(nearest + 1) < distance2(nearest))
                ++nearest;
            if (!within(nearest))
                continue;
            // The run's ends are stepped to from where the circle meets the row:
            // the test changes once on each side, so the first and last cells
            // within are those a search of the whole side finds.
            const double dy2 = double(dy) * double(dy);
            const double reach = dy2 < 10000.0 ? std::sqrt(10000.0 - dy2) / double(scale) : 0.0;
            first = CeilWithin(double(c.x) - reach, x0, nearest);
            if (within(first))
                while (first > x0 && within(first - 1))
                    --first;
            else
                while (!within(first))
                    ++first;
            last = FloorWithin(double(c.x) + reach, nearest, x1 - 1);
            if (within(last))
                while (last < x1 - 1 && within(last + 1))
                    ++last;
            else
                while (!within(last))
                    --last;
        } else if (finiteCentre) {
            // A box beside the layer has no cells in the row: nothing is measured,
            // as for a box above or below it.
            continue;
        } else {
            while (first <= last && !within(first))
                ++first;
            while (last >= first && !within(last))
                --last;
            if (first > last)
                continue;
        }
        inside = true;
        // Takes count weights of the run from column from on, in order, into the
        // range; skip passes over those the range already holds.
        auto take = [&](int32_t from, int32_t count, auto skip) {
            for (int32_t i = 0; i < count; ++i) {
                if (grainMax != 0) {
                    i = skip(weights, i, count, grainMin, grainMax);
                    if (i == count)
                        break;
                }
                const int32_t v = weights[i];
                if (grainMax == 0) {
                    grainMax = grainMin = v;
                    continue;
                }
                if (v > grainMax)
                    grainMax += (falloff[distance2(from + i)] * (v - grainMax)) >> 8;
                else if (v < grainMin)
                    grainMin += (falloff[distance2(from + i)] * (v - grainMin)) >> 8;
            }
        };
        // At one to one a run that does not wrap round the grain is weighed straight
        // from its bytes, in the same order.
        if (unitGrain) {
            const int32_t gx = first % grain.width;
            const int32_t count = last - first + 1;
            if (count <= kWeightRun && gx + count <= grain.width) {
                const uint8_t* bytes = grain.base + ptrdiff_t(y % grain.height) * grain.rowBytes + gx;
                WeighGrainRun(bytes, count, grain, grainMin, weights);
                take(first, count, [](auto... a) { return SkipInsidePadded(a...); });
                continue;
            }
        }
        // The weights of the run are read a piece at a time and taken in order; the
        // range is kept in locals, as the grain bytes may alias the members.
        for (int32_t from = first; from <= last; from += kWeightRun) {
            const int32_t count = std::min(last - from + 1, kWeightRun);
            FillGrainWeights(grain, &columns, x0, from, y, count, weights);
            take(from, count, [](auto... a) { return SkipInside(a...); });
        }
    }
    mGrainMin = grainMin;
    mGrainMax = grainMax;
    if (!inside)
        mGrainMin = mGrainMax = 0;
    if (first) {
        mPreviousGrainMin = mGrainMin;
        mPreviousGrainMax = mGrainMax;
    }
}

void CToolBase::PaintRow(const sCellRow& row)
{
    for (int32_t i = 0; i < row.count; ++i)
        PaintCell(row.cells[i], row.weights[i], row.uv[i], row.coverage[i], row.widths[i]);
}

error CToolBase::RasterizeQuad(CStrokeContext* target, int32_t mode, const fCRPoint& crossing)
{
    if (!target || !target->layerCells || !target->grain || !target->grain->mBase)
        return kErrOutOfMemory;
    CPaintCellNav& nav = *target->layerCells;
    const int32_t layerWidth = nav.GetWidth();
    const int32_t layerHeight = nav.GetHeight();
    const fCRPoint A = mPreviousEdge.left, B = mPreviousEdge.right;
    const fCRPoint C = mCurrentEdge.left, D = mCurrentEdge.right;

    // The two edges, then the sides; the triangles of crossing edges keep one side.
    sQuadLine lines[4];
    lines[0] = {A, B, 0, true};
    lines[1] = {C, D, 1, true};
    lines[2] = {A, C, 2, mode != 5};
    lines[3] = {B, D, 3, mode != 6};
    if (mode == 5) {
        lines[0].p0 = crossing;
        lines[1].p0 = crossing;
    } else if (mode == 6) {
        lines[0].p1 = crossing;
        lines[1].p1 = crossing;
    }
    auto coordinates = [&](int32_t kind, float y) -> fCRPoint {
        switch (kind) {
        case 0:
            return {0.0f, (y - A.y) / (B.y - A.y)};
        case 1:
            return {1.0f, (y - C.y) / (D.y - C.y)};
        case 2:
            return {(y - A.y) / (C.y - A.y), 0.0f};
        default:
            return {(y - B.y) / (D.y - B.y), 1.0f};
        }
    };

    float ys[4] = {A.y, B.y, C.y, D.y};
    std::sort(ys, ys + 4);
    // Rows are sampled at their integer height; the rows the corner rules would
    // add are never painted, so they are not visited.
    const int32_t firstRow = std::max(RoundToCell(ys[0] + 0.5f), 0);
    const int32_t lastRow = std::min(RoundToCell(ys[3] + 0.5f), layerHeight);

    const sGrainReader grain(*target);
    const bool unitGrain = grain.base && grain.width > 0 && grain.height > 0 && grain.step == 0x10000;
    const CImNav8* mask = target->strokeMask && target->strokeMask->mBase ? target->strokeMask : nullptr;
    CPaintCellMap* holder = target->scratchCells ? target->scratchCells->GetMap() : nullptr;
    CPaintCellMap* layerMap = nav.GetMap();
    const fCRPoint edgeAB = B - A;
    const fCRPoint edgeSkew = (D - B) - (C - A);

    // The paint tube measures its path here, around the rows.
    const bool tube = GetToolID() == kToolPaintTube;
    if (tube) {
        const fCRPoint mid = (C + D) / 2.0f;
        if (mLastMid.x == -2e9f)
            mLastMid = mid;
        mMid = mid;
        const fCRPoint step = mMid - mLastMid;
        mLastStep = std::sqrt(step.x * step.x + step.y * step.y);
    }

    // The cells go to the tool a run at a time: a row's, or for a tool that takes
    // them so, as many rows' as a run holds.
    const bool acrossRows = TakesRunsAcrossRows();
    const bool places = TakesCellPlaces();
    sCellRow run;
    int32_t weights[kWeightRun];
    auto flush = [&]() {
        if (run.count == 0)
            return;
        mCellsPainted += run.count;
        PaintRow(run);
        if (places) {
            // The next cells go on along the last piece, unless marked elsewhere.
            const sCellRow::sPiece last = run.pieces[run.pieceCount - 1];
            run.pieces[0] = {0, last.x + (run.count - last.first), last.y};
            run.pieceCount = 1;
        }
        run.count = 0;
    };
    // The next cell lies at (x, y): a new piece, unless it goes on along the last.
    auto mark = [&](int32_t x, int32_t y) {
        int32_t k = run.pieceCount;
        if (k > 0) {
            const sCellRow::sPiece& last = run.pieces[k - 1];
            if (last.first == run.count)
                --k; // the last piece is still empty
            else if (last.y == y && last.x + (run.count - last.first) == x)
                return;
        }
        run.pieces[k] = {run.count, x, y};
        run.pieceCount = k + 1;
    };
    for (int32_t y = firstRow; y < lastRow; ++y) {
        const float fy = float(y);
        sSpanEnd ends[2];
        int32_t found = 0;
        for (int32_t k = 0; k < 4 && found < 2; ++k) {
            const sQuadLine& line = lines[k];
            if (!line.used || (k >= 2 && found >= 2))
                continue;
            const float x = SegmentXAtY(line.p0, line.p1, fy);
            if (x == kNoIntersection)
                continue;
            // A row through a corner meets both lines of that corner there; the
            // second meeting is the same point, and the span's other end lies on
            // another line.
            if (found == 1 && x == ends[0].x && (fy == line.p0.y || fy == line.p1.y))
                continue;
            sSpanEnd& end = ends[found++];
            end.x = x;
            end.uv = coordinates(line.kind, fy);
            if (k >= 2) {
                end.side = true;
                SideRamp(line.p0, line.p1, end.rampWidth, end.rampFactor);
            }
        }
        if (found < 2)
            continue;
        if (ends[1].x < ends[0].x)
            std::swap(ends[0], ends[1]);
        sSpanEnd& left = ends[0];
        sSpanEnd& right = ends[1];
        // Coverage origins: the ends themselves, or a side line whose ramp an
        // edge end falls into near the middle corners.
        float originL = left.x, originR = right.x;
        bool rampL = left.side, rampR = right.side;
        if (std::fabs(fy - ys[1]) <= 1.0f || std::fabs(fy - ys[2]) <= 1.0f) {
            for (int32_t k = 2; k < 4; ++k) {
                const sQuadLine& line = lines[k];
                if (!line.used || line.p0.y == line.p1.y)
                    continue;
                const float x = LineXAtY(line.p0, line.p1, fy);
                float w = 0.0f, f = 1.0f;
                SideRamp(line.p0, line.p1, w, f);
                if (!rampL && x < left.x && left.x <= x + w + 0.5f) {
                    rampL = true;
                    originL = x;
                    left.rampWidth = w;
                    left.rampFactor = f;
                }
                if (!rampR && x - w - 0.5f <= right.x && right.x < x) {
                    rampR = true;
                    originR = x;
                    right.rampWidth = w;
                    right.rampFactor = f;
                }
            }
        }
        const int32_t x0 = std::max(RoundToCell(left.side ? left.x - 0.5f : left.x), 0);
        const int32_t x1 = std::min(RoundToCell(right.side ? right.x + 0.5f : right.x), layerWidth);
        if (x0 >= x1)
            continue;
        const int32_t rampEndL = rampL ? RoundToCell(originL + left.rampWidth + 1.5f) : x0;
        const int32_t rampStartR = rampR ? RoundToCell(originR - right.rampWidth - 1.0f) : x1;

        const float spanWidth = right.x - left.x;
        const fCRPoint step = spanWidth > 0.0f ? (right.uv - left.uv) / spanWidth : fCRPoint();
        fCRPoint uv(left.uv.x + (float(x0 - 1) - left.x) * step.x,
                    left.uv.y + (float(x0 - 1) - left.x) * step.y);

        // The tile the previous row ended in stays held when this row starts in it.
        if (nav.MoveToKeeping(x0, y) != kNoErr)
            continue;
        int32_t piece = x0 - kWeightRun;
        const uint8_t* maskRow = mask && y < mask->mHeight ? mask->Row(y) : nullptr;
        const int32_t maskEnd = maskRow ? std::min(x1, mask->mWidth) : x0;
        // At one to one the grain row is read byte by byte as the cells go right.
        const uint8_t* grainRow =
            unitGrain ? grain.base + ptrdiff_t(y % grain.height) * grain.rowBytes : nullptr;
        int32_t grainX = unitGrain ? x0 % grain.width : 0;
        // The row's grain weights, a piece at a time; x goes up one at a time.
        auto weightAt = [&](int32_t x) {
            if (grainRow) {
                const int32_t g = grainRow[grainX];
                if (++grainX == grain.width)
                    grainX = 0;
                return grain.Weigh(g);
            }
            if (x >= piece + kWeightRun) {
                piece = x;
                FillGrainWeights(grain, nullptr, 0, x, y, std::min(x1 - x, kWeightRun), weights);
            }
            return weights[x - piece];
        };
        auto emit = [&](CPaintCell* cell, int32_t x, int32_t weight) {
            int32_t coverage = 256;
            if (x < rampEndL)
                coverage = std::min(coverage, RoundToCell((float(x) - originL) * 256.0f * left.rampFactor));
            if (x >= rampStartR)
                coverage = std::min(coverage, RoundToCell((originR - float(x)) * 256.0f * right.rampFactor));
            coverage = std::clamp(coverage, 0, 256);
            const fCRPoint at(std::clamp(uv.x, 0.0f, 1.0f), std::clamp(uv.y, 0.0f, 1.0f));
            const fCRPoint across(edgeAB.x + at.x * edgeSkew.x, edgeAB.y + at.x * edgeSkew.y);
            const float width = std::sqrt(across.x * across.x + across.y * across.y);
            const int32_t i = run.count++;
            run.cells[i] = cell;
            run.weights[i] = weight;
            run.uv[i] = at;
            run.coverage[i] = coverage;
            run.widths[i] = width;
            if (run.count == sCellRow::kMaxCells)
                flush();
        };
        for (int32_t x = x0; x < x1;) {
            // Past the stencil the cells are taken a tile row at a time.
            if (x >= maskEnd) {
                int32_t n = 0;
                if (CPaintCell* cells = nav.MakeSpan(n)) {
                    n = std::min(n, x1 - x);
                    if (places)
                        mark(x, y);
                    for (int32_t k = 0; k < n; ++k) {
                        uv += step;
                        emit(cells + k, x + k, weightAt(x + k));
                    }
                    nav.Skip(n);
                    x += n;
                    continue;
                }
            }
            uv += step;
            const int32_t weight = weightAt(x);
            const uint32_t m = x < maskEnd ? maskRow[x] : 0;
            if (m == 255) {
                nav.NextCell(1);
                ++x;
                continue;
            }
            if (m != 0 && holder && layerMap) {
                // Keeps the tile as it was before this stroke first touched it; an
                // absent tile is kept as an empty one.
                const int32_t slot = (y >> CPaintCellMap::kTileShift) * layerMap->GetTilesPerRow() +
                                     (x >> CPaintCellMap::kTileShift);
                if (!holder->GetTile(slot, 1)) {
                    // The tile is kept as the cells before this one left it.
                    flush();
                    if (CPaintCellMap::CPaintCellTile* source = layerMap->PeekTile(slot))
                        holder->CopyTile(slot, source);
                    else
                        holder->GetTile(slot, 0);
                }
            }
            if (CPaintCell* cell = nav.NextCell(0)) {
                if (places)
                    mark(x, y);
                emit(cell, x, weight);
            }
            ++x;
        }
        if (!acrossRows)
            flush();
    }
    flush();
    if (tube) {
        const fCRPoint step = mMid - mLastMid;
        mTravelled += std::sqrt(step.x * step.x + step.y * step.y);
        mLastMid = mMid;
    }
    // No tile stays locked between segments.
    nav.Release();
    return kNoErr;
}
