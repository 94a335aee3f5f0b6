// Event procedures, the dispatchers, focus and visibility of CWidget.
#include <algorithm>

#include "Fennik/Core/CTickDue.h"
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
    // A default heartbeat has no work, so it answers that it can wait. DispatchHeartbeat watches
    // CTickDue::Answers() around the handler and calls CTickDue::Now() if it has not moved.
    CTickDue::Idle();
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
    // A null proc empties the entry, and the dispatcher then falls back to the member handler. The
    // event bit is set even so, and nothing here takes it away again.
    mProcs[index] = {proc, user};
    // The render entry has no bit and leaves the mask alone. Ancestors' masks are not touched, yet
    // the dispatchers ask TakesEvent of a widget before they visit its children, so opening the
    // way from the root is a separate call to SetEventMask with withAncestors set.
    if (kProcBits[index])
        SetEventMask(kProcBits[index], 0);
}

WidgetProc CWidget::GetProc(int32_t index) const
{
    return index >= 0 && index < kWidgetProcCount ? mProcs[index].proc : nullptr;
}

void CWidget::SetEventMask(uint32_t bits, int32_t withAncestors)
{
    // Bits are added and never removed here. Without withAncestors the loop ends after this
    // widget; with it the same bits go into every widget up to the root.
    for (CWidget* w = this; w; w = withAncestors ? w->mParent : nullptr)
        w->mEventMask |= bits;
}

// Each setter stores its handler-table entry; the entry's bit comes from kProcBits.
#define WIDGET_PROC_SETTER(Name, Proc, Index)                                                                \
    void CWidget::Name(Proc proc, void* user)                                                                \
    {                                                                                                        \
        StoreProc(Index, reinterpret_cast<WidgetProc>(proc), user);                                          \
    }

// The table forgets the procedure's real type, so a dispatcher must name the same type in ProcAt
// for the same index; calling a function through a pointer of another type is undefined in C++.
WIDGET_PROC_SETTER(SetKeyDownProc, WidgetKeyProc, eKeyDownProc)
WIDGET_PROC_SETTER(SetKeyUpProc, WidgetKeyProc, eKeyUpProc)
WIDGET_PROC_SETTER(SetTimerProc, WidgetTimerProc, eTimerProc)
WIDGET_PROC_SETTER(SetHeartbeatProc, WidgetHeartbeatProc, eHeartbeatProc)
WIDGET_PROC_SETTER(SetMouseMoveProc, WidgetPointerProc, eMouseMoveProc)
WIDGET_PROC_SETTER(SetLButtonDownProc, WidgetPointerProc, eLButtonDownProc)
WIDGET_PROC_SETTER(SetLButtonUpProc, WidgetPointerProc, eLButtonUpProc)
WIDGET_PROC_SETTER(SetMButtonDownProc, WidgetPointerProc, eMButtonDownProc)
WIDGET_PROC_SETTER(SetMButtonUpProc, WidgetPointerProc, eMButtonUpProc)
WIDGET_PROC_SETTER(SetRButtonDownProc, WidgetPointerProc, eRButtonDownProc)
WIDGET_PROC_SETTER(SetRButtonUpProc, WidgetPointerProc, eRButtonUpProc)
WIDGET_PROC_SETTER(SetMessageProc, WidgetMessageProc, eMessageProc)
WIDGET_PROC_SETTER(SetRenderProc, WidgetRenderProc, eRenderProc)
WIDGET_PROC_SETTER(SetMouseWheelProc, WidgetWheelProc, eMouseWheelProc)
WIDGET_PROC_SETTER(SetCapturedEventProc, WidgetCapturedProc, eCapturedEventProc)
#undef WIDGET_PROC_SETTER

// The child count is read anew before each child, so a setter may change the tree.
template <typename Proc>
void CWidget::SetProcRecursive(void (CWidget::*setter)(Proc, void*),
                               void (CWidget::*recursive)(Proc, void*, int32_t), uint32_t bit, Proc proc,
                               void* user, int32_t skipSelf)
{
    // A widget without the bit ends the descent for its whole subtree, even where a deeper one has
    // it. Down and up share a bit: SetKeyUpProc sets kWidgetEventKey, so a later
    // SetKeyDownProcRecursive that reaches the widget stores a key-down procedure there too.
    if (!(mEventMask & bit))
        return;
    if (!skipSelf)
        (this->*setter)(proc, user);
    for (int32_t i = 0; i < GetChildCount(); ++i)
        if (CWidget* child = GetChild(i))
            (child->*recursive)(proc, user, 0);
}

