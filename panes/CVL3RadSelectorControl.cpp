/*
 * Keeps an option index in step between a segmented disc, an icon box, a popup and the control's
 * owner. The disc widget holds the only copy of the index: presses, box drags, popup choices and
 * the owner's set message all write it there, and the icon is then brought into line. User input
 * also goes to the owner through Report, while a value set by the owner is not echoed. Create
 * builds the widgets and hooks up the static procs with the control as their user pointer. Both
 * press procs run their own tick loop until the button is released.
 */
#include "panes/CVL3RadSelectorControl.h"

#include <algorithm>
#include <cmath>

#include "Fennik/Core/CTickDue.h"
#include "Fennik/Core/CTimeStep.h"
#include "Fennik/Images/fCImageList.h"
#include "Fennik/Text/CTextList.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "Fennik/Widgets/CImWidget.h"
#include "Fennik/Widgets/CTxWidget.h"
#include "painting/view/CViewInputState.h"
#include "panes/CPaneHost.h"
#include "panes/CVL2PopupManager.h"
#include "panes/CVL2PopupMenu.h"
#include "panes/CVL2RadialControl.h"
#include "panes/CVL3RadWidget.h"
#include "panes/RadialDiscMaths.h"
#include "stencils/StencilMessages.h"
#include "tools/CToolProperty.h"

namespace {

constexpr int32_t kDragThreshold = 4;
constexpr float kDragStep = 0.01f;

} // namespace

CVL3RadSelectorControl::CVL3RadSelectorControl() : CVL2Control(kControlRadSelector)
{
    mLayoutWord = 60;
}

// The disc is detached, not deleted. Its procs and the box's carry this control as their user
// pointer, so a press or heartbeat arriving later would otherwise reach a destroyed object.
CVL3RadSelectorControl::~CVL3RadSelectorControl()
{
    if (mDisc) {
        mDisc->SetLButtonDownProc(nullptr, nullptr);
        mDisc->SetHeartbeatProc(nullptr, nullptr);
    }
    if (CWidget* box = mWidget ? mWidget->FindWidgetByID(kRadialBoxID) : nullptr)
        box->SetLButtonDownProc(nullptr, nullptr);
}

// Relies on the icon being the box's first child. ShowOption casts the result, so another kind of
// widget there counts as no icon.
CWidget* CVL3RadSelectorControl::GetIcon() const
{
    CWidget* box = mWidget ? mWidget->FindWidgetByID(kRadialBoxID) : nullptr;
    return box ? box->GetChild(0) : nullptr;
}

