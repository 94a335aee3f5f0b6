/*
 * Lets the user sample a colour from a modal pane and sends each sample to the owner at once.
 * Setup prepares the bar and wires the key, press and heartbeat callbacks; OnShowing then records
 * the starting colour, which sampling falls back on away from a patch. The opening drag and the
 * patch presses both report through Post. The bar, the keys and the end of a drag close through
 * Hide, and OnHideResult reads its argument to decide whether the starting colour goes back.
 * mStaysOpen tells a click that leaves the pane open from a drag that closes it.
 */
#include "panes/CVL2FloatingColour.h"

#include <cstdlib>

#include "Fennik/Core/CBlitLock.h"
#include "Fennik/Core/CTickDue.h"
#include "Fennik/Core/CTimeStep.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Images/ImageUtilities.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "Fennik/Widgets/CCoWidget.h"
#include "Fennik/Widgets/CImWidget.h"
#include "Fennik/Widgets/CMaskWidget.h"
#include "Fennik/Widgets/CWidgetEffectGradient.h"
#include "painting/view/CViewInputState.h"
#include "panes/CPaneHost.h"
#include "panes/CPromptBase.h"
#include "panes/CVL2Control.h"

namespace {

constexpr float kBarHighlight = 80.0f;

enum : int32_t
{
    kKeyReturn = 13,
    kKeyEscape = 27,
};

// Each half of the bar has its own animator, kept as user object 0 or 1. A missing bar or an
// object of another type gives null, so callers test the result.
CTimeStep* BarAnimator(CWidget* bar, uint32_t index)
{
    return bar ? dynamic_cast<CTimeStep*>(bar->GetUserObject(index)) : nullptr;
}

} // namespace

CVL2FloatingColour::CVL2FloatingColour()
{
    mResourceID = kFloatingColourResourceID;
    mHandleID = -1;
    mRootKind = FourCC("wdgt");
    mModal = 1;
}

CWidget* CVL2FloatingColour::GetBar() const
{
    return mRootWidget ? mRootWidget->FindWidgetByID(kFloatingBarID) : nullptr;
}

// The highlights sit over the bar's picture (the effects' layer 1, as the prompts').
CWidgetEffectBase* CVL2FloatingColour::GetBarEffect(int32_t entry) const
{
    CWidget* bar = GetBar();
    return bar ? bar->GetEffectLayer1(uint32_t(entry)) : nullptr;
}

bool CVL2FloatingColour::IsPatch(const CWidget* widget)
{
    return widget && widget->GetID() >= kFloatingFirstPatchID && widget->GetID() <= kFloatingLastPatchID;
}

