/*
 * Ties a control's behaviour to a widget it does not own and carries events to the owner. Attach
 * stores the owner, widget and id, then calls the derived class's Create, which installs callbacks
 * and records them with NoteInstalled for the destructor. Presses run through TrackPress, which
 * waits in a nested loop for the release, and reports leave through SendToOwner. The static
 * helpers at the end work on the fade animator kept in a widget's user object 0. The virtual
 * methods here are neutral defaults for classes that lack the feature.
 */
#include "panes/CVL2Control.h"

#include "Fennik/Core/CTimeStep.h"
#include "Fennik/Files/fCResourceServices.h"
#include "Fennik/Files/fCStringTable.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "Fennik/Widgets/CTxWidget.h"
#include "Fennik/Widgets/CWidget.h"
#include "painting/view/CViewInputState.h"
#include "panes/CPaneHost.h"
#include "panes/CVL2Pane.h"

CVL2Control::~CVL2Control()
{
    // Null when Attach was not called or refused its arguments; no callback was installed then.
    if (!mWidget)
        return;
    for (int32_t index = 0; index < kWidgetProcCount; ++index) {
        // Callbacks without a recorded bit are left alone, since this control did not claim them.
        // A proc kind that a new control installs needs a case below as well as its NoteInstalled
        // call.
        if (!(mInstalled & (1u << index)))
            continue;
        switch (index) {
        case eLButtonDownProc:
            mWidget->SetLButtonDownProc(nullptr, nullptr);
            break;
        case eRButtonDownProc:
            mWidget->SetRButtonDownProc(nullptr, nullptr);
            break;
        case eHeartbeatProc:
            mWidget->SetHeartbeatProc(nullptr, nullptr);
            break;
        case eMouseMoveProc:
            mWidget->SetMouseMoveProc(nullptr, nullptr);
            break;
        case eKeyDownProc:
            mWidget->SetKeyDownProc(nullptr, nullptr);
            break;
        case eMessageProc:
            mWidget->SetMessageProc(nullptr, nullptr);
            break;
        default:
            break;
        }
    }
}

error CVL2Control::Attach(CWidget* widget, fCCmdTarget* owner, const void* setup, int32_t id)
{
    if (!widget || !owner)
        return kErrResourceNotFound;
    // All three are stored before Create, which works on mWidget. They stay set when Create fails,
    // so the destructor can still undo a partial set-up.
    mOwner = owner;
    mWidget = widget;
    mID = id == -1 ? widget->GetID() : id;
    return Create(setup);
}

error CVL2Control::ProcessMessage(MessageID id, void* sender, int64_t arg, int32_t flag)
{
    error result = HandleMessage(id, sender, arg, flag);
    return result == kErrHandled ? kNoErr : result;
}

error CVL2Control::Create(const void*)
{
    return kNoErr;
}

error CVL2Control::BuildImages(int32_t)
{
    return kNoErr;
}

error CVL2Control::ResetState()
{
    return kNoErr;
}

error CVL2Control::Refresh(int32_t)
{
    return kNoErr;
}

error CVL2Control::SetHighlight(int32_t, int32_t, int32_t)
{
    return kNoErr;
}

error CVL2Control::ClearHighlight()
{
    return kNoErr;
}

error CVL2Control::SetEnabled(int32_t, int32_t, int32_t)
{
    return kNoErr;
}

int32_t CVL2Control::IsEnabled()
{
    // A control without a disabled state counts as enabled.
    return 1;
}

error CVL2Control::HandleMessage(MessageID, void*, int64_t, int32_t)
{
    return kNoErr;
}

bool CVL2Control::LabelText(uint32_t stringID, fCString& text)
{
    fCStringTable* table = gResources ? gResources->GetStringTable() : nullptr;
    if (!table)
        return false;
    fCString found = table->GetString(stringID, 0);
    // The length is tested before the two characters are read. On failure the caller's text is
    // left as it was.
    if (found.IsEmpty() || (found.GetLength() >= 2 && found[0] == u'%' && found[1] == u'%'))
        return false;
    text = found;
    return true;
}

