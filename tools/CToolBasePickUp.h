#pragma once

// The walk of the shared pick-up, CToolBase::PickUpPaintWith, for the tools
// that hand each sample to their own pick-up without a virtual call.

#include <cmath>
#include <cstring>
#include <type_traits>

#include "painting/cells/CPaintCell.h"
#include "painting/cells/CPaintCellMap.h"
#include "painting/cells/CPaintCellNav.h"
#include "tools/CToolBase.h"

// The cells and 8-bit fractions of an edge's sample points, left + i × w / 120,
// for an edge wholly within the layer (every coordinate converts exactly).
struct sEdgeCells
{
    int32_t x[kBrushSamples], y[kBrushSamples], wx[kBrushSamples], wy[kBrushSamples];
};
void EdgeCellsWithin(fCRPoint left, fCRPoint w, sEdgeCells& out);

// A pick whose type answers ColourAndThickness reads only those of the cell it is
// handed: the walk then blends only them (the rest of the cell is left as it
// was), and four cells alike in them are even.
template <typename Pick>
concept PickReadsColourAndThickness = std::remove_cvref_t<Pick>::ColourAndThickness();

inline bool SameColourAndThickness(const CPaintCell& a, const CPaintCell& b)
{
    return uint32_t(a.colour) == uint32_t(b.colour) && a.thickness == b.thickness;
}

