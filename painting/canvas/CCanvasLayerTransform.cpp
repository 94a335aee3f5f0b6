// The layer, group or painting in transform mode: the tools change the renderer's
// layer transform and the renders lay the layers' paint moved by it, the layers left
// as they are, until the transform panel ends the mode (kMsgLayerTransformEnded).
#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "Fennik/Core/fErrorReporter.h"
#include "painting/canvas/CCanvas.h"
#include "painting/canvas/CCanvasHost.h"
#include "painting/canvas/CCanvasViewHost.h"
#include "painting/cells/CPaintCellMap.h"
#include "painting/layers/CLayer.h"
#include "painting/render/CVL3Renderer.h"
#include "painting/undo/CQLRUndoManager.h"
#include "platform/LargeMemory.h"

namespace {

constexpr uint32_t kStrTransformNeedsMemory = 3000002468;
constexpr char16_t kTransformNeedsMemory[] = u"The painting is %1$d × %2$d pixels; transforming its layers "
                                             u"needs %3$d MB of memory, but only %4$d MB are free.";

// A tile's cells and its own record beside them.
constexpr int64_t kCellTileBytes = int64_t(CPaintCellMap::kTileSize) * CPaintCellMap::kTileRowBytes + 64;

CLayer* PaintLayer(CLayerManager& layers, int32_t index)
{
    CLayerBase* layer = layers.GetLayer(index);
    return layer && layer->GetKind() == kLayerKindPaint ? dynamic_cast<CLayer*>(layer) : nullptr;
}

// The entries a transform of target moves: target alone, for a group header the
// entries down to its end marker (nested groups included), for the painting every
// entry, bottom first as {first, last}; {0, -1} when there is no such entry.
std::pair<int32_t, int32_t> TransformedSpan(CLayerManager& layers, int32_t target)
{
    if (target == CCanvas::kTransformPainting)
        return {0, layers.GetLayerCount() - 1};
    if (target < 0)
        return {0, -1};
    if (PaintLayer(layers, target))
        return {target, target};
    const int32_t end = layers.FindGroupEnd(target);
    return end >= 0 ? std::pair(end + 1, target - 1) : std::pair(0, -1);
}

// The entries the undo step of a transform of target records: a group's from its
// header down to its end marker, every entry for a layer or the painting.
std::pair<int32_t, int32_t> RecordedSpan(CLayerManager& layers, int32_t target)
{
    if (target >= 0 && !PaintLayer(layers, target)) {
        const auto [first, last] = TransformedSpan(layers, target);
        return {first - 1, last + 1};
    }
    return {0, layers.GetLayerCount() - 1};
}

// The tile slots of a map of width × height that paint moved by the transform from
// the cells of source (left, top, right, bottom exclusive) can reach: the box of the
// source's corners carried forward, a cell wider each side for the rounding of
// TransformCells' nearest cell.
int64_t ReachedTiles(const sLayerTransform& transform, const fCRect& source, int32_t width, int32_t height)
{
    const sLayerTransformSource inverse(transform, fCRPoint(float(width) * 0.5f, float(height) * 0.5f));
    // The forward transform: mirror, scale, then the inverse's turn taken back, about
    // the centre, then the offset.
    float left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
    const float xs[2] = {float(source.left), float(source.right)};
    const float ys[2] = {float(source.top), float(source.bottom)};
    for (float sx : xs)
        for (float sy : ys) {
            float dx = sx - inverse.cx, dy = sy - inverse.cy;
            if (inverse.flipH)
                dx = -dx;
            if (inverse.flipV)
                dy = -dy;
            dx *= inverse.scale;
            dy *= inverse.scale;
            const float x = dx * inverse.c + dy * inverse.s + inverse.cx + inverse.ox;
            const float y = -dx * inverse.s + dy * inverse.c + inverse.cy + inverse.oy;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(right) || !std::isfinite(bottom))
        return int64_t((width >> CPaintCellMap::kTileShift) + 1) *
               ((height >> CPaintCellMap::kTileShift) + 1);
    const auto clampX = [&](float v) { return int64_t(std::clamp(v, 0.0f, float(width - 1))); };
    const auto clampY = [&](float v) { return int64_t(std::clamp(v, 0.0f, float(height - 1))); };
    if (right < -2.0f || bottom < -2.0f || left > float(width) + 2.0f || top > float(height) + 2.0f)
        return 0;
    constexpr int32_t kShift = CPaintCellMap::kTileShift;
    const int64_t across =
        (clampX(std::ceil(right) + 2.0f) >> kShift) - (clampX(std::floor(left) - 2.0f) >> kShift) + 1;
    const int64_t down =
        (clampY(std::ceil(bottom) + 2.0f) >> kShift) - (clampY(std::floor(top) - 2.0f) >> kShift) + 1;
    return across * down;
}

// The box of the tiles of a map that hold paint, in cells; empty without any.
fCRect PaintedTiles(const CPaintCellMap& cells)
{
    const int32_t perRow = cells.GetTilesPerRow();
    fCRect box;
    bool any = false;
    for (int32_t slot = 0; slot < cells.GetTileCount(); ++slot) {
        if (!cells.PeekTile(slot))
            continue;
        const int32_t x = (slot % perRow) << CPaintCellMap::kTileShift;
        const int32_t y = (slot / perRow) << CPaintCellMap::kTileShift;
        const fCRect tile(x, y, std::min(x + CPaintCellMap::kTileSize, cells.GetWidth()),
                          std::min(y + CPaintCellMap::kTileSize, cells.GetHeight()));
        box = any ? fCRect(std::min(box.left, tile.left), std::min(box.top, tile.top),
                           std::max(box.right, tile.right), std::max(box.bottom, tile.bottom))
                  : tile;
        any = true;
    }
    return box;
}

} // namespace

