// The canvas view: the placement of the canvas in its widget, the transforms
// between the view and the canvas, zoom, rotation, flips, the bound rule, fitting
// and the canvas size.
#include <algorithm>
#include <cmath>

#include "Fennik/Core/CBlitLock.h"
#include "Fennik/Core/fCProgress.h"
#include "Fennik/Core/fMaths.h"
#include "Fennik/Widgets/CWidget.h"
#include "painting/canvas/CCanvasHost.h"
#include "painting/view/CCanvasView.h"

namespace {

// Angles are held in turns and become radians through this factor: 0.25, a quarter turn, gives
// about 1.571.
constexpr float kTwoPi = 6.2831855f;
// Must stay in ascending order, since StepZoom takes the first match it meets as the nearest step.
constexpr float kZoomSteps[] = {0.05f, 0.1f, 0.25f, 0.5f, 0.75f, 1.0f, 2.0f,
                                3.0f,  4.0f, 5.0f,  6.0f, 7.0f,  8.0f};
constexpr int32_t kViewWidgetID = 5;

// The half size of a rectangle with arithmetic shifts, as the placement uses it.
fCPoint HalfSize(const fCRect& r)
{
    // The result depends on the size alone: left + right is twice left plus the width, so a span
    // from 1 to 4 gives 2 - 1 = 1 wherever it lies.
    return fCPoint(((r.left + r.right) >> 1) - r.left, ((r.top + r.bottom) >> 1) - r.top);
}

fCPoint Centre(const fCRect& r)
{
    // The shift rounds down on the negative side too: a span from -3 to 0 has its centre at -2,
    // where a division by 2 would give -1.
    return fCPoint((r.left + r.right) >> 1, (r.top + r.bottom) >> 1);
}

} // namespace

CCanvasView::CCanvasView(CCanvas& canvas) : mCanvas(canvas)
{
    mCanvas.SetView(this);
}

CCanvasView::~CCanvasView()
{
    // Another view may have registered with the canvas since; its registration must stay.
    if (mCanvas.GetView() == this)
        mCanvas.SetView(nullptr);
}

CCanvasView* CCanvasView::Of(const CCanvas* canvas)
{
    // A canvas without a view, or with a view of another class, gives null just as a null canvas
    // does.
    return canvas ? dynamic_cast<CCanvasView*>(canvas->GetView()) : nullptr;
}

fCPoint CCanvasView::GetViewSize() const
{
    if (!mViewWidget)
        return fCPoint(0, 0);
    return fCPoint(mViewWidget->GetRect().Width(), mViewWidget->GetRect().Height());
}

const float* CCanvasView::GetZoomSteps(int32_t& count)
{
    count = int32_t(std::size(kZoomSteps));
    return kZoomSteps;
}

CWidget* CCanvasView::GetMainRoot() const
{
    // Before a widget is attached the root comes from the interface target; the result is null
    // when that is unset or no CWidget, so callers test it.
    if (mViewWidget)
        return mViewWidget->GetRootWidget();
    return dynamic_cast<CWidget*>(fCCmdTarget::GetInterfaceTarget());
}

// The parent's rectangle is in the parent's own parent's coordinates: its area seen
// from the view widget lies at minus the view widget's place in the parent. The
// placement rules measure the window in the view widget's coordinates.
fCRect CCanvasView::WindowAreaInView() const
{
    CWidget* parent = mViewWidget ? mViewWidget->GetParent() : nullptr;
    if (!parent)
        return fCRect(0, 0, 0, 0);
    const fCRect& view = mViewWidget->GetRect();
    const fCRect& area = parent->GetRect();
    // With the view widget at left -50 in a parent 800 wide, the window spans 50 to 850 in the
    // view's coordinates.
    return fCRect(-view.left, -view.top, area.Width() - view.left, area.Height() - view.top);
}

fCPoint CCanvasView::ViewOriginInRoot() const
{
    fCPoint origin(0, 0);
    if (mViewWidget)
        mViewWidget->LocalToRoot(origin);
    return origin;
}

void CCanvasView::UpdateMainRoot() const
{
    if (CWidget* root = GetMainRoot())
        root->Update();
}

