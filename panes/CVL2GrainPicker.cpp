/*
 * Offers a set of grains, each with a preview and a button, and tells the owner which one was
 * picked. Setup wires the close widget and one button per entry; the first OnShowing fills the
 * previews and also gives each button its grain's name. A click then reaches HandleMessage, which
 * hides the pane with the address of a copy of that name, and OnHideResult passes it to the owner.
 * Return, Escape and the close widget hide with 0 instead, which sends nothing. The previews must
 * be filled before a click, or the button would not carry the grain's name.
 */
#include "panes/CVL2GrainPicker.h"

#include "Fennik/Core/CTimeStep.h"
#include "Fennik/Files/fCResourceServices.h"
#include "Fennik/Files/fCStringTable.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Images/ImageUtilities.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "Fennik/Widgets/CImWidget.h"
#include "Fennik/Widgets/CTxWidget.h"
#include "Fennik/Widgets/CWidgetEffectGradient.h"
#include "painting/view/CViewInputState.h"
#include "panes/CPaneHost.h"
#include "panes/CPromptBase.h"
#include "panes/CVL2Button.h"

namespace {

enum : int32_t
{
    kKeyReturn = 13,
    kKeyEscape = 27,
    kSoundShown = 2,
    kSoundClosed = 0,
};

// Milliseconds a step of the close widget's highlight, up and down.
constexpr float kHoverInPeriod = 2.6f;
constexpr float kHoverOutPeriod = 3.6f;
// At one unit a step, the highlight needs 80 times 2.6, or 208 ms, to reach 80 and 80 times 3.6,
// or 288 ms, to fade again.
constexpr float kHoverHighlight = 80.0f;

CTimeStep* HoverAnimator(CWidget* widget)
{
    return CVL2Control::FadeAnimator(widget);
}

// The root's highlight over the close widget (the effects' layer 1, as the prompts').
CWidgetEffectBase* Highlight(CWidget* root)
{
    return root ? root->GetEffectLayer1(2) : nullptr;
}

} // namespace

CVL2GrainPicker::CVL2GrainPicker()
{
    mResourceID = kGrainPickerResourceID;
    mHandleID = -1;
    mRootKind = FourCC("imwg");
    mModal = 1;
}

CVL2GrainPicker::~CVL2GrainPicker()
{
    DeleteControls(mControls);
}

