// The main window root's keyboard shortcuts and its left-button and right-click
// rules.
#include <algorithm>
#include <chrono>
#include <thread>

#include "Fennik/App/CAppMac.h"
#include "Fennik/App/CMacWindow.h"
#include "Fennik/Core/CBlitLock.h"
#include "painting/canvas/CCanvas.h"
#include "painting/canvas/CanvasMessages.h"
#include "painting/stack/StackMessages.h"
#include "painting/view/CCanvasView.h"
#include "panes/CPaneHost.h"
#include "panes/CVL2Pane.h"
#include "panes/PaneMessages.h"
#include "platform/Input.h"
#include "shell/CQLRApp.h"
#include "shell/CQLRBackbone.h"
#include "shell/CQLRBackdrop.h"
#include "tools/CToolBase.h"
#include "tools/ToolMessages.h"

namespace {

// The interface language whose keyboard moves keys beside Japanese (kLanguageJapanese).
constexpr int32_t kLanguageGerman = 3000000040;

// The tool property the Up and Down arrows change.
constexpr uint32_t kArrowProperty = 3000000160;

// The held-key codes of CAppMac::IsKeyDown.
constexpr int32_t kHeldH = 72;
// Both held-key codes equal the ASCII capitals, 'H' being 72 and 'V' 86, so HoldMirror can poll
// for the same key that KeyAction matched as a letter.
constexpr int32_t kHeldV = 86;

// The framework's key codes of the keys that are not characters.
enum : int32_t
{
    // The codes from here to F16 lie below -128, outside the range of a signed byte, so none of
    // them can be mistaken for a character that arrives sign-extended, as the sharp s does with
    // -33.
    kKeyLeft = -256,
    kKeyRight = -255,
    kKeyUp = -254,
    kKeyDown = -253,
    kKeyPageUp = -250,
    kKeyPageDown = -249,
    kKeyF1 = -248,
    kKeyF4 = -245,
    kKeyF12 = -237,
    kKeyF13 = -236,
    kKeyF14 = -235,
    kKeyF15 = -234,
    kKeyF16 = -233,
    // 0xDF as a signed byte: the German sharp s, on the key of the US "-".
    kKeySharpS = -33,
};

// The rotate and zoom keys' sums, waiting for the last press of a burst.
float gTurnAccumulator = 0.0f;
// Both sums live outside any call because CoalescedViewKey may return with a step counted but not
// yet applied. Each is set back to zero after its own value has been sent.
float gZoomAccumulator = 0.0f;

sKeyAction Tool(int32_t id)
{
    return {eKeyAction::kSelectTool, id};
}

sKeyAction Send(MessageID message, int64_t value = 0)
{
    return {eKeyAction::kSend, value, message};
}

// Differs from Send in what OnKeyDown does with the reply: here the error of the send becomes the
// result of the key press, while for Send it is dropped and kNoErr returned.
sKeyAction SendResult(MessageID message)
{
    return {eKeyAction::kSendResult, 0, message};
}

// Nothing and not handled are different answers. With kNothing the key is swallowed, because
// OnKeyDown leaves `out` at the backdrop; with kNotHandled it sets `out` to null, so the key
// counts as untaken.
constexpr sKeyAction kNothing{eKeyAction::kNothing};
constexpr sKeyAction kNotHandled{eKeyAction::kNotHandled};

sKeyAction Do(eKeyAction action, int64_t value = 0)
{
    return {action, value};
}

} // namespace

