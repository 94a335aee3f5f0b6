// The tool panes on the program's own layouts, in a root of their own, against a
// controller that holds real tools (or a property list of the test's) and hands
// every command back to the panes as the interface root does: the tool picker's
// size prompt, size buttons, repeat timing, preview drag and click, highlight and
// tools without properties; the tool settings pane's column, size, buttons, echo,
// handle and resize; the clean-brush button's rising and sinking and its tint.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Fennik/Compositing/PixelCompositing.h"
#include "Fennik/Core/CTimeStep.h"
#include "Fennik/Widgets/CImWidget.h"
#include "Fennik/Widgets/CTxWidget.h"
#include "painting/canvas/CCanvasHost.h"
#include "painting/canvas/CanvasMessages.h"
#include "panes/CCleanBrush.h"
#include "panes/CStringPrompt.h"
#include "panes/CVL2Button.h"
#include "panes/CVL2ToolControls.h"
#include "panes/CVL2ToolPicker.h"
#include "panes/CVL3Toolbox.h"
#include "tests/panes/PaneTestSupport.h"
#include "tests/support/FakeClock.h"
#include "tools/COilPaintNew.h"
#include "tools/CPencilNew.h"
#include "tools/CProxyCanvas.h"
#include "tools/CToolBase.h"
#include "tools/CToolProperty.h"
#include "tools/CTubeNew.h"
#include "tools/CViewTools.h"
#include "tools/ToolMessages.h"

namespace {

// The controller as the tool panes use it: the current tool (real tools, or a list
// of the test's), the size, the colour; every command is recorded and then handed
// to the panes with its first sender, as the interface root forwards it.
class ToolController : public fCCmdTarget, public CCanvasHost
{
public:
    // Registers the controller as the document target, so that a command sent with
    // SendToDocumentTarget arrives in HandleMessage below. The destructor takes the registration
    // back, or the target would point to a destroyed object.
    ToolController() { SetDocumentTarget(this); }
    ~ToolController() override { SetDocumentTarget(nullptr); }

    CToolBase* GetCurrentTool() override { return tool; }

    // Nonzero perform means a command: it is recorded, applied to the state here, passed to the
    // current tool where the switch says so, and then handed to the panes. Zero means a query:
    // nothing is recorded, and the answer is written through the pointer carried in arg.
    error HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform) override
    {
        // A pane may send further commands while it handles one, which enters this function again.
        // The record keeps the order of sending, since each command is stored before anything is
        // done with it.
        if (perform) {
            float value = 0.0f;
            if (id == kMsgToolSize && MessageArgPointer<float>(arg))
                value = *MessageArgPointer<float>(arg);
            if (id == kMsgToolProperty && MessageArgPointer<sToolPropertyValue>(arg))
                value = MessageArgPointer<sToolPropertyValue>(arg)->value;
            // Recorded before the refusal below, so a size that failSize turns down still counts
            // in SizesPerformed. The test of the failed drag relies on this.
            commands.push_back({id, sender, value});
            // A refused size leaves both size and the panes as they were; only the sender learns
            // of it, by the returned error.
            if (id == kMsgToolSize && failSize)
                return kErrGeneric;
            switch (id) {
            case kMsgSelectTool:
                // An id without an entry means no current tool. Asking count first keeps
                // operator[] from adding a null entry to the map.
                tool = tools.count(int32_t(arg)) ? tools[int32_t(arg)] : nullptr;
                break;
            case kMsgToolSize:
                size = value;
                break;
            case kMsgToolProperty:
                // The value is kept for the queries of a test's own list and then falls through,
                // because the current tool has to take the property as well.
                values[MessageArgPointer<sToolPropertyValue>(arg)->id] = value;
                [[fallthrough]];
            default:
                // The tool takes the command before the panes hear of it, so a pane that asks back
                // while handling it gets the tool's state after the change.
                if (tool)
                    tool->HandleMessage(id, sender, arg, 1);
                break;
            }
            // The panes get the first sender unchanged. By it a pane can tell the echo of its own
            // command from a change made elsewhere.
            for (CVL2Pane* pane : panes)
                pane->ProcessMessage(id, sender, arg, 1);
            return kNoErr;
        }
        switch (id) {
        case kMsgToolSize:
            *MessageArgPointer<float>(arg) = size;
            return kNoErr;
        // Without a tool the answers are "not cleanable" here and "cleans itself" for
        // kMsgAutoClean below, so neither gives a reason to offer cleaning.
        case kMsgIsCleanable:
            *MessageArgPointer<int32_t>(arg) = tool ? tool->IsCleanable() : 0;
            return kNoErr;
        case kMsgAutoClean:
            *MessageArgPointer<int32_t>(arg) = tool ? tool->GetCleanOnReload() : 1;
            return kNoErr;
        case kMsgCurrentColour:
            *MessageArgPointer<CPixel>(arg) = colour;
            return kNoErr;
        case kMsgListToolProperties:
            // With useList the test's pairs of property id and kind stand in for the tool's
            // properties, in the order given. Otherwise the current tool answers, and with no tool
            // the array stays as the caller passed it.
            if (useList) {
                for (auto [propertyID, kind] : list)
                    AppendToolProperty(MessageArgPointer<fCArray<CToolProperty*>>(arg), propertyID, kind);
                return kNoErr;
            }
            return tool ? tool->HandleMessage(id, sender, arg, 0) : kNoErr;
        case kMsgToolProperty:
            if (useList) {
                auto* record = MessageArgPointer<sToolPropertyValue>(arg);
                // A property that was never set reads as 0, and asking for it adds no entry to
                // values.
                record->value = values.count(record->id) ? values[record->id] : 0.0f;
                return kNoErr;
            }
            return tool ? tool->HandleMessage(id, sender, arg, 0) : kNoErr;
        default:
            return kNoErr;
        }
    }