error CVL2GrainPicker::Setup()
{
    CWidget* root = mRootWidget;
    if (!root)
        return kErrResourceNotFound;
    root->SetKeyDownProc(OnKeyDown, this);
    CWidget* close = root->FindWidgetByID(kGrainPickerCloseID);
    if (!close)
        return kErrResourceNotFound;
    auto* animator = new CTimeStep(0.0f, 0.0f, 1.0f, 1.0f, 0);
    if (!animator)
        return kErrObjectCreation;
    animator->mMode = kEaseLinear;
    if (!close->SetUserObject(0, animator)) {
        delete animator;
        return kErrObjectCreation;
    }
    close->SetHeartbeatProc(HoverHeartbeat, this);
    close->SetLButtonDownProc(OnCloseDown, this);
    if (PaneHost::LanguageResourceID() == kLanguageJapanese) {
        if (CWidget* shifted = root->FindWidgetByID(kGrainPickerShiftedID)) {
            shifted->GetLayoutInfo().y = float(shifted->GetRect().top + 5);
            shifted->RecalcLayout(0);
        }
    }
    if (CWidgetEffectBase* highlight = Highlight(root)) {
        if (auto* gradient = dynamic_cast<CWidgetEffectGradient*>(highlight))
            gradient->mBlendMode = kEffectBlendMultiply;
        root->UpdateEffect(highlight, 0);
        // The rectangle runs from the root's top edge to the close widget's top, over the root's
        // full width: with a root 300 wide and the close widget at 400, it is 0, 0, 300, 400.
        highlight->InvalidateRect(fCRect(0, 0, root->Width(), close->GetRect().top), 0);
    }
    CImage* art = CImage::CreateFromRes(kPromptBackgroundID);
    if (!art)
        return kErrObjectCreation;
    if (auto* background = dynamic_cast<CImWidget*>(root); background && background->Image()) {
        background->Decompress();
        if (error err = StretchImage9Slice(background->Image(), art, 1))
            return err;
        background->RefreshEffects(0);
    }

    fCStringTable* table = gResources ? gResources->GetStringTable() : nullptr;
    for (int32_t n = 0; n < kGrainPickerEntryCount; ++n) {
        const int32_t entryID = kGrainPickerFirstEntryID + n;
        CWidget* entry = root->FindWidgetByID(entryID);
        if (!entry)
            continue;
        if (auto* caption = dynamic_cast<CTxWidget*>(entry->FindWidgetByID(kGrainCaptionID));
            caption && table)
            caption->SetString(table->GetString(uint32_t(entryID), 0), 1, 0);
        auto* button = new CVL2Button;
        if (!button)
            return kErrObjectCreation;
        // The entry's id becomes the control's id. kGrainButtonID is the same in each entry, so
        // HandleMessage could not tell the entries apart by the button's own widget id.
        if (error err = button->Attach(entry->FindWidgetByID(kGrainButtonID), this, nullptr, entryID)) {
            delete button;
            return err;
        }
        // The entry passes the button's presses down (its layout sets none itself).
        button->GetWidget()->SetEventMask(button->GetWidget()->GetEventMask(), 1);
        // The veil over the preview brightens a little, not to a solid colour.
        button->SetHighlightOpacity(110.0f);
        // Until the list has accepted the button, a failure has to delete it here; afterwards the
        // destructor frees it with the others.
        if (error err = mControls.Add(button)) {
            delete button;
            return err;
        }
    }
    mPreviewsFilled = false;
    return kNoErr;
}

void CVL2GrainPicker::FillPreviews()
{
    // The grain images are read at the first showing: start-up does not pay for a
    // pane the painter may never open.
    if (mPreviewsFilled || !mRootWidget)
        return;
    // Set before the loop, so an image or widget that is missing now is not looked for again at
    // later showings.
    mPreviewsFilled = true;
    for (int32_t n = 0; n < kGrainPickerEntryCount; ++n) {
        const int32_t entryID = kGrainPickerFirstEntryID + n;
        CWidget* entry = mRootWidget->FindWidgetByID(entryID);
        if (!entry)
            continue;
        // The grain's image id is the entry's id less a fixed offset. The image is needed only for
        // this pass and is deleted at its end.
        CImage* grain = CImage::NewFromRes(entryID - kGrainImageOffset);
        if (!grain)
            continue;
        if (auto* preview = dynamic_cast<CImWidget*>(entry->FindWidgetByID(kGrainPreviewID));
            preview && preview->Image()) {
            preview->Decompress();
            TileImage(preview->Image(), grain, 0);
            preview->RefreshEffects(0);
            entry->SetName(grain->GetName());
        }
        // HandleMessage reads the name from this button, not from the entry, so it has to be set
        // here too.
        if (CWidget* button = entry->FindWidgetByID(kGrainButtonID))
            button->SetName(grain->GetName());
        delete grain;
    }
}

// Clears highlights the last showing may have left, on the close widget and on the buttons.
error CVL2GrainPicker::ResetHover()
{
    CWidget* close = mRootWidget ? mRootWidget->FindWidgetByID(kGrainPickerCloseID) : nullptr;
    if (CTimeStep* animator = HoverAnimator(close)) {
        CVL2Control::Pin(animator, 0.0f);
        animator->mRunning = 1;
    }
    if (CWidgetEffectBase* highlight = Highlight(mRootWidget))
        highlight->SetOpacity(0, 0);
    for (int32_t i = 0; i < mControls.count; ++i)
        mControls[i]->ResetState();
    return kNoErr;
}

