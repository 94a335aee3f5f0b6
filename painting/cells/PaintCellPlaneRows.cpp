// Plane rows coded with the run search done a block of neighbour pairs at a time:
// a block with no pair of the kind looked for is passed whole, so the loops compile
// to vector compares on the wider instruction sets.
#include "painting/cells/PaintCellPlaneRows.h"

#include <cstring>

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
    for (int32_t i = 0; i < n; ++i) {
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
