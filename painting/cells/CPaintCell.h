#pragma once

#include <cstdint>

#include "Fennik/Core/CPixel.h"
#include "Fennik/Core/PixelHelpers.h"

// One cell of a paint layer: ten bytes, packed, in the layout of the tile
// buffers and of every cell buffer (the colour word, then the two 16-bit and the
// two 8-bit paint channels, each little-endian). Channels are numbered 0 (the
// colour) to 4 (finish) wherever one channel is addressed. All ten bytes zero is
// the empty cell.
#pragma pack(push, 1)

// The colour word of a cell: a CPixel stored at any byte address. Cells are ten
// bytes, so in a row of cells most colour words are not 4-byte aligned; this type
// has alignment 1 and converts to and from CPixel and its word.
struct CPackedPixel
{
    uint32_t value;

    CPackedPixel() = default;
    constexpr CPackedPixel(uint32_t word) : value(word) {}
    constexpr CPackedPixel(CPixel pixel) : value(pixel.value) {}
    constexpr operator CPixel() const { return CPixel(value); }
    constexpr operator uint32_t() const { return value; }

    constexpr uint32_t GetAlpha() const { return value >> 24; }
    constexpr uint32_t GetRed() const { return (value >> 16) & 0xFF; }
    constexpr uint32_t GetGreen() const { return (value >> 8) & 0xFF; }
    constexpr uint32_t GetBlue() const { return value & 0xFF; }
};

struct CPaintCell
{
    CPackedPixel colour; // alpha is the coverage of the cell
    uint16_t thickness;  // height of the paint
    uint16_t wetness;    // 0 dry .. 0xFFFF fully wet
    uint8_t shine;       // gloss, laid down and composited like the colour
    uint8_t finish;      // a further property that travels with the colour

    // Paint is there when the cell covers anything or holds any channel; the red,
    // green and blue bytes alone do not count. Writing a cell without paint never
    // creates a tile.
    bool CarriesPaint() const { return colour.GetAlpha() != 0 || thickness || wetness || shine || finish; }
    // All ten bytes zero.
    bool IsBlank() const { return uint32_t(colour) == 0 && !thickness && !wetness && !shine && !finish; }
    // Nothing for the resampler to mix: no alpha and no channel.
    bool IsCornerEmpty() const { return !CarriesPaint(); }

    friend bool operator==(const CPaintCell& a, const CPaintCell& b)
    {
        return uint32_t(a.colour) == uint32_t(b.colour) && a.thickness == b.thickness &&
               a.wetness == b.wetness && a.shine == b.shine && a.finish == b.finish;
    }
};
#pragma pack(pop)

static_assert(sizeof(CPaintCell) == 10, "a paint cell is ten bytes in every buffer and file");
static_assert(alignof(CPaintCell) == 1 && alignof(CPackedPixel) == 1);

// The value size of a channel in a cell plane: 4 for the colour, 2 for
// thickness and wetness, 1 for shine and finish; 0 for no channel.
constexpr int32_t PaintCellChannelBytes(int32_t channel)
{
    return channel == 0 ? 4 : channel == 1 || channel == 2 ? 2 : channel == 3 || channel == 4 ? 1 : 0;
}

// One channel of a cell as a 32-bit value (the whole colour word for channel 0).
inline uint32_t GetPaintCellChannel(const CPaintCell& cell, int32_t channel)
{
    switch (channel) {
    case 0:
        return cell.colour;
    case 1:
        return cell.thickness;
    case 2:
        return cell.wetness;
    case 3:
        return cell.shine;
    case 4:
        return cell.finish;
    default:
        return 0;
    }
}

// Stores value, reduced to the channel's width, into one channel of a cell.
inline void SetPaintCellChannel(CPaintCell& cell, int32_t channel, uint32_t value)
{
    switch (channel) {
    case 0:
        cell.colour = value;
        break;
    case 1:
        cell.thickness = uint16_t(value);
        break;
    case 2:
        cell.wetness = uint16_t(value);
        break;
    case 3:
        cell.shine = uint8_t(value);
        break;
    case 4:
        cell.finish = uint8_t(value);
        break;
    default:
        break;
    }
}

// d + floor(weight × (s - d) / 256), stored back in the channel's width.
template <typename T>
inline T StepPaintChannel(T d, T s, int32_t weight)
{
    const int32_t step = (weight * (int32_t(s) - int32_t(d))) >> 8;
    return T(int32_t(d) + step);
}

// Mixes source into destination by weight 0-255: 0 leaves the destination, 255
// copies the source; otherwise the colour by LerpPixelAlpha and thickness, shine
// and finish moved by (weight + 1) / 256 of the difference. Wetness stays.
inline void MixPaintCell(CPaintCell& destination, const CPaintCell& source, int32_t weight)
{
    if (weight <= 0)
        return;
    if (weight >= 255) {
        destination = source;
        return;
    }
    CPixel colour = destination.colour;
    LerpPixelAlpha(colour, source.colour, weight);
    destination.colour = colour;
    destination.thickness = StepPaintChannel(destination.thickness, source.thickness, weight + 1);
    destination.shine = StepPaintChannel(destination.shine, source.shine, weight + 1);
    destination.finish = StepPaintChannel(destination.finish, source.finish, weight + 1);
}

// The bilinear blend of four cells with weights wx, wy (0-256): the colour by
// BilinearPixelAlpha, each channel across the top and bottom pairs and then down,
// every step a floor of weight × difference / 256 kept in the channel's width.
inline void BilinearPaintCell(CPaintCell& result, const CPaintCell& tl, const CPaintCell& tr,
                              const CPaintCell& bl, const CPaintCell& br, int32_t wx, int32_t wy)
{
    result.colour =
        BilinearPixelAlpha(tl.colour, tr.colour, bl.colour, br.colour, uint32_t(wx), uint32_t(wy));
    auto mix = [wx, wy]<typename T>(T a, T b, T c, T d) {
        const T top = StepPaintChannel(a, b, wx);
        const T bottom = StepPaintChannel(c, d, wx);
        return StepPaintChannel(top, bottom, wy);
    };
    result.thickness = mix(tl.thickness, tr.thickness, bl.thickness, br.thickness);
    result.wetness = mix(tl.wetness, tr.wetness, bl.wetness, br.wetness);
    result.shine = mix(tl.shine, tr.shine, bl.shine, br.shine);
    result.finish = mix(tl.finish, tr.finish, bl.finish, br.finish);
}
