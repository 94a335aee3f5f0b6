// The tool picker: tool icons, the preview of the current tool's stroke and the
// brush size.
#include "panes/CVL2ToolPicker.h"

#include <algorithm>

#include "Fennik/Core/CBlitLock.h"
#include "Fennik/Core/CTimeTrack.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "Fennik/Widgets/CTxWidget.h"
#include "painting/canvas/CCanvasHost.h"
#include "painting/canvas/CanvasMessages.h"
#include "painting/view/CViewInputState.h"
#include "panes/CPaneHost.h"
#include "panes/CStringPrompt.h"
#include "panes/CVL2Button.h"
#include "tools/CProxyCanvas.h"
#include "tools/CToolBase.h"
#include "tools/CToolProperty.h"
#include "tools/ToolMessages.h"

namespace {

// The size constants work in fractions, where 1.0 is 100 percent in the readout, and the repeat
// times are in milliseconds.
constexpr uint32_t kStrSizePromptTitle = 3000000181;
constexpr float kSizeStep = 0.01f;
// The wait before the first repeat of a held size button. Later waits come from kRepeatStartMs,
// which loses kRepeatDropMs before it is first used, so they run 240, 220, 200 and so on, reaching
// 0 at the thirteenth repeat.
constexpr float kFirstRepeatMs = 340.0f;
constexpr float kRepeatStartMs = 260.0f;
constexpr float kRepeatDropMs = 20.0f;
constexpr int32_t kDragThreshold = 2;
// The size change for every two pixels of drag, so 50 pixels cover the whole range from 0 to 1.
constexpr float kDragSizePerStep = 0.04f;
// The typed size may reach 5.0, while the buttons and the drag stop at 1.0.
constexpr int32_t kPromptMaxPercent = 500;

struct sIconTool
{
    int32_t icon;
    int32_t tool;
    // False keeps the icon usable for choosing its tool, but HighlightIconFor then finds nothing
    // to light for it.
    bool highlighted;
};

// Every icon's tool; the last four take no highlight.
constexpr sIconTool kIconTools[] = {
    {100731, kToolOilBrush, true},  {100732, kToolPencil, true},        {100733, kToolPaletteKnife, true},
    {100735, kToolChalk, true},     {100739, kToolColourSampler, true}, {100740, kToolPen, true},
    {100741, kToolCrayon, true},    {100742, kToolEraser, true},        {100734, kToolPaintTube, false},
    {100736, kToolAirbrush, false}, {100737, kToolGlitterGun, false},   {100738, kToolPaintRoller, false},
};

// The preview canvas draws through the controller's renderer and follows its current
// tool and colour; it records no undo, so it is given no undo history.
class CPreviewCanvasHost : public CCanvasHost
{
public:
    CVL3Renderer* GetRenderer() override
    {
        CCanvasHost* host = PaneHost::CanvasHost();
        return host ? host->GetRenderer() : nullptr;
    }
    // Asked afresh on each call rather than stored, so a change of tool needs no update here.
    CToolBase* GetCurrentTool() override
    {
        CCanvasHost* host = PaneHost::CanvasHost();
        return host ? host->GetCurrentTool() : nullptr;
    }
    CPixel GetCurrentColour() override
    {
        CCanvasHost* host = PaneHost::CanvasHost();
        return host ? host->GetCurrentColour() : CPixel(0xFF000000u);
    }
    float GetResolution() override
    {
        CCanvasHost* host = PaneHost::CanvasHost();
        return host ? host->GetResolution() : 72.0f;
    }
};

// It has no state of its own, so one object can serve any picker, and its static lifetime lets it
// outlast the canvases that are given it.
CPreviewCanvasHost gPreviewCanvasHost;

} // namespace

CVL2ToolPicker::CVL2ToolPicker()
{
    mResourceID = kToolPickerResourceID;
    mHandleID = kToolPickerHandleID;
    mRootKind = FourCC("wdgt");
    mStatePosition0 = fCRPoint(-3.0f, -3.0f);
    mStatePosition1 = fCRPoint(-133.0f, -133.0f);
    mModal = 0;
}

