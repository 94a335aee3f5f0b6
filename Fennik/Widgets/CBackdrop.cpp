/*
 * Keeps a window's off-screen image in step with its widget tree and routes input into that tree.
 * Invalidated rectangles gather in the dirty region until Update redraws them into the backing
 * image and hands them to the window, after the queued window copies. Input passes through one
 * stack of modal widgets and pointer captures: pointer events go to its last entry, while keys,
 * timers and messages go to the nearest entry that is not a capture. SetSize has to run before
 * anything can be drawn, since it makes the backing image. The recorded widget pointers are not
 * owned, so ForgetSubtree has to drop them when widgets leave the tree.
 */
#include "Fennik/Widgets/CBackdrop.h"

#include <algorithm>

#include "Fennik/App/CAppMac.h"
#include "Fennik/App/CWindowBase.h"
#include "Fennik/Compositing/CGradient.h"
#include "Fennik/Core/fCAppServices.h"
#include "Fennik/Core/fErrorReporter.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Widgets/CDebugInfoWidget.h"

CBackdrop::CBackdrop()
{
    mType = kBackdropTypeID;
    // The root takes every event kind.
    mEventMask = 0xFFFFFFFF;
}

CBackdrop::~CBackdrop()
{
    // Table cursors are marked pooled, so the test on the current cursor skips them and the loop
    // over the table deletes each one once.
    delete mBacking;
    if (mCursorWidget && !mCursorWidget->GetPooled())
        delete mCursorWidget;
    if (mGradient && !mGradient->GetPooled())
        delete mGradient;
    if (mBackgroundImage && !mBackgroundImage->GetPooled())
        delete mBackgroundImage;
    for (const sBackdropCursor& cursor : mCursors)
        delete cursor.widget;
}

error CBackdrop::SetSize(int32_t width, int32_t height, int32_t update)
{
    if (!mBacking) {
        auto* backing = new CImage(width, height, 1);
        // The image object can exist without its pixels, so both are checked before it becomes the
        // backing image.
        if (!backing || !backing->IsAllocated()) {
            delete backing;
            return kErrOutOfMemory;
        }
        mBacking = backing;
        SetVisible(1, 1);
    } else if (error err = mBacking->SetSize(width, height)) {
        // A failed resize leaves here before the dirty region and the widget's own size are
        // touched.
        return err;
    }
    // The recorded rectangles were clipped to the old size. The base call comes last, when the
    // backing image already has the new dimensions.
    mDirtyRegion.Clear();
    return CWidget::SetSize(width, height, update);
}

CPixel CBackdrop::GetPixel(const fCPoint& point) const
{
    if (!mBacking || point.x < 0 || point.y < 0 || point.x >= Width() || point.y >= Height())
        return CPixel(0u);
    const fCRect one(point.x, point.y, point.x + 1, point.y + 1);
    // The origin is zeroed while the pixel access is set up, so the point counts from the image's
    // top-left corner, and is then put back for later drawing. Point (10, 4) gives the rectangle
    // 10, 4, 11, 5, whose single pixel is Row(0)[0].
    const fCPoint saved = mBacking->GetOrigin();
    mBacking->SetOrigin(fCPoint(0, 0));
    CImNav nav(mBacking, one);
    mBacking->SetOrigin(saved);
    return nav.IsLocked() && !nav.IsEmpty() ? nav.Row(0)[0] : CPixel(0u);
}

error CBackdrop::GetAlpha(CImage8* mask)
{
    return FillAlphaMask(mask, 255);
}

void CBackdrop::ScreenToLocal(fCPoint& point) const
{
    // With the window content at (100, 50), the screen point (130, 70) becomes (30, 20).
    if (CWindowBase* window = GetRootWindow())
        point = point - window->GetWindowPosition();
}

void CBackdrop::ScreenToLocal(fCRect& rect) const
{
    if (CWindowBase* window = GetRootWindow())
        rect -= window->GetWindowPosition();
}

void CBackdrop::LocalToScreen(fCPoint& point) const
{
    if (CWindowBase* window = GetRootWindow())
        point = point + window->GetWindowPosition();
}

void CBackdrop::LocalToScreen(fCRect& rect) const
{
    if (CWindowBase* window = GetRootWindow())
        rect += window->GetWindowPosition();
}

bool CBackdrop::GetLocalMousePosition(fCPoint& point) const
{
    CWindowBase* window = GetRootWindow();
    if (!window)
        return false;
    // The window answers in screen coordinates, hence the conversion before the point is used in
    // the tree.
    point = window->GetMousePosition();
    ScreenToLocal(point);
    return true;
}

