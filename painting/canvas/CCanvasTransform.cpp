// The layer-transform previews: the pending transform of a layer, a group or the
// whole painting (in transform mode, see CCanvasLayerTransform.cpp), while the
// transform panel is shown.
#include <algorithm>

#include "painting/canvas/CCanvas.h"
#include "painting/canvas/CCanvasHost.h"
#include "painting/canvas/CCanvasViewHost.h"

namespace {

constexpr float kTwoPi = 6.2831855f;

} // namespace

fCRPoint CCanvas::DragToCanvas(const fCRPoint& drag) const
{
    fCRPoint d = drag;
    // The view angle is in turns, so a quarter turn, 0.25, becomes about 1.571 radians; the minus
    // sign undoes the view's rotation.
    d.Rotate(-GetViewAngle() * kTwoPi);
    // With zoom 2 a drag of 50 view pixels is 25 canvas pixels; a zoom of 0 leaves the length
    // undivided.
    if (const float zoom = GetViewZoom(); zoom != 0.0f) {
        d.x /= zoom;
        d.y /= zoom;
    }
    return d;
}

error CCanvas::RenderTransformPreview(int32_t target, int32_t redraw)
{
    // A layer or a group, or with kTransformPainting every layer, moves in the preview.
    if (target >= kTransformPainting)
        if (error err = PreviewTransformedLayer(target))
            return err;
    // The whole canvas is invalidated, in zoomed pixels, even for a target below
    // kTransformPainting, which renders nothing; a failed preview returns before this.
    if (mView)
        mView->InvalidateCanvasRect(fCRect(0, 0, mWidth, mHeight) * mView->GetZoom(), redraw);
    return kNoErr;
}

error CCanvas::ApplyLayerTransform(int64_t)
{
    // Read once before the preview and written back at the end, even on an error, so the selection
    // ends as it began.
    const int32_t current = mLayers.GetCurrentLayerIndex();
    const error err = RenderTransformPreview(current, 1);
    if (!err && mHost)
        mHost->ShowLayerTransformPanel(current);
    mLayers.SetCurrentLayerIndex(current);
    return err;
}

error CCanvas::PreviewLayerRotation(int32_t target, float rotation)
{
    if (CVL3Renderer* renderer = GetRenderer()) {
        sLayerTransform transform = renderer->GetLayerTransform();
        transform.rotation = rotation;
        renderer->SetLayerTransform(transform);
    }
    return RenderTransformPreview(target, 1);
}

error CCanvas::PreviewLayerScale(int32_t target, float startScale, const fCRPoint& drag)
{
    if (CVL3Renderer* renderer = GetRenderer()) {
        sLayerTransform transform = renderer->GetLayerTransform();
        // The drag counts from startScale, not from the last preview, so repeated calls do not add
        // up: from 1.0, a canvas drag of 500 gives 1.5, and -2000 would give -1 but is held at
        // 0.05.
        transform.scale = std::clamp(startScale + DragToCanvas(drag).x / 1000.0f, 0.05f, 20.0f);
        renderer->SetLayerTransform(transform);
    }
    return RenderTransformPreview(target, 1);
}

error CCanvas::PreviewLayerOffset(int32_t target, const fCRPoint& startOffset, const fCRPoint& drag)
{
    if (CVL3Renderer* renderer = GetRenderer()) {
        sLayerTransform transform = renderer->GetLayerTransform();
        transform.offset = startOffset + DragToCanvas(drag);
        renderer->SetLayerTransform(transform);
    }
    return RenderTransformPreview(target, 1);
}