// The larger and smaller buttons are also in mIconControls and are deleted with it; mLargerButton
// and mSmallerButton are only second pointers and must not be deleted separately.
CVL2ToolPicker::~CVL2ToolPicker()
{
    for (int32_t i = 0; i < mIconControls.count; ++i)
        delete mIconControls[i];
    mIconControls.RemoveAll();
    for (int32_t i = 0; i < mPreviewControl.count; ++i)
        delete mPreviewControl[i];
    mPreviewControl.RemoveAll();
    delete mPreviewCanvas;
    mPreviewCanvas = nullptr;
}

// Gives 0 for an id outside the table, which OnIconClicked takes as nothing to select.
int32_t CVL2ToolPicker::ToolForIcon(int32_t iconID)
{
    for (const sIconTool& entry : kIconTools) {
        if (entry.icon == iconID)
            return entry.tool;
    }
    return 0;
}

// Gives 0 for an unknown tool and for those in the table without a highlight, such as
// kToolAirbrush; HighlightTool then clears every icon.
int32_t CVL2ToolPicker::HighlightIconFor(int32_t toolID)
{
    for (const sIconTool& entry : kIconTools) {
        if (entry.tool == toolID && entry.highlighted)
            return entry.icon;
    }
    return 0;
}

// Accepts digits with an optional leading minus and leaves size untouched when it returns false.
// "250" gives 2.5, "9999" gives 5.0 and "-5" gives 0, while an empty text, a lone "-" and "12%"
// are refused.
bool CVL2ToolPicker::ParseSizeText(const fCString& text, float& size)
{
    const int32_t length = text.GetLength();
    const char16_t* units = text.GetText();
    int32_t i = 0;
    bool negative = false;
    if (i < length && units[i] == u'-') {
        negative = true;
        ++i;
    }
    if (i >= length)
        return false;
    int32_t percent = 0;
    for (; i < length; ++i) {
        if (units[i] < u'0' || units[i] > u'9')
            return false;
        // Past the limit the value stays there: no overflow for long texts.
        percent = std::min(percent * 10 + int32_t(units[i] - u'0'), kPromptMaxPercent * 10);
    }
    // The digits after a minus are still checked above, so "-x" fails instead of becoming 0.
    if (negative)
        percent = 0;
    size = float(std::min(percent, kPromptMaxPercent)) / 100.0f;
    return true;
}

// On success the caller owns the button and must store or delete it; on failure button is null.
// The widget's id is passed on to the control because the icon lookup and the press handling tell
// controls apart by GetID.
error CVL2ToolPicker::BindButton(CWidget* widget, CVL2Button*& button)
{
    button = new CVL2Button;
    if (!button)
        return kErrObjectCreation;
    if (error err = button->Attach(widget, this, nullptr, widget->GetID())) {
        delete button;
        button = nullptr;
        return err;
    }
    return kNoErr;
}

