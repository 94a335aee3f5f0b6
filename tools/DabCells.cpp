/*
 * Bounds a round dab on the layer, saves its cells for undo, grows the dirty rectangle and reads
 * the brush falloff. A dab that misses the layer yields an empty rectangle, which the save and the
 * dirty update take as nothing to do.
 */
#include "tools/DabCells.h"

#include <algorithm>
#include <cmath>

#include "painting/canvas/CCanvas.h"
#include "painting/cells/CPaintCellMap.h"
#include "tools/BrushSampling.h"

fCRect DabRect(const CStrokeContext& target, const fCRPoint& centre, float r)
{
    // Written as !(r > 0) so that a NaN radius is refused too; non-finite centres must go before
    // the integer conversions below.
    if (!target.layerCells || !(r > 0.0f) || !std::isfinite(centre.x) || !std::isfinite(centre.y))
        return fCRect(0, 0, 0, 0);
    const int32_t w = target.layerCells->GetWidth(), h = target.layerCells->GetHeight();
    // Centre 10 and radius 2.5 give 7 to 14, right exclusive, so cells 7..13.
    fCRect rect(
        std::max(int32_t(std::floor(centre.x - r)), 0), std::max(int32_t(std::floor(centre.y - r)), 0),
        std::min(int32_t(std::ceil(centre.x + r)) + 1, w), std::min(int32_t(std::ceil(centre.y + r)) + 1, h));
    if (rect.IsEmpty())
        return fCRect(0, 0, 0, 0);
    return rect;
}

error SaveDabCells(CCanvas* canvas, CStrokeContext* target, const fCRect& rect)
{
    return canvas && !rect.IsEmpty() ? canvas->SaveUndoRegion(*target, rect) : kNoErr;
}

void AddDabDirty(fCRect* dirty, const fCRect& rect)
{
    if (!dirty || rect.IsEmpty())
        return;
    if (dirty->IsEmpty())
        *dirty = rect;
    else
        dirty->Union(rect);
}

void KeepTileUnderStencil(CStrokeContext* target, int32_t x, int32_t y)
{
    CPaintCellMap* holder = target->scratchCells ? target->scratchCells->GetMap() : nullptr;
    CPaintCellMap* layerMap = target->layerCells->GetMap();
    if (!holder || !layerMap)
        return;
    const int32_t slot =
        (y >> CPaintCellMap::kTileShift) * layerMap->GetTilesPerRow() + (x >> CPaintCellMap::kTileShift);
    // A tile kept earlier stays: copying again would pick up paint already changed.
    if (holder->GetTile(slot, 1))
        return;
    if (CPaintCellMap::CPaintCellTile* source = layerMap->PeekTile(slot))
        holder->CopyTile(slot, source);
    else
        holder->GetTile(slot, 0);
}

float DabFalloff(float dx, float dy, float scale)
{
    const float sx = dx * scale, sy = dy * scale;
    const float d2 = sx * sx + sy * sy;
    if (!(d2 < float(kFalloffEntries - 1)))
        return 0.0f;
    // The table is indexed by squared distance, saving a root: radius 20 gives scale 5, so an
    // offset of 2 reads entry 100.
    return std::max(gBrushFalloff[int32_t(d2 + 0.5f)], 0.0f);
}