void CCanvas::DropTransformSnapshot()
{
    mTransformLayer = kNoTransform;
    mMovedLayers = sMovedLayers();
}

int64_t CCanvas::TransformNeedBytes(int32_t target, const sLayerTransform& transform)
{
    const auto [first, last] = TransformedSpan(mLayers, target);
    int64_t need = 0;
    for (int32_t i = first; i <= last; ++i) {
        CLayer* layer = PaintLayer(mLayers, i);
        if (!layer)
            continue;
        const CPaintCellMap& cells = *layer->GetCellMap();
        const fCRect painted = PaintedTiles(cells);
        if (painted.IsEmpty())
            continue;
        // The new map's slots, its tiles, and the huge page its pool may round up to.
        need += int64_t(cells.GetTileCount()) * int64_t(sizeof(void*)) + int64_t(platform::kHugePageBytes) +
                ReachedTiles(transform, painted, cells.GetWidth(), cells.GetHeight()) * kCellTileBytes;
    }
    if (need > 0) {
        const auto [from, to] = RecordedSpan(mLayers, target);
        need += mLayers.StepBytesInMemory(from, to);
    }
    return need;
}

error CCanvas::BeginLayerTransform(int32_t target)
{
    const auto [first, last] = TransformedSpan(mLayers, target);
    int32_t moved = 0;
    for (int32_t i = first; i <= last; ++i)
        moved += PaintLayer(mLayers, i) ? 1 : 0;
    if (moved == 0)
        return kNoErr;
    // The least OK can take: the moved paint no larger than it is now. OK checks the
    // need of the transform it keeps.
    if (error err = CheckMemoryNeed(TransformNeedBytes(target, sLayerTransform()), kStrTransformNeedsMemory,
                                    kTransformNeedsMemory))
        return err;
    mTransformLayer = target;
    mMovedLayers = sMovedLayers();
    mMovedLayers.first = first;
    mMovedLayers.last = last;
    return kNoErr;
}

error CCanvas::PreviewTransformedLayer(int32_t target)
{
    if (!GetRenderer())
        return kNoErr;
    if (mTransformLayer != kNoTransform && mTransformLayer != target)
        EndLayerTransform(0);
    if (mTransformLayer == kNoTransform) {
        if (error err = BeginLayerTransform(target))
            return err;
        if (mTransformLayer == kNoTransform)
            return kNoErr;
    }
    // Every render now lays the moved layers through the renderer's transform: the
    // display waits, and what the view shows is rendered.
    MarkDisplayStale();
    return RenderShown();
}

