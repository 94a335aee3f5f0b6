/*
 * Resizes 8-bit and 32-bit images by bilinear, box-average or nearest sampling, with source
 * positions held as 16.16 fixed point. Each entry point checks its arguments, derives a step per
 * axis and lets ForDepths pick the template for the two pixel sizes. Navigator sources usually go
 * through DestinationBands, which spreads destination rows over worker threads unless the memory
 * overlaps. Run-length sources have one read cursor, so their rows are made in order on the
 * calling thread. CAreaShrinker makes the box average from source rows handed over in order:
 * Begin, then AddRows as often as needed, then End.
 */
#include "Fennik/Images/ImageScaling.h"

#include <algorithm>
#include <new>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#include <immintrin.h>
// Only GCC on x86-64 gets the AVX2 path. Its functions are compiled through a target attribute, so
// the file needs no AVX2 switch, and they may run only after HasAvx2 has said yes.
#define FENNIK_BILINEAR_AVX2 1
#endif

#include "Fennik/Core/CWorkerPool.h"
#include "Fennik/Core/fErrors.h"
#include "Fennik/Core/fMemory.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Images/CRLE.h"
#include "Fennik/Images/ImageOperationSupport.h"

namespace {

// Each mask leaves a free byte beside each channel, which gives the product of a channel
// difference and an 8-bit fraction room in one 32-bit word.
constexpr uint32_t kRB = 0x00FF00FFu;
constexpr uint32_t kAG = 0xFF00FF00u;
constexpr int32_t kMaxScaleNavSource = 32766;
// Destination columns handled together by the box filters (their sums live on the stack).
constexpr int32_t kBoxChunk = 256;

// ---------------------------------------------------------------------------
// Pixel arithmetic

// Two lanes at once: red with blue and alpha with green, each a + floor(f × (b − a) / 256).
inline uint32_t Lerp32(uint32_t p, uint32_t q, uint32_t f)
{
    // Differences may be negative and wrap modulo 2^32; the final mask drops the borrows. For blue
    // 200 to 100 at f = 128, the product -12800 shifted right gives 0x00FFFFCE, adding 200 gives
    // 0x01000096, and the mask leaves 0x96, which is 150.
    const uint32_t rb = ((p & kRB) + ((f * ((q & kRB) - (p & kRB))) >> 8)) & kRB;
    // Alpha and green are shifted down before the multiplication, so the product lands back in
    // their own bytes and needs no shift afterwards.
    const uint32_t ag = ((p & kAG) + f * (((q & kAG) >> 8) - ((p & kAG) >> 8))) & kAG;
    return rb | ag;
}

inline uint32_t Lerp8(uint32_t a, uint32_t b, uint32_t f)
{
    // The signed shift rounds toward minus infinity, like Lerp32. From 10 to 7 at f = 128 the
    // product is -384, the shift gives -2 and the result is 8; a division by 256 would give 9.
    return uint32_t(int32_t(a) + ((int32_t(f) * (int32_t(b) - int32_t(a))) >> 8)) & 0xFF;
}

// The vertical-only mix of an 8-bit source at its edge columns.
inline uint32_t EdgeLerp8(uint32_t upper, uint32_t lower, uint32_t f)
{
    // The added 1 makes this differ from Lerp8: 10 to 7 at f = 128 gives 9 here and 8 there. Equal
    // rows still return their own value, since f × 1 is below 256, and the result stays within 0
    // to 255.
    return uint32_t(int32_t(upper) + ((int32_t(f) * (int32_t(lower) - int32_t(upper) + 1)) >> 8)) & 0xFF;
}

// The bilinear and nearest filters work in the source's format and convert just the finished
// value, so a conversion happens once per destination pixel.
template <bool Src32, bool Dst32>
inline uint32_t Convert(uint32_t v)
{
    if constexpr (Src32 == Dst32)
        return v;
    else if constexpr (Dst32)
        return GreyToPixel(v);
    else
        return PixelToGrey(v);
}

template <bool Is32>
using PixelOf = std::conditional_t<Is32, CPixel, uint8_t>;

// Bilinear mix of four pixels whose transparent members first take the colour of a
// partner (row partner, then the other row), so that colour does not darken toward
// transparency. allClear is set when all four are transparent.
inline uint32_t BilinearIgnoringClear(uint32_t ul, uint32_t ur, uint32_t ll, uint32_t lr, uint32_t fx,
                                      uint32_t fy, bool& allClear)
{
    const bool ulClear = (ul >> 24) == 0;
    const bool urClear = (ur >> 24) == 0;
    const bool llClear = (ll >> 24) == 0;
    const bool lrClear = (lr >> 24) == 0;
    allClear = ulClear && urClear && llClear && lrClear;
    if (allClear)
        return 0;
    // A borrowed colour comes with alpha 0, so only the colour changes and not the coverage. With
    // ul = 0 and ur = 0xFF204060, ul becomes 0x00204060, and halfway between them the mix is
    // 0x7F204060: half transparent, with the colour intact.
    if (ulClear || urClear || llClear || lrClear) {
        if (ulClear)
            ul = ur & 0x00FFFFFFu;
        else if (urClear)
            ur = ul & 0x00FFFFFFu;
        if (llClear)
            ll = lr & 0x00FFFFFFu;
        else if (lrClear)
            lr = ll & 0x00FFFFFFu;
        // Must follow the row steps. A row that is wholly clear copies the other one, whose own
        // clear pixel, if it has one, has by then taken its partner's colour. At most one of these
        // two blocks runs, because four clear pixels have already returned.
        if (ulClear && urClear) {
            ul = ll & 0x00FFFFFFu;
            ur = lr & 0x00FFFFFFu;
        }
        if (llClear && lrClear) {
            ll = ul & 0x00FFFFFFu;
            lr = ur & 0x00FFFFFFu;
        }
    }
    return Lerp32(Lerp32(ul, ur, fx), Lerp32(ll, lr, fx), fy);
}

// ---------------------------------------------------------------------------
// Steps and positions

int64_t StepOf(int32_t sourceSize, int32_t destinationSize)
{
    // Source pixels per destination pixel, rounded down: 300 into 200 gives 98304, or 1.5.
    // Rounding down keeps the end of the last box inside the source, though it may stop one short:
    // 10 into 3 gives 218453, and three steps make 655359, which floors to 9. The destination size
    // must not be zero; callers rule that out first.
    return (int64_t(sourceSize) * 65536) / destinationSize;
}

// Bilinear sample positions: i × step − offset, so that from a step of one half up
// the last destination pixel falls on or just before the last source pixel.
int64_t OffsetOf(int64_t step)
{
    // Doubling 100 to 200 has step and offset 0x8000, so pixel 199 samples at 198 × 0.5 = 99, the
    // last source pixel. Halving has step 0x20000 and offset -0x10000, so pixel 49 samples at 49 ×
    // 2 + 1 = 99. The sample code relies on this bound, as it clamps positions at the low end
    // only.
    return step <= 0x7FFF ? 0x8000 : 0x10000 - step;
}

struct RowPair
{
    int32_t upper;
    int32_t lower;
    uint32_t fraction;
};

// The two source rows of destination row y (one row at the edges).
inline RowPair RowsAt(int64_t position, int32_t sourceHeight)
{
    // The shift floors, so a position of -0x8000 gives row -1 and fraction 128. Row -1 becomes row
    // 0 twice, and with two equal rows the fraction has no effect.
    const int32_t r = int32_t(position >> 16);
    const uint32_t f = uint32_t(position >> 8) & 0xFF;
    if (r >= 0 && r < sourceHeight - 1)
        return {r, r + 1, f};
    const int32_t only = r < 0 ? 0 : r;
    return {only, only, f};
}

// ---------------------------------------------------------------------------
// Bilinear

// The columns of a bilinear pass, the same for every row: those whose sample has a
// right-hand neighbour lie in [xStart, xEnd) (positions grow with x). For 32-bit
// rows a table of each inner column's source column and lane weights is kept when
// memory allows, so rows do not recompute them.
struct BilinearColumns
{
    int64_t stepX = 0;
    int64_t offX = 0;
    int32_t sw = 0;
    int32_t dw = 0;
    int32_t xStart = 0;
    int32_t xEnd = 0;
    // Null when no table was asked for, when there are no inner columns or when the allocation
    // failed. The vector loops then return their starting column and the scalar loop does the
    // whole row.
    void* table = nullptr;

