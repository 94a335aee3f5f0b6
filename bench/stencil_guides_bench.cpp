// The stencils' masks and guided strokes beside plain loops over the same bytes:
// - the guide mask rebuilt over a 1920 × 1080 window from one mode-1 ruler (turned,
//   1800 × 117 pixels) beside clearing the mask and a std::max loop over the
//   ruler's pixels;
// - ApplyPaintMask merging 300 tiles of 128 × 128 cells through a graded paint
//   mask beside memcpy of the same cells (the tiles are laid again, untimed, before
//   each merge, which empties the buffer);
// - SnapStrokeStart 3 pixels inside a square's edge and in the worst case (every
//   byte inside but one, at the far corner) beside a brute-force scan of the whole
//   mask for the nearest outside pixel;
// - a 200-point stroke along a ruler's edge through SnapStrokeSegment (no peer; it
//   should stay well under one 10 ms heartbeat).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <benchmark/benchmark.h>

#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "bench/BenchSupport.h"
#include "painting/canvas/CCanvas.h"
#include "painting/canvas/CProjectInfo.h"
#include "painting/cells/CPaintCellMap.h"
#include "painting/layers/CLayer.h"
#include "painting/stack/CLayerManager.h"
#include "painting/view/CCanvasView.h"
#include "stencils/CFrisketWidget.h"
#include "stencils/CVL3FrisketManager.h"
#include "stencils/StencilMessages.h"

namespace {

constexpr int32_t kViewWidth = 1920;
constexpr int32_t kViewHeight = 1080;

// A window whose view holds a canvas placed 1:1 and the stencils, with the guide mask.
struct sScene
{
    CBackdrop* root = new CBackdrop;
    CWidget* view = new CWidget;
    CCanvas canvas;
    CCanvasView cview{canvas};
    CVL3FrisketManager manager;
    CImage8 guide;

