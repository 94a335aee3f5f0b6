// The zoomed-out view of a large canvas: drawn from the renderer's pixels at a few
// places of each view pixel's box, which are those of the whole render, and costing
// what the window shows rather than what the canvas holds.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "Fennik/Core/CWorkerPool.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "painting/canvas/CanvasMessages.h"
#include "painting/cells/CPaintCellNav.h"
#include "painting/layers/LayerMessages.h"
#include "tests/painting/CanvasTestSupport.h"
#include "tests/support/TempFolder.h"

using namespace canvastest;

namespace {

// A canvas in a window whose view widget (id 5) fills it.
struct SampledViewTest : CanvasFixture
{
    CBackdrop* root = nullptr;
    CWidget* view = nullptr;

    void TearDown() override
    {
        CCanvasView::SetSampledViewMinimum(-1);
        CWorkerPool::SetThreadLimit(0);
        fCCmdTarget::SetInterfaceTarget(nullptr);
        delete root;
    }

    void MakeCanvas(int32_t w, int32_t h, int32_t windowW, int32_t windowH)
    {
        root = new CBackdrop;
        root->SetSize(windowW, windowH, 0);
        root->SetVisible(1, 0);
        fCCmdTarget::SetInterfaceTarget(root);
        view = new CWidget;
        view->SetID(5);
        view->SetVisible(1, 0);
        root->AddChild(view, 0);
        view->SetSize(windowW, windowH, 0);
        ASSERT_EQ(canvas.NewCanvas(Project(w, h)), kNoErr);
        ASSERT_EQ(canvasView.AttachView(view), kNoErr);
    }

    // Strokes of paint with relief and shine on the bottom layer: a band of count
    // diagonal strokes across the canvas, each width cells wide.
    void PaintStrokes(int32_t count, int32_t width)
    {
        auto* layer = static_cast<CLayer*>(canvas.GetLayerManager()->GetLayer(0));
        CPaintCellNav nav(layer->GetCellMap());
        const fCPoint size = canvas.GetSize();
        for (int32_t s = 0; s < count; ++s) {
            const int32_t length = std::min(size.x, size.y) * 3 / 4;
            for (int32_t t = 0; t < length; ++t) {
                const int32_t x0 = size.x / 8 + t, y = size.y / 8 + t / 2 + s * (size.y / (2 * count));
                if (y >= size.y)
                    break;
                nav.MoveTo(x0, y);
                for (int32_t x = x0; x < std::min(x0 + width, size.x); ++x) {
                    CPaintCell cell{};
                    cell.colour = CPixel(s % 2 ? 0xFFB03020u : 0xD02060A0u);
                    cell.thickness = uint16_t(500 + 300 * ((x / 3 + t / 2) % 4));
                    cell.shine = uint8_t(60 * s);
                    nav.SetCell(&cell);
                }
            }
        }
    }

    std::unique_ptr<CImage> Draw()
    {
        const fCRect r(0, 0, view->GetRect().Width(), view->GetRect().Height());
        auto target = std::make_unique<CImage>(r.right, r.bottom);
        EXPECT_EQ(canvasView.DrawView(target.get(), r), kNoErr);
        return target;
    }
};

} // namespace

