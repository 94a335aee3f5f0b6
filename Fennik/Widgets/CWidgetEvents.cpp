// Event procedures, the dispatchers, focus and visibility of CWidget.
#include <algorithm>

#include "Fennik/Core/fCAppServices.h"
#include "Fennik/Widgets/CWidget.h"

namespace {

// The event bit of each handler-table entry; the render callback has none.
constexpr uint32_t kProcBits[kWidgetProcCount] = {
    kWidgetEventKey,
    kWidgetEventKey,
    kWidgetEventTimer,
    kWidgetEventHeartbeat,
    kWidgetEventMouseMove,
    kWidgetEventLButton,
    kWidgetEventLButton,
    kWidgetEventMButton,
    kWidgetEventMButton,
    kWidgetEventRButton,
    kWidgetEventRButton,
    kWidgetEventMessage,
    0,
    kWidgetEventWheel,
    kWidgetEventCaptured,
};

bool MainWindowExists()
{
    return gApp && gApp->HasMainWindow();
}

} // namespace

// ---- default handlers ---------------------------------------------------------------------

error CWidget::OnKeyDown(CWidget*&, int32_t)
{
    return kNoErr;
}

error CWidget::OnKeyUp(CWidget*&, int32_t)
{
    return kNoErr;
}

error CWidget::OnTimer(CWidget*&, int32_t)
{
    return kNoErr;
}

error CWidget::OnHeartbeat()
{
    return kNoErr;
}

error CWidget::OnMouseMove(CWidget*&, fCPoint&)
{
    return kNoErr;
}

error CWidget::OnLButtonDown(CWidget*&, fCPoint&)
{
    return kNoErr;
}

error CWidget::OnLButtonUp(CWidget*&, fCPoint&)
{
    return kNoErr;
}

error CWidget::OnMButtonDown(CWidget*&, fCPoint&)
{
    return kNoErr;
}

error CWidget::OnMButtonUp(CWidget*&, fCPoint&)
{
    return kNoErr;
}

error CWidget::OnMouseWheel(CWidget*&, fCPoint, fCPoint&)
{
    return kNoErr;
}

error CWidget::OnRButtonDown(CWidget*&, fCPoint&)
{
    return kNoErr;
}

error CWidget::OnRButtonUp(CWidget*&, fCPoint&)
{
    return kNoErr;
}

error CWidget::OnCapturedEvent(CWidget*&, fCPoint&, int64_t, int32_t)
{
    return kNoErr;
}

// ---- event procedures and the mask ----------------------------------------------------------

void CWidget::StoreProc(int32_t index, WidgetProc proc, void* user)
{
    mProcs[index] = {proc, user};
    if (kProcBits[index])
        SetEventMask(kProcBits[index], 0);
}

WidgetProc CWidget::GetProc(int32_t index) const
{
    return index >= 0 && index < kWidgetProcCount ? mProcs[index].proc : nullptr;
}

void CWidget::SetEventMask(uint32_t bits, int32_t withAncestors)
{
    for (CWidget* w = this; w; w = withAncestors ? w->mParent : nullptr)
        w->mEventMask |= bits;
}

void CWidget::SetKeyDownProc(WidgetKeyProc proc, void* user)
{
    StoreProc(eKeyDownProc, reinterpret_cast<WidgetProc>(proc), user);
}

void CWidget::SetKeyUpProc(WidgetKeyProc proc, void* user)
{
    StoreProc(eKeyUpProc, reinterpret_cast<WidgetProc>(proc), user);
}

void CWidget::SetTimerProc(WidgetTimerProc proc, void* user)
{
    StoreProc(eTimerProc, reinterpret_cast<WidgetProc>(proc), user);
}

void CWidget::SetHeartbeatProc(WidgetHeartbeatProc proc, void* user)
{
    StoreProc(eHeartbeatProc, reinterpret_cast<WidgetProc>(proc), user);
}

void CWidget::SetMouseMoveProc(WidgetPointerProc proc, void* user)
{
    StoreProc(eMouseMoveProc, reinterpret_cast<WidgetProc>(proc), user);
}

void CWidget::SetLButtonDownProc(WidgetPointerProc proc, void* user)
{
    StoreProc(eLButtonDownProc, reinterpret_cast<WidgetProc>(proc), user);
}

void CWidget::SetLButtonUpProc(WidgetPointerProc proc, void* user)
{
    StoreProc(eLButtonUpProc, reinterpret_cast<WidgetProc>(proc), user);
}