// Turns a key and a snapshot of the conditions into an action without sending or changing
// anything; OnKeyDown carries the action out. The result depends on the two arguments alone, so a
// new shortcut needs a case here and, if its action is new, one in OnKeyDown's switch.
sKeyAction CQLRBackdrop::KeyAction(int32_t key, const sKeyConditions& c)
{
    // The sharp s may come as the unsigned byte 223 or as the signed -33; both must reach the one
    // case label below.
    if (key == 0xDF)
        key = kKeySharpS;
    // A letter, either case; control characters stay as they are.
    const int32_t letter = key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key;
    // "Command": the Command key, or the letter's control character.
    const auto command = [&](int32_t controlCharacter) { return c.commandKey || key == controlCharacter; };
    const bool german = c.language == kLanguageGerman;
    const bool japanese = c.language == kLanguageJapanese;

    // Letters are folded to capitals, so 'e' (101) lands on 'E' (69). A control character keeps
    // its own label: Control-E arrives as 5, the letter's place in the alphabet, and command(5)
    // accepts it even when the Command flag is clear.
    switch (letter) {
    case 13:
        return Do(eKeyAction::kToggleInterface);
    case 27:
        // The order matters: while the interface is hidden Escape brings it back, and the picker
        // is looked at only when the interface is already shown.
        if (c.interfaceHidden)
            return Do(eKeyAction::kToggleInterface);
        return c.stencilPickerShown ? Do(eKeyAction::kFrisketPicker) : kNothing;
    case 9:
    case 'I':
        if (c.commandKey)
            return Do(eKeyAction::kOpenImage);
        return c.interfaceHidden ? kNothing : Do(eKeyAction::kTuckPanes);
    case 'E':
    case 5:
        return command(5) ? Do(eKeyAction::kExport) : kNothing;
    case 'N':
    case 14:
        return command(14) ? Do(eKeyAction::kNewPainting) : kNothing;
    case 'O':
    case 15:
        return command(15) ? Do(eKeyAction::kOpenPainting) : kNothing;
    case 'S':
    case 19:
        return command(19) ? Do(eKeyAction::kSavePainting) : kNothing;
    case 'P':
    case 16:
        return c.commandKey ? Do(eKeyAction::kPrint) : kNothing;
    case 'T':
    case 20:
        if (command(20))
            return c.shift ? Do(eKeyAction::kLayerTransform) : Do(eKeyAction::kLoadTracing);
        return Send(kMsgTracingShown, 2);
    case 'U':
    case 21:
        return command(21) ? Do(eKeyAction::kUpdatePane) : kNothing;
    case 'Z':
    case 26:
        if (command(26))
            return c.shift ? Send(kMsgRedo) : Send(kMsgUndo);
        return Tool(4912);
    case 'Y':
    case 25:
        return command(25) ? Send(kMsgRedo) : kNothing;
    case 'C':
    case 3:
        return command(3) ? Do(eKeyAction::kCopyLayer) : Do(eKeyAction::kTogglePointer);
    case 'V':
    case 22:
        return command(22) ? Send(kMsgPasteLayer) : Do(eKeyAction::kHoldMirror, 1);
    case 'H':
        return Do(eKeyAction::kHoldMirror, 0);
    case 'K':
    case 11:
        return command(11) ? Do(eKeyAction::kStartFootprints) : kNothing;
    case 17:
        return Do(eKeyAction::kQuit);
    case 18:
        return kNothing;
    case 'M':
        return c.commandKey ? kNothing : Tool(4910);
    case 'R':
        return c.commandKey ? kNothing : Tool(4911);
    case 'D':
        return Send(kMsgFitView);
    case '/':
    case '?':
        return Send(kMsgHalfTurn);
    case 'F':
        return Do(eKeyAction::kFrisketPicker);
    case 'W':
        // Command-W is deliberately reported as not handled rather than swallowed, so `out` goes
        // back null and the swatches stay as they are.
        return c.commandKey ? kNotHandled : Do(eKeyAction::kSwatches);
    case '0':
        return Tool(4904);
    case '1':
        return c.commandKey ? Do(eKeyAction::kAbout) : Tool(4900);
    case '2':
        return Tool(4901);
    case '3':
        return Tool(4905);
    case '5':
        return Tool(4903);
    case '9':
        return Tool(4909);
    // On a Japanese keyboard '+' is the shifted ';', so zooming in needs Command there, and the
    // ';' case below accepts the same key without Shift.
    case '+':
        if (japanese)
            return c.commandKey ? SendResult(kMsgZoomIn) : kNothing;
        return SendResult(kMsgZoomIn);
    // A German '-' zooms out with or without Command, as '+' zooms in. The tool that '-' selects
    // elsewhere is reached through the sharp s, which sits on that key.
    case '-':
        if (german || c.commandKey)
            return SendResult(kMsgZoomOut);
        return Tool(4902);
    // On a Japanese keyboard '=' is Shift and '-', so with Shift down it selects the same tool as
    // '-'. The '^' key, right of '-', stands in for the US '='.
    case '=':
        if (japanese)
            return c.shift ? Tool(4902) : Tool(4906);
        if (german)
            return kNothing;
        return c.commandKey ? SendResult(kMsgZoomIn) : Tool(4906);
    case ';':
        return japanese && c.commandKey ? SendResult(kMsgZoomIn) : kNothing;
    case '\'':
        return german ? Tool(4906) : kNothing;
    case '^':
    case '~':
        return japanese ? Tool(4906) : kNothing;
    case kKeySharpS:
        return german ? Tool(4902) : kNothing;
    case kKeyLeft:
    case kKeyRight:
        if (c.commandKey)
            return kNothing;
        // The value is in hundredths: Left gives -1, Shift-Left -10, which StepToolValue turns
        // into -0.01 and -0.10.
        return Do(eKeyAction::kToolSize, (key == kKeyLeft ? -1 : 1) * (c.shift ? 10 : 1));
    case kKeyUp:
    case kKeyDown:
        if (c.commandKey)
            return kNothing;
        return Do(eKeyAction::kToolProperty, (key == kKeyDown ? -1 : 1) * (c.shift ? 10 : 1));
    case kKeyPageUp:
        return SendResult(kMsgZoomIn);
    case kKeyPageDown:
        return SendResult(kMsgZoomOut);
    case kKeyF1:
        return Do(eKeyAction::kOpenManual);
    case kKeyF4:
        return c.option ? Do(eKeyAction::kQuit) : kNotHandled;
    case kKeyF13:
    case kKeyF14:
        return Do(eKeyAction::kTurnView, key == kKeyF13 ? 1 : -1);
    case kKeyF15:
    case kKeyF16:
        return Do(eKeyAction::kZoomView, key == kKeyF16 ? 1 : -1);
    case kKeyF7:
    case kKeyF8:
    case kKeyF11:
    case kKeyF12:
        return kNothing;
    default:
        return kNotHandled;
    }
}

