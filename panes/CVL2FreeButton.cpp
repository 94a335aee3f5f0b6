/*
 * Draws image buttons that fade between a normal and a hover look as the pointer comes and goes.
 * InstallFade hooks the callbacks and the animator to the bound widget, BuildLooks gives it the
 * two images, and OnHeartbeat then moves the blend. mHighlightState decides who steers it: at 0
 * the pointer does, at 1 or 2 SetHighlight holds the look, as it does for a disabled button. The
 * looks are made at the widget's size, so a button that changes width has to build them again.
 */
#include "panes/CVL2FreeButton.h"

#include <algorithm>
#include <memory>

#include "Fennik/Core/CTickDue.h"
#include "Fennik/Core/CTimeStep.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Images/ImageUtilities.h"
#include "Fennik/Images/fCImageList.h"
#include "Fennik/Widgets/CImWidget.h"
#include "Fennik/Widgets/CTxWidget.h"
#include "panes/CPaneHost.h"

namespace {

// The blend as user word 7 keeps it.
int32_t BlendWord(float value)
{
    // Example: a blend of 0.5 becomes 32500 and 1.0 becomes 65000; any fraction is cut off.
    return int32_t(uint32_t(value * 65000.0f));
}

} // namespace

// ---- the shared cross-fade ---------------------------------------------------------

CImWidget* CVL2ImageFadeControl::ImageWidget() const
{
    return dynamic_cast<CImWidget*>(mWidget);
}

void CVL2ImageFadeControl::InstallFade()
{
    mWidget->SetLButtonDownProc(OnLButtonDown, this);
    NoteInstalled(eLButtonDownProc);
    mIdleValue = 0.0f;
    // A step of 0.1 takes the blend from 0 to 1 in ten steps of mFadeStepTime each.
    auto* animator = new CTimeStep(0.0f, 0.0f, mFadeStepTime, 0.1f, 1);
    animator->mMode = kEaseLinear;
    mWidget->SetUserObject(0, animator);
    mWidget->SetHeartbeatProc(OnHeartbeat, this);
    NoteInstalled(eHeartbeatProc);
}

void CVL2ImageFadeControl::ShowBlend(float value, int32_t rebuild, int32_t update)
{
    if (CImWidget* image = ImageWidget())
        image->ShowImageBlend(0, 1, value, rebuild, update);
}

error CVL2ImageFadeControl::BuildLooks(int32_t normalID, int32_t hoverID, bool stretch, int32_t redraw)
{
    CImWidget* widget = ImageWidget();
    if (!widget)
        return kErrResourceNotFound;
    CImage* sources[2] = {CImage::CreateFromRes(normalID), CImage::CreateFromRes(hoverID)};
    if (!sources[0] || !sources[1])
        return kErrResourceNotFound;
    // Both looks are finished in a private list first, so a failure while making them leaves the
    // widget's present looks alone.
    std::unique_ptr<fCImageList> list(new fCImageList(1));
    for (CImage* source : sources) {
        std::unique_ptr<CImage> look(new CImage(widget->Width(), widget->Height()));
        if (!look->IsAllocated())
            return kErrObjectCreation;
        {
            // A copied look smaller than the widget leaves the rest clear.
            CImNav clear(look.get(), nullptr);
            if (!clear.IsLocked())
                return kErrObjectCreation;
            clear.Fill(CPixel(0));
        }
        if (error err =
                stretch ? StretchImage3Slice(look.get(), source, 1, 1) : CopyImage(look.get(), source))
            return err;
        if (list->AddImage(look.get()) != kNoErr)
            return kErrObjectCreation;
        // The list holds the look once AddImage has succeeded; before that the unique_ptr frees it
        // on an early return.
        look.release();
    }
    if (error err = widget->SetImageList(list.release()))
        return err;
    if (error err = widget->ShowImageBlend(0, 1, 0.0f, 1, 0))
        return err;
    // Matches the blend of 0 just shown. If the pointer rests on the button with the animator at
    // 1.0, the next heartbeat sees 65000 against 0 and brings the hover look back.
    widget->SetUserData(7, 0);
    if (redraw)
        widget->Update();
    return kNoErr;
}

error CVL2ImageFadeControl::OnLButtonDown(void* user, CWidget*, CWidget*& out, fCPoint& point)
{
    auto* control = static_cast<CVL2ImageFadeControl*>(user);
    return control ? control->TrackPress(out, point, kMsgControlPressed, kMsgControlClicked) : kNoErr;
}

