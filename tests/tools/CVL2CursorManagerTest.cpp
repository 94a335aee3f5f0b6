// The cursor query, the outline's life across pointer moves, and the outline's
// drawing against what it invalidated.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "Fennik/Core/fMaths.h"
#include "Fennik/Core/fSinCos.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CRegion.h"
#include "Fennik/Images/ImageFiles.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "painting/view/CCanvasView.h"
#include "tests/painting/CanvasTestSupport.h"
#include "tests/support/FakeApp.h"
#include "tests/tools/replay/TestTool.h"
#include "tools/CAirBrushNew.h"
#include "tools/CGlitterGun.h"
#include "tools/CPaletteKnifeNew.h"
#include "tools/CSampleTool.h"
#include "tools/CTransToolBase.h"
#include "tools/CVL2CursorManager.h"

namespace {

// Replaces the manager's input reading with a plain field. A value stored in `input` stays in
// force for each query and update until the test stores another, so a test that presses a button
// must also release it.
class CInputCursorManager : public CVL2CursorManager
{
public:
    sInput input;

protected:
    sInput ReadInput() const override { return input; }
};

// The canvas's view: a widget that draws (a plain widget invalidates only its children).
class CViewWidget : public CWidget
{
public:
    uint32_t TypeID() const override { return FourCC("cnvw"); }
};

// A tool with a fixed id and the test tool's flat brush.
class CIdTool : public CTestTool
{
public:
    explicit CIdTool(int32_t id) { mToolID = id; }
};

// Fixture with a 400 by 300 root holding a 320 by 240 view at (30, 20). Outline positions and the
// images drawn on are in view coordinates, while dirty rectangles are in root coordinates, so
// tests add (30, 20) before comparing: view pixel (90, 70) is root point (120, 90).
class CursorManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        BuildSinCosTable();
        root = new CBackdrop;
        root->SetSize(400, 300, 0);
        root->SetVisible(1, 0);
        root->EnableBlit();
        view = new CViewWidget;
        root->AddChild(view, 0);
        view->SetPosition(30, 20, 0);
        view->SetSize(320, 240, 0);
        view->SetVisible(1, 0);
        // These are the cursors with a widget of their own. The outline, none and system answers
        // have no widget here, so a test checks those through the manager's state.
        for (int32_t id : {kCursorPointer, kCursorMove, kCursorRotate, kCursorZoom, kCursorPointerAlt}) {
            auto* cursor = new CWidget;
            cursor->SetID(id);
            cursor->SetSize(8, 8, 0);
            ASSERT_EQ(root->AddCursor(cursor, fCPoint(0, 0)), kNoErr);
        }
        canvas.SetHost(&host);
        ASSERT_EQ(canvas.Initialise(), kNoErr);
        ASSERT_EQ(canvas.NewCanvas(canvastest::Project(200, 150)), kNoErr);
        ASSERT_EQ(cview.AttachView(view), kNoErr);
        manager.SetRoot(root);
        manager.HandleMessage(kMsgCanvasChanged, nullptr, MessageArg(&canvas), 1);
        // Query sends its message through this static target, so the manager must be installed
        // before a test asks anything.
        fCCmdTarget::SetInterfaceTarget(&manager);
    }
    void TearDown() override
    {
        // The target outlives the fixture while the manager is a member of it, so the pointer is
        // cleared before the manager is destroyed.
        fCCmdTarget::SetInterfaceTarget(nullptr);
        delete root;
    }
    // Asks by message, the way a widget would, instead of calling the manager. The handler writes
    // through the address it is given; starting from kCursorSystem means a query nobody answers
    // comes back as kCursorSystem. The tool stays current on the canvas afterwards.
    int32_t Query(CToolBase* tool)
    {
        canvas.SetCurrentTool(tool);
        int32_t answer = kCursorSystem;
        fCCmdTarget::SendToInterfaceTarget(kMsgCursorQuery, view, MessageArg(&answer));
        return answer;
    }
    // Empties the root's dirty region (an update without a window shows nothing).
    void ClearDirty()
    {
        root->Update();
        // A fatal assertion in a helper returns from the helper alone, so the calling test carries
        // on after a failure here.
        ASSERT_TRUE(DirtyRects().empty());
    }
    // Copies the root's dirty region into a vector, in root coordinates. The check is an EXPECT
    // because gtest's ASSERT macros need a function that returns void.
    std::vector<fCRect> DirtyRects()
    {
        fCArray<fCRect> rects;
        EXPECT_EQ(root->GetDirtyRegion().GetRects(rects), kNoErr);
        return std::vector<fCRect>(rects.data, rects.data + rects.count);
    }
    CStrokePoint Point(float x, float y, float altitude = 1.0f)
    {
        return CStrokePoint(x, y, 0.5f, altitude, 0.0f, 0);
    }

    FakeApp app;
    CBackdrop* root = nullptr;
    CWidget* view = nullptr;
    // Declaration order matters: the canvas is given a pointer to the host and the canvas view is
    // built on the canvas, so each must be constructed before, and destroyed after, the one that
    // uses it.
    canvastest::FakeHost host;
    CCanvas canvas;
    CCanvasView cview{canvas};
    CInputCursorManager manager;
};

} // namespace