error CVL3RadSelectorControl::Create(const void* setup)
{
    const auto* property = static_cast<const CToolProperty*>(setup);
    if (!property)
        return kErrBadParam;
    const int32_t count = property->mWords[0];
    mOptionListID = property->mWords[1];
    const int32_t imageListID = property->mWords[2];

    auto* disc = new CVL3RadWidget;
    if (!disc)
        return kErrObjectCreation;
    // An invalid count leaves the default.
    disc->SetSegmentCount(count, 0);
    bool added = false;
    const error err = RadialControls::AddDisc(mWidget, disc, this, OnDialDown, OnDialHeartbeat, added);
    // The disc is remembered before the error is tested, so that after a partial failure the
    // destructor still detaches the procs from a disc that was added.
    if (added)
        mDisc = disc;
    if (err)
        return err;

    CWidget* box = mWidget->FindWidgetByID(kRadialBoxID);
    // Hooked up before the icon is made, so dragging and the popup work even when the pictures are
    // missing.
    if (box)
        box->SetLButtonDownProc(OnOptionDown, this);
    mLabelID = mID;
    SetLabelText(mWidget->FindWidgetByID(kRadialLabelID), uint32_t(mLabelID));
    RadialControls::SizeToLabel(mWidget);

    // The icon stands in for the value text, so that widget is removed, or just hidden when it
    // cannot be deleted.
    if (CWidget* value = mWidget->FindWidgetByID(kRadialValueID)) {
        CWidget* parent = value->GetParent();
        if (!parent || parent->DeleteChild(value, 0) != kNoErr)
            value->SetVisible(0, 0);
    }

    // The icon fills the option box and shows the option's picture.
    if (!box)
        return kNoErr;
    // Without its pictures the icon would show as a plain square: none is added.
    fCImageList* list = fCImageList::NewFromRes(imageListID);
    auto* icon = list ? new CImWidget : nullptr;
    if (!icon) {
        delete list;
        return kNoErr;
    }
    WidgetLayoutInfo& layout = icon->GetLayoutInfo();
    layout.widthRelative = layout.heightRelative = 1;
    layout.width = layout.height = 1.0f;
    icon->SetVisible(1, 0);
    // The box takes the pointer; the icon only shows.
    icon->SetActive(0);
    // A successful SetImageList hands the list to the icon. Until then both must be deleted here;
    // afterwards deleting the icon is enough.
    if (icon->SetImageList(list) != kNoErr) {
        delete list;
        delete icon;
        return kNoErr;
    }
    // AddChild can fail with the icon already attached. The parent tells who must delete it: the
    // box if it is attached, this code if not.
    if (box->AddChild(icon, 0) != kNoErr) {
        if (icon->GetParent() == box)
            box->DeleteChild(icon, 0);
        else
            delete icon;
        return kNoErr;
    }
    ShowOption(mDisc->GetSelection(), 0);
    return kNoErr;
}

error CVL3RadSelectorControl::ResetState()
{
    return kNoErr;
}

error CVL3RadSelectorControl::SetEnabled(int32_t enabled, int32_t redraw, int32_t update)
{
    return RadialControls::SetEnabled(mWidget, enabled, redraw, update);
}

int32_t CVL3RadSelectorControl::IsEnabled()
{
    return mWidget ? mWidget->IsActive() : 0;
}

error CVL3RadSelectorControl::SetLabel(const fCString& text, int32_t update)
{
    auto* label = mWidget ? dynamic_cast<CTxWidget*>(mWidget->FindWidgetByID(kRadialLabelID)) : nullptr;
    if (!label)
        return kNoErr;
    label->SetString(text, 1, 1);
    // An empty text leaves the label's last size: it takes no room.
    if (text.IsEmpty())
        label->SetWidth(1, 0);
    RadialControls::SizeToLabel(mWidget);
    if (update)
        mWidget->Update();
    return kNoErr;
}

// An index outside the list keeps the picture already shown and is not an error.
error CVL3RadSelectorControl::ShowOption(int32_t index, int32_t update)
{
    auto* icon = dynamic_cast<CImWidget*>(GetIcon());
    fCImageList* list = icon ? icon->ImageList() : nullptr;
    if (!list || index < 0 || index >= list->GetCount())
        return kNoErr;
    icon->SetImageIndex(index, 0, 0);
    icon->Invalidate(update);
    return kNoErr;
}

// The message carries the address of this parameter, so the receiver must read the value before
// the call returns.
void CVL3RadSelectorControl::Report(float value)
{
    SendToOwner(kMsgValueChanged, MessageArg(&value));
}

error CVL3RadSelectorControl::HandleMessage(MessageID id, void* sender, int64_t arg, int32_t flag)
{
    if (id == kMsgControlValue) {
        if (!mDisc)
            return kErrHandled;
        float* value = MessageArgPointer<float>(arg);
        if (!value)
            return kNoErr;
        // A nonzero flag sets, zero reads. The icon follows the index read back from the disc,
        // which limits it: with 5 segments, 7.2 rounds to 7 and selects 4.
        if (flag) {
            const int32_t k = RadialDisc::Round(*value);
            mDisc->SetSelection(k, 0);
            ShowOption(mDisc->GetSelection(), 0);
        } else {
            *value = float(mDisc->GetSelection());
        }
        return kNoErr;
    }
    // A dismissed popup sends no sender.
    if (id == kMsgPopupChoice && sender)
        return OnPopupResult(static_cast<CVL2PopupMenu*>(sender)->GetListID(), int32_t(arg));
    return kNoErr;
}

