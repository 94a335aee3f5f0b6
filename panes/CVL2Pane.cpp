/*
 * Builds a pane's root widget from its resource, shows and hides it, at once or through a
 * transition widget that stands in for it, and slides it between two positions. CreateRootWidget
 * has to run first: Show and Hide answer kErrHandled without a root. Subclasses steer the flow
 * through hooks, and a non-zero result from some of them stops a step. Show, Hide and
 * SetSlideState only start an animation; the heartbeat procs carry it on and call the completion
 * hooks. Modal panes also share PaneHost's modal count, which decides when the OS menus come back.
 */
#include "panes/CVL2Pane.h"

#include "Fennik/Core/CBlitLock.h"
#include "Fennik/Core/CTickDue.h"
#include "Fennik/Core/CTimeStep.h"
#include "Fennik/Core/CTimeTrack.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "Fennik/Widgets/CCoWidget.h"
#include "Fennik/Widgets/CImWidget.h"
#include "Fennik/Widgets/CRoRectWidget.h"
#include "Fennik/Widgets/CTransitionWidget.h"
#include "Fennik/Widgets/CWidget.h"
#include "Fennik/Widgets/WidgetCreators.h"
#include "painting/canvas/CanvasMessages.h"
#include "painting/view/CViewInputState.h"
#include "panes/CPaneHost.h"
#include "panes/PanePlacement.h"
#include "tools/CVL2CursorManager.h"

namespace {

// The transition widget reaches this far beyond the root on every side, so that
// effects that grow the picture are not cut.
constexpr int32_t kTransitionMargin = 30;
// A release this close to the handle still counts as a click on it.
constexpr int32_t kHandleSlop = 4;
// How far the root moves while its handle is held.
constexpr float kNudge = 3.0f;
// Slide animators: one pixel per 1.5 ms.
constexpr float kSlidePeriod = 1.5f;
constexpr float kSlideRate = 1.0f;

// An unknown kind gives null, which CreateRootWidget reports as kErrResourceNotFound, just like a
// resource that cannot be loaded.
CWidget* NewRootWidget(uint32_t kind, int32_t id)
{
    if (kind == FourCC("imwg"))
        return CImWidget::NewFromRes(id);
    if (kind == FourCC("rrwg"))
        return CRoRectWidget::NewFromRes(id);
    if (kind == FourCC("wdgt"))
        return CWidget::NewFromRes(id);
    if (kind == FourCC("cowg"))
        return NewWidgetFromRes<CCoWidget>(id, nullptr, nullptr);
    return nullptr;
}

// The root's user object slots 0 and 1 hold the x and y animators. Null means that the axis does
// not slide, and callers use this as their test for it.
CTimeStep* Animator(CWidget* root, uint32_t axis)
{
    return root ? dynamic_cast<CTimeStep*>(root->GetUserObject(axis)) : nullptr;
}

// Returns a reference into the layout so that callers can write the coordinate; they call
// RecalcLayout afterwards to apply it.
float& LayoutAxis(CWidget* root, uint32_t axis)
{
    WidgetLayoutInfo& layout = root->GetLayoutInfo();
    return axis == 0 ? layout.x : layout.y;
}

float Axis(const fCRPoint& point, uint32_t axis)
{
    return axis == 0 ? point.x : point.y;
}

// The transition widget takes the keys while it plays.
error SwallowKey(void*, CWidget* widget, CWidget*& out, int32_t)
{
    out = widget;
    return kNoErr;
}

// Takes a transition widget out of the backdrop and deletes it; one that will not
// go is hidden.
void RemoveTransition(CBackdrop* backdrop, CTransitionWidget* transition)
{
    if (backdrop && backdrop->IndexOfChild(transition) >= 0) {
        if (backdrop->DeleteChild(transition, 1) == kNoErr)
            return;
        transition->SetVisible(0, 1);
        return;
    }
    delete transition;
}

} // namespace