void CWidget::SetMButtonDownProc(WidgetPointerProc proc, void* user)
{
    StoreProc(eMButtonDownProc, reinterpret_cast<WidgetProc>(proc), user);
}

void CWidget::SetMButtonUpProc(WidgetPointerProc proc, void* user)
{
    StoreProc(eMButtonUpProc, reinterpret_cast<WidgetProc>(proc), user);
}

void CWidget::SetRButtonDownProc(WidgetPointerProc proc, void* user)
{
    StoreProc(eRButtonDownProc, reinterpret_cast<WidgetProc>(proc), user);
}

void CWidget::SetRButtonUpProc(WidgetPointerProc proc, void* user)
{
    StoreProc(eRButtonUpProc, reinterpret_cast<WidgetProc>(proc), user);
}

void CWidget::SetMessageProc(WidgetMessageProc proc, void* user)
{
    StoreProc(eMessageProc, reinterpret_cast<WidgetProc>(proc), user);
}

void CWidget::SetRenderProc(WidgetRenderProc proc, void* user)
{
    StoreProc(eRenderProc, reinterpret_cast<WidgetProc>(proc), user);
}

void CWidget::SetMouseWheelProc(WidgetWheelProc proc, void* user)
{
    StoreProc(eMouseWheelProc, reinterpret_cast<WidgetProc>(proc), user);
}

void CWidget::SetCapturedEventProc(WidgetCapturedProc proc, void* user)
{
    StoreProc(eCapturedEventProc, reinterpret_cast<WidgetProc>(proc), user);
}

// The child count is read anew before each child, so a setter may change the tree.
template <typename Proc>
void CWidget::SetProcRecursive(void (CWidget::*setter)(Proc, void*),
                               void (CWidget::*recursive)(Proc, void*, int32_t), uint32_t bit, Proc proc,
                               void* user, int32_t skipSelf)
{
    if (!(mEventMask & bit))
        return;
    if (!skipSelf)
        (this->*setter)(proc, user);
    for (int32_t i = 0; i < GetChildCount(); ++i)
        if (CWidget* child = GetChild(i))
            (child->*recursive)(proc, user, 0);
}

void CWidget::SetKeyDownProcRecursive(WidgetKeyProc proc, void* user, int32_t skipSelf)
{
    SetProcRecursive(&CWidget::SetKeyDownProc, &CWidget::SetKeyDownProcRecursive, kWidgetEventKey, proc, user,
                     skipSelf);
}

void CWidget::SetKeyUpProcRecursive(WidgetKeyProc proc, void* user, int32_t skipSelf)
{
    SetProcRecursive(&CWidget::SetKeyUpProc, &CWidget::SetKeyUpProcRecursive, kWidgetEventKey, proc, user,
                     skipSelf);
}

void CWidget::SetTimerProcRecursive(WidgetTimerProc proc, void* user, int32_t skipSelf)
{
    SetProcRecursive(&CWidget::SetTimerProc, &CWidget::SetTimerProcRecursive, kWidgetEventTimer, proc, user,
                     skipSelf);
}

void CWidget::SetHeartbeatProcRecursive(WidgetHeartbeatProc proc, void* user, int32_t skipSelf)
{
    SetProcRecursive(&CWidget::SetHeartbeatProc, &CWidget::SetHeartbeatProcRecursive, kWidgetEventHeartbeat,
                     proc, user, skipSelf);
}

void CWidget::SetMouseMoveProcRecursive(WidgetPointerProc proc, void* user, int32_t skipSelf)
{
    SetProcRecursive(&CWidget::SetMouseMoveProc, &CWidget::SetMouseMoveProcRecursive, kWidgetEventMouseMove,
                     proc, user, skipSelf);
}

void CWidget::SetLButtonDownProcRecursive(WidgetPointerProc proc, void* user, int32_t skipSelf)
{
    SetProcRecursive(&CWidget::SetLButtonDownProc, &CWidget::SetLButtonDownProcRecursive, kWidgetEventLButton,
                     proc, user, skipSelf);
}

void CWidget::SetLButtonUpProcRecursive(WidgetPointerProc proc, void* user, int32_t skipSelf)
{
    SetProcRecursive(&CWidget::SetLButtonUpProc, &CWidget::SetLButtonUpProcRecursive, kWidgetEventLButton,
                     proc, user, skipSelf);
}

