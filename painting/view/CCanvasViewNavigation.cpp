// Direct navigation on the canvas's view widget: the scroll wheel, phased pointer
// gestures and the navigation drag of the right button (or Space with the primary
// button).
#include <algorithm>
#include <cmath>

#include "Fennik/Core/CBlitLock.h"
#include "Fennik/Core/fMaths.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "Fennik/Widgets/CWidget.h"
#include "painting/view/CCanvasView.h"
#include "painting/view/CViewInputState.h"
#include "platform/WheelDelta.h"

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kMinZoom = 0.05f;
constexpr float kMaxZoom = 8.0f;
// A navigation drag starts once the pointer has moved more than this in x or y.
constexpr int32_t kDragThreshold = 3;

int32_t gWheelPans = 1;
// The part of a wheel zoom that has not yet made a whole notch.
int32_t gWheelZoomRest = 0;

// Where a gesture started; shared by every canvas, as only one gesture runs at a time.
struct sGestureStart
{
    float zoom = 0.0f;
    float angle = 0.0f;
    fCRPoint lastTranslation{0.0f, 0.0f};
} gGestureStart;

fCPoint Centre(const fCRect& r)
{
    return fCPoint((r.left + r.right) >> 1, (r.top + r.bottom) >> 1);
}

float ClampZoom(float z)
{
    return z <= kMinZoom ? kMinZoom : z >= kMaxZoom ? kMaxZoom : z;
}

// The zoom table's next step above (in) or below a zoom; the zoom itself past the ends.
float NextZoomStep(float zoom, bool in)
{
    int32_t count = 0;
    const float* steps = CCanvasView::GetZoomSteps(count);
    if (in) {
        for (int32_t i = 0; i < count; ++i)
            if (steps[i] > zoom)
                return steps[i];
    } else {
        for (int32_t i = count; i-- > 0;)
            if (steps[i] < zoom)
                return steps[i];
    }
    return zoom;
}

// Keeps the flag set for a scope and clears it on every way out.
class CDragFlag
{
public:
    explicit CDragFlag(int32_t& flag) : mFlag(flag) { mFlag = 1; }
    ~CDragFlag() { mFlag = 0; }
    CDragFlag(const CDragFlag&) = delete;
    CDragFlag& operator=(const CDragFlag&) = delete;

private:
    int32_t& mFlag;
};

} // namespace

int32_t CCanvasView::GetWheelPans()
{
    return gWheelPans;
}

void CCanvasView::SetWheelPans(int32_t pans)
{
    gWheelPans = pans ? 1 : 0;
}

CViewInputState& CCanvasView::ViewInput()
{
    static CViewInputState application;
    return mViewInput ? *mViewInput : application;
}

error CCanvasView::RButtonDownProc(void* user, CWidget* widget, CWidget*& out, fCPoint&)
{
    return static_cast<CCanvasView*>(user)->HandleNavigationInput(widget, out);
}

error CCanvasView::MouseWheelProc(void* user, CWidget* widget, CWidget*& out, fCPoint& point, fCPoint amount)
{
    return static_cast<CCanvasView*>(user)->OnMouseWheel(widget, out, point, amount);
}

error CCanvasView::CapturedEventProc(void* user, CWidget* widget, CWidget*& out, fCPoint&, int64_t data,
                                     int32_t phase)
{
    return static_cast<CCanvasView*>(user)->OnViewGesture(widget, out,
                                                          MessageArgPointer<const sViewGesture>(data), phase);
}

error CCanvasView::OnMouseWheel(CWidget* widget, CWidget*& out, const fCPoint&, const fCPoint& delta)
{
    out = widget;
    UpdateShadow(0);
    if (gWheelPans && !ViewInput().IsKeyDown(kKeyCommand)) {
        CBlitLock lock(dynamic_cast<fCBlitTarget*>(GetMainRoot()));
        SendViewChanging(0);
        // The content follows the wheel as in every other program: a turn towards the
        // user (a negative delta) moves it up.
        const fCPoint move(delta.x / 3, delta.y / 3);
        mViewRect += move;
        mViewAndShadowRect += move;
        mShadowRect += move;
        KeepViewInBounds(0);
        SendViewChanging(1);
        lock.Restore();
        UpdateShadow(1);
        return kNoErr;
    }
    // Each whole notch zooms by one step of the zoom table, turned away from the
    // user (a positive delta) in; a touchpad's small deltas add up to notches.
    const int32_t notch = platform::kWheelUnitsPerNotch;
    // A turn the other way starts afresh, so a notch back is never eaten by a rest.
    if ((gWheelZoomRest < 0 && delta.y > 0) || (gWheelZoomRest > 0 && delta.y < 0))
        gWheelZoomRest = 0;
    gWheelZoomRest += std::clamp(delta.y, -64 * notch, 64 * notch);
    const int32_t notches = gWheelZoomRest / notch;
    gWheelZoomRest -= notches * notch;
    float z = mZoom;
    for (int32_t step = 0; step < std::abs(notches); ++step)
        z = NextZoomStep(z, notches > 0);
    if (notches == 0 || z == mZoom)
        return kNoErr;
    {
        CBlitLock lock(dynamic_cast<fCBlitTarget*>(GetMainRoot()));
        SendViewChanging(0);
        mCanvas.SendToDocument(kMsgSetZoom, MessageArg(&z));
        SendViewChanging(1);
    }
    // The tool's outline follows the new zoom.
    if (mPointerRouter)
        mPointerRouter->Hover(widget);
    UpdateMainRoot();
    return kNoErr;
}