// Stops at the first failure and returns its error, leaving the steps already done in place. A
// missing patch or label is skipped, but the bar must exist, hold an image and have both effects.
error CVL2FloatingColour::Setup()
{
    CImage* art = CImage::CreateFromRes(kPromptBackgroundID);
    if (!art)
        return kErrObjectCreation;
    CWidget* root = mRootWidget;
    if (!root)
        return kErrResourceNotFound;
    root->SetKeyDownProc(OnKeyDown, this);
    for (int32_t id = kFloatingFirstPatchID; id <= kFloatingLastPatchID; ++id)
        if (CWidget* patch = root->FindWidgetByID(id))
            patch->SetLButtonDownProc(OnPatchDown, this);

    auto* bar = dynamic_cast<CImWidget*>(root->FindWidgetByID(kFloatingBarID));
    if (!bar || !bar->Image())
        return kErrResourceNotFound;
    bar->Decompress();
    if (error err = StretchImage9Slice(bar->Image(), art, 1))
        return err;
    bar->Compress();
    bar->RefreshEffects(0);
    bar->SetHeartbeatProc(BarHeartbeat, this);
    bar->SetLButtonDownProc(OnBarDown, this);
    for (uint32_t index = 0; index < 2; ++index) {
        auto* animator = new CTimeStep(0.0f, 0.0f, 2.0f, 1.0f, 0);
        if (!animator)
            return kErrObjectCreation;
        animator->mMode = kEaseLinear;
        // The bar holds the animator once SetUserObject succeeds, and BarAnimator finds it there;
        // after a failure it still belongs to this loop and has to be deleted.
        if (!bar->SetUserObject(index, animator)) {
            delete animator;
            return kErrObjectCreation;
        }
    }
    if (PaneHost::LanguageResourceID() == kLanguageJapanese) {
        for (int32_t id : {kFloatingCancelLabelID, kFloatingConfirmLabelID})
            if (CWidget* label = root->FindWidgetByID(id)) {
                // The labels' layouts centre them vertically, which would ignore a new y:
                // keep the centred top as a plain position and move it from there.
                WidgetLayoutInfo& layout = label->GetLayoutInfo();
                layout.yCentred = 0;
                layout.y = float(label->GetRect().top + 7);
                label->RecalcLayout(0);
            }
    }
    for (int32_t entry = 1; entry <= 2; ++entry) {
        CWidgetEffectBase* effect = GetBarEffect(entry);
        if (!effect)
            return kErrResourceNotFound;
        if (auto* gradient = dynamic_cast<CWidgetEffectGradient*>(effect))
            gradient->mBlendMode = kEffectBlendMultiply;
        bar->UpdateEffect(effect, 0);
        // Integer halving gives an odd pixel to the right side: a bar 101 wide has half 50, so
        // entry 1 covers 0 to 50 and entry 2 covers 50 to 101.
        const int32_t half = bar->Width() / 2;
        effect->InvalidateRect(
            entry == 1 ? fCRect(0, 0, half, bar->Height()) : fCRect(half, 0, bar->Width(), bar->Height()), 0);
    }
    return kNoErr;
}

error CVL2FloatingColour::ResetBar()
{
    CWidget* bar = GetBar();
    for (uint32_t index = 0; index < 2; ++index)
        if (CTimeStep* animator = BarAnimator(bar, index))
            CVL2Control::Pin(animator, 0.0f);
    for (int32_t entry = 1; entry <= 2; ++entry)
        if (CWidgetEffectBase* effect = GetBarEffect(entry))
            effect->SetOpacity(0, 0);
    return kNoErr;
}

void CVL2FloatingColour::Post(CPixel colour)
{
    // The stored copy is forced opaque while the message carries the colour unchanged: 0x00336699
    // is kept as 0xFF336699 but sent as 0x00336699. Going through uint32_t first keeps a high
    // alpha byte from being sign-extended into the 64-bit argument.
    mCurrentColour = CPixel(uint32_t(colour) | 0xFF000000u);
    if (!mOwner)
        return;
    const int64_t arg = int64_t(uint32_t(colour));
    if (auto* pane = dynamic_cast<CVL2Pane*>(mOwner))
        pane->ProcessMessage(kMsgColourSample, this, arg, 1);
    else
        mOwner->HandleMessage(kMsgColourSample, this, arg, 1);
}

bool CVL2FloatingColour::SampleAt(const fCPoint& point, CPixel& colour)
{
    CBackdrop* backdrop = PaneHost::Backdrop();
    if (!backdrop)
        return false;
    fCPoint at = point;
    CWidget* under = backdrop->GetWidgetAt(at);
    if (!under)
        return false;
    colour = IsPatch(under) ? backdrop->GetPixel(point) : mStartingColour;
    return true;
}

error CVL2FloatingColour::HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform)
{
    (void)sender;
    (void)perform;
    if (id != kMsgColourSample)
        return kNoErr;
    // The low 32 bits are stored just as they arrive, without the opaque alpha that Post adds, and
    // the owner sees this pane as the sender instead of the original one.
    mCurrentColour = CPixel(uint32_t(uint64_t(arg)));
    if (auto* pane = dynamic_cast<CVL2Pane*>(mOwner))
        pane->ProcessMessage(kMsgColourSample, this, arg, 1);
    else if (mOwner)
        mOwner->HandleMessage(kMsgColourSample, this, arg, 1);
    return kNoErr;
}