// Stops at the first missing widget or failed creation. Buttons already stored by then stay in
// their arrays, where the destructor releases them.
error CVL2ToolPicker::Setup()
{
    CWidget* root = mRootWidget;
    if (!root)
        return kErrResourceNotFound;
    for (int32_t id = kToolPickerFirstIconID; id <= kToolPickerLastIconID; ++id) {
        CWidget* widget = root->FindWidgetByID(id);
        if (!widget)
            return kErrResourceNotFound;
        CVL2Button* button = nullptr;
        if (error err = BindButton(widget, button)) {
            if (err == kErrObjectCreation)
                return err;
            // An icon that cannot be attached is left out and the other icons still work; only a
            // failed creation ends the setup.
            continue;
        }
        // The array takes ownership only when Add succeeds, so a refused button is deleted here.
        if (mIconControls.Add(button) != kNoErr) {
            delete button;
            return kErrObjectCreation;
        }
    }

    mPreviewWidget = root->FindWidgetByID(kToolPickerPreviewID);
    if (!mPreviewWidget)
        return kErrResourceNotFound;
    CVL2Button* preview = nullptr;
    if (error err = BindButton(mPreviewWidget, preview))
        return err;
    // The preview shows the stroke as it is: no hover fade over it.
    preview->SetHoverEnabled(0);
    // Kept apart from mIconControls so that the click loop in HandleMessage and the highlighting
    // pass it by.
    if (mPreviewControl.Add(preview) != kNoErr) {
        delete preview;
        return kErrObjectCreation;
    }

    // The cast gives null both for a missing widget and for one of another type, so one check
    // covers both.
    mReadout = dynamic_cast<CTxWidget*>(root->FindWidgetByID(kToolPickerReadoutID));
    if (!mReadout)
        return kErrResourceNotFound;

    delete mPreviewCanvas;
    mPreviewCanvas = new CProxyCanvas;
    if (!mPreviewCanvas)
        return kErrObjectCreation;
    // The host goes in before Initialise and the attachment, so the canvas can already reach the
    // renderer and the tool through it.
    mPreviewCanvas->SetHost(&gPreviewCanvasHost);
    if (error err = mPreviewCanvas->Initialise())
        return err;
    if (error err = mPreviewCanvas->AttachToWidget(mPreviewWidget))
        return err;

    // These two join mIconControls for ownership. Their work is done on the press, in StepSize,
    // not on the click.
    for (int32_t id : {kToolPickerLargerID, kToolPickerSmallerID}) {
        CWidget* widget = root->FindWidgetByID(id);
        if (!widget)
            return kErrResourceNotFound;
        CVL2Button* button = nullptr;
        if (error err = BindButton(widget, button))
            return err;
        if (mIconControls.Add(button) != kNoErr) {
            delete button;
            return kErrObjectCreation;
        }
        (id == kToolPickerLargerID ? mLargerButton : mSmallerButton) = button;
    }
    return kNoErr;
}

// Paints the demo stroke into the preview canvas. The widget is updated only when asked and when
// the painting succeeded; callers that redraw the root afterwards pass 0.
error CVL2ToolPicker::RedrawPreview(int32_t update)
{
    if (!mPreviewCanvas || !mPreviewWidget)
        return kErrResourceNotFound;
    error err;
    {
        // The inner block ends the hold before the widget is updated below.
        CBlitLock hold(PaneHost::Backdrop());
        err = mPreviewCanvas->PaintToolDemo(0);
    }
    if (err == kNoErr && update)
        mPreviewWidget->Update();
    return err;
}

// Only the number of properties matters here: a tool with none has its readout hidden and both
// size buttons disabled.
void CVL2ToolPicker::UpdateSizeControls()
{
    fCArray<CToolProperty*> list;
    QueryDocumentTarget(kMsgListToolProperties, this, MessageArg(&list));
    // Read before DeleteToolProperties releases the list.
    const int32_t count = list.count;
    DeleteToolProperties(list);
    const int32_t enabled = count > 0 ? 1 : 0;
    if (mReadout)
        mReadout->SetVisible(enabled, 1);
    for (CVL2Button* button : {mLargerButton, mSmallerButton}) {
        if (button)
            button->SetEnabled(enabled, 0, 1);
    }
}

void CVL2ToolPicker::HighlightTool(int32_t toolID, int32_t update)
{
    // With no icon to light, every control takes the else branch, so the previous tool's highlight
    // never lingers.
    const int32_t icon = HighlightIconFor(toolID);
    for (int32_t i = 0; i < mIconControls.count; ++i) {
        CVL2Button* control = mIconControls[i];
        if (icon && control->GetID() == icon)
            control->SetHighlight(1, update ? 0 : 1, 0);
        else
            control->ClearHighlight();
    }
    if (update && mRootWidget)
        mRootWidget->Update();
}

error CVL2ToolPicker::ReadSize(float& size)
{
    // A failed query therefore leaves 0 instead of an uninitialised value.
    size = 0.0f;
    return QueryDocumentTarget(kMsgToolSize, this, MessageArg(&size));
}

