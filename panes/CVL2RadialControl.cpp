/*
 * Runs a dial for a percentage: a pie that is dragged round, a number that is dragged up and down
 * or clicked to be typed, and a label. Values are fractions (0 to 1, or -1 to 1 when bipolar) and
 * are shown multiplied by 100. The pie holds the current value, and code that changes it also
 * calls ShowValue to bring the number into line. OnDialDown and OnValueDown stay in their own
 * loops until the button is released, running one tick at a time, and pass the user's changes to
 * the owner through Report. The RadialControls functions take a plain widget, so they depend on no
 * dial.
 */
#include "panes/CVL2RadialControl.h"

#include <algorithm>
#include <cmath>

#include "Fennik/Core/CTickDue.h"
#include "Fennik/Core/CTimeStep.h"
#include "Fennik/Files/TableText.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "Fennik/Widgets/CTxWidget.h"
#include "Fennik/Widgets/CWidgetEffectCutout.h"
#include "painting/view/CViewInputState.h"
#include "panes/CPaneHost.h"
#include "panes/CStringPrompt.h"
#include "panes/CVL2PieWidget.h"
#include "panes/RadialDiscMaths.h"

namespace {

// The drag of the number: pixels of movement before it starts, value per pixel.
constexpr int32_t kDragThreshold = 4;
// A drag of 100 pixels covers the range 0 to 1; a bipolar dial needs 200 from end to end.
constexpr float kDragStep = 0.01f;

// The string table's text of an id; empty without a table.
// The whole number of a typed text (an optional minus sign and digits), held at the
// integer's limits rather than wrapped, so a long row of digits stays a large number.
int32_t WholeNumber(const fCString& text)
{
    // "-42" skips the sign, builds 42 and returns -42; an empty text or a lone minus sign gives 0.
    // Characters are not checked here, so the caller tests IsNumber first.
    const int32_t length = text.GetLength();
    const bool negative = length > 0 && text[0] == u'-';
    int64_t n = 0;
    for (int32_t i = negative ? 1 : 0; i < length; ++i) {
        n = n * 10 + (text[i] - u'0');
        // Tested after each digit, so n is at most INT32_MAX before the next step and n * 10 + 9
        // still fits in 64 bits.
        if (n > INT32_MAX)
            return negative ? INT32_MIN : INT32_MAX;
    }
    return int32_t(negative ? -n : n);
}

} // namespace

// ---- shared with the selector -----------------------------------------------------

error RadialControls::AddDisc(CWidget* bound, CWidget* disc, void* user, WidgetPointerProc down,
                              WidgetHeartbeatProc beat, bool& added)
{
    // Tells the caller who has the disc when an error comes back: false means it has been deleted
    // and the pointer must be dropped, true means it is in the tree and stays there, even if the
    // shadow failed.
    added = false;
    disc->SetSize(kRadialDiscSize, kRadialDiscSize, 0);
    disc->GetLayoutInfo().xCentred = 1;
    disc->SetVisible(1, 0);
    if (error err = bound->AddChild(disc, 0)) {
        // A child that failed its layout stays in the tree: take it out again.
        if (disc->GetParent() == bound)
            bound->DeleteChild(disc, 0);
        else
            delete disc;
        return err;
    }
    added = true;
    disc->SetYPosition(kRadialDiscTop, 0);
    disc->SendToBack(0);
    // The disc's own bits only: the layout gives the bound widget its bits, and the
    // window root keeps the mask it chose.
    disc->SetEventMask(kWidgetEventLButton | kWidgetEventHeartbeat | kWidgetEventMessage, 0);
    disc->SetLButtonDownProc(down, user);
    disc->SetHeartbeatProc(beat, user);
    if (auto* animator = new CTimeStep(0.0f, 0.0f, 1.0f, 1.0f, 0)) {
        animator->mMode = kEaseLinear;
        disc->SetUserObject(0, animator);
    }
    auto* shadow = new CWidgetEffectCutout;
    if (!shadow)
        return kErrObjectCreation;
    shadow->SetColour(CPixel(0xFF000000u), 0);
    shadow->SetOffset(fCPoint(1, 1), 0);
    shadow->SetRadius(2.0f, 0);
    shadow->SetOpacity(128, 0);
    // A shadow that was not attached still belongs to this function, so it is deleted here; the
    // disc keeps working without it.
    if (error err = disc->AttachEffectLayer2(shadow, 0, 1)) {
        delete shadow;
        return err;
    }
    return kNoErr;
}

