/*
 * Makes a layout widget act as a push button and fades its opacity under the pointer. Create reads
 * the widget's event mask and opacity to decide which callbacks to install. The button-down procs
 * hand the press to TrackPress, while the heartbeat compares the pointer with the fade's target
 * and moves the opacity. The animator in the widget's user object 0 is shared by the heartbeat and
 * the highlight calls, and without it those calls do nothing. A nonzero mHighlightState stops the
 * heartbeat from following the pointer.
 */
#include "panes/CVL2Button.h"

#include "Fennik/Core/CTickDue.h"
#include "Fennik/Core/CTimeStep.h"
#include "Fennik/Widgets/CWidget.h"
#include "panes/CPaneHost.h"

error CVL2Button::Create(const void*)
{
    const uint32_t mask = mWidget->GetEventMask();
    if (mask & kWidgetEventLButton) {
        mWidget->SetLButtonDownProc(OnLButtonDown, this);
        NoteInstalled(eLButtonDownProc);
    }
    if (mask & kWidgetEventRButton) {
        mWidget->SetRButtonDownProc(OnRButtonDown, this);
        NoteInstalled(eRButtonDownProc);
    }
    const int32_t opacity = mWidget->GetOpacity();
    // A layout opacity of 200 becomes the idle look, with 40 units to fade up to 240. At 255 no
    // animator is made.
    if (opacity <= 254) {
        mIdleOpacity = float(opacity);
        auto* animator = new CTimeStep(mIdleOpacity, mIdleOpacity, mFadeStepTime, 1.0f, 1);
        if (!animator)
            return kNoErr;
        animator->mMode = kEaseLinear;
        mWidget->SetUserObject(0, animator);
        mWidget->SetHeartbeatProc(OnHeartbeat, this);
        NoteInstalled(eHeartbeatProc);
    }
    return kNoErr;
}

error CVL2Button::OnLButtonDown(void* user, CWidget*, CWidget*& out, fCPoint& point)
{
    auto* button = static_cast<CVL2Button*>(user);
    return button ? button->TrackPress(out, point, kMsgControlPressed, kMsgControlClicked) : kNoErr;
}

error CVL2Button::OnRButtonDown(void* user, CWidget*, CWidget*& out, fCPoint& point)
{
    auto* button = static_cast<CVL2Button*>(user);
    return button ? button->TrackPress(out, point, kMsgControlRightPressed, kMsgControlRightClicked) : kNoErr;
}

error CVL2Button::OnHeartbeat(void* user, CWidget*)
{
    auto* button = static_cast<CVL2Button*>(user);
    CTimeStep* animator = button ? FadeAnimator(button->mWidget) : nullptr;
    if (!animator) {
        CTickDue::Idle();
        return kNoErr;
    }
    // The animator's target also remembers which side the pointer was on. It differs just once per
    // crossing, so entering and leaving are each reported once, not at every heartbeat. When idle
    // and highlight opacity are equal, neither is reported.
    if (button->mHighlightState == 0) {
        const bool under = PaneHost::WidgetUnderPointer() == button->mWidget;
        if (button->mHoverEnabled && under) {
            if (animator->mTarget != button->mHighlightOpacity) {
                Retarget(animator, button->mHighlightOpacity);
                button->SendToOwner(kMsgPointerEntered, 0);
            }
        } else if (!under && animator->mTarget != button->mIdleOpacity) {
            Retarget(animator, button->mIdleOpacity);
            button->SendToOwner(kMsgPointerLeft, 0);
        }
    }
    button->ShowFade(1);
    // The hover follows the mouse, whose moves wake the loop; the fade animates.
    CTickDue::NowIf(animator->mRunning);
    return kNoErr;
}

void CVL2Button::ShowFade(int32_t update)
{
    CTimeStep* animator = FadeAnimator(mWidget);
    if (!animator)
        return;
    const int32_t opacity = RoundHalfAway(FadeValue(animator));
    if (opacity != mWidget->GetOpacity())
        mWidget->SetOpacity(opacity, update);
}

error CVL2Button::SetHighlight(int32_t on, int32_t redraw, int32_t update)
{
    CTimeStep* animator = FadeAnimator(mWidget);
    if (!animator)
        return kNoErr;
    mHighlightState = on ? 1 : 2;
    Pin(animator, on ? mHighlightOpacity : mIdleOpacity);
    // Without redraw the widget keeps its old opacity until the next heartbeat's ShowFade.
    if (redraw)
        mWidget->SetOpacity(RoundHalfAway(animator->mCurrent), update);
    return kNoErr;
}

error CVL2Button::ClearHighlight()
{
    if (FadeAnimator(mWidget))
        mHighlightState = 0;
    return kNoErr;
}

error CVL2Button::ResetState()
{
    CTimeStep* animator = FadeAnimator(mWidget);
    if (!animator)
        return kNoErr;
    mHighlightState = 0;
    Pin(animator, mIdleOpacity);
    mWidget->SetOpacity(RoundHalfAway(mIdleOpacity), 0);
    return kNoErr;
}

error CVL2Button::SetEnabled(int32_t enabled, int32_t redraw, int32_t update)
{
    // Asking for the present state changes nothing, so a second disable does not pin the look
    // again.
    if (!mWidget || (enabled != 0) == (IsEnabled() != 0))
        return kNoErr;
    mWidget->SetActive(enabled ? 1 : 0);
    if (enabled)
        ClearHighlight();
    else
        SetHighlight(0, redraw, 0);
    if (update)
        mWidget->Update();
    return kNoErr;
}

int32_t CVL2Button::IsEnabled()
{
    return mWidget ? mWidget->IsActive() : 0;
}

CVL2Control* AttachButton(fCArray<CVL2Control*>& controls, CWidget* widget, fCCmdTarget* owner,
                          float highlight)
{
    if (!widget)
        return nullptr;
    auto* button = new CVL2Button;
    if (!button)
        return nullptr;
    button->SetHighlightOpacity(highlight);
    // The button joins the list only after a successful Attach. On failure its destructor takes
    // the installed callbacks off the widget again.
    if (button->Attach(widget, owner, nullptr, -1) != kNoErr || controls.Add(button) != kNoErr) {
        delete button;
        return nullptr;
    }
    return button;
}