    int32_t CountOf(MessageID id) const
    {
        int32_t n = 0;
        for (const auto& c : commands)
            n += c.id == id;
        return n;
    }
    // The sizes sent as commands, in order and including refused ones, so it can be longer than
    // the list of sizes that took effect.
    std::vector<float> SizesPerformed() const
    {
        std::vector<float> sizes;
        for (const auto& c : commands) {
            if (c.id == kMsgToolSize)
                sizes.push_back(c.value);
        }
        return sizes;
    }

    // One recorded command. The value is filled for kMsgToolSize and kMsgToolProperty and is 0 for
    // other ids. The sender is kept for comparison and never dereferenced here.
    struct sCommand
    {
        MessageID id;
        void* sender;
        float value;
    };
    std::vector<sCommand> commands;
    // Not owned. Every command goes to these in the order they were added, so a test can put its
    // own pane in place of the real one to watch the commands.
    std::vector<CVL2Pane*> panes;
    std::map<int32_t, CToolBase*> tools;
    CToolBase* tool = nullptr;
    bool useList = false;
    std::vector<std::pair<uint32_t, int32_t>> list;
    std::map<uint32_t, float> values;
    // A fraction in which 1.0 stands for 100%. The size buttons stop at 1.0, while a typed number
    // may go up to 5.0. Setting it directly sends no command, so the panes don't hear of it.
    float size = 0.5f;
    bool failSize = false;
    CPixel colour = CPixel(0xFF204060u);
};

// The panes' host with the string prompt and the controller's canvas host.
class ToolPaneHost : public FakePaneHost
{
public:
    // Null until a test sets a prompt; a test that sets one must clear it again before its prompt
    // is destroyed.
    CStringPrompt* GetStringPrompt() override { return prompt; }
    CCanvasHost* GetCanvasHost() override { return canvasHost; }
    CStringPrompt* prompt = nullptr;
    CCanvasHost* canvasHost = nullptr;
};

// What the fixtures share: the loaded program, a clock moved by hand, the fake host and the
// controller with real tools. The panes are members of the derived fixtures, so they are destroyed
// before the host, controller and tools they use.
class ToolPanesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(app.loaded, kNoErr);
        host.canvasHost = &controller;
        // Ids outside these four select no tool at all, so a test that picks another tool has to
        // add it here.
        controller.tools = {
            {kToolOilBrush, &oil}, {kToolPencil, &pencil}, {kToolPaintTube, &tube}, {kToolZoom, &zoom}};
    }

    // A press that the controls' owner gets (kMsgControlPressed), the pointer moved
    // to the points (in the widget's coordinates) one a tick, then let go.
    void Press(CVL2Pane& pane, CVL2Control* control, std::vector<fCPoint> points, int32_t extraTicks = 0)
    {
        // The pointer is fed to the host in root coordinates, so the points are converted before
        // the press. The press message itself carries its point in the widget's own coordinates.
        CWidget* widget = control->GetWidget();
        std::vector<fCPoint> global;
        for (fCPoint p : points) {
            widget->LocalToRoot(p);
            global.push_back(p);
        }
        // Point 0 is where the button goes down; the ticks deliver the points from 1 on. Once they
        // are used up the pointer rests on the last one until the button is let go.
        size_t next = 1;
        host.input.pointer = global[0];
        host.input.heldTicks = int32_t(global.size()) + extraTicks;
        host.input.onTick = [&] {
            if (next < global.size())
                host.input.pointer = global[next++];
        };
        fCPoint at = points[0];
        // The press is tracked to its end inside this call: the owner runs its loop while the
        // host's ticks move the pointer.
        pane.ProcessMessage(kMsgControlPressed, control, MessageArg(&at), 1);
        // The callback refers to locals of this function, so it has to be gone before the function
        // returns.
        host.input.onTick = nullptr;
    }

    // Finds an icon or a size button by its id, null when there is none. The preview isn't among
    // these controls; Preview() in the picker's fixture supplies one for it.
    CVL2Control* PickerControl(CVL2ToolPicker& picker, int32_t id)
    {
        if (id == kToolPickerPreviewID)
            return nullptr;
        for (int32_t i = 0; i < picker.GetIconControls().count; ++i) {
            if (picker.GetIconControls()[i]->GetID() == id)
                return picker.GetIconControls()[i];
        }
        return nullptr;
    }

    // The declaration order matters: members are destroyed from the last to the first, so the
    // tools go before the controller, and the host, clock and program go after it.
    MenuApp app;
    FakeClock clock;
    ToolPaneHost host;
    ToolController controller;
    COilPaintNew oil;
    CPencilNew pencil;
    CTubeNew tube;
    CZoomTool zoom;
};

// ---- tool picker ----------------------------------------------------------------------

class ToolPickerTest : public ToolPanesTest
{
protected:
    void SetUp() override
    {
        ToolPanesTest::SetUp();
        ASSERT_EQ(picker.CreateRootWidget(nullptr, nullptr), kNoErr);
        // The picker joins the panes once its widgets exist. From here on each performed command
        // comes back to it, which is how the readout and the highlight follow in the tests.
        controller.panes.push_back(&picker);
    }
    // Copies the text character by character into narrow ones, which is enough for the digits and
    // the percent sign shown there.
    std::string Readout() const
    {
        const fCString text = picker.GetReadout()->String();
        return std::string(text.GetText(), text.GetText() + text.GetLength());
    }
    CVL2Control* Preview() { return static_cast<CVL2Control*>(PreviewControl()); }
    CVL2Control* PreviewControl()
    {
        // The preview's button is the only control bound to the preview widget.
        CWidget* widget = picker.GetPreviewWidget();
        // Binds the fixture's own button to the preview widget under the preview's id, with the
        // picker as owner, so a press sent with it is taken as a press on the preview. Each call
        // binds it anew.
        previewControl.Attach(widget, &picker, nullptr, kToolPickerPreviewID);
        return &previewControl;
    }

    CVL2ToolPicker picker;
    CVL2Button previewControl;
};