error CVL3RadSelectorControl::OnPopupResult(int32_t listID, int32_t itemID)
{
    if (!mDisc || mOptionListID == 0 || listID != mOptionListID)
        return kNoErr;
    CTextList* list = CTextList::CreateFromRes(mOptionListID);
    if (!list)
        return kNoErr;
    // The item's position in the text list is the option index, so the list must be in the same
    // order as the segments and the pictures.
    for (int32_t k = 0; k < list->GetCount(); ++k) {
        if (list->GetID(k) != itemID)
            continue;
        mDisc->SetSelection(k, 0);
        ShowOption(k, 0);
        Report(float(mDisc->GetSelection()));
        break;
    }
    return kNoErr;
}

void CVL3RadSelectorControl::ChooseAt(const fCPoint& point)
{
    // The top's own pixel column reads as the full turn, one past the last segment:
    // it selects and reports the last segment.
    const int32_t count = mDisc->GetSegmentCount();
    // With 5 segments a full turn gives 1.0 × 5 = 5, limited here to 4.
    const int32_t segment = std::clamp(mDisc->SegmentAtPoint(point), 0, count - 1);
    // Staying within the selected segment sends nothing, so a held press reports only when it
    // crosses into another one.
    if (segment == mDisc->GetSelection())
        return;
    mDisc->SetSelection(segment, 1);
    ShowOption(segment, 0);
    Report(float(segment));
}

error CVL3RadSelectorControl::OnDialDown(void* user, CWidget*, CWidget*& out, fCPoint& point)
{
    auto* selector = static_cast<CVL3RadSelectorControl*>(user);
    CVL3RadWidget* disc = selector ? selector->mDisc : nullptr;
    if (!disc)
        return kNoErr;
    out = disc;
    selector->ChooseAt(point);
    auto* backdrop = dynamic_cast<CBackdrop*>(disc->GetRootWidget());
    const bool pushed = backdrop && backdrop->PushModal(disc) == kNoErr;
    CViewInputState& input = PaneHost::Input();
    fCPoint last = point;
    // The press is handled to its end here: one tick runs before the button is first tested, and a
    // pointer that has not moved is skipped.
    do {
        input.RunOneTick();
        fCPoint p = input.GetMousePosition();
        disc->ScreenToLocal(p);
        if (p == last)
            continue;
        selector->ChooseAt(p);
        last = p;
    } while (input.IsButtonDown());
    // Popped only while the disc is still on top, so that a modal pushed during the ticks is not
    // removed in its place.
    if (pushed && backdrop->GetTopModal() == disc)
        backdrop->PopModal();
    return kNoErr;
}

error CVL3RadSelectorControl::OnDialHeartbeat(void* user, CWidget* widget)
{
    auto* selector = static_cast<CVL3RadSelectorControl*>(user);
    CTimeStep* animator = FadeAnimator(widget);
    if (!selector || !animator || widget != selector->mDisc) {
        CTickDue::Idle();
        return kNoErr;
    }
    CVL3RadWidget* disc = selector->mDisc;
    if (PaneHost::WidgetUnderPointer() == widget) {
        fCPoint p = PaneHost::Input().GetMousePosition();
        disc->ScreenToLocal(p);
        const int32_t segment = disc->SegmentAtPoint(p);
        if (segment != disc->GetHighlight())
            disc->SetHighlight(segment, 1);
        // Retargeted only when the target differs, so a fade already under way is not started
        // again at each heartbeat.
        if (animator->mTarget != 255.0f)
            Retarget(animator, 255.0f);
    } else if (animator->mTarget != 0.0f) {
        Retarget(animator, 0.0f);
    }
    const int32_t v = RadialDisc::Round(FadeValue(animator));
    // For v from 0 to 255 the product's top byte is v itself and fits 32 bits: v = 127 gives 128 ×
    // 0xFFA9C2 = 0x7FD4E100, so alpha 0x7F. The mask drops the rest and the fixed RGB is added.
    const CPixel colour(((uint32_t(v + 1) * 0xFFA9C2u) & 0xFF000000u) | kHighlightRGB);
    if (colour != disc->GetHighlightColour())
        disc->SetHighlightColour(&colour, 1);
    // The segment stays highlighted until its fade has reached zero. Testing the target as well
    // keeps a fade-in that is still at zero from losing its highlight.
    if (v == 0 && animator->mTarget == 0.0f && disc->GetHighlight() != -1)
        disc->SetHighlight(-1, 1);
    CTickDue::NowIf(animator->mRunning);
    return kNoErr;
}