// Each view pixel is the average of the whole render's pixels at its places: drawn
// while every display tile waits (the samples are rendered) and again once the whole
// display is rendered (read from it), lit and unlit, on one thread and on the pool,
// upright and turned at several zooms and flips. The display waits until something
// reads it.
TEST_F(SampledViewTest, ZoomedOutPixelsAverageTheWholeRenderAtTheirPlaces)
{
    CCanvasView::SetSampledViewMinimum(0);
    MakeCanvas(701, 503, 300, 240);
    PaintStrokes(4, 40);
    auto* paper = static_cast<CLayer*>(canvas.GetLayerManager()->GetLayer(0));
    paper->SetGrainValue4(0.8f);
    canvasView.SetDesk(nullptr, CPixel(0xFF9A9AA4u));
    struct Case
    {
        float zoom, angle;
        int32_t flipH, flipV, lighting, threads;
    };
    for (const Case& c :
         {Case{0.2f, 0.0f, 0, 0, 1, 1}, Case{0.2f, 0.0f, 0, 0, 1, 0}, Case{0.13f, 0.0f, 1, 0, 1, 0},
          Case{0.25f, 0.0f, 0, 1, 0, 1}, Case{0.2f, 0.0f, 1, 1, 0, 0}, Case{0.07f, 0.0f, 0, 0, 1, 0},
          Case{0.2f, 1.0f / 12, 0, 0, 1, 1}, Case{0.13f, 0.3f, 1, 0, 1, 0}, Case{0.25f, 0.5f, 0, 1, 0, 0},
          Case{0.2f, 0.9f, 1, 1, 1, 0}}) {
        CWorkerPool::SetThreadLimit(c.threads);
        host.renderer.SetLighting(c.lighting);
        canvasView.SetAngle(c.angle, 0);
        canvasView.SetZoom(c.zoom, 0);
        canvasView.SetFlip(1, c.flipH);
        canvasView.SetFlip(0, c.flipV);
        const std::string where = "zoom " + std::to_string(c.zoom) + " angle " + std::to_string(c.angle);
        ASSERT_TRUE(canvasView.DrawsSampledView()) << where;
        ASSERT_EQ(canvas.HandleMessage(kMsgRenderCanvas, &canvas, 0, 1), kNoErr);
        ASSERT_FALSE(canvas.IsDisplayRendered());
        auto sampled = Draw();
        EXPECT_FALSE(canvas.IsDisplayRendered()) << "the drawing rendered display tiles";

        CImage* whole = canvas.GetDisplayImage();
        ASSERT_TRUE(canvas.IsDisplayRendered());
        const fCRect v = canvasView.GetViewRect();
        ASSERT_GT(v.left, 0);
        ASSERT_LT(v.right, 300);
        constexpr int32_t n = CCanvasView::kSampledViewPlaces;
        CImNav display(whole);
        CImNav drawn(sampled.get());
        int32_t painted = 0, inside = 0, edge = 0;
        for (int32_t y = 0; y < 240; ++y)
            for (int32_t x = 0; x < 300; ++x) {
                const bool inPlacement = x >= v.left && x < v.right && y >= v.top && y < v.bottom;
                if (c.angle == 0.0f && !inPlacement)
                    continue;
                int32_t xs[n * n], ys[n * n];
                canvasView.SampledViewCells(x, y, xs, ys);
                int32_t on = 0;
                uint32_t red = 0, green = 0, blue = 0;
                for (int32_t k = 0; k < n * n; ++k) {
                    if (xs[k] < 0 || ys[k] < 0 || xs[k] >= 701 || ys[k] >= 503)
                        continue;
                    ++on;
                    const CPixel q = display.Row(ys[k])[xs[k]];
                    red += q.GetRed(), green += q.GetGreen(), blue += q.GetBlue();
                }
                // Upright, the places of the placement's pixels lie on the canvas.
                if (c.angle == 0.0f) {
                    ASSERT_EQ(on, n * n) << x << "," << y;
                }
                if (on < n * n) {
                    edge += on > 0;
                    continue;
                }
                ++inside;
                const CPixel expected(0xFF000000u | (red / (n * n)) << 16 | (green / (n * n)) << 8 |
                                      blue / (n * n));
                ASSERT_EQ(drawn.Row(y)[x], expected) << x << "," << y << " " << where;
                painted += drawn.Row(y)[x] != drawn.Row(v.top + 1)[v.left + 1];
            }
        EXPECT_GT(painted, 100) << "the strokes show";
        if (c.angle != 0.0f) {
            EXPECT_GT(edge, 100) << "the turned edges are partly covered";
        }
        EXPECT_GT(inside, c.zoom * c.zoom * 701 * 503 * 3 / 4) << where;
        // The desk around the canvas is drawn too.
        EXPECT_EQ(drawn.Row(0)[0], CPixel(0xFF9A9AA4u));
        // Read from the rendered display, the same pixels.
        canvasView.DropSampledView();
        auto again = Draw();
        EXPECT_EQ(Pixels(again.get()), Pixels(sampled.get())) << where;
    }
    // Below the box, or on a smaller canvas, the view averages every pixel.
    canvasView.SetFlip(1, 0);
    canvasView.SetFlip(0, 0);
    canvasView.SetAngle(0.1f, 0);
    canvasView.SetZoom(0.3f, 0);
    EXPECT_FALSE(canvasView.DrawsSampledView());
    canvasView.SetZoom(0.2f, 0);
    EXPECT_TRUE(canvasView.DrawsSampledView());
    canvasView.SetAngle(0.0f, 0);
    CCanvasView::SetSampledViewMinimum(-1);
    EXPECT_FALSE(canvasView.DrawsSampledView());
}