error CVL2Pane::CreateRootWidget(CWidget* parent, fCCmdTarget* owner)
{
    mOwner = owner;
    if (!parent)
        parent = PaneHost::Backdrop();
    if (mResourceID == -1)
        return kErrResourceNotFound;
    if (!parent)
        return kErrBadParam;
    CWidget* root = NewRootWidget(mRootKind, mResourceID);
    if (!root)
        return kErrResourceNotFound;
    // A failed AddChild may still have entered the root in the parent's list. The parent then has
    // to delete it; a plain delete would leave a dangling child there.
    if (error err = parent->AddChild(root, 0)) {
        if (parent->IndexOfChild(root) >= 0)
            parent->DeleteChild(root, 0);
        else
            delete root;
        return err;
    }
    mRootWidget = root;

    if (mHandleID != -1) {
        mHandleWidget = root->FindWidgetByID(mHandleID);
        if (!mHandleWidget)
            return kErrResourceNotFound;
        mHandleWidget->SetLButtonDownProc(SlideHandleDown, this);
    }
    root->SetHeartbeatProc(HeartbeatHandler, this);

    // Only an axis on which the two positions differ gets an animator: with (0, 0) and (0, -40)
    // slot 1 is filled and slot 0 is left alone. Start and target are both the current state's
    // coordinate, so nothing moves until SetSlideState sets a new target.
    if (mStatePosition0 != mStatePosition1) {
        const fCRPoint& at = StatePosition(mSlideState);
        for (uint32_t axis = 0; axis < 2; ++axis) {
            if (Axis(mStatePosition0, axis) == Axis(mStatePosition1, axis))
                continue;
            auto* animator = new CTimeStep(Axis(at, axis), Axis(at, axis), kSlidePeriod, kSlideRate, 0);
            if (!animator)
                return kErrObjectCreation;
            root->SetUserObject(axis, animator);
        }
        // Replaces the heartbeat set above; SlideHeartbeat calls HeartbeatHandler itself, so the
        // cursor is still looked after.
        root->SetHeartbeatProc(SlideHeartbeat, this);
    }
    // Runs last, so an override finds the root, the handle and the animators in place.
    return Setup();
}

error CVL2Pane::ProcessMessage(MessageID id, void* sender, int64_t arg, int32_t perform)
{
    // The subclass sees the message first, and a non-zero result from it skips the resize handling
    // below.
    error result = HandleMessage(id, sender, arg, perform);
    if (result == kNoErr && id == kMsgWindowResized) {
        if (const fCPoint* previous = MessageArgPointer<const fCPoint>(arg))
            SetPosition(*previous, 0);
        // A hidden pane is left where it is, since Show calls KeepInside before the root appears.
        if (IsVisible())
            KeepInside(0);
    }
    return result;
}

error CVL2Pane::Setup()
{
    return kNoErr;
}

error CVL2Pane::HandleMessage(MessageID, void*, int64_t, int32_t)
{
    return kNoErr;
}

error CVL2Pane::PressNudge()
{
    if (!mRootWidget)
        return kNoErr;
    // The offset is added to the state's resting coordinate, not to the current one, so repeated
    // presses do not add up. A resting y of 0 becomes 3 in state 0, and a resting y of -40 becomes
    // -43 in the other state.
    const float nudge = mSlideState == 0 ? kNudge : -kNudge;
    for (uint32_t axis = 0; axis < 2; ++axis) {
        if (Animator(mRootWidget, axis))
            LayoutAxis(mRootWidget, axis) = Axis(StatePosition(mSlideState), axis) + nudge;
    }
    return mRootWidget->RecalcLayout(1);
}

error CVL2Pane::ReleaseNudge()
{
    if (!mRootWidget)
        return kNoErr;
    for (uint32_t axis = 0; axis < 2; ++axis) {
        if (Animator(mRootWidget, axis))
            LayoutAxis(mRootWidget, axis) = Axis(StatePosition(mSlideState), axis);
    }
    return mRootWidget->RecalcLayout(1);
}

// A non-zero result from an override ends SetSlideState before any animator is touched;
// kErrHandled is then reported as success.
error CVL2Pane::OnSlideStart(int32_t, int32_t)
{
    return kNoErr;
}

error CVL2Pane::OnSlide(int32_t)
{
    return kNoErr;
}

error CVL2Pane::OnSlideDone()
{
    return kNoErr;
}

int32_t CVL2Pane::HasContent()
{
    return 1;
}

// An override that returns kErrHandled takes over the showing: Show stops with 0 and leaves the
// modal count raised. Another non-zero result makes Show give the count back and return it.
error CVL2Pane::OnShowing(int32_t, int32_t, int64_t)
{
    return kNoErr;
}

error CVL2Pane::OnHiding(int32_t, int32_t, int64_t)
{
    return kNoErr;
}

