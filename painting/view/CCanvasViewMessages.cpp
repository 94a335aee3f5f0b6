// The view's messages: zoom, angle, flips, half turn, fit, the wheel setting, the
// view position and the mapping of pointer positions. The canvas hands each
// message here before its own handling and its layer manager's.
#include "painting/view/CCanvasView.h"

// For the messages that carry a value, arg points to the caller's variable: a nonzero perform
// applies it, zero writes the current state back into it. A null pointer skips the message, and
// unknown ids fall through untouched.
void CCanvasView::HandleViewMessage(MessageID id, int64_t arg, int32_t perform)
{
    switch (id) {
    case kMsgPaneHidden:
        if (mViewWidget && mPointerRouter)
            mPointerRouter->Hover(mViewWidget);
        break;
    // There is no value to report here, so a query with perform at zero does nothing.
    case kMsgZoomOut:
    case kMsgZoomIn:
        if (perform)
            StepZoom(id == kMsgZoomIn);
        break;
    case kMsgSetZoom:
        if (float* zoom = MessageArgPointer<float>(arg)) {
            // The zoom is passed on unclamped; the Shift drag, for one, limits it to 0.05 to 8
            // before sending this message.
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
        // Converts the caller's point in place, whatever perform says.
        if (fCRPoint* point = MessageArgPointer<fCRPoint>(arg))
            ViewToCanvas(*point);
        break;
    case kMsgFlipHorizontal:
    case kMsgFlipVertical: {
        // Used only to answer a query; a change goes through SetFlip.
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
    case kMsgWheelPans:
        if (int32_t* pans = MessageArgPointer<int32_t>(arg)) {
            // The setting is shared by all canvases and stored as 0 or 1, so setting 5 reads back
            // as 1.
            if (perform)
                SetWheelPans(*pans);
            else
                *pans = GetWheelPans();
        }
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
}