TEST_F(ToolPickerTest, BindsEveryIconThePreviewTheReadoutAndTheSizeButtons)
{
    // Twelve icons, then the two size buttons.
    ASSERT_EQ(picker.GetIconControls().count, 14);
    // Pins the order as well as the number: icons 100731 to 100742 at index 0 to 11, then the
    // larger button before the smaller. GetSizeButton counts the other way round: 0 is the smaller
    // and 1 the larger.
    EXPECT_EQ(picker.GetIconControls()[0]->GetID(), 100731);
    EXPECT_EQ(picker.GetIconControls()[11]->GetID(), 100742);
    EXPECT_EQ(picker.GetIconControls()[12]->GetID(), kToolPickerLargerID);
    EXPECT_EQ(picker.GetIconControls()[13]->GetID(), kToolPickerSmallerID);
    ASSERT_NE(picker.GetPreviewCanvas(), nullptr);
    EXPECT_EQ(picker.GetPreviewCanvas()->GetWidth(), picker.GetPreviewWidget()->Width());
}

// The typed number is a percentage: 42 gives 0.42. The result is held between 0 and 5, so 750
// (7.5) gives 5 and -3 gives 0. A number too long for 32 bits also ends at 5 and doesn't wrap
// round. Text that isn't a whole number sends no command.
TEST_F(ToolPickerTest, PromptTextSetsTheSizeOnlyForWholeNumbers)
{
    const struct
    {
        const char16_t* text;
        bool sets;
        // Not looked at where sets is false.
        float size;
    } cases[] = {
        {u"750", true, 5.0f}, {u"-3", true, 0.0f}, {u"42", true, 0.42f}, {u"12.5", false, 0.0f},
        {u"", false, 0.0f},   {u"-", false, 0.0f}, {u"4a", false, 0.0f}, {u"99999999999999", true, 5.0f},
    };
    for (const auto& c : cases) {
        controller.commands.clear();
        fCString text(c.text);
        // Hands over the text as the prompt would on entry, so no prompt has to be open.
        picker.ProcessMessage(kMsgStringEntered, nullptr, MessageArg(&text), 1);
        const std::vector<float> sizes = controller.SizesPerformed();
        if (c.sets) {
            ASSERT_EQ(sizes.size(), 1u) << std::string(text.ToSystemText());
            EXPECT_FLOAT_EQ(sizes[0], c.size);
        } else {
            EXPECT_TRUE(sizes.empty()) << std::string(text.ToSystemText());
        }
    }
}

TEST_F(ToolPickerTest, SizeButtonsStopAtOneAndZero)
{
    controller.size = 0.985f;
    Press(picker, picker.GetSizeButton(1), std::vector<fCPoint>(4, fCPoint(5, 5)));
    // Only the first step comes before the repeat time; then the buttons step at
    // every tick once the clock passes it.
    clock.AdvanceMs(400);
    Press(picker, picker.GetSizeButton(1), std::vector<fCPoint>(4, fCPoint(5, 5)));
    // Checks every size sent, not just the last, so a step past 1 that was pulled back later would
    // fail too.
    for (float s : controller.SizesPerformed())
        EXPECT_LE(s, 1.0f);
    EXPECT_FLOAT_EQ(controller.size, 1.0f);

    controller.size = 0.005f;
    controller.commands.clear();
    Press(picker, picker.GetSizeButton(0), std::vector<fCPoint>(2, fCPoint(5, 5)));
    // Exactly one command is expected although the button is held for two ticks: the first step is
    // cut off at 0 and no second one follows.
    EXPECT_EQ(controller.SizesPerformed(), std::vector<float>{0.0f});
    // Each performed size came back and shows: the readout never goes below 1%.
    EXPECT_EQ(Readout(), "1%");
}

TEST_F(ToolPickerTest, ATinySizeShowsOnePercent)
{
    // 0.004 would round to 0%, so the lower bound of the readout decides. 0.375 is 37.5% and
    // rounds up to 38.
    ASSERT_EQ(picker.ShowSize(0.004f, 0), kNoErr);
    EXPECT_EQ(Readout(), "1%");
    ASSERT_EQ(picker.ShowSize(0.375f, 0), kNoErr);
    EXPECT_EQ(Readout(), "38%");
    // A negative size tells ShowSize to ask for the current one, here the controller's 2.5.
    controller.size = 2.5f;
    ASSERT_EQ(picker.ShowSize(-1.0f, 0), kNoErr);
    EXPECT_EQ(Readout(), "250%");
}

// Holds the larger button while every tick moves the clock by 1 ms, and compares the gaps between
// the performed sizes. The waits add up to 340 + (240 + 220 + ... + 20 = 1560) = 1900 ms, so the
// 4000 ticks leave ample time for the stretch with a step at every tick.
TEST_F(ToolPickerTest, RepeatsAfter340ThenEvery240Down20ToEveryTick)
{
    controller.size = 0.0f;
    std::vector<uint64_t> times;
    uint64_t now = 0;
    int32_t ticks = 0;
    host.input.pointer = fCPoint(0, 0);
    host.input.heldTicks = 100000;
    host.input.onTick = [&] {
        // One millisecond a tick; the button lets go after 4 s.
        clock.AdvanceMs(1);
        ++now;
        if (++ticks >= 4000)
            host.input.heldTicks = 1;
    };
    // Takes the picker out of the list, so that the recorder alone hears the commands.
    controller.panes.clear();
    // The size is recorded with the tick it was performed on.
    struct Recorder : CVL2Pane
    {
        // Notes the time of each performed size. The pointers lead to the test's locals, which
        // have to be set before the recorder joins the panes.
        error HandleMessage(MessageID id, void*, int64_t, int32_t perform) override
        {
            if (id == kMsgToolSize && perform)
                times->push_back(*now);
            return kNoErr;
        }
        std::vector<uint64_t>* times;
        uint64_t* now;
    } recorder;
    recorder.times = &times;
    recorder.now = &now;
    controller.panes.push_back(&recorder);
    CVL2Control* larger = picker.GetSizeButton(1);
    fCPoint at(5, 5);
    picker.ProcessMessage(kMsgControlPressed, larger, MessageArg(&at), 1);
    host.input.onTick = nullptr;

    std::vector<uint64_t> gaps;
    for (size_t i = 1; i < times.size(); ++i)
        gaps.push_back(times[i] - times[i - 1]);
    std::vector<uint64_t> expected = {340};
    for (uint64_t period = 240; period >= 20; period -= 20)
        expected.push_back(period);
    // There are 13 expected gaps, so more than 16 must exist; this also covers the two read past
    // the expected ones below.
    ASSERT_GT(gaps.size(), expected.size() + 3);
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(gaps[i], expected[i]) << "repeat " << i;
    // Then one every tick.
    EXPECT_EQ(gaps[expected.size()], 1u);
    EXPECT_EQ(gaps[expected.size() + 1], 1u);
    // The first step comes with the press itself, before any tick has moved the clock.
    EXPECT_EQ(times[0], 0u);
}