error CVL2ImageFadeControl::OnHeartbeat(void* user, CWidget*)
{
    auto* control = static_cast<CVL2ImageFadeControl*>(user);
    CTimeStep* animator = control ? FadeAnimator(control->mWidget) : nullptr;
    if (!animator) {
        CTickDue::Idle();
        return kNoErr;
    }
    CWidget* widget = control->mWidget;
    if (control->mHighlightState == 0) {
        const bool under = PaneHost::WidgetUnderPointer() == widget;
        // The owner is told only when the target changes, so one visit of the pointer sends one
        // message however many heartbeats it lasts.
        if (under && animator->mTarget != control->mHighlightValue) {
            Retarget(animator, control->mHighlightValue);
            control->SendToOwner(kMsgPointerEntered, 0);
        } else if (!under && animator->mTarget != control->mIdleValue) {
            Retarget(animator, control->mIdleValue);
        }
    }
    const float value = FadeValue(animator);
    const int32_t word = BlendWord(value);
    if (word != widget->GetUserData(7)) {
        // Each step reaches the screen at once, as the push button's fade does.
        control->ShowBlend(value, 0, 1);
        if (control->mHighlightState == 0)
            widget->SetUserData(7, word);
    }
    CTickDue::NowIf(animator->mRunning);
    return kNoErr;
}

error CVL2ImageFadeControl::SetHighlight(int32_t on, int32_t redraw, int32_t update)
{
    CTimeStep* animator = FadeAnimator(mWidget);
    if (!animator)
        return kNoErr;
    // Passing 0 does not release the button: 1 holds the hover look and 2 the normal one, both
    // against the pointer, until ClearHighlight or ResetState. Pin jumps there without a fade.
    mHighlightState = on ? 1 : 2;
    Pin(animator, on ? mHighlightValue : mIdleValue);
    if (redraw)
        ShowBlend(animator->mCurrent, 0, update);
    return kNoErr;
}

error CVL2ImageFadeControl::ClearHighlight()
{
    // Only the hold ends here; the picture moves at the next heartbeat, which fades toward the
    // pointer's present state.
    if (FadeAnimator(mWidget))
        mHighlightState = 0;
    return kNoErr;
}

error CVL2ImageFadeControl::ResetState()
{
    CTimeStep* animator = FadeAnimator(mWidget);
    if (!animator)
        return kNoErr;
    mHighlightState = 0;
    // Animator, picture and word return to the normal look together, so the next heartbeat has
    // nothing to redraw unless the pointer is on the button.
    Pin(animator, mIdleValue);
    ShowBlend(0.0f, 0, 0);
    mWidget->SetUserData(7, 0);
    return kNoErr;
}

error CVL2ImageFadeControl::SetEnabled(int32_t enabled, int32_t redraw, int32_t update)
{
    if (!mWidget || (enabled != 0) == (IsEnabled() != 0))
        return kNoErr;
    mWidget->SetActive(enabled ? 1 : 0);
    if (enabled) {
        mWidget->SetOpacity(255, 0);
        ClearHighlight();
    } else {
        mWidget->SetOpacity(128, 0);
        // Holding the normal look keeps the pointer from fading a disabled button; enabling must
        // therefore clear the hold.
        SetHighlight(0, redraw, 0);
    }
    if (update)
        mWidget->Update();
    return kNoErr;
}

int32_t CVL2ImageFadeControl::IsEnabled()
{
    return mWidget ? mWidget->IsActive() : 0;
}

// ---- the free button ---------------------------------------------------------------

error CVL2FreeButton::Create(const void* setup)
{
    if (setup) {
        const auto* record = static_cast<const sFreeButtonSetup*>(setup);
        mNormalImageID = record->normalImageID;
        mHoverImageID = record->hoverImageID;
    }
    InstallFade();
    // The label is set and fitted before the looks are built, because fitting can widen the button
    // and the looks take its width.
    if (CWidget* label = mWidget->FindWidgetByID(kFreeButtonLabelID)) {
        SetLabelText(label, uint32_t(mWidget->GetID()));
        FitLabel(label);
    }
    return BuildImages(0);
}

// Example: a label 95 wide needs 115, so a button 100 wide grows to 115 and true is returned; one
// of 140 keeps its width and returns false.
bool CVL2FreeButton::FitLabel(CWidget* label)
{
    const int32_t width = std::max(label->Width() + 20, mWidget->Width());
    if (width == mWidget->Width())
        return false;
    mWidget->SetWidth(width, 0);
    return true;
}

error CVL2FreeButton::BuildImages(int32_t redraw)
{
    return BuildLooks(mNormalImageID, mHoverImageID, true, redraw);
}

error CVL2FreeButton::SetLabel(const fCString& text, int32_t redraw)
{
    if (!mWidget)
        return kErrBadParam;
    auto* label = dynamic_cast<CTxWidget*>(mWidget->FindWidgetByID(kFreeButtonLabelID));
    if (!label)
        return kErrResourceNotFound;
    if (error err = label->SetString(text, 1, 1))
        return err;
    // Only a widened button needs new looks; otherwise the present ones still match its size.
    if (FitLabel(label))
        BuildImages(0);
    if (redraw)
        mWidget->Update();
    return kNoErr;
}

// ---- the round button --------------------------------------------------------------

error CVL2FreeRound::Create(const void*)
{
    InstallFade();
    return BuildImages(0);
}

error CVL2FreeRound::BuildImages(int32_t redraw)
{
    return BuildLooks(kFreeRoundNormalImageID, kFreeRoundHoverImageID, false, redraw);
}