    sScene(int32_t canvasWidth, int32_t canvasHeight)
    {
        root->SetSize(kViewWidth, kViewHeight, 0);
        root->SetVisible(1, 0);
        view->SetID(5);
        view->SetVisible(1, 0);
        root->AddChild(view, 0);
        view->SetSize(kViewWidth, kViewHeight, 0);
        canvas.Initialise();
        CProjectInfo info;
        info.width = canvasWidth;
        info.height = canvasHeight;
        canvas.NewCanvas(info);
        cview.AttachView(view);
        guide.Create(kViewWidth, kViewHeight);
        CImNav8 all(&guide);
        all.Fill(0);
        manager.SetCanvas(&canvas);
        manager.SetView(view);
        manager.SetGuideMask(&guide);
    }
    ~sScene()
    {
        manager.HandleMessage(kMsgCanvasReplacing, nullptr, 0, 1);
        delete root;
    }
};

// ---- the guide mask ----

sScene& RulerScene()
{
    static sScene* scene = [] {
        auto* s = new sScene(kViewWidth, kViewHeight);
        CFrisketWidget* ruler = s->manager.CreateFrisket(nullptr, kFrisketMasksAndGuides,
                                                         fCPoint(kViewWidth / 2, kViewHeight / 2));
        if (ruler) {
            ruler->SetLength(1000.0f, 0);
            ruler->SetScale(1.8f, 0, 0);
            ruler->SetRotation(0.1f, 0, 1);
        }
        return s;
    }();
    return *scene;
}

void Ours_GuideMaskRebuild(benchmark::State& state)
{
    sScene& s = RulerScene();
    const fCRect whole(0, 0, kViewWidth, kViewHeight);
    for (auto _ : state) {
        s.manager.UpdateGuideMask(whole, whole);
        benchmark::ClobberMemory();
    }
}

void Peer_MaxByteLoop(benchmark::State& state)
{
    sScene& s = RulerScene();
    CFrisketWidget* ruler = s.manager.GetFrisket(0);
    const fCRect r = ruler->GetRect();
    CImNav in(ruler->Image());
    CImNav8 out(&s.guide);
    const int32_t x0 = std::max(r.left, 0), y0 = std::max(r.top, 0);
    const int32_t x1 = std::min(r.right, kViewWidth), y1 = std::min(r.bottom, kViewHeight);
    for (auto _ : state) {
        for (int32_t y = 0; y < out.mHeight; ++y)
            std::memset(out.Row(y), 0, size_t(out.mWidth));
        for (int32_t y = y0; y < y1; ++y) {
            uint8_t* dst = out.Row(y);
            const CPixel* src = in.Row(y - r.top);
            for (int32_t x = x0; x < x1; ++x)
                dst[x] = std::max(dst[x], uint8_t(uint32_t(src[x - r.left]) >> 24));
        }
        benchmark::ClobberMemory();
    }
}

// ---- the paint mask's merge ----

constexpr int32_t kTileColumns = 20;
constexpr int32_t kTileRows = 15; // 300 tiles

sScene& MergeScene()
{
    static sScene* scene = [] {
        auto* s = new sScene(128 * kTileColumns, 128 * kTileRows);
        CLayerManager* layers = s->canvas.GetLayerManager();
        CPaintCellMap* cells = static_cast<CLayer*>(layers->GetLayer(0))->GetCellMap();
        uint64_t seed = 7;
        for (int32_t slot = 0; slot < kTileColumns * kTileRows; ++slot) {
            CPaintCellMap::CPaintCellTile* tile = cells->GetTile(slot, 0);
            auto* bytes = reinterpret_cast<uint8_t*>(tile->GetCells());
            for (size_t i = 0; i < 128 * 128 * sizeof(CPaintCell); ++i)
                bytes[i] = uint8_t(Next(seed));
        }
        // A graded mask: every value from 0 to 255 along each row.
        CImNav8 mask(s->canvas.GetStrokeMask());
        for (int32_t y = 0; y < mask.mHeight; ++y)
            for (int32_t x = 0; x < mask.mWidth; ++x)
                mask.Row(y)[x] = uint8_t((x + y) & 255);
        s->canvas.SetUseScratchLayer(1);
        return s;
    }();
    return *scene;
}

void LayBuffer(sScene& s)
{
    CLayerManager* layers = s.canvas.GetLayerManager();
    CPaintCellMap* cells = static_cast<CLayer*>(layers->GetLayer(0))->GetCellMap();
    CPaintCellMap* buffer = layers->GetFloatingLayer()->GetCellMap();
    for (int32_t slot = 0; slot < kTileColumns * kTileRows; ++slot)
        buffer->CopyTile(slot, cells->GetTile(slot, 1));
}

void Ours_ApplyPaintMask(benchmark::State& state)
{
    sScene& s = MergeScene();
    for (auto _ : state) {
        state.PauseTiming();
        LayBuffer(s);
        state.ResumeTiming();
        s.manager.ApplyPaintMask();
        benchmark::ClobberMemory();
    }
}

void Peer_MemcpyCells(benchmark::State& state)
{
    sScene& s = MergeScene();
    LayBuffer(s);
    CLayerManager* layers = s.canvas.GetLayerManager();
    CPaintCellMap* cells = static_cast<CLayer*>(layers->GetLayer(0))->GetCellMap();
    CPaintCellMap* buffer = layers->GetFloatingLayer()->GetCellMap();
    for (auto _ : state) {
        // The same timer pause as the merge pays for laying its buffer.
        state.PauseTiming();
        state.ResumeTiming();
        for (int32_t slot = 0; slot < kTileColumns * kTileRows; ++slot)
            std::memcpy(cells->GetTile(slot, 1)->GetCells(), buffer->GetTile(slot, 1)->GetCells(),
                        128 * 128 * sizeof(CPaintCell));
        benchmark::ClobberMemory();
    }
    buffer->DeleteTiles();
}

// ---- snapping ----

sScene& SnapScene()
{
    static sScene* scene = new sScene(kViewWidth, kViewHeight);
    return *scene;
}

void FillGuide(CImage8& guide, uint8_t value)
{
    CImNav8 all(&guide);
    all.Fill(value);
}

// The window point (pixel centre) as a canvas point.
fCRPoint CanvasPoint(sScene& s, float x, float y)
{
    fCRPoint p(x, y);
    s.cview.ViewToCanvas(p);
    return p;
}

// Nearest pixel below 128 to q, by looking at every pixel.
fCRPoint BruteForceNearest(CImage8& guide, const fCRPoint& q)
{
    CImNav8 nav(&guide);
    float bestD = 1e20f;
    fCRPoint best(-10000.0f, -10000.0f);
    for (int32_t y = 0; y < nav.mHeight; ++y) {
        const uint8_t* row = nav.Row(y);
        const float dy = q.y - float(y);
        for (int32_t x = 0; x < nav.mWidth; ++x) {
            if (row[x] >= 128)
                continue;
            const float dx = q.x - float(x);
            const float d = dx * dx + dy * dy;
            if (d < bestD) {
                bestD = d;
                best = fCRPoint(float(x), float(y));
            }
        }
    }
    return best;
}

// A square from (600, 300) to (1400, 800); the start 3 pixels inside its left edge.
void NearEdge(sScene& s)
{
    FillGuide(s.guide, 0);
    CImNav8 square(&s.guide, fCRect(600, 300, 1400, 800));
    square.Fill(255);
}

// Every byte inside but the top-left one; the start at the far corner.
void WorstCase(sScene& s)
{
    FillGuide(s.guide, 255);
    CImNav8 nav(&s.guide);
    nav.Row(0)[0] = 0;
}

template <void (*Setup)(sScene&)>
void Ours_SnapStart(benchmark::State& state, float x, float y)
{
    sScene& s = SnapScene();
    Setup(s);
    const fCRPoint start = CanvasPoint(s, x, y);
    for (auto _ : state) {
        fCRPoint p = start;
        s.manager.SnapStrokeStart(p);
        benchmark::DoNotOptimize(p);
    }
}

template <void (*Setup)(sScene&)>
void Peer_BruteForce(benchmark::State& state, float x, float y)
{
    sScene& s = SnapScene();
    Setup(s);
    for (auto _ : state) {
        fCRPoint p = BruteForceNearest(s.guide, fCRPoint(x + 0.5f, y + 0.5f));
        benchmark::DoNotOptimize(p);
    }
}

void Ours_SnapStartNearEdge(benchmark::State& state)
{
    Ours_SnapStart<NearEdge>(state, 603.0f, 520.0f);
}
void Peer_BruteForceNearEdge(benchmark::State& state)
{
    Peer_BruteForce<NearEdge>(state, 603.0f, 520.0f);
}
void Ours_SnapStartWorstCase(benchmark::State& state)
{
    Ours_SnapStart<WorstCase>(state, 1919.0f, 1079.0f);
}
void Peer_BruteForceWorstCase(benchmark::State& state)
{
    Peer_BruteForce<WorstCase>(state, 1919.0f, 1079.0f);
}

// A stroke of 200 points, 2 pixels apart, 10 pixels inside a ruler's upper edge:
// every point slides along the edge.
void Ours_GuidedStroke200(benchmark::State& state)
{
    sScene& s = SnapScene();
    FillGuide(s.guide, 0);
    CImNav8 ruler(&s.guide, fCRect(300, 500, 1700, 565));
    ruler.Fill(255);
    // Room for every step, so the loop measures the walk and not the array's growth.
    fCArray<fCRPoint> path;
    path.SetSize(1024, 0);
    for (auto _ : state) {
        fCRPoint p = CanvasPoint(s, 320.0f, 505.0f);
        s.manager.SnapStrokeStart(p);
        for (int32_t i = 1; i <= 200; ++i) {
            path.count = 0;
            s.manager.SnapStrokeSegment(CanvasPoint(s, 320.0f + 2.0f * float(i), 510.0f), path);
        }
        benchmark::DoNotOptimize(path.count);
    }
}

} // namespace

BENCHMARK(Ours_GuideMaskRebuild)->Unit(benchmark::kMillisecond);
BENCHMARK(Peer_MaxByteLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(Ours_ApplyPaintMask)->Unit(benchmark::kMillisecond);
BENCHMARK(Peer_MemcpyCells)->Unit(benchmark::kMillisecond);
BENCHMARK(Ours_SnapStartNearEdge)->Unit(benchmark::kMicrosecond);
BENCHMARK(Peer_BruteForceNearEdge)->Unit(benchmark::kMicrosecond);
BENCHMARK(Ours_SnapStartWorstCase)->Unit(benchmark::kMillisecond);
BENCHMARK(Peer_BruteForceWorstCase)->Unit(benchmark::kMillisecond);
BENCHMARK(Ours_GuidedStroke200)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return RunBenchmarksWithRatios(argc, argv,
                                   {{"Ours_GuideMaskRebuild", "Peer_MaxByteLoop"},
                                    {"Ours_ApplyPaintMask", "Peer_MemcpyCells"},
                                    {"Ours_SnapStartNearEdge", "Peer_BruteForceNearEdge"},
                                    {"Ours_SnapStartWorstCase", "Peer_BruteForceWorstCase"}});
}
