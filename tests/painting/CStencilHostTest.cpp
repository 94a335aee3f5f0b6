/*
 * Checks how CCanvas passes stencil work to the host that the global gStencilHost points at.
 * FakeStencils puts itself there when built and clears the pointer when destroyed, so its lifetime
 * decides whether a test runs with a host. Scene supplies the canvas and, on request, the widget
 * tree and attached view that guiding needs. One test sends a point and a path through the canvas,
 * the other the stencil storage calls, first without a host and then with one.
 */
#include <gtest/gtest.h>

#include <optional>

#include "Fennik/Widgets/CBackdrop.h"
#include "painting/canvas/CStencilHost.h"
#include "tests/painting/CanvasTestSupport.h"

using namespace canvastest;

namespace {

// Stencils that move every position by (100, 0) and keep one stencil, id 7.
class FakeStencils : public CStencilHost
{
public:
    // The pointer is global and the destructor sets it to null without restoring an earlier host,
    // so two of these must not overlap.
    FakeStencils() { gStencilHost = this; }
    ~FakeStencils() { gStencilHost = nullptr; }

    void SnapStrokeStart(fCRPoint& position) override { position.x += 100; }
    bool SnapStrokeSegment(const fCRPoint& position, fCArray<fCRPoint>& path) override
    {
        // The path is emptied first, then given the moved point and the original behind it: (5, 6)
        // becomes (105, 6), (5, 6). The count of 2 tells a guided path from a plain one.
        path.RemoveAll();
        return path.Add(fCRPoint(position.x + 100, position.y)) == kNoErr && path.Add(position) == kNoErr;
    }
    int32_t GetStencilCount() override { return 1; }
    uint32_t GetStencilID(int32_t index) override { return index == 0 ? 7 : 0; }
    error SaveStencil(uint32_t id, fCStream*, int32_t) override { return id == 7 ? kNoErr : kErrBadParam; }
    error LoadStencil(uint32_t id, fCStream*, int64_t) override { return id == 7 ? kNoErr : kErrBadParam; }
    error BuildStencil(fCStream*, int64_t, uint32_t) override { return kNoErr; }
    error RemoveStencil(uint32_t id) override { return id == 7 ? kNoErr : kErrBadParam; }
    error AddStencilFromSource(int32_t, uint32_t) override { return kNoErr; }
};

// A canvas with its fake controller, with or without a window root holding its
// view widget.
struct Scene
{
    FakeHost host;
    CCanvas canvas;
    // Built from canvas, so it has to stay declared after it.
    CCanvasView canvasView{canvas};
    CBackdrop* root = nullptr;

    explicit Scene(bool view)
    {
        canvas.SetHost(&host);
        EXPECT_EQ(canvas.Initialise(), kNoErr);
        // A scene without a view stops here: it has no project and root stays null, which the
        // destructor's delete accepts.
        if (!view)
            return;
        root = new CBackdrop;
        root->SetSize(64, 48, 0);
        root->SetVisible(1, 0);
        fCCmdTarget::SetInterfaceTarget(root);
        CWidget* widget = new CWidget;
        widget->SetID(5);
        widget->SetVisible(1, 0);
        root->AddChild(widget, 0);
        widget->SetSize(64, 48, 0);
        EXPECT_EQ(canvas.NewCanvas(Project(32, 24)), kNoErr);
        EXPECT_EQ(canvasView.AttachView(widget), kNoErr);
    }
    ~Scene()
    {
        // The target is cleared before the tree goes, so it never points at a deleted root.
        fCCmdTarget::SetInterfaceTarget(nullptr);
        delete root;
    }
};

} // namespace

// The stencils guide a stroke only while they are on and the canvas has a view.
TEST(CStencilHost, GuidesStrokesOnlyWithStencilsOnAndAView)
{
    struct Case
    {
        bool host;
        int32_t stencilsOn;
        bool view;
        bool guided;
    };
    // One row meets all three conditions, three rows lack a single one each and the last lacks
    // them all, so an ignored condition would show.
    const Case cases[] = {
        {true, 1, true, true},   {true, 0, true, false},   {true, 1, false, false},
        {false, 1, true, false}, {false, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.host << c.stencilsOn << c.view);
        Scene scene(c.view);
        CCanvas& canvas = scene.canvas;
        // Declared after scene, so the host is withdrawn before the canvas is destroyed and each
        // row starts with none published.
        std::optional<FakeStencils> stencils;
        if (c.host)
            stencils.emplace();
        canvas.SetStencilsOn(c.stencilsOn);

        fCRPoint start(3, 4);
        canvas.ApplyFrisketToPoint(start);
        EXPECT_EQ(start, c.guided ? fCRPoint(103, 4) : fCRPoint(3, 4));
        fCArray<fCRPoint> path;
        ASSERT_EQ(canvas.ApplyFrisketToPath(fCRPoint(5, 6), path), kNoErr);
        ASSERT_EQ(path.GetCount(), c.guided ? 2 : 1);
        EXPECT_EQ(path[0], c.guided ? fCRPoint(105, 6) : fCRPoint(5, 6));
    }
}

// The undo history reaches the stencils through the canvas: the published host's
// answers, and without one no stencils and kErrBadParam for every identifier.
TEST(CStencilHost, TheHistoryReachesThePublishedHost)
{
    Scene scene(false);
    CCanvas& canvas = scene.canvas;
    EXPECT_EQ(canvas.GetStencilCount(), 0);
    EXPECT_EQ(canvas.GetStencilID(0), 0u);
    EXPECT_EQ(canvas.SaveStencil(7, nullptr, 0), kErrBadParam);
    EXPECT_EQ(canvas.LoadStencil(7, nullptr, 0), kErrBadParam);
    EXPECT_EQ(canvas.BuildStencil(nullptr, 0, 7), kErrBadParam);
    EXPECT_EQ(canvas.RemoveStencil(7), kErrBadParam);
    EXPECT_EQ(canvas.AddStencilFromSource(0, 7), kErrBadParam);

    FakeStencils stencils;
    EXPECT_EQ(canvas.GetStencilCount(), 1);
    EXPECT_EQ(canvas.GetStencilID(0), 7u);
    EXPECT_EQ(canvas.SaveStencil(7, nullptr, 0), kNoErr);
    // The fake knows only id 7, so this kErrBadParam is the host's own answer passed through.
    EXPECT_EQ(canvas.LoadStencil(8, nullptr, 0), kErrBadParam);
    EXPECT_EQ(canvas.BuildStencil(nullptr, 0, 8), kNoErr);
    EXPECT_EQ(canvas.RemoveStencil(7), kNoErr);
    EXPECT_EQ(canvas.AddStencilFromSource(0, 8), kNoErr);
}