#define WIDGET_RECURSIVE_SETTER(Name, Proc, Bit)                                                             \
    void CWidget::Name##Recursive(Proc proc, void* user, int32_t skipSelf)                                   \
    {                                                                                                        \
        SetProcRecursive(&CWidget::Name, &CWidget::Name##Recursive, Bit, proc, user, skipSelf);              \
    }

WIDGET_RECURSIVE_SETTER(SetKeyDownProc, WidgetKeyProc, kWidgetEventKey)
WIDGET_RECURSIVE_SETTER(SetKeyUpProc, WidgetKeyProc, kWidgetEventKey)
WIDGET_RECURSIVE_SETTER(SetTimerProc, WidgetTimerProc, kWidgetEventTimer)
WIDGET_RECURSIVE_SETTER(SetHeartbeatProc, WidgetHeartbeatProc, kWidgetEventHeartbeat)
WIDGET_RECURSIVE_SETTER(SetMouseMoveProc, WidgetPointerProc, kWidgetEventMouseMove)
WIDGET_RECURSIVE_SETTER(SetLButtonDownProc, WidgetPointerProc, kWidgetEventLButton)
WIDGET_RECURSIVE_SETTER(SetLButtonUpProc, WidgetPointerProc, kWidgetEventLButton)
WIDGET_RECURSIVE_SETTER(SetMButtonDownProc, WidgetPointerProc, kWidgetEventMButton)
WIDGET_RECURSIVE_SETTER(SetMButtonUpProc, WidgetPointerProc, kWidgetEventMButton)
WIDGET_RECURSIVE_SETTER(SetRButtonDownProc, WidgetPointerProc, kWidgetEventRButton)
WIDGET_RECURSIVE_SETTER(SetRButtonUpProc, WidgetPointerProc, kWidgetEventRButton)
WIDGET_RECURSIVE_SETTER(SetMessageProc, WidgetMessageProc, kWidgetEventMessage)
WIDGET_RECURSIVE_SETTER(SetMouseWheelProc, WidgetWheelProc, kWidgetEventWheel)
WIDGET_RECURSIVE_SETTER(SetCapturedEventProc, WidgetCapturedProc, kWidgetEventCaptured)
#undef WIDGET_RECURSIVE_SETTER

// ---- dispatchers ------------------------------------------------------------------------
//
// Handlers may add, delete or detach widgets of the tree (a heartbeat handler that
// closes a pane deletes its siblings), so every loop over the children reads the
// count anew before each step and never indexes past it, and nothing touches this
// widget after its own handler has run.

error CWidget::DispatchKey(int32_t procIndex, error (CWidget::*dispatch)(CWidget*&, int32_t),
                           error (CWidget::*handler)(CWidget*&, int32_t), CWidget*& out, int32_t key)
{
    // out has to be null on entry: a value left by the caller would be taken for a claim as soon
    // as the focus child returns.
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
    // Looked up after the children have run, so a procedure that one of their handlers stored or
    // replaced is already in force. A stored procedure takes the place of the member handler and
    // is not followed by it.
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
    // Timers ignore the focus: children are asked in index order, and the first that sets out ends
    // the walk before this widget's own handler.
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
    if (!TakesEvent(kWidgetEventHeartbeat)) {
        CTickDue::Idle();
        return kNoErr;
    }
    // A handler may close the main window; the rest of the tree went with it. A tree
    // that runs while no main window exists (the splash screen's) is not stopped.
    const bool hadMainWindow = MainWindowExists();
    // Runs from the last child to the first. With five children, i = 4 normally steps to min(4, 5)
    // - 1 = 3; if the handler of child 4 leaves two children, it steps to min(4, 2) - 1 = 1, the
    // last one still there.
    for (int32_t i = GetChildCount() - 1; i >= 0; i = std::min(i, GetChildCount()) - 1) {
        CWidget* child = GetChild(i);
        if (!child)
            continue;
        if (error err = child->DispatchHeartbeat())
            return err;
        // Tested before the loop step reads GetChildCount(), because this widget may have been
        // deleted together with the window.
        if (hadMainWindow && !MainWindowExists())
            return kNoErr;
    }
    // A handler that does not say when it next needs a tick needs the next one.
    const uint32_t answers = CTickDue::Answers();
    const sProcEntry& entry = mProcs[eHeartbeatProc];
    const error err =
        entry.proc ? ProcAt<WidgetHeartbeatProc>(eHeartbeatProc)(entry.user, this) : OnHeartbeat();
    // The count was read after the children ran, so their answers do not stand in for this
    // widget's. From here on only CTickDue and locals are used, which holds even if the handler
    // deleted the widget.
    if (CTickDue::Answers() == answers)
        CTickDue::Now();
    return err;
}

template <typename ChildCall, typename OwnCall>
error CWidget::DispatchByPoint(uint32_t bit, CWidget*& out, fCPoint& point, ChildCall child, OwnCall own,
                               bool givesFocus)
{
    if (!TakesEvent(bit) || !ContainsPoint(point))
        return kNoErr;
    // The point arrives in the parent's coordinates: (50, 40) over a widget at (30, 10) becomes
    // (20, 30). The handler gets this copy by reference, so what it writes there does not reach
    // the caller's point.
    fCPoint local = point - Position();
    // The first child that claims wins, not the first one hit.
    for (int32_t i = 0; i < GetChildCount(); ++i) {
        CWidget* c = GetChild(i);
        if (!c)
            continue;
        // Children come before the test of the widget's own pixel, so a child lying over a
        // transparent part of it still gets the event.
        if (error err = child(c, local))
            return err;
        if (out)
            return kNoErr;
    }
    // A point the widget does not cover passes through to the widgets behind it.
    if (!OpaquePixel(local))
        return kNoErr;
    // Decided before the handler runs, so that no member has to be read afterwards. The focus
    // moves first too, which lets the handler pass it on to another widget without being
    // overruled.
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
    // DispatchByPoint does the hit tests and the walk; the table index supplies the event bit and
    // the procedure. The left press is the one event here that gives focus.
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
        // The former capture is already gone here, so a press that hits nothing leaves the later
        // phases without a receiver.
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
        // Whatever widget the handler put into out is captured, which need not be this one.
        // Without a claim out is null and nothing is captured.
        sCapturedWidget = out;
        return err;
    }

    // Later phases reach the captured widget without hit tests or masks, in its own
    // local coordinates, as long as it and its ancestors are visible and active.
    if (!mVisible || !mActive || !sCapturedWidget)
        return kNoErr;
    // The pointer may have left the widget: (5, 5) with the captured widget at (30, 10) gives
    // (-25, -5), so a handler must cope with coordinates outside its bounds.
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
    // Unlike in the other dispatchers the widget answers before its children, and a non-zero
    // answer ends the walk. After 0 its children are read, so a handler that deletes its own
    // widget has to answer non-zero.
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
    // The widget becomes its own focus child, which marks the end of the path that DispatchKey and
    // HasFocus follow down from the root.
    if (mVisible && mActive)
        SetFocusChild(this, this, notify);
}

