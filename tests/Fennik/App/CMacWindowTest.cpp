#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Fennik/App/CApp.h"
#include "Fennik/App/CAppWindow.h"
#include "Fennik/App/CMacWindow.h"
#include "Fennik/App/ViewGesture.h"
#include "Fennik/Core/fCAppGuards.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/TabletIO/CTabletState.h"
#include "platform/Alert.h"
#include "platform/EventLoop.h"
#include "platform/Input.h"
#include "tests/Fennik/App/AppTestSupport.h"
#include "tests/Fennik/App/TestWindowRoot.h"
#include "tests/support/CapturedAlerts.h"

namespace {

using Kind = platform::WindowEvent::Kind;

// A window on an injected screen: the area (0, 22)-(1280, 876) below a menu bar of 22.
class PlacedWindow : public CAppWindow
{
public:
    fCRect ScreenArea() const override { return area; }
    int32_t MenuBarHeight() const override { return menuBar; }
    fCRect area{0, 22, 1280, 876};
    int32_t menuBar = 22;
};

// The application with a tablet state of its own; it counts the quit commands.
class WindowApp : public CApp
{
public:
    error CreateTabletState() override
    {
        mTabletState = &tablet;
        return kNoErr;
    }
    void AppClosing() override { ++closings; }
    int32_t closings = 0;
    CTabletState tablet;
};

std::string Text(const fCRect& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// Input state of the platform as a test sets it; cleared again at the end.
struct InputScope
{
    ~InputScope()
    {
        platform::ResetInputState();
        platform::NoteModifiers(0);
    }
};

} // namespace

TEST(CMacWindow, ComputeWindowRectPlacesOnTheScreenArea)
{
    WindowApp app;
    const struct Case
    {
        int32_t flags;
        fCRPoint size, position;
        int32_t fullScreen;
        const char* rect;
        int32_t fill, mode;
        fCRPoint sizeAfter;
    } cases[] = {
        // Centred between the usable top (22 + 22) and the area's bottom.
        {6, {1024, 768}, {-1, -1}, 0, "128,76,1152,844", 0, 0, {1024, 768}},
        // Relative size held to 0..1 and written back.
        {0x10, {1.5f, -0.2f}, {0, 0}, 0, "0,44,1280,44", 0, 0, {1.0f, 0.0f}},
        {0x16, {0.5f, 0.25f}, {-1, -1}, 0, "320,353,960,567", 0, 0, {0.5f, 0.25f}},
        // Position in pixels from the area's corner and the usable top, or as fractions.
        {0, {100, 100}, {10, 50}, 0, "10,94,110,194", 0, 0, {100, 100}},
        {8, {100, 100}, {0.5f, 0.5f}, 0, "640,460,740,560", 0, 0, {100, 100}},
        // Fill-screen: below the menu bar, or over its place in full-screen mode.
        {1, {10, 10}, {5, 5}, 0, "0,44,1280,876", 1, 0, {10, 10}},
        {1, {10, 10}, {5, 5}, 1, "0,22,1280,876", 1, 1, {10, 10}},
        // A size of the area less the menu bar fills it.
        {0, {1280, 832}, {0, 0}, 0, "0,44,1280,876", 1, 0, {1280, 832}},
        {0, {1280, 831}, {0, 0}, 0, "0,44,1280,875", 0, 0, {1280, 831}},
    };
    for (const Case& c : cases) {
        PlacedWindow window;
        window.SetFullScreenMode(c.fullScreen);
        fCRPoint size = c.size;
        int32_t mode = -1;
        fCRect rect = window.ComputeWindowRect(c.flags, size, c.position, mode);
        SCOPED_TRACE(c.rect);
        EXPECT_EQ(Text(rect), c.rect);
        EXPECT_EQ(window.GetFillScreen(), c.fill);
        EXPECT_EQ(mode, c.mode);
        EXPECT_EQ(size.x, c.sizeAfter.x);
        EXPECT_EQ(size.y, c.sizeAfter.y);
    }

    // A size of -1 keeps the remembered size.
    PlacedWindow window;
    ASSERT_EQ(window.SetSize(300, 200, 1), kNoErr);
    fCRPoint keep(-1, -1);
    int32_t mode = 0;
    EXPECT_EQ(Text(window.ComputeWindowRect(0, keep, fCRPoint(10, 50), mode)), "10,94,310,294");
}

TEST(CMacWindow, SetSizeRefusesEmptySizesAndFillsForLargeOnes)
{
    WindowApp app;
    PlacedWindow window;
    TestWindowRoot* root = new TestWindowRoot;
    window.SetRootWidget(root, 0);
    EXPECT_EQ(window.SetSize(0, 10, 1), kErrBadParam);
    EXPECT_EQ(window.SetSize(10, -1, 1), kErrBadParam);
    EXPECT_EQ(window.GetWidth(), 0);
    EXPECT_TRUE(root->events.empty());

    ASSERT_EQ(window.SetSize(400, 300, 1), kNoErr);
    EXPECT_EQ(root->events, (std::vector<std::string>{"SetSize 400 300"}));
    EXPECT_EQ(app.IsMenuBarHidden(), 0);
    // At least the area's size: cut to it, and the menu bar is hidden.
    ASSERT_EQ(window.SetSize(5000, 5000, 1), kNoErr);
    EXPECT_EQ(window.GetWidth(), 1280);
    EXPECT_EQ(window.GetHeight(), 854);
    EXPECT_EQ(app.IsMenuBarHidden(), 1);
    // SetWindowRect sizes and moves, and says so.
    EXPECT_EQ(window.SetWindowRect(5, 5, 200, 100, 1), kNoErr);
    EXPECT_EQ(window.GetWidth(), 200);
    EXPECT_EQ(window.SetWindowRect(5, 5, 0, 100, 1), kErrBadParam);
    EXPECT_EQ(window.GetWidth(), 200);
}

TEST(CWindowBase, WindowKeysActOnlyWhenNoWidgetTakesThem)
{
    WindowApp app;
    PlacedWindow window;
    TestWindowRoot* root = new TestWindowRoot;
    window.SetRootWidget(root, 0);
    ASSERT_EQ(window.SetSize(400, 300, 1), kNoErr);

    // F7 taken by a widget leaves the window as it is.
    root->takeKeys = {kKeyF7};
    window.OnKeyDown(kKeyF7);
    EXPECT_EQ(window.GetWidth(), 400);
    root->takeKeys.clear();
    window.OnKeyDown(kKeyF7);
    EXPECT_EQ(window.GetWidth(), 1280);
    window.OnKeyDown(kKeyF8);
    EXPECT_EQ(window.GetWidth(), 1024); // 80 % of 1280
    EXPECT_EQ(window.GetHeight(), 683); // 80 % of 854, truncated

    // F11 twice leaves the heartbeat as it was.
    app.ResumeHeartbeat();
    window.OnKeyDown(kKeyF11);
    EXPECT_EQ(app.IsHeartbeatActive(), 0);
    window.OnKeyDown(kKeyF11);
    EXPECT_EQ(app.IsHeartbeatActive(), 1);
}

TEST(CWindowBase, OnSizeIgnoresNarrowWidthsAndQuitsWhenTheRootCannotResize)
{
    WindowApp app;
    PlacedWindow* window = new PlacedWindow;
    TestWindowRoot* root = new TestWindowRoot;
    window->SetRootWidget(root, 0);
    window->OnSize(7, 500);
    window->OnSize(8, 500);
    window->OnSize(8, 500); // the same size again
    EXPECT_EQ(root->events, (std::vector<std::string>{"SetSize 8 500"}));

    CapturedAlerts alerts;
    root->sizeAnswer = kErrOutOfMemory;
    window->OnSize(100, 100);
    ASSERT_EQ(alerts.texts.size(), 1u);
    EXPECT_NE(alerts.texts[0].find(u"Window SetSize failed. Offscreen buffer error."), std::u16string::npos);
    EXPECT_EQ(app.IsClosing(), 1); // the quit closed the window too
}

TEST(CWindowBase, ReplacingTheRootKeepsOrDetachesTheOldOne)
{
    WindowApp app;
    PlacedWindow window;
    TestWindowRoot* first = new TestWindowRoot;
    window.SetRootWidget(first, 0);
    first->width = 320;
    first->height = 240;
    // keep size 0: the old root lives on, attached to nothing.
    TestWindowRoot second;
    window.SetRootWidget(&second, 0);
    EXPECT_EQ(first->window, nullptr);
    EXPECT_EQ(second.window, &window);
    // keep size 1: the old root is deleted and the new one takes its size.
    window.SetRootWidget(first, 0);
    TestWindowRoot* third = new TestWindowRoot;
    window.SetRootWidget(first, 0);
    window.SetRootWidget(third, 1);
    EXPECT_EQ(third->events, (std::vector<std::string>{"SetSize 320 240"}));
    EXPECT_EQ(second.window, nullptr);
}

TEST(CWindowBase, InputReachesTheRootAndErrorsAreReported)
{
    WindowApp app;
    PlacedWindow window;
    TestWindowRoot* root = new TestWindowRoot;
    window.SetRootWidget(root, 0);
    window.OnLButtonDown(fCPoint(1, 2));
    window.OnRButtonUp(fCPoint(3, 4));
    window.OnMouseWheel(fCPoint(0, -10), fCPoint(5, 6));
    window.OnKeyUp(65);
    window.OnTimer(9);
    window.OnCapturedEvent(fCPoint(7, 8), 0, 2);
    // Button-down events refresh the rollover first; the mouse is not over this window.
    EXPECT_EQ(root->events,
              (std::vector<std::string>{"NoRollover", "LButtonDown 1 2", "RButtonUp 3 4", "Wheel 0 -10 5 6",
                                        "KeyUp 65", "Timer 9", "Captured 7 8 2"}));
    CapturedAlerts alerts;
    root->dispatchAnswer = kErrResourceRead;
    window.OnMouseMove(fCPoint(1, 1));
    window.OnKeyDown(66);
    EXPECT_EQ(alerts.texts.size(), 2u);
}

TEST(CMacWindow, TranslateKeyCodeTable)
{
    const struct
    {
        int32_t virtualKey, code;
    } cases[] = {
        {53, 27},    {76, 13},    {117, 127},  {122, -248}, {120, -247}, {99, -246},  {118, -245},
        {96, -244},  {97, -243},  {98, -242},  {100, -241}, {101, -240}, {109, -239}, {103, -238},
        {111, -237}, {105, -236}, {107, -235}, {113, -234}, {106, -233}, {115, -252}, {119, -251},
        {116, -250}, {121, -249}, {123, -256}, {124, -255}, {126, -254}, {125, -253},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TranslateKeyCode('x', c.virtualKey), c.code) << c.virtualKey;
    // Function key n is -249 + n.
    EXPECT_EQ(TranslateKeyCode(0, 111), -249 + 12);
    // Other keys keep their character.
    EXPECT_EQ(TranslateKeyCode('a', 0), 'a');
    EXPECT_EQ(TranslateKeyCode(0xE9, platform::kNoVirtualKey), 0xE9);
}

TEST(CAppMac, KeyAndButtonStateFromTheWindowsEvents)
{
    WindowApp app;
    InputScope scope;
    platform::NoteModifiers(platform::kModifierOption);
    EXPECT_EQ(app.IsKeyDown(131), 0x0800);
    EXPECT_EQ(app.IsKeyDown(132), 0x0800);
    EXPECT_EQ(app.IsShiftDown(), 0);
    platform::NoteModifiers(platform::kModifierShift | platform::kModifierCapsLock);
    EXPECT_EQ(app.IsKeyDown(129), 0x0200);
    EXPECT_EQ(app.IsKeyDown(134), 0x0400);

    // A, either case, and codes the table does not name test the A key.
    EXPECT_EQ(app.IsKeyDown(97), 0);
    platform::NoteKeyPressed(38, 0);
    EXPECT_EQ(app.IsKeyDown(97), 1);
    EXPECT_EQ(app.IsKeyDown(65), 1);
    EXPECT_EQ(app.IsKeyDown(200), 1);
    EXPECT_EQ(app.IsKeyDown(66), 0);
    // Released under another key code (Shift changed): the scan code pairs them.
    platform::NoteKeyReleased(38, platform::kNoVirtualKey);
    EXPECT_EQ(app.IsKeyDown(97), 0);
    const struct
    {
        int32_t code, virtualKey;
    } keys[] = {{9, 48},   {13, 76},   {27, 53},   {48, 29},   {57, 25},   {137, 36}, {142, 51},
                {143, 49}, {144, 124}, {147, 125}, {152, 122}, {163, 111}, {164, 114}};
    for (const auto& k : keys) {
        platform::NoteKeyPressed(7, k.virtualKey);
        EXPECT_EQ(app.IsKeyDown(k.code), 1) << k.code;
        platform::NoteKeyReleased(7, k.virtualKey);
        EXPECT_EQ(app.IsKeyDown(k.code), 0) << k.code;
    }

    // The Command latch counts as the Command key.
    EXPECT_EQ(app.IsCommandDown(), 0);
    app.SetCommandKeyLatch(1);
    EXPECT_NE(app.IsCommandDown(), 0);
    app.SetCommandKeyLatch(0);

    // A Control-click is a right click.
    platform::NoteButtons(platform::kButtonPrimary);
    platform::NoteModifiers(platform::kModifierControl);
    EXPECT_EQ(app.IsLButtonDown(), 0);
    EXPECT_EQ(app.IsControlClick(), 1);
    EXPECT_EQ(app.IsRButtonDown(), 1);
    EXPECT_EQ(IsLeftButtonDown(), 0);
    platform::NoteModifiers(0);
    EXPECT_EQ(app.IsLButtonDown(), 1);
    EXPECT_EQ(app.IsRButtonDown(), 0);
    platform::NoteButtons(platform::kButtonSecondary | platform::kButtonMiddle);
    EXPECT_EQ(app.IsRButtonDown(), 1);
    EXPECT_EQ(app.IsAnyButtonDown(), 2);
    EXPECT_EQ(app.IsMButtonDown(), 0);
}

namespace {

// A main-window root with a software cursor.
class CursorRoot : public TestWindowRoot
{
public:
    void HideSoftwareCursor() override { showing = 0; }
    void ShowSoftwareCursor() override { showing = 1; }
    int32_t IsSoftwareCursorShowing() override { return showing; }
    void UpdateSoftwareCursorPosition() override { ++moves; }
    int32_t showing = 0;
    int32_t moves = 0;
};

} // namespace

TEST(CAppMac, CursorGuardsAndPushPop)
{
    PlatformApp platformApp;
    WindowApp app;
    {
        CShowSystemCursor show;
        EXPECT_EQ(app.IsSystemCursorVisible(), 1);
    }
    EXPECT_EQ(app.IsSystemCursorVisible(), 1);
    app.HideSystemCursor();
    {
        CHideSystemCursor hide;
        {
            CShowSystemCursor show; // nested: shown inside, hidden again at its end
            EXPECT_EQ(app.IsSystemCursorVisible(), 1);
        }
        EXPECT_EQ(app.IsSystemCursorVisible(), 0);
    }
    EXPECT_EQ(app.IsSystemCursorVisible(), 0);
    EXPECT_FALSE(platform::IsSystemCursorShown());

    // Without a main window there is no software cursor.
    app.ShowCustomCursor();
    EXPECT_EQ(app.IsCustomCursorShowing(), 0);

    auto* window = new CAppWindow;
    app.SetMainWindow(window);
    auto* root = new CursorRoot;
    window->SetRootWidget(root, 0);
    app.ShowCustomCursor();
    EXPECT_EQ(app.IsCustomCursorShowing(), 1);
    app.UpdateCustomCursor();
    app.DisableCursorUpdates();
    app.UpdateCustomCursor();
    app.EnableCursorUpdates();
    EXPECT_EQ(root->moves, 1);

    // Push twice, pop once: the state of the first push comes back.
    app.PushSystemCursor();
    EXPECT_EQ(app.IsSystemCursorVisible(), 1);
    EXPECT_EQ(root->showing, 0); // the system cursor hides the software one
    app.HideSystemCursor();
    app.PushSystemCursor();
    app.PopSystemCursor();
    EXPECT_EQ(app.IsSystemCursorVisible(), 0);
    EXPECT_EQ(app.IsCustomCursorShowing(), 1);
    app.PopSystemCursor(); // nothing saved: nothing changes
    EXPECT_EQ(app.IsCustomCursorShowing(), 1);
    {
        CHideAllCursors hideAll;
        EXPECT_EQ(app.IsCustomCursorShowing(), 0);
        EXPECT_EQ(app.IsSystemCursorVisible(), 0);
    }
    EXPECT_EQ(app.IsCustomCursorShowing(), 1);
    window->Close();
    EXPECT_EQ(app.IsSystemCursorVisible(), 1); // closing a window shows the system cursor
    EXPECT_TRUE(platform::IsSystemCursorShown());
}

namespace {

// A root that notes the Command latch while it takes a key, and receives the edit
// commands as its focus widget.
class KeyRoot : public TestWindowRoot
{
public:
    error RootKeyDown(int32_t key, int32_t& taken) override
    {
        if (CAppMac* app = dynamic_cast<CAppMac*>(GetAppBase()))
            latches.push_back(app->GetCommandKeyLatch());
        return TestWindowRoot::RootKeyDown(key, taken);
    }
    error RootCapturedEvent(fCPoint& p, int64_t data, int32_t phase, int32_t& taken) override
    {
        gestures.push_back(*MessageArgPointer<sViewGesture>(data));
        return TestWindowRoot::RootCapturedEvent(p, data, phase, taken);
    }
    std::vector<int32_t> latches;
    std::vector<sViewGesture> gestures;
};

class FocusTarget : public fCCmdTarget
{
public:
    error HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform) override
    {
        messages.push_back(id);
        senders.push_back(sender);
        EXPECT_EQ(arg, 0);
        EXPECT_EQ(perform, 1);
        return kNoErr;
    }
    std::vector<MessageID> messages;
    std::vector<void*> senders;
};

platform::WindowEvent Pointer(Kind kind, double x, double y, int32_t button, uint32_t modifiers = 0)
{
    platform::WindowEvent event;
    event.kind = kind;
    event.globalX = x;
    event.globalY = y;
    event.button = button;
    event.modifiers = modifiers;
    return event;
}

platform::WindowEvent Key(std::u16string text, int32_t virtualKey, int32_t charCode, uint32_t modifiers = 0)
{
    platform::WindowEvent event;
    event.kind = Kind::kText;
    event.text = std::move(text);
    event.virtualKey = virtualKey;
    event.charCode = charCode;
    event.modifiers = modifiers;
    return event;
}

} // namespace