TEST_F(ToolPickerTest, TwoPixelsAreAClickThatAsksThreeStartADrag)
{
    CStringPrompt prompt;
    ASSERT_EQ(prompt.CreateRootWidget(nullptr, nullptr), kNoErr);
    host.prompt = &prompt;
    controller.size = 0.3f;

    // 2 pixels (and any vertical motion) is a click: the prompt opens with 30.
    Press(picker, Preview(), {{40, 60}, {42, 60}, {42, 90}, {38, 20}});
    EXPECT_TRUE(controller.SizesPerformed().empty());
    ASSERT_TRUE(prompt.IsVisible());
    // The prompt has to know the picker as its owner for the entered text to reach it.
    EXPECT_EQ(prompt.GetOwner(), &picker);
    // Closed by hand, so that the check after the second press shows whether a drag opens it
    // again.
    prompt.Hide(0, 0, 0);
    ASSERT_FALSE(prompt.IsVisible());

    // 3 pixels begin a drag there; then 0.04 for every 2 pixels from that point.
    Press(picker, Preview(), {{40, 60}, {43, 60}, {44, 60}, {45, 60}, {49, 60}, {37, 60}});
    EXPECT_FALSE(prompt.IsVisible());
    const std::vector<float> sizes = controller.SizesPerformed();
    ASSERT_EQ(sizes.size(), 4u);
    EXPECT_FLOAT_EQ(sizes[0], 0.3f);
    EXPECT_FLOAT_EQ(sizes[1], 0.34f);
    EXPECT_FLOAT_EQ(sizes[2], 0.42f);
    EXPECT_FLOAT_EQ(sizes[3], 0.18f);
    // The prompt is a local of this test and the host outlives it, so the host must not keep the
    // pointer.
    host.prompt = nullptr;
}

TEST_F(ToolPickerTest, SelectingFollowsTheToolWhateverItsIcon)
{
    // Set without a command, so the 37% in the readout shows that the picker asks for the size
    // when the tool changes.
    controller.size = 0.37f;
    ASSERT_EQ(controller.SendToDocumentTarget(kMsgSelectTool, nullptr, kToolOilBrush), kNoErr);
    // The loop also covers the two size buttons at the end of the list, which must never be
    // highlighted.
    for (int32_t i = 0; i < picker.GetIconControls().count; ++i) {
        CVL2Button* icon = picker.GetIconControls()[i];
        EXPECT_EQ(icon->GetHighlightState(), icon->GetID() == 100731 ? 1 : 0) << icon->GetID();
    }
    EXPECT_EQ(picker.GetPreviewCanvas()->GetCurrentTool(), &oil);
    EXPECT_EQ(Readout(), "37%");

    // The paint tube (chosen by a key or another pane) has no highlight.
    controller.size = 0.8f;
    ASSERT_EQ(controller.SendToDocumentTarget(kMsgSelectTool, nullptr, kToolPaintTube), kNoErr);
    for (int32_t i = 0; i < picker.GetIconControls().count; ++i)
        EXPECT_EQ(picker.GetIconControls()[i]->GetHighlightState(), 0)
            << picker.GetIconControls()[i]->GetID();
    EXPECT_EQ(picker.GetPreviewCanvas()->GetCurrentTool(), &tube);
    EXPECT_EQ(Readout(), "80%");

    // Its icon still picks it; an icon picks by its own id, whatever was bound before.
    controller.commands.clear();
    // Clicking sends the choice to the controller, and the highlight follows when the command
    // comes back. The count shows that both clicks sent one, and the pencil as current tool shows
    // that the second took effect.
    picker.ProcessMessage(kMsgControlClicked, PickerControl(picker, 100734), 0, 1);
    picker.ProcessMessage(kMsgControlClicked, PickerControl(picker, 100732), 0, 1);
    ASSERT_EQ(controller.CountOf(kMsgSelectTool), 2);
    EXPECT_EQ(controller.tool, &pencil);
    EXPECT_EQ(PickerControl(picker, 100732)->GetHighlightState(), 1);
}

TEST_F(ToolPickerTest, AToolWithoutPropertiesHidesTheReadoutAndDisablesTheButtons)
{
    // useList is false in the picker's tests, so the zoom tool itself answers the request for
    // properties. The preview must stay visible, and a tool with properties must bring back the
    // readout and both buttons.
    ASSERT_EQ(controller.SendToDocumentTarget(kMsgSelectTool, nullptr, kToolZoom), kNoErr);
    EXPECT_FALSE(picker.GetReadout()->IsVisible());
    EXPECT_EQ(picker.GetSizeButton(1)->IsEnabled(), 0);
    EXPECT_EQ(picker.GetSizeButton(0)->IsEnabled(), 0);
    EXPECT_TRUE(picker.GetPreviewWidget()->IsVisible());
    ASSERT_EQ(controller.SendToDocumentTarget(kMsgSelectTool, nullptr, kToolPencil), kNoErr);
    EXPECT_TRUE(picker.GetReadout()->IsVisible());
    EXPECT_EQ(picker.GetSizeButton(1)->IsEnabled(), 1);
    EXPECT_EQ(picker.GetSizeButton(0)->IsEnabled(), 1);
}