float CQLRBackdrop::GetTurnAccumulator()
{
    return gTurnAccumulator;
}

float CQLRBackdrop::GetZoomAccumulator()
{
    return gZoomAccumulator;
}

// Claims the key first by pointing `out` at the backdrop, and gives it up again just for
// kNotHandled. The conditions are gathered afresh for each press, then KeyAction chooses and the
// switch acts.
error CQLRBackdrop::OnKeyDown(CWidget*& out, int32_t key)
{
    out = this;
    // A key while the footprints run only stops them.
    if (mFootprintState != 0) {
        // This also cancels a walk still in its two-second wait, so a second Command-K stops what
        // the first one started. The redraw clears prints that were drawn straight into the
        // backing image.
        mFootprintState = 0;
        Invalidate(1);
        return kNoErr;
    }
    sKeyConditions conditions;
    CAppMac* app = dynamic_cast<CAppMac*>(GetAppBase());
    if (app) {
        conditions.commandKey = app->IsCommandDown() ? 1 : 0;
        conditions.shift = app->IsShiftDown() ? 1 : 0;
        conditions.option = app->IsOptionDown() ? 1 : 0;
    }
    conditions.interfaceHidden = mInterfaceHidden;
    conditions.stencilPickerShown =
        mPanes[kPaneFrisketPicker] && mPanes[kPaneFrisketPicker]->IsVisible() ? 1 : 0;
    if (auto* qlr = dynamic_cast<CQLRApp*>(app))
        conditions.language = qlr->GetLanguageResourceID();

    const sKeyAction action = KeyAction(key, conditions);
    switch (action.action) {
    case eKeyAction::kNotHandled:
        out = nullptr;
        return kNoErr;
    case eKeyAction::kNothing:
        return kNoErr;
    case eKeyAction::kSelectTool:
        SendToDocumentTarget(kMsgSelectTool, this, action.value);
        return kNoErr;
    case eKeyAction::kSend:
        SendToDocumentTarget(action.message, this, action.value);
        return kNoErr;
    case eKeyAction::kSendResult:
        return SendToDocumentTarget(action.message, this, action.value);
    case eKeyAction::kToggleInterface:
        return ToggleInterface(1);
    case eKeyAction::kOpenImage:
        return OpenImageAsPainting(0);
    case eKeyAction::kTuckPanes:
        TuckPanes();
        return kNoErr;
    case eKeyAction::kExport:
        return ExportImage();
    case eKeyAction::kNewPainting:
        return NewPainting(0);
    case eKeyAction::kOpenPainting:
        return OpenPainting(nullptr, 0);
    case eKeyAction::kSavePainting:
        return SavePainting(0, nullptr, 0);
    case eKeyAction::kPrint:
        mCursorManager.UpdateCursor(nullptr, nullptr, 1);
        SendToDocumentTarget(kMsgPrint, this, 0);
        return kNoErr;
    case eKeyAction::kLayerTransform: {
        int64_t index = 0;
        // The panel opens only if the document names a current layer; a failed query must not open
        // it on the initial index 0.
        if (QueryDocumentTarget(kMsgCurrentLayer, this, MessageArg(&index)) == kNoErr)
            ShowLayerTransformPanel(int32_t(index));
        return kNoErr;
    }
    case eKeyAction::kLoadTracing:
        return LoadTracingImage();
    case eKeyAction::kUpdatePane:
        ShowUpdatePane();
        return kNoErr;
    case eKeyAction::kCopyLayer: {
        int64_t index = 0;
        QueryDocumentTarget(kMsgCurrentLayer, this, MessageArg(&index));
        SendToDocumentTarget(kMsgCopyLayer, this, int64_t(int32_t(index)));
        return kNoErr;
    }
    case eKeyAction::kTogglePointer:
        mCursorManager.SetPointerMode(mCursorManager.GetPointerMode() ? 0 : 1);
        return kNoErr;
    case eKeyAction::kHoldMirror:
        HoldMirror(int32_t(action.value));
        return kNoErr;
    case eKeyAction::kStartFootprints:
        StartFootprints();
        return kNoErr;
    case eKeyAction::kQuit:
        Quit();
        return kNoErr;
    case eKeyAction::kFrisketPicker:
        return ShowFrisketPicker();
    case eKeyAction::kAbout:
        return ShowAbout();
    case eKeyAction::kSwatches:
        return ToggleSwatches();
    case eKeyAction::kToolSize:
        StepToolValue(false, int32_t(action.value));
        return kNoErr;
    case eKeyAction::kToolProperty:
        StepToolValue(true, int32_t(action.value));
        return kNoErr;
    case eKeyAction::kOpenManual:
        OpenManual();
        return kNoErr;
    case eKeyAction::kTurnView:
        return CoalescedViewKey(1, int32_t(action.value));
    case eKeyAction::kZoomView:
        return CoalescedViewKey(0, int32_t(action.value));
    }
    return kNoErr;
}