void CWidget::SetMButtonDownProcRecursive(WidgetPointerProc proc, void* user, int32_t skipSelf)
{
    SetProcRecursive(&CWidget::SetMButtonDownProc, &CWidget::SetMButtonDownProcRecursive, kWidgetEventMButton,
                     proc, user, skipSelf);
}

void CWidget::SetMButtonUpProcRecursive(WidgetPointerProc proc, void* user, int32_t skipSelf)
{
    SetProcRecursive(&CWidget::SetMButtonUpProc, &CWidget::SetMButtonUpProcRecursive, kWidgetEventMButton,
                     proc, user, skipSelf);
}

void CWidget::SetRButtonDownProcRecursive(WidgetPointerProc proc, void* user, int32_t skipSelf)
{
    SetProcRecursive(&CWidget::SetRButtonDownProc, &CWidget::SetRButtonDownProcRecursive, kWidgetEventRButton,
                     proc, user, skipSelf);
}

void CWidget::SetRButtonUpProcRecursive(WidgetPointerProc proc, void* user, int32_t skipSelf)
{
    SetProcRecursive(&CWidget::SetRButtonUpProc, &CWidget::SetRButtonUpProcRecursive, kWidgetEventRButton,
                     proc, user, skipSelf);
}

void CWidget::SetMessageProcRecursive(WidgetMessageProc proc, void* user, int32_t skipSelf)
{
    SetProcRecursive(&CWidget::SetMessageProc, &CWidget::SetMessageProcRecursive, kWidgetEventMessage, proc,
                     user, skipSelf);
}

void CWidget::SetMouseWheelProcRecursive(WidgetWheelProc proc, void* user, int32_t skipSelf)
{
    SetProcRecursive(&CWidget::SetMouseWheelProc, &CWidget::SetMouseWheelProcRecursive, kWidgetEventWheel,
                     proc, user, skipSelf);
}

void CWidget::SetCapturedEventProcRecursive(WidgetCapturedProc proc, void* user, int32_t skipSelf)
{
    SetProcRecursive(&CWidget::SetCapturedEventProc, &CWidget::SetCapturedEventProcRecursive,
                     kWidgetEventCaptured, proc, user, skipSelf);
}

// ---- dispatchers ------------------------------------------------------------------------
//
// Handlers may add, delete or detach widgets of the tree (a heartbeat handler that
// closes a pane deletes its siblings), so every loop over the children reads the
// count anew before each step and never indexes past it, and nothing touches this
// widget after its own handler has run.

error CWidget::DispatchKey(int32_t procIndex, error (CWidget::*dispatch)(CWidget*&, int32_t),
                           error (CWidget::*handler)(CWidget*&, int32_t), CWidget*& out, int32_t key)
{
    if (!TakesEvent(kWidgetEventKey))
        return kNoErr;
    // Down the focus path first; the focused widget is its own focus child and so
    // handles the key itself, then each ancestor in turn until one claims it.
    for (int32_t i = 0; i < GetChildCount(); ++i) {
        CWidget* child = GetChild(i);
        if (!child || child != mFocusChild)
            continue;
        if (error err = (child->*dispatch)(out, key))
            return err;
        if (out)
            return kNoErr;
    }
    const sProcEntry& entry = mProcs[procIndex];
    if (entry.proc)
        return ProcAt<WidgetKeyProc>(procIndex)(entry.user, this, out, key);
    return (this->*handler)(out, key);
}

error CWidget::DispatchKeyDown(CWidget*& out, int32_t key)
{
    return DispatchKey(eKeyDownProc, &CWidget::DispatchKeyDown, &CWidget::OnKeyDown, out, key);
}

error CWidget::DispatchKeyUp(CWidget*& out, int32_t key)
{
    return DispatchKey(eKeyUpProc, &CWidget::DispatchKeyUp, &CWidget::OnKeyUp, out, key);
}

error CWidget::DispatchTimer(CWidget*& out, int32_t word)
{
    if (!TakesEvent(kWidgetEventTimer))
        return kNoErr;
    for (int32_t i = 0; i < GetChildCount(); ++i) {
        CWidget* child = GetChild(i);
        if (!child)
            continue;
        if (error err = child->DispatchTimer(out, word))
            return err;
        if (out)
            return kNoErr;
    }
    const sProcEntry& entry = mProcs[eTimerProc];
    if (entry.proc)
        return ProcAt<WidgetTimerProc>(eTimerProc)(entry.user, this, out, word);
    return OnTimer(out, word);
}

