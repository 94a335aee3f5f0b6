#include "Fennik/Widgets/CBackdrop.h"

#include "Fennik/Core/fCAppServices.h"

CBackdrop::CBackdrop()
{
    mType = kBackdropTypeID;
    // The root takes every event kind.
    mEventMask = 0xFFFFFFFF;
}

CBackdrop::~CBackdrop() = default;

void CBackdrop::InvalidateRect(const fCRect& rect, int32_t update)
{
    fCRect r = rect;
    // A dirty rectangle that cannot be recorded is lost for this update only.
    if (r.Intersect(fCRect(0, 0, Width(), Height())))
        mDirtyRegion.AddRect(r);
    if (update)
        Update();
}

error CBackdrop::QueueWindowBlit(const fCRect& rect, const fCPoint& offset)
{
    return mWindowBlits.Add(sWindowBlit{rect, offset});
}

void CBackdrop::SetFocusChild(CWidget* pathChild, CWidget* focused, int32_t notify)
{
    if (!mVisible || !mActive)
        return;
    mFocusChild = pathChild;
    if (focused == mFocusWidget)
        return;
    CWidget* previous = mFocusWidget;
    mFocusWidget = focused;
    if (!gApp)
        return;
    gApp->SendMessage(kMsgFocusLost, previous, 0);
    if (notify)
        gApp->SendMessage(kMsgFocusGained, focused, 0);
}

void CBackdrop::ForgetSubtree(const CWidget* gone)
{
    auto inSubtree = [gone](const CWidget* w) { return w && (w == gone || w->IsDescendantOf(gone)); };
    if (inSubtree(mFocusWidget))
        mFocusWidget = nullptr;
    for (int32_t i = mModalStack.count - 1; i >= 0; --i)
        if (inSubtree(mModalStack[i]))
            mModalStack.RemoveAt(i);
}

// ---- modal stack -----------------------------------------------------------------------

error CBackdrop::PushModalWith(CWidget* widget, int32_t passHeartbeat)
{
    widget->mModalHeartbeat = passHeartbeat;
    return mModalStack.Add(widget);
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
    if (mModalStack.count > 0)
        mModalStack.RemoveAt(mModalStack.count - 1);
}

int32_t CBackdrop::DispatchMessage(MessageID id, void* a, int64_t b)
{
    CWidget* top = GetTopModal();
    return top ? top->DispatchMessage(id, a, b) : CWidget::DispatchMessage(id, a, b);
}

error CBackdrop::DispatchKeyDown(CWidget*& out, int32_t key)
{
    CWidget* top = GetTopModal();
    return top ? top->DispatchKeyDown(out, key) : CWidget::DispatchKeyDown(out, key);
}

error CBackdrop::DispatchKeyUp(CWidget*& out, int32_t key)
{
    CWidget* top = GetTopModal();
    return top ? top->DispatchKeyUp(out, key) : CWidget::DispatchKeyUp(out, key);
}

error CBackdrop::DispatchTimer(CWidget*& out, int32_t word)
{
    CWidget* top = GetTopModal();
    return top ? top->DispatchTimer(out, word) : CWidget::DispatchTimer(out, word);
}

error CBackdrop::DispatchHeartbeat()
{
    CWidget* top = GetTopModal();
    if (top && !top->mModalHeartbeat)
        return top->DispatchHeartbeat();
    return CWidget::DispatchHeartbeat();
}

// While a modal widget is up, pointer events go to it alone, their point converted
// from root coordinates into its parent's. A button press that nothing under it took
// is told to it as a message whose argument is the address of that point.
template <typename ToTop, typename ToTree>
error CBackdrop::ForwardPointer(fCPoint& point, MessageID untaken, CWidget*& out, ToTop toTop, ToTree toTree)
{
    CWidget* top = GetTopModal();
    if (!top)
        return toTree();
    fCPoint p = point;
    if (CWidget* parent = top->GetParent())
        parent->RootToLocal(p);
    error err = toTop(top, p);
    if (!err && untaken && !out)
        top->DispatchMessage(untaken, this, MessageArg(&p));
    return err;
}

error CBackdrop::DispatchMouseMove(CWidget*& out, fCPoint& point)
{
    return ForwardPointer(
        point, 0, out, [&](CWidget* top, fCPoint& p) { return top->DispatchMouseMove(out, p); },
        [&] { return CWidget::DispatchMouseMove(out, point); });
}

error CBackdrop::DispatchLButtonDown(CWidget*& out, fCPoint& point)
{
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
    return ForwardPointer(
        point, 0, out,
        [&](CWidget* top, fCPoint& p) { return top->DispatchCapturedEvent(out, p, data, phase); },
        [&] { return CWidget::DispatchCapturedEvent(out, point, data, phase); });
}