error CCanvas::CommitTransform(int32_t target, const sLayerTransform& transform)
{
    if (transform.IsIdentity())
        return kNoErr;
    if (error err = CheckMemoryNeed(TransformNeedBytes(target, transform), kStrTransformNeedsMemory,
                                    kTransformNeedsMemory))
        return err;
    // Each moved layer's paint is made aside while every layer keeps its own: one that
    // cannot be made leaves them all as they were.
    const auto [first, last] = TransformedSpan(mLayers, target);
    std::vector<std::pair<CLayer*, std::unique_ptr<CPaintCellMap>>> moved;
    for (int32_t i = first; i <= last; ++i) {
        CLayer* layer = PaintLayer(mLayers, i);
        if (!layer)
            continue;
        const CPaintCellMap& cells = *layer->GetCellMap();
        std::unique_ptr<CPaintCellMap> aside(new CPaintCellMap(cells.GetWidth(), cells.GetHeight()));
        const error err =
            aside && aside->IsSized() ? TransformCells(cells, *aside, transform) : kErrOutOfMemory;
        if (err) {
            ReportError(err, "The layers were not transformed and are as they were.");
            return err;
        }
        moved.emplace_back(layer, std::move(aside));
    }
    if (moved.empty())
        return kNoErr;
    // The undo step records the layers as they were: a group's entries from header to
    // end marker, else every layer, with the entry its redo moves again. A step that
    // cannot be recorded moves nothing, and the history keeps the steps before.
    if (CQLRUndoManager* undo = mHost ? mHost->GetUndoManager() : nullptr) {
        const CQLRUndoManager::StepBeforeChange first(*undo);
        const error err = target >= 0 && !PaintLayer(mLayers, target)
                              ? undo->RecordGroupTransform(mLayers.GetLayerArray(), mLayers.GetLayerCount(),
                                                           target, transform, nullptr)
                              : undo->RecordLayersTransform(mLayers.GetLayerArray(), mLayers.GetLayerCount(),
                                                            target, transform, nullptr);
        if (first.Failed()) {
            ReportError(err, "The layers were not transformed and are as they were: their undo step "
                             "could not be recorded.");
            return err;
        }
    }
    if (target >= 0 && PaintLayer(mLayers, target))
        mLayers.SetCurrentLayerIndex(target);
    // Nothing can fail now: each layer takes its moved paint, its own goes. A preview
    // that cannot be refreshed now is drawn again with the layer stack's thumbnails.
    for (auto& [layer, cells] : moved) {
        layer->GetCellMap()->SwapTiles(*cells);
        cells.reset();
        layer->RefreshImage();
    }
    SendToDocument(kMsgDocumentModified, 0);
    return kNoErr;
}

error CCanvas::EndLayerTransform(int32_t keep)
{
    CVL3Renderer* renderer = GetRenderer();
    const sLayerTransform transform = renderer ? renderer->GetLayerTransform() : sLayerTransform();
    if (renderer)
        renderer->SetLayerTransform(sLayerTransform());
    if (mTransformLayer == kNoTransform)
        return kNoErr;
    const int32_t target = mTransformLayer;
    DropTransformSnapshot();
    const error err = keep ? CommitTransform(target, transform) : kNoErr;
    RenderAll();
    if (mView)
        mView->InvalidateCanvasRect(fCRect(0, 0, mWidth, mHeight) * mView->GetZoom(), 1);
    return err;
}

error CCanvas::RedoTransform(const sLayerTransform& transform, int32_t index)
{
    // The paint moves again from where undo left it: the recorded paint layer, the
    // group whose header is at index, or every layer.
    const auto [first, last] = TransformedSpan(mLayers, index);
    error err = kNoErr;
    for (int32_t i = first; i <= last; ++i) {
        CLayer* layer = PaintLayer(mLayers, i);
        if (!layer)
            continue;
        CPaintCellMap* cells = layer->GetCellMap();
        CPaintCellMap moved(cells->GetWidth(), cells->GetHeight());
        error layerErr = moved.IsSized() ? TransformCells(*cells, moved, transform) : kErrOutOfMemory;
        if (!layerErr) {
            cells->SwapTiles(moved);
            layerErr = layer->RefreshImage();
        }
        if (layerErr && !err)
            err = layerErr;
    }
    RenderAll();
    return err;
}