void CQLRBackdrop::TuckPanes()
{
    // The panes on the flag's side slide to the other; the flag then follows them.
    for (int32_t i = 0; i < mPaneList.count; ++i) {
        CVL2Pane* pane = mPaneList[i];
        // With the flag at 0, panes in state 0 move to 1 and a pane already at 1 stays put, so
        // panes moved singly end up on the same side as the rest. The flag must change after the
        // loop, since each pane is compared with it.
        if (pane && pane->GetSlideState() == mPanesTucked)
            pane->SetSlideState(mPanesTucked ? 0 : 1, 1);
    }
    mPanesTucked = mPanesTucked ? 0 : 1;
}

// Reads the current value from the document, adds the step and sends the result back under the
// same message. Clamping keeps it within 0 to 1: 0.95 with a step of 10 becomes 1.0, not 1.05.
void CQLRBackdrop::StepToolValue(bool property, int32_t hundredths)
{
    const float step = float(hundredths) / 100.0f;
    if (!property) {
        float size = 0.0f;
        QueryDocumentTarget(kMsgToolSize, this, MessageArg(&size));
        size = std::clamp(size + step, 0.0f, 1.0f);
        SendToDocumentTarget(kMsgToolSize, this, MessageArg(&size));
        return;
    }
    sToolPropertyValue value;
    // The id goes in before the query because the same structure carries the question and the
    // answer.
    value.id = kArrowProperty;
    QueryDocumentTarget(kMsgToolProperty, this, MessageArg(&value));
    value.value = std::clamp(value.value + step, 0.0f, 1.0f);
    SendToDocumentTarget(kMsgToolProperty, this, MessageArg(&value));
    SendToDocumentTarget(kMsgToolSettingsChanged, nullptr, 0);
}