void CCanvasView::SendViewChanging(int32_t after)
{
    // The argument is 0 before a change of the view and 1 after it; callers send the two as a pair
    // around the change.
    mCanvas.SendToDocument(kMsgViewChanging, after);
}

// ---- transforms ----

void CCanvasView::CanvasToView(fCRPoint& point) const
{
    // The flip comes first because it mirrors within the canvas's own width, before zoom. With
    // width 100, flip on, zoom 2, angle 0 and the placement at left 30, x = 10 becomes 90, then
    // 180, then 210.
    if (mFlipH)
        point.x = float(mCanvas.GetWidth()) - point.x;
    if (mFlipV)
        point.y = float(mCanvas.GetHeight()) - point.y;
    point.x *= mZoom;
    point.y *= mZoom;
    // The point is still relative to the placement's top left corner here, so the pivot is the
    // half size; the placement's offset may only be added afterwards.
    point.RotateAbout(fCRPoint(HalfSize(mViewRect)), mAngle * kTwoPi);
    point.x += float(mViewRect.left);
    point.y += float(mViewRect.top);
}

void CCanvasView::ViewToCanvas(fCRPoint& point) const
{
    // The point arrives in root coordinates, whereas CanvasToView yields coordinates of the view
    // widget; LocalToCanvas is the counterpart that starts from the latter.
    const fCPoint origin = ViewOriginInRoot();
    point.x -= float(origin.x);
    point.y -= float(origin.y);
    LocalToCanvas(point);
}

void CCanvasView::LocalToCanvas(fCRPoint& point) const
{
    // Undoes the steps of CanvasToView in reverse order: offset, rotation, zoom, flip. Changing
    // the order in one of the two means changing it in the other.
    point.x -= float(mViewRect.left);
    point.y -= float(mViewRect.top);
    point.RotateAbout(fCRPoint(HalfSize(mViewRect)), -mAngle * kTwoPi);
    UnzoomAndUnflip(point);
}

void CCanvasView::UnzoomAndUnflip(fCRPoint& point) const
{
    // A zoom of zero cannot be undone; the point then keeps its scaled value instead of becoming
    // infinite.
    if (mZoom != 0.0f) {
        point.x /= mZoom;
        point.y /= mZoom;
    }
    if (mFlipH)
        point.x = float(mCanvas.GetWidth()) - point.x;
    if (mFlipV)
        point.y = float(mCanvas.GetHeight()) - point.y;
}

// ---- zoom and angle ----

error CCanvasView::StepZoom(int32_t in, int32_t)
{
    float z = mZoom;
    bool found = false;
    if (in) {
        // Zooming in from 0.6, which lies between two steps, goes to 0.75; from 1.0 it goes to
        // 2.0, as the comparison is strict.
        for (float step : kZoomSteps)
            if (step > mZoom) {
                z = step;
                found = true;
                break;
            }
    } else {
        for (size_t i = std::size(kZoomSteps) - 1; i-- > 0;)
            if (kZoomSteps[i] < mZoom) {
                z = kZoomSteps[i];
                found = true;
                break;
            }
    }
    // At the end of the table no message goes out, so listeners see no empty change.
    if (!found)
        return kNoErr;
    SendViewChanging(0);
    // The new zoom travels as a message, not as a call of SetZoom. The argument is the address of
    // a local, valid only until this function returns.
    const error err = mCanvas.SendToDocument(kMsgSetZoom, MessageArg(&z));
    SendViewChanging(1);
    return err;
}

