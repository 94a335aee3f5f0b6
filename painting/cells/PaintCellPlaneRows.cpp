// Plane rows coded with the run search done a block of neighbour pairs at a time:
// a block with no pair of the kind looked for is passed whole, so the loops compile
// to vector compares on the wider instruction sets.
#include "painting/cells/PaintCellPlaneRows.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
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

inline uint8_t* PutWord(uint8_t* out, uint32_t word)
{
    std::memcpy(out, &word, 4);
    return out + 4;
}

// A repeat starts where a cell equals its right neighbour and runs over the equal
// pairs that follow; a literal runs up to and including the first cell of the next
// equal pair (the pair's second cell starts the next run).
template <int32_t Channel, typename T>
inline uint8_t* CodeRow(const T* v, int32_t width, uint8_t* out)
{
    const int32_t last = width - 1;
    for (int32_t x = 0; x < width;) {
        int32_t n = 0;
        if (x < last && Key<Channel>(v[x]) == Key<Channel>(v[x + 1])) {
            n = FindPair<Channel, false>(v, x + 1, last) - x + 1;
            out = PutWord(out, uint32_t(n));
            std::memcpy(out, v + x, sizeof(T));
            out += sizeof(T);
        } else {
            n = FindPair<Channel, true>(v, x, last) - x + 1;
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
    return CodeRow<0>(v, width, out);
}

FENNIK_PIXEL_LOOP uint8_t* CodeWideRow(const uint16_t* v, int32_t width, uint8_t* out)
{
    return CodeRow<1>(v, width, out);
}

FENNIK_PIXEL_LOOP uint8_t* CodeNarrowRow(const uint8_t* v, int32_t width, uint8_t* out)
{
    return CodeRow<3>(v, width, out);
}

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
    switch (PaintCellChannelBytes(channel)) {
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