void CQLRBackdrop::HoldMirror(int32_t vertical)
{
    // A repeat of the held key.
    if (mHoldKeyGuard)
        return;
    // HoldMirror does not return until the key is up, and the event loop it runs can deliver key
    // repeats back into it. The guard must be set before that loop and cleared on the way out.
    mHoldKeyGuard = 1;
    const MessageID id = vertical ? kMsgFlipVertical : kMsgFlipHorizontal;
    int32_t original = 0;
    // The state from before the press is kept for the release, so a view that was already mirrored
    // is shown unmirrored while the key is held and then mirrored again.
    QueryDocumentTarget(id, this, MessageArg(&original));
    int32_t mirrored = original ? 0 : 1;
    SendToDocumentTarget(id, this, MessageArg(&mirrored));
    // The colour picker alone takes the pointer while the key is held.
    CWidget* modal = nullptr;
    if (CVL2Pane* picker = mPanes[kPaneColourPicker]; picker && picker->GetRootWidget()) {
        if (PushModal(picker->GetRootWidget()) == kNoErr)
            modal = picker->GetRootWidget();
    }
    SendToDocumentTarget(kMsgViewChanging, this, 0);
    auto* app = dynamic_cast<CAppMac*>(GetAppBase());
    // Without a CAppMac there is no way to poll the key, so the loop is skipped and the mirror is
    // put back at once. Closing the application also ends the hold.
    while (app && app->IsKeyDown(vertical ? kHeldV : kHeldH) && !app->IsClosing()) {
        app->RunEventLoopOnce();
        // The loop returns at once when nothing waits: a short rest between passes.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Events handled during the hold may have changed the modal stack, so the picker is popped
    // only while it is still on top; otherwise another widget's modal would be removed.
    if (modal && GetTopModal() == modal)
        PopModal();
    SendToDocumentTarget(id, this, MessageArg(&original));
    SendToDocumentTarget(kMsgViewChanging, this, 1);
    // One more pass runs with the guard still set, so a key repeat delivered in it is dropped
    // instead of starting a new hold.
    if (app)
        app->RunEventLoopOnce();
    mHoldKeyGuard = 0;
}

// Merges a burst of turn or zoom presses into one view change. Each press adds its step to the
// sum; if another press of the same pair is waiting, the method leaves early and the last press
// sends the total. Opposite keys cancel out, as F13 then F14 sum to 0.
error CQLRBackdrop::CoalescedViewKey(int32_t turn, int32_t step)
{
    const MessageID id = turn ? kMsgSetAngle : kMsgSetZoom;
    float current = 0.0f;
    // Presses that return early never change the view, so this is still the value from before the
    // burst, and the whole sum can be added to it.
    QueryDocumentTarget(id, this, MessageArg(&current));
    CBlitLock lock(this);
    SendToDocumentTarget(kMsgViewChanging, this, 0);
    float value = 0.0f;
    CCanvasView* canvas = GetBackbone() ? GetBackbone()->GetCanvasView() : nullptr;
    if (turn) {
        gTurnAccumulator += float(step);
        value = gTurnAccumulator / 72.0f + current;
        // The canvas turns about the window's centre while the key is handled.
        if (canvas)
            canvas->SetViewDragging(1);
    } else {
        gZoomAccumulator += float(step);
        // Three waiting F16 presses at zoom 1.0 give 3 * 0.04 + 1.0 = 1.12. Two F15 presses at 0.1
        // give 0.02, which the floor raises to 0.05, so the zoom never reaches zero or goes
        // negative.
        value = std::min(gZoomAccumulator * 0.04f + current, 8.0f);
        if (value <= 0.05f)
            value = 0.05f;
    }
    // A press of the same pair that waits applies the sum.
    platform::WaitingKeyPress waiting;
    if (platform::FirstWaitingKeyPress(waiting)) {
        // The character is sign-extended from its low byte, so 0xDF becomes -33, the signed form
        // used by the key codes above.
        const int32_t next = TranslateKeyCode(int32_t(int8_t(uint8_t(waiting.charCode))), waiting.virtualKey);
        const bool samePair =
            turn ? (next == kKeyF13 || next == kKeyF14) : (next == kKeyF15 || next == kKeyF16);
        if (samePair) {
            if (canvas)
                canvas->SetViewDragging(0);
            return kNoErr;
        }
    }
    SendToDocumentTarget(id, this, MessageArg(&value));
    SendToDocumentTarget(kMsgViewChanging, this, 1);
    if (canvas)
        canvas->SetViewDragging(0);
    // The lock is given back before the invalidate and Update, so the finished view is not redrawn
    // under it.
    lock.Restore();
    if (mCanvasView)
        mCanvasView->Invalidate(0);
    Update();
    (turn ? gTurnAccumulator : gZoomAccumulator) = 0.0f;
    return kNoErr;
}

error CQLRBackdrop::DispatchLButtonDown(CWidget*& out, fCPoint& point)
{
    // A press on the painting ends the footprint walk (the press goes on).
    if (mFootprintState > 0 && GetModalCount() == 0 && !GetTopModal() && mCanvasView) {
        // A copy is converted, because the base class below still needs the point in root
        // coordinates. The canvas view's rectangle is in its parent's coordinates, hence the
        // parent's conversion.
        fCPoint local = point;
        if (CWidget* parent = mCanvasView->GetParent())
            parent->RootToLocal(local);
        if (mCanvasView->GetRect().Contains(local))
            StopFootprints();
    }
    return CBackdrop::DispatchLButtonDown(out, point);
}

int32_t CQLRBackdrop::DisableRightClickHelper()
{
    const CWidget* under = GetWidgetUnderMouse();
    // Answers 1 when the pointer is over the canvas view, found by its ID, and 0 over any other
    // widget or none.
    return under && under->GetID() == kCanvasViewID ? 1 : 0;
}