void CCanvasView::SetZoom(float zoom, int32_t redraw)
{
    mZoom = zoom;
    CWidget* parent = mViewWidget ? mViewWidget->GetParent() : nullptr;
    if (parent) {
        // The new size is computed from the canvas and not from the present placement, so rounding
        // does not build up over repeated zooms.
        const int32_t nw = RoundHalfAway(zoom * float(mCanvas.GetWidth()));
        const int32_t nh = RoundHalfAway(zoom * float(mCanvas.GetHeight()));
        UpdateShadow(0);
        const fCPoint c = Centre(WindowAreaInView());
        const int32_t ow = mViewRect.Width();
        const int32_t oh = mViewRect.Height();
        fCPoint topLeft;
        // An empty placement has no point to keep: its centre stays instead.
        if (mViewRect.Contains(c) && ow > 0 && oh > 0) {
            // Keeps the canvas point at the window's centre in place. With the centre at 400, the
            // placement's left at 0 and its width growing from 1000 to 2000, the point moves from
            // 400 to 800 within the placement, so left becomes -400. This holds for a turned
            // canvas too, because its centre is scaled about the same point.
            const fCPoint o(c.x - mViewRect.left, c.y - mViewRect.top);
            topLeft = fCPoint(c.x - RoundHalfAway(float(o.x) / float(ow) * float(nw)),
                              c.y - RoundHalfAway(float(o.y) / float(oh) * float(nh)));
        } else {
            const fCPoint centre = Centre(mViewRect);
            topLeft = fCPoint(centre.x - nw / 2, centre.y - nh / 2);
        }
        mViewRect = fCRect(topLeft.x, topLeft.y, topLeft.x + nw, topLeft.y + nh);
        mShadowDirty = 1;
        // Runs on the new rectangle and may shift it, so near the bounds the kept point can still
        // move.
        KeepViewInBounds(0);
    }
    if (redraw)
        UpdateMainRoot();
}

void CCanvasView::SetAngle(float angle, int32_t redraw)
{
    CWidget* root = GetMainRoot();
    if (mViewDragging && root) {
        const fCRect& area = root->GetRect();
        // Fills means more than about nine tenths of the window in either direction: a placement
        // 900 wide qualifies in a root 999 wide, but not in one of 1000.
        if (area.Width() < mViewRect.Width() * 10 / 9 || area.Height() < mViewRect.Height() * 10 / 9) {
            // A canvas that fills the window turns about the window's centre.
            const fCPoint origin = ViewOriginInRoot();
            const fCPoint w(Centre(area).x - origin.x, Centre(area).y - origin.y);
            const fCPoint v = Centre(mViewRect);
            fCRPoint d(float(w.x - v.x), float(w.y - v.y));
            // Turns the vector from the placement's centre to the window's centre by the change of
            // angle; stepping back along it from the window's centre gives the new placement
            // centre. It needs the old mAngle, so it must come before the assignment below.
            d.Rotate((angle - mAngle) * kTwoPi);
            mViewRect.CentreOn(fCPoint(w.x - RoundHalfAway(d.x), w.y - RoundHalfAway(d.y)));
        }
    }
    // fmod keeps the sign, so -0.25 stays -0.25 and is lifted to 0.75, while 1.25 becomes 0.25.
    // The result lies in [0, 1); a NaN fails the tests below and becomes 0.
    float a = std::fmod(angle, 1.0f);
    if (a < 0.0f)
        a += 1.0f;
    // A tiny negative angle rounds up to a whole turn.
    mAngle = a < 1.0f && a == a ? a : 0.0f;
    if (mViewWidget)
        UpdateShadow(0);
    if (redraw)
        UpdateMainRoot();
}

void CCanvasView::KeepViewInBounds(int32_t redraw)
{
    if (!mViewWidget || !mViewWidget->GetParent())
        return;
    BoundViewRect();
    UpdateShadow(0);
    if (redraw)
        UpdateMainRoot();
}

void CCanvasView::BoundViewRect()
{
    CWidget* parent = mViewWidget ? mViewWidget->GetParent() : nullptr;
    if (!parent)
        return;
    fCRect b;
    RotatedRectBounds(b, mViewRect, mAngle * kTwoPi);
    const int32_t bw = b.Width(), bh = b.Height();
    // How much the turned canvas's bounds exceed the unturned rectangle; negative when they are
    // smaller. A 400 by 200 placement at a quarter turn gives -200 and 200. Half of it converts a
    // limit on the bounds into one on mViewRect, as both share a centre.
    const int32_t ex = bw - mViewRect.Width(), ey = bh - mViewRect.Height();
    const fCRect area = WindowAreaInView();
    const int32_t W = area.Width(), H = area.Height();

    // A canvas narrower than half the window stays wholly inside; a wider one must only reach the
    // middle. Unturned, with W = 1000: a width of 400 allows left from 0 to 600, while a width of
    // 1600 allows left up to 500 and right down to 500.
    const int32_t maxLeft = area.left + std::max(W / 2, W - bw) + ex / 2;
    const int32_t minRight = area.left + std::min(W / 2, bw) - ex / 2;
    if (mViewRect.left > maxLeft)
        mViewRect.MoveTo(maxLeft, mViewRect.top);
    else if (mViewRect.right < minRight)
        mViewRect.MoveTo(minRight - mViewRect.Width(), mViewRect.top);

    // The same rule vertically, with the height's own excess.
    const int32_t maxTop = area.top + std::max(H / 2, H - bh) + ey / 2;
    const int32_t minBottom = area.top + std::min(H / 2, bh) - ey / 2;
    if (mViewRect.top > maxTop)
        mViewRect.MoveTo(mViewRect.left, maxTop);
    else if (mViewRect.bottom < minBottom)
        mViewRect.MoveTo(mViewRect.left, minBottom - mViewRect.Height());
}