void CBackdrop::InvalidateRect(const fCRect& rect, int32_t update)
{
    // Intersect narrows the rectangle in place, so it works on a copy. In an 800 by 600 root,
    // (-10, -10, 50, 50) is recorded as (0, 0, 50, 50). A rectangle wholly outside records
    // nothing, yet a requested update still runs.
    fCRect r = rect;
    // A dirty rectangle that cannot be recorded is lost for this update only.
    if (r.Intersect(fCRect(0, 0, Width(), Height())))
        mDirtyRegion.AddRect(r);
    if (update)
        Update();
}

error CBackdrop::AddCopyRequest(const fCRect& rect, const fCPoint& offset)
{
    return mWindowBlits.Add(sWindowBlit{rect, offset});
}

// ---- drawing to the window ------------------------------------------------------------------

error CBackdrop::DrawInto(const fCRect& rect)
{
    return DrawWidgetInto(rect, this, mBacking);
}

error CBackdrop::RedrawRect(const fCRect& rect)
{
    if (!mBacking)
        return kErrOutOfMemory;
    // The preparation pass must succeed first; its error keeps the tree from being drawn over an
    // unprepared rectangle.
    if (error err = PreDrawPass(rect, mBacking, 255))
        return err;
    return DrawInto(rect);
}

void CBackdrop::RedrawDirty()
{
    for (const fCRect& r : mDirtyRegion)
        if (error err = RedrawRect(r)) {
            // Stopping here leaves the pass uncounted and the dirty region whole, so a later
            // Update draws these rectangles again.
            ReportError(err, nullptr);
            return;
        }
    ++mUpdateCount;
}

void CBackdrop::EndUpdate()
{
    // Update ends here after success and after a failed redraw alike, so its count advances in
    // both cases.
    mWindowBlits.RemoveAll();
    mDirtyRegion.Clear();
    ++mUpdateCount;
}

void CBackdrop::Update()
{
    // Returning early keeps the dirty region and the copies, which go on collecting until an
    // Update is let through.
    if (mBlitSuspend || !mBlitEnabled)
        return;
    // Every rectangle is redrawn before the first one is shown, so a failure halfway leaves the
    // window untouched.
    for (const fCRect& r : mDirtyRegion) {
        if (error err = RedrawRect(r)) {
            // The window keeps its previous pixels; the next invalidation starts clean.
            ReportError(err, nullptr);
            EndUpdate();
            return;
        }
        // The cursor is drawn after the tree and into the same rectangle, which puts it on top
        // without touching pixels outside the dirty area.
        if (mCursorWidget)
            mCursorWidget->Draw(r, mBacking, 255);
    }
    // Copies inside the window go before the freshly drawn rectangles.
    if (CWindowBase* window = GetRootWindow()) {
        // These copies move pixels the window already shows; run after the blits, they could move
        // or cover the fresh ones.
        for (const sWindowBlit& blit : mWindowBlits)
            window->CopyWindowPixels(blit.rect, blit.offset);
        for (const fCRect& r : mDirtyRegion)
            window->BlitToWindow(r);
    }
    EndUpdate();
}

void CBackdrop::UpdateRollover()
{
    if (!mRolloverEnabled)
        return;
    // Cleared first, so that without a window the old widget does not linger as the rollover.
    mRolloverWidget = nullptr;
    fCPoint p;
    if (!GetLocalMousePosition(p))
        return;
    // This searches a copy of the point, so p is still in root coordinates for the conversion
    // below.
    NoteWidgetUnder(p);
    // Under a modal widget only its own subtree can be the rollover, though the widget under the
    // mouse is still sought in the whole tree. The search expects the point in the coordinates of
    // the searched widget's parent.
    if (CWidget* top = TopKeyModal()) {
        if (CWidget* parent = top->GetParent())
            parent->RootToLocal(p);
        top->FindWidgetAtPoint(mRolloverWidget, p);
    } else {
        mRolloverWidget = mWidgetUnderMouse;
    }
}

void CBackdrop::NoteWidgetUnder(const fCPoint& point)
{
    mWidgetUnderMouse = nullptr;
    fCPoint p = point;
    // The root's own point is in its parent's terms: a root has none, so as is.
    FindWidgetAtPoint(mWidgetUnderMouse, p);
}

error CBackdrop::SetSizeBox(int32_t flag)
{
    if (flag == mSizeBox)
        return kNoErr;
    mSizeBox = flag;
    CWindowBase* window = GetRootWindow();
    if (!window)
        return kNoErr;
    // The root's corner in screen coordinates is the window's present position, so the call
    // changes the flag and leaves the window where it is.
    fCPoint at(0, 0);
    LocalToScreen(at);
    return window->SetWindowRect(at.x, at.y, Width(), Height(), flag);
}

