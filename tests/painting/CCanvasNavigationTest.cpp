#include <gtest/gtest.h>

#include <vector>

#include "Fennik/Widgets/CBackdrop.h"
#include "Fennik/Widgets/CCoWidget.h"
#include "painting/view/CViewInputState.h"
#include "tests/painting/CanvasTestSupport.h"

using namespace canvastest;

namespace {

// Pointer positions read one per event-loop tick, with the buttons and keys held
// throughout; the buttons are up once the path has run out. With a root, each tick
// delivers the new position to it as a mouse move, as the event loop does, and
// notes what holds the pointer.
class CScriptedView : public CViewInputState
{
public:
    int32_t IsButtonDown() override { return primary && mNext < mPath.size() ? 1 : 0; }
    int32_t IsSecondaryButtonDown() override { return secondary && mNext < mPath.size() ? 1 : 0; }
    int32_t IsKeyDown(int32_t code) override
    {
        for (int32_t key : keys)
            if (key == code)
                return 1;
        return 0;
    }
    fCPoint GetMousePosition() override
    {
        return mPath.empty() ? fCPoint(0, 0) : mPath[mNext < mPath.size() ? mNext : mPath.size() - 1];
    }
    error RunOneTick() override
    {
        ++mNext;
        if (root && mNext < mPath.size()) {
            CWidget* out = nullptr;
            fCPoint at = mPath[mNext];
            root->DispatchMouseMove(out, at);
            holders.push_back(root->GetTopModal());
        }
        return kNoErr;
    }
    void Drag(std::vector<fCPoint> path)
    {
        mPath = std::move(path);
        mNext = 0;
    }

    int32_t primary = 0;
    int32_t secondary = 0;
    std::vector<int32_t> keys;
    CBackdrop* root = nullptr;
    std::vector<CWidget*> holders;

private:
    std::vector<fCPoint> mPath;
    size_t mNext = 0;
};

// The controller's side: records the view-change notices and the panes toggle, and
// passes every message back to the canvas.
class CNoticeRecorder : public fCCmdTarget
{
public:
    explicit CNoticeRecorder(CCanvas& canvas) : mCanvas(canvas) {}
    error HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform) override
    {
        if (id == kMsgViewChanging)
            notices.push_back(int32_t(arg));
        if (id == kMsgTogglePanes) {
            ++toggles;
            return kNoErr;
        }
        return mCanvas.HandleMessage(id, sender, arg, perform);
    }
    std::vector<int32_t> notices;
    int32_t toggles = 0;

private:
    CCanvas& mCanvas;
};

// A root of the given size with the view widget (id 5) placed in it.
struct NavigationTest : CanvasFixture
{
    void SetUp() override
    {
        CanvasFixture::SetUp();
        root->AddChild(view, 0);
    }
    void TearDown() override
    {
        fCCmdTarget::SetDocumentTarget(nullptr);
        fCCmdTarget::SetInterfaceTarget(nullptr);
        CCanvasView::SetWheelPans(1);
        delete root;
    }

    // The view is attached before the painting is made, as the program does.
    void MakeWindow(int32_t w, int32_t h, const fCRect& viewRect, int32_t canvasW, int32_t canvasH)
    {
        root->SetSize(w, h, 0);
        root->SetVisible(1, 0);
        view->SetID(5);
        view->SetOpaqueThreshold(1);
        view->SetVisible(1, 0);
        view->SetPosition(viewRect.left, viewRect.top, 0);
        view->SetSize(viewRect.Width(), viewRect.Height(), 0);
        fCCmdTarget::SetDocumentTarget(&recorder);
        fCCmdTarget::SetInterfaceTarget(&recorder);
        canvasView.SetViewInputState(&input);
        ASSERT_EQ(canvasView.AttachView(view), kNoErr);
        ASSERT_EQ(canvas.NewCanvas(Project(canvasW, canvasH)), kNoErr);
        recorder.notices.clear();
    }