fCPoint RadialControls::CentreInRoot(CWidget* widget)
{
    // The rectangle is in the parent's coordinates, so it is the parent that converts the point.
    // Without a parent the centre is returned unconverted. Halves are dropped: edges 10 and 31
    // give 20.
    const fCRect& area = widget->GetRect();
    fCPoint centre((area.left + area.right) >> 1, (area.top + area.bottom) >> 1);
    if (CWidget* parent = widget->GetParent())
        parent->LocalToRoot(centre);
    return centre;
}

error RadialControls::SetEnabled(CWidget* bound, int32_t enabled, int32_t redraw, int32_t update)
{
    // Both sides are reduced to true or false, so any non-zero value counts as enabled, and a call
    // that changes nothing causes no redraw.
    if (!bound || (bound->IsActive() != 0) == (enabled != 0))
        return kNoErr;
    bound->SetActive(enabled ? 1 : 0);
    if (redraw)
        bound->Invalidate(0);
    if (update)
        bound->Update();
    return kNoErr;
}

void RadialControls::SizeToLabel(CWidget* bound)
{
    if (!bound)
        return;
    CWidget* label = bound->FindWidgetByID(kRadialLabelID);
    if (label && label->Width() >= kRadialLabelWidth)
        bound->SetWidth(label->Width(), 0);
    else
        bound->SetWidth(kRadialNarrowWidth, 0);
}

// ---- the dial ----------------------------------------------------------------------

CVL2RadialControl::CVL2RadialControl() : CVL2Control(kControlRadial)
{
    mLayoutWord = 60;
}

CVL2RadialControl::~CVL2RadialControl()
{
    // The pie and the box outlive the control in the widget tree: take back the
    // callbacks that point at it.
    if (mPie) {
        mPie->SetLButtonDownProc(nullptr, nullptr);
        mPie->SetHeartbeatProc(nullptr, nullptr);
    }
    if (CWidget* box = mWidget ? mWidget->FindWidgetByID(kRadialBoxID) : nullptr)
        box->SetLButtonDownProc(nullptr, nullptr);
}

error CVL2RadialControl::Create(const void* setup)
{
    auto* pie = new CVL2PieWidget;
    if (!pie)
        return kErrObjectCreation;
    // Set by AddDisc, and read before the error is returned so that mPie never points at a deleted
    // pie while the destructor still finds one that stayed.
    bool added = false;
    const error err = RadialControls::AddDisc(mWidget, pie, this, OnDialDown, OnDialHeartbeat, added);
    // A pie that could not be added is gone; one without its shadow stays.
    if (added)
        mPie = pie;
    if (err)
        return err;
    if (CWidget* box = mWidget->FindWidgetByID(kRadialBoxID))
        box->SetLButtonDownProc(OnValueDown, this);
    // The setup, when given, points at a single int32_t, the string id of the label; 0 leaves the
    // label's text alone.
    if (setup)
        mLabelID = *static_cast<const int32_t*>(setup);
    if (mLabelID != 0)
        SetLabelText(mWidget->FindWidgetByID(kRadialLabelID), uint32_t(mLabelID));
    // Comes after the label's text is set, because the width is taken from the label.
    SizeToLabel();
    return kNoErr;
}

error CVL2RadialControl::ResetState()
{
    return kNoErr;
}

error CVL2RadialControl::SetEnabled(int32_t enabled, int32_t redraw, int32_t update)
{
    return RadialControls::SetEnabled(mWidget, enabled, redraw, update);
}

int32_t CVL2RadialControl::IsEnabled()
{
    return mWidget ? mWidget->IsActive() : 0;
}

void CVL2RadialControl::SizeToLabel()
{
    RadialControls::SizeToLabel(mWidget);
}

error CVL2RadialControl::SetLabel(const fCString& text, int32_t update)
{
    auto* label = mWidget ? dynamic_cast<CTxWidget*>(mWidget->FindWidgetByID(kRadialLabelID)) : nullptr;
    if (!label)
        return kNoErr;
    label->SetString(text, 1, 1);
    // An empty text leaves the label's last size: it takes no room.
    if (text.IsEmpty())
        label->SetWidth(1, 0);
    SizeToLabel();
    if (update)
        mWidget->Update();
    return kNoErr;
}