error CVL2GrainPicker::HandleMessage(MessageID id, void* sender, int64_t, int32_t)
{
    if (id != kMsgControlClicked || !sender)
        return kNoErr;
    auto* control = static_cast<CVL2Control*>(sender);
    const int32_t controlID = control->GetID();
    if (controlID < kGrainPickerFirstEntryID ||
        controlID >= kGrainPickerFirstEntryID + kGrainPickerEntryCount)
        return kNoErr;
    // The copy lives until the hide has told the owner.
    fCString name;
    if (CWidget* widget = control->GetWidget())
        name.Assign(widget->GetName());
    // The address of name is never 0, which is how OnHideResult tells a choice from a plain close,
    // even when the name is empty.
    Hide(1, 1, MessageArg(&name));
    return kNoErr;
}

error CVL2GrainPicker::OnShowing(int32_t, int32_t, int64_t arg)
{
    SendToInterfaceTarget(kMsgPlaySound, this, kSoundShown);
    FillPreviews();
    ResetHover();
    // The argument may carry a place for the pane; null leaves it where it is. The place goes into
    // the layout as well as the widget, so that the two agree.
    if (const auto* place = MessageArgPointer<const fCPoint>(arg); place && mRootWidget) {
        mRootWidget->GetLayoutInfo().x = float(place->x);
        mRootWidget->GetLayoutInfo().y = float(place->y);
        mRootWidget->SetPosition(*place, 0);
    }
    return kNoErr;
}

error CVL2GrainPicker::OnHideResult(int64_t arg)
{
    // For a choice, arg points at the name held by HandleMessage, so an owner that wants it later
    // has to copy it during this call.
    if (arg == 0 || !mOwner)
        return kNoErr;
    if (auto* pane = dynamic_cast<CVL2Pane*>(mOwner))
        pane->ProcessMessage(kMsgGrainChosen, this, arg, 1);
    else
        mOwner->HandleMessage(kMsgGrainChosen, this, arg, 1);
    return kNoErr;
}

error CVL2GrainPicker::OnKeyDown(void* user, CWidget* widget, CWidget*& out, int32_t key)
{
    out = widget;
    auto* picker = static_cast<CVL2GrainPicker*>(user);
    // Return closes just as Escape does: neither key picks a grain.
    if (picker && (key == kKeyReturn || key == kKeyEscape))
        return picker->Hide(1, 1, 0);
    return kNoErr;
}

error CVL2GrainPicker::OnCloseDown(void* user, CWidget* widget, CWidget*& out, fCPoint&)
{
    out = widget;
    auto* picker = static_cast<CVL2GrainPicker*>(user);
    if (!picker || !widget)
        return kNoErr;
    if (!PaneHost::TrackPress(widget))
        return kNoErr;
    SendToInterfaceTarget(kMsgPlaySound, picker, kSoundClosed);
    return picker->Hide(1, 1, 0);
}

// The highlight is looked up on the close widget's parent, so the close widget must sit directly
// under the root for Setup and this heartbeat to reach the same effect.
error CVL2GrainPicker::HoverHeartbeat(void* user, CWidget* widget)
{
    CTimeStep* animator = HoverAnimator(widget);
    CWidgetEffectBase* highlight = widget ? Highlight(widget->GetParent()) : nullptr;
    if (!user || !animator || !highlight)
        return kNoErr;
    if (PaneHost::WidgetUnderPointer() == widget) {
        if (animator->mTarget != kHoverHighlight) {
            // The period is set before the retarget, so the new fade has its own speed from the
            // first step; the way out is slower than the way in.
            animator->mPeriod = kHoverInPeriod;
            CVL2Control::Retarget(animator, kHoverHighlight);
        }
    } else if (animator->mTarget != 0.0f) {
        animator->mPeriod = kHoverOutPeriod;
        CVL2Control::Retarget(animator, 0.0f);
    }
    const int32_t opacity = CVL2Control::RoundHalfAway(CVL2Control::FadeValue(animator));
    if (highlight->GetOpacity() != opacity)
        highlight->SetOpacity(opacity, 1);
    return kNoErr;
}