// Runs each row through Query and compares the cursor chosen from tool, pointer mode, pointer
// style, button and modifier keys. The rows also fix which input wins when several apply.
TEST_F(CursorManagerTest, CursorQueryTable)
{
    CPaletteKnifeNew knife;
    CAirBrushNew airbrush;
    CGlitterGun glitter;
    CSampleTool sampler;
    CIdTool pencil(kToolPencil), move(kToolMove), rotate(kToolRotate), zoom(kToolZoom);
    // One row of the table. The five integers between tool and answer are on/off flags, listed in
    // the order the loop applies them.
    struct Case
    {
        const char* what;
        CToolBase* tool;
        int32_t pointerMode, pointerStyle, down, ctrlClick, option;
        int32_t answer;
    };
    // Rows that differ in one flag show the priorities. Control-click alone hides the cursor and
    // Option alone gives the pointer, but together they give the rotate cursor, even with the zoom
    // tool. Style picks the alternative pointer where a pointer was due. The button turns the
    // airbrush's outline into a pointer yet leaves the knife's outline alone.
    const Case cases[] = {
        {"knife: the outline", &knife, 0, 0, 0, 0, 0, kCursorOutline},
        {"knife while painting", &knife, 0, 0, 1, 0, 0, kCursorOutline},
        {"pointer mode", &knife, 1, 0, 0, 0, 0, kCursorPointer},
        {"pointer mode and style", &knife, 1, 1, 0, 0, 0, kCursorPointerAlt},
        {"pencil", &pencil, 0, 0, 0, 0, 0, kCursorPointer},
        {"pencil with style", &pencil, 0, 1, 1, 0, 0, kCursorPointerAlt},
        {"sampler", &sampler, 0, 0, 0, 0, 0, kCursorPointer},
        {"move", &move, 0, 0, 0, 0, 0, kCursorMove},
        {"move while dragging", &move, 0, 0, 1, 0, 0, kCursorNone},
        {"rotate", &rotate, 0, 0, 0, 0, 0, kCursorRotate},
        {"zoom", &zoom, 0, 0, 0, 0, 0, kCursorZoom},
        {"airbrush up", &airbrush, 0, 0, 0, 0, 0, kCursorOutline},
        {"airbrush down", &airbrush, 0, 0, 1, 0, 0, kCursorPointer},
        {"glitter down", &glitter, 0, 1, 1, 0, 0, kCursorPointerAlt},
        {"Control-click", &knife, 0, 0, 0, 1, 0, kCursorNone},
        {"Option", &knife, 0, 0, 0, 0, 1, kCursorPointer},
        {"Option with Control-click", &knife, 0, 0, 0, 1, 1, kCursorRotate},
        {"Option with Control-click, zoom tool", &zoom, 0, 0, 0, 1, 1, kCursorRotate},
        {"no tool", nullptr, 0, 0, 0, 0, 0, kCursorOutline},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both modes and the whole input are set again for each row, so nothing carries over from
        // the row before.
        manager.SetPointerMode(c.pointerMode);
        manager.SetPointerStyle(c.pointerStyle);
        manager.input = {c.down, c.ctrlClick, c.option};
        EXPECT_EQ(Query(c.tool), c.answer);
    }

    // Only the canvas's widget is answered; a pane in front or the key mode gives a
    // pointer for an answer that was the outline.
    manager.SetPointerMode(0);
    manager.input = {};
    int32_t answer = kCursorSystem;
    // The root is not the canvas's widget, so the answer must keep the value it had going in.
    fCCmdTarget::SendToInterfaceTarget(kMsgCursorQuery, root, MessageArg(&answer));
    EXPECT_EQ(answer, kCursorSystem);
    manager.SetKeyMode(1);
    // The last row left the canvas without a tool, a state that gave the outline in the table. The
    // pointer expected here therefore comes from the key mode.
    answer = kCursorOutline;
    fCCmdTarget::SendToInterfaceTarget(kMsgCursorQuery, view, MessageArg(&answer));
    EXPECT_EQ(answer, kCursorPointer);
}

