// The brush outline per pointer move at a radius of 120 view pixels: the cursor
// manager's update (the old and the new outline invalidated) and the drawing of
// the outline into each invalidated rectangle, as the canvas widget's render does.
// The peer composites a translucent solid with pixman OVER the same rectangles:
// the floor cost of touching those pixels once.
#include <benchmark/benchmark.h>

#include <pixman.h>
#include <vector>

#include "Fennik/Core/fMaths.h"
#include "Fennik/Core/fSinCos.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "bench/BenchSupport.h"
#include "painting/view/CCanvasView.h"
#include "tests/painting/CanvasTestSupport.h"
#include "tests/support/FakeApp.h"
#include "tools/CAirBrushNew.h"
#include "tools/CPaletteKnifeNew.h"
#include "tools/CVL2CursorManager.h"

namespace {

constexpr int32_t kViewWidth = 1000, kViewHeight = 700;

// The canvas's view: records the rectangles it is asked to invalidate.
class CRecordingView : public CWidget
{
public:
    uint32_t TypeID() const override { return FourCC("cnvw"); }
    void InvalidateLocalRect(const fCRect& rect, int32_t) override { rects.push_back(rect); }
    std::vector<fCRect> rects;
};

class CButtonsUp : public CVL2CursorManager
{
protected:
    sInput ReadInput() const override { return {}; }
};

// One window with the canvas view, a tool and the manager, the outline at radius 120.
struct sOutlineScene
{
    explicit sOutlineScene(CToolBase* tool)
    {
        BuildSinCosTable();
        root = new CBackdrop;
        root->SetSize(kViewWidth, kViewHeight, 0);
        root->SetVisible(1, 0);
        view = new CRecordingView;
        root->AddChild(view, 0);
        view->SetSize(kViewWidth, kViewHeight, 0);
        view->SetVisible(1, 0);
        canvas.SetHost(&host);
        canvas.Initialise();
        canvas.NewCanvas(canvastest::Project(1000, 700));
        cview.AttachView(view);
        canvas.SetCurrentTool(tool);
        manager.SetRoot(root);
        manager.HandleMessage(kMsgCanvasChanged, nullptr, MessageArg(&canvas), 1);
        fCCmdTarget::SetInterfaceTarget(&manager);
        image = new CImage(kViewWidth, kViewHeight, 1);
        FillRandom(*image, 3);
        // The zoom that makes the outline's radius 120.
        Move(0);
        cview.SetZoom(cview.GetZoom() * 120.0f / manager.GetOutline().radius, 0);
        Move(1);
    }
    ~sOutlineScene()
    {
        fCCmdTarget::SetInterfaceTarget(nullptr);
        delete image;
        delete root;
    }
    // One pointer move: a step around a small circle, then the render of what it
    // invalidated.
    void Move(int32_t step)
    {
        float s = 0.0f, c = 1.0f;
        LookupSinCos(float(step % 64) * 0.09817477f, s, c);
        const CStrokePoint at(500.0f + 6.0f * c, 350.0f + 6.0f * s, 0.5f, 1.0f, 0.0f, 0);
        view->rects.clear();
        manager.UpdateCursor(view, &at, 0);
    }
    void Draw()
    {
        for (const fCRect& r : view->rects)
            manager.DrawToolOutline(r, image);
    }

    FakeApp app;
    canvastest::FakeHost host;
    CCanvas canvas;
    CCanvasView cview{canvas};
    CBackdrop* root = nullptr;
    CRecordingView* view = nullptr;
    CButtonsUp manager;
    CImage* image = nullptr;
};

void OutlinePerMove(benchmark::State& state, CToolBase* tool)
{
    sOutlineScene scene(tool);
    int32_t step = 0;
    int64_t pixels = 0;
    for (auto _ : state) {
        scene.Move(++step);
        scene.Draw();
        for (const fCRect& r : scene.view->rects)
            pixels += int64_t(r.Width()) * r.Height();
        benchmark::ClobberMemory();
    }
    state.counters["rects"] = double(scene.view->rects.size());
    state.counters["px/move"] = double(pixels) / double(state.iterations());
}

void BM_Ours_KnifeOutline(benchmark::State& state)
{
    CPaletteKnifeNew knife;
    OutlinePerMove(state, &knife);
}

void BM_Ours_AirbrushOutline(benchmark::State& state)
{
    CAirBrushNew airbrush;
    OutlinePerMove(state, &airbrush);
}

// pixman OVER of a translucent solid on the rectangles the knife's move invalidates.
void BM_Pixman_OverRects(benchmark::State& state)
{
    CPaletteKnifeNew knife;
    sOutlineScene scene(&knife);
    CImNav nav(scene.image);
    pixman_image_t* target =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, kViewWidth, kViewHeight,
                                 reinterpret_cast<uint32_t*>(nav.GetBase()), int(nav.mStride * 4));
    const pixman_color_t light = {0x7878, 0x7878, 0x8080, 0x8080};
    pixman_image_t* solid = pixman_image_create_solid_fill(&light);
    int32_t step = 0;
    for (auto _ : state) {
        scene.Move(++step);
        for (const fCRect& r : scene.view->rects)
            pixman_image_composite32(PIXMAN_OP_OVER, solid, nullptr, target, 0, 0, 0, 0, r.left, r.top,
                                     r.Width(), r.Height());
        benchmark::ClobberMemory();
    }
    pixman_image_unref(solid);
    pixman_image_unref(target);
}

} // namespace

BENCHMARK(BM_Ours_KnifeOutline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Ours_AirbrushOutline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Pixman_OverRects)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    return RunBenchmarksWithRatios(argc, argv,
                                   {{"BM_Ours_KnifeOutline", "BM_Pixman_OverRects"},
                                    {"BM_Ours_AirbrushOutline", "BM_Pixman_OverRects"}});
}
