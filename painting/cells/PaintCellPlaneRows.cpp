// Plane rows coded with the run search done a block of neighbour pairs at a time:
// a block with no pair of the kind looked for is passed whole, so the loops compile
// to vector compares on the wider instruction sets. With AVX2 the search and the
// split of cells into channels are written by hand (compare masks, byte shuffles).
#include "painting/cells/PaintCellPlaneRows.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VELMORA_PLANE_AVX2 1
#endif

#include "Fennik/Core/PixelLoops.h"

namespace {

constexpr uint32_t kLiteralRun = 0x80000000u;

// Equal keys are equal values of a plane: every transparent colour is one value.
template <int32_t Channel, typename T>
inline T Key(T value)
{
    if constexpr (Channel == 0)
        return (value >> 24) != 0 ? value : T(0);
    else
        return value;
}

// The first p in [from, last) whose pair (p, p + 1) is equal when equal is true, or
// differs when false; last when there is none.
template <int32_t Channel, bool Equal, typename T>
inline int32_t FindPair(const T* v, int32_t from, int32_t last)
{
    constexpr int32_t kBlock = 32;
    int32_t p = from;
    while (last - p >= kBlock) {
        uint32_t found = 0;
        for (int32_t j = 0; j < kBlock; ++j)
            found |= uint32_t((Key<Channel>(v[p + j]) == Key<Channel>(v[p + j + 1])) == Equal);
        if (found)
            break;
        p += kBlock;
    }
    while (p < last && (Key<Channel>(v[p]) == Key<Channel>(v[p + 1])) != Equal)
        ++p;
    return p;
}

// The plain search as a finder for CodeRow.
struct sBlockFinder
{
    template <int32_t Channel, bool Equal, typename T>
    static int32_t Find(const T* v, int32_t from, int32_t last)
    {
        return FindPair<Channel, Equal>(v, from, last);
    }
};

#if VELMORA_PLANE_AVX2
// FindPair a vector of neighbour pairs at a time, the first pair of the kind looked
// for taken from the compare's bit mask: a short run costs one compare, not a
// search over the rest of its block.
struct sMaskFinder
{
    template <int32_t Channel, bool Equal, typename T>
    __attribute__((target("avx2"))) static inline int32_t Find(const T* v, int32_t from, int32_t last)
    {
        constexpr int32_t kLanes = int32_t(32 / sizeof(T));
        int32_t p = from;
        while (last - p >= kLanes) {
            __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + p));
            __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + p + 1));
            if constexpr (Channel == 0) {
                // A clear colour's key is 0, whatever its other bytes.
                const __m256i zero = _mm256_setzero_si256();
                a = _mm256_andnot_si256(_mm256_cmpeq_epi32(_mm256_srli_epi32(a, 24), zero), a);
                b = _mm256_andnot_si256(_mm256_cmpeq_epi32(_mm256_srli_epi32(b, 24), zero), b);
            }
            __m256i same;
            if constexpr (sizeof(T) == 4)
                same = _mm256_cmpeq_epi32(a, b);
            else if constexpr (sizeof(T) == 2)
                same = _mm256_cmpeq_epi16(a, b);
            else
                same = _mm256_cmpeq_epi8(a, b);
            // Each lane gives as many mask bits as it has bytes.
            uint32_t bits = uint32_t(_mm256_movemask_epi8(same));
            if (!Equal)
                bits = ~bits;
            if (bits)
                return p + int32_t(uint32_t(__builtin_ctz(bits)) / sizeof(T));
            p += kLanes;
        }
        while (p < last && (Key<Channel>(v[p]) == Key<Channel>(v[p + 1])) != Equal)
            ++p;
        return p;
    }
};
#endif

inline uint8_t* PutWord(uint8_t* out, uint32_t word)
{
    std::memcpy(out, &word, 4);
    return out + 4;
}

// A repeat starts where a cell equals its right neighbour and runs over the equal
// pairs that follow; a literal runs up to and including the first cell of the next
// equal pair (the pair's second cell starts the next run).
template <int32_t Channel, typename Finder, typename T>
__attribute__((always_inline)) inline uint8_t* CodeRow(const T* v, int32_t width, uint8_t* out)
{
    const int32_t last = width - 1;
    for (int32_t x = 0; x < width;) {
        int32_t n = 0;
        if (x < last && Key<Channel>(v[x]) == Key<Channel>(v[x + 1])) {
            n = Finder::template Find<Channel, false>(v, x + 1, last) - x + 1;
            out = PutWord(out, uint32_t(n));
            std::memcpy(out, v + x, sizeof(T));
            out += sizeof(T);
        } else {
            n = Finder::template Find<Channel, true>(v, x, last) - x + 1;
            out = PutWord(out, uint32_t(n) | kLiteralRun);
            std::memcpy(out, v + x, size_t(n) * sizeof(T));
            out += size_t(n) * sizeof(T);
        }
        x += n;
    }
    return out;
}