// Sends the new size without touching the pane; the preview and the readout follow when
// HandleMessage gets kMsgToolSize with perform set.
error CVL2ToolPicker::PerformSize(float size)
{
    return SendToDocumentTarget(kMsgToolSize, this, MessageArg(&size));
}

// A size of exactly -1 means the current tool's own size, read through ReadSize.
error CVL2ToolPicker::ShowSize(float size, int32_t update)
{
    if (size == -1.0f) {
        if (error err = ReadSize(size))
            return err;
    }
    // The readout never falls below 1%: 0.256 shows as 26%, and both 0.004 and 0 show as 1%.
    const int32_t percent = std::max(RoundHalfAway(size * 100.0f), 1);
    if (!mReadout)
        return kErrResourceNotFound;
    fCString text;
    text.AppendInteger(percent);
    text.Append(u"%");
    return mReadout->SetString(text, 0, update);
}

error CVL2ToolPicker::OnIconClicked(CVL2Control* control)
{
    const int32_t tool = control ? ToolForIcon(control->GetID()) : 0;
    if (!tool)
        return kNoErr;
    return SendToDocumentTarget(kMsgSelectTool, this, tool);
}

// DragSize and StepSize run their own loops until the button is released, so the press is reported
// as handled. Other controls return kNoErr and select their tool on the click.
error CVL2ToolPicker::OnControlPressed(CVL2Control* control)
{
    if (!control)
        return kNoErr;
    switch (control->GetID()) {
    case kToolPickerPreviewID:
        DragSize();
        return kErrHandled;
    case kToolPickerLargerID:
    case kToolPickerSmallerID:
        StepSize(control->GetID() == kToolPickerLargerID, control->GetWidget());
        return kErrHandled;
    default:
        return kNoErr;
    }
}

// Steps once at the press, then repeats at shrinking intervals while the button is held. The size
// is read once and then counted locally.
error CVL2ToolPicker::StepSize(int32_t larger, CWidget* button)
{
    const float step = larger ? kSizeStep : -kSizeStep;
    CTimeTrack track(0.0f, 1.0f, kFirstRepeatMs, 0.0f, kTrackOnce, 0);
    track.mMode = kEaseLinear;
    float size = 0.0f;
    if (error err = ReadSize(size))
        return err;
    CBackdrop* backdrop = PaneHost::Backdrop();
    // Remembered so that PopModal undoes only a push that succeeded.
    const bool pushed = backdrop && button && backdrop->PushModal(button) == kNoErr;
    CViewInputState& input = PaneHost::Input();
    float period = kRepeatStartMs;
    bool first = true;
    while (input.IsButtonDown()) {
        // A track that is no longer running counts as finished, which makes the next step due.
        const float value = track.mRunning ? track.Evaluate() : 1.0f;
        if (first || value == 1.0f) {
            size = std::clamp(size + step, 0.0f, 1.0f);
            if (PerformSize(size) == kNoErr) {
                // The first step leaves the period alone, so the longer opening wait still
                // applies; the test also keeps the period from going below 0.
                if (!first && period >= kRepeatDropMs) {
                    period -= kRepeatDropMs;
                    track.mPeriod = period;
                }
                track.mTimer.Reset();
                track.mRunning = 1;
            }
            first = false;
        }
        // Lets the input move on between checks; the loop ends through the button state this
        // refreshes.
        input.RunOneTick();
    }
    if (pushed)
        backdrop->PopModal();
    return kNoErr;
}