// What the sampled view drew is kept: a redraw samples nothing, a stroke re-samples
// only the view pixels over it, a scroll only what comes into the window, and after
// any of them (and after a render of the whole canvas) the kept drawing holds the
// bytes of a fresh one; upright and turned, flipped, lit.
TEST_F(SampledViewTest, KeptViewEqualsAFreshDrawAfterStrokesAndScrolls)
{
    CCanvasView::SetSampledViewMinimum(0);
    MakeCanvas(1201, 901, 160, 120);
    PaintStrokes(3, 30);
    canvasView.SetDesk(nullptr, CPixel(0xFF9A9AA4u));
    auto* layer = static_cast<CLayer*>(canvas.GetLayerManager()->GetLayer(0));
    uint32_t seed = 12345;
    auto random = [&](int32_t below) {
        seed = seed * 1103515245u + 12345u;
        return int32_t((seed >> 8) % uint32_t(below));
    };
    struct Case
    {
        float angle;
        int32_t flipH, flipV;
    };
    for (const Case& c : {Case{0.0f, 0, 0}, Case{1.0f / 12, 0, 0}, Case{0.0f, 1, 0}, Case{0.3f, 1, 1}}) {
        canvasView.SetAngle(c.angle, 0);
        canvasView.SetZoom(0.2f, 0);
        canvasView.SetFlip(1, c.flipH);
        canvasView.SetFlip(0, c.flipV);
        ASSERT_TRUE(canvasView.DrawsSampledView());
        ASSERT_EQ(canvas.HandleMessage(kMsgRenderCanvas, &canvas, 0, 1), kNoErr);
        Draw();
        for (int32_t step = 0; step < 10; ++step) {
            const uint64_t before = canvasView.GetSampledView().made;
            const int32_t action = step == 9 ? 3 : random(3);
            if (action == 0) {
                // A stroke: a patch of paint, rendered as a stroke renders it.
                const int32_t w = 4 + random(60), h = 4 + random(60);
                const fCRect r(random(1201 - w), random(901 - h), 0, 0);
                const fCRect cells(r.left, r.top, r.left + w, r.top + h);
                CPaintCellNav nav(layer->GetCellMap());
                for (int32_t y = cells.top; y < cells.bottom; ++y)
                    for (int32_t x = cells.left; x < cells.right; ++x) {
                        nav.MoveTo(x, y);
                        CPaintCell cell{};
                        cell.colour = CPixel(0xFF000000u | uint32_t(random(0xFFFFFF)));
                        cell.thickness = uint16_t(200 + random(900));
                        nav.SetCell(&cell);
                    }
                canvas.ClearDirtySpans();
                canvas.AddDirtyRect(cells);
                ASSERT_EQ(
                    canvas.RenderDirty(fCRect(cells.left, cells.top, cells.right - 1, cells.bottom - 1), 0),
                    kNoErr);
            } else if (action == 1) {
                const fCRect v = canvasView.GetViewRect();
                canvasView.PanTo(fCPoint(v.left + random(61) - 30, v.top + random(61) - 30));
            } else if (action == 3) {
                // Another light: the whole picture changes.
                host.renderer.SetLighting(!host.renderer.GetLighting());
                ASSERT_EQ(canvas.HandleMessage(kMsgRenderCanvas, &canvas, 0, 1), kNoErr);
            }
            auto kept = Draw();
            const uint64_t made = canvasView.GetSampledView().made - before;
            if (action == 2) {
                EXPECT_EQ(made, 0u) << "a redraw samples nothing";
            } else if (action == 0 || action == 1) {
                EXPECT_LT(made, 160u * 120u / 2) << "step " << step << " action " << action;
            }
            canvasView.DropSampledView();
            auto fresh = Draw();
            ASSERT_EQ(Pixels(kept.get()), Pixels(fresh.get()))
                << "step " << step << " action " << action << " angle " << c.angle;
        }
    }
}