error CWidget::DispatchHeartbeat()
{
    if (!TakesEvent(kWidgetEventHeartbeat))
        return kNoErr;
    // A handler may close the main window; the rest of the tree went with it. A tree
    // that runs while no main window exists (the splash screen's) is not stopped.
    const bool hadMainWindow = MainWindowExists();
    for (int32_t i = GetChildCount() - 1; i >= 0; i = std::min(i, GetChildCount()) - 1) {
        CWidget* child = GetChild(i);
        if (!child)
            continue;
        if (error err = child->DispatchHeartbeat())
            return err;
        if (hadMainWindow && !MainWindowExists())
            return kNoErr;
    }
    const sProcEntry& entry = mProcs[eHeartbeatProc];
    if (entry.proc)
        return ProcAt<WidgetHeartbeatProc>(eHeartbeatProc)(entry.user, this);
    return OnHeartbeat();
}

template <typename ChildCall, typename OwnCall>
error CWidget::DispatchByPoint(uint32_t bit, CWidget*& out, fCPoint& point, ChildCall child, OwnCall own,
                               bool givesFocus)
{
    if (!TakesEvent(bit) || !ContainsPoint(point))
        return kNoErr;
    fCPoint local = point - Position();
    // The first child that claims wins, not the first one hit.
    for (int32_t i = 0; i < GetChildCount(); ++i) {
        CWidget* c = GetChild(i);
        if (!c)
            continue;
        if (error err = child(c, local))
            return err;
        if (out)
            return kNoErr;
    }
    // A point the widget does not cover passes through to the widgets behind it.
    if (!OpaquePixel(local))
        return kNoErr;
    const bool takesFocus = givesFocus && mCanGetFocus;
    if (takesFocus)
        SetFocus(1);
    error err = own(local);
    // A widget that took the focus claims the press.
    if (takesFocus && !err && !out)
        out = this;
    return err;
}

error CWidget::DispatchPointer(int32_t procIndex, error (CWidget::*dispatch)(CWidget*&, fCPoint&),
                               error (CWidget::*handler)(CWidget*&, fCPoint&), CWidget*& out, fCPoint& point)
{
    return DispatchByPoint(
        kProcBits[procIndex], out, point,
        [&](CWidget* c, fCPoint& local) { return (c->*dispatch)(out, local); },
        [&](fCPoint& local) {
            const sProcEntry& entry = mProcs[procIndex];
            if (entry.proc)
                return ProcAt<WidgetPointerProc>(procIndex)(entry.user, this, out, local);
            return (this->*handler)(out, local);
        },
        procIndex == eLButtonDownProc);
}

error CWidget::DispatchMouseMove(CWidget*& out, fCPoint& point)
{
    return DispatchPointer(eMouseMoveProc, &CWidget::DispatchMouseMove, &CWidget::OnMouseMove, out, point);
}

error CWidget::DispatchLButtonDown(CWidget*& out, fCPoint& point)
{
    return DispatchPointer(eLButtonDownProc, &CWidget::DispatchLButtonDown, &CWidget::OnLButtonDown, out,
                           point);
}

error CWidget::DispatchLButtonUp(CWidget*& out, fCPoint& point)
{
    return DispatchPointer(eLButtonUpProc, &CWidget::DispatchLButtonUp, &CWidget::OnLButtonUp, out, point);
}

error CWidget::DispatchMButtonDown(CWidget*& out, fCPoint& point)
{
    return DispatchPointer(eMButtonDownProc, &CWidget::DispatchMButtonDown, &CWidget::OnMButtonDown, out,
                           point);
}

error CWidget::DispatchMButtonUp(CWidget*& out, fCPoint& point)
{
    return DispatchPointer(eMButtonUpProc, &CWidget::DispatchMButtonUp, &CWidget::OnMButtonUp, out, point);
}

error CWidget::DispatchRButtonDown(CWidget*& out, fCPoint& point)
{
    return DispatchPointer(eRButtonDownProc, &CWidget::DispatchRButtonDown, &CWidget::OnRButtonDown, out,
                           point);
}

error CWidget::DispatchRButtonUp(CWidget*& out, fCPoint& point)
{
    return DispatchPointer(eRButtonUpProc, &CWidget::DispatchRButtonUp, &CWidget::OnRButtonUp, out, point);
}

