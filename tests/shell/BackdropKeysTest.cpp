/*
 * Drives the main window's root, CQLRBackdrop, with keys, mouse events and heartbeat steps and
 * checks what comes out. A table test asks KeyAction alone what a key means under given
 * conditions. The fixture tests send keys through OnKeyDown and read the commands that a recording
 * controller notes. Modifiers, held keys and waiting presses are global platform state, so the
 * fixture resets them around each test. The footprint tests build on the same fixture and move a
 * timed walk forward with a fake clock.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "Fennik/Core/CBlitLock.h"
#include "Fennik/Widgets/CCoWidget.h"
#include "Fennik/Widgets/WidgetMessages.h"
#include "painting/canvas/CanvasMessages.h"
#include "painting/stack/StackMessages.h"
#include "panes/PaneMessages.h"
#include "platform/Input.h"
#include "shell/CQLRApp.h"
#include "shell/CQLRBackdrop.h"
#include "shell/ShellMessages.h"
#include "tests/shell/PanesWithLayouts.h"
#include "tests/support/CapturedAlerts.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeResources.h"
#include "tools/CToolBase.h"
#include "tools/ToolMessages.h"

namespace {

constexpr int32_t kEnglish = 3000000038;
constexpr int32_t kGerman = 3000000040;
constexpr int32_t kJapanese = 3000000044;

// The view keys' virtual key codes as the window's queue holds them.
constexpr int32_t kVirtualF13 = 105;
constexpr int32_t kVirtualF15 = 113;
constexpr int32_t kVirtualF16 = 106;

using A = eKeyAction;

// A controller that answers the view and tool queries from its fields and notes
// every command it is sent.
class Controller : public fCCmdTarget
{
public:
    // For the messages that go through Exchange, the value is the field's value after the
    // exchange; for the others it is the plain argument as a number.
    struct Sent
    {
        MessageID id;
        double value;
    };

    // With perform 0 the root asks, and the answer is written through arg; otherwise arg brings a
    // command. Only commands enter sent, so the questions the root asks on its way to a command do
    // not upset the tests' counts.
    error HandleMessage(MessageID id, void*, int64_t arg, int32_t perform) override
    {
        double value = double(arg);
        switch (id) {
        case kMsgToolSize:
            Exchange(arg, perform, size, value);
            break;
        case kMsgSetZoom:
            Exchange(arg, perform, zoom, value);
            break;
        case kMsgSetAngle:
            Exchange(arg, perform, angle, value);
            break;
        case kMsgFlipHorizontal:
            Exchange(arg, perform, flipH, value);
            break;
        case kMsgToolProperty:
            if (auto* record = MessageArgPointer<sToolPropertyValue>(arg)) {
                // One field holds the property's value, so a request for another id fails the test
                // instead of getting a wrong answer.
                EXPECT_EQ(record->id, 3000000160u);
                Exchange(MessageArg(&record->value), perform, property, value);
            }
            break;
        // The fixed index 2 shows up again as the value of kMsgCopyLayer when Command-C is tested.
        case kMsgCurrentLayer:
            if (!perform)
                *MessageArgPointer<int64_t>(arg) = 2;
            break;
        case kMsgCurrentColour:
            if (!perform)
                *MessageArgPointer<CPixel>(arg) = CPixel(0xFF2060C0u);
            break;
        default:
            break;
        }
        if (perform) {
            sent.push_back({id, value});
            // Runs inside the root's own key handling, after the command is noted, so a test can
            // release a key in the middle of a hold.
            if (id == kMsgViewChanging && onViewChanging)
                onViewChanging(arg);
        }
        return kNoErr;
    }

    // T is taken from the field, so a field's type must be the one the root points at for that
    // message: float for size, zoom, angle and property, int32_t for flipH. A null pointer leaves
    // the field and the value as they were.
    template <typename T>
    static void Exchange(int64_t arg, int32_t perform, T& field, double& value)
    {
        T* p = MessageArgPointer<T>(arg);
        if (!p)
            return;
        if (perform)
            field = *p;
        else
            *p = field;
        value = double(*p);
    }

    std::vector<MessageID> Ids() const
    {
        std::vector<MessageID> ids;
        for (const Sent& s : sent)
            ids.push_back(s.id);
        return ids;
    }
    int Count(MessageID id) const
    {
        int n = 0;
        for (const Sent& s : sent)
            n += s.id == id;
        return n;
    }

    float size = 0.5f, zoom = 1.0f, angle = 0.0f, property = 0.5f;
    int32_t flipH = 0;
    std::vector<Sent> sent;
    std::function<void(int64_t)> onViewChanging;
};

// The main window's root over the controller above: the canvas view and the notices
// of its layout, no panes, no window.
struct KeysTest : ::testing::Test
{
    void SetUp() override
    {
        // These tests need an application that is not closing, so they must run before a test in
        // the same process that closes it.
        ASSERT_FALSE(gQLRApp.IsClosing());
        PrepareBareRoot(root, controller)->SetVisible(1, 0);
        root.SetPaneFactory(kPaneMenuBar, {});
        ASSERT_EQ(root.SetupInterface(), kNoErr);
        // Drops what the setup itself sent, so that the counts in a test cover only its own keys.
        controller.sent.clear();
        platform::ResetInputState();
        platform::NoteModifiers(0);
    }
    void TearDown() override
    {
        // The queue outlives the fixture: a press left by a failed test would look like one
        // waiting behind the next test's key.
        while (platform::FirstWaitingKeyPress(waiting))
            platform::TakeWaitingKeyPress();
        platform::ResetInputState();
        platform::NoteModifiers(0);
        // The targets are static while the controller and the root end with the fixture, so both
        // are cleared before they could point at destroyed objects.
        fCCmdTarget::SetDocumentTarget(nullptr);
        fCCmdTarget::SetInterfaceTarget(nullptr);
    }

    // A key with the modifiers held; out is what the root answered as handled-by.
    error Key(int32_t key, uint32_t modifiers = 0)
    {
        platform::NoteModifiers(modifiers);
        // Starts from a widget that is neither null nor the root, so either answer in out must
        // have been written by OnKeyDown.
        out = &sentinel;
        const error err = root.OnKeyDown(out, key);
        platform::NoteModifiers(0);
        return err;
    }
    // count presses of a view key that arrived together: each is handled with the
    // ones behind it still waiting, as the window hands them on.
    void Burst(int32_t key, int32_t virtualKey, int count)
    {
        // All presses are noted first, then each is taken just before it is handled: with five,
        // the first sees four behind it and the last sees none. The two codes must belong to the
        // same key: -236 goes with F13, -234 with F15 and -233 with F16.
        for (int i = 0; i < count; ++i)
            platform::NoteWaitingKeyPress({virtualKey, 0});
        for (int i = 0; i < count; ++i) {
            platform::TakeWaitingKeyPress();
            Key(key);
        }
    }

    CapturedAlerts alerts;
    Controller controller;
    CQLRBackdrop root;
    CWidget sentinel;
    CWidget* out = nullptr;
    platform::WaitingKeyPress waiting;
};

} // namespace

TEST(BackdropKeyTable, KeysByModifiersAndLanguage)
{
    // Bits for the conditions column, so that one number can combine states such as Command with
    // Shift; the loop below spreads them over the fields of sKeyConditions.
    enum : uint32_t
    {
        kCmd = 1,
        kShift = 2,
        kOption = 4,
        kHidden = 8,
        kPicker = 16,
    };
    // The meaning of value depends on the action: the tool's number for kSelectTool, a signed
    // count of steps for kToolSize, kToolProperty, kTurnView and kZoomView. A message is given
    // only for kSend and kSendResult. kNothing still takes the key, while kNotHandled leaves it to
    // others.
    struct Case
    {
        int32_t key;
        uint32_t conditions;
        int32_t language;
        A action;
        int64_t value;
        MessageID message;
    };
    // Small key numbers are control characters, a letter's place in the alphabet: 26 is Control-Z,
    // 5 Control-E, 16 Control-P, 17 Control-Q. Sharp s is listed twice, as 0xDF (223) and as the
    // same byte read as a signed char, 223 - 256 = -33.
    const Case cases[] = {
        // Z: the zoom tool alone, undo with Command (or as Control's character), redo with Shift.
        {'z', 0, kEnglish, A::kSelectTool, 4912, 0},
        {'Z', kShift, kEnglish, A::kSelectTool, 4912, 0},
        {'z', kCmd, kEnglish, A::kSend, 0, kMsgUndo},
        {26, 0, kEnglish, A::kSend, 0, kMsgUndo},
        {'Z', kCmd | kShift, kEnglish, A::kSend, 0, kMsgRedo},
        {'y', kCmd, kEnglish, A::kSend, 0, kMsgRedo},
        {'y', 0, kEnglish, A::kNothing, 0, 0},
        // "-": zoom out in German and with Command, else the crayon; sharp s in German only.
        {'-', 0, kGerman, A::kSendResult, 0, kMsgZoomOut},
        {'-', 0, kEnglish, A::kSelectTool, 4902, 0},
        {'-', kCmd, kEnglish, A::kSendResult, 0, kMsgZoomOut},
        {-33, 0, kGerman, A::kSelectTool, 4902, 0},
        {0xDF, 0, kGerman, A::kSelectTool, 4902, 0},
        {-33, 0, kEnglish, A::kNothing, 0, 0},
        {'\'', 0, kGerman, A::kSelectTool, 4906, 0},
        {'\'', 0, kEnglish, A::kNothing, 0, 0},
        // "=" and "+" by language.
        {'=', 0, kJapanese, A::kSelectTool, 4906, 0},
        {'=', kShift, kJapanese, A::kSelectTool, 4902, 0},
        {'=', 0, kGerman, A::kNothing, 0, 0},
        {'=', 0, kEnglish, A::kSelectTool, 4906, 0},
        {'=', kCmd, kEnglish, A::kSendResult, 0, kMsgZoomIn},
        {'+', 0, kJapanese, A::kNothing, 0, 0},
        {'+', kCmd, kJapanese, A::kSendResult, 0, kMsgZoomIn},
        {'+', 0, kEnglish, A::kSendResult, 0, kMsgZoomIn},
        {';', kCmd, kJapanese, A::kSendResult, 0, kMsgZoomIn},
        {';', kCmd, kEnglish, A::kNothing, 0, 0},
        {'^', 0, kJapanese, A::kSelectTool, 4906, 0},
        // Digits.
        {'0', kCmd, kEnglish, A::kSelectTool, 4904, 0},
        {'1', 0, kEnglish, A::kSelectTool, 4900, 0},
        {'1', kCmd, kEnglish, A::kAbout, 0, 0},
        {'2', 0, kEnglish, A::kSelectTool, 4901, 0},
        {'3', 0, kEnglish, A::kSelectTool, 4905, 0},
        {'5', 0, kEnglish, A::kSelectTool, 4903, 0},
        {'9', 0, kEnglish, A::kSelectTool, 4909, 0},
        // Return, Escape, Tab.
        {13, 0, kEnglish, A::kToggleInterface, 0, 0},
        {27, 0, kEnglish, A::kNothing, 0, 0},
        {27, kHidden, kEnglish, A::kToggleInterface, 0, 0},
        // Escape closes the stencil picker (its toggle) while it shows.
        {27, kPicker, kEnglish, A::kFrisketPicker, 0, 0},
        {27, kHidden | kPicker, kEnglish, A::kToggleInterface, 0, 0},
        {9, 0, kEnglish, A::kTuckPanes, 0, 0},
        {9, kHidden, kEnglish, A::kNothing, 0, 0},
        {'i', kCmd, kEnglish, A::kOpenImage, 0, 0},
        // Letters with and without Command; P wants the Command key itself.
        {'e', 0, kEnglish, A::kNothing, 0, 0},
        {5, 0, kEnglish, A::kExport, 0, 0},
        {'n', kCmd, kEnglish, A::kNewPainting, 0, 0},
        {'o', kCmd, kEnglish, A::kOpenPainting, 0, 0},
        {'s', kCmd, kEnglish, A::kSavePainting, 0, 0},
        {'p', kCmd, kEnglish, A::kPrint, 0, 0},
        {16, 0, kEnglish, A::kNothing, 0, 0},
        {'t', 0, kEnglish, A::kSend, 2, kMsgTracingShown},
        {'t', kCmd, kEnglish, A::kLoadTracing, 0, 0},
        {'T', kCmd | kShift, kEnglish, A::kLayerTransform, 0, 0},
        {'u', kCmd, kEnglish, A::kUpdatePane, 0, 0},
        {'c', 0, kEnglish, A::kTogglePointer, 0, 0},
        {'c', kCmd, kEnglish, A::kCopyLayer, 0, 0},
        {'v', 0, kEnglish, A::kHoldMirror, 1, 0},
        {'v', kCmd, kEnglish, A::kSend, 0, kMsgPasteLayer},
        {'H', kCmd, kEnglish, A::kHoldMirror, 0, 0},
        {'k', kCmd, kEnglish, A::kStartFootprints, 0, 0},
        {'k', 0, kEnglish, A::kNothing, 0, 0},
        {17, 0, kEnglish, A::kQuit, 0, 0},
        {18, 0, kEnglish, A::kNothing, 0, 0},
        {'m', 0, kEnglish, A::kSelectTool, 4910, 0},
        {'m', kCmd, kEnglish, A::kNothing, 0, 0},
        {'r', 0, kEnglish, A::kSelectTool, 4911, 0},
        {'d', 0, kEnglish, A::kSend, 0, kMsgFitView},
        {'?', 0, kEnglish, A::kSend, 0, kMsgHalfTurn},
        {'f', 0, kEnglish, A::kFrisketPicker, 0, 0},
        {'w', 0, kEnglish, A::kSwatches, 0, 0},
        {'W', kCmd, kEnglish, A::kNotHandled, 0, 0},
        // The other keys.
        {-255, 0, kEnglish, A::kToolSize, 1, 0},
        {-256, kShift, kEnglish, A::kToolSize, -10, 0},
        {-255, kCmd, kEnglish, A::kNothing, 0, 0},
        {-254, 0, kEnglish, A::kToolProperty, 1, 0},
        {-253, kShift, kEnglish, A::kToolProperty, -10, 0},
        {-250, 0, kEnglish, A::kSendResult, 0, kMsgZoomIn},
        {-249, 0, kEnglish, A::kSendResult, 0, kMsgZoomOut},
        {-248, 0, kEnglish, A::kOpenManual, 0, 0},
        {-245, 0, kEnglish, A::kNotHandled, 0, 0},
        {-245, kOption, kEnglish, A::kQuit, 0, 0},
        {-236, 0, kEnglish, A::kTurnView, 1, 0},
        {-235, 0, kEnglish, A::kTurnView, -1, 0},
        {-234, 0, kEnglish, A::kZoomView, -1, 0},
        {-233, 0, kEnglish, A::kZoomView, 1, 0},
        {-242, 0, kEnglish, A::kNothing, 0, 0},
        {-237, 0, kEnglish, A::kNothing, 0, 0},
        {-246, 0, kEnglish, A::kNotHandled, 0, 0},
    };
    for (const Case& c : cases) {
        // Names the row's key, conditions and language in a failure, since the checks below share
        // the same lines for the whole table.
        SCOPED_TRACE(testing::Message()
                     << "key " << c.key << " conditions " << c.conditions << " language " << c.language);
        sKeyConditions conditions;
        conditions.commandKey = (c.conditions & kCmd) ? 1 : 0;
        conditions.shift = (c.conditions & kShift) ? 1 : 0;
        conditions.option = (c.conditions & kOption) ? 1 : 0;
        conditions.interfaceHidden = (c.conditions & kHidden) ? 1 : 0;
        conditions.stencilPickerShown = (c.conditions & kPicker) ? 1 : 0;
        conditions.language = c.language;
        const sKeyAction action = CQLRBackdrop::KeyAction(c.key, conditions);
        EXPECT_EQ(action.action, c.action);
        EXPECT_EQ(action.value, c.value);
        EXPECT_EQ(action.message, c.message);
    }
    // Letters the table does not list and the digits 4, 6, 7, 8 are not the root's,
    // with or without Command.
    for (int32_t key : {'A', 'b', 'G', 'j', 'L', 'q', 'x', '4', '6', '7', '8'}) {
        for (int32_t command : {0, 1}) {
            // The language is not set here, so these keys are checked with the default of
            // sKeyConditions only.
            sKeyConditions conditions;
            conditions.commandKey = command;
            EXPECT_EQ(CQLRBackdrop::KeyAction(key, conditions).action, A::kNotHandled) << char(key);
        }
    }
}

TEST_F(KeysTest, KeysReachTheControllerAndUnlistedOnesAreNotTaken)
{
    EXPECT_EQ(Key('2'), kNoErr);
    EXPECT_EQ(out, &root);
    Key('z', platform::kModifierCommand);
    Key('Z', platform::kModifierCommand | platform::kModifierShift);
    Key('z');
    Key('c', platform::kModifierCommand);
    // Five keys, five commands: the question for the current layer that Command-C needs is not
    // noted.
    ASSERT_EQ(controller.sent.size(), 5u);
    EXPECT_EQ(controller.Ids(),
              (std::vector<MessageID>{kMsgSelectTool, kMsgUndo, kMsgRedo, kMsgSelectTool, kMsgCopyLayer}));
    EXPECT_EQ(controller.sent[0].value, 4901);
    EXPECT_EQ(controller.sent[3].value, 4912);
    EXPECT_EQ(controller.sent[4].value, 2); // the current layer's index

    controller.sent.clear();
    // An unlisted key sets out to null, not to the root, and sends nothing; that is how the caller
    // learns it is still free.
    Key('g');
    EXPECT_EQ(out, nullptr);
    Key('4');
    EXPECT_EQ(out, nullptr);
    // F7 is taken and does nothing: the window's own F7 (a huge window) never runs.
    Key(-242);
    EXPECT_EQ(out, &root);
    EXPECT_TRUE(controller.sent.empty());
}

TEST_F(KeysTest, ArrowsStepTheToolWithinZeroToOne)
{
    struct Case
    {
        int32_t key;
        uint32_t modifiers;
        float start, expected;
    };
    // A plain arrow steps by 0.01 and Shift makes it 0.1, then the result is held in 0 to 1: 0.95
    // + 0.1 = 1.05 becomes 1, and 0.005 - 0.01 becomes 0. With Command the arrow does nothing, so
    // 0.5 stays.
    const Case sizes[] = {
        {-255, 0, 0.95f, 0.96f},
        {-255, platform::kModifierShift, 0.95f, 1.0f},
        {-255, 0, 0.995f, 1.0f},
        {-255, platform::kModifierShift, 0.3f, 0.4f},
        {-256, 0, 0.005f, 0.0f},
        {-256, platform::kModifierShift, 0.5f, 0.4f},
        {-255, platform::kModifierCommand, 0.5f, 0.5f},
    };
    for (const Case& c : sizes) {
        SCOPED_TRACE(c.key);
        controller.size = c.start;
        Key(c.key, c.modifiers);
        EXPECT_NEAR(controller.size, c.expected, 1e-6f);
    }
    const Case properties[] = {
        {-254, 0, 0.5f, 0.51f},
        {-254, platform::kModifierShift, 0.95f, 1.0f},
        {-253, platform::kModifierShift, 0.05f, 0.0f},
    };
    for (const Case& c : properties) {
        controller.property = c.start;
        // Cleared for each row, so that the check below sees exactly the two messages of one key,
        // in order.
        controller.sent.clear();
        Key(c.key, c.modifiers);
        EXPECT_NEAR(controller.property, c.expected, 1e-6f);
        // The panes hear that the tool changed.
        EXPECT_EQ(controller.Ids(), (std::vector<MessageID>{kMsgToolProperty, kMsgToolSettingsChanged}));
    }
}

TEST_F(KeysTest, QueuedViewKeysApplyOneSumWithinTheLimits)
{
    struct Case
    {
        const char* name;
        int32_t key, virtualKey, count;
        float start, expected;
    };
    // Each press is worth 0.04 and the sum is held in 0.05 to 8: five F16 add 0.2, so 1.0 becomes
    // 1.2 and 7.9 stops at 8. Five F15 take 0.2 from 0.1 and stop at 0.05.
    const Case cases[] = {
        {"five F16", -233, kVirtualF16, 5, 1.0f, 1.2f},
        {"above 8", -233, kVirtualF16, 5, 7.9f, 8.0f},
        {"below 0.05", -234, kVirtualF15, 5, 0.1f, 0.05f},
        {"one F15", -234, kVirtualF15, 1, 1.0f, 0.96f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        controller.zoom = c.start;
        controller.sent.clear();
        Burst(c.key, c.virtualKey, c.count);
        // While the same key waits behind it, a press only adds to the accumulator; the last press
        // finds none waiting and sets the zoom once for the whole sum.
        EXPECT_EQ(controller.Count(kMsgSetZoom), 1);
        EXPECT_NEAR(controller.zoom, c.expected, 1e-5f);
        // Every press announces a change; the one that applies it ends it.
        EXPECT_EQ(controller.Count(kMsgViewChanging), c.count + 1);
        EXPECT_EQ(controller.sent.back().id, kMsgViewChanging);
        EXPECT_EQ(controller.sent.back().value, 1);
        // The accumulator is shared by all roots, so a remainder would leak into the next row and
        // later tests.
        EXPECT_EQ(CQLRBackdrop::GetZoomAccumulator(), 0.0f);
    }

    // Three F13: one turn of 3/72.
    controller.angle = 0.25f;
    controller.sent.clear();
    Burst(-236, kVirtualF13, 3);
    EXPECT_EQ(controller.Count(kMsgSetAngle), 1);
    EXPECT_NEAR(controller.angle, 0.25f + 3.0f / 72.0f, 1e-6f);
    EXPECT_EQ(CQLRBackdrop::GetTurnAccumulator(), 0.0f);

    // Another key waiting (here the other pair) does not hold the change back.
    controller.zoom = 1.0f;
    controller.sent.clear();
    // The waiting F13 turns the view and the key handled zooms, so this press has nothing to be
    // summed with and applies its 0.04 at once.
    platform::NoteWaitingKeyPress({kVirtualF13, 0});
    Key(-233);
    EXPECT_NEAR(controller.zoom, 1.04f, 1e-6f);
    // Key does not take presses off the queue, so the one noted by hand is removed here.
    platform::TakeWaitingKeyPress();
}

TEST_F(KeysTest, HoldingHMirrorsTheViewUntilItIsReleased)
{
    const int32_t h = platform::VirtualKeyForCharacter(u'H');
    // Starts mirrored, which shows that the hold changes the view to its opposite and then puts
    // the old state back: 1, 0, 1.
    controller.flipH = 1;
    int32_t whileHeld = -1;
    int repeats = 0;
    // The message comes twice, with 0 once the view has flipped and with 1 at the end. Only the
    // first is acted on, where the key still counts as held.
    controller.onViewChanging = [&](int64_t after) {
        if (after != 0)
            return;
        whileHeld = controller.flipH;
        // The key's auto-repeat arrives while it is held: the hold is not nested.
        CWidget* repeatOut = nullptr;
        root.OnKeyDown(repeatOut, 'h');
        ++repeats;
        platform::NoteKeyReleased(7, h);
    };
    // The key must be noted as down before it is handled, with the same pair of numbers that the
    // callback releases. The whole hold runs inside the Key call, so the release cannot come after
    // it.
    platform::NoteKeyPressed(7, h);
    Key('h');
    EXPECT_EQ(repeats, 1);
    EXPECT_EQ(whileHeld, 0);
    EXPECT_EQ(controller.flipH, 1);
    // One flip and one notice each way: the repeat sent from the callback adds no message.
    EXPECT_EQ(controller.Ids(), (std::vector<MessageID>{kMsgFlipHorizontal, kMsgViewChanging,
                                                        kMsgFlipHorizontal, kMsgViewChanging}));
}

TEST_F(KeysTest, AClickOutsideAModalPaneReachesItOnlyAsUntaken)
{
    // Takes any left press it is given and keeps the broadcasts it hears, so the two ways a click
    // can reach a widget are told apart.
    struct Recording : CWidget
    {
        error Broadcast(MessageID id, void*, int64_t) override
        {
            messages.push_back(id);
            return kNoErr;
        }
        error OnLButtonDown(CWidget*& taken, fCPoint&) override
        {
            ++presses;
            taken = this;
            return kNoErr;
        }
        std::vector<MessageID> messages;
        int presses = 0;
    };
    auto* below = new Recording;
    below->SetSize(100, 100, 0);
    below->SetEventMask(0xFFFFFFFF, 0);
    below->SetVisible(1, 0);
    root.AddChild(below, 0);
    auto* modal = new Recording;
    // Covers x 200 to 240 and y 150 to 180, so the click at (20, 20) misses it but falls within
    // the 100 by 100 widget below.
    modal->SetPosition(200, 150, 0);
    modal->SetSize(40, 30, 0);
    modal->SetEventMask(0xFFFFFFFF, 0);
    modal->SetVisible(1, 0);
    root.AddChild(modal, 0);
    ASSERT_EQ(root.PushModal(modal), kNoErr);
    CWidget* taken = nullptr;
    fCPoint click(20, 20);
    EXPECT_EQ(root.DispatchLButtonDown(taken, click), kNoErr);
    // The modal pane hears of the click by broadcast only, and the widget under the pointer gets
    // neither the press nor the message.
    EXPECT_EQ(modal->messages, (std::vector<MessageID>{kMsgModalLButtonOutside}));
    EXPECT_EQ(modal->presses, 0);
    EXPECT_EQ(below->presses, 0);
    EXPECT_TRUE(below->messages.empty());
    root.PopModal();
}

TEST_F(KeysTest, TheRightClickHelperStaysOffOverTheCanvasView)
{
    CWidget* taken = nullptr;
    // The middle of the 320 by 240 root, where the canvas view lies. The answer depends on the
    // widget under the last mouse move, so a move has to come before each question.
    fCPoint onCanvas(160, 120);
    root.DispatchMouseMove(taken, onCanvas);
    EXPECT_EQ(root.DisableRightClickHelper(), 1);
    auto* other = new CCoWidget;
    other->SetSize(50, 50, 0);
    other->SetVisible(1, 0);
    root.AddChild(other, 0);
    // Inside the new widget's 50 by 50 area, which now covers this corner of the canvas view.
    fCPoint onOther(10, 10);
    root.DispatchMouseMove(taken, onOther);
    EXPECT_EQ(root.DisableRightClickHelper(), 0);
}

// ---- footprints ----------------------------------------------------------------------

namespace {

// The program's built resources, which hold the print and its pictures.
Bytes BuiltResourceFile()
{
    // A file that cannot be opened gives empty Bytes rather than an error here.
    std::ifstream in(std::string(VELMORA_BUILT_DATA) + "/Resources/system.frf", std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Puts back the application's resources after a fake took their place.
struct KeepResources
{
    // Remembers the pointer when it is constructed, so it has to be made before the fake.
    fCResourceServices* saved = gResources;
    ~KeepResources() { gResources = saved; }
};

// The walk's state is 0 when off, 1 while it waits after Command-K and 2 while it walks.
// DrawFootprints moves it on by the clock, so time passes only when a test advances it.
struct FootprintsTest : KeysTest
{
    // Command-K, then the heartbeat's steps as the clock moves.
    void Start()
    {
        Key('k', platform::kModifierCommand);
        ASSERT_EQ(root.GetFootprintState(), 1);
    }
    // Moves the clock and runs one heartbeat step; true when a print was drawn.
    bool Step(uint64_t ms)
    {
        clock.AdvanceMs(ms);
        root.DrawFootprints();
        return !root.GetLastFootprintRect().IsEmpty();
    }

    FakeClock clock;
};

struct FootprintsWithImagesTest : FootprintsTest
{
    // Members are constructed in this order and destroyed in reverse: the application's resources
    // are remembered before the fake replaces them, and put back after the fake is gone.
    KeepResources keep;
    FakeResources resources{BuiltResourceFile()};
};

} // namespace

TEST_F(FootprintsTest, AKeyWithinTwoSecondsStopsTheWalkBeforeAnyPrint)
{
    Start();
    // 1500 ms is still inside the wait of 2000 ms.
    EXPECT_FALSE(Step(1500));
    Key('2');
    // The key only stopped the walk: no tool was chosen.
    EXPECT_EQ(out, &root);
    EXPECT_EQ(controller.Count(kMsgSelectTool), 0);
    EXPECT_EQ(root.GetFootprintState(), 0);
    // 4500 ms after the start a running walk would have begun; a stopped one stays off.
    EXPECT_FALSE(Step(3000));
    EXPECT_TRUE(root.GetLastFootprintRect().IsEmpty());
}

TEST_F(FootprintsTest, WithoutThePrintImageTheWalkStopsAtItsFirstStep)
{
    Start();
    // No time has passed yet, so this step must leave the walk waiting.
    root.DrawFootprints();
    EXPECT_EQ(root.GetFootprintState(), 1);
    clock.AdvanceMs(2000);
    root.DrawFootprints();
    ASSERT_EQ(root.GetFootprintState(), 2);
    // A step is due only after more than 300 ms. This one needs the print's image, which this
    // fixture does not load, so the walk turns itself off.
    clock.AdvanceMs(301);
    root.DrawFootprints();
    EXPECT_EQ(root.GetFootprintState(), 0);
    EXPECT_TRUE(root.GetLastFootprintRect().IsEmpty());
}

TEST_F(FootprintsWithImagesTest, PrintsComeNoFasterThanOneEvery300Ms)
{
    root.EnableBlit();
    // A fixed random state makes the walk the same on each run; it is set before the start so that
    // the first segment already draws from it.
    root.GetFootprintRandom() = CRandomState(1234, 5678);
    Start();
    clock.AdvanceMs(2000);
    root.DrawFootprints();
    ASSERT_EQ(root.GetFootprintState(), 2);
    // The first segment starts on the left edge.
    EXPECT_EQ(root.GetWalkStart().x, 0.0f);
    // A print moves the walk's progress, so a difference between the two readings means that one
    // was drawn.
    auto printed = [&](uint64_t ms) {
        clock.AdvanceMs(ms);
        const float progress = root.GetWalkProgress();
        root.DrawFootprints();
        return root.GetWalkProgress() != progress;
    };
    // The limit is strict: nothing at 300 ms, a print at 301.
    EXPECT_FALSE(printed(300));
    EXPECT_TRUE(printed(1));
    EXPECT_EQ(root.GetFootprintState(), 2);
    const fCRect first = root.GetLastFootprintRect();
    ASSERT_FALSE(first.IsEmpty());
    // Two steps of 150 ms reach 300 since the last print, still too early; 1 ms more brings the
    // next. A step that draws nothing therefore does not restart the interval.
    EXPECT_FALSE(printed(150));
    EXPECT_FALSE(printed(150));
    // A copy of the whole picture, row by row, so the pixel at (x, y) is entry y * 320 + x: (10,
    // 3) is entry 970. The loops rely on the root being 320 by 240.
    std::vector<CPixel> before;
    for (int32_t y = 0; y < 240; ++y)
        for (int32_t x = 0; x < 320; ++x)
            before.push_back(root.GetPixel(fCPoint(x, y)));
    EXPECT_TRUE(printed(1));
    // The print is drawn into the backing image.
    const fCRect rect = root.GetLastFootprintRect();
    int changed = 0;
    for (int32_t y = rect.top; y < rect.bottom; ++y)
        for (int32_t x = rect.left; x < rect.right; ++x)
            changed += uint32_t(root.GetPixel(fCPoint(x, y))) != uint32_t(before[size_t(y * 320 + x)]);
    // Asks for a visible print rather than a few stray pixels, without fixing its exact shape.
    EXPECT_GT(changed, 100);
    // A key erases the prints: the window is redrawn and the key does nothing else.
    controller.sent.clear();
    Key('2');
    EXPECT_EQ(root.GetFootprintState(), 0);
    EXPECT_EQ(controller.Count(kMsgSelectTool), 0);
    EXPECT_FALSE(printed(1000));
}

TEST_F(FootprintsWithImagesTest, NoSegmentRunsAlongTheEdgeItStartsOn)
{
    const float W = float(root.Width()), H = float(root.Height());
    // Exact comparison of floats, so the ends of a segment must be set to 0 or to the full width
    // or height, not merely close to it.
    auto onEdge = [&](const fCRPoint& p) { return p.x == 0.0f || p.x == W || p.y == 0.0f || p.y == H; };
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        SCOPED_TRACE(seed);
        // A different state for each seed, such as (15838, 2) for seed 2, so that many choices of
        // edge are tried and a failing one can be repeated.
        root.GetFootprintRandom() = CRandomState(int32_t(seed * 7919u), int32_t(seed));
        Key(27); // nothing: the walk is off
        Start();
        clock.AdvanceMs(2000);
        root.DrawFootprints();
        ASSERT_EQ(root.GetWalkStart().x, 0.0f);
        EXPECT_GE(root.GetFootprintPicture(), 54302);
        EXPECT_LE(root.GetFootprintPicture(), 54306);
        // Not a point on any edge, so the first segment counts as new.
        fCRPoint lastStart(-1.0f, -1.0f);
        int segments = 0;
        // Ends after four segments or 60 steps, whichever comes first, so a walk that never
        // changes segment cannot hang the test.
        for (int step = 0; step < 60 && segments < 4; ++step) {
            clock.AdvanceMs(301);
            root.DrawFootprints();
            ASSERT_EQ(root.GetFootprintState(), 2);
            const fCRPoint s = root.GetWalkStart(), e = root.GetWalkEnd();
            // Several prints fall on one segment; a changed start marks the next, so each is
            // checked once.
            if (s.x == lastStart.x && s.y == lastStart.y)
                continue;
            lastStart = s;
            ++segments;
            ASSERT_TRUE(onEdge(s) && onEdge(e));
            // A segment with both ends on one edge would run along it. From (0, 100) to (320, 60)
            // is fine, from (0, 100) to (0, 200) is not.
            EXPECT_FALSE(s.x == 0.0f && e.x == 0.0f);
            EXPECT_FALSE(s.x == W && e.x == W);
            EXPECT_FALSE(s.y == 0.0f && e.y == 0.0f);
            EXPECT_FALSE(s.y == H && e.y == H);
        }
        // At least one change of segment must have been seen, or the checks above would have
        // covered the opening one alone.
        EXPECT_GE(segments, 2);
        // A key during the walk only stops it, so without this one the next seed's Command-K would
        // end the old walk instead of starting a new one.
        Key(27); // stops the walk
        ASSERT_EQ(root.GetFootprintState(), 0);
    }
}