// Without a transition a non-zero result keeps OnHideComplete from being called. With one, this
// runs as the transition starts and OnHideComplete still follows at its end.
error CVL2Pane::OnHideResult(int64_t)
{
    return kNoErr;
}

error CVL2Pane::OnHideComplete()
{
    return kNoErr;
}

error CVL2Pane::OnShowComplete()
{
    return kNoErr;
}

error CVL2Pane::SetPosition(fCPoint, int32_t)
{
    return kNoErr;
}

bool CVL2Pane::KeepInside(int32_t update)
{
    // A sliding pane is exempt because its place is given by its two state positions.
    if (!mKeepInside || mStatePosition0 != mStatePosition1)
        return false;
    return PanePlacement::KeepWidgetInside(mRootWidget, update);
}

bool CVL2Pane::IsVisible() const
{
    return mRootWidget && mRootWidget->IsVisible();
}

void CVL2Pane::LeaveModalCount()
{
    // The menus return only when the last modal pane has gone: with two open, closing one leaves a
    // count of 1 and they stay off.
    if (PaneHost::ChangeModalCount(-1) <= 0)
        PaneHost::SetOSMenusEnabled(1);
}

void CVL2Pane::ShowRootNow(int32_t redraw)
{
    mRootWidget->SetVisible(1, redraw);
    if (mModal) {
        if (CBackdrop* backdrop = PaneHost::Backdrop())
            backdrop->PushModal(mRootWidget);
    }
}

error CVL2Pane::Show(int32_t animate, int32_t redraw, int64_t arg, fCCmdTarget* newOwner)
{
    if (!mRootWidget)
        return kErrHandled;
    // Leaving here for a visible pane keeps a repeated Show from raising the modal count twice.
    if (mRootWidget->IsVisible())
        return kNoErr;
    if (newOwner)
        mOwner = newOwner;
    if (!PaneHost::TransitionsEnabled())
        animate = 0;
    if (mModal) {
        PaneHost::ChangeModalCount(1);
        PaneHost::SetOSMenusEnabled(0);
    }
    if (error err = OnShowing(0, redraw, arg)) {
        if (err == kErrHandled)
            return kNoErr;
        // The pane did not appear: it must not keep the menus disabled.
        if (mModal)
            LeaveModalCount();
        return err;
    }
    KeepInside(0);
    mRootWidget->BringToFront(0);
    // When no transition can be started the pane appears at once instead. Otherwise
    // TransitionHeartbeat makes the root visible, pushes it as modal and calls OnShowComplete.
    if (animate && StartTransition(1))
        return kNoErr;
    ShowRootNow(redraw);
    return OnShowComplete();
}

error CVL2Pane::Hide(int32_t animate, int32_t redraw, int64_t arg)
{
    if (!mRootWidget)
        return kErrHandled;
    if (!mRootWidget->IsVisible())
        return kNoErr;
    if (!PaneHost::TransitionsEnabled())
        animate = 0;
    // Matches the raise in Show, and happens before OnHiding, so the count is lowered even when
    // that hook stops the hiding.
    if (mModal)
        LeaveModalCount();
    SendToDocumentTarget(kMsgPaneHidden, this, 0);
    if (error err = OnHiding(animate, redraw, arg))
        return err == kErrHandled ? kNoErr : err;
    if (mModal) {
        if (CBackdrop* backdrop = PaneHost::Backdrop()) {
            // Whatever was pushed above the root is popped along with it, so no modal widget
            // opened over the pane outlives it on the stack.
            while (CWidget* top = backdrop->GetTopModal()) {
                backdrop->PopModal();
                if (top == mRootWidget)
                    break;
            }
        }
    }
    if (animate && StartTransition(0)) {
        // The transition already holds the captured picture, so the root can vanish now; capturing
        // after this line would take a hidden widget.
        mRootWidget->SetVisible(0, 0);
        error result = OnHideResult(arg);
        return result == kErrCompleted ? kNoErr : result;
    }
    mRootWidget->SetVisible(0, redraw);
    if (error result = OnHideResult(arg))
        return result == kErrCompleted ? kNoErr : result;
    return OnHideComplete();
}