    error Wheel(const fCPoint& delta)
    {
        CWidget* out = nullptr;
        fCPoint at(10, 10);
        const error err = view->DispatchMouseWheel(out, delta, at);
        EXPECT_EQ(out, view);
        return err;
    }

    // The press reaches the view through the root, which the script's ticks then
    // keep told of the pointer.
    error Navigate()
    {
        input.root = root;
        CWidget* out = nullptr;
        fCPoint at = input.GetMousePosition();
        return root->DispatchRButtonDown(out, at);
    }

    CBackdrop* root = new CBackdrop;
    CCoWidget* view = new CCoWidget;
    CScriptedView input;
    CNoticeRecorder recorder{canvas};
};

} // namespace

TEST_F(NavigationTest, ANewCanvasIsCentredInAnOffsetView)
{
    // The view lies at (20, 20) in a 640 × 480 window: the 400 × 300 canvas sits in
    // the view's middle, (120, 90) in the window.
    MakeWindow(640, 480, fCRect(20, 20, 620, 460), 400, 300);
    EXPECT_EQ(canvasView.GetViewRect(), fCRect(100, 70, 500, 370));
    fCRPoint corner(0.0f, 0.0f);
    canvasView.CanvasToView(corner);
    fCPoint origin(0, 0);
    view->LocalToRoot(origin);
    EXPECT_EQ(fCPoint(int32_t(corner.x) + origin.x, int32_t(corner.y) + origin.y), fCPoint(120, 90));
    // Fitting centres it in the window too, and zooming about the window's centre
    // keeps the canvas's middle there.
    canvasView.SetZoom(0.5f, 0);
    EXPECT_EQ(canvasView.GetViewRect(), fCRect(200, 145, 400, 295));
    ASSERT_EQ(canvas.HandleMessage(kMsgFitView, nullptr, 0, 1), kNoErr);
    EXPECT_EQ(canvasView.GetViewRect(), fCRect(100, 70, 500, 370));
    // The bound rule measures the window, not the view: the canvas's right edge stops
    // at the window's centre line, 300 in the view.
    canvasView.SetViewPosition(fCPoint(-1000, 70));
    EXPECT_EQ(canvasView.GetViewRect().right, 300);
}

