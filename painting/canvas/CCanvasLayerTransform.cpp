// The layer or group in transform mode: the tools change the renderer's layer
// transform and the layers show their kept paint moved by it, until the transform
// panel ends the mode (kMsgLayerTransformEnded).
#include <utility>

#include "Fennik/Core/fErrorReporter.h"
#include "painting/canvas/CCanvas.h"
#include "painting/canvas/CCanvasHost.h"
#include "painting/canvas/CCanvasViewHost.h"
#include "painting/cells/CPaintCellMap.h"
#include "painting/layers/CLayer.h"
#include "painting/render/CVL3Renderer.h"
#include "painting/undo/CQLRUndoManager.h"

namespace {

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
    for (sKeptPaint& kept : mTransformKept)
        delete kept.cells;
    mTransformKept.RemoveAll();
    mTransformLayer = -1;
    DropTransformPreview();
}

error CCanvas::KeepTransformedPaint(int32_t target)
{
    const auto [first, last] = TransformedSpan(mLayers, target);
    for (int32_t i = first; i <= last; ++i) {
        CLayer* layer = PaintLayer(mLayers, i);
        if (!layer)
            continue;
        const CPaintCellMap* cells = layer->GetCellMap();
        auto* kept = new CPaintCellMap(cells->GetWidth(), cells->GetHeight());
        if (!kept) {
            DropTransformSnapshot();
            return kErrOutOfMemory;
        }
        error err = kept->CopyFrom(*cells);
        if (!err)
            err = mTransformKept.Add(sKeptPaint{i, kept});
        if (err) {
            delete kept;
            DropTransformSnapshot();
            return err;
        }
    }
    if (mTransformKept.count > 0)
        mTransformLayer = target;
    return kNoErr;
}

error CCanvas::PreviewTransformedLayer(int32_t target)
{
    CVL3Renderer* renderer = GetRenderer();
    if (!renderer)
        return kNoErr;
    if (mTransformLayer >= 0 && mTransformLayer != target)
        EndLayerTransform(0);
    if (mTransformLayer < 0) {
        if (error err = KeepTransformedPaint(target))
            return err;
        if (mTransformKept.count > 0)
            if (error err = MakeTransformPreview(target))
                return err;
    }
    if (mTransformKept.count == 0)
        return kNoErr;
    const sLayerTransform transform = renderer->GetLayerTransform();
    if (mPreviewBelow)
        return ShowTransformPreview(transform);
    for (const sKeptPaint& kept : mTransformKept)
        if (CLayer* layer = PaintLayer(mLayers, kept.index))
            if (error err = TransformCells(*kept.cells, *layer->GetCellMap(), transform))
                return err;
    RenderAll();
    return kNoErr;
}

error CCanvas::EndLayerTransform(int32_t keep)
{
    CVL3Renderer* renderer = GetRenderer();
    const sLayerTransform transform = renderer ? renderer->GetLayerTransform() : sLayerTransform();
    if (renderer)
        renderer->SetLayerTransform(sLayerTransform());
    if (mTransformKept.count == 0)
        return kNoErr;
    // The kept paint first: the undo step records the layers as they were.
    error err = kNoErr;
    for (const sKeptPaint& kept : mTransformKept)
        if (CLayer* layer = PaintLayer(mLayers, kept.index))
            if (error copyErr = layer->GetCellMap()->CopyFrom(*kept.cells); copyErr && !err)
                err = copyErr;
    const bool moved = !err && keep && !transform.IsIdentity();
    if (moved) {
        CQLRUndoManager* undo = mHost ? mHost->GetUndoManager() : nullptr;
        if (!PaintLayer(mLayers, mTransformLayer)) {
            // A group: its entries from the header down to the end marker, one step.
            if (undo)
                undo->RecordGroupTransform(mLayers.GetLayerArray(), mLayers.GetLayerCount(), mTransformLayer,
                                           transform, nullptr);
        } else {
            mLayers.SetCurrentLayerIndex(mTransformLayer);
            if (undo)
                undo->RecordLayersTransform(mLayers.GetLayerArray(), mLayers.GetLayerCount(), mTransformLayer,
                                            transform, nullptr);
        }
    }
    for (const sKeptPaint& kept : mTransformKept) {
        CLayer* layer = PaintLayer(mLayers, kept.index);
        if (!layer)
            continue;
        // The layer's preview (its thumbnail) follows the paint it ends with.
        error layerErr = moved ? MoveLayerPaint(*layer, *kept.cells, transform) : layer->RefreshImage();
        if (layerErr && !err)
            err = layerErr;
    }
    if (moved)
        SendToDocument(kMsgDocumentModified, 0);
    DropTransformSnapshot();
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