bool CVL2Control::SetLabelText(CWidget* label, uint32_t stringID)
{
    auto* text = dynamic_cast<CTxWidget*>(label);
    fCString found;
    if (!text || !LabelText(stringID, found))
        return false;
    return text->SetString(found, 1, 1) == kNoErr;
}

error CVL2Control::SendToOwner(MessageID id, int64_t arg)
{
    if (!mOwner)
        return kNoErr;
    if (auto* pane = dynamic_cast<CVL2Pane*>(mOwner))
        return pane->ProcessMessage(id, this, arg, 1);
    if (auto* control = dynamic_cast<CVL2Control*>(mOwner))
        return control->ProcessMessage(id, this, arg, 1);
    return mOwner->HandleMessage(id, this, arg, 1);
}

error CVL2Control::TrackPress(CWidget*& out, const fCPoint& point, MessageID pressed, MessageID clicked,
                              bool* wasClick)
{
    // Cleared first, so that every early return reads as no click.
    if (wasClick)
        *wasClick = false;
    CWidget* widget = mWidget;
    out = widget;
    if (!widget)
        return kNoErr;
    if (pressed) {
        // The owner gets a pointer to a copy; changing it does not alter the caller's point.
        fCPoint at = point;
        if (SendToOwner(pressed, MessageArg(&at)) == kErrHandled)
            return kNoErr;
    }
    CBackdrop* backdrop = PaneHost::Backdrop();
    // Remembered so that PopModal matches a push that succeeded and does not remove another entry.
    const bool pushed = backdrop && backdrop->PushModal(widget) == kNoErr;
    CViewInputState& input = PaneHost::Input();
    // The ticks keep the application running while this call waits, so heartbeats and messages can
    // be handled before it returns. The secondary button being down ends the wait at once.
    while (input.IsButtonDown() && !input.IsSecondaryButtonDown())
        input.RunOneTick();
    if (pushed)
        backdrop->PopModal();
    // Letting go away from the widget cancels the click without an error.
    if (PaneHost::WidgetUnderPointer() != widget)
        return kNoErr;
    if (wasClick)
        *wasClick = true;
    // Read after the wait, so this is the point of release and not that of the press.
    fCPoint at = input.GetMousePosition();
    widget->ScreenToLocal(at);
    return clicked ? SendToOwner(clicked, MessageArg(&at)) : kNoErr;
}

CTimeStep* CVL2Control::FadeAnimator(CWidget* widget)
{
    return widget ? dynamic_cast<CTimeStep*>(widget->GetUserObject(0)) : nullptr;
}

// A fade turned back at 220 on its way to 240 starts again from 220, so the look does not jump.
void CVL2Control::Retarget(CTimeStep* animator, float value)
{
    animator->mTarget = value;
    animator->mStartValue = animator->mCurrent;
    animator->mTimer.Reset();
    animator->mRunning = 1;
}

void CVL2Control::Pin(CTimeStep* animator, float value)
{
    // With current, start and target equal there is no distance left to fade.
    animator->mCurrent = value;
    animator->mStartValue = value;
    animator->mTarget = value;
    animator->mTimer.Reset();
    animator->mRunning = 1;
}

float CVL2Control::FadeValue(CTimeStep* animator)
{
    // A stopped animator answers with the last value it held.
    return animator->mRunning ? animator->Evaluate() : animator->mCurrent;
}

int32_t CVL2Control::RoundHalfAway(float value)
{
    // The cast cuts toward zero, so half is added on the value's own side: 239.5 gives 240, 239.4
    // gives 239 and -2.5 gives -3.
    return value > 0.0f ? int32_t(value + 0.5f) : int32_t(value - 0.5f);
}