// The last argument of HandleMessage gives the direction: 1 stores the value behind the address in
// the manager, 0 writes the manager's value back to it.
TEST_F(CursorManagerTest, MessagesSetAndReadTheModes)
{
    int32_t value = 1;
    manager.HandleMessage(kMsgPointerMode, nullptr, MessageArg(&value), 1);
    // Zeroed first, so the 1 found after the read must have come from the manager.
    value = 0;
    manager.HandleMessage(kMsgPointerMode, nullptr, MessageArg(&value), 0);
    EXPECT_EQ(value, 1);
    value = 1;
    manager.HandleMessage(kMsgPointerStyle, nullptr, MessageArg(&value), 1);
    EXPECT_EQ(manager.GetPointerStyle(), 1);
    // A zero argument detaches the canvas.
    manager.HandleMessage(kMsgCanvasChanged, nullptr, 0, 1);
    EXPECT_EQ(manager.GetCanvas(), nullptr);
}

TEST_F(CursorManagerTest, OutlineFollowsZoomAndHidesTheCursors)
{
    CPaletteKnifeNew knife;
    canvas.SetCurrentTool(&knife);
    const CStrokePoint at = Point(100, 75);
    manager.UpdateCursor(view, &at, 0);
    EXPECT_EQ(manager.GetCurrentCursor(), kCursorOutline);
    EXPECT_EQ(app.systemVisible, 0);
    const float radius = manager.GetOutline().radius;
    // A radius well above zero gives the doubling check below something to measure; twice nothing
    // would pass as well.
    EXPECT_GT(radius, 8.0f);
    const float zoom = cview.GetZoom();
    // The outline is sized in screen pixels, so it scales with the zoom: a radius of 20 would
    // become 40 here, and 1 at the 0.05 zoom used at the end.
    cview.SetZoom(zoom * 2.0f, 0);
    manager.UpdateCursor(view, &at, 0);
    EXPECT_FLOAT_EQ(manager.GetOutline().radius, radius * 2.0f);

    // Turning the view a quarter turn turns the outline with it.
    const float angle = manager.GetOutline().angle;
    // The view's angle is in turns, the outline's in radians, so 0.25 here corresponds to
    // 1.5707964 in the check.
    cview.SetAngle(0.25f, 0);
    manager.UpdateCursor(view, &at, 0);
    // Adding a full turn before fmod makes the result the same whether or not the new angle was
    // wrapped. From 0.3, a new angle of -1.2708 gives 7.854, which reduces to 1.5708; the wrapped
    // form 5.0124 gives 1.5708 directly.
    EXPECT_NEAR(std::fmod(angle - manager.GetOutline().angle + 6.2831855f, 6.2831855f), 1.5707964f, 1e-4f);
    cview.SetAngle(0.0f, 0);

    // Too small on screen: the standard pointer.
    cview.SetZoom(zoom * 0.05f, 0);
    manager.UpdateCursor(view, &at, 0);
    EXPECT_EQ(manager.GetCurrentCursor(), kCursorPointer);
    // Checks the widget the root really shows as well as the manager's own record.
    EXPECT_EQ(root->GetCursor()->GetID(), kCursorPointer);
}