void CCanvasView::RedrawView(int32_t redraw)
{
    if (mViewWidget && !mViewRect.IsEmpty())
        InvalidateViewRect(mViewRect, 0);
    if (redraw)
        UpdateMainRoot();
}

void CCanvasView::SetViewPosition(const fCPoint& topLeft)
{
    // Called while mViewRect still holds the old place; KeepViewInBounds calls it again for the
    // new one, which the bound rule may have altered.
    UpdateShadow(0);
    mViewRect.MoveTo(topLeft.x, topLeft.y);
    KeepViewInBounds(0);
}

void CCanvasView::SetFlip(int32_t horizontal, int32_t flip)
{
    (horizontal ? mFlipH : mFlipV) = flip ? 1 : 0;
    // The flips act only in the transforms, so the placement stays as it is and needs just a
    // redraw.
    RedrawView(1);
}

error CCanvasView::FitView()
{
    CWidget* parent = mViewWidget ? mViewWidget->GetParent() : nullptr;
    if (!parent || mCanvas.GetWidth() < 1 || mCanvas.GetHeight() < 1)
        return kNoErr;
    CBlitLock lock(dynamic_cast<fCBlitTarget*>(GetMainRoot()));
    SendViewChanging(0);
    UpdateShadow(0);
    const fCRect& view = mViewWidget->GetRect();
    // The smaller ratio makes both sides fit: a 1600 by 900 canvas in an 800 by 600 view gives
    // 0.5, not 0.667. The size test above keeps the divisors positive.
    float z = std::min(float(view.Width()) / float(mCanvas.GetWidth()),
                       float(view.Height()) / float(mCanvas.GetHeight()));
    if (z >= 1.0f)
        z = 1.0f;
    SetAngle(0.0f, 0);
    // Centred as a new painting is (CentreOn), so a painting of odd size that fits
    // the window shows where it was made.
    const fCPoint half = Centre(WindowAreaInView());
    // Rounded as SetZoom rounds, so that the position matches the size the placement gets at this
    // zoom.
    const int32_t width = RoundHalfAway(float(mCanvas.GetWidth()) * z);
    const int32_t height = RoundHalfAway(float(mCanvas.GetHeight()) * z);
    fCPoint pos(half.x - (width >> 1), half.y - (height >> 1));
    // The zoom goes first: the position is worked out for the zoomed size, and SetZoom moves the
    // top left corner itself.
    mCanvas.SendToDocument(kMsgSetZoom, MessageArg(&z));
    mCanvas.SendToDocument(kMsgViewPosition, MessageArg(&pos));
    mFlipH = mFlipV = 0;
    lock.Restore();
    SendViewChanging(1);
    mViewWidget->Update();
    return kNoErr;
}

error CCanvasView::HalfTurn()
{
    // Wraps within one turn: 0.75 becomes 1.25 and then 0.25.
    float a = mAngle + 0.5f;
    if (a >= 1.0f)
        a -= 1.0f;
    SendViewChanging(0);
    UpdateShadow(0);
    SetAngle(a, 1);
    SendViewChanging(1);
    return kNoErr;
}

// ---- attaching and sizing ----

