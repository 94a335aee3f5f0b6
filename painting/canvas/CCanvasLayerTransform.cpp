// The layer or group in transform mode: the tools change the renderer's layer
// transform and the renders lay the layers' paint moved by it, the layers left as
// they are, until the transform panel ends the mode (kMsgLayerTransformEnded).
#include <cstdio>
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

constexpr int64_t kCellTileBytes =
    int64_t(CPaintCellMap::kTileSize) * CPaintCellMap::kTileSize * int64_t(sizeof(CPaintCell));

CLayer* PaintLayer(CLayerManager& layers, int32_t index)
{
    CLayerBase* layer = layers.GetLayer(index);
    return layer && layer->GetKind() == kLayerKindPaint ? dynamic_cast<CLayer*>(layer) : nullptr;
}

// The entries a transform of target moves: target alone, or for a group header the
// entries down to its end marker (nested groups included), bottom first as
// {first, last}; {0, -1} when there is no such entry.
std::pair<int32_t, int32_t> TransformedSpan(CLayerManager& layers, int32_t target)
{
    if (PaintLayer(layers, target))
        return {target, target};
    const int32_t end = layers.FindGroupEnd(target);
    return end >= 0 ? std::pair(end + 1, target - 1) : std::pair(0, -1);
}

// Gives the paint of the layer the kept paint moved by the transform, and its
// preview (thumbnail) to match.
error MoveLayerPaint(CLayer& layer, const CPaintCellMap& kept, const sLayerTransform& transform)
{
    error err = TransformCells(kept, *layer.GetCellMap(), transform);
    if (error previewErr = layer.RefreshImage(); previewErr && !err)
        err = previewErr;
    return err;
}

} // namespace

void CCanvas::DropTransformSnapshot()
{
    mTransformLayer = -1;
    mMovedLayers = sMovedLayers();
}

error CCanvas::BeginLayerTransform(int32_t target)
{
    const auto [first, last] = TransformedSpan(mLayers, target);
    // OK copies the moved paint before the step records it, then each layer's paint may
    // spread over the whole canvas: that much must be free before the mode begins.
    int64_t tileBytes = 0;
    int32_t moved = 0;
    for (int32_t i = first; i <= last; ++i)
        if (CLayer* layer = PaintLayer(mLayers, i)) {
            const CPaintCellMap* cells = layer->GetCellMap();
            for (int32_t slot = 0; slot < cells->GetTileCount(); ++slot)
                tileBytes += cells->PeekTile(slot) ? kCellTileBytes : 0;
            ++moved;
        }
    if (moved == 0)
        return kNoErr;
    const int64_t wholeLayer = int64_t(mWidth) * mHeight * int64_t(sizeof(CPaintCell));
    const int64_t need = tileBytes + wholeLayer;
    const int64_t available = platform::AvailableMemoryBytes();
    if (available >= 0 && need > available) {
        char detail[200];
        std::snprintf(
            detail, sizeof detail,
            "Transforming %d layer%s of a %d x %d painting needs %lld MB of memory; %lld MB is free.", moved,
            moved == 1 ? "" : "s", mWidth, mHeight, static_cast<long long>(need >> 20),
            static_cast<long long>(available >> 20));
        ReportError(kErrOutOfMemory, detail);
        return kErrOutOfMemory;
    }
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
    if (mTransformLayer >= 0 && mTransformLayer != target)
        EndLayerTransform(0);
    if (mTransformLayer < 0) {
        if (error err = BeginLayerTransform(target))
            return err;
        if (mTransformLayer < 0)
            return kNoErr;
    }
    // Every render now lays the moved layers through the renderer's transform: the
    // display waits, and what the view shows is rendered.
    MarkDisplayStale();
    return RenderShown();
}

error CCanvas::EndLayerTransform(int32_t keep)
{
    CVL3Renderer* renderer = GetRenderer();
    const sLayerTransform transform = renderer ? renderer->GetLayerTransform() : sLayerTransform();
    if (renderer)
        renderer->SetLayerTransform(sLayerTransform());
    if (mTransformLayer < 0)
        return kNoErr;
    const int32_t target = mTransformLayer;
    DropTransformSnapshot();
    error err = kNoErr;
    if (keep && !transform.IsIdentity()) {
        // A copy of each moved layer's paint first: one that cannot be made moves nothing.
        const auto [first, last] = TransformedSpan(mLayers, target);
        std::vector<std::pair<CLayer*, std::unique_ptr<CPaintCellMap>>> kept;
        for (int32_t i = first; i <= last && !err; ++i) {
            CLayer* layer = PaintLayer(mLayers, i);
            if (!layer)
                continue;
            const CPaintCellMap* cells = layer->GetCellMap();
            std::unique_ptr<CPaintCellMap> copy(new CPaintCellMap(cells->GetWidth(), cells->GetHeight()));
            err = copy ? copy->CopyFrom(*cells) : kErrOutOfMemory;
            kept.emplace_back(layer, std::move(copy));
        }
        if (!err) {
            // The undo step records the layers as they were.
            CQLRUndoManager* undo = mHost ? mHost->GetUndoManager() : nullptr;
            if (!PaintLayer(mLayers, target)) {
                // A group: its entries from the header down to the end marker, one step.
                if (undo)
                    undo->RecordGroupTransform(mLayers.GetLayerArray(), mLayers.GetLayerCount(), target,
                                               transform, nullptr);
            } else {
                mLayers.SetCurrentLayerIndex(target);
                if (undo)
                    undo->RecordLayersTransform(mLayers.GetLayerArray(), mLayers.GetLayerCount(), target,
                                                transform, nullptr);
            }
            for (auto& [layer, cells] : kept)
                if (error layerErr = MoveLayerPaint(*layer, *cells, transform); layerErr && !err)
                    err = layerErr;
            SendToDocument(kMsgDocumentModified, 0);
        }
    }
    RenderAll();
    if (mView)
        mView->InvalidateCanvasRect(fCRect(0, 0, mWidth, mHeight) * mView->GetZoom(), 1);
    return err;
}

error CCanvas::RedoTransform(const sLayerTransform& transform, int32_t index)
{
    // The paint moves again from where undo left it: the recorded paint layer, or the
    // group whose header is at index.
    const auto [first, last] = TransformedSpan(mLayers, index);
    error err = kNoErr;
    for (int32_t i = first; i <= last; ++i) {
        CLayer* layer = PaintLayer(mLayers, i);
        if (!layer)
            continue;
        CPaintCellMap* cells = layer->GetCellMap();
        CPaintCellMap kept(cells->GetWidth(), cells->GetHeight());
        error layerErr = kept.CopyFrom(*cells);
        if (!layerErr)
            layerErr = MoveLayerPaint(*layer, kept, transform);
        if (layerErr && !err)
            err = layerErr;
    }
    RenderAll();
    return err;
}
