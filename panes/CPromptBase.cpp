/*
 * Gives modal prompts their shared background, button tracking, hover fades and sounds. A derived
 * prompt first calls SetupButtons, whose order of ids fixes the index that GetButton, GetHighlight
 * and PrepareHighlight all use. From then on the heartbeat proc reads the button's fade animator
 * and copies its value to the root effect of the same index. A press goes through ButtonDown to
 * Hide, which carries the button's id. The animators hang on the buttons while the effects belong
 * to the root, so ResetHighlights has to clear both.
 */
#include "panes/CPromptBase.h"

#include "Fennik/Core/CTimeStep.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Images/ImageUtilities.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "Fennik/Widgets/CImWidget.h"
#include "Fennik/Widgets/CWidgetEffectGradient.h"
#include "painting/view/CViewInputState.h"
#include "panes/CPaneHost.h"
#include "panes/CVL2Control.h"

namespace {

// Milliseconds a step of the hover fade, toward the highlight and back.
constexpr float kFadeInPeriod = 2.6f;
constexpr float kFadeOutPeriod = 3.6f;

} // namespace

CWidget* CPromptBase::GetButton(int32_t index) const
{
    return index >= 0 && index < mButtonCount ? mButtons[index] : nullptr;
}

// The highlights sit over the root's background and under its texts (layer 1).
CWidgetEffectBase* CPromptBase::GetHighlight(int32_t index) const
{
    // Effect entries for buttons start at 1: button 0 uses entry 1, button 2 uses entry 3.
    return mRootWidget ? mRootWidget->GetEffectLayer1(uint32_t(index + 1)) : nullptr;
}

// The count grows only once a button is fully wired, so after an error it covers just the buttons
// before the failing one. A fourth id gives kErrBadParam.
error CPromptBase::SetupButtons(std::initializer_list<int32_t> ids)
{
    mButtonCount = 0;
    for (int32_t id : ids) {
        if (mButtonCount == kMaxButtons)
            return kErrBadParam;
        CWidget* button = mRootWidget ? mRootWidget->FindWidgetByID(id) : nullptr;
        if (!button)
            return kErrResourceNotFound;
        auto* animator = new CTimeStep(0.0f, 0.0f, 1.0f, 1.0f, 0);
        if (!animator)
            return kErrObjectCreation;
        animator->mMode = kEaseLinear;
        button->SetUserObject(0, animator);
        button->SetHeartbeatProc(ButtonHeartbeat, this);
        button->SetLButtonDownProc(ButtonDown, this);
        mButtons[mButtonCount++] = button;
    }
    return kNoErr;
}

// With the effect alone set to 0, the next heartbeat would copy the animator's old value back into
// it.
void CPromptBase::ResetHighlights()
{
    for (int32_t i = 0; i < mButtonCount; ++i) {
        if (CTimeStep* animator = CVL2Control::FadeAnimator(mButtons[i]))
            CVL2Control::Pin(animator, 0.0f);
        if (CWidgetEffectBase* highlight = GetHighlight(i))
            highlight->SetOpacity(0, 0);
    }
}

error CPromptBase::DrawBackground(CWidget* widget)
{
    auto* root = dynamic_cast<CImWidget*>(widget);
    CImage* art = CImage::CreateFromRes(kPromptBackgroundID);
    if (!art)
        return kErrObjectCreation;
    // A widget that has no image to draw on is left as it is, without an error.
    if (!root || !root->Image())
        return kNoErr;
    root->Decompress();
    if (error err = StretchImage9Slice(root->Image(), art, 0))
        return err;
    return root->RefreshEffects(0);
}

void CPromptBase::PrepareHighlight(int32_t index, std::initializer_list<fCRect> hidden)
{
    CWidgetEffectBase* highlight = GetHighlight(index);
    if (!highlight)
        return;
    if (auto* gradient = dynamic_cast<CWidgetEffectGradient*>(highlight))
        gradient->mBlendMode = kEffectBlendMultiply;
    mRootWidget->UpdateEffect(highlight, 0);
    // A new size leaves nothing of the former hidden areas.
    highlight->Refresh(0);
    for (const fCRect& rect : hidden)
        highlight->InvalidateRect(rect, 0);
}

void CPromptBase::PlaySound(int32_t sound)
{
    SendToInterfaceTarget(kMsgPlaySound, this, sound);
}

error CPromptBase::ButtonDown(void* user, CWidget* widget, CWidget*& out, fCPoint&)
{
    out = widget;
    auto* prompt = static_cast<CPromptBase*>(user);
    if (!prompt || !widget)
        return kNoErr;
    // Visibility is asked after the tracking, because a key may have hidden the prompt in the
    // meantime and its answer must stay the only one.
    if (!PaneHost::TrackPress(widget) || !prompt->IsVisible())
        return kNoErr;
    prompt->PlaySound(kPromptSoundClicked);
    const int32_t id = widget->GetID();
    return prompt->Hide(prompt->HideAnimatedFor(id), 1, id);
}

error CPromptBase::ButtonHeartbeat(void* user, CWidget* widget)
{
    auto* prompt = static_cast<CPromptBase*>(user);
    CTimeStep* animator = CVL2Control::FadeAnimator(widget);
    if (!prompt || !animator)
        return kNoErr;
    if (PaneHost::WidgetUnderPointer() == widget) {
        // Retargeting only when the target differs lets a running fade go on instead of being set
        // up again at each heartbeat.
        if (animator->mTarget != prompt->mHighlightOpacity) {
            animator->mPeriod = kFadeInPeriod;
            CVL2Control::Retarget(animator, prompt->mHighlightOpacity);
        }
    } else if (animator->mTarget != 0.0f) {
        animator->mPeriod = kFadeOutPeriod;
        CVL2Control::Retarget(animator, 0.0f);
    }
    // The effect takes whole opacities, so it is touched only when the rounded value changes: 41.2
    // followed by 41.4 gives 41 both times.
    const int32_t opacity = CVL2Control::RoundHalfAway(CVL2Control::FadeValue(animator));
    for (int32_t i = 0; i < prompt->mButtonCount; ++i) {
        if (prompt->mButtons[i] != widget)
            continue;
        CWidgetEffectBase* highlight = prompt->GetHighlight(i);
        if (highlight && highlight->GetOpacity() != opacity)
            highlight->SetOpacity(opacity, 1);
    }
    return kNoErr;
}