error CVL2RadialControl::ShowValue(float value, int32_t update)
{
    auto* text = mWidget ? dynamic_cast<CTxWidget*>(mWidget->FindWidgetByID(kRadialValueID)) : nullptr;
    if (!text)
        return kNoErr;
    // Only the text changes here, not the pie: 0.25 becomes 25, followed by the first unit of the
    // percent sign's string when there is one.
    fCString shown(RadialDisc::Round(value * 100.0f));
    const fCString percent = TableText(kPercentSignStringID);
    if (!percent.IsEmpty())
        shown.AppendUnit(percent[0]);
    text->SetString(shown, 1, update);
    return kNoErr;
}

error CVL2RadialControl::SetBipolar(int32_t bipolar, int32_t redraw)
{
    if (!mPie)
        return kNoErr;
    mBipolar = bipolar;
    // Read before the range changes, so the result does not depend on what SetRange does with a
    // value outside the new range. Leaving bipolar mode turns -0.4 into 0.4, shown as 40.
    const float value = mPie->GetValue();
    if (bipolar)
        return mPie->SetRange(-1.0f, 1.0f, redraw);
    mPie->SetRange(0.0f, 1.0f, 0);
    mPie->SetValue(std::fabs(value), redraw);
    // The number follows the pie, which no longer shows a sign.
    ShowValue(mPie->GetValue(), 0);
    return kNoErr;
}

void CVL2RadialControl::Report(float value)
{
    // The message carries the address of this parameter, which is gone once the call returns; an
    // owner that needs the value later has to copy it.
    SendToOwner(kMsgValueChanged, MessageArg(&value));
}

error CVL2RadialControl::HandleMessage(MessageID id, void*, int64_t arg, int32_t flag)
{
    if (id != kMsgControlValue && id != kMsgStringEntered)
        return kNoErr;
    if (!mPie)
        return kErrHandled;
    // The flag gives the direction: non-zero sets the dial from the caller's float, zero writes
    // the pie's value into it. Setting this way sends no Report, so an owner that sets the value
    // is not told of its own change.
    if (id == kMsgControlValue) {
        float* value = MessageArgPointer<float>(arg);
        if (!value)
            return kNoErr;
        if (flag) {
            mPie->SetValue(*value, 0);
            ShowValue(*value, 0);
        } else {
            *value = mPie->GetValue();
        }
        return kNoErr;
    }
    const fCString* text = MessageArgPointer<const fCString>(arg);
    if (!text || !text->IsNumber())
        return kNoErr;
    // A typed 150 is held at 100 and becomes 1.0; -30 becomes -0.3 on a bipolar dial and 0 on any
    // other.
    const int32_t n = std::clamp(WholeNumber(*text), mBipolar ? -100 : 0, 100);
    const float value = float(n) / 100.0f;
    mPie->SetValue(value, 0);
    ShowValue(value, 1);
    Report(value);
    return kNoErr;
}

error CVL2RadialControl::OnDialDown(void* user, CWidget*, CWidget*& out, fCPoint&)
{
    auto* dial = static_cast<CVL2RadialControl*>(user);
    CVL2PieWidget* pie = dial ? dial->mPie : nullptr;
    if (!pie)
        return kNoErr;
    out = pie;
    CBackdrop* backdrop = PaneHost::Backdrop();
    const bool pushed = backdrop && backdrop->PushModal(pie) == kNoErr;
    CViewInputState& input = PaneHost::Input();

    // Stamps of the order in which the pointer last visited each quarter of the
    // range: a pointer that reached the last quarter from the first crossed the top
    // backwards and holds the minimum, one that reached the first quarter from the
    // last holds the maximum.
    const float minimum = pie->GetMinimum(), maximum = pie->GetMaximum();
    // A point unlikely to match the pointer, so the first pass normally takes a value from the
    // press itself, before any movement.
    fCPoint last(-100, -100);
    bool first = true;
    int64_t n = 0;
    int64_t stamps[4] = {0, 0, 0, 0};
    float value = pie->GetValue();
    do {
        input.RunOneTick();
        fCPoint p = input.GetMousePosition();
        // From here p is in the pie's own coordinates, as is last. The continue below goes to the
        // button test, so a pointer at rest still lets the loop end.
        pie->ScreenToLocal(p);
        if (p == last)
            continue;
        value = pie->ValueAtPoint(p);
        const float fraction = std::clamp((value - minimum) / (maximum - minimum), 0.0f, 1.0f);
        // The factor just under 4 keeps a fraction of 1.0 in quarter 3; a full 4 would index past
        // the stamps.
        const int32_t q = int32_t(fraction * 3.9999f);
        int32_t k = q;
        if (first) {
            // With the stamp after the branches, the starting quarter ends up at 1. A single stamp
            // of 0 would equal that of an unvisited quarter, and a first move backwards over the
            // top would go unnoticed.
            stamps[q] = n++;
        } else if (q == 3 && stamps[0] > stamps[2]) {
            // Starting at 0.1 leaves stamps[0] at 1 and stamps[2] at 0, so a jump to 0.95 is held
            // at the minimum. Stamping quarter 0 instead of 3 keeps it held until the pointer
            // returns to the first quarter or visits the third.
            value = minimum;
            k = 0;
        } else if (q == 0 && stamps[3] > stamps[1]) {
            value = maximum;
            k = 3;
        }
        stamps[k] = n++;
        pie->SetValue(value, 0);
        dial->ShowValue(value, 1);
        last = p;
        if (dial->mLive)
            dial->Report(value);
        first = false;
    } while (input.IsButtonDown());
    // Popped only while the pie is still on top, so a modal widget put above it in the meantime is
    // not removed by mistake.
    if (pushed && backdrop->GetTopModal() == pie)
        backdrop->PopModal();
    // A live dial has already reported each step; otherwise the owner gets one report, with the
    // final value.
    if (!dial->mLive)
        dial->Report(value);
    return kNoErr;
}