error CCanvasView::OnViewGesture(CWidget* widget, CWidget*& out, const sViewGesture* gesture, int32_t phase)
{
    out = widget;
    if (!gesture)
        return kNoErr;
    if (phase == kGestureBegin) {
        gGestureStart.lastTranslation = fCRPoint(0.0f, 0.0f);
        gGestureStart.zoom = mZoom;
        gGestureStart.angle = mAngle;
        mViewDragging = 1;
        SendViewChanging(0);
        return kNoErr;
    }
    const float z = ClampZoom(gesture->scale * gGestureStart.zoom);
    const float a = gGestureStart.angle - gesture->rotation;
    const fCRPoint& t = gesture->translation;
    const fCRPoint& last = gGestureStart.lastTranslation;
    const bool moved = t.x != last.x || t.y != last.y;
    if (z != mZoom || a != mAngle || moved) {
        UpdateShadow(0);
        if (moved)
            mViewRect += fCPoint(RoundHalfAway(t.x - last.x), RoundHalfAway(t.y - last.y));
        if (z != mZoom)
            SetZoom(z, 0);
        if (a != mAngle)
            SetAngle(a, 0);
        KeepViewInBounds(0);
        gGestureStart.lastTranslation = t;
    }
    if (phase == kGestureEnd) {
        UpdateShadow(1);
        SendViewChanging(1);
        mViewDragging = 0;
    }
    return kNoErr;
}

error CCanvasView::HandleNavigationInput(CWidget* widget, CWidget*& out)
{
    if (!mNavigationEnabled)
        return kNoErr;
    out = widget;
    CDragFlag dragging(mViewDragging);
    CViewInputState& input = ViewInput();
    CWidget* root = widget ? widget->GetRootWidget() : GetMainRoot();
    CBackdrop* backdrop = dynamic_cast<CBackdrop*>(root);
    CPointerCapture capture(backdrop, widget);
    auto pointer = [&] {
        fCPoint at = input.GetMousePosition();
        if (root)
            root->ScreenToLocal(at);
        return at;
    };
    const fCPoint start = pointer();
    fCPoint last = start;

    // The pivot of a turn, in root coordinates: the canvas's centre, or the window's
    // when the canvas fills it.
    fCPoint pivot = Centre(mViewRect) + ViewOriginInRoot();
    if (root) {
        const fCRect& area = root->GetRect();
        if (area.Width() < mViewRect.Width() * 10 / 9 || area.Height() < mViewRect.Height() * 10 / 9)
            pivot = Centre(area);
    }
    const float a0 = std::atan2(float(pivot.y - start.y), float(pivot.x - start.x));
    const float angle0 = mAngle;

    bool started = false;
    while (input.IsSecondaryButtonDown() || (input.IsButtonDown() && input.IsKeyDown(kKeySpace))) {
        const fCPoint m = pointer();
        if (!started &&
            (std::abs(m.x - start.x) > kDragThreshold || std::abs(m.y - start.y) > kDragThreshold)) {
            SendViewChanging(0);
            started = true;
        }
        if (started && m != last) {
            if (input.IsKeyDown(kKeyOption)) {
                UpdateShadow(0);
                const float a1 = std::atan2(float(pivot.y - m.y), float(pivot.x - m.x));
                SetAngle(angle0 + (a1 - a0) / kTwoPi, 1);
            } else if (input.IsKeyDown(kKeyShift)) {
                UpdateShadow(0);
                float z = ClampZoom(mZoom + mZoom * 0.004f * float(m.x - last.x));
                if (z != mZoom)
                    mCanvas.SendToDocument(kMsgSetZoom, MessageArg(&z));
            } else {
                PanTo(fCPoint(mViewRect.left + m.x - last.x, mViewRect.top + m.y - last.y));
            }
            last = m;
        }
        input.RunOneTick();
    }
    if (started) {
        UpdateShadow(1);
        SendViewChanging(1);
        return kNoErr;
    }
    capture.Release();
    // A click that ends over the view (not a pane in front of it) shows or hides the
    // panes; the root knows what the last pointer event was over.
    if (backdrop && mViewWidget && backdrop->GetWidgetUnderMouse() == mViewWidget)
        fCCmdTarget::SendToInterfaceTarget(kMsgTogglePanes, &mCanvas, 0);
    return kNoErr;
}