error CVL2FloatingColour::OnShowing(int32_t, int32_t, int64_t arg)
{
    ResetBar();
    mStartingColour = CPixel(uint32_t(uint64_t(arg)));
    mCurrentColour = mStartingColour;
    return kNoErr;
}

error CVL2FloatingColour::OnHideResult(int64_t arg)
{
    if (arg == 2 && mOwner) {
        // The owner redraws once, when the blits resume.
        CBlitLock lock(PaneHost::Backdrop());
        const int64_t colour = int64_t(uint32_t(mStartingColour));
        if (auto* pane = dynamic_cast<CVL2Pane*>(mOwner))
            pane->ProcessMessage(kMsgColourSample, this, colour, 1);
        else
            mOwner->HandleMessage(kMsgColourSample, this, colour, 1);
    }
    // Cleared for the next showing: left at 1, it would make OnShowComplete bring up the bar even
    // while the opening button is still held.
    mStaysOpen = 0;
    if (CWidget* bar = GetBar())
        bar->SetVisible(0, 0);
    return kNoErr;
}

error CVL2FloatingColour::OnShowComplete()
{
    // While the button is down the choice is left to TrackColourDrag, which shows the bar only if
    // the press ends as a click.
    if (!PaneHost::Input().IsButtonDown())
        mStaysOpen = 1;
    if (mStaysOpen)
        if (CWidget* bar = GetBar(); bar && !bar->IsVisible())
            bar->SetVisible(1, 1);
    return kNoErr;
}

// Runs its own loop until the button is released. Called with the button already up, it skips the
// loop and counts as a click.
error CVL2FloatingColour::TrackColourDrag()
{
    CBackdrop* backdrop = PaneHost::Backdrop();
    CViewInputState& input = PaneHost::Input();
    fCPoint start = input.GetMousePosition();
    if (backdrop)
        backdrop->ScreenToLocal(start);
    fCPoint previous = start;
    bool dragging = false;
    while (input.IsButtonDown()) {
        input.RunOneTick();
        fCPoint at = input.GetMousePosition();
        if (backdrop)
            backdrop->ScreenToLocal(at);
        // Once set, dragging stays set even if the pointer returns. The test is strict: from x
        // 100, a move to 110 does nothing, while 111 starts the drag and is sampled in the same
        // pass.
        if (!dragging)
            dragging = std::abs(at.x - start.x) > kDragThreshold || std::abs(at.y - start.y) > kDragThreshold;
        if (dragging && at != previous) {
            previous = at;
            CPixel colour;
            if (SampleAt(at, colour))
                Post(colour);
        }
    }
    mStaysOpen = dragging ? 0 : 1;
    if (!dragging) {
        if (CWidget* bar = GetBar(); bar && !bar->IsVisible())
            bar->SetVisible(1, 1);
        return kNoErr;
    }
    return Hide(1, 1, 0);
}

error CVL2FloatingColour::OnKeyDown(void* user, CWidget* widget, CWidget*& out, int32_t key)
{
    out = widget;
    auto* pane = static_cast<CVL2FloatingColour*>(user);
    if (!pane)
        return kNoErr;
    switch (key) {
    case kKeyReturn:
    case 'O':
    case 'o':
    case 'Y':
    case 'y':
        return pane->Hide(1, 1, 1);
    case kKeyEscape:
    case 'C':
    case 'c':
    case 'N':
    case 'n':
        return pane->Hide(1, 1, 2);
    default:
        return kNoErr;
    }
}