error CVL2RadialControl::OnDialHeartbeat(void* user, CWidget* widget)
{
    auto* dial = static_cast<CVL2RadialControl*>(user);
    CTimeStep* animator = FadeAnimator(widget);
    if (!dial || !animator || widget != dial->mPie) {
        CTickDue::Idle();
        return kNoErr;
    }
    // The target is compared first so that the fade is restarted only when the pointer enters or
    // leaves, not at each beat.
    const bool under = PaneHost::WidgetUnderPointer() == widget;
    if (under && animator->mTarget != 255.0f)
        Retarget(animator, 255.0f);
    else if (!under && animator->mTarget != 0.0f)
        Retarget(animator, 0.0f);
    const int32_t k = RadialDisc::Round(FadeValue(animator));
    const CPixel colour = RadialDisc::Lerp(CPixel(kIdleFill), CPixel(kHoverFill), k);
    // The colour is set, with a redraw, only when it differs. Further ticks are asked for only
    // while the fade is running.
    if (colour != dial->mPie->GetFillColour())
        dial->mPie->SetFillColour(&colour, 1);
    CTickDue::NowIf(animator->mRunning);
    return kNoErr;
}

error CVL2RadialControl::OnValueDown(void* user, CWidget* widget, CWidget*& out, fCPoint&)
{
    auto* dial = static_cast<CVL2RadialControl*>(user);
    out = widget;
    if (!dial || !dial->mPie || !widget)
        return kNoErr;
    CVL2PieWidget* pie = dial->mPie;
    const float start = pie->GetValue();
    float value = start;
    CBackdrop* backdrop = PaneHost::Backdrop();
    // Input only: the other widgets keep their heartbeats.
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
            // Measured from the value at the press, with upward movement positive: from 0.3,
            // moving 20 pixels up gives 0.5. Each step is reported, whether or not mLive is set.
            value = std::clamp(start + float(origin.y - p.y) * kDragStep, dial->Lowest(), 1.0f);
            last = p;
            pie->SetValue(value, 0);
            dial->ShowValue(value, 1);
            dial->Report(value);
        } else if (std::abs(p.y - last.y) > kDragThreshold) {
            dragging = true;
            origin = p;
        }
    } while (input.IsButtonDown());
    if (pushed && backdrop->GetTopModal() == widget)
        backdrop->PopModal();
    // The drag has already set and reported its values, so the prompt is only for a press that
    // never became one.
    if (dragging)
        return kNoErr;

    // A click: type the number into the main window's string prompt.
    CStringPrompt* prompt = PaneHost::StringPrompt();
    if (!prompt)
        return kNoErr;
    fCString title;
    if (dial->mLabelID != 0)
        LabelText(uint32_t(dial->mLabelID), title);
    title.Append(fCString(u" "));
    title.Append(TableText(kPercentSignStringID));
    // Nothing was dragged, so value is still the one at the press and fills the prompt as a whole
    // number. The dial is passed to Show, and HandleMessage takes a typed number as
    // kMsgStringEntered.
    CStringPrompt::CStringPromptSetup setup(-1, RadialControls::CentreInRoot(widget),
                                            fCString(RadialDisc::Round(value * 100.0f)), 1, title);
    prompt->Show(1, 1, MessageArg(&setup), dial);
    return kNoErr;
}