TEST_F(ToolPickerTest, AFailedSizeChangeEndsTheDrag)
{
    controller.failSize = true;
    // Each of the four moves would change the size. The first is recorded and refused, and the
    // drag must end there without sending the other three.
    Press(picker, Preview(), {{40, 60}, {44, 60}, {48, 60}, {52, 60}, {56, 60}});
    EXPECT_EQ(controller.SizesPerformed().size(), 1u);
}

// ---- tool settings pane ------------------------------------------------------------------

class ToolControlsTest : public ToolPanesTest
{
protected:
    void SetUp() override
    {
        ToolPanesTest::SetUp();
        // The tool picker's place at the bottom of the window.
        pickerRoot = new CWidget;
        // The settings pane has to stay clear of the widget with this id. It spans the rows from
        // 410 to 600, the bottom of the window, so the pane's lowest free edge is 410.
        pickerRoot->SetID(kToolPickerResourceID);
        pickerRoot->SetSize(200, 190, 0);
        pickerRoot->SetPosition(0, 410, 0);
        host.backdrop.AddChild(pickerRoot, 0);
        ASSERT_EQ(pane.CreateRootWidget(nullptr, nullptr), kNoErr);
        controller.panes.push_back(&pane);
        controller.useList = true;
    }
    // Sets the list and then selects a tool, which makes the pane read the list again. The oil
    // brush only serves as the trigger here, because the controller answers from the list.
    void Select(std::vector<std::pair<uint32_t, int32_t>> list)
    {
        controller.list = std::move(list);
        controller.SendToDocumentTarget(kMsgSelectTool, nullptr, kToolOilBrush);
    }
    float ValueOf(int32_t index)
    {
        // Starts at -1, so a control that doesn't answer can't be mistaken for one whose value is
        // 0.
        float value = -1.0f;
        pane.GetControl(index)->ProcessMessage(kMsgControlValue, nullptr, MessageArg(&value), 0);
        return value;
    }

    CVL2ToolControls pane;
    CWidget* pickerRoot = nullptr;
};

TEST_F(ToolControlsTest, AnEmptyListLeavesNoControlsAndNoPane)
{
    // A list with content comes first, so that hiding the pane is a real change and not its state
    // from the start.
    Select({{kPropLoading, kPropertySlider}});
    EXPECT_TRUE(pane.IsVisible());
    Select({});
    EXPECT_FALSE(pane.IsVisible());
    EXPECT_EQ(pane.HasContent(), 0);
    EXPECT_EQ(pane.GetControlCount(), 0);
}

TEST_F(ToolControlsTest, KindOneOnlyShowsAnEmptyPaneOfTheSmallestSize)
{
    // Neither kind 1 nor kind 9 makes a control. Since the list itself isn't empty the pane still
    // shows, unlike in the test above, at its least size of 82 by 92.
    Select({{kPropLoading, 1}, {kPropThinners, 1}, {kPropLean, 9}});
    EXPECT_TRUE(pane.IsVisible());
    EXPECT_EQ(pane.GetControlCount(), 0);
    EXPECT_EQ(pane.GetRootWidget()->Width(), 82);
    EXPECT_EQ(pane.GetRootWidget()->Height(), 92);
}

TEST_F(ToolControlsTest, AColumnEndingInTheResetButtonSizesThePaneAndResets)
{
    // Set before Select, because the controls read their values when the column is built.
    controller.values[kPropLoading] = 0.25f;
    controller.values[kPropCleanOnReload] = 1.0f;
    Select({{kPropLoading, kPropertySlider},
            {kPropCleanOnReload, kPropertyCheckBox},
            {kPropLean, 1},
            {kPropRestoreDefaults, kPropertyButton}});
    ASSERT_EQ(pane.GetControlCount(), 3);
    CWidget* dial = pane.GetControl(0)->GetWidget();
    CWidget* toggle = pane.GetControl(1)->GetWidget();
    CWidget* button = pane.GetControl(2)->GetWidget();
    // The column is as wide as its widest member, where the button counts 10 more than its own
    // width. The dial is then stretched to the full column and the button to 10 less.
    int32_t column = std::max(dial->Width(), toggle->Width());
    column = std::max(column, button->Width() + 10);
    EXPECT_EQ(dial->Width(), column);
    EXPECT_EQ(button->Width(), column - 10);
    // The column: 4 from the top, 5 between, the button 5 lower still.
    EXPECT_EQ(dial->GetRect().top, 4);
    EXPECT_EQ(toggle->GetRect().top, dial->GetRect().bottom + 5);
    EXPECT_EQ(button->GetRect().top, toggle->GetRect().bottom + 10);
    // The 25 beside the column splits into 6 on the left and 19 on the right of a dial. A button
    // 10 narrower with 24 on its right therefore starts at 11, centred under the dials.
    EXPECT_EQ(pane.GetRootWidget()->Width(), column + 25);
    EXPECT_EQ(pane.GetRootWidget()->Height(), button->GetRect().bottom + 8);
    // The right insets: 19 for the dials, 24 for the button.
    EXPECT_EQ(pane.GetRootWidget()->Width() - dial->GetRect().right, 19);
    EXPECT_EQ(pane.GetRootWidget()->Width() - button->GetRect().right, 24);
    EXPECT_FLOAT_EQ(ValueOf(0), 0.25f);
    EXPECT_FLOAT_EQ(ValueOf(1), 1.0f);

    controller.commands.clear();
    // Only the reset button sends two commands, and the reset must come before the announcement,
    // so that whoever hears of the change finds the restored values.
    pane.ProcessMessage(kMsgControlClicked, pane.GetControl(2), 0, 1);
    ASSERT_EQ(controller.commands.size(), 2u);
    EXPECT_EQ(controller.commands[0].id, kMsgResetToolSettings);
    EXPECT_EQ(controller.commands[1].id, kMsgToolSettingsChanged);
    // The reset rebuilt the column.
    EXPECT_EQ(pane.GetControlCount(), 3);

    // Another button only announces a change.
    Select({{kPropDryBrush, kPropertyButton}});
    controller.commands.clear();
    pane.ProcessMessage(kMsgControlClicked, pane.GetControl(0), 0, 1);
    ASSERT_EQ(controller.commands.size(), 1u);
    EXPECT_EQ(controller.commands[0].id, kMsgToolSettingsChanged);
}