// Samples the pressed patch straight away, with no drag threshold, then follows the pointer until
// release. The pane is not closed here; the bar or a key does that.
error CVL2FloatingColour::OnPatchDown(void* user, CWidget* widget, CWidget*& out, fCPoint& point)
{
    out = widget;
    auto* pane = static_cast<CVL2FloatingColour*>(user);
    if (!pane || !widget || !pane->mOwner)
        return kNoErr;
    if (widget->TypeID() == kMaskWidgetTypeID) {
        pane->Post(static_cast<CCoWidget*>(widget)->GetColour());
    } else if (auto* image = dynamic_cast<CImWidget*>(widget); image && image->Image()) {
        image->Decompress();
        CImNav nav(image->Image());
        if (nav.IsLocked() && point.x >= 0 && point.y >= 0 && point.x < nav.mWidth && point.y < nav.mHeight)
            pane->Post(CPixel(uint32_t(nav.Row(point.y)[point.x]) | 0xFF000000u));
    }
    CBackdrop* backdrop = PaneHost::Backdrop();
    CViewInputState& input = PaneHost::Input();
    // Starts far outside the window so that the first pass of the loop counts as a move and
    // samples even when the pointer has not moved.
    fCPoint previous(-1000000, -1000000);
    while (input.IsButtonDown()) {
        input.RunOneTick();
        fCPoint at = input.GetMousePosition();
        if (backdrop)
            backdrop->ScreenToLocal(at);
        if (at == previous)
            continue;
        previous = at;
        CWidget* under = PaneHost::WidgetUnderPointer();
        if (!under)
            continue;
        // Over another widget the starting colour is posted, so leaving the patches undoes the
        // sample; over no widget the last one stays.
        pane->Post(IsPatch(under) && backdrop ? backdrop->GetPixel(at) : pane->mStartingColour);
    }
    return kNoErr;
}

error CVL2FloatingColour::OnBarDown(void* user, CWidget* widget, CWidget*& out, fCPoint&)
{
    out = widget;
    auto* pane = static_cast<CVL2FloatingColour*>(user);
    if (!pane || !widget)
        return kNoErr;
    if (!PaneHost::TrackPress(widget))
        return kNoErr;
    // The side is taken from where the pointer is after the press has been tracked, not from where
    // it began. In a bar 200 wide, x 100 gives 2 (cancel) and 101 gives 1 (confirm).
    fCPoint at = PaneHost::Input().GetMousePosition();
    widget->ScreenToLocal(at);
    return pane->Hide(1, 1, at.x > widget->Width() / 2 ? 1 : 2);
}

// Fades the two highlights toward targets chosen from the pointer's side of the bar. With the
// pointer in the left half, animator 1 heads for 80 and animator 0 for 0; off the bar both head
// for 0.
error CVL2FloatingColour::BarHeartbeat(void* user, CWidget* bar)
{
    auto* pane = static_cast<CVL2FloatingColour*>(user);
    CTimeStep* animators[2] = {BarAnimator(bar, 0), BarAnimator(bar, 1)};
    if (!pane || !animators[0] || !animators[1])
        return kNoErr;
    float targets[2] = {0.0f, 0.0f};
    if (PaneHost::WidgetUnderPointer() == bar) {
        fCPoint at = PaneHost::Input().GetMousePosition();
        bar->ScreenToLocal(at);
        if (at.x <= bar->Width() / 2)
            targets[1] = kBarHighlight;
        else
            targets[0] = kBarHighlight;
    }
    bool changed = false;
    for (int32_t i = 0; i < 2; ++i) {
        // Retargeting only on a change lets a fade already under way run on instead of starting
        // again at each heartbeat.
        if (animators[i]->mTarget != targets[i])
            CVL2Control::Retarget(animators[i], targets[i]);
        const int32_t opacity = CVL2Control::RoundHalfAway(CVL2Control::FadeValue(animators[i]));
        // Animator 0 lights entry 1, animator 1 entry 2.
        CWidgetEffectBase* effect = pane->GetBarEffect(i + 1);
        if (effect && effect->GetOpacity() != opacity) {
            effect->SetOpacity(opacity, 0);
            changed = true;
        }
    }
    if (changed)
        bar->Update();
    CTickDue::NowIf(animators[0]->mRunning || animators[1]->mRunning);
    return kNoErr;
}