TEST_F(NavigationTest, TheWheelPansOrZooms)
{
    // Deltas in wheel units: a notch is 180, positive away from the user.
    struct sCase
    {
        int32_t pans;
        int32_t command;
        float zoom;
        fCPoint delta;
        fCPoint move;
        float zoomAfter;
    };
    const sCase cases[] = {
        {1, 0, 1.0f, {0, -7}, {0, -2}, 1.0f},     // a third of the delta
        {1, 0, 1.0f, {8, -10}, {2, -3}, 1.0f},    // thirds truncate toward zero
        {1, 0, 1.0f, {-2, 2}, {0, 0}, 1.0f},      // less than 3 units does not move
        {1, 0, 1.0f, {0, -180}, {0, -60}, 1.0f},  // a notch down moves the painting up
        {1, 1, 1.0f, {0, 180}, {0, 0}, 2.0f},     // Command zooms: a notch up, a step in
        {1, 1, 1.0f, {0, -180}, {0, 0}, 0.75f},   // and a notch down a step out
        {1, 1, 1.5f, {0, 179}, {0, 0}, 1.5f},     // less than a notch waits
        {0, 0, 1.0f, {0, 360}, {0, 0}, 3.0f},     // without wheel panning the wheel zooms
        {0, 0, 1.0f, {-50, 0}, {0, 0}, 1.0f},     // only the vertical delta zooms
        {0, 0, 7.9f, {0, 540}, {0, 0}, 8.0f},     // no step past 8
        {0, 1, 0.06f, {0, -1800}, {0, 0}, 0.05f}, // nor below 0.05
    };
    MakeWindow(400, 300, fCRect(0, 0, 400, 300), 200, 100);
    for (const sCase& c : cases) {
        CCanvasView::SetWheelPans(c.pans);
        input.keys = c.command ? std::vector<int32_t>{kKeyCommand} : std::vector<int32_t>{};
        canvasView.SetZoom(c.zoom, 0);
        canvasView.SetViewPosition(fCPoint(100, 100));
        const fCRect before = canvasView.GetViewRect();
        recorder.notices.clear();
        ASSERT_EQ(Wheel(c.delta), kNoErr);
        EXPECT_FLOAT_EQ(canvasView.GetZoom(), c.zoomAfter) << c.delta.x << " " << c.delta.y;
        if (c.zoomAfter == c.zoom) {
            EXPECT_EQ(canvasView.GetViewRect(), before + c.move) << c.delta.x << " " << c.delta.y;
        }
        const bool changes = c.pans && !c.command ? true : c.zoomAfter != c.zoom;
        EXPECT_EQ(recorder.notices, changes ? std::vector<int32_t>({0, 1}) : std::vector<int32_t>())
            << c.delta.x << " " << c.delta.y;
    }
    // A touchpad's small deltas add up to a notch; the 179 left from above do not
    // hold back a turn the other way.
    CCanvasView::SetWheelPans(0);
    canvasView.SetZoom(1.0f, 0);
    ASSERT_EQ(Wheel(fCPoint(0, -90)), kNoErr);
    EXPECT_FLOAT_EQ(canvasView.GetZoom(), 1.0f);
    ASSERT_EQ(Wheel(fCPoint(0, -90)), kNoErr);
    EXPECT_FLOAT_EQ(canvasView.GetZoom(), 0.75f);
    // The wheel cannot pan a small canvas out of the window.
    CCanvasView::SetWheelPans(1);
    input.keys.clear();
    canvasView.SetZoom(1.0f, 0);
    ASSERT_EQ(Wheel(fCPoint(0, -30000)), kNoErr);
    EXPECT_GE(canvasView.GetViewRect().top, 0);
}

TEST_F(NavigationTest, TheWheelSettingIsAMessage)
{
    int32_t pans = 0;
    ASSERT_EQ(canvas.HandleMessage(kMsgWheelPans, nullptr, MessageArg(&pans), 1), kNoErr);
    EXPECT_EQ(CCanvasView::GetWheelPans(), 0);
    pans = 7;
    ASSERT_EQ(canvas.HandleMessage(kMsgWheelPans, nullptr, MessageArg(&pans), 0), kNoErr);
    EXPECT_EQ(pans, 0);
    EXPECT_EQ(canvas.HandleMessage(kMsgWheelPans, nullptr, 0, 1), kNoErr);
}

TEST_F(NavigationTest, TheRightButtonDragPansTurnsAndZooms)
{
    MakeWindow(400, 300, fCRect(0, 0, 400, 300), 200, 100);
    const fCRect before = canvasView.GetViewRect();
    input.secondary = 1;
    // A pan: 3 pixels do not start the drag, the 4th does, from where the pointer was.
    input.Drag({{150, 120}, {153, 117}, {154, 120}, {170, 130}});
    ASSERT_EQ(Navigate(), kNoErr);
    EXPECT_EQ(canvasView.GetViewRect(), before + fCPoint(20, 10));
    EXPECT_EQ(recorder.notices, std::vector<int32_t>({0, 1}));
    EXPECT_EQ(recorder.toggles, 0);
    EXPECT_EQ(canvasView.IsViewDragging(), 0);

    // Shift zooms by 0.4 % per pixel across.
    recorder.notices.clear();
    input.keys = {kKeyShift};
    input.Drag({{150, 120}, {200, 120}});
    ASSERT_EQ(Navigate(), kNoErr);
    EXPECT_FLOAT_EQ(canvasView.GetZoom(), 1.2f);

    // Option turns by the angle swept about the canvas's centre: a quarter turn.
    input.keys = {kKeyOption};
    canvasView.SetZoom(1.0f, 0);
    const fCRect& r = canvasView.GetViewRect();
    const fCPoint c((r.left + r.right) >> 1, (r.top + r.bottom) >> 1);
    input.Drag({c + fCPoint(40, 0), c + fCPoint(0, 40)});
    ASSERT_EQ(Navigate(), kNoErr);
    EXPECT_NEAR(canvasView.GetAngle(), 0.25f, 1e-5f);
}