TEST_F(ToolControlsTest, ItsOwnChangeComesBackUnheededAnotherSendersMovesEveryControl)
{
    // The same property stands at index 0 and 2. The second dial shows whether an echo was heeded:
    // it must stay after the pane's own change and move after another sender's.
    Select(
        {{kPropLoading, kPropertySlider}, {kPropThinners, kPropertySlider}, {kPropLoading, kPropertySlider}});
    ASSERT_EQ(pane.GetControlCount(), 3);
    // A dial's change: set on the tool, announced, echoed with the pane as sender.
    float value = 0.6f;
    pane.ProcessMessage(kMsgValueChanged, pane.GetControl(0), MessageArg(&value), 1);
    // The first of the three is the tool selection sent by Select, as the record isn't cleared
    // here; the dial's own commands start at index 1.
    ASSERT_EQ(controller.commands.size(), 3u);
    EXPECT_EQ(controller.commands[1].id, kMsgToolProperty);
    EXPECT_EQ(controller.commands[1].sender, &pane);
    EXPECT_FLOAT_EQ(controller.commands[1].value, 0.6f);
    EXPECT_EQ(controller.commands[2].id, kMsgToolSettingsChanged);
    EXPECT_FLOAT_EQ(ValueOf(2), 0.0f) << "the pane's own change moved a control";

    sToolPropertyValue record{kPropLoading, 0.75f};
    // Serves only as an address that differs from the pane's, to stand for another sender.
    int32_t other = 0;
    controller.SendToDocumentTarget(kMsgToolProperty, &other, MessageArg(&record));
    EXPECT_FLOAT_EQ(ValueOf(0), 0.75f);
    EXPECT_FLOAT_EQ(ValueOf(2), 0.75f);
    EXPECT_FLOAT_EQ(ValueOf(1), 0.0f);
}

TEST_F(ToolControlsTest, TheHandleClicksWithinFourPixelsAndDragsFromFive)
{
    Select({{kPropLoading, kPropertySlider}});
    CWidget* root = pane.GetRootWidget();
    CWidget* handle = pane.GetHandleWidget();
    ASSERT_NE(handle, nullptr);
    pane.GetRootWidget()->GetLayoutInfo().y = 100;
    root->RecalcLayout(0);
    auto press = [&](int32_t dy) {
        fCPoint start(handle->Width() / 2, handle->Height() / 2);
        handle->LocalToRoot(start);
        host.input.pointer = start;
        host.input.heldTicks = 3;
        // The start is captured by value, since the handler gets its own copy of the point by
        // reference. Every tick sets the same target, so the pointer makes one jump of dy and
        // rests there.
        host.input.onTick = [&, start, dy] { host.input.pointer = fCPoint(start.x, start.y + dy); };
        CWidget* out = nullptr;
        fCPoint at = start;
        CVL2ToolControls::OnHandleDown(&pane, handle, out, at);
        host.input.onTick = nullptr;
    };
    press(4);
    EXPECT_EQ(pane.GetSlideState(), 1);
    EXPECT_EQ(root->GetRect().top, 100);
    // The click above slid the pane away; the drag has to begin from the slid-out state.
    pane.SetSlideState(0, 0);
    press(5);
    EXPECT_EQ(pane.GetSlideState(), 0);
    // The whole 5 pixels count, not just the part past the threshold: 100 + 5 = 105. Without the
    // stop, the 500 of the next press would take the top to 605.
    EXPECT_EQ(root->GetRect().top, 105);
    // Down it stops above the tool picker.
    press(500);
    EXPECT_EQ(root->GetRect().bottom, 600 - 190);
}

TEST_F(ToolControlsTest, AShorterWindowKeepsTheCentresFractionClearOfThePicker)
{
    Select({{kPropLoading, kPropertySlider}});
    CWidget* root = pane.GetRootWidget();
    const int32_t h = root->Height();
    // Puts the centre at 150 of 600, a quarter of the height. In the window of 400 the same
    // quarter is 100; the check allows 1 pixel for halving odd heights.
    root->GetLayoutInfo().y = float(150 - h / 2);
    root->RecalcLayout(0);
    // The window is resized first, because SetPosition takes the previous size and reads the new
    // one from the window.
    host.backdrop.SetSize(800, 400, 0);
    ASSERT_EQ(pane.SetPosition(fCPoint(800, 600), 0), kNoErr);
    const int32_t centre = (root->GetRect().top + root->GetRect().bottom) / 2;
    EXPECT_NEAR(centre, 100, 1);
    // Far down, it stays above the picker's 190 pixels; a previous height 0 moves nothing.
    root->GetLayoutInfo().y = 300;
    root->RecalcLayout(0);
    ASSERT_EQ(pane.SetPosition(fCPoint(800, 400), 0), kNoErr);
    // The pane would end at 210, above the picker, but one taller than that starts at the window's
    // top and ends at its own height.
    EXPECT_EQ(root->GetRect().bottom, std::max(400 - 190, h));
    const int32_t top = root->GetRect().top;
    // A previous height of 0 gives no fraction to keep, so the pane has to stay where it is.
    ASSERT_EQ(pane.SetPosition(fCPoint(800, 0), 0), kNoErr);
    EXPECT_EQ(root->GetRect().top, top);
}