    BilinearColumns(int32_t sourceWidth, int32_t destinationWidth, int64_t step, bool withTable)
        : stepX(step), offX(OffsetOf(step)), sw(sourceWidth), dw(destinationWidth)
    {
        // For 25 columns into 100 the step is 0x4000 and the offset 0x8000. Pixels 0 and 1 sample
        // at -0.5 and -0.25, so xStart is 2; pixel 98 samples at 24, the last column, so xEnd is
        // 98. With a source one pixel wide the inner range comes out empty and every column is an
        // edge.
        while (xStart < dw && ColumnAt(xStart) < 0)
            ++xStart;
        xEnd = dw;
        while (xEnd > xStart && ColumnAt(xEnd - 1) >= sw - 1)
            --xEnd;
#if defined(__SSE2__)
        if (withTable && xEnd > xStart) {
            table = fAllocate(size_t(xEnd - xStart) * sizeof(Entry));
            if (table) {
                auto* entries = static_cast<Entry*>(table);
                for (int32_t x = xStart; x < xEnd; ++x) {
                    const int64_t px = int64_t(x) * stepX - offX;
                    const uint64_t f = uint64_t(px >> 8) & 0xFF;
                    entries[x - xStart].column = int32_t(px >> 16);
                    // The multiplication copies the weight into four 16-bit lanes, one per
                    // channel. A fraction of 64 gives four lanes of 192, then four of 64. The
                    // largest weight, 256, fits a lane without carrying into the next.
                    entries[x - xStart].weights[0] = 0x0001000100010001ull * (256 - f);
                    entries[x - xStart].weights[1] = 0x0001000100010001ull * f;
                }
            }
        }
#else
        (void)withTable;
#endif
    }
    ~BilinearColumns()
    {
        if (table)
            fFree(table);
    }
    // The object owns its table and frees it in the destructor, so a copy would free it a second
    // time.
    BilinearColumns(const BilinearColumns&) = delete;
    BilinearColumns& operator=(const BilinearColumns&) = delete;

    int32_t ColumnAt(int32_t x) const
    {
        return int32_t((int64_t(x) * stepX - offX) >> 16);
    }

#if defined(__SSE2__)
    struct Entry
    {
        uint64_t weights[2]; // four lanes of 256 − f, then four of f
        int32_t column;
    };
#endif
};

#if defined(__SSE2__)
// Inner columns of a 32-bit row, two destination pixels at a time. Each channel is
// (a × (256 − f) + b × f) >> 8, which equals a + floor(f × (b − a) / 256) and so
// the two-lane arithmetic, in unsigned 16-bit lanes that cannot overflow
// (at most 255 × 256). Starts at column x; returns the first column left for
// the scalar loop.
int32_t BilinearInnerPairs(CPixel* out, const CPixel* up, const CPixel* lo, const BilinearColumns& columns,
                           uint32_t fy, int32_t x)
{
    const auto* entries = static_cast<const BilinearColumns::Entry*>(columns.table);
    if (!entries)
        return x;
    // The table starts at xStart, not at column 0, so x must not be below xStart.
    entries += x - columns.xStart;
    const __m128i zero = _mm_setzero_si128();
    const __m128i upperWeight = _mm_set1_epi16(int16_t(256 - fy));
    const __m128i lowerWeight = _mm_set1_epi16(int16_t(fy));
    // left × (256 − f) + right × f in the low four lanes.
    auto across = [zero](const CPixel* pair, __m128i w) {
        // Loads eight bytes, the pixels at column c and c + 1. Inner columns have c below the last
        // source column, so the load stays inside the row.
        __m128i v = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pair)), zero);
        v = _mm_mullo_epi16(v, w);
        return _mm_add_epi16(v, _mm_srli_si128(v, 8));
    };
    // Runs only while two columns are left; an odd last one goes to the scalar loop.
    for (; x + 1 < columns.xEnd; x += 2, entries += 2) {
        const int32_t c0 = entries[0].column, c1 = entries[1].column;
        const __m128i w0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(entries[0].weights));
        const __m128i w1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(entries[1].weights));
        // The horizontal result is cut to 8 bits before the vertical mix, as the nested Lerp32
        // calls do. Keeping the extra bits would make vector and scalar columns of the same row
        // differ.
        const __m128i top = _mm_srli_epi16(_mm_unpacklo_epi64(across(up + c0, w0), across(up + c1, w1)), 8);
        const __m128i bottom =
            _mm_srli_epi16(_mm_unpacklo_epi64(across(lo + c0, w0), across(lo + c1, w1)), 8);
        const __m128i v = _mm_srli_epi16(
            _mm_add_epi16(_mm_mullo_epi16(top, upperWeight), _mm_mullo_epi16(bottom, lowerWeight)), 8);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(v, v));
    }
    return x;
}
#endif

#if defined(FENNIK_BILINEAR_AVX2)
#define FENNIK_AVX2 __attribute__((target("avx2")))

// The cast leaves the upper half undefined, and the insert then fills it.
FENNIK_AVX2 inline __m256i Join(__m128i low, __m128i high)
{
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

FENNIK_AVX2 inline __m128i LoadPairs(const CPixel* row, int32_t first, int32_t second)
{
    return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + first)),
                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + second)));
}

FENNIK_AVX2 inline __m256i LoadWeights(const BilinearColumns::Entry& low, const BilinearColumns::Entry& high)
{
    return Join(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low.weights)),
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(high.weights)));
}

// left × (256 − f) + right × f >> 8 of four pixels whose pairs v holds (0 and 1
// in the low lane, 2 and 3 in the high one), each in the low 64 bits of a half lane.
FENNIK_AVX2 inline __m256i Across(__m256i v, __m256i evenWeights, __m256i oddWeights)
{
    const __m256i zero = _mm256_setzero_si256();
    __m256i even = _mm256_mullo_epi16(_mm256_unpacklo_epi8(v, zero), evenWeights);
    __m256i odd = _mm256_mullo_epi16(_mm256_unpackhi_epi8(v, zero), oddWeights);
    even = _mm256_add_epi16(even, _mm256_srli_si256(even, 8));
    odd = _mm256_add_epi16(odd, _mm256_srli_si256(odd, 8));
    return _mm256_srli_epi16(_mm256_unpacklo_epi64(even, odd), 8);
}