// False means that nothing was left running and the caller must switch the root's visibility
// itself.
bool CVL2Pane::StartTransition(int32_t showing)
{
    CBackdrop* backdrop = PaneHost::Backdrop();
    if (!backdrop)
        return false;
    CBlitLock hold(backdrop);
    auto* transition = new CTransitionWidget;
    if (!transition)
        return false;
    transition->SetKeyDownProc(SwallowKey, nullptr);
    if (backdrop->AddChild(transition, 0) != kNoErr) {
        RemoveTransition(backdrop, transition);
        return false;
    }
    // Over the root's area in the backdrop's coordinates, with a margin all round.
    fCRect area = mRootWidget->GetRect();
    if (CWidget* parent = mRootWidget->GetParent())
        parent->LocalToRoot(area);
    WidgetLayoutInfo& layout = transition->GetLayoutInfo();
    layout = WidgetLayoutInfo{};
    // A root at (100, 50) of 200 by 80 gives a transition at (70, 20) of 260 by 140.
    layout.x = float(area.left - kTransitionMargin);
    layout.y = float(area.top - kTransitionMargin);
    layout.width = float(area.Width() + 2 * kTransitionMargin);
    layout.height = float(area.Height() + 2 * kTransitionMargin);
    transition->RecalcLayout(0);
    // Hiding always fades; mTransitionStyle only matters for showing, where a value other than 0
    // or 1 sets no proc.
    if (!showing)
        transition->SetTransitionProc(CTransitionWidget::TransitionFade, nullptr);
    else if (mTransitionStyle == 0)
        transition->SetTransitionProc(CTransitionWidget::TransitionDissolve, nullptr);
    else if (mTransitionStyle == 1)
        transition->SetTransitionProc(CTransitionWidget::TransitionSpin, nullptr);
    if (transition->CaptureWidget(mRootWidget, 0) != kNoErr) {
        RemoveTransition(backdrop, transition);
        return false;
    }
    // Progress 0 stands for the root fully shown and 1 for fully gone, so showing runs from 1 to 0
    // and hiding from 0 to 1. The pane's times are in seconds: 0.25 gives a track of 250 ms.
    const float from = showing ? 1.0f : 0.0f;
    const float time = showing ? mShowTime : mHideTime;
    auto* track = new CTimeTrack(from, 1.0f - from, time * 1000.0f, 0.0f, kTrackOnce, 1);
    if (!track) {
        RemoveTransition(backdrop, transition);
        return false;
    }
    transition->SetProgress(from, 0);
    transition->SetVisible(1, 1);
    transition->SetUserData(0, showing);
    transition->SetUserObject(0, track);
    if (mModal)
        backdrop->PushModalPassHeartbeat(transition);
    // Set after the direction and the track are stored, because the heartbeat reads both from the
    // transition's slot 0.
    transition->SetHeartbeatProc(TransitionHeartbeat, this);
    return true;
}

error CVL2Pane::TransitionHeartbeat(void* user, CWidget* widget)
{
    auto* pane = static_cast<CVL2Pane*>(user);
    auto* transition = dynamic_cast<CTransitionWidget*>(widget);
    auto* track = transition ? dynamic_cast<CTimeTrack*>(transition->GetUserObject(0)) : nullptr;
    if (!pane || !track)
        return kNoErr;
    const int32_t showing = transition->GetUserData(0);
    // A track that has stopped yields its end value, so the test below is sure to see the finish.
    const float value = track->mRunning ? track->Evaluate() : track->mEnd;
    transition->SetProgress(value, 1);
    if (showing ? value > 0.0f : value < 1.0f)
        return kNoErr;

    transition->SetTransitionProc(nullptr, nullptr);
    CBackdrop* backdrop = PaneHost::Backdrop();
    if (pane->mModal && backdrop && backdrop->GetTopModal() == transition)
        backdrop->PopModal();
    // The transition may be deleted here, so the direction was read beforehand and neither the
    // widget nor its track may be used from here on.
    RemoveTransition(backdrop, transition);
    if (CWidget* root = pane->mRootWidget) {
        root->SetVisible(showing, 0);
        root->Invalidate(1);
        if (showing && pane->mModal && backdrop)
            backdrop->PushModal(root);
    }
    return showing ? pane->OnShowComplete() : pane->OnHideComplete();
}

error CVL2Pane::HeartbeatHandler(void* user, CWidget* widget)
{
    auto* pane = static_cast<CVL2Pane*>(user);
    if (pane && pane->mModal && widget && widget->IsVisible()) {
        if (CVL2CursorManager* cursors = PaneHost::CursorManager())
            cursors->UpdateCursor(widget, nullptr, 0);
    }
    // The cursor follows the mouse, whose moves wake the loop.
    CTickDue::Idle();
    return kNoErr;
}

