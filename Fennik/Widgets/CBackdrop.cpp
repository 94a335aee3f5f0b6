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

fCPoint CBackdrop::ModalPoint(CWidget* top, const fCPoint& point) const
{
    fCPoint p = point;
    if (CWidget* parent = top->GetParent())
        parent->RootToLocal(p);
    return p;
}

void CBackdrop::ReportUntakenPress(CWidget* top, MessageID id, CWidget* out, fCPoint& point)
{
    if (!out)
        top->DispatchMessage(id, this, MessageArg(&point));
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

error CBackdrop::DispatchMouseMove(CWidget*& out, fCPoint& point)
{
    CWidget* top = GetTopModal();
    if (!top)
        return CWidget::DispatchMouseMove(out, point);
    fCPoint p = ModalPoint(top, point);
    return top->DispatchMouseMove(out, p);
}

error CBackdrop::DispatchLButtonDown(CWidget*& out, fCPoint& point)
{
    CWidget* top = GetTopModal();
    if (!top)
        return CWidget::DispatchLButtonDown(out, point);
    fCPoint p = ModalPoint(top, point);
    error err = top->DispatchLButtonDown(out, p);
    if (!err)
        ReportUntakenPress(top, kMsgModalLButtonOutside, out, p);
    return err;
}

error CBackdrop::DispatchLButtonUp(CWidget*& out, fCPoint& point)
{
    CWidget* top = GetTopModal();
    if (!top)
        return CWidget::DispatchLButtonUp(out, point);
    fCPoint p = ModalPoint(top, point);
    return top->DispatchLButtonUp(out, p);
}

error CBackdrop::DispatchMButtonDown(CWidget*& out, fCPoint& point)
{
    CWidget* top = GetTopModal();
    if (!top)
        return CWidget::DispatchMButtonDown(out, point);
    fCPoint p = ModalPoint(top, point);
    error err = top->DispatchMButtonDown(out, p);
    if (!err)
        ReportUntakenPress(top, kMsgModalMButtonOutside, out, p);
    return err;
}

error CBackdrop::DispatchMButtonUp(CWidget*& out, fCPoint& point)
{
    CWidget* top = GetTopModal();
    if (!top)
        return CWidget::DispatchMButtonUp(out, point);
    fCPoint p = ModalPoint(top, point);
    return top->DispatchMButtonUp(out, p);
}

error CBackdrop::DispatchMouseWheel(CWidget*& out, fCPoint amount, fCPoint& point)
{
    CWidget* top = GetTopModal();
    if (!top)
        return CWidget::DispatchMouseWheel(out, amount, point);
    fCPoint p = ModalPoint(top, point);
    return top->DispatchMouseWheel(out, amount, p);
}

error CBackdrop::DispatchRButtonDown(CWidget*& out, fCPoint& point)
{
    CWidget* top = GetTopModal();
    if (!top)
        return CWidget::DispatchRButtonDown(out, point);
    fCPoint p = ModalPoint(top, point);
    error err = top->DispatchRButtonDown(out, p);
    if (!err)
        ReportUntakenPress(top, kMsgModalRButtonOutside, out, p);
    return err;
}

error CBackdrop::DispatchRButtonUp(CWidget*& out, fCPoint& point)
{
    CWidget* top = GetTopModal();
    if (!top)
        return CWidget::DispatchRButtonUp(out, point);
    fCPoint p = ModalPoint(top, point);
    return top->DispatchRButtonUp(out, p);
}

error CBackdrop::DispatchCapturedEvent(CWidget*& out, fCPoint& point, int64_t data, int32_t phase)
{
    CWidget* top = GetTopModal();
    if (!top)
        return CWidget::DispatchCapturedEvent(out, point, data, phase);
    fCPoint p = ModalPoint(top, point);
    return top->DispatchCapturedEvent(out, p, data, phase);
}