// Tells a drag from a click: moving sideways past the threshold changes the size, and a release
// before that opens the size prompt.
error CVL2ToolPicker::DragSize()
{
    if (!mPreviewWidget)
        return kErrResourceNotFound;
    float s0 = 0.0f;
    if (error err = ReadSize(s0))
        return err;
    CViewInputState& input = PaneHost::Input();
    fCPoint start = input.GetMousePosition();
    mPreviewWidget->ScreenToLocal(start);
    CBackdrop* backdrop = PaneHost::Backdrop();
    const bool pushed = backdrop && backdrop->PushModal(mPreviewWidget) == kNoErr;
    bool dragging = false;
    int32_t originX = 0;
    int32_t lastX = 0;
    error result = kNoErr;
    while (input.IsButtonDown()) {
        input.RunOneTick();
        fCPoint at = input.GetMousePosition();
        mPreviewWidget->ScreenToLocal(at);
        if (!dragging) {
            if (std::abs(at.x - start.x) > kDragThreshold) {
                dragging = true;
                // Measured from where the threshold was passed, not from the press, so the size
                // does not jump as the drag begins.
                originX = at.x;
                lastX = at.x;
            }
            continue;
        }
        // Purely vertical movement sends no size.
        if (at.x == lastX)
            continue;
        lastX = at.x;
        // The integer halving makes two pixels one step: from 0.30 with the origin at 103, x 109
        // gives 3 steps and 0.42. Working from s0 each time keeps rounding from adding up.
        const float size = std::clamp(s0 + float((at.x - originX) / 2) * kDragSizePerStep, 0.0f, 1.0f);
        if (error err = PerformSize(size)) {
            result = err;
            break;
        }
    }
    if (pushed)
        backdrop->PopModal();
    // A drag, or a failure to set the size, must not end in the prompt.
    if (result || dragging)
        return result;

    // A click: ask for the size in percent, beside the preview's centre.
    CStringPrompt* prompt = PaneHost::StringPrompt();
    if (!prompt)
        return kNoErr;
    fCPoint centre(mPreviewWidget->Width() / 2, mPreviewWidget->Height() / 2);
    mPreviewWidget->LocalToRoot(centre);
    // Without a percent sign, since ParseSizeText would refuse the text with one.
    fCString initial;
    initial.AppendInteger(RoundHalfAway(s0 * 100.0f));
    CStringPrompt::CStringPromptSetup setup(int32_t(kStrSizePromptTitle), centre, initial, 1, fCString());
    prompt->Show(1, 1, MessageArg(&setup), this);
    return kNoErr;
}

error CVL2ToolPicker::HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform)
{
    switch (id) {
    case kMsgControlPressed:
        return OnControlPressed(static_cast<CVL2Control*>(sender));
    case kMsgControlClicked:
        // The sender is compared by address with the known controls before it is used as one.
        for (int32_t i = 0; i < mIconControls.count; ++i) {
            if (mIconControls[i] == sender)
                return OnIconClicked(mIconControls[i]);
        }
        return kNoErr;
    case kMsgToolSize:
        if (perform) {
            if (const float* size = MessageArgPointer<const float>(arg)) {
                RedrawPreview(1);
                ShowSize(*size, 1);
            }
        }
        return kNoErr;
    case kMsgSelectTool:
        // The canvas hears of the new tool before the preview is painted with it. The steps up to
        // HighlightTool do not ask for redraws of their own where they can choose; its update of
        // the root shows the result.
        if (mPreviewCanvas)
            mPreviewCanvas->HandleMessage(id, sender, arg, perform);
        RedrawPreview(0);
        UpdateSizeControls();
        ShowSize(-1.0f, 0);
        HighlightTool(int32_t(arg), 1);
        return kNoErr;
    case kMsgPressureCurve:
    case kMsgToolMainValue:
    case kMsgToolSettingsChanged:
        if (perform)
            RedrawPreview(1);
        return kNoErr;
    case kMsgCursorQuery:
        if (sender && sender == mPreviewWidget) {
            if (int32_t* cursor = MessageArgPointer<int32_t>(arg))
                *cursor = kToolPickerPreviewCursor;
        }
        return kNoErr;
    case kMsgStringEntered:
        // Text that does not parse leaves the size as it was.
        if (const fCString* text = MessageArgPointer<const fCString>(arg)) {
            float size = 0.0f;
            if (ParseSizeText(*text, size))
                return PerformSize(size);
        }
        return kNoErr;
    default:
        return kNoErr;
    }
}