// The same arithmetic as the pairs four destination pixels at a time, where the
// processor has AVX2.
FENNIK_AVX2 int32_t BilinearInnerQuads(CPixel* out, const CPixel* up, const CPixel* lo,
                                       const BilinearColumns& columns, uint32_t fy)
{
    const auto* entries = static_cast<const BilinearColumns::Entry*>(columns.table);
    if (!entries)
        return columns.xStart;
    const __m256i upperWeight = _mm256_set1_epi16(int16_t(256 - fy));
    const __m256i lowerWeight = _mm256_set1_epi16(int16_t(fy));
    int32_t x = columns.xStart;
    for (; x + 3 < columns.xEnd; x += 4, entries += 4) {
        const int32_t c0 = entries[0].column, c1 = entries[1].column;
        const int32_t c2 = entries[2].column, c3 = entries[3].column;
        // AVX2 unpacking works inside each 128-bit half. The low unpack yields pixels 0 and 2 and
        // the high one pixels 1 and 3, so the weights must be paired in the same way.
        const __m256i evenWeights = LoadWeights(entries[0], entries[2]);
        const __m256i oddWeights = LoadWeights(entries[1], entries[3]);
        const __m256i top =
            Across(Join(LoadPairs(up, c0, c1), LoadPairs(up, c2, c3)), evenWeights, oddWeights);
        const __m256i bottom =
            Across(Join(LoadPairs(lo, c0, c1), LoadPairs(lo, c2, c3)), evenWeights, oddWeights);
        const __m256i v = _mm256_srli_epi16(
            _mm256_add_epi16(_mm256_mullo_epi16(top, upperWeight), _mm256_mullo_epi16(bottom, lowerWeight)),
            8);
        // Packing also works per half: pixels 0 and 1 end up at the bottom of the low half, 2 and
        // 3 at the bottom of the high half. That is why two separate eight-byte stores follow.
        const __m256i packed = _mm256_packus_epi16(v, v);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), _mm256_castsi256_si128(packed));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x + 2), _mm256_extracti128_si256(packed, 1));
    }
    return x;
}

bool HasAvx2()
{
    // The processor is asked once, at the first call. Initialisation of a local static is
    // thread-safe, which matters because worker bands get here for their rows.
    static const bool kHas = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return kHas;
}
#endif

// One destination row of the bilinear filter from its two source rows (the same
// row twice at the top and bottom edges) and the row fraction fy.
template <bool Src32, bool Dst32>
void BilinearRow(PixelOf<Dst32>* out, const PixelOf<Src32>* up, const PixelOf<Src32>* lo,
                 const BilinearColumns& columns, uint32_t fy)
{
    using DstPixel = PixelOf<Dst32>;
    // At the edges only the two rows are mixed, at column 0 or the last column.
    auto edge = [&](int32_t x) {
        // A sample left of the image has column -1 and is moved to 0. The right side needs no
        // limit, since OffsetOf keeps positions from passing the last column.
        const int32_t c = std::max(columns.ColumnAt(x), 0);
        uint32_t v;
        if constexpr (Src32)
            v = Lerp32(up[c], lo[c], fy);
        else
            v = EdgeLerp8(up[c], lo[c], fy);
        out[x] = DstPixel(Convert<Src32, Dst32>(v));
    };
    for (int32_t x = 0; x < columns.xStart; ++x)
        edge(x);
    int32_t x = columns.xStart;
    if constexpr (Src32 && Dst32) {
#if defined(FENNIK_BILINEAR_AVX2)
        // The loops hand x on: four columns at a time from xStart, then two at a time, then single
        // ones. Each starts at the first column that the previous one left undone.
        if (HasAvx2())
            x = BilinearInnerQuads(out, up, lo, columns, fy);
#endif
#if defined(__SSE2__)
        x = BilinearInnerPairs(out, up, lo, columns, fy, x);
#endif
    }
    const int64_t stepX = columns.stepX;
    // The position is worked out again from x, because the vector loops may have moved x past
    // xStart.
    for (int64_t px = int64_t(x) * stepX - columns.offX; x < columns.xEnd; ++x, px += stepX) {
        const int32_t c = int32_t(px >> 16);
        const uint32_t fx = uint32_t(px >> 8) & 0xFF;
        uint32_t v;
        if constexpr (Src32)
            v = Lerp32(Lerp32(up[c], up[c + 1], fx), Lerp32(lo[c], lo[c + 1], fx), fy);
        else
            v = Lerp8(Lerp8(up[c], up[c + 1], fx), Lerp8(lo[c], lo[c + 1], fx), fy);
        out[x] = DstPixel(Convert<Src32, Dst32>(v));
    }
    for (x = columns.xEnd; x < columns.dw; ++x)
        edge(x);
}

// Destination rows [begin, end) of the bilinear filter.
template <bool Src32, bool Dst32>
void BilinearRows(const CImNavBase& dst, const CImNavBase& src, const BilinearColumns& columns, int64_t stepY,
                  int32_t begin, int32_t end)
{
    using SrcPixel = PixelOf<Src32>;
    using DstPixel = PixelOf<Dst32>;
    // Each row's position comes from y itself and not from a running sum, so a row is the same
    // whichever band it falls into.
    const int64_t offY = OffsetOf(stepY);
    for (int32_t y = begin; y < end; ++y) {
        const RowPair rows = RowsAt(int64_t(y) * stepY - offY, src.mHeight);
        BilinearRow<Src32, Dst32>(reinterpret_cast<DstPixel*>(dst.RowAddress(y)),
                                  reinterpret_cast<const SrcPixel*>(src.RowAddress(rows.upper)),
                                  reinterpret_cast<const SrcPixel*>(src.RowAddress(rows.lower)), columns,
                                  rows.fraction);
    }
}

// Bilinear ignoring the colour of transparent neighbours (32-bit only). With an
// over function the samples are composited onto the destination, else they replace it.
void BilinearClearRows(const CImNav& dst, const CImNav& src, int64_t stepX, int64_t stepY, PixelOverFunc over,
                       int32_t begin, int32_t end)
{
    const int32_t sw = src.mWidth;
    const int32_t dw = dst.mWidth;
    const int64_t offX = OffsetOf(stepX);
    const int64_t offY = OffsetOf(stepY);
    // One unsigned comparison covers both edges: column -1 turns into 0xFFFFFFFF and fails it, as
    // does the last column. With a source one pixel wide the limit is 0 and every column takes the
    // edge path.
    const uint32_t lastInner = uint32_t(sw - 1);
    for (int32_t y = begin; y < end; ++y) {
        const RowPair rows = RowsAt(int64_t(y) * stepY - offY, src.mHeight);
        const CPixel* up = src.Row(rows.upper);
        const CPixel* lo = src.Row(rows.lower);
        const uint32_t fy = rows.fraction;
        CPixel* out = dst.Row(y);
        int64_t px = -offX;
        for (int32_t x = 0; x < dw; ++x, px += stepX) {
            const int32_t c = int32_t(px >> 16);
            const uint32_t fx = uint32_t(px >> 8) & 0xFF;
            uint32_t v;
            if (uint32_t(c) < lastInner) {
                bool allClear;
                v = BilinearIgnoringClear(up[c], up[c + 1], lo[c], lo[c + 1], fx, fy, allClear);
            } else {
                // At the edges the two rows are mixed plainly, without borrowing colour for
                // transparent pixels.
                const int32_t cc = c < 0 ? 0 : c;
                v = Lerp32(up[cc], lo[cc], fy);
            }
            // Without an over function a transparent sample still overwrites the destination; with
            // one it leaves the destination pixel as it was.
            if (!over)
                out[x] = v;
            else if ((v >> 24) != 0)
                out[x] = over(CPixel(v), out[x]);
        }
    }
}