FENNIK_PIXEL_LOOP uint8_t* CodeColourRow(const uint32_t* v, int32_t width, uint8_t* out)
{
    return CodeRow<0, sBlockFinder>(v, width, out);
}

FENNIK_PIXEL_LOOP uint8_t* CodeWideRow(const uint16_t* v, int32_t width, uint8_t* out)
{
    return CodeRow<1, sBlockFinder>(v, width, out);
}

FENNIK_PIXEL_LOOP uint8_t* CodeNarrowRow(const uint8_t* v, int32_t width, uint8_t* out)
{
    return CodeRow<3, sBlockFinder>(v, width, out);
}

#if VELMORA_PLANE_AVX2
// A row of a channel of the given width in bytes, searched by compare masks.
__attribute__((target("avx2"))) uint8_t* CodeRowMasked(int32_t bytes, const void* values, int32_t width,
                                                       uint8_t* out)
{
    if (bytes == 4)
        return CodeRow<0, sMaskFinder>(static_cast<const uint32_t*>(values), width, out);
    if (bytes == 2)
        return CodeRow<1, sMaskFinder>(static_cast<const uint16_t*>(values), width, out);
    return CodeRow<3, sMaskFinder>(static_cast<const uint8_t*>(values), width, out);
}

// Byte shuffles that gather one output of the split from one 16-byte piece of eight
// cells (80 bytes, five pieces): output byte j takes the cell byte SplitSource names
// where that lies in the piece, and zero elsewhere.
struct sSplitMasks
{
    // Colour of cells 0-3 and 4-7, thickness, wetness, then shine (low half) beside
    // finish (high half); each against the five pieces.
    alignas(32) uint8_t bytes[5][5][32];
};

constexpr int32_t SplitSource(int32_t output, int32_t j)
{
    const int32_t cell = output == 0 ? j / 4 : output == 1 ? 4 + j / 4 : output == 4 ? j % 8 : j / 2;
    const int32_t field = output < 2 ? j % 4 : output == 2 ? 4 + j % 2 : output == 3 ? 6 + j % 2 : 8 + j / 8;
    return cell * 10 + field;
}

constexpr sSplitMasks MakeSplitMasks()
{
    sSplitMasks masks{};
    for (int32_t output = 0; output < 5; ++output)
        for (int32_t piece = 0; piece < 5; ++piece)
            for (int32_t j = 0; j < 32; ++j) {
                const int32_t at = SplitSource(output, j % 16) - 16 * piece;
                masks.bytes[output][piece][j] = at >= 0 && at < 16 ? uint8_t(at) : 0x80;
            }
    return masks;
}

constexpr sSplitMasks kSplitMasks = MakeSplitMasks();

__attribute__((target("avx2"))) inline __m256i SplitMask(int32_t output, int32_t piece)
{
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(kSplitMasks.bytes[output][piece]));
}

// Sixteen cells at a time, eight to a 128-bit lane: each output gathered from the
// pieces by byte shuffles, then the lanes put in cell order. Answers the cells done.
__attribute__((target("avx2"))) int32_t SplitCellsShuffled(const CPaintCell* cells, int32_t n,
                                                           uint32_t* colour, uint16_t* thickness,
                                                           uint16_t* wetness, uint8_t* shine, uint8_t* finish)
{
    int32_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const uint8_t* at = reinterpret_cast<const uint8_t*>(cells + i);
        __m256i pieces[5];
        for (int32_t k = 0; k < 5; ++k)
            pieces[k] = _mm256_inserti128_si256(
                _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * k))),
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 80 + 16 * k)), 1);
        const auto gather = [&pieces](int32_t output, int32_t first, int32_t last)
            __attribute__((always_inline, target("avx2")))
        {
            __m256i out = _mm256_shuffle_epi8(pieces[first], SplitMask(output, first));
            for (int32_t k = first + 1; k <= last; ++k)
                out = _mm256_or_si256(out, _mm256_shuffle_epi8(pieces[k], SplitMask(output, k)));
            return out;
        };
        // The colours of cells 0-3 lie in pieces 0-2, those of cells 4-7 in pieces 2-4.
        const __m256i out[5] = {gather(0, 0, 2), gather(1, 2, 4), gather(2, 0, 4), gather(3, 0, 4),
                                gather(4, 0, 4)};
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(colour + i),
                            _mm256_permute2x128_si256(out[0], out[1], 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(colour + i + 8),
                            _mm256_permute2x128_si256(out[0], out[1], 0x31));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(thickness + i), out[2]);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(wetness + i), out[3]);
        const __m256i bytes = _mm256_permute4x64_epi64(out[4], _MM_SHUFFLE(3, 1, 2, 0));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(shine + i), _mm256_castsi256_si128(bytes));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(finish + i), _mm256_extracti128_si256(bytes, 1));
    }
    return i;
}

