/*
 * Implements two on/off controls that keep their state in their widgets instead of in members: the
 * check box in its tick's image index, the toggle in the text entry shown. A click on the check
 * box only asks the owner, which must call SetChecked to change the tick. The toggle changes its
 * own value first and then reports it. It owns an inner button whose owner is the toggle, so that
 * button's clicks arrive in HandleMessage.
 */
#include "panes/CVL2Checkbox.h"

#include <algorithm>

#include "Fennik/Text/CTextList.h"
#include "Fennik/Widgets/CImWidget.h"
#include "Fennik/Widgets/CTxWidget.h"
#include "panes/CVL2FreeButton.h"

// ---- the check box -----------------------------------------------------------------

error CVL2Checkbox::Create(const void*)
{
    mWidget->SetLButtonDownProc(OnLButtonDown, this);
    NoteInstalled(eLButtonDownProc);
    // The box's own widget id doubles as the string id of its label.
    if (CWidget* label = mWidget->FindWidgetByID(kCheckboxLabelID))
        SetLabelText(label, uint32_t(mWidget->GetID()));
    return kNoErr;
}

CImWidget* CVL2Checkbox::Tick() const
{
    return mWidget ? dynamic_cast<CImWidget*>(mWidget->FindWidgetByID(kCheckboxTickID)) : nullptr;
}

bool CVL2Checkbox::IsChecked() const
{
    // A missing tick reads as unchecked.
    CImWidget* tick = Tick();
    return tick && tick->ImageIndex() == 1;
}

error CVL2Checkbox::SetChecked(int32_t checked, int32_t update)
{
    CImWidget* tick = Tick();
    if (!tick)
        return kErrResourceNotFound;
    if ((checked != 0) != IsChecked())
        tick->SetImageIndex(checked ? 1 : 0, 0, update);
    return kNoErr;
}

error CVL2Checkbox::FitToLabel(int32_t update)
{
    if (!mWidget)
        return kNoErr;
    // A label starting at 20 and 85 wide gives a box 105 wide; one that ends at 4 still gives 10.
    int32_t width = 10;
    if (CWidget* label = mWidget->FindWidgetByID(kCheckboxLabelID))
        width = std::max(10, label->GetRect().left + label->Width());
    mWidget->SetWidth(width, 0);
    if (update)
        mWidget->Update();
    return kNoErr;
}

error CVL2Checkbox::OnLButtonDown(void* user, CWidget*, CWidget*& out, fCPoint& point)
{
    auto* box = static_cast<CVL2Checkbox*>(user);
    if (!box)
        return kNoErr;
    bool clicked = false;
    // Both message ids are 0, so TrackPress sends nothing itself and reports the click through the
    // flag. The message below can then carry the state asked for instead of a point.
    if (error err = box->TrackPress(out, point, 0, 0, &clicked))
        return err;
    return clicked ? box->SendToOwner(kMsgCheckboxToggled, box->IsChecked() ? 0 : 1) : kNoErr;
}

// ---- the toggle --------------------------------------------------------------------

CVL2ToggleControl::~CVL2ToggleControl()
{
    // The inner button's destructor clears callbacks on the switch widget, so that widget must
    // still be alive here.
    delete mInner;
}

CTxWidget* CVL2ToggleControl::SwitchLabel() const
{
    CWidget* button = mInner ? mInner->GetWidget() : nullptr;
    return button ? dynamic_cast<CTxWidget*>(button->FindWidgetByID(kFreeButtonLabelID)) : nullptr;
}

error CVL2ToggleControl::Create(const void* setup)
{
    CWidget* label = mWidget->FindWidgetByID(kToggleLabelID);
    if (setup && label)
        SetLabelText(label, uint32_t(*static_cast<const int32_t*>(setup)));
    // A label 70 wide gives 80, and the switch gets 70. A label 30 wide gives 40, raised to 54,
    // and the switch gets 44. A widget that is already wider is not narrowed.
    const int32_t width = std::max(label ? label->Width() + 10 : 0, 54);
    if (mWidget->Width() < width)
        mWidget->SetWidth(width, 0);
    CWidget* button = mWidget->FindWidgetByID(kToggleSwitchID);
    if (!button)
        return kErrResourceNotFound;
    button->SetWidth(width - 10, 0);
    mInner = new CVL2FreeButton;
    if (mInner->Attach(button, this, nullptr, button->GetID()) == kNoErr) {
        if (CTextList* texts = CTextList::NewFromRes(kToggleTextsID)) {
            // The list goes to the text widget when there is one and is deleted here otherwise. A
            // switch without a text widget still counts as made, but then HandleMessage ignores
            // every message.
            if (CTxWidget* text = SwitchLabel())
                text->SetTextList(texts);
            else
                delete texts;
            return kNoErr;
        }
    }
    // Reached when either the attach or the text list failed.
    delete mInner;
    mInner = nullptr;
    return kErrObjectCreation;
}

error CVL2ToggleControl::Refresh(int32_t redraw)
{
    CWidget* button = mWidget ? mWidget->FindWidgetByID(kToggleSwitchID) : nullptr;
    if (!button)
        return kNoErr;
    // The width comes first so that BuildImages runs with the switch at its new size.
    button->SetWidth(mWidget->Width() - 10, 0);
    if (mInner)
        mInner->BuildImages(0);
    if (redraw)
        mWidget->Update();
    return kNoErr;
}

error CVL2ToggleControl::SetEnabled(int32_t enabled, int32_t, int32_t update)
{
    if (!mWidget || (enabled != 0) == (IsEnabled() != 0))
        return kNoErr;
    mWidget->SetActive(enabled ? 1 : 0);
    if (update)
        mWidget->Update();
    return kNoErr;
}

int32_t CVL2ToggleControl::IsEnabled()
{
    return mWidget ? mWidget->IsActive() : 0;
}

error CVL2ToggleControl::HandleMessage(MessageID id, void*, int64_t arg, int32_t flag)
{
    CTxWidget* text = SwitchLabel();
    if (!text)
        return kNoErr;
    if (id == kMsgControlClicked) {
        // Entry 0 showing means off, so the click asks for 1.0, and any other entry asks for 0.0.
        // The new value is set through the same path an owner uses, before the owner hears of it.
        float value = text->GetTextIndex() == 0 ? 1.0f : 0.0f;
        HandleMessage(kMsgControlValue, this, MessageArg(&value), 1);
        SendToOwner(kMsgValueChanged, MessageArg(&value));
        mWidget->Update();
    } else if (id == kMsgControlValue) {
        float* value = MessageArgPointer<float>(arg);
        if (!value)
            return kNoErr;
        // The argument points to the caller's float: a nonzero flag reads it to set the switch, 0
        // writes the present value into it. Any nonzero value, such as 0.3, selects entry 1.
        if (flag)
            text->SetTextIndex(*value != 0.0f ? 1 : 0, 1, 0);
        else
            *value = float(text->GetTextIndex());
    }
    return kNoErr;
}