// The oil brush's settings (three dials, two switches) below a tool box 73 high and
// above the picker's 190 rows, in windows of each height: more columns where the
// room above the picker is short, never more than two, never under the tool box and
// never past the window's bottom, over the picker's place rather than the painting.
TEST_F(ToolControlsTest, ColumnsKeepClearOfTheToolBoxAndInsideTheWindow)
{
    auto* toolbox = new CWidget;
    toolbox->SetID(kToolboxResourceID);
    toolbox->SetSize(235, 73, 0);
    host.backdrop.AddChild(toolbox, 0);
    Select({{kPropPressureSensitivity, kPropertySlider},
            {kPropThinners, kPropertySlider},
            {kPropLoading, kPropertySlider},
            {kPropDryBrush, kPropertyCheckBox},
            {kPropCleanOnReload, kPropertyCheckBox}});
    ASSERT_EQ(pane.GetControlCount(), 5);
    CWidget* root = pane.GetRootWidget();
    const int32_t columnWidth = pane.GetControl(0)->GetWidget()->Width();
    // Over the picker's place the settings come in front of it.
    pickerRoot->BringToFront(0);

    struct Case
    {
        int32_t height;
        int32_t columns;
        bool clearOfPicker; // else over the picker's place
        bool scrolls;       // the pane ends at the window's bottom
    };
    // The room between the tool box and the picker is 900 - 190 - 73 = 637 rows, then 337, then
    // 187. At 450 two columns need the picker's place, where 377 rows are free down to the
    // window's bottom. At 250 and 120 just 177 and 47 are left, so the pane scrolls. The second
    // 600 checks that the layout recovers from the smallest window.
    const Case cases[] = {
        {900, 1, true, false}, {600, 2, true, false}, {450, 2, false, false},
        {250, 2, false, true}, {120, 2, false, true}, {600, 2, true, false},
    };
    int32_t previous = 600;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        host.backdrop.SetSize(800, c.height, 0);
        ASSERT_EQ(pane.SetPosition(fCPoint(800, previous), 0), kNoErr);
        previous = c.height;
        const fCRect r = root->GetRect();
        EXPECT_EQ(pane.GetColumnCount(), c.columns);
        // The columns stand 12 apart, and the 25 for both sides is added once: two columns give
        // twice the column width plus 37.
        EXPECT_EQ(root->Width(), c.columns * columnWidth + (c.columns - 1) * 12 + 25);
        EXPECT_GE(r.top, 73);
        EXPECT_LE(r.bottom, c.height);
        EXPECT_EQ(r.bottom <= c.height - 190, c.clearOfPicker);
        EXPECT_EQ(pane.GetScrollRange() > 0, c.scrolls);
        if (!c.clearOfPicker) {
            EXPECT_EQ(r.top, 73) << "as clear of the picker as the tool box lets it";
            // A lower index among the siblings is drawn later, so this means the pane lies over
            // the picker.
            EXPECT_LT(host.backdrop.IndexOfChild(root), host.backdrop.IndexOfChild(pickerRoot));
        }
        if (c.scrolls) {
            EXPECT_EQ(r.bottom, c.height);
        }
        // Every control stands inside the pane, below the others of its column.
        for (int32_t i = 0; i < pane.GetControlCount(); ++i) {
            const fCRect w = pane.GetControl(i)->GetWidget()->GetRect();
            EXPECT_GE(w.left, 0);
            EXPECT_LE(w.right, root->Width());
            // In a scrolling pane the lower controls may end below its edge, so their bottoms are
            // checked just where everything fits.
            if (!c.scrolls) {
                EXPECT_LE(w.bottom + 8, root->Height()) << i;
            }
        }
    }
}

TEST_F(ToolControlsTest, TheWheelScrollsAPaneCutOffByTheWindowsBottom)
{
    Select({{kPropPressureSensitivity, kPropertySlider},
            {kPropThinners, kPropertySlider},
            {kPropLoading, kPropertySlider},
            {kPropDryBrush, kPropertyCheckBox},
            {kPropCleanOnReload, kPropertyCheckBox}});
    CWidget* root = pane.GetRootWidget();
    // A wheel turn over the pane, through the window's widgets.
    auto wheel = [&](int32_t amount) {
        CWidget* out = nullptr;
        fCPoint at(root->GetRect().left + 30, root->GetRect().top + 30);
        // The widget that takes the wheel is reported through out; null means that none did. The
        // point lies 30 pixels inside the pane's corner, worked out anew at each turn because the
        // pane may have moved.
        host.backdrop.DispatchMouseWheel(out, fCPoint(0, amount), at);
        return out;
    };
    // A pane that shows everything lets the wheel through to the painting.
    EXPECT_EQ(pane.GetScrollRange(), 0);
    EXPECT_EQ(wheel(-180), nullptr);

    host.backdrop.SetSize(800, 150, 0);
    ASSERT_EQ(pane.SetPosition(fCPoint(800, 600), 0), kNoErr);
    ASSERT_EQ(root->Height(), 150);
    const int32_t range = pane.GetScrollRange();
    // More than one notch of range, or the first turn would be cut short and the 60 below would
    // not hold.
    ASSERT_GT(range, 60);
    CWidget* first = pane.GetControl(0)->GetWidget();
    EXPECT_EQ(first->GetRect().top, 4);
    // A notch towards the user brings the lower controls up by 60 pixels.
    EXPECT_NE(wheel(-180), nullptr);
    EXPECT_EQ(pane.GetScroll(), 60);
    EXPECT_EQ(first->GetRect().top, 4 - 60);
    // Twenty more notches ask for 1200 pixels; the scroll position has to stop at the range, and
    // on the way back at 0.
    for (int32_t i = 0; i < 20; ++i)
        wheel(-180);
    EXPECT_EQ(pane.GetScroll(), range);
    int32_t lowest = 0;
    for (int32_t i = 0; i < pane.GetControlCount(); ++i)
        lowest = std::max(lowest, pane.GetControl(i)->GetWidget()->GetRect().bottom);
    EXPECT_EQ(lowest + 8, root->Height()) << "scrolled to the end, the lowest control shows whole";
    for (int32_t i = 0; i < 20; ++i)
        wheel(180);
    EXPECT_EQ(pane.GetScroll(), 0);
    EXPECT_EQ(first->GetRect().top, 4);

    // A taller window shows every control again, unscrolled.
    wheel(-180);
    host.backdrop.SetSize(800, 600, 0);
    ASSERT_EQ(pane.SetPosition(fCPoint(800, 150), 0), kNoErr);
    EXPECT_EQ(pane.GetScrollRange(), 0);
    EXPECT_EQ(pane.GetScroll(), 0);
    EXPECT_EQ(first->GetRect().top, 4);
}