TEST_F(NavigationTest, AClickTogglesThePanesAndADisabledDragDoesNothing)
{
    MakeWindow(400, 300, fCRect(0, 0, 400, 300), 200, 100);
    const fCRect before = canvasView.GetViewRect();
    input.secondary = 1;
    input.Drag({{150, 120}, {152, 122}, {149, 123}});
    ASSERT_EQ(Navigate(), kNoErr);
    EXPECT_EQ(canvasView.GetViewRect(), before);
    EXPECT_TRUE(recorder.notices.empty());
    EXPECT_EQ(recorder.toggles, 1);
    // The view held the pointer for the drag and let it go at its end.
    EXPECT_EQ(input.holders, std::vector<CWidget*>(2, view));
    EXPECT_EQ(root->GetTopModal(), nullptr);

    // A click that ends over a pane in front of the view leaves the panes alone.
    CCoWidget* pane = new CCoWidget;
    root->AddChild(pane, 0);
    pane->SetOpaqueThreshold(1);
    pane->SetVisible(1, 0);
    pane->SetPosition(151, 121, 0);
    pane->SetSize(40, 40, 0);
    pane->BringToFront(0);
    input.Drag({{150, 120}, {152, 122}, {152, 123}});
    ASSERT_EQ(Navigate(), kNoErr);
    EXPECT_EQ(recorder.toggles, 1);
    root->DeleteChild(pane, 0);

    // While the input router runs, navigation is off.
    canvasView.SetNavigationEnabled(0);
    input.Drag({{150, 120}, {190, 160}});
    CWidget* out = nullptr;
    ASSERT_EQ(canvasView.HandleNavigationInput(view, out), kNoErr);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(canvasView.GetViewRect(), before);
}

TEST_F(NavigationTest, AGestureZoomsTurnsAndMovesFromItsStart)
{
    MakeWindow(400, 300, fCRect(0, 0, 400, 300), 200, 100);
    // The window hands a gesture to its root as a phased captured event: the begin
    // goes by point, the rest to the view wherever the pointer is.
    CWidget* out = nullptr;
    sViewGesture gesture;
    fCPoint at(100, 100);
    ASSERT_EQ(root->DispatchCapturedEvent(out, at, MessageArg(&gesture), kGestureBegin), kNoErr);
    EXPECT_EQ(out, view);
    EXPECT_EQ(canvasView.IsViewDragging(), 1);
    gesture.scale = 1.5f;
    fCPoint away(-50, 900);
    ASSERT_EQ(root->DispatchCapturedEvent(out, away, MessageArg(&gesture), kGestureChange), kNoErr);
    EXPECT_FLOAT_EQ(canvasView.GetZoom(), 1.5f);
    // The values stay relative to the start: scale 2 is twice the starting zoom.
    gesture.scale = 2.0f;
    gesture.rotation = 0.25f;
    gesture.translation = fCRPoint(10.4f, -5.6f);
    const fCRect before = canvasView.GetViewRect();
    ASSERT_EQ(root->DispatchCapturedEvent(out, away, MessageArg(&gesture), kGestureEnd), kNoErr);
    EXPECT_FLOAT_EQ(canvasView.GetZoom(), 2.0f);
    EXPECT_FLOAT_EQ(canvasView.GetAngle(), 0.75f);
    EXPECT_EQ(canvasView.IsViewDragging(), 0);
    EXPECT_EQ(recorder.notices, std::vector<int32_t>({0, 1}));
    EXPECT_EQ(before.Width(), 300);
    EXPECT_EQ(canvasView.GetViewRect().Width(), 400);
    // No record: nothing happens.
    EXPECT_EQ(canvasView.OnViewGesture(view, out, nullptr, 1), kNoErr);
}