// ---------------------------------------------------------------------------
// Box filters
//
// Each destination row adds up the source rows of its box into per-column sums, a
// chunk of destination columns at a time, so that source rows are read in order
// (also from a run-length copy, one seek per row and chunk). Sums are 64-bit.

// Source rows straight from a navigator.
template <typename Pixel>
struct NavRows
{
    const CImNavBase& nav;
    const Pixel* Get(int32_t row, int32_t start, int32_t) const
    {
        // The end column is not needed, because the whole row is already in memory. Nothing in the
        // object changes, so one instance can serve several bands.
        return reinterpret_cast<const Pixel*>(nav.RowAddress(row)) + start;
    }
};

// Source rows decoded from a run-length copy into a row buffer.
template <typename Block, typename Pixel>
struct RunLengthRows
{
    Block& block;
    Pixel* buffer;
    const Pixel* Get(int32_t row, int32_t start, int32_t end)
    {
        // Moves the block's shared cursor and reuses one buffer, so a returned pointer is good
        // only until the next Get and the object must stay on one thread. The buffer needs room
        // for end - start pixels, at most one source row.
        block.Seek(start, row);
        block.ReadRow(buffer, end - start);
        return buffer;
    }
};

// Plain sums of an 8-bit source.
template <bool Dst32>
struct GreySums
{
    using SrcPixel = uint8_t;
    using DstPixel = PixelOf<Dst32>;
    struct Sum
    {
        uint64_t v;
    };
    static void Add(Sum& sum, const uint8_t* p, int32_t n)
    {
        uint64_t s = 0;
        for (int32_t i = 0; i < n; ++i)
            s += p[i];
        sum.v += s;
    }
    static void Store(DstPixel& out, const Sum& sum, uint64_t n)
    {
        // The average is rounded down: 10, 10 and 12 add up to 32 and give 10. BoxRows calls Store
        // only for boxes that hold pixels, so n is not zero.
        const uint32_t grey = uint32_t(sum.v / n);
        if constexpr (Dst32)
            out = GreyToPixel(grey & 0xFF);
        else
            out = uint8_t(grey);
    }
};

// Plain per-channel sums of a 32-bit source. Within one row segment two channels
// share a 64-bit word in 32-bit lanes (safe for 2^24 pixels), flushed per segment.
template <bool Dst32>
struct PixelSums
{
    using SrcPixel = CPixel;
    using DstPixel = PixelOf<Dst32>;
    struct Sum
    {
        uint64_t a, r, g, b;
    };
    static void Add(Sum& sum, const CPixel* p, int32_t n)
    {
        constexpr uint64_t kLanes = 0x000000FF000000FFull;
        // 2^24 pixels of 255 add up to 4278190080, just below 2^32, so the lower lane cannot carry
        // into the upper one within a segment.
        constexpr int32_t kSegment = 1 << 24;
        while (n > 0) {
            const int32_t m = std::min(n, kSegment);
            uint64_t blueRed = 0, greenAlpha = 0;
            for (int32_t i = 0; i < m; ++i) {
                const uint64_t v = uint32_t(p[i]);
                // Blue stays in the low lane while the copy shifted by 16 brings red to bit 32.
                // The next line does the same for green and alpha.
                blueRed += (v | (v << 16)) & kLanes;
                greenAlpha += ((v >> 8) | (v << 8)) & kLanes;
            }
            sum.b += blueRed & 0xFFFFFFFFu;
            sum.r += blueRed >> 32;
            sum.g += greenAlpha & 0xFFFFFFFFu;
            sum.a += greenAlpha >> 32;
            p += m;
            n -= m;
        }
    }
    static void Store(DstPixel& out, const Sum& sum, uint64_t n)
    {
        // Colour is averaged here without regard to alpha. For an 8-bit destination the three
        // channels are added before the one division, so a single pixel of 10, 20 and 40 gives 70
        // / 3 = 23.
        if constexpr (Dst32)
            out = CPixel(
                uint32_t(((sum.a / n) << 24) | ((sum.r / n) << 16) | ((sum.g / n) << 8) | (sum.b / n)));
        else
            out = uint8_t((sum.r + sum.g + sum.b) / (3 * n));
    }
};

// Alpha-weighted sums of a 32-bit source: the colour is averaged by alpha. With an
// over function the average is composited onto the destination.
struct WeightedSums
{
    using SrcPixel = CPixel;
    using DstPixel = CPixel;
    struct Sum
    {
        uint64_t a, r, g, b;
    };
    PixelOverFunc over = nullptr;
    static void Add(Sum& sum, const CPixel* p, int32_t n)
    {
        uint64_t a = 0, r = 0, g = 0, b = 0;
        for (int32_t i = 0; i < n; ++i) {
            const uint32_t v = p[i];
            const uint32_t alpha = v >> 24;
            a += alpha;
            r += ((v >> 16) & 0xFF) * alpha;
            g += ((v >> 8) & 0xFF) * alpha;
            b += (v & 0xFF) * alpha;
        }
        sum.a += a;
        sum.r += r;
        sum.g += g;
        sum.b += b;
    }
    void Store(CPixel& out, const Sum& sum, uint64_t n) const
    {
        // Guards the divisions by the alpha sum. A fully transparent box clears the destination
        // pixel, or leaves it alone when compositing.
        if (sum.a == 0) {
            if (!over)
                out = 0;
            return;
        }
        // Alpha is divided by the pixel count but colour by the alpha sum. One opaque pixel with
        // red 200 beside one clear pixel gives alpha 255 / 2 = 127 and red 51000 / 255 = 200, so
        // the clear pixel does not darken the colour.
        const uint32_t sample = uint32_t(((sum.a / n) << 24) | ((sum.r / sum.a) << 16) |
                                         ((sum.g / sum.a) << 8) | (sum.b / sum.a));
        if (!over)
            out = sample;
        else if ((sample >> 24) != 0)
            out = over(CPixel(sample), out);
    }
};