// ---- clean brush ---------------------------------------------------------------------------

class CleanBrushTest : public ToolPanesTest
{
protected:
    void SetUp() override
    {
        ToolPanesTest::SetUp();
        // The pencil is current before the pane is created, so the button starts out hidden and
        // its rise has to come from a later command.
        controller.tool = &pencil;
        ASSERT_EQ(pane.CreateRootWidget(nullptr, nullptr), kNoErr);
        controller.panes.push_back(&pane);
        host.input.pointer = fCPoint(400, 300);
    }
    // The height of the button's bottom above the window's after the heartbeats.
    int32_t Settle()
    {
        CWidget* root = pane.GetRootWidget();
        // The first heartbeat starts the movement's time and the second applies the 200 ms since.
        // At one pixel a millisecond that covers more than the 105 pixels between hidden (-100)
        // and risen (5), so the button has arrived by then.
        CCleanBrush::RiseHeartbeat(&pane, root);
        clock.AdvanceMs(200);
        CCleanBrush::RiseHeartbeat(&pane, root);
        return host.backdrop.Height() - root->GetRect().bottom;
    }
    CCleanBrush pane;
};

TEST_F(CleanBrushTest, RisesForADirtyBrushThatDoesNotCleanItself)
{
    EXPECT_EQ(Settle(), -100);
    // The oil brush must not clean itself on reload, or the button would have no reason to rise
    // when the brush is selected.
    oil.SetCleanOnReload(0);
    controller.SendToDocumentTarget(kMsgSelectTool, nullptr, kToolOilBrush);
    EXPECT_EQ(Settle(), 5);
    controller.SendToDocumentTarget(kMsgSelectTool, nullptr, kToolPencil);
    EXPECT_EQ(Settle(), -100);
    controller.SendToDocumentTarget(kMsgSelectTool, nullptr, kToolOilBrush);
    EXPECT_EQ(Settle(), 5);

    // Only the property changes here and the tool stays the same, so the button has to react to
    // kMsgToolProperty as well as to a tool selection.
    sToolPropertyValue record{kPropCleanOnReload, 1.0f};
    controller.SendToDocumentTarget(kMsgToolProperty, nullptr, MessageArg(&record));
    EXPECT_EQ(Settle(), -100);
    record.value = 0.0f;
    controller.SendToDocumentTarget(kMsgToolProperty, nullptr, MessageArg(&record));
    EXPECT_EQ(Settle(), 5);

    // Sliding the pane away hides the button although the brush still needs cleaning; sliding it
    // back raises it again with no new tool or property command.
    pane.SetSlideState(1, 1);
    EXPECT_EQ(Settle(), -100);
    pane.SetSlideState(0, 1);
    EXPECT_EQ(Settle(), 5);

    // It moves a pixel a millisecond.
    controller.SendToDocumentTarget(kMsgSelectTool, nullptr, kToolPencil);
    CCleanBrush::RiseHeartbeat(&pane, pane.GetRootWidget());
    clock.AdvanceMs(30);
    CCleanBrush::RiseHeartbeat(&pane, pane.GetRootWidget());
    // From 5 above the window's bottom, 30 ms downward give 5 - 30 = -25.
    EXPECT_EQ(host.backdrop.Height() - pane.GetRootWidget()->GetRect().bottom, -25);
}

TEST_F(CleanBrushTest, CleaningMovesTheTintTowardTheColourWithoutReachingIt)
{
    EXPECT_EQ(uint32_t(pane.GetLastTint()), 0xFF87FFFEu);
    controller.colour = CPixel(0xFF204060u);
    CWidget* root = pane.GetRootWidget();
    // Presses in the middle of the button and moves the pointer to the release point on the ticks
    // before letting go. The start is worked out at each call, because the button's place changes
    // as it rises.
    auto click = [&](fCPoint release) {
        fCPoint start(root->Width() / 2, root->Height() / 2);
        root->LocalToRoot(start);
        host.input.pointer = start;
        host.input.heldTicks = 2;
        host.input.onTick = [&, release] { host.input.pointer = release; };
        CWidget* out = nullptr;
        CCleanBrush::OnClick(&pane, root, out, start);
        host.input.onTick = nullptr;
    };
    oil.SetCleanOnReload(0);
    controller.SendToDocumentTarget(kMsgSelectTool, nullptr, kToolOilBrush);
    // The button has to be up before its position is read: the point inside is in root coordinates
    // and would miss it after a move.
    Settle();
    fCPoint inside(root->Width() / 2, root->Height() / 2);
    root->LocalToRoot(inside);

    // Released outside: nothing.
    controller.commands.clear();
    click(fCPoint(10, 10));
    EXPECT_EQ(controller.CountOf(kMsgReloadColour), 0);
    EXPECT_EQ(uint32_t(pane.GetLastTint()), 0xFF87FFFEu);

    // Each channel moves 0x50/256 of the way: 87 FF FE toward 20 40 60.
    click(inside);
    EXPECT_EQ(controller.CountOf(kMsgReloadColour), 1);
    EXPECT_EQ(uint32_t(pane.GetLastTint()), 0xFF67C3CCu);
    click(inside);
    EXPECT_EQ(controller.CountOf(kMsgReloadColour), 2);
    EXPECT_EQ(uint32_t(pane.GetLastTint()), 0xFF519AAAu);
    // The picture shows it: the rag's pixels are the shade times the tint.
    auto* picture = dynamic_cast<CImWidget*>(root->FindWidgetByID(kCleanBrushPictureID));
    ASSERT_NE(picture, nullptr);
    ASSERT_NE(picture->Image(), nullptr);
}

} // namespace