void CBackdrop::SetFocusChild(CWidget* pathChild, CWidget* focused, int32_t notify)
{
    if (!mVisible || !mActive)
        return;
    // The path child is stored even when the focused widget stays the same.
    mFocusChild = pathChild;
    if (focused == mFocusWidget)
        return;
    CWidget* previous = mFocusWidget;
    // The new widget is recorded before either message goes out, so a handler that asks for the
    // focus already sees it.
    mFocusWidget = focused;
    if (!gApp)
        return;
    // Sent whatever notify says, and with null when no widget had the focus.
    gApp->SendMessage(kMsgFocusLost, previous, 0);
    if (notify)
        gApp->SendMessage(kMsgFocusGained, focused, 0);
}

void CBackdrop::ForgetSubtree(const CWidget* gone)
{
    auto inSubtree = [gone](const CWidget* w) { return w && (w == gone || w->IsDescendantOf(gone)); };
    if (inSubtree(mFocusWidget))
        mFocusWidget = nullptr;
    if (inSubtree(mRolloverWidget))
        mRolloverWidget = nullptr;
    if (inSubtree(mWidgetUnderMouse))
        mWidgetUnderMouse = nullptr;
    // Walking down from the end keeps the remaining indices valid as RemoveAt closes the gaps.
    // Captures are dropped along with modal entries.
    for (int32_t i = mModalStack.count - 1; i >= 0; --i)
        if (inSubtree(mModalStack[i].widget))
            mModalStack.RemoveAt(i);
    // The panel keeps records of its own, so it is told too, unless it is itself part of the
    // subtree that leaves.
    if (CDebugInfoWidget* panel = GetInspectPanel(); panel && !inSubtree(panel))
        panel->ForgetSubtree(gone);
}

// ---- modal stack -----------------------------------------------------------------------

error CBackdrop::PushModalWith(CWidget* widget, int32_t passHeartbeat)
{
    // The choice is kept in the widget and not in the stack entry, so pushing the same widget
    // again replaces it.
    widget->mModalHeartbeat = passHeartbeat;
    return mModalStack.Add(sModalEntry{widget, 0});
}

error CBackdrop::PushCapture(CWidget* widget)
{
    return mModalStack.Add(sModalEntry{widget, 1});
}

void CBackdrop::PopCapture()
{
    // With modal A, capture B and modal C on the stack, the search passes C at index 2 and removes
    // B at index 1; C stays on top.
    for (int32_t i = mModalStack.count - 1; i >= 0; --i) {
        if (mModalStack[i].capture) {
            mModalStack.RemoveAt(i);
            return;
        }
    }
}

CWidget* CBackdrop::TopKeyModal() const
{
    // With modal A below capture B this answers A, so keys still reach A while the pointer belongs
    // to B.
    for (int32_t i = mModalStack.count - 1; i >= 0; --i)
        if (!mModalStack[i].capture)
            return mModalStack[i].widget;
    return nullptr;
}

error CBackdrop::PushModal(CWidget* widget)
{
    return PushModalWith(widget, 0);
}

error CBackdrop::PushModalPassHeartbeat(CWidget* widget)
{
    return PushModalWith(widget, 1);
}

void CBackdrop::PopModal()
{
    // The last entry goes whatever its kind, so a capture pushed above a modal widget has to be
    // released before that widget is popped.
    if (mModalStack.count > 0)
        mModalStack.RemoveAt(mModalStack.count - 1);
}

int32_t CBackdrop::DispatchMessage(MessageID id, void* a, int64_t b)
{
    CWidget* top = TopKeyModal();
    // The qualified call runs the base class's walk of the tree; an unqualified one would come
    // straight back here.
    return top ? top->DispatchMessage(id, a, b) : CWidget::DispatchMessage(id, a, b);
}

error CBackdrop::DispatchKeyDown(CWidget*& out, int32_t key)
{
    CWidget* top = TopKeyModal();
    return top ? top->DispatchKeyDown(out, key) : CWidget::DispatchKeyDown(out, key);
}

error CBackdrop::DispatchKeyUp(CWidget*& out, int32_t key)
{
    CWidget* top = TopKeyModal();
    return top ? top->DispatchKeyUp(out, key) : CWidget::DispatchKeyUp(out, key);
}

error CBackdrop::DispatchTimer(CWidget*& out, int32_t word)
{
    CWidget* top = TopKeyModal();
    return top ? top->DispatchTimer(out, word) : CWidget::DispatchTimer(out, word);
}

error CBackdrop::DispatchHeartbeat()
{
    CWidget* top = TopKeyModal();
    // Only the topmost modal widget's flag counts: with A pushed to pass the heartbeat and B
    // pushed above it without, B alone receives it.
    if (top && !top->mModalHeartbeat)
        return top->DispatchHeartbeat();
    return CWidget::DispatchHeartbeat();
}