error CVL3RadSelectorControl::OnOptionDown(void* user, CWidget* widget, CWidget*& out, fCPoint&)
{
    auto* selector = static_cast<CVL3RadSelectorControl*>(user);
    out = widget;
    if (!selector || !selector->mDisc || !widget)
        return kNoErr;
    CVL3RadWidget* disc = selector->mDisc;
    const int32_t count = disc->GetSegmentCount();
    // Dividing by count - 1 puts the last option at 1.0. The minimum of 2 segments keeps the
    // divisor above zero. Turning the fraction back gives the same index: option 2 of 5 starts at
    // 0.5, and 0.5 × 5 = 2.5 cuts to 2.
    const float start = float(disc->GetSelection()) / float(count - 1);
    CBackdrop* backdrop = PaneHost::Backdrop();
    const bool pushed = backdrop && backdrop->PushModalPassHeartbeat(widget) == kNoErr;
    CViewInputState& input = PaneHost::Input();
    fCPoint last = input.GetMousePosition();
    fCPoint origin;
    bool dragging = false;
    do {
        input.RunOneTick();
        const fCPoint p = input.GetMousePosition();
        if (p == last)
            continue;
        if (dragging) {
            // Measured from the drag's origin rather than the last tick, so small moves add up.
            // Screen y grows downwards, so up raises the index: from option 2 of 5, 12 pixels up
            // give 0.62 × 5 = 3.1, option 3.
            const float fraction = std::clamp(start + float(origin.y - p.y) * kDragStep, 0.0f, 1.0f);
            last = p;
            disc->SetSelectionFraction(fraction);
            const float value = float(disc->GetSelection());
            selector->ShowOption(RadialDisc::Round(value), 1);
            selector->Report(value);
        } else if (std::abs(p.y - last.y) > kDragThreshold) {
            // Until this point last still holds the press position, so slow movement also reaches
            // the threshold. Taking the origin here keeps the threshold's pixels out of the value.
            dragging = true;
            origin = p;
        }
    } while (input.IsButtonDown());
    if (pushed && backdrop->GetTopModal() == widget)
        backdrop->PopModal();
    // A press that became a drag opens no popup, and neither does a selector without a text list.
    if (dragging || selector->mOptionListID == 0)
        return kNoErr;

    // A click: the popup of the options' names, the selected one checked.
    CTextList* list = CTextList::CreateFromRes(selector->mOptionListID);
    CVL2PopupManager* popups = PaneHost::PopupManager();
    if (!list || !popups)
        return kNoErr;
    fCArray<int32_t> checked;
    if (disc->GetSelection() < list->GetCount())
        checked.Add(list->GetID(disc->GetSelection()));
    // The choice is not returned here: it comes back as kMsgPopupChoice, which HandleMessage
    // passes to OnPopupResult.
    popups->ShowPopup(selector, selector->mOptionListID, 0, RadialControls::CentreInRoot(widget), 0, nullptr,
                      &checked);
    return kNoErr;
}