TEST(CMacWindow, PlatformEventsBecomeWindowOperations)
{
    PlatformApp platformApp;
    WindowApp app;
    app.CreateTabletState();
    auto* window = new CAppWindow;
    app.SetMainWindow(window);
    auto* root = new KeyRoot;
    window->SetRootWidget(root, 0);
    ASSERT_EQ(window->MakeWindow(0, fCRPoint(400, 300), fCRPoint(50, 60), fCString(u"Events")), 1);
    root->events.clear();
    const fCRect content = window->GetWindowRect();
    const double x = content.left + 10, y = content.top + 20;

    // A click and a Control-click at the same point; a mouse down also goes on to
    // the platform.
    EXPECT_EQ(window->HandleWindowEvent(Pointer(Kind::kMouseDown, x, y, 1)), kEventNotHandled);
    EXPECT_EQ(window->HandleWindowEvent(Pointer(Kind::kMouseUp, x, y, 1)), kEventHandled);
    window->HandleWindowEvent(Pointer(Kind::kMouseDown, x, y, 1, platform::kModifierControl));
    window->HandleWindowEvent(Pointer(Kind::kMouseUp, x, y, 1, platform::kModifierControl));
    window->HandleWindowEvent(Pointer(Kind::kMouseDown, x, y, 3));
    window->HandleWindowEvent(Pointer(Kind::kMouseDragged, x + 5, y + 1, 0));
    window->HandleWindowEvent(Pointer(Kind::kMouseUp, x + 5, y + 1, 3));
    platform::WindowEvent wheel = Pointer(Kind::kWheel, x, y, 0);
    wheel.wheelY = -10;
    window->HandleWindowEvent(wheel);
    EXPECT_EQ(root->events, (std::vector<std::string>{"NoRollover", "LButtonDown 10 20", "LButtonUp 10 20",
                                                      "NoRollover", "RButtonDown 10 20", "RButtonUp 10 20",
                                                      "NoRollover", "MButtonDown 10 20", "MouseMove 15 21",
                                                      "MButtonUp 15 21", "Wheel 0 -10 10 20"}));

    // A plain mouse sample keeps the global position and no tablet value.
    CTabletSample sample = app.tablet.GetRawSample();
    EXPECT_EQ(sample.x, float(x + 5));
    EXPECT_EQ(sample.pressure, kNoTabletPressure);
    // A pen: content coordinates with fractions, pressure 0..1, upright tilt.
    platform::WindowEvent pen = Pointer(Kind::kMouseDragged, x + 0.25, y + 0.5, 0);
    pen.tablet = true;
    pen.pressure = 0.5;
    window->HandleWindowEvent(pen);
    sample = app.tablet.GetRawSample();
    EXPECT_EQ(sample.x, 10.25f);
    EXPECT_EQ(sample.y, 20.5f);
    EXPECT_EQ(sample.pressure, 0.5f);
    EXPECT_EQ(sample.tiltFactor, 1.0f);
    EXPECT_EQ(sample.tiltDirection, 1.25f);
    // Full tilt to the right: a fraction 32767 / 65535 of a turn's radius.
    pen.tiltX = 60.0;
    window->HandleWindowEvent(pen);
    sample = app.tablet.GetRawSample();
    EXPECT_NEAR(sample.tiltFactor, 1.0 - 32767.0 / 65535.0, 1e-6);
    EXPECT_EQ(sample.tiltDirection, 1.25f);
    pen.tiltX = 0.0;
    pen.tiltY = 60.0;
    window->HandleWindowEvent(pen);
    EXPECT_NEAR(app.tablet.GetRawSample().tiltDirection, 1.0, 1e-6);

    // The eraser end, then a plain mouse sample read through the curve.
    platform::WindowEvent proximity;
    proximity.kind = Kind::kTabletProximity;
    proximity.eraser = true;
    EXPECT_EQ(window->HandleWindowEvent(proximity), kEventNotHandled);
    EXPECT_EQ(gEraserInProximity, 1);
    window->HandleWindowEvent(Pointer(Kind::kMouseMoved, x, y, 0));
    CTabletSample read;
    EXPECT_EQ(app.tablet.GetSample(read), 1);
    EXPECT_EQ(gEraserInProximity, 0);

    // A trackpad gesture: its totals become the view gesture record of a phased
    // captured event at the content point (turns counterclockwise).
    root->events.clear();
    platform::WindowEvent gesture = Pointer(Kind::kGesture, x, y, 0);
    window->HandleWindowEvent(gesture);
    gesture.gesturePhase = 1;
    gesture.gestureScale = 1.5;
    gesture.gestureRotation = 90.0;
    gesture.gesturePanX = 4.0;
    gesture.gesturePanY = -2.5;
    window->HandleWindowEvent(gesture);
    gesture.gesturePhase = 2;
    EXPECT_EQ(window->HandleWindowEvent(gesture), kEventHandled);
    EXPECT_EQ(root->events,
              (std::vector<std::string>{"Captured 10 20", "Captured 10 20 1", "Captured 10 20 2"}));
    ASSERT_EQ(root->gestures.size(), 3u);
    EXPECT_EQ(root->gestures[0].scale, 1.0f);
    EXPECT_EQ(root->gestures[2].scale, 1.5f);
    EXPECT_EQ(root->gestures[2].rotation, 0.25f);
    EXPECT_EQ(root->gestures[2].translation.x, 4.0f);
    EXPECT_EQ(root->gestures[2].translation.y, -2.5f);

    // Keys: every unit of a text in order; Escape and keypad Enter once; arrows and
    // function keys by their framework codes; the Command latch during a chord.
    root->events.clear();
    window->HandleWindowEvent(Key(u"a\u00E9\U0001F600", platform::kNoVirtualKey, 'a'));
    window->HandleWindowEvent(Key(u"\x1B", 53, 27));
    window->HandleWindowEvent(Key(u"\r", 76, 13));
    window->HandleWindowEvent(Key(u"", 126, 0));
    window->HandleWindowEvent(Key(u"", 122, 0));
    window->HandleWindowEvent(Key(u"z", 6, 'z', platform::kModifierCommand));
    EXPECT_EQ(root->events, (std::vector<std::string>{"KeyDown 97", "KeyDown 233", "KeyDown 55357",
                                                      "KeyDown 56832", "KeyDown 27", "KeyDown 13",
                                                      "KeyDown -254", "KeyDown -248", "KeyDown 122"}));
    EXPECT_EQ(root->latches, (std::vector<int32_t>{0, 0, 0, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(app.GetCommandKeyLatch(), 0);

    // Cut, copy and paste reach the focus widget, with the application as sender.
    FocusTarget focus;
    root->focus = &focus;
    for (const char* command : {"cut ", "copy", "past", "xxxx"}) {
        platform::WindowEvent event;
        event.kind = Kind::kCommand;
        event.command = FourCC(*reinterpret_cast<const char(*)[5]>(command));
        EXPECT_EQ(window->HandleWindowEvent(event), kEventNotHandled);
    }
    EXPECT_EQ(focus.messages, (std::vector<MessageID>{0xF000000A, 0xF000000B, 0xF000000C}));
    EXPECT_EQ(focus.senders[0], static_cast<CAppBase*>(&app));
    // With nothing focused, the edit keys are the root's Command keys, once each.
    root->focus = nullptr;
    root->events.clear();
    root->latches.clear();
    for (const char* command : {"cut ", "copy", "past"}) {
        platform::WindowEvent event;
        event.kind = Kind::kCommand;
        event.command = FourCC(*reinterpret_cast<const char(*)[5]>(command));
        EXPECT_EQ(window->HandleWindowEvent(event), kEventHandled);
    }
    EXPECT_EQ(root->events, (std::vector<std::string>{"KeyDown 120", "KeyDown 99", "KeyDown 118"}));
    EXPECT_EQ(root->latches, (std::vector<int32_t>{1, 1, 1}));
    EXPECT_EQ(focus.messages.size(), 3u);

    // A new content size reaches the root.
    root->events.clear();
    platform::WindowEvent bounds;
    bounds.kind = Kind::kBoundsChanged;
    bounds.width = 420;
    bounds.height = 310;
    window->HandleWindowEvent(bounds);
    EXPECT_EQ(root->events, (std::vector<std::string>{"SetSize 420 310"}));

    // Closing the window is the quit command.
    platform::WindowEvent close;
    close.kind = Kind::kClose;
    EXPECT_EQ(window->HandleWindowEvent(close), kEventHandled);
    EXPECT_EQ(app.closings, 1);
    EXPECT_EQ(app.IsClosing(), 1);
    EXPECT_EQ(app.GetMainWindow(), nullptr);
}

namespace {

// Delivers events until done answers true (at most two seconds); done's last answer.
template <typename Done>
bool DeliverUntil(Done done)
{
    for (int32_t round = 0; round < 400; ++round) {
        platform::ProcessPendingEvents();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

// A root with a backing image of its own.
class ImageRoot : public TestWindowRoot
{
public:
    ImageRoot() : image(64, 48) {}
    CImage* GetBackingImage() override { return &image; }
    CImage image;
};

} // namespace

TEST(CMacWindow, RepaintsCopyOnlyTheBlittedRectangles)
{
    PlatformApp platformApp;
    WindowApp app;
    auto* window = new CAppWindow;
    auto* root = new ImageRoot;
    window->SetRootWidget(root, 0);
    {
        CImNav nav(&root->image);
        nav.Fill(CPixel(0xFFC03020));
    }
    ASSERT_EQ(window->MakeWindow(0, fCRPoint(64, 48), fCRPoint(0, 0), fCString(u"Paint")), 1);
    window->Show(1);
    platform::Window* platformWindow = window->GetPlatformWindow();
    // A real display shows (exposes) the window some time later.
    std::vector<platform::Rect> painted = Settle(*platformWindow);
    ASSERT_FALSE(painted.empty());

    // Two rectangles change in the image; only the first is blitted.
    for (const auto& [rect, colour] :
         {std::pair{fCRect(10, 20, 14, 23), 0xFF2040E0u}, std::pair{fCRect(40, 5, 44, 8), 0xFF20E040u}}) {
        CImNav nav(&root->image, rect);
        nav.Fill(CPixel(colour));
    }
    window->BlitToWindow(fCRect(10, 20, 14, 23));
    painted = Settle(*platformWindow);
    ASSERT_EQ(painted.size(), 1u);
    EXPECT_EQ(painted[0].left, 10);
    EXPECT_EQ(painted[0].top, 20);
    EXPECT_EQ(painted[0].right, 14);
    EXPECT_EQ(painted[0].bottom, 23);

    // What the screen shows: the blitted rectangle in its new colour, the other one
    // not yet.
    ScreenGrab at(*platformWindow);
    ASSERT_EQ(at.width, 64);
    ASSERT_EQ(at.height, 48);
    EXPECT_EQ(at(0, 0), 0xFFC03020u);
    EXPECT_EQ(at(10, 20), 0xFF2040E0u);
    EXPECT_EQ(at(13, 22), 0xFF2040E0u);
    EXPECT_EQ(at(14, 22), 0xFFC03020u);
    EXPECT_EQ(at(41, 6), 0xFFC03020u);
    KeepScreenshot("window_repaint", at);
    window->Close();
}

TEST(CMacWindow, AnEmptySizeLeavesTheWindowObjectToItsCaller)
{
    PlatformApp platformApp;
    WindowApp app;
    CapturedAlerts alerts;
    TestWindowRoot root; // layout size 0 × 0
    EXPECT_EQ(app.CreateMainWindow(&root, -1, 0, 0, nullptr, 1), kErrGeneric);
    CAppWindow* window = app.GetMainWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->HasPlatformWindow());
    EXPECT_EQ(window->GetRootWidget(), nullptr);
    window->Close();
    EXPECT_EQ(app.GetMainWindow(), nullptr);
}

TEST(CAppMac, MenuBarOfTheMainWindow)
{
    PlatformApp platformApp;
    WindowApp app;
    EXPECT_EQ(app.ShowMenuBar(), 1); // no main window: nothing to show
    auto* window = new CAppWindow;
    app.SetMainWindow(window);
    ASSERT_EQ(window->MakeWindow(6, fCRPoint(400, 300), fCRPoint(-1, -1), fCString(u"Menus")), 1);
    platform::Window* platformWindow = window->GetPlatformWindow();
    EXPECT_EQ(platformWindow->MenuBarHeight(), 0); // no menus yet
    EXPECT_EQ(platformWindow->AddMenu(u"File"), 0);
    EXPECT_TRUE(platformWindow->AddMenuItem(0, u"Quit", FourCC("quit")));
    EXPECT_FALSE(platformWindow->AddMenuItem(1, u"Nowhere", FourCC("none")));
    EXPECT_GT(platformWindow->MenuBarHeight(), 0);

    EXPECT_EQ(app.ToggleMenuBar(), 1);
    EXPECT_EQ(app.IsMenuBarHidden(), 1);
    EXPECT_FALSE(platformWindow->IsMenuBarVisible());
    EXPECT_EQ(platformWindow->MenuBarHeight(), 0);
    EXPECT_EQ(app.ToggleMenuBar(), 0);
    EXPECT_TRUE(platformWindow->IsMenuBarVisible());
    // Full screen hides the menu bar; leaving it brings the bar back.
    window->SetFullScreen(1);
    EXPECT_FALSE(platformWindow->IsMenuBarVisible());
    window->SetFullScreen(0);
    EXPECT_TRUE(platformWindow->IsMenuBarVisible());
    EXPECT_EQ(app.CollapseMainWindow(), 0);
    EXPECT_EQ(app.ExpandMainWindow(), 0);
    window->Close();
}

TEST(CMacWindow, ThePointerOverTheWindowRefreshesTheRollover)
{
    PlatformApp platformApp;
    WindowApp app;
    auto* window = new CAppWindow;
    app.SetMainWindow(window);
    auto* root = new TestWindowRoot;
    window->SetRootWidget(root, 0);
    ASSERT_EQ(window->MakeWindow(0, fCRPoint(200, 100), fCRPoint(30, 40), fCString(u"Rollover")), 1);
    window->Show(1);
    Settle(*window->GetPlatformWindow());
    const fCRect content = window->GetWindowRect();

    // Outside, then over the content.
    app.MoveCursorTo(fCPoint(content.right + 50, content.bottom + 50));
    EXPECT_TRUE(DeliverUntil([&] { return window->IsMouseInWindow() == 0; }));
    app.MoveCursorTo(fCPoint(content.left + 20, content.top + 10));
    EXPECT_TRUE(DeliverUntil([&] { return window->IsMouseInWindow() == 1; }));
    EXPECT_EQ(app.GetMousePosition(), fCPoint(content.left + 20, content.top + 10));
    root->events.clear();
    window->OnHeartbeat();
    EXPECT_EQ(root->events, (std::vector<std::string>{"Rollover"}));
    window->Close();
}