// While a modal widget is up, pointer events go to it alone, their point converted
// from root coordinates into its parent's. A button press that nothing under it took
// is told to it as a message whose argument is the address of that point.
// A capture takes the pointer the same way and is told of nothing. Every event first
// notes the widget under its point.
template <typename ToTop, typename ToTree>
error CBackdrop::ForwardPointer(fCPoint& point, MessageID untaken, CWidget*& out, ToTop toTop, ToTree toTree)
{
    NoteWidgetUnder(point);
    if (mModalStack.count == 0)
        return toTree();
    // The entry is copied because the handler may push or pop and so change the stack during the
    // call. The point is copied too, which leaves the caller's in root coordinates.
    const sModalEntry top = mModalStack[mModalStack.count - 1];
    fCPoint p = point;
    if (CWidget* parent = top.widget->GetParent())
        parent->RootToLocal(p);
    error err = toTop(top.widget, p);
    // An untaken id of 0 means there is nothing to tell. The message carries the address of a
    // local point, so a receiver must copy the point and not keep the address.
    if (!err && untaken && !out && !top.capture)
        top.widget->DispatchMessage(untaken, this, MessageArg(&p));
    return err;
}

error CBackdrop::DispatchMouseMove(CWidget*& out, fCPoint& point)
{
    // The first function gets the converted point for the top entry, the second uses the original
    // root point for the tree. Both capture by reference, which holds because ForwardPointer calls
    // them before it returns.
    return ForwardPointer(
        point, 0, out, [&](CWidget* top, fCPoint& p) { return top->DispatchMouseMove(out, p); },
        [&] { return CWidget::DispatchMouseMove(out, point); });
}

error CBackdrop::DispatchLButtonDown(CWidget*& out, fCPoint& point)
{
    // Only the full chord reaches the inspection: Ctrl+Shift alone turns stencils.
    auto* app = dynamic_cast<CAppMac*>(GetAppBase());
    // This comes before the modal stack is consulted, so a widget can be inspected while a modal
    // one is up. Any answer but kErrHandled lets the press go on as an ordinary one; a handled
    // press names the root as its taker.
    if (app && app->IsOptionDown() && InspectWidget() == kErrHandled) {
        out = this;
        return kNoErr;
    }
    return ForwardPointer(
        point, kMsgModalLButtonOutside, out,
        [&](CWidget* top, fCPoint& p) { return top->DispatchLButtonDown(out, p); },
        [&] { return CWidget::DispatchLButtonDown(out, point); });
}

error CBackdrop::DispatchLButtonUp(CWidget*& out, fCPoint& point)
{
    return ForwardPointer(
        point, 0, out, [&](CWidget* top, fCPoint& p) { return top->DispatchLButtonUp(out, p); },
        [&] { return CWidget::DispatchLButtonUp(out, point); });
}

error CBackdrop::DispatchMButtonDown(CWidget*& out, fCPoint& point)
{
    return ForwardPointer(
        point, kMsgModalMButtonOutside, out,
        [&](CWidget* top, fCPoint& p) { return top->DispatchMButtonDown(out, p); },
        [&] { return CWidget::DispatchMButtonDown(out, point); });
}

error CBackdrop::DispatchMButtonUp(CWidget*& out, fCPoint& point)
{
    return ForwardPointer(
        point, 0, out, [&](CWidget* top, fCPoint& p) { return top->DispatchMButtonUp(out, p); },
        [&] { return CWidget::DispatchMButtonUp(out, point); });
}

error CBackdrop::DispatchMouseWheel(CWidget*& out, fCPoint amount, fCPoint& point)
{
    // Only the position is converted for the top entry; the wheel amount is passed on unchanged.
    return ForwardPointer(
        point, 0, out, [&](CWidget* top, fCPoint& p) { return top->DispatchMouseWheel(out, amount, p); },
        [&] { return CWidget::DispatchMouseWheel(out, amount, point); });
}

error CBackdrop::DispatchRButtonDown(CWidget*& out, fCPoint& point)
{
    return ForwardPointer(
        point, kMsgModalRButtonOutside, out,
        [&](CWidget* top, fCPoint& p) { return top->DispatchRButtonDown(out, p); },
        [&] { return CWidget::DispatchRButtonDown(out, point); });
}

error CBackdrop::DispatchRButtonUp(CWidget*& out, fCPoint& point)
{
    return ForwardPointer(
        point, 0, out, [&](CWidget* top, fCPoint& p) { return top->DispatchRButtonUp(out, p); },
        [&] { return CWidget::DispatchRButtonUp(out, point); });
}

error CBackdrop::DispatchCapturedEvent(CWidget*& out, fCPoint& point, int64_t data, int32_t phase)
{
    // The data and the phase reach either route as they came, and a captured event that nobody
    // takes is not reported to the modal widget.
    return ForwardPointer(
        point, 0, out,
        [&](CWidget* top, fCPoint& p) { return top->DispatchCapturedEvent(out, p, data, phase); },
        [&] { return CWidget::DispatchCapturedEvent(out, point, data, phase); });
}