template <typename Pick>
void CToolBase::PickUpPaintWith(CStrokeContext* target, Pick&& pick)
{
    std::memcpy(mPreviousEdge.samples, mCurrentEdge.samples, sizeof mPreviousEdge.samples);
    const fCRPoint w = mCurrentEdge.right - mCurrentEdge.left;
    if (std::sqrt(w.x * w.x + w.y * w.y) - 1.0f < 0.001f)
        return;
    CPaintCellNav* nav = target ? target->layerCells : nullptr;
    const int32_t width = nav ? nav->GetWidth() : 0;
    const int32_t height = nav ? nav->GetHeight() : 0;
    auto cellAt = [nav](int32_t x, int32_t y) {
        const CPaintCell* cell = nav->MoveToCached(x, y);
        return cell ? *cell : CPaintCell{};
    };
    // Neighbouring samples of a narrow brush mostly fall in the same cell: its four
    // cells are read once, and the same fractions give the same blend. Four equal
    // cells (bare paper, an even coat) blend to themselves at any fractions, with
    // the colour 0 where alpha is. The navigator ends where the plain walk's last
    // read (the last sample's bottom-right cell) leaves it.
    CPaintCell tl{}, tr{}, bl{}, br{}, combined{};
    // Nothing held yet: -2 so that no first cell, (0, 0) included, looks like a
    // step right or down from the held one.
    int32_t heldX = -2, heldY = -2, heldWx = -1, heldWy = -1;
    bool uniform = false;
    const fCRPoint left = mCurrentEdge.left;
    auto pointAt = [left, w](int32_t i) {
        return fCRPoint(left.x + float(i) * w.x / 120.0f, left.y + float(i) * w.y / 120.0f);
    };
    auto outside = [width, height](const fCRPoint& p) {
        return p.x < 0.0f || p.y < 0.0f || int32_t(p.x) >= width - 1 || int32_t(p.y) >= height - 1;
    };
    // Each coordinate of the points is monotone in i (every step rounds
    // monotonically): where both ends lie within [0, size - 1) (no NaN, no
    // coordinate whose truncation would overflow), every point between does, and
    // the test per sample is left out.
    const fCRPoint first = pointAt(0), last = pointAt(kBrushSamples - 1);
    auto within = [width, height](const fCRPoint& p) {
        return p.x >= 0.0f && p.y >= 0.0f && p.x < float(width - 1) && p.y < float(height - 1);
    };
    const bool allInside = within(first) && within(last);
    // Within the layer the tile of the navigator's last move is kept (its cells
    // row after row; none where it is absent; tiles never move): a cell in it is
    // read without a move, any other through the navigator. The walk then ends
    // with the plain walk's last read, the last sample's bottom-right cell.
    constexpr int32_t kShift = CPaintCellMap::kTileShift, kRow = CPaintCellMap::kTileSize;
    const int32_t rectLeft = nav ? nav->GetRect().left : 0, rectTop = nav ? nav->GetRect().top : 0;
    int32_t tileColumn = -1, tileRow = -1;
    const CPaintCell* tileCells = nullptr;
    auto keptAt = [&](int32_t x, int32_t y) {
        const int32_t ax = x + rectLeft, ay = y + rectTop;
        const int32_t at = (ay & (kRow - 1)) * kRow + (ax & (kRow - 1));
        if ((ax >> kShift) != tileColumn || (ay >> kShift) != tileRow) {
            const CPaintCell* cell = nav->MoveToCached(x, y);
            tileColumn = ax >> kShift;
            tileRow = ay >> kShift;
            tileCells = cell ? cell - at : nullptr;
        }
        return tileCells ? tileCells[at] : CPaintCell{};
    };
    // The four cells of (ix, iy): a step right or down (or both) keeps the shared
    // cells, and the reads end on the bottom-right cell.
    auto onCell = [&](int32_t ix, int32_t iy, auto&& read) {
        if (iy == heldY && ix == heldX + 1) {
            tl = tr;
            bl = br;
            tr = read(ix + 1, iy);
            br = read(ix + 1, iy + 1);
        } else if (ix == heldX && iy == heldY + 1) {
            tl = bl;
            tr = br;
            bl = read(ix, iy + 1);
            br = read(ix + 1, iy + 1);
        } else if (ix == heldX + 1 && iy == heldY + 1) {
            tl = br;
            tr = read(ix + 1, iy);
            bl = read(ix, iy + 1);
            br = read(ix + 1, iy + 1);
        } else {
            tl = read(ix, iy);
            tr = read(ix + 1, iy);
            bl = read(ix, iy + 1);
            br = read(ix + 1, iy + 1);
        }
    };
    auto onCellInTiles = [&](int32_t ix, int32_t iy) { onCell(ix, iy, keptAt); };
    auto onCellOneByOne = [&](int32_t ix, int32_t iy) { onCell(ix, iy, cellAt); };
    auto take = [&](int32_t ix, int32_t iy, int32_t wx, int32_t wy, auto&& read) {
        if (ix != heldX || iy != heldY) {
            read(ix, iy);
            heldX = ix;
            heldY = iy;
            heldWx = -1;
            if constexpr (PickReadsColourAndThickness<Pick>)
                uniform = SameColourAndThickness(tl, tr) && SameColourAndThickness(tl, bl) &&
                          SameColourAndThickness(tl, br);
            else
                uniform = tl == tr && tl == bl && tl == br;
            if (uniform) {
                combined = tl;
                if (tl.colour.GetAlpha() == 0)
                    combined.colour = 0u;
            }
        }
        if (!uniform && (wx != heldWx || wy != heldWy)) {
            if constexpr (PickReadsColourAndThickness<Pick>) {
                combined.colour = BilinearPixelAlpha(tl.colour, tr.colour, bl.colour, br.colour, uint32_t(wx),
                                                     uint32_t(wy));
                combined.thickness = StepPaintChannel(StepPaintChannel(tl.thickness, tr.thickness, wx),
                                                      StepPaintChannel(bl.thickness, br.thickness, wx), wy);
            } else {
                BilinearPaintCell(combined, tl, tr, bl, br, wx, wy);
            }
            heldWx = wx;
            heldWy = wy;
        }
    };
    const int32_t firstIndex = mMirrored ? kBrushSamples - 1 : 0, step = mMirrored ? -1 : 1;
    if (allInside) {
        sEdgeCells cells;
        EdgeCellsWithin(left, w, cells);
        for (int32_t i = 0, index = firstIndex; i < kBrushSamples; ++i, index += step) {
            take(cells.x[i], cells.y[i], cells.wx[i], cells.wy[i], onCellInTiles);
            pick(&combined, &mCurrentEdge.samples[index], index);
        }
        nav->MoveToCached(cells.x[kBrushSamples - 1] + 1, cells.y[kBrushSamples - 1] + 1);
        return;
    }
    for (int32_t i = 0, index = firstIndex; i < kBrushSamples; ++i, index += step) {
        CBrushSample* sample = &mCurrentEdge.samples[index];
        const fCRPoint p = pointAt(i);
        if (outside(p)) {
            pick(nullptr, sample, index);
            continue;
        }
        const int32_t ix = int32_t(p.x), iy = int32_t(p.y);
        take(ix, iy, int32_t((p.x - float(ix)) * 256.0f), int32_t((p.y - float(iy)) * 256.0f),
             onCellOneByOne);
        pick(&combined, sample, index);
    }
}