bool HasAvx2()
{
    static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    return has;
}
#endif

} // namespace

void SplitPaintCells(const CPaintCell* cells, int32_t n, uint32_t* colour, uint16_t* thickness,
                     uint16_t* wetness, uint8_t* shine, uint8_t* finish)
{
    if (!cells) {
        std::memset(colour, 0, size_t(n) * 4);
        std::memset(thickness, 0, size_t(n) * 2);
        std::memset(wetness, 0, size_t(n) * 2);
        std::memset(shine, 0, size_t(n));
        std::memset(finish, 0, size_t(n));
        return;
    }
    int32_t i = 0;
#if VELMORA_PLANE_AVX2
    if (HasAvx2())
        i = SplitCellsShuffled(cells, n, colour, thickness, wetness, shine, finish);
#endif
#if defined(__SSE2__)
    // Eight cells at a time: each cell's first eight bytes (colour, thickness and
    // wetness) paired up and parted into colour words and thickness-wetness words,
    // and its last two (shine beside finish) gathered as 16-bit words.
    const auto low = [cells](int32_t k) {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(reinterpret_cast<const uint8_t*>(cells + k)));
    };
    const auto high = [cells](int32_t k) {
        uint16_t word;
        std::memcpy(&word, reinterpret_cast<const uint8_t*>(cells + k) + 8, 2);
        return int(word);
    };
    for (; i + 8 <= n; i += 8) {
        __m128 pairs[4];
        for (int32_t k = 0; k < 4; ++k)
            pairs[k] = _mm_castsi128_ps(_mm_unpacklo_epi64(low(i + 2 * k), low(i + 2 * k + 1)));
        const __m128i colour0 = _mm_castps_si128(_mm_shuffle_ps(pairs[0], pairs[1], _MM_SHUFFLE(2, 0, 2, 0)));
        const __m128i colour1 = _mm_castps_si128(_mm_shuffle_ps(pairs[2], pairs[3], _MM_SHUFFLE(2, 0, 2, 0)));
        const __m128i wet0 = _mm_castps_si128(_mm_shuffle_ps(pairs[0], pairs[1], _MM_SHUFFLE(3, 1, 3, 1)));
        const __m128i wet1 = _mm_castps_si128(_mm_shuffle_ps(pairs[2], pairs[3], _MM_SHUFFLE(3, 1, 3, 1)));
        // Each half sign-extended, so the saturating pack keeps its 16 bits.
        const __m128i thick = _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(wet0, 16), 16),
                                              _mm_srai_epi32(_mm_slli_epi32(wet1, 16), 16));
        const __m128i wet = _mm_packs_epi32(_mm_srai_epi32(wet0, 16), _mm_srai_epi32(wet1, 16));
        __m128i last = _mm_cvtsi32_si128(high(i));
        last = _mm_insert_epi16(last, high(i + 1), 1);
        last = _mm_insert_epi16(last, high(i + 2), 2);
        last = _mm_insert_epi16(last, high(i + 3), 3);
        last = _mm_insert_epi16(last, high(i + 4), 4);
        last = _mm_insert_epi16(last, high(i + 5), 5);
        last = _mm_insert_epi16(last, high(i + 6), 6);
        last = _mm_insert_epi16(last, high(i + 7), 7);
        const __m128i bytes =
            _mm_packus_epi16(_mm_and_si128(last, _mm_set1_epi16(0xFF)), _mm_srli_epi16(last, 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(colour + i), colour0);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(colour + i + 4), colour1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(thickness + i), thick);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(wetness + i), wet);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(shine + i), bytes);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(finish + i), _mm_unpackhi_epi64(bytes, bytes));
    }
#endif
    for (; i < n; ++i) {
        const CPaintCell& cell = cells[i];
        colour[i] = cell.colour;
        thickness[i] = cell.thickness;
        wetness[i] = cell.wetness;
        shine[i] = cell.shine;
        finish[i] = cell.finish;
    }
}

uint8_t* CodeRunLengthRow(int32_t channel, const void* values, int32_t width, uint8_t* out)
{
    return CodeRunLengthRowAs(channel, values, width, out, true);
}

uint8_t* CodeRunLengthRowAs(int32_t channel, const void* values, int32_t width, uint8_t* out, bool vector)
{
    const int32_t bytes = PaintCellChannelBytes(channel);
#if VELMORA_PLANE_AVX2
    if (vector && (bytes == 1 || bytes == 2 || bytes == 4) && HasAvx2())
        return CodeRowMasked(bytes, values, width, out);
#else
    (void)vector;
#endif
    switch (bytes) {
    case 4:
        return CodeColourRow(static_cast<const uint32_t*>(values), width, out);
    case 2:
        return CodeWideRow(static_cast<const uint16_t*>(values), width, out);
    case 1:
        return CodeNarrowRow(static_cast<const uint8_t*>(values), width, out);
    default:
        return out;
    }
}
