// The canvas's message handler: a new project, rendering, the view messages and
// the tracing image. Every message then goes on to the layer manager.
#include "painting/CCanvas.h"
#include "painting/CProjectInfo.h"

namespace {

// Turns interface messages into view changes and renders of the canvas. The tracing handler sees a
// message first and can end it there; otherwise the switch acts on it and passes it on to mLayers,
// except for a new project or a failed render, which return at once. For zoom, angle, flip and
// view position, perform sets the direction: nonzero applies the caller's value, zero writes the
// current one into the caller's variable.
enum : MessageID
{
    kMsgZoomOut = 0xFF000023,
    kMsgZoomIn = 0xFF000024,
    kMsgSetAngle = 0xFF001049,
    kMsgViewToCanvas = 0xFF00104A,
};

} // namespace

error CCanvas::HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform)
{
    int32_t handled = 0;
    if (error err = HandleTracingMessage(id, arg, perform, handled); err || handled)
        return err;
    switch (id) {
    case kMsgNewProject:
        if (const CProjectInfo* info = MessageArgPointer<const CProjectInfo>(arg); info && perform)
            return NewProject(*info);
        // Reached for a null info or a plain query too, so the layers do not see this message from
        // here.
        return kNoErr;
    case kMsgZoomOut:
    case kMsgZoomIn:
        if (perform)
            StepZoom(id == kMsgZoomIn);
        break;
    case kMsgRenderCanvas:
        if (perform && mDisplayImage) {
            // A failed render returns before the redraw, so the view keeps what it showed.
            if (error err = RenderLayer(kRenderAllLayers, 0))
                return err;
            RedrawView(1);
        }
        break;
    case kMsgSetZoom:
        if (float* zoom = MessageArgPointer<float>(arg)) {
            if (perform)
                SetZoom(*zoom, 0);
            else
                *zoom = mZoom;
        }
        break;
    case kMsgSetAngle:
        if (float* angle = MessageArgPointer<float>(arg)) {
            if (perform) {
                UpdateShadow(0);
                SetAngle(*angle, 0);
            } else {
                *angle = mAngle;
            }
        }
        break;
    case kMsgViewToCanvas:
        // perform plays no part here: a query and a command run the same conversion on the
        // caller's point.
        if (fCRPoint* point = MessageArgPointer<fCRPoint>(arg))
            ViewToCanvas(*point);
        break;
    case kMsgFlipHorizontal:
    case kMsgFlipVertical: {
        // The reference serves only the query; a change goes through SetFlip and not straight into
        // the field.
        int32_t& flag = id == kMsgFlipHorizontal ? mFlipH : mFlipV;
        if (int32_t* value = MessageArgPointer<int32_t>(arg)) {
            if (perform)
                SetFlip(id == kMsgFlipHorizontal, *value);
            else
                *value = flag;
        }
        break;
    }
    case kMsgHalfTurn:
        if (perform)
            HalfTurn();
        break;
    case kMsgFitView:
        if (perform)
            FitView();
        break;
    case kMsgViewPosition:
        if (fCPoint* position = MessageArgPointer<fCPoint>(arg)) {
            if (perform)
                SetViewPosition(*position);
            else
                *position = fCPoint(mViewRect.left, mViewRect.top);
        }
        break;
    default:
        break;
    }
    // The layers come last, so on a query they receive an argument that already holds the canvas's
    // answer.
    return mLayers.HandleMessage(id, sender, arg, perform);
}