// Leaving the window erases the outline where it was and brings back the system
// cursor; no later render draws it.
TEST_F(CursorManagerTest, LeavingTheWindowErasesTheOutline)
{
    CPaletteKnifeNew knife;
    canvas.SetCurrentTool(&knife);
    const CStrokePoint at = Point(100, 75);
    manager.UpdateCursor(view, &at, 0);
    ASSERT_EQ(manager.GetCurrentCursor(), kCursorOutline);
    // Taken as a copy before the pointer leaves, since the place to be erased is needed after the
    // manager has moved on.
    const COutlineState shown = manager.GetOutline();
    ClearDirty();
    // Leaving flushes the update to the window; held back here to read what it covers.
    root->SetBlitSuspend(1);
    manager.UpdateCursor(nullptr, &at, 0);
    EXPECT_EQ(manager.GetCurrentCursor(), kCursorSystem);
    EXPECT_EQ(app.systemVisible, 1);
    // The outline's centre (root coordinates) is invalidated.
    const fCPoint centre(int32_t(shown.x) + 30, int32_t(shown.y) + 20);
    // The point looked for is the outline's right edge, one radius from the centre, so a refresh
    // covering just the middle would fail.
    bool covered = false;
    for (const fCRect& r : DirtyRects())
        covered |= r.Contains(fCPoint(centre.x + int32_t(shown.radius), centre.y));
    EXPECT_TRUE(covered);

    CImage image(320, 240, 1);
    const std::vector<uint32_t> before = canvastest::Pixels(&image);
    // The rectangle spans the whole view, so an outline still held anywhere in it would change the
    // blank image.
    manager.DrawToolOutline(fCRect(0, 0, 320, 240), &image);
    EXPECT_EQ(canvastest::Pixels(&image), before);
    EXPECT_EQ(manager.IsOutlineDrawn(), 0);
}

// However the outline came on the screen, by a hover that made it the cursor or by
// a stroke alone (a pen that lands and presses before any hover), the pointer
// leaving the window or going over a pane erases it, and no later render (an
// undo's redraw) draws it again.
TEST_F(CursorManagerTest, ThePointerGoingErasesEveryOutline)
{
    CPaletteKnifeNew knife;
    canvas.SetCurrentTool(&knife);
    auto* pane = new CWidget;
    root->AddChild(pane, 0);
    // The view ends at x = 350 in the root, so a pane starting at 360 lies beside it and does not
    // overlap.
    pane->SetPosition(360, 20, 0);
    pane->SetSize(30, 30, 0);
    pane->SetVisible(1, 0);
    const CStrokePoint at = Point(100, 75);
    // Two ways of showing the outline times two ways of leaving gives four passes over the same
    // steps.
    for (const bool byStroke : {false, true}) {
        for (const bool outOfWindow : {true, false}) {
            SCOPED_TRACE(std::string(byStroke ? "shown by a stroke" : "shown by a hover") +
                         (outOfWindow ? ", out of the window" : ", over a pane"));
            // Starts each pass with the pointer gone, so an outline from the pass before cannot
            // stand in for the one under test.
            manager.UpdateCursor(nullptr, nullptr, 0);
            if (byStroke) {
                // UpdateCursor is skipped on this path, so the outline comes from the stroke call
                // alone. The button is down just for that call and is released before the pointer
                // goes.
                manager.input.down = 1;
                EXPECT_EQ(manager.UpdateStrokeOutline(at, 0), 0);
                manager.input.down = 0;
            } else {
                manager.UpdateCursor(view, &at, 0);
            }
            CImage image(320, 240, 1);
            manager.DrawToolOutline(fCRect(0, 0, 320, 240), &image);
            // The rest of the pass means something only if an outline is on the screen to be
            // erased.
            ASSERT_EQ(manager.IsOutlineDrawn(), 1);
            const COutlineState shown = manager.GetOutline();
            ClearDirty();
            // Held back to read what the going refreshed.
            root->SetBlitSuspend(1);
            manager.UpdateCursor(outOfWindow ? nullptr : pane, nullptr, 1);
            const fCPoint edge(int32_t(shown.x + shown.radius) + 30, int32_t(shown.y) + 20);
            bool covered = false;
            for (const fCRect& r : DirtyRects())
                covered |= r.Contains(edge);
            EXPECT_TRUE(covered);
            // A fresh image, because the first one already holds the drawn outline.
            CImage after(320, 240, 1);
            const std::vector<uint32_t> blank = canvastest::Pixels(&after);
            manager.DrawToolOutline(fCRect(0, 0, 320, 240), &after);
            EXPECT_EQ(canvastest::Pixels(&after), blank);
            EXPECT_EQ(manager.IsOutlineDrawn(), 0);
            // Lifts the hold so the next pass begins as the first did.
            root->SetBlitSuspend(0);
        }
    }
}

