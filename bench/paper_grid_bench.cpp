// The paper panes' drawing: one page of the paper grid (six papers, each applied to
// the thumbnail canvas and given its crayon stroke on 120 x 82, as CPaperEditor
// does at a page turn) and one redraw of the preview stroke (390 x 80, as after a
// dial change), beside pixman tiling the same grains into six thumbnails and one
// preview (PIXMAN_REPEAT_NORMAL), the least a grid of grain pictures costs.
#include <benchmark/benchmark.h>

#include <pixman.h>

#include <memory>
#include <vector>

#include "Fennik/Core/CPixel.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "painting/canvas/CCanvasHost.h"
#include "painting/canvas/CProjectInfo.h"
#include "painting/canvas/CanvasMessages.h"
#include "painting/layers/CCanvasInfo.h"
#include "painting/layers/CLayer.h"
#include "painting/layers/LayerBlendKernels.h"
#include "painting/render/CVL3Renderer.h"
#include "tools/CProxyCanvas.h"

namespace {

// Times two pairs of drawing loops over the same six grains, built once and shared. On one side a
// proxy canvas with its own host gets a blank project of the target's size, and every draw applies
// a paper to its bottom layer before painting the stroke into a target image. On the other, grey
// copies of those grains are composited straight into targets of equal size. Canvases and targets
// are made before the timed loops, so their setup is not measured.
constexpr int32_t kThumbWidth = 120;
constexpr int32_t kThumbHeight = 82;
constexpr int32_t kPreviewWidth = 390;
constexpr int32_t kPreviewHeight = 80;
constexpr int32_t kGrainSize = 256;

// Owns the renderer it hands out by pointer, so it has to outlive the canvas it is given to.
class BenchHost : public CCanvasHost
{
public:
    BenchHost()
    {
        ResetBlendKernels();
        renderer.SetupLights();
    }
    CVL3Renderer* GetRenderer() override { return &renderer; }
    CVL3Renderer renderer;
};

// Six papers, each with an embedded 256 x 256 grain of its own pattern.
struct Papers
{
    Papers()
    {
        for (int32_t i = 0; i < 6; ++i) {
            auto grain = std::make_unique<CImage8>();
            grain->SetSize(kGrainSize, kGrainSize);
            CImNav8 nav(grain.get());
            // The weights change with the paper: x runs from 3 up to 8 and y from 7 down to 2. For
            // paper 0 at x = 1, y = 2 the value is 3 + 14 + (3 & 31) = 20; larger sums wrap into 0
            // to 255 through the mask.
            for (int32_t y = 0; y < kGrainSize; ++y)
                for (int32_t x = 0; x < kGrainSize; ++x)
                    nav.Row(y)[x] = uint8_t((x * (i + 3) + y * (7 - i) + ((x ^ y) & 31)) & 0xFF);
            auto paper = std::make_unique<CCanvasInfo>();
            // A borrowed pointer: the grains vector below keeps ownership. Moving the unique_ptr
            // leaves the image at the same address, so the pointer stays good for as long as this
            // Papers lives.
            paper->grainImage = grain.get();
            paper->grainValue1 = 0.2f + 0.1f * float(i);
            paper->grainValue3 = 0.3f;
            paper->shareGrain = 1;
            grains.push_back(std::move(grain));
            papers.push_back(std::move(paper));
        }
    }
    std::vector<std::unique_ptr<CImage8>> grains;
    std::vector<std::unique_ptr<CCanvasInfo>> papers;
};

Papers& TheSix()
{
    static Papers six;
    return six;
}

// The host is set before Initialise, and the project message comes last, since it needs a canvas
// that is ready. The message carries the address of a local, which is valid only during this call.
void MakeCanvas(CProxyCanvas& canvas, BenchHost& host, int32_t w, int32_t h)
{
    canvas.SetPreviewKind(2);
    canvas.SetHost(&host);
    canvas.Initialise();
    CProjectInfo project;
    project.width = w;
    project.height = h;
    canvas.HandleMessage(kMsgNewProject, nullptr, MessageArg(&project), 1);
}

// Apply and stroke, as a slot or the preview is drawn.
void Draw(CProxyCanvas& canvas, const CCanvasInfo& paper, CImage& target)
{
    // Layer 0 is used without a null check, so MakeCanvas must have succeeded first.
    auto* layer = static_cast<CLayer*>(canvas.GetLayerManager()->GetLayer(0));
    layer->ApplyCanvasInfo(paper);
    const CPixel colour(0xFF6060FFu);
    // The x coordinate is 20 right of the middle: 80 on a thumbnail, 215 on the preview.
    // DoNotOptimize keeps the result in use.
    benchmark::DoNotOptimize(
        canvas.PaintCrayonDemo(fCRPoint(float(target.GetWidth() / 2 + 20), 0.0f), &target, &colour));
}

void Ours_PaperPageOfSix(benchmark::State& state)
{
    // Declared before the canvas so that it is destroyed after it; the canvas was given its
    // address.
    BenchHost host;
    CProxyCanvas canvas;
    MakeCanvas(canvas, host, kThumbWidth, kThumbHeight);
    std::vector<CImage> thumbs(6);
    for (CImage& thumb : thumbs)
        thumb.Create(kThumbWidth, kThumbHeight);
    for (auto _ : state) {
        for (int32_t i = 0; i < 6; ++i)
            Draw(canvas, *TheSix().papers[size_t(i)], thumbs[size_t(i)]);
        // Makes the compiler treat the pixels as read, so the writes cannot be dropped.
        benchmark::ClobberMemory();
    }
}

void Ours_PaperPreviewRedraw(benchmark::State& state)
{
    BenchHost host;
    CProxyCanvas canvas;
    MakeCanvas(canvas, host, kPreviewWidth, kPreviewHeight);
    CImage preview;
    preview.Create(kPreviewWidth, kPreviewHeight);
    for (auto _ : state) {
        Draw(canvas, *TheSix().papers[0], preview);
        benchmark::ClobberMemory();
    }
}

// The grains as 32-bit grey pictures for pixman.
std::vector<std::unique_ptr<CImage>>& GreyGrains()
{
    static std::vector<std::unique_ptr<CImage>> grains = [] {
        std::vector<std::unique_ptr<CImage>> out;
        for (const auto& map : TheSix().grains) {
            auto image = std::make_unique<CImage>(kGrainSize, kGrainSize);
            CImNav to(image.get());
            CImNav8 from(map.get());
            for (int32_t y = 0; y < kGrainSize; ++y)
                for (int32_t x = 0; x < kGrainSize; ++x) {
                    const uint8_t g = from.Row(y)[x];
                    // Equal channels at full alpha keep the grain value unchanged.
                    to.Row(y)[x] = MakePixel(255, g, g, g);
                }
            out.push_back(std::move(image));
        }
        return out;
    }();
    return grains;
}

// Pixman borrows these pixels without copying or freeing them, so the image and nav must stay
// alive until the result is unreferenced. The row size is passed in bytes and must be a multiple
// of four.
pixman_image_t* Wrap(CImage& image, CImNav& nav)
{
    return pixman_image_create_bits(PIXMAN_a8r8g8b8, nav.mWidth, nav.mHeight,
                                    reinterpret_cast<uint32_t*>(nav.GetBase()), int(nav.mRowBytes));
}

void Tile(CImage& source, CImage& target)
{
    CImNav from(&source);
    CImNav to(&target);
    pixman_image_t* s = Wrap(source, from);
    pixman_image_t* t = Wrap(target, to);
    pixman_image_set_repeat(s, PIXMAN_REPEAT_NORMAL);
    // SRC overwrites the target without blending. On the 390-wide preview the 256-wide grain
    // starts again at column 256 and fills the last 134; a 120 x 82 thumbnail fits within a single
    // tile.
    pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, t, 0, 0, 0, 0, 0, 0, to.mWidth, to.mHeight);
    pixman_image_unref(s);
    pixman_image_unref(t);
}

void Pixman_GrainPageOfSix(benchmark::State& state)
{
    std::vector<CImage> thumbs(6);
    for (CImage& thumb : thumbs)
        thumb.Create(kThumbWidth, kThumbHeight);
    for (auto _ : state) {
        for (int32_t i = 0; i < 6; ++i)
            Tile(*GreyGrains()[size_t(i)], thumbs[size_t(i)]);
        benchmark::ClobberMemory();
    }
}

void Pixman_GrainPreview(benchmark::State& state)
{
    CImage preview;
    preview.Create(kPreviewWidth, kPreviewHeight);
    for (auto _ : state) {
        Tile(*GreyGrains()[0], preview);
        benchmark::ClobberMemory();
    }
}

} // namespace

BENCHMARK(Ours_PaperPageOfSix)->Unit(benchmark::kMillisecond);
BENCHMARK(Pixman_GrainPageOfSix)->Unit(benchmark::kMillisecond);
BENCHMARK(Ours_PaperPreviewRedraw)->Unit(benchmark::kMillisecond);
BENCHMARK(Pixman_GrainPreview)->Unit(benchmark::kMillisecond);