// A 32000 × 32000 painting with a few strokes, fitted into a 1200 × 800 window and
// drawn (upright, then turned), holds a few tens of megabytes more than an 800 × 600
// one drawn the same way (the renderer's rows for the bands on the pool, the kept
// view, and the address sanitizer's own).
TEST_F(SampledViewTest, HugePaintingFittedInTheWindowCostsWhatTheWindowShows)
{
    // ThreadSanitizer's shadow adds several times the memory touched; either bound
    // stays far below the 4 GB the whole display would take.
#if defined(__SANITIZE_THREAD__)
    constexpr int64_t allowanceKB = 256 * 1024;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
    constexpr int64_t allowanceKB = 256 * 1024;
#else
    constexpr int64_t allowanceKB = 64 * 1024;
#endif
#else
    constexpr int64_t allowanceKB = 64 * 1024;
#endif
    auto peakKB = [](auto&& work) {
        std::ofstream("/proc/self/clear_refs") << "5";
        const int64_t before = StatusKB("VmRSS");
        work();
        return StatusKB("VmHWM") - before;
    };
    int64_t smallKB = 0, hugeKB = 0;
    {
        MakeCanvas(800, 600, 1200, 800);
        PaintStrokes(3, 30);
        smallKB = peakKB([&] {
            ASSERT_EQ(canvas.HandleMessage(kMsgRenderCanvas, &canvas, 0, 1), kNoErr);
            ASSERT_EQ(canvas.HandleMessage(kMsgFitView, nullptr, 0, 1), kNoErr);
            Draw();
        });
        ASSERT_EQ(canvasView.GetZoom(), 1.0f);
    }
    ASSERT_EQ(canvas.NewCanvas(Project(32000, 32000)), kNoErr);
    PaintStrokes(3, 30);
    std::unique_ptr<CImage> drawn;
    hugeKB = peakKB([&] {
        ASSERT_EQ(canvas.HandleMessage(kMsgRenderCanvas, &canvas, 0, 1), kNoErr);
        ASSERT_EQ(canvas.HandleMessage(kMsgFitView, nullptr, 0, 1), kNoErr);
        drawn = Draw();
    });
    ASSERT_EQ(canvasView.GetZoom(), 0.025f);
    ASSERT_TRUE(canvasView.DrawsSampledView());
    EXPECT_LT(hugeKB, smallKB + allowanceKB) << "small " << smallKB << " kB, huge " << hugeKB << " kB";
    // The strokes show, lit, over the paper.
    const fCRect v = canvasView.GetViewRect();
    CImNav nav(drawn.get());
    int32_t differing = 0;
    for (int32_t y = v.top; y < v.bottom; ++y)
        for (int32_t x = v.left; x < v.right; ++x)
            differing += nav.Row(y)[x] != nav.Row(v.top + 2)[v.left + 2];
    EXPECT_GT(differing, 1000);
    // Turned a twelfth, the same: drawn from samples, no display tile rendered.
    std::unique_ptr<CImage> turned;
    const int64_t turnedKB = peakKB([&] {
        canvasView.SetAngle(1.0f / 12, 0);
        turned = Draw();
    });
    ASSERT_TRUE(canvasView.DrawsSampledView());
    EXPECT_FALSE(canvas.IsDisplayRendered());
    EXPECT_LT(turnedKB, allowanceKB) << "turned " << turnedKB << " kB";
}