// For each outline shape, pen angle and view angle: the drawing changes pixels, all
// inside the rectangles the update invalidated; an unchanged outline invalidates
// nothing.
TEST_F(CursorManagerTest, DrawingStaysInsideTheInvalidatedArea)
{
    CPaletteKnifeNew knife;
    CAirBrushNew airbrush;
    CGlitterGun glitter;
    CIdTool oil(kToolOilBrush), crayon(kToolCrayon), roller(kToolPaintRoller);
    // One outline to draw: the tool and button choose the shape, the pen's altitude and azimuth
    // and the view's angle set its tilt and direction.
    struct Case
    {
        const char* what;
        CToolBase* tool;
        int32_t down;
        float altitude, azimuth, viewAngle;
    };
    const Case cases[] = {
        {"knife up", &knife, 0, 1.0f, 0.0f, 0.0f},
        {"knife down", &knife, 1, 1.0f, 0.0f, 0.3f},
        {"crayon ring", &crayon, 0, 1.0f, 0.0f, 0.0f},
        {"oil ellipse", &oil, 0, 0.5f, 0.2f, 0.1f},
        {"airbrush tilted", &airbrush, 0, 0.3f, 0.37f, 0.0f},
        {"glitter upright", &glitter, 0, 1.0f, 0.0f, 0.7f},
        {"roller bar", &roller, 1, 1.0f, 0.0f, 0.2f},
        {"roller up", &roller, 0, 0.4f, 0.6f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.tool->SetSize(1.0f);
        canvas.SetCurrentTool(c.tool);
        cview.SetAngle(c.viewAngle, 0);
        manager.input = {c.down, 0, 0};
        CStrokePoint at(90.0f, 70.0f, 0.6f, c.altitude, c.azimuth, 0);
        // Far away first, so the second update's old outline lies elsewhere.
        CStrokePoint away(10.0f, 10.0f, 0.6f, c.altitude, c.azimuth, 0);
        manager.UpdateCursor(view, &away, 0);
        // Clearing between the two updates leaves the dirty list with what the move from (10, 10)
        // to (90, 70) invalidated.
        ClearDirty();
        manager.UpdateCursor(view, &at, 0);
        ASSERT_EQ(manager.GetCurrentCursor(), kCursorOutline);
        const std::vector<fCRect> dirty = DirtyRects();
        ASSERT_FALSE(dirty.empty());

        CImage image(320, 240, 1);
        {
            CImNav nav(&image);
            // The background repeats every eight columns; x = 13, for instance, gives 0xFF406085.
            // The image is compared with its own earlier copy, so the pattern does not disturb the
            // count.
            for (int32_t y = 0; y < 240; ++y)
                for (int32_t x = 0; x < 320; ++x)
                    nav.Row(y)[x] = CPixel(0xFF406080u + uint32_t(x & 7));
        }
        const std::vector<uint32_t> before = canvastest::Pixels(&image);
        manager.DrawToolOutline(fCRect(0, 0, 320, 240), &image);
        EXPECT_EQ(manager.IsOutlineDrawn(), 1);
        const std::vector<uint32_t> after = canvastest::Pixels(&image);
        int32_t changed = 0, outside = 0;
        for (int32_t y = 0; y < 240; ++y)
            for (int32_t x = 0; x < 320; ++x) {
                if (before[size_t(y) * 320 + size_t(x)] == after[size_t(y) * 320 + size_t(x)])
                    continue;
                ++changed;
                bool inside = false;
                // Dirty rectangles may overlap or split the outline between them, so a pixel
                // counts as inside when at least one contains it after the shift to root
                // coordinates.
                for (const fCRect& r : dirty)
                    inside |= r.Contains(fCPoint(x + 30, y + 20));
                outside += inside ? 0 : 1;
            }
        // Guards the next check: a drawing that changed nothing would also have nothing outside.
        EXPECT_GT(changed, 50);
        EXPECT_EQ(outside, 0);

        // The same place again: nothing new to invalidate.
        ClearDirty();
        manager.UpdateCursor(view, &at, 0);
        EXPECT_TRUE(DirtyRects().empty());
    }
}

// With the tool gone the outline's area is refreshed and the pointer returns.
TEST_F(CursorManagerTest, NoToolRefreshesTheOutline)
{
    CPaletteKnifeNew knife;
    canvas.SetCurrentTool(&knife);
    const CStrokePoint at = Point(100, 75);
    manager.UpdateCursor(view, &at, 0);
    ASSERT_EQ(manager.GetCurrentCursor(), kCursorOutline);
    ClearDirty();
    // Showing the pointer updates the window; held back to read what was refreshed.
    root->SetBlitSuspend(1);
    // The manager is not told directly; it finds the tool missing at the next update.
    canvas.SetCurrentTool(nullptr);
    manager.UpdateCursor(view, &at, 0);
    EXPECT_FALSE(DirtyRects().empty());
    EXPECT_EQ(manager.GetCurrentCursor(), kCursorPointer);
    // A tool id of -1 marks an outline state that belongs to no tool.
    EXPECT_EQ(manager.GetOutline().toolID, -1);
}

TEST_F(CursorManagerTest, PointerModeShowsThePointerAndNoOutline)
{
    CPaletteKnifeNew knife;
    canvas.SetCurrentTool(&knife);
    const CStrokePoint at = Point(100, 75);
    // The outline is brought up first, so the mode has to take away one already in use.
    manager.UpdateCursor(view, &at, 0);
    int32_t on = 1;
    manager.HandleMessage(kMsgPointerMode, nullptr, MessageArg(&on), 1);
    manager.UpdateCursor(view, &at, 0);
    EXPECT_EQ(manager.GetCurrentCursor(), kCursorPointer);
    CImage image(320, 240, 1);
    manager.DrawToolOutline(fCRect(0, 0, 320, 240), &image);
    EXPECT_EQ(manager.IsOutlineDrawn(), 0);
    // Off again: the next move shows the outline.
    manager.SetPointerMode(0);
    manager.UpdateCursor(view, &at, 0);
    EXPECT_EQ(manager.GetCurrentCursor(), kCursorOutline);
    manager.DrawToolOutline(fCRect(0, 0, 320, 240), &image);
    EXPECT_EQ(manager.IsOutlineDrawn(), 1);
}

// Runs without the fixture, so it builds the table itself. The angles include zero, a quarter
// turn, one close to a full turn and a negative one.
TEST(LookupSinCos, TableInterpolates)
{
    BuildSinCosTable();
    for (float a : {0.0f, 0.5f, 1.5707964f, 3.0f, 6.0f, -1.0f}) {
        float s = 0.0f, c = 0.0f;
        LookupSinCos(a, s, c);
        EXPECT_NEAR(s, std::sin(a), 2e-6f) << a;
        EXPECT_NEAR(c, std::cos(a), 2e-6f) << a;
    }
}

// The outlines of each shape on a mid-grey view, lit by the renderer; written as a
// PNG for a person to look at when VELMORA_WRITE_PNG names a folder.
TEST_F(CursorManagerTest, OutlineSheet)
{
    // Six cells of 120 pixels, one for each shape. The colour changes at x = 360, so three shapes
    // lie on grey and three on blue.
    CImage image(720, 160, 1);
    {
        CImNav nav(&image);
        for (int32_t y = 0; y < 160; ++y)
            for (int32_t x = 0; x < 720; ++x)
                nav.Row(y)[x] = CPixel(x < 360 ? 0xFF808080u : 0xFF3060A0u);
    }
    const struct
    {
        int32_t tool, down;
        float altitude, angle;
    } shapes[] = {{kToolOilBrush, 0, 1.0f, 0.6f},     {kToolCrayon, 0, 1.0f, 0.0f},
                  {kToolPaletteKnife, 0, 1.0f, 1.2f}, {kToolPaletteKnife, 1, 1.0f, 2.0f},
                  {kToolAirbrush, 0, 0.4f, 0.8f},     {kToolPaintRoller, 1, 1.0f, 0.4f}};
    int32_t drawn = 0;
    for (const auto& s : shapes) {
        COutlineState state;
        // Centres fall at 60, 180, 300 and so on up to 660. A radius of 44 reaches from 16 to 104
        // in the first cell, which keeps neighbouring circles apart.
        state.x = 60.0f + 120.0f * float(drawn);
        state.y = 80.0f;
        state.toolID = s.tool;
        state.buttonDown = s.down;
        state.altitude = s.altitude;
        state.angle = s.angle;
        state.radius = 44.0f;
        state.halfLength = s.tool == kToolPaintRoller ? 14.0f : 30.0f;
        // Calls the drawing function directly with a hand-made state, so neither the manager nor a
        // current tool takes part.
        EXPECT_TRUE(DrawOutlineShape(state, fCRect(0, 0, 720, 160), &image, &host.renderer));
        ++drawn;
    }
    // Without the variable the test ends after the drawing checks and writes nothing.
    if (const char* folder = std::getenv("VELMORA_WRITE_PNG")) {
        sImageSaveSettings settings;
        EXPECT_EQ(SaveImage(fCString((std::string(folder) + "/outlines.png").c_str()), &image,
                            fCString(u"PNG"), &settings),
                  kNoErr);
    }
}
