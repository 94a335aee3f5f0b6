/*
 * Tests the view that shows a canvas in a window: zoom, angle, flips, placement, fitting, shadow
 * and regions, and the pixels DrawView produces. ViewTest builds a small widget tree, attaches the
 * view widget to the canvas view and fills the display image with a pattern whose colours identify
 * positions. Most tests then change the view and compare either the mapped coordinates or the
 * drawn image with values worked out from that pattern. The window must exist before the view is
 * attached, and the canvas before the pattern is written. Thread limits and the vector switch are
 * shared by the process, so tests that change them set them back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "Fennik/Core/CWorkerPool.h"
#include "Fennik/Core/PixelHelpers.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CRegion.h"
#include "Fennik/Images/ImageFiles.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "painting/cells/CPaintCellNav.h"
#include "tests/painting/CanvasTestSupport.h"
#include "tests/support/FailingAllocations.h"

using namespace canvastest;

namespace {

// A window root with the canvas's view widget (id 5) filling it.
struct ViewTest : CanvasFixture
{
    CBackdrop* root = nullptr;
    CWidget* view = nullptr;

    void TearDown() override
    {
        // The interface target is cleared first so that nothing can be sent to the deleted root.
        // Tests that never call MakeWindow leave root null, and deleting null does nothing.
        fCCmdTarget::SetInterfaceTarget(nullptr);
        delete root;
    }

    // Builds the widget tree without a canvas. viewRect is in root coordinates, so a test can
    // place the view away from the root's corner and tell the two coordinate systems apart.
    void MakeWindow(int32_t w, int32_t h, const fCRect& viewRect)
    {
        root = new CBackdrop;
        root->SetSize(w, h, 0);
        root->SetVisible(1, 0);
        // The main window's root is the interface target, as in the program.
        fCCmdTarget::SetInterfaceTarget(root);
        view = new CWidget;
        view->SetID(5);
        view->SetVisible(1, 0);
        root->AddChild(view, 0);
        view->SetPosition(viewRect.left, viewRect.top, 0);
        view->SetSize(viewRect.Width(), viewRect.Height(), 0);
    }

    // A canvas in a window of its own; the display image then holds the pattern.
    void MakeCanvas(int32_t w, int32_t h, int32_t windowW, int32_t windowH)
    {
        // The order matters: NewCanvas provides the display image, and the pattern goes in last
        // because it is written straight into that image, not into a layer. Rendering the layers
        // afterwards would replace it.
        MakeWindow(windowW, windowH, fCRect(0, 0, windowW, windowH));
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_EQ(canvas.NewCanvas(Project(w, h)), kNoErr);
        ASSERT_EQ(canvasView.AttachView(view), kNoErr);
        FillPattern(canvas.GetDisplayImage());
    }

    static CPixel Pattern(int32_t x, int32_t y)
    {
        // 37 and 11 are odd, so red does not repeat within 256 columns nor green within 256 rows,
        // and a shifted or mirrored pixel shows up as a wrong colour. Pixel (7, 4) has red 259 &
        // 255 = 3, green 44 and blue 28.
        return CPixel(0xFF000000u | uint32_t(x * 37 & 0xFF) << 16 | uint32_t(y * 11 & 0xFF) << 8 |
                      uint32_t((x * y) & 0xFF));
    }
    static void FillPattern(CImage* image)
    {
        CImNav nav(image);
        for (int32_t y = 0; y < nav.mHeight; ++y)
            for (int32_t x = 0; x < nav.mWidth; ++x)
                nav.Row(y)[x] = Pattern(x, y);
    }

    // The view drawn into an image of the view widget's size.
    std::unique_ptr<CImage> Draw()
    {
        // The rectangle starts at (0, 0) with the widget's size, so positions in the returned
        // image are view coordinates.
        const fCRect r(0, 0, view->GetRect().Width(), view->GetRect().Height());
        auto target = std::make_unique<CImage>(r.right, r.bottom);
        // EXPECT is used because ASSERT returns without a value and cannot stand in a function
        // that returns one.
        EXPECT_EQ(canvasView.DrawView(target.get(), r), kNoErr);
        return target;
    }
};

void WritePngOnRequest(CImage& image, const char* name)
{
    // Pictures are written only when the environment variable is set. The result of saving is
    // ignored, so an unwritable folder does not fail a test.
    if (!std::getenv("VELMORA_WRITE_PNG"))
        return;
    const std::string path = std::string("/tmp/") + name;
    SaveImage(fCString(path.c_str()), &image, fCString(u"png"), &gImageSaveSettings);
}

} // namespace

// Sends four points through the mapping and back for every combination of three zooms, six angles
// and four flip states, 288 round trips in all.
TEST_F(ViewTest, ViewToCanvasInvertsCanvasToViewForEveryAngleAndFlip)
{
    // The view widget sits at (30, 20) in the root: ViewToCanvas takes root coordinates.
    MakeWindow(400, 300, fCRect(30, 20, 400, 300));
    ASSERT_EQ(canvas.NewCanvas(Project(120, 90)), kNoErr);
    ASSERT_EQ(canvasView.AttachView(view), kNoErr);
    const fCRPoint points[] = {{0, 0}, {119.5f, 89.25f}, {33.3f, 71.9f}, {60, 45}};
    for (float zoom : {1.0f, 0.37f, 2.5f})
        for (float angle : {0.0f, 0.1f, 0.25f, 0.5f, 0.73f, 0.999f})
            for (int32_t flips = 0; flips < 4; ++flips) {
                canvasView.SetZoom(zoom, 0);
                canvasView.SetAngle(angle, 0);
                // The first argument of SetFlip picks the axis: 1 is horizontal, 0 vertical. Bit 1
                // of flips is passed as the value 2, so any non-zero value has to count as on.
                canvasView.SetFlip(1, flips & 1);
                canvasView.SetFlip(0, flips & 2);
                for (fCRPoint p : points) {
                    fCRPoint q = p;
                    canvasView.CanvasToView(q);
                    // CanvasToView answers coordinates inside the widget, so the widget's position
                    // is added to get the root coordinates that ViewToCanvas expects.
                    q.x += 30.0f;
                    q.y += 20.0f;
                    canvasView.ViewToCanvas(q);
                    // The tolerance covers float rounding, which the way back enlarges at small
                    // zooms: at 0.37 an error in the view grows about 2.7 times on the canvas.
                    EXPECT_NEAR(q.x, p.x, 2e-3f) << zoom << " " << angle << " " << flips;
                    EXPECT_NEAR(q.y, p.y, 2e-3f) << zoom << " " << angle << " " << flips;
                }
            }
}

// Checks the table itself, then single steps from values on, between and outside its entries.
TEST_F(ViewTest, ZoomStepsFollowTheTable)
{
    int32_t count = 0;
    const float* steps = CCanvasView::GetZoomSteps(count);
    ASSERT_EQ(count, 13);
    const float table[] = {0.05f, 0.1f, 0.25f, 0.5f, 0.75f, 1, 2, 3, 4, 5, 6, 7, 8};
    for (int32_t i = 0; i < count; ++i)
        EXPECT_EQ(steps[i], table[i]);

    ASSERT_EQ(canvas.NewCanvas(Project(50, 40)), kNoErr);
    struct Case
    {
        float from;
        int32_t in;
        float to;
    } cases[] = {{8.0f, 1, 8.0f},   {7.5f, 0, 7.0f}, {7.5f, 1, 8.0f},  {0.05f, 0, 0.05f}, {0.06f, 0, 0.05f},
                 {0.06f, 1, 0.1f},  {1.0f, 1, 2.0f}, {1.0f, 0, 0.75f}, {12.0f, 0, 7.0f},  {0.75f, 0, 0.5f},
                 {0.01f, 1, 0.05f}, {9.0f, 1, 9.0f}, {0.02f, 0, 0.02f}};
    // Between entries a step goes to the nearest entry in its direction: 7.5 goes to 7 or 8.
    // Outside the table, stepping further out of range keeps the zoom (9 in, 0.02 out), while 0.01
    // steps in to 0.05 and 12 steps out to 7, not 8.
    for (const Case& c : cases) {
        canvasView.SetZoom(c.from, 0);
        canvasView.StepZoom(c.in);
        EXPECT_EQ(canvasView.GetZoom(), c.to) << c.from << (c.in ? " in" : " out");
    }
}

TEST_F(ViewTest, AngleIsKeptInOneTurn)
{
    for (auto [in, out] :
         {std::pair{1.25f, 0.25f}, {-0.25f, 0.75f}, {0.5f, 0.5f}, {-1.0f, 0.0f}, {3.0f, 0.0f}}) {
        canvasView.SetAngle(in, 0);
        EXPECT_FLOAT_EQ(canvasView.GetAngle(), out) << in;
        EXPECT_LT(canvasView.GetAngle(), 1.0f);
    }
    // Adding 1 to -1e-9 rounds to exactly 1.0 in float, because the values just below 1 are about
    // 6e-8 apart. Wrapping by a plain addition would therefore leave the allowed range.
    canvasView.SetAngle(-1e-9f, 0);
    EXPECT_GE(canvasView.GetAngle(), 0.0f);
    EXPECT_LT(canvasView.GetAngle(), 1.0f);
}

TEST_F(ViewTest, SetZoomKeepsThePointUnderTheWindowCentre)
{
    // At zoom 1 the 200 x 100 canvas is centred in the 400 x 300 window, with 100 pixels free on
    // every side.
    MakeCanvas(200, 100, 400, 300);
    // The window centre (200, 150) lies inside the placement (100, 100)..(300, 200).
    ASSERT_EQ(canvasView.GetViewRect(), fCRect(100, 100, 300, 200));
    fCRPoint before(200.0f, 150.0f);
    canvasView.ViewToCanvas(before);
    canvasView.SetZoom(2.0f, 0);
    EXPECT_EQ(canvasView.GetViewRect().Width(), 400);
    EXPECT_EQ(canvasView.GetViewRect().Height(), 200);
    fCRPoint after(200.0f, 150.0f);
    canvasView.ViewToCanvas(after);
    // The placement is in whole view pixels, and one view pixel is half a canvas pixel at zoom 2,
    // hence the tolerance of 0.5.
    EXPECT_NEAR(after.x, before.x, 0.5f);
    EXPECT_NEAR(after.y, before.y, 0.5f);
    // An empty placement has no point to keep: its centre stays, nothing divides by 0.
    canvasView.SetZoom(0.0f, 0);
    EXPECT_TRUE(canvasView.GetViewRect().IsEmpty());
    // The size has to be rebuilt from the canvas and the zoom; scaling the empty rectangle would
    // leave it empty for good.
    canvasView.SetZoom(1.0f, 0);
    EXPECT_EQ(canvasView.GetViewRect().Width(), 200);
    EXPECT_EQ(canvasView.GetViewRect().Height(), 100);
}

// Pushes the placement far outside in both directions. A canvas smaller than the window must stay
// wholly inside on the sides pushed against, while a larger one may move until its edge reaches
// the window's centre.
TEST_F(ViewTest, ThePlacementStaysInTheWindow)
{
    MakeCanvas(100, 80, 400, 300);
    canvasView.SetViewPosition(fCPoint(-1000, 5000));
    const fCRect& small = canvasView.GetViewRect();
    EXPECT_GE(small.left, 0);
    EXPECT_LE(small.bottom, 300);
    // A canvas larger than the window always covers its centre lines.
    canvasView.SetZoom(8.0f, 0);
    canvasView.SetViewPosition(fCPoint(5000, -5000));
    const fCRect& large = canvasView.GetViewRect();
    // At zoom 8 the canvas is 800 x 640. Pushed right and up, its left edge may not pass x = 200
    // and its bottom edge may not rise above y = 150.
    EXPECT_LE(large.left, 200);
    EXPECT_GE(large.bottom, 150);
}

TEST_F(ViewTest, FitViewShowsTheWholeCanvasUpright)
{
    // The zoom is the smaller of 400/800 and 300/400, so 0.5. The canvas is then 400 x 200,
    // leaving 50 rows above and below.
    MakeCanvas(800, 400, 400, 300);
    // A turn and a flip are set beforehand so that the checks prove the fit resets them.
    canvasView.SetAngle(0.3f, 0);
    canvasView.SetFlip(1, 1);
    ASSERT_EQ(canvas.HandleMessage(kMsgFitView, nullptr, 0, 1), kNoErr);
    EXPECT_EQ(canvasView.GetZoom(), 0.5f);
    EXPECT_EQ(canvasView.GetAngle(), 0.0f);
    EXPECT_EQ(canvasView.GetFlipH(), 0);
    EXPECT_EQ(canvasView.GetViewRect(), fCRect(0, 50, 400, 250));
}

// A new painting made through the message (File › New, opening a document) is fitted
// and centred as the fit command places it, from a smaller painting or a larger one,
// wide or tall: the refit after the canvas's own one starts from a zoomed placement.
TEST_F(ViewTest, NewPaintingThroughTheMessageIsFittedAndCentred)
{
    // Only the canvas size varies; the window stays 1200 x 800 throughout. The repeated last size
    // is reached from a small painting, where the first came from 800 x 600.
    struct Case
    {
        int32_t w, h;
    };
    MakeCanvas(800, 600, 1200, 800);
    for (const Case& c :
         {Case{4000, 3000}, Case{3000, 4000}, Case{5000, 900}, Case{640, 480}, Case{4000, 3000}}) {
        CProjectInfo project = Project(c.w, c.h);
        ASSERT_EQ(canvas.HandleMessage(kMsgNewProject, nullptr, MessageArg(&project), 1), kNoErr);
        const float zoom = canvasView.GetZoom();
        const fCRect placed = canvasView.GetViewRect();
        // 4000 x 3000 is limited by its height, 800/3000, and 5000 x 900 by its width, 0.24. 640 x
        // 480 would fit enlarged, but the zoom is capped at 1.
        EXPECT_EQ(zoom, std::min({1200.0f / float(c.w), 800.0f / float(c.h), 1.0f})) << c.w << "x" << c.h;
        // left + right is twice the horizontal centre, so a centred placement gives the window's
        // width; an odd remainder may shift it by 1.
        EXPECT_NEAR(placed.left + placed.right, 1200, 1) << c.w << "x" << c.h;
        EXPECT_NEAR(placed.top + placed.bottom, 800, 1) << c.w << "x" << c.h;
        ASSERT_EQ(canvas.HandleMessage(kMsgFitView, nullptr, 0, 1), kNoErr);
        // Fitting again must change nothing, which shows that the message already left the view in
        // its fitted state.
        EXPECT_EQ(canvasView.GetViewRect(), placed) << c.w << "x" << c.h;
    }
}

// A refused or failed resize must leave size, display image and zoom as they were, so the canvas
// stays usable.
TEST_F(ViewTest, SetCanvasSizeRefusesASizeNoDocumentHoldsAndAFailedAllocation)
{
    MakeCanvas(100, 80, 400, 300);
    CImage* display = canvas.GetDisplayImage();
    // The pairs cover zero, a negative side, a side of 7 that is too small and one of 32001 that
    // is too large. Both resize calls must refuse them.
    for (auto [w, h] : {std::pair{0, 0}, {-5, 0}, {7, 100}, {100, 32001}}) {
        EXPECT_EQ(canvas.SetCanvasSize(w, h), kErrBadParam);
        EXPECT_EQ(canvas.ResizeCanvas(fCPoint(w, h), 1), kErrBadParam);
        EXPECT_EQ(canvas.GetSize(), fCPoint(100, 80));
    }
    {
        // The failure applies only within this block; the successful resize further down needs
        // working allocations.
        FailingAllocations failing(0);
        EXPECT_NE(canvas.SetCanvasSize(3000, 2000), kNoErr);
    }
    EXPECT_EQ(canvas.GetSize(), fCPoint(100, 80));
    // The same pointer shows that the old display image was not released before the new one could
    // be allocated.
    EXPECT_EQ(canvas.GetDisplayImage(), display);
    EXPECT_EQ(canvasView.GetZoom(), 1.0f);
    EXPECT_EQ(canvas.SetCanvasSize(300, 200), kNoErr);
    EXPECT_EQ(canvas.GetDisplayImage()->GetWidth(), 300);
    // Row 199 exists only after growing from 80 to 200 rows. The largest integer marks a row
    // without dirty pixels, since any real column is smaller.
    EXPECT_EQ(canvas.GetDirtyMinX(199), 0x7FFFFFFF);
}

// With the window as large as the canvas, each view pixel has exactly one source pixel, so the
// copy must be exact. Under a horizontal flip column 0 shows column 39.
TEST_F(ViewTest, ZoomOneCopiesThePixelsMirroredByTheFlips)
{
    MakeCanvas(40, 30, 40, 30);
    ASSERT_EQ(canvasView.GetViewRect(), fCRect(0, 0, 40, 30));
    for (int32_t flips = 0; flips < 4; ++flips) {
        canvasView.SetFlip(1, flips & 1);
        canvasView.SetFlip(0, flips & 2);
        auto target = Draw();
        for (int32_t y = 0; y < 30; ++y)
            for (int32_t x = 0; x < 40; ++x) {
                const int32_t sx = flips & 1 ? 39 - x : x, sy = flips & 2 ? 29 - y : y;
                ASSERT_EQ(PixelAt(target.get(), x, y), Pattern(sx, sy))
                    << x << "," << y << " flips " << flips;
            }
    }
}

// Shrinking to half averages boxes of 2 x 2 display pixels, and the view stays opaque even where
// the display is not.
TEST_F(ViewTest, ZoomHalfAveragesBoxesIntoOpaquePixels)
{
    MakeCanvas(80, 60, 200, 150);
    // Half transparent display pixels still give opaque view pixels.
    {
        CImNav nav(canvas.GetDisplayImage());
        for (int32_t y = 0; y < 60; ++y)
            for (int32_t x = 0; x < 80; x += 2)
                nav.Row(y)[x] = CPixel(uint32_t(Pattern(x, y)) & 0x40FFFFFFu);
    }
    canvasView.SetZoom(0.5f, 0);
    const fCRect v = canvasView.GetViewRect();
    ASSERT_EQ(v.Width(), 40);
    auto target = Draw();
    for (int32_t y = v.top; y < v.bottom; ++y)
        for (int32_t x = v.left; x < v.right; ++x)
            ASSERT_EQ(PixelAt(target.get(), x, y).GetAlpha(), 255u) << x << "," << y;
    // One pixel is the plain average of its 2 × 2 box.
    const int32_t bx = 7, by = 4;
    uint32_t red = 0;
    for (int32_t y = 2 * by; y < 2 * by + 2; ++y)
        for (int32_t x = 2 * bx; x < 2 * bx + 2; ++x)
            red += Pattern(x, y).GetRed();
    // Box (7, 4) covers columns 14 and 15 with reds 6 and 43, so the sum over two rows is 98 and
    // the result 98 / 4 = 24. Column 14 has a lowered alpha, yet it counts fully: the average is
    // not weighted by alpha.
    EXPECT_EQ(PixelAt(target.get(), v.left + bx, v.top + by).GetRed(), red / 4);
}

// At quarter turns pixels map one to one, so the drawing can be compared exactly with the mapping
// that CanvasToView gives.
TEST_F(ViewTest, RotatedDrawingShowsTheCanvasWhereCanvasToViewPutsIt)
{
    MakeCanvas(64, 48, 160, 160);
    for (float angle : {0.25f, 0.5f, 0.75f}) {
        canvasView.SetAngle(angle, 0);
        auto target = Draw();
        int32_t checked = 0;
        for (int32_t y = 4; y < 44; y += 3)
            for (int32_t x = 4; x < 60; x += 3) {
                // The pixel's centre is mapped, not its corner: a corner would land on a border
                // between pixels, where rounding could choose either side.
                fCRPoint p(float(x) + 0.5f, float(y) + 0.5f);
                canvasView.CanvasToView(p);
                const int32_t vx = int32_t(std::floor(p.x)), vy = int32_t(std::floor(p.y));
                ASSERT_EQ(PixelAt(target.get(), vx, vy), Pattern(x, y)) << angle << " at " << x << "," << y;
                ++checked;
            }
        // The loops visit 14 rows and 19 columns, 266 points; the count guards against a loop that
        // checks nothing.
        EXPECT_GT(checked, 200);
    }
}

// The same view is drawn with one thread, with the limit lifted, and with vector drawing off. All
// three must agree in every pixel, so neither the split into work parts nor the drawing path may
// show.
TEST_F(ViewTest, RotatedDrawingIsTheSameOnEveryThreadCount)
{
    MakeCanvas(300, 200, 400, 300);
    canvasView.SetZoom(0.7f, 0);
    canvasView.SetAngle(0.1f, 0);
    canvasView.SetDesk(nullptr, CPixel(0xFFC8C8C8u));
    CWorkerPool::SetThreadLimit(1);
    auto one = Draw();
    CWorkerPool::SetThreadLimit(0);
    auto many = Draw();
    EXPECT_EQ(Pixels(one.get()), Pixels(many.get()));
    CCanvasView::UseVectorDrawing(0);
    auto scalar = Draw();
    // The switch is static and affects every view, so it is turned on again before anything else
    // is drawn.
    CCanvasView::UseVectorDrawing(1);
    EXPECT_EQ(Pixels(scalar.get()), Pixels(many.get()));
    WritePngOnRequest(*many, "canvas-rotated.png");
    // The smaller zoom is drawn for the optional picture; without it, the only check is that
    // drawing succeeds.
    canvasView.SetZoom(0.3f, 0);
    auto box = Draw();
    WritePngOnRequest(*box, "canvas-rotated-box.png");
}

TEST_F(ViewTest, ShadowProfilesHaveAFlatMiddleAndFollowTheAlpha)
{
    MakeCanvas(100, 80, 400, 300);
    // The profiles are held by reference, so after SetShadow below they show the new values
    // without being fetched again. The shadow rectangle is a copy from before.
    const auto& px = canvasView.GetShadowProfileX();
    const auto& py = canvasView.GetShadowProfileY();
    const fCRect shadow = canvasView.GetShadowRect();
    ASSERT_EQ(int32_t(px.count), shadow.Width());
    ASSERT_EQ(int32_t(py.count), shadow.Height());
    // Size 4: margin 9 on every side, the edge 14 entries long.
    EXPECT_EQ(shadow.Width(), 100 + 2 * 9);
    EXPECT_EQ(px.data[px.count / 2], 65536u);
    // Only the vertical profile carries the shadow's alpha; the horizontal one peaks at 65536.
    // 0x60 x 257 = 24672 is the alpha widened to 16 bits, and its upper byte, 96, is the 0x60
    // expected as the weight in the middle.
    EXPECT_EQ(py.data[py.count / 2], 0x60u * 257u);
    // Index 13 is the last of the 14 edge entries and has already reached the full value.
    EXPECT_EQ(px.data[13], 65536u);
    EXPECT_LT(px.data[0], 2000u);
    EXPECT_EQ(px.data[0], px.data[px.count - 1]);
    EXPECT_EQ(canvasView.GetShadowWeight(shadow.left + 50, shadow.top + 40), 0x60u);

    // Alpha 0: every vertical weight is 0 and the desk shows untouched.
    canvasView.SetShadow(CPixel(0x00000000u), 4.0f, fCPoint(2, 2));
    for (uint32_t i = 0; i < py.count; ++i)
        ASSERT_EQ(py.data[i], 0u);
    canvasView.SetDesk(nullptr, CPixel(0xFF204060u));
    auto target = Draw();
    const fCRect v = canvasView.GetViewRect();
    // This point is two pixels outside the canvas corner but within the shadow's reach, so the
    // plain desk colour proves that no shadow was mixed in. The opaque shadow set next must change
    // the same pixel.
    EXPECT_EQ(PixelAt(target.get(), v.right + 2, v.bottom + 2), CPixel(0xFF204060u));
    canvasView.SetShadow(CPixel(0xFF000000u), 4.0f, fCPoint(2, 2));
    auto shaded = Draw();
    EXPECT_NE(PixelAt(shaded.get(), v.right + 2, v.bottom + 2), CPixel(0xFF204060u));
}

// A turned outline is approximated by a few rectangles. The last argument of RectToViewRegion
// chooses the side of the error: 1 covers the outline, 0 stays inside it.
TEST_F(ViewTest, RotatedRegionsCoverOrStayInsideTheOutline)
{
    MakeCanvas(100, 80, 300, 300);
    // An eighth of a turn puts the edges at 45 degrees, far from any single rectangle.
    canvasView.SetAngle(0.125f, 0);
    const fCRect r = canvasView.GetViewRect();
    CRegion outer, inner;
    ASSERT_EQ(canvasView.RectToViewRegion(r, outer, 1), kNoErr);
    ASSERT_EQ(canvasView.RectToViewRegion(r, inner, 0), kNoErr);
    EXPECT_LE(outer.GetCount(), 10);
    EXPECT_LE(inner.GetCount(), 10);
    auto inRegion = [](const CRegion& region, int32_t x, int32_t y) {
        // Right and bottom edges are exclusive, so neighbouring rectangles do not share pixels.
        for (const fCRect& b : region)
            if (x >= b.left && x < b.right && y >= b.top && y < b.bottom)
                return true;
        return false;
    };
    // Every view pixel that shows the canvas lies in the outer region, and every
    // pixel of the inner region shows the canvas.
    for (int32_t y = 0; y < 300; y += 2)
        for (int32_t x = 0; x < 300; x += 2) {
            fCRPoint p(float(x) + 0.5f, float(y) + 0.5f);
            // The view fills the root from (0, 0), so view coordinates can be passed as root
            // coordinates here.
            canvasView.ViewToCanvas(p);
            const bool onCanvas = p.x >= 0 && p.y >= 0 && p.x < 100 && p.y < 80;
            if (onCanvas) {
                // Each check runs one way only. Pixels near the edge may be in the outer region
                // without showing the canvas, or show it without being in the inner one.
                EXPECT_TRUE(inRegion(outer, x, y)) << x << "," << y;
            }
            if (inRegion(inner, x, y)) {
                EXPECT_TRUE(onCanvas) << x << "," << y;
            }
        }
    canvasView.SetAngle(0.0f, 0);
    ASSERT_EQ(canvasView.RectToViewRegion(r, outer, 1), kNoErr);
    // Without a turn there is nothing to approximate: one rectangle, equal to the input.
    EXPECT_EQ(outer.GetCount(), 1);
    EXPECT_EQ(outer.GetBounds(), r);
}

// PanTo takes the new top left corner of the placement, so panning to the current corner changes
// nothing. A far target is held at the window's centre line, x = 200.
TEST_F(ViewTest, PanToMovesThePlacementWithinTheBounds)
{
    MakeCanvas(1000, 800, 400, 300);
    const fCRect before = canvasView.GetViewRect();
    canvasView.PanTo(fCPoint(before.left, before.top));
    EXPECT_EQ(canvasView.GetViewRect(), before);
    canvasView.PanTo(fCPoint(before.left - 30, before.top + 20));
    EXPECT_EQ(canvasView.GetViewRect(), before + fCPoint(-30, 20));
    canvasView.PanTo(fCPoint(100000, 0));
    EXPECT_LE(canvasView.GetViewRect().left, 200);
}

TEST_F(ViewTest, TransformPreviewsMapTheDragIntoTheCanvas)
{
    MakeCanvas(200, 100, 400, 300);
    canvasView.SetZoom(2.0f, 0);
    canvasView.SetAngle(0.25f, 0);
    // A drag down the turned view is a drag right on the canvas, halved by the zoom.
    ASSERT_EQ(canvas.PreviewLayerScale(0, 1.0f, fCRPoint(0, 200)), kNoErr);
    // The drag of 200 view pixels is 100 on the canvas at zoom 2, and that adds 0.1 to the
    // starting scale of 1.0.
    EXPECT_NEAR(host.renderer.GetLayerTransform().scale, 1.1f, 1e-5f);
    ASSERT_EQ(canvas.PreviewLayerScale(0, 1.0f, fCRPoint(0, 1e6f)), kNoErr);
    // An extreme drag is held at the largest scale, 20.
    EXPECT_EQ(host.renderer.GetLayerTransform().scale, 20.0f);
    ASSERT_EQ(canvas.PreviewLayerOffset(0, fCRPoint(3, 4), fCRPoint(0, 20)), kNoErr);
    // The drag (0, 20) in the view becomes (10, 0) on the canvas and is added to the starting
    // offset (3, 4), giving (13, 4).
    EXPECT_NEAR(host.renderer.GetLayerTransform().offset.x, 13.0f, 1e-4f);
    EXPECT_NEAR(host.renderer.GetLayerTransform().offset.y, 4.0f, 1e-4f);
    ASSERT_EQ(canvas.PreviewLayerRotation(0, 0.125f), kNoErr);
    EXPECT_EQ(host.renderer.GetLayerTransform().rotation, 0.125f);
    EXPECT_EQ(canvas.ApplyLayerTransform(0), kNoErr);
}

// A painted canvas turned and zoomed, with a shipped tracing image laid over it,
// draws the same on every thread count; VELMORA_WRITE_PNG keeps the picture.
TEST_F(ViewTest, PaintedCanvasWithTracingImage)
{
    // MakeCanvas is not used because the display must come from rendered paint, not from the
    // pattern.
    MakeWindow(640, 480, fCRect(0, 0, 640, 480));
    ASSERT_EQ(canvas.NewCanvas(Project(500, 360)), kNoErr);
    ASSERT_EQ(canvasView.AttachView(view), kNoErr);
    auto* layer = static_cast<CLayer*>(canvas.GetLayerManager()->GetLayer(0));
    {
        CPaintCellNav nav(layer->GetCellMap());
        for (int32_t y = 40; y < 320; ++y) {
            // The position is set once per row; the inner loop relies on SetCell moving on to the
            // next cell.
            nav.MoveTo(60, y);
            for (int32_t x = 60; x < 440; ++x) {
                CPaintCell cell{};
                // Diagonal stripes, 40 columns wide, cycle through three colours. At (60, 40) the
                // value is 140 / 40 = 3, so band 0.
                const int32_t band = (x + 2 * y) / 40 % 3;
                cell.colour = CPixel(band == 0 ? 0xFFB03020u : band == 1 ? 0xFF2060A0u : 0xFFE0B040u);
                // Thickness takes the values 600, 1000 and 1400 in small blocks, giving the
                // renderer relief to shade.
                cell.thickness = uint16_t(600 + 400 * ((x / 7 + y / 5) % 3));
                cell.shine = 120;
                nav.SetCell(&cell);
            }
        }
    }
    // The cells were written directly into the layer, so the display image knows nothing of them
    // until the layers are rendered.
    ASSERT_EQ(canvas.RenderLayer(kRenderAllLayers, 0), kNoErr);
    const std::filesystem::path tracing =
        std::filesystem::path(VELMORA_TEST_DATA).parent_path().parent_path() / "resources" /
        "Tracing Images" / "Still Life.png";
    ASSERT_EQ(canvas.LoadTracingImage(fCString(tracing.c_str())), kNoErr);
    canvas.HandleMessage(kMsgTracingShown, nullptr, 1, 1);
    canvasView.SetDesk(nullptr, CPixel(0xFF9A9AA4u));
    canvasView.SetZoom(0.8f, 0);
    canvasView.SetAngle(0.04f, 0);
    CWorkerPool::SetThreadLimit(1);
    auto one = Draw();
    CWorkerPool::SetThreadLimit(0);
    auto many = Draw();
    EXPECT_EQ(Pixels(one.get()), Pixels(many.get()));
    WritePngOnRequest(*many, "canvas-painted-tracing.png");
}

// A resize has to reach the layers and the display image together. With the second argument 1 it
// is also reported to the host, which stores that 1 with the new width 260.
TEST_F(ViewTest, ResizeCanvasResizesTheLayersAndRecordsTheStep)
{
    MakeCanvas(100, 80, 400, 300);
    ASSERT_EQ(canvas.ResizeCanvas(fCPoint(260, 90), 1), kNoErr);
    EXPECT_EQ(canvas.GetSize(), fCPoint(260, 90));
    EXPECT_EQ(canvas.GetLayerManager()->GetLayer(0)->GetSize(), fCPoint(260, 90));
    EXPECT_EQ(canvas.GetDisplayImage()->GetWidth(), 260);
    ASSERT_EQ(host.resizes.size(), 1u);
    EXPECT_EQ(host.resizes[0], std::make_pair(1, 260));
    // Through the replay interface nothing is recorded.
    sCanvasResizeRecord record;
    // The record holds width and height as 32-bit values with the low byte first, at bytes 0 and
    // 4. Setting one byte of each is enough for 50 and 40, provided the rest start at zero.
    record.bytes[0] = 50;
    record.bytes[4] = 40;
    ASSERT_EQ(canvas.ResizeCanvas(record), kNoErr);
    EXPECT_EQ(canvas.GetSize(), fCPoint(50, 40));
    EXPECT_EQ(canvas.GetLayerManager()->GetLayer(0)->GetSize(), fCPoint(50, 40));
    EXPECT_EQ(host.resizes.size(), 1u);
}

// Enlarging by two makes every second view pixel fall between two source pixels, so both the exact
// and the mixed case can be checked.
TEST_F(ViewTest, ZoomTwoSamplesBilinearlyWithSmoothedFractions)
{
    MakeCanvas(40, 30, 200, 150);
    canvasView.SetZoom(2.0f, 0);
    const fCRect v = canvasView.GetViewRect();
    ASSERT_EQ(v.Width(), 80);
    auto target = Draw();
    CImNav nav(canvas.GetDisplayImage());
    auto at = [&](int32_t x, int32_t y) { return nav.Row(y)[x]; };
    // The loops stop before the last row and column because x + 1 and y + 1 are read as well.
    for (int32_t y = 0; y < 29; y += 5)
        for (int32_t x = 0; x < 39; x += 3) {
            // Whole steps land on the pixel; half steps mix with the smoothstep of ½ (128).
            EXPECT_EQ(PixelAt(target.get(), v.left + 2 * x, v.top + 2 * y), at(x, y));
            EXPECT_EQ(PixelAt(target.get(), v.left + 2 * x + 1, v.top + 2 * y),
                      BilinearPixel(at(x, y), at(x + 1, y), at(x, y + 1), at(x + 1, y + 1), 128, 0));
        }
    // Past the last pair the source stays on it with the fraction 0xFFFF (smoothed 255).
    EXPECT_EQ(PixelAt(target.get(), v.right - 1, v.top),
              BilinearPixel(at(38, 0), at(39, 0), at(38, 1), at(39, 1), 255, 0));
}