error CWidget::DispatchMouseWheel(CWidget*& out, fCPoint amount, fCPoint& point)
{
    return DispatchByPoint(
        kWidgetEventWheel, out, point,
        [&](CWidget* c, fCPoint& local) { return c->DispatchMouseWheel(out, amount, local); },
        [&](fCPoint& local) {
            const sProcEntry& entry = mProcs[eMouseWheelProc];
            if (entry.proc)
                return ProcAt<WidgetWheelProc>(eMouseWheelProc)(entry.user, this, out, local, amount);
            return OnMouseWheel(out, amount, local);
        },
        false);
}

error CWidget::DispatchCapturedEvent(CWidget*& out, fCPoint& point, int64_t data, int32_t phase)
{
    auto handle = [&](fCPoint& local) {
        const sProcEntry& entry = mProcs[eCapturedEventProc];
        if (entry.proc)
            return ProcAt<WidgetCapturedProc>(eCapturedEventProc)(entry.user, this, out, local, data, phase);
        return OnCapturedEvent(out, local, data, phase);
    };

    if (phase == 0) {
        // The press that begins a sequence: the widget that claims it is captured.
        sCapturedWidget = nullptr;
        if (!TakesEvent(kWidgetEventCaptured) || !ContainsPoint(point))
            return kNoErr;
        fCPoint local = point - Position();
        for (int32_t i = 0; i < GetChildCount(); ++i) {
            CWidget* child = GetChild(i);
            if (!child)
                continue;
            error err = child->DispatchCapturedEvent(out, local, data, 0);
            sCapturedWidget = out;
            if (err)
                return err;
            if (out)
                return kNoErr;
        }
        if (!PointInShape(local))
            return kNoErr;
        error err = handle(local);
        sCapturedWidget = out;
        return err;
    }

    // Later phases reach the captured widget without hit tests or masks, in its own
    // local coordinates, as long as it and its ancestors are visible and active.
    if (!mVisible || !mActive || !sCapturedWidget)
        return kNoErr;
    fCPoint local = point - Position();
    for (int32_t i = 0; i < GetChildCount(); ++i) {
        CWidget* child = GetChild(i);
        if (!child)
            continue;
        if (error err = child->DispatchCapturedEvent(out, local, data, phase))
            return err;
        if (out)
            return kNoErr;
    }
    return this == sCapturedWidget ? handle(local) : kNoErr;
}

int32_t CWidget::DispatchMessage(MessageID id, void* a, int64_t b)
{
    if (!TakesEvent(kWidgetEventMessage))
        return 0;
    const sProcEntry& entry = mProcs[eMessageProc];
    int32_t answer = entry.proc ? ProcAt<WidgetMessageProc>(eMessageProc)(entry.user, this, id, a, b)
                                : Broadcast(id, a, b);
    if (answer)
        return answer;
    for (int32_t i = 0; i < GetChildCount(); ++i)
        if (CWidget* child = GetChild(i))
            if (int32_t childAnswer = child->DispatchMessage(id, a, b))
                return childAnswer;
    return 0;
}

// ---- focus ------------------------------------------------------------------------------

void CWidget::SetFocus(int32_t notify)
{
    if (mVisible && mActive)
        SetFocusChild(this, this, notify);
}

void CWidget::SetFocusChild(CWidget* pathChild, CWidget* focused, int32_t notify)
{
    if (!mVisible || !mActive)
        return;
    mFocusChild = pathChild;
    if (mParent)
        mParent->SetFocusChild(this, focused, notify);
}

int32_t CWidget::HasFocus()
{
    for (CWidget* w = GetRootWidget()->mFocusChild; w; w = w->mFocusChild) {
        if (w == this)
            return 1;
        if (w->mFocusChild == w)
            return 0;
    }
    return 0;
}

// ---- visibility and opacity -------------------------------------------------------------

void CWidget::ShowVisibilityChange()
{
    NotifyEffectsOfChange(this, mRect);
    if (IsPlain())
        InvalidateSelf(0);
    else
        InvalidateRect(mDrawnBounds - Position(), 0);
}

void CWidget::SetVisible(int32_t visible, int32_t update)
{
    if (visible && !mVisible) {
        mVisible = 1;
        ShowVisibilityChange();
    } else if (!visible && mVisible) {
        // Invalidated while still visible, so the area it leaves is redrawn.
        ShowVisibilityChange();
        mVisible = 0;
    }
    if (update)
        Update();
}

void CWidget::SetOpacity(int32_t opacity, int32_t update)
{
    if (opacity != mOpacity) {
        mOpacity = opacity;
        if (mVisible)
            ShowVisibilityChange();
    }
    if (update)
        Update();
}