// Destination pixel (x, y) gathers the source box of columns floor(x × stepX /
// 65536) up to floor((x + 1) × stepX / 65536), rows likewise. With raise, an empty
// box grows to one pixel; otherwise it leaves the destination pixel unchanged.
template <typename Sums, typename Rows>
void BoxRows(const CImNavBase& dst, int64_t stepX, int64_t stepY, bool raise, Rows& rows, const Sums& sums,
             int32_t begin, int32_t end)
{
    using DstPixel = typename Sums::DstPixel;
    typename Sums::Sum acc[kBoxChunk];
    int32_t starts[kBoxChunk];
    int32_t ends[kBoxChunk];
    const int32_t dw = dst.mWidth;
    for (int32_t y = begin; y < end; ++y) {
        // One box ends where the next begins, so no row between them is skipped or counted twice.
        // With 5 rows into 2 the step is 2.5 and the boxes are rows 0 to 1 and rows 2 to 4.
        const int32_t y0 = int32_t((int64_t(y) * stepY) >> 16);
        int32_t y1 = int32_t((int64_t(y + 1) * stepY) >> 16);
        if (raise && y1 <= y0)
            y1 = y0 + 1;
        // Happens when enlarging without raise. With 2 rows into 4 the step is 0.5, so row 0 has
        // the box 0 to 0 and is left untouched, while row 1 has 0 to 1. With raise, row 0 would
        // take source row 0 as well.
        if (y1 <= y0)
            continue;
        auto* out = reinterpret_cast<DstPixel*>(dst.RowAddress(y));
        for (int32_t cx = 0; cx < dw; cx += kBoxChunk) {
            const int32_t count = std::min(kBoxChunk, dw - cx);
            int32_t spanEnd = 0;
            for (int32_t i = 0; i < count; ++i) {
                const int32_t s = int32_t((int64_t(cx + i) * stepX) >> 16);
                int32_t e = int32_t((int64_t(cx + i + 1) * stepX) >> 16);
                if (raise && e <= s)
                    e = s + 1;
                starts[i] = s;
                ends[i] = e;
                spanEnd = std::max(spanEnd, e);
                acc[i] = {};
            }
            // Box starts never decrease with x, so the first one is the lowest of the chunk.
            // Together with spanEnd it limits what Get has to supply, and a chunk of empty boxes
            // reads no rows.
            const int32_t spanStart = starts[0];
            if (spanEnd <= spanStart)
                continue;
            for (int32_t sy = y0; sy < y1; ++sy) {
                const auto* p = rows.Get(sy, spanStart, spanEnd);
                for (int32_t i = 0; i < count; ++i) {
                    if (ends[i] > starts[i])
                        Sums::Add(acc[i], p + (starts[i] - spanStart), ends[i] - starts[i]);
                }
            }
            const uint64_t boxRows = uint64_t(y1 - y0);
            for (int32_t i = 0; i < count; ++i) {
                // Same test as in the summing loop: an empty box has no sums, and its pixel count
                // would be a division by zero.
                if (ends[i] > starts[i])
                    sums.Store(out[cx + i], acc[i], uint64_t(ends[i] - starts[i]) * boxRows);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Nearest

template <bool Src32, bool Dst32, typename Rows>
void NearestRows(const CImNavBase& dst, int64_t stepX, int64_t stepY, Rows& rows, int32_t begin, int32_t end)
{
    using DstPixel = PixelOf<Dst32>;
    for (int32_t y = begin; y < end; ++y) {
        // The step is rounded down, so even the last row and column give a position inside the
        // source, and no clamp is needed.
        const int32_t sy = int32_t((int64_t(y) * stepY) >> 16);
        auto* out = reinterpret_cast<DstPixel*>(dst.RowAddress(y));
        // Has to come before the first At of a row. The columns asked for afterwards never
        // decrease, and RunLengthNearest depends on that since it only reads forward.
        rows.BeginRow(sy);
        int64_t px = 0;
        for (int32_t x = 0; x < dst.mWidth; ++x, px += stepX)
            out[x] = DstPixel(Convert<Src32, Dst32>(rows.At(int32_t(px >> 16))));
    }
}

template <typename Pixel>
struct NavNearest
{
    const CImNavBase& nav;
    const Pixel* row = nullptr;
    void BeginRow(int32_t y) { row = reinterpret_cast<const Pixel*>(nav.RowAddress(y)); }
    uint32_t At(int32_t x) const { return row[x]; }
};

// Reads a compressed row forward from one seek, keeping the last value while the
// source column does not change.
template <typename Block>
struct RunLengthNearest
{
    Block& block;
    int32_t column = 0;
    uint32_t value = 0;
    void BeginRow(int32_t y)
    {
        block.Seek(0, y);
        column = 0;
        value = block.ReadNext();
    }
    uint32_t At(int32_t x)
    {
        if (x > column) {
            // Going from column 3 to column 7 skips 4, 5 and 6, and ReadNext then delivers 7. When
            // enlarging, the same column is asked for repeatedly and the kept value is returned
            // without touching the cursor.
            block.Skip(x - column - 1);
            value = block.ReadNext();
            column = x;
        }
        return value;
    }
};

// ---------------------------------------------------------------------------
// Dispatch on depths

bool IsUsable(const CImNavBase* nav)
{
    // Limits the depths to 1 and 4 bytes, which lets ForDepths treat everything that is not 4 as
    // 8-bit.
    return nav && nav->IsLocked() && (nav->mBytesPerPixel == 1 || nav->mBytesPerPixel == 4);
}

// Destination rows [begin, end) through rowsOf, in bands on the worker pool
// when the source lies apart from the destination (else a band could read
// pixels another has written).
template <typename RowsOf>
void DestinationBands(const CImNavBase& dst, const CImNavBase& src, RowsOf rowsOf)
{
    // Takes the lower of the first and last row address, so images stored bottom-up work too. The
    // image must have at least one row; callers return earlier for empty ones.
    auto bounds = [](const CImNavBase& nav, const uint8_t*& low, const uint8_t*& high) {
        const uint8_t* first = nav.RowAddress(0);
        const uint8_t* last = nav.RowAddress(nav.mHeight - 1);
        low = std::min(first, last);
        high = std::max(first, last) + ptrdiff_t(nav.mWidth) * nav.mBytesPerPixel;
    };
    const uint8_t *dstLow, *dstHigh, *srcLow, *srcHigh;
    bounds(dst, dstLow, dstHigh);
    bounds(src, srcLow, srcHigh);
    // The test compares whole address ranges, including gaps between rows. Two separate rectangles
    // of one image can therefore count as overlapping, which costs only the parallel run. Ranges
    // that merely touch count as apart.
    if (srcLow < dstHigh && dstLow < srcHigh)
        rowsOf(int32_t(0), dst.mHeight);
    else
        ParallelRows(dst.mHeight, rowsOf, MinRowsForWidth(dst.mWidth));
}

// Turns the two run-time pixel sizes into template arguments, so the inner loops have no depth
// tests. Fn has to be a class template with a static Run that takes the remaining arguments.
template <template <bool, bool> class Fn, typename... Args>
void ForDepths(int32_t srcBytes, int32_t dstBytes, Args&&... args)
{
    if (srcBytes == 4) {
        if (dstBytes == 4)
            Fn<true, true>::Run(args...);
        else
            Fn<true, false>::Run(args...);
    } else {
        if (dstBytes == 4)
            Fn<false, true>::Run(args...);
        else
            Fn<false, false>::Run(args...);
    }
}

template <bool Src32, bool Dst32>
struct RunBilinear
{
    static void Run(const CImNavBase& dst, const CImNavBase& src, int64_t sx, int64_t sy)
    {
        // Built once before the bands start and only read by them. The weight table is asked for
        // just when both sides are 32-bit, the one case where the vector loops use it.
        const BilinearColumns columns(src.mWidth, dst.mWidth, sx, Src32 && Dst32);
        DestinationBands(dst, src, [&](int32_t begin, int32_t end) {
            BilinearRows<Src32, Dst32>(dst, src, columns, sy, begin, end);
        });
    }
};

template <bool Src32, bool Dst32>
struct RunAreaNav
{
    static void Run(const CImNavBase& dst, const CImNavBase& src, int64_t sx, int64_t sy)
    {
        using Sums = std::conditional_t<Src32, PixelSums<Dst32>, GreySums<Dst32>>;
        NavRows<typename Sums::SrcPixel> rows{src};
        DestinationBands(dst, src, [&](int32_t begin, int32_t end) {
            BoxRows(dst, sx, sy, false, rows, Sums(), begin, end);
        });
    }
};

template <bool Src32, bool Dst32>
struct RunNearestNav
{
    static void Run(const CImNavBase& dst, const CImNavBase& src, int64_t sx, int64_t sy)
    {
        DestinationBands(dst, src, [&](int32_t begin, int32_t end) {
            // Each band needs its own object, because BeginRow stores the current row in it.
            NavNearest<PixelOf<Src32>> rows{src};
            NearestRows<Src32, Dst32>(dst, sx, sy, rows, begin, end);
        });
    }
};

// The run-length copy of a compressed 32-bit or 8-bit image, or null.
struct RunLengthSource
{
    // At most one of the two pointers is set. Both null means that the image holds no run-length
    // data, which CheckRunLength turns into kErrBadParam. The pointers are borrowed from the image
    // and are not freed here.
    CRLE* rle = nullptr;
    CRLE8* rle8 = nullptr;
    int32_t width = 0;
    int32_t height = 0;
};

RunLengthSource FindRunLength(CImageBase* image)
{
    RunLengthSource source;
    if (!image)
        return source;
    if (auto* image32 = dynamic_cast<CImage*>(image)) {
        if (image32->GetRLE() && image32->GetRLE()->HasData()) {
            source.rle = image32->GetRLE();
            source.width = source.rle->GetWidth();
            source.height = source.rle->GetHeight();
        }
    } else if (auto* image8 = dynamic_cast<CImage8*>(image)) {
        if (image8->GetRLE() && image8->GetRLE()->HasData()) {
            source.rle8 = image8->GetRLE();
            source.width = source.rle8->GetWidth();
            source.height = source.rle8->GetHeight();
        }
    }
    return source;
}

// The bilinear filter over rows decoded from a run-length copy: each source row is
// read sequentially from one seek into one of two row buffers, and a row shared
// by consecutive destination rows is decoded once. The samples equal those of the
// decompressed image.
template <bool Src32, bool Dst32, typename Block>
void BilinearRunLengthRows(const CImNavBase& dst, Block& block, int32_t sw, int32_t sh, int64_t stepX,
                           int64_t stepY, void* buffer)
{
    using SrcPixel = PixelOf<Src32>;
    using DstPixel = PixelOf<Dst32>;
    // The buffer must hold two full source rows; ScaleRLE allocates it at that size.
    SrcPixel* rowsHeld[2] = {static_cast<SrcPixel*>(buffer), static_cast<SrcPixel*>(buffer) + sw};
    int32_t held[2] = {-1, -1};
    auto fetch = [&](int32_t row, int32_t keep) -> const SrcPixel* {
        for (int32_t i = 0; i < 2; ++i)
            if (held[i] == row)
                return rowsHeld[i];
        // Overwrites the slot that does not hold the other row of the pair. With rows 4 and 5 held
        // and 5 and 6 wanted, row 5 is found in slot 1 and row 6 replaces row 4 in slot 0. Without
        // keep, loading the second row could destroy the first while it is still in use.
        const int32_t slot = held[0] == keep ? 1 : 0;
        block.Seek(0, row);
        block.ReadRow(rowsHeld[slot], sw);
        held[slot] = row;
        return rowsHeld[slot];
    };
    const BilinearColumns columns(sw, dst.mWidth, stepX, Src32 && Dst32);
    const int64_t offY = OffsetOf(stepY);
    // One run-length cursor: the rows go in order on this thread.
    for (int32_t y = 0; y < dst.mHeight; ++y) {
        const RowPair rows = RowsAt(int64_t(y) * stepY - offY, sh);
        const SrcPixel* up = fetch(rows.upper, rows.lower);
        const SrcPixel* lo = fetch(rows.lower, rows.upper);
        BilinearRow<Src32, Dst32>(reinterpret_cast<DstPixel*>(dst.RowAddress(y)), up, lo, columns,
                                  rows.fraction);
    }
}

template <bool Src32, bool Dst32>
struct RunBilinearRunLength
{
    static void Run(const CImNavBase& dst, const RunLengthSource& source, int64_t sx, int64_t sy,
                    void* buffer)
    {
        if constexpr (Src32)
            BilinearRunLengthRows<true, Dst32>(dst, *source.rle, source.width, source.height, sx, sy, buffer);
        else
            BilinearRunLengthRows<false, Dst32>(dst, *source.rle8, source.width, source.height, sx, sy,
                                                buffer);
    }
};

template <bool Src32, bool Dst32>
struct RunNearestRunLength
{
    static void Run(const CImNavBase& dst, const RunLengthSource& source, int64_t sx, int64_t sy)
    {
        if constexpr (Src32) {
            RunLengthNearest<CRLE> rows{*source.rle};
            // Covers all rows in one call instead of using DestinationBands, since bands would
            // move the same cursor against each other.
            NearestRows<true, Dst32>(dst, sx, sy, rows, 0, dst.mHeight);
        } else {
            RunLengthNearest<CRLE8> rows{*source.rle8};
            NearestRows<false, Dst32>(dst, sx, sy, rows, 0, dst.mHeight);
        }
    }
};

template <bool Src32, bool Dst32>
struct RunAreaRunLength
{
    static void Run(const CImNavBase& dst, const RunLengthSource& source, int64_t sx, int64_t sy,
                    void* buffer)
    {
        using Sums = std::conditional_t<Src32, PixelSums<Dst32>, GreySums<Dst32>>;
        if constexpr (Src32) {
            // One source row of buffer is enough, because BoxRows adds up each row before it asks
            // for the next.
            RunLengthRows<CRLE, CPixel> rows{*source.rle, static_cast<CPixel*>(buffer)};
            BoxRows(dst, sx, sy, false, rows, Sums(), 0, dst.mHeight);
        } else {
            RunLengthRows<CRLE8, uint8_t> rows{*source.rle8, static_cast<uint8_t*>(buffer)};
            BoxRows(dst, sx, sy, false, rows, Sums(), 0, dst.mHeight);
        }
    }
};

// Common checks of the navigator forms: 6, 0 with nothing to do (ready false), or go.
error CheckNavs(const CImNavBase* dst, const CImNavBase* src, bool& ready)
{
    ready = false;
    if (!IsUsable(dst) || !IsUsable(src))
        return kErrBadParam;
    // An empty image on either side is not an error: the caller returns kNoErr without drawing,
    // and the step division never sees a zero size.
    ready = !dst->IsEmpty() && !src->IsEmpty();
    return kNoErr;
}

error CheckNavs32(const CImNav* dst, const CImNav* src, bool& ready)
{
    ready = false;
    if (!dst || !src || !dst->IsLocked() || !src->IsLocked() || dst->mBytesPerPixel != 4 ||
        src->mBytesPerPixel != 4)
        return kErrBadParam;
    ready = !dst->IsEmpty() && !src->IsEmpty();
    return kNoErr;
}

error CheckRunLength(const CImNavBase* dst, CImageBase* src, RunLengthSource& source, bool& ready)
{
    ready = false;
    if (!IsUsable(dst))
        return kErrBadParam;
    source = FindRunLength(src);
    if (!source.rle && !source.rle8)
        return kErrBadParam;
    ready = !dst->IsEmpty() && source.width > 0 && source.height > 0;
    return kNoErr;
}

} // namespace

// ---------------------------------------------------------------------------

error ScaleNav(CImNavBase* dst, CImNavBase* src, int32_t smooth)
{
    bool ready;
    error err = CheckNavs(dst, src, ready);
    if (err)
        return err;
    // Comes before the ready test, so a source that is too large is refused even when the
    // destination is empty.
    if (src->mWidth > kMaxScaleNavSource || src->mHeight > kMaxScaleNavSource)
        return kErrBadParam;
    if (!ready)
        return kNoErr;
    const int64_t stepX = StepOf(src->mWidth, dst->mWidth);
    const int64_t stepY = StepOf(src->mHeight, dst->mHeight);
    // Averaging needs a step of at least 2 on both axes. 200 into 100 gives 131072 and qualifies;
    // 200 into 101 gives 129774 and stays bilinear, as does an image shrunk strongly on one axis
    // only.
    if (smooth && stepX > 0x1FFFF && stepY > 0x1FFFF)
        return ScaleNavArea(dst, src);
    ForDepths<RunBilinear>(src->mBytesPerPixel, dst->mBytesPerPixel, *dst, *src, stepX, stepY);
    return kNoErr;
}

error ScaleNavArea(CImNavBase* dst, CImNavBase* src)
{
    bool ready;
    error err = CheckNavs(dst, src, ready);
    if (err || !ready)
        return err;
    // Boxes are not raised here, so on an axis that is enlarged, destination pixels with an empty
    // box keep their old content.
    ForDepths<RunAreaNav>(src->mBytesPerPixel, dst->mBytesPerPixel, *dst, *src,
                          StepOf(src->mWidth, dst->mWidth), StepOf(src->mHeight, dst->mHeight));
    return kNoErr;
}

error ScaleNavNearest(CImNavBase* dst, CImNavBase* src)
{
    bool ready;
    error err = CheckNavs(dst, src, ready);
    if (err || !ready)
        return err;
    ForDepths<RunNearestNav>(src->mBytesPerPixel, dst->mBytesPerPixel, *dst, *src,
                             StepOf(src->mWidth, dst->mWidth), StepOf(src->mHeight, dst->mHeight));
    return kNoErr;
}

error ScaleNavSmooth(CImNav* dst, CImNav* src)
{
    bool ready;
    error err = CheckNavs32(dst, src, ready);
    if (err || !ready)
        return err;
    const int64_t stepX = StepOf(src->mWidth, dst->mWidth);
    const int64_t stepY = StepOf(src->mHeight, dst->mHeight);
    // Unlike ScaleNav, one axis with a step of 2 or more is enough to switch to boxes. The other
    // axis may then be enlarged, as with 400 × 50 into 100 × 100, so raise is set to give its
    // empty boxes one source row or column.
    if (stepX < 0x20000 && stepY < 0x20000) {
        DestinationBands(*dst, *src, [&](int32_t begin, int32_t end) {
            BilinearClearRows(*dst, *src, stepX, stepY, nullptr, begin, end);
        });
    } else {
        NavRows<CPixel> rows{*src};
        DestinationBands(*dst, *src, [&](int32_t begin, int32_t end) {
            BoxRows(*dst, stepX, stepY, true, rows, WeightedSums(), begin, end);
        });
    }
    return kNoErr;
}

// On this thread alone: the caller's over function may keep state of its own
// (the Dissolve modes draw from a shared random sequence).
error ScaleNavOver(CImNav* dst, CImNav* src, PixelOverFunc over)
{
    bool ready;
    error err = CheckNavs32(dst, src, ready);
    if (!over)
        return kErrBadParam;
    if (err || !ready)
        return err;
    const int64_t stepX = StepOf(src->mWidth, dst->mWidth);
    const int64_t stepY = StepOf(src->mHeight, dst->mHeight);
    // Both steps must be at least 2 for boxes, so none of them is empty and raise can stay off.
    // Otherwise the bilinear samples are composited, each drawn with the same over function.
    if (stepX > 0x1FFFF && stepY > 0x1FFFF) {
        NavRows<CPixel> rows{*src};
        WeightedSums sums;
        sums.over = over;
        BoxRows(*dst, stepX, stepY, false, rows, sums, 0, dst->mHeight);
    } else {
        BilinearClearRows(*dst, *src, stepX, stepY, over, 0, dst->mHeight);
    }
    return kNoErr;
}

error ScaleRLE(CImNavBase* dst, CImageBase* src, int32_t smooth)
{
    RunLengthSource source;
    bool ready;
    error err = CheckRunLength(dst, src, source, ready);
    if (err || !ready)
        return err;
    const int64_t stepX = StepOf(source.width, dst->mWidth);
    const int64_t stepY = StepOf(source.height, dst->mHeight);
    // Decided before the buffer is allocated; ScaleRLEArea repeats the checks and allocates its
    // own, smaller one.
    if (smooth && stepX > 0x1FFFF && stepY > 0x1FFFF)
        return ScaleRLEArea(dst, src);
    const int32_t srcBytes = source.rle ? 4 : 1;
    void* buffer = fAllocate(size_t(source.width) * size_t(srcBytes) * 2);
    if (!buffer)
        return kErrOutOfMemory;
    ForDepths<RunBilinearRunLength>(srcBytes, dst->mBytesPerPixel, *dst, source, stepX, stepY, buffer);
    fFree(buffer);
    return kNoErr;
}

error ScaleRLEArea(CImNavBase* dst, CImageBase* src)
{
    RunLengthSource source;
    bool ready;
    error err = CheckRunLength(dst, src, source, ready);
    if (err || !ready)
        return err;
    const int32_t srcBytes = source.rle ? 4 : 1;
    void* buffer = fAllocate(size_t(source.width) * size_t(srcBytes));
    if (!buffer)
        return kErrOutOfMemory;
    ForDepths<RunAreaRunLength>(srcBytes, dst->mBytesPerPixel, *dst, source,
                                StepOf(source.width, dst->mWidth), StepOf(source.height, dst->mHeight),
                                buffer);
    fFree(buffer);
    return kNoErr;
}

error ScaleRLENearest(CImNavBase* dst, CImageBase* src)
{
    RunLengthSource source;
    bool ready;
    error err = CheckRunLength(dst, src, source, ready);
    if (err || !ready)
        return err;
    ForDepths<RunNearestRunLength>(source.rle ? 4 : 1, dst->mBytesPerPixel, *dst, source,
                                   StepOf(source.width, dst->mWidth), StepOf(source.height, dst->mHeight));
    return kNoErr;
}

error ScaleImage(CImageBase* dst, CImageBase* src, int32_t smooth)
{
    // The first callable serves a pair of navigators; the second takes the source as an image,
    // which is what the run-length form needs to reach its compressed data.
    return RunOnImages(
        dst, src, nullptr, [smooth](CImNavBase* d, CImNavBase* s) { return ScaleNav(d, s, smooth); },
        [smooth](CImNavBase* d, CImageBase* s) { return ScaleRLE(d, s, smooth); });
}

error ScaleImageNearest(CImageBase* dst, CImageBase* src)
{
    return RunOnImages(dst, src, nullptr, ScaleNavNearest, ScaleRLENearest);
}

namespace {

// The 32-bit image forms: no compressed source; the destination is decompressed
// for the operation.
template <typename Scale>
error ScaleImage32With(CImage* dst, CImage* src, Scale scale)
{
    if (!dst || !src || src->IsCompressed())
        return kErrBadParam;
    return RunOnWholeImages<CImNav>(dst, src, scale);
}

} // namespace

error ScaleImageSmooth(CImage* dst, CImage* src)
{
    return ScaleImage32With(dst, src, [](CImNav* d, CImNav* s) { return ScaleNavSmooth(d, s); });
}

error ScaleImageOver(CImage* dst, CImage* src, PixelOverFunc over)
{
    if (!over)
        return kErrBadParam;
    return ScaleImage32With(dst, src, [over](CImNav* d, CImNav* s) { return ScaleNavOver(d, s, over); });
}

bool CAreaShrinker::Averages(int32_t srcWidth, int32_t srcHeight, int32_t dstWidth, int32_t dstHeight)
{
    if (srcWidth < 1 || srcHeight < 1 || dstWidth < 1 || dstHeight < 1 || srcWidth > kMaxScaleNavSource ||
        srcHeight > kMaxScaleNavSource)
        return false;
    // The same limits and thresholds that make ScaleNav average when smooth is set. Begin refuses
    // sizes for which this is false.
    return StepOf(srcWidth, dstWidth) > 0x1FFFF && StepOf(srcHeight, dstHeight) > 0x1FFFF;
}

error CAreaShrinker::Begin(CImage* dst, int32_t srcWidth, int32_t srcHeight)
{
    // Releases a destination still locked from an earlier Begin; the result of that earlier run is
    // dropped.
    End();
    if (!dst || dst->IsCompressed() || dst->GetDepth() != 32 ||
        !Averages(srcWidth, srcHeight, dst->GetWidth(), dst->GetHeight()))
        return kErrBadParam;
    void* base = nullptr;
    if (dst->Lock(&base) != kNoErr || !base)
        return kErrOutOfMemory;
    // Set only once the lock is held, since End takes a non-null mDst as the sign that it has to
    // unlock. It must also come before the vectors are sized, so that End in the catch block gives
    // the lock back.
    mDst = dst;
    mBase = static_cast<CPixel*>(base);
    mStride = dst->GetRowBytes() / 4;
    mDstWidth = dst->GetWidth();
    mDstHeight = dst->GetHeight();
    mStepY = StepOf(srcHeight, mDstHeight);
    const int64_t stepX = StepOf(srcWidth, mDstWidth);
    try {
        mStarts.resize(size_t(mDstWidth));
        mEnds.resize(size_t(mDstWidth));
        // Assigned and not just resized, so that sums and lanes left from an earlier image start
        // at zero again.
        mSums.assign(size_t(mDstWidth), sSum{});
        mLanes.assign(size_t(mDstWidth) * 4, 0u);
    } catch (const std::bad_alloc&) {
        End();
        return kErrOutOfMemory;
    }
    // The boxes of BoxRows: whole steps, never empty when shrinking by more than 2.
    for (int32_t x = 0; x < mDstWidth; ++x) {
        mStarts[size_t(x)] = int32_t((int64_t(x) * stepX) >> 16);
        mEnds[size_t(x)] = int32_t((int64_t(x + 1) * stepX) >> 16);
    }
    mRow = 0;
    mDstRow = 0;
    // One past the last source row of the first box. With 5 rows into 2 it is 2 here, and AddRows
    // moves it to 5 for the second box.
    mRowEnd = int32_t(mStepY >> 16);
    mLaneRows = 0;
    return kNoErr;
}

void CAreaShrinker::AddRows(const CPixel* rows, int32_t stride, int32_t count)
{
    using Sums = PixelSums<true>;
    // All progress is kept in members, so rows may arrive in portions of any size. Rows after the
    // last box are ignored, as are all rows when no Begin has succeeded. Each row must hold the
    // full source width given to Begin, and stride counts pixels.
    for (int32_t i = 0; i < count && mDst && mDstRow < mDstHeight; ++i, ++mRow) {
        const CPixel* row = rows + ptrdiff_t(i) * stride;
        uint32_t* lanes = mLanes.data();
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        for (int32_t x = 0; x < mDstWidth; ++x) {
            __m128i sum = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes + 4 * x));
            for (int32_t p = mStarts[size_t(x)], end = mEnds[size_t(x)]; p < end; ++p) {
                const __m128i bytes = _mm_cvtsi32_si128(int32_t(uint32_t(row[p])));
                // Widens the four bytes to 32-bit lanes in the order blue, green, red, alpha, the
                // order in which they are added to the sums below and which the scalar version
                // also uses.
                sum = _mm_add_epi32(sum, _mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero));
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes + 4 * x), sum);
        }
#else
        for (int32_t x = 0; x < mDstWidth; ++x)
            for (int32_t p = mStarts[size_t(x)], end = mEnds[size_t(x)]; p < end; ++p) {
                const uint32_t v = row[p];
                for (int32_t c = 0; c < 4; ++c)
                    lanes[4 * x + c] += (v >> (8 * c)) & 0xFF;
            }
#endif
        const bool boxEnds = mRow + 1 >= mRowEnd;
        // The row is counted even when it ends a box. Lanes are emptied either when they have
        // taken kLaneRows rows or at the end of a box, so that rows of two boxes never mix.
        if (++mLaneRows < kLaneRows && !boxEnds)
            continue;
        // The lanes go into the box's sums before they could overflow.
        for (int32_t x = 0; x < mDstWidth; ++x) {
            sSum& s = mSums[size_t(x)];
            const uint32_t* lane = lanes + 4 * x;
            s.b += lane[0];
            s.g += lane[1];
            s.r += lane[2];
            s.a += lane[3];
        }
        std::fill(mLanes.begin(), mLanes.end(), 0u);
        mLaneRows = 0;
        if (!boxEnds)
            continue;
        // The box's last row: the destination row, as BoxRows stores it.
        const uint64_t boxRows = uint64_t(mRowEnd - int32_t((int64_t(mDstRow) * mStepY) >> 16));
        CPixel* out = mBase + ptrdiff_t(mDstRow) * mStride;
        for (int32_t x = 0; x < mDstWidth; ++x) {
            const sSum& s = mSums[size_t(x)];
            // Uses the same Store as the navigator version, with the same count of columns times
            // rows, so the averages are rounded alike.
            Sums::Store(out[x], Sums::Sum{s.a, s.r, s.g, s.b},
                        uint64_t(mEnds[size_t(x)] - mStarts[size_t(x)]) * boxRows);
            mSums[size_t(x)] = sSum{};
        }
        ++mDstRow;
        // The next box begins at the old mRowEnd, since both come from the same product; this
        // keeps the boxes adjoining.
        mRowEnd = int32_t((int64_t(mDstRow + 1) * mStepY) >> 16);
    }
}

error CAreaShrinker::End()
{
    // Worked out before mDst is cleared. Success means that every destination row was written;
    // with too few source rows, or without a running Begin, the result is kErrBadParam, but a held
    // lock is released in either case.
    const bool made = mDst && mDstRow >= mDstHeight;
    if (mDst)
        mDst->Unlock();
    mDst = nullptr;
    mBase = nullptr;
    return made ? kNoErr : kErrBadParam;
}
