/*
 * Runs a modal prompt in which the user sets one number on a radial dial and the result goes to
 * the owning object. Setup wires the keys, buttons and dial once, and OnShowing then loads each
 * request into them. While the pane is up in live mode, dial changes pass from HandleMessage
 * through DialValue to SendValue. OnHideResult settles the outcome, sending either the dial's
 * value or the starting one. Requests and mStartingValue hold hundredths, while the dial and the
 * owner deal in floats.
 */
#include "panes/CNumericEntry.h"

#include <algorithm>

#include "Fennik/Files/TableText.h"
#include "Fennik/Widgets/CTxWidget.h"
#include "Fennik/Widgets/CWidget.h"
#include "panes/CVL2RadialControl.h"

namespace {

// The prompts' text colour.
constexpr uint32_t kTextColour = 0xFF2A2620u;

} // namespace

CNumericEntry::CNumericEntry()
{
    mResourceID = kNumericEntryID;
    mRootKind = FourCC("imwg");
    mModal = 1;
    mHighlightOpacity = 80.0f;
}

// The dial takes its callbacks back while the tree still lives.
CNumericEntry::~CNumericEntry() = default;

error CNumericEntry::Setup()
{
    mRootWidget->SetKeyDownProc(RootKeyDown, this);
    // The order counts: OnShowing takes OK as button 0 and Cancel as button 1.
    if (error err = SetupButtons({kNumericEntryOKID, kNumericEntryCancelID}))
        return err;
    mDial = std::make_unique<CVL2RadialControl>();
    if (!mDial)
        return kErrObjectCreation;
    CWidget* widget = mRootWidget->FindWidgetByID(kNumericEntryDialID);
    if (!widget)
        return kErrResourceNotFound;
    const int32_t label = kNumericEntryDialLabelID;
    if (error err = mDial->Attach(widget, this, &label, -1))
        return err;
    mDial->SetLive(0);
    // The dial's texts are light for the dark panes; this pane is light.
    for (int32_t id : {int32_t(kRadialLabelID), int32_t(kRadialValueID)})
        if (auto* text = dynamic_cast<CTxWidget*>(widget->FindWidgetByID(id)))
            text->SetColour(CPixel(kTextColour), 0);
    return kNoErr;
}

float CNumericEntry::DialValue() const
{
    float value = 0.0f;
    // The last argument 0 asks for the value, which the dial writes through the pointer; OnShowing
    // passes 1 to set it. Without a dial the result is 0.
    if (mDial)
        mDial->ProcessMessage(kMsgControlValue, const_cast<CNumericEntry*>(this), MessageArg(&value), 0);
    return value;
}

void CNumericEntry::SendValue(float value)
{
    if (!mOwner)
        return;
    // The three kinds of owner take the message through different entry points. The argument
    // points to this call's own parameter, so a receiver that needs the number later must copy it.
    if (auto* pane = dynamic_cast<CVL2Pane*>(mOwner))
        pane->ProcessMessage(kMsgNumericValue, this, MessageArg(&value), 1);
    else if (auto* control = dynamic_cast<CVL2Control*>(mOwner))
        control->ProcessMessage(kMsgNumericValue, this, MessageArg(&value), 1);
    else
        mOwner->HandleMessage(kMsgNumericValue, this, MessageArg(&value), 1);
}

error CNumericEntry::HandleMessage(MessageID id, void*, int64_t, int32_t)
{
    if (id == kMsgValueChanged && mLive)
        SendValue(DialValue());
    return kNoErr;
}

error CNumericEntry::OnShowing(int32_t, int32_t, int64_t arg)
{
    ResetHighlights();
    const auto* request = MessageArgPointer<const sRequest>(arg);

    fCString label;
    if (request && request->labelID != -1) {
        label = TableText(uint32_t(request->labelID));
        // A text that begins with "%" counts as no label, and the empty string then replaces the
        // label of an earlier request.
        if (!label.IsEmpty() && label[0] == u'%')
            label = fCString();
    }
    if (mDial)
        mDial->SetLabel(label, 0);

    if (request) {
        mLive = request->live;
        if (mDial)
            mDial->SetLive(mLive == 1 ? 1 : 0);
        if (request->position.x != -1 && request->position.y != -1)
            mRootWidget->SetPosition(request->position, 0);
    }

    CWidget* dial = mDial ? mDial->GetWidget() : nullptr;
    // The width must be settled before the background is drawn and the root's rectangle is read
    // for the highlights.
    mRootWidget->SetWidth(std::max(dial ? dial->Width() : 0, int32_t(kNumericEntryMinWidth)), 0);

    if (error err = DrawBackground(mRootWidget))
        return err;
    // As the string prompt's: OK's highlight from its left edge to the right side,
    // Cancel's from the left side to its right edge, each below the buttons' top.
    const fCRect& all = mRootWidget->GetRect();
    const int32_t W = all.Width(), H = all.Height();
    // The rectangles are the parts left out. With W 200, H 100 and OK at left 120, top 70, they
    // cover y 0 to 70 and x 0 to 120 below it, leaving x 120 to 200, y 70 to 100.
    if (CWidget* ok = GetButton(0)) {
        const fCRect& r = ok->GetRect();
        PrepareHighlight(0, {fCRect(0, 0, W, r.top), fCRect(0, r.top, r.left, H)});
    }
    if (CWidget* cancel = GetButton(1)) {
        const fCRect& r = cancel->GetRect();
        PrepareHighlight(1, {fCRect(0, 0, W, r.top), fCRect(r.right, r.top, W, H)});
    }

    // A request value of 250 sets the dial to 2.5, while mStartingValue keeps the integer 250.
    if (request && mDial) {
        float value = float(request->value) / 100.0f;
        mDial->ProcessMessage(kMsgControlValue, this, MessageArg(&value), 1);
        mStartingValue = request->value;
    }
    PlaySound(kPromptSoundShown);
    return kNoErr;
}

error CNumericEntry::OnShowComplete()
{
    return kNoErr;
}

error CNumericEntry::OnHideResult(int64_t arg)
{
    if (!mDial || !mOwner)
        return kNoErr;
    const float value = DialValue();
    // This is the same division as in OnShowing, so the exact float comparison below holds for a
    // dial that gives its value back unchanged. Started at 250 and turned to 3.0, a cancelled
    // prompt sends 2.5.
    const float start = float(mStartingValue) / 100.0f;
    if (arg == kNumericEntryOKID)
        SendValue(value);
    else if (value != start)
        SendValue(start);
    return kNoErr;
}

error CNumericEntry::RootKeyDown(void* user, CWidget* widget, CWidget*& out, int32_t key)
{
    out = widget;
    auto* entry = static_cast<CNumericEntry*>(user);
    if (!entry)
        return kNoErr;
    if (key == 13)
        return entry->Hide(1, 1, kNumericEntryOKID);
    // The answer 0 differs from kNumericEntryOKID, so Escape ends in the branch of OnHideResult
    // that restores the starting value.
    if (key == 27)
        return entry->Hide(1, 1, 0);
    return kNoErr;
}
