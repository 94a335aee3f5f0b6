// The layer in transform mode: the tools change the renderer's layer transform and
// the layer shows its kept paint moved by it, until the transform panel ends the
// mode (kMsgLayerTransformEnded).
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

} // namespace

void CCanvas::DropTransformSnapshot()
{
    delete mTransformCells;
    mTransformCells = nullptr;
    mTransformLayer = -1;
}

error CCanvas::PreviewTransformedLayer(int32_t target)
{
    CVL3Renderer* renderer = GetRenderer();
    if (!renderer)
        return kNoErr;
    if (mTransformCells && mTransformLayer != target)
        EndLayerTransform(0);
    CLayer* layer = PaintLayer(mLayers, target);
    if (!layer)
        return kNoErr;
    CPaintCellMap* cells = layer->GetCellMap();
    if (!mTransformCells) {
        auto* kept = new CPaintCellMap(cells->GetWidth(), cells->GetHeight());
        if (!kept)
            return kErrOutOfMemory;
        if (error err = kept->CopyFrom(*cells)) {
            delete kept;
            return err;
        }
        mTransformCells = kept;
        mTransformLayer = target;
    }
    if (error err = TransformCells(*mTransformCells, *cells, renderer->GetLayerTransform()))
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
    if (!mTransformCells)
        return kNoErr;
    CLayer* layer = PaintLayer(mLayers, mTransformLayer);
    error err = kNoErr;
    if (layer) {
        CPaintCellMap* cells = layer->GetCellMap();
        // The kept paint first: the undo step records the layers as they were.
        err = cells->CopyFrom(*mTransformCells);
        if (!err && keep && !transform.IsIdentity()) {
            mLayers.SetCurrentLayerIndex(mTransformLayer);
            if (CQLRUndoManager* undo = mHost ? mHost->GetUndoManager() : nullptr)
                undo->RecordLayersTransform(mLayers.GetLayerArray(), mLayers.GetLayerCount(), transform,
                                            nullptr);
            err = TransformCells(*mTransformCells, *cells, transform);
            SendToDocument(kMsgDocumentModified, 0);
        }
        // The layer's preview (its thumbnail) follows the paint it ends with.
        if (error previewErr = layer->RefreshImage(); previewErr && !err)
            err = previewErr;
    }
    DropTransformSnapshot();
    RenderAll();
    if (mView)
        mView->InvalidateCanvasRect(fCRect(0, 0, mWidth, mHeight) * mView->GetZoom(), 1);
    return err;
}

error CCanvas::RedoTransform(const sLayerTransform& transform, int32_t index)
{
    // The layers step of the transform panel: the paint of the current layer moves
    // again (a group's transform names its header and has no paint of its own).
    if (index >= 0)
        return kNoErr;
    CLayer* layer = PaintLayer(mLayers, mLayers.GetCurrentLayerIndex());
    if (!layer)
        return kNoErr;
    CPaintCellMap* cells = layer->GetCellMap();
    CPaintCellMap kept(cells->GetWidth(), cells->GetHeight());
    error err = kept.CopyFrom(*cells);
    if (!err)
        err = TransformCells(kept, *cells, transform);
    if (error previewErr = layer->RefreshImage(); previewErr && !err)
        err = previewErr;
    RenderAll();
    return err;
}