void CCanvasView::PlaceNewView()
{
    UpdateShadow(0);
    mViewRect = fCRect(0, 0, mCanvas.GetWidth(), mCanvas.GetHeight());
    // The centre is taken in the widget's own coordinates. Without a root or such a widget the
    // placement stays at the origin.
    if (CWidget* root = GetMainRoot())
        if (CWidget* area = root->FindWidgetByID(kViewWidgetID))
            mViewRect.CentreOn(HalfSize(area->GetRect()));
    mShadowDirty = 1;
    UpdateShadow(0);
    mAngle = 0.0f;
    mZoom = 1.0f;
}

error CCanvasView::AttachView(CWidget* widget)
{
    // The first call binds the widget and renders; a later call ignores its argument and refits
    // the canvas in the widget already bound.
    if (!mViewWidget) {
        if (!widget) {
            CWidget* root = GetMainRoot();
            widget = root ? root->FindWidgetByID(kViewWidgetID) : nullptr;
            if (!widget)
                return kErrBadParam;
        }
        mViewWidget = widget;
        widget->SetRenderProc(&CCanvasView::DrawViewProc, this);
        widget->SetRButtonDownProc(&CCanvasView::RButtonDownProc, this);
        widget->SetMouseWheelProc(&CCanvasView::MouseWheelProc, this);
        widget->SetCapturedEventProc(&CCanvasView::CapturedEventProc, this);
        widget->SetEventMask(kWidgetEventRButton | kWidgetEventWheel | kWidgetEventCaptured, 1);
        widget->SetVisible(1, 0);
        if (mCanvas.GetDisplayBuffer())
            if (error err = mCanvas.RenderCanvasRequest())
                return err;
        widget->Invalidate(0);
        return kNoErr;
    }
    CWidget* parent = mViewWidget->GetParent();
    if (!parent || !mCanvas.GetDisplayBuffer())
        return kNoErr;
    const int32_t dw = mCanvas.GetDisplayBuffer()->GetWidth(), dh = mCanvas.GetDisplayBuffer()->GetHeight();
    const fCRect& view = mViewWidget->GetRect();
    float z = std::min(float(view.Width()) / float(dw), float(view.Height()) / float(dh));
    z = std::min(z, 1.0f);
    SetAngle(0.0f, 0);
    // The placement as it stands is centred, then zoomed about the centre: 1:1 after
    // PlaceNewView, but already fitted when a new painting's message refits again.
    const fCPoint half = Centre(WindowAreaInView());
    fCPoint pos(half.x - mViewRect.Width() / 2, half.y - mViewRect.Height() / 2);
    mFlipH = mFlipV = 0;
    // Here the position precedes the zoom, the reverse of FitView, because it was computed for the
    // placement's present size.
    mCanvas.SendToDocument(kMsgViewPosition, MessageArg(&pos));
    mCanvas.SendToDocument(kMsgSetZoom, MessageArg(&z));
    return kNoErr;
}

// ---- the canvas's size ----

void CCanvasView::CanvasSizeChanging()
{
    if (mViewWidget)
        mViewWidget->Invalidate(0);
}

void CCanvasView::CanvasSizeChanged()
{
    // Set before SetZoom, whose bound rule reads the angle.
    mAngle = 0.0f;
    float z = 1.0f;
    if (mViewWidget) {
        const fCRect& view = mViewWidget->GetRect();
        // The larger ratio, unlike FitView: the canvas covers the view in one direction and may
        // run over in the other. A 1600 by 900 canvas in an 800 by 600 view gets 0.667, about 1067
        // by 600.
        z = std::min(std::max(float(view.Width()) / float(mCanvas.GetWidth()),
                              float(view.Height()) / float(mCanvas.GetHeight())),
                     1.0f);
    }
    SetZoom(z, 0);
}

// A canvas without any window (documents read headless, tests) has nothing to attach.
error CCanvasView::AttachNewView()
{
    // A preview draws into its own widget (CProxyCanvas): it never takes the window's
    // canvas view.
    if (mCanvas.IsProxy())
        return kNoErr;
    // AttachView would answer kErrBadParam here, which would turn a windowless canvas into a
    // failure.
    if (!mViewWidget && !GetMainRoot())
        return kNoErr;
    return AttachView(nullptr);
}