void CWidget::SetFocusChild(CWidget* pathChild, CWidget* focused, int32_t notify)
{
    // A hidden or inactive ancestor stops the climb. Links below it are already set, those above
    // keep their former path.
    if (!mVisible || !mActive)
        return;
    // The branch that had the focus keeps its links. If the root led to A and A to A1, focusing B
    // under the root makes the root point to B and B to itself; A still points to A1, but a walk
    // from the root no longer gets there.
    mFocusChild = pathChild;
    if (mParent)
        mParent->SetFocusChild(this, focused, notify);
}

int32_t CWidget::HasFocus()
{
    // Answers 1 for the widgets on the path, not just for its end: with root, A and A1, where A1
    // has the focus, both A and A1 answer 1. The search starts below the root, which answers 1
    // only when it is its own focus child.
    for (CWidget* w = GetRootWidget()->mFocusChild; w; w = w->mFocusChild) {
        if (w == this)
            return 1;
        // The end of the path points to itself, so without this test the loop would never finish.
        if (w->mFocusChild == w)
            return 0;
    }
    return 0;
}

// ---- visibility and opacity -------------------------------------------------------------

void CWidget::ShowVisibilityChange()
{
    // Needs mVisible set, since NotifyEffectsOfChange returns at once for a hidden widget and
    // InvalidateRect marks nothing for one. SetVisible therefore sets the flag before this call
    // when showing.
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
        // While hidden the value is just stored; SetVisible invalidates the whole widget when it
        // is shown.
        if (mVisible)
            ShowVisibilityChange();
    }
    if (update)
        Update();
}