error CVL2Pane::SetSlideState(int32_t state, int32_t animate)
{
    // Stored before the hook runs, so the new state stands even when OnSlideStart stops the slide.
    mSlideState = state;
    if (error err = OnSlideStart(state, animate))
        return err == kErrHandled ? kNoErr : err;
    CTimeStep* animators[2] = {Animator(mRootWidget, 0), Animator(mRootWidget, 1)};
    if (!animators[0] && !animators[1])
        return kNoErr;
    OnSlide(state);
    const fCRPoint& target = StatePosition(state);
    for (uint32_t axis = 0; axis < 2; ++axis) {
        CTimeStep* animator = animators[axis];
        if (!animator)
            continue;
        const float to = Axis(target, axis);
        animator->mTarget = to;
        // An animated slide starts from where the root is now, so reversing halfway or starting
        // from a nudged position causes no jump. Without animation the start is the target and the
        // layout is written directly.
        animator->mStartValue = animate ? LayoutAxis(mRootWidget, axis) : to;
        animator->mCurrent = animator->mStartValue;
        animator->mTimer.Reset();
        animator->mRunning = 1;
        if (!animate)
            LayoutAxis(mRootWidget, axis) = to;
    }
    if (!animate)
        mRootWidget->RecalcLayout(0);
    return kNoErr;
}

error CVL2Pane::SlideHeartbeat(void* user, CWidget* widget)
{
    HeartbeatHandler(user, widget);
    if (!widget)
        return kNoErr;
    int32_t animated = 0, moved = 0, landed = 0;
    for (uint32_t axis = 0; axis < 2; ++axis) {
        CTimeStep* animator = Animator(widget, axis);
        if (!animator)
            continue;
        ++animated;
        const float value = animator->mRunning ? animator->Evaluate() : animator->mCurrent;
        if (animator->mRunning || value != LayoutAxis(widget, axis))
            CTickDue::Now();
        float& coordinate = LayoutAxis(widget, axis);
        if (value == coordinate)
            continue;
        coordinate = value;
        ++moved;
        if (value == animator->mTarget)
            ++landed;
    }
    // A heartbeat without movement ends here, so a pane at rest does not report OnSlideDone again
    // and again.
    if (!moved)
        return kNoErr;
    // Arrival counts only when every animated axis lands in this very heartbeat.
    if (moved == animated && landed == animated) {
        // With one sliding axis the three counts are 1, 1 and 1 on the step that reaches the
        // target.
        if (auto* pane = static_cast<CVL2Pane*>(user))
            pane->OnSlideDone();
    }
    return widget->RecalcLayout(1);
}

error CVL2Pane::SlideHandleDown(void* user, CWidget* widget, CWidget*& out, fCPoint&)
{
    out = widget;
    auto* pane = static_cast<CVL2Pane*>(user);
    if (!pane || !widget)
        return kNoErr;
    pane->PressNudge();
    CBackdrop* backdrop = PaneHost::Backdrop();
    // The handle is modal while the button is held, and the loop below runs the program's ticks
    // until the release. Only a push that succeeded is popped, or another widget's entry would be
    // lost.
    const bool pushed = backdrop && backdrop->PushModal(widget) == kNoErr;
    CViewInputState& input = PaneHost::Input();
    while (input.IsButtonDown())
        input.RunOneTick();
    if (pushed)
        backdrop->PopModal();
    fCPoint at = input.GetMousePosition();
    // The handle's rectangle is in its parent's coordinates, so the mouse position has to be
    // brought there before the comparison.
    if (CWidget* parent = widget->GetParent())
        parent->ScreenToLocal(at);
    fCRect area = widget->GetRect();
    // A handle from 10 to 30 takes a release from 6 to 34.
    area.left -= kHandleSlop;
    area.top -= kHandleSlop;
    area.right += kHandleSlop;
    area.bottom += kHandleSlop;
    // A release on the handle switches between states 0 and 1 and slides on from the nudged place;
    // a release elsewhere cancels and puts the root back.
    if (area.Contains(at))
        return pane->SetSlideState(1 - pane->mSlideState, 1);
    return pane->ReleaseNudge();
}
