// Opening crafted painting documents beside an empty 800 x 600 one: a document of a
// 32000 x 32000 canvas with one empty layer and nothing painted. Each reports the time
// of the load and, as "peak_MB", the most memory it held above what the process held
// before it (VmHWM after the peak is reset).
// The FitView cases show a painting with three painted strokes fitted into a
// 1200 x 800 window: a 32000 x 32000 one (zoom 0.025, drawn from samples of the
// render) beside an 800 x 600 one (zoom 1, its display rendered and copied); each
// iteration asks a new render, fits and draws the whole window; Turned30 turns the
// fitted view by 30 degrees before drawing. The StrokeRedraw cases fit and draw once,
// then each iteration paints a 400 x 12 patch and redraws the whole window, which
// keeps what the patch does not reach.
//
//   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_BENCH=ON
//   cmake --build build/bench --target document_open_bench && build/bench/bench/document_open_bench

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Fennik/Files/fCMemFile.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "painting/canvas/CanvasMessages.h"
#include "painting/cells/CPaintCellNav.h"
#include "painting/document/PaintingDocument.h"
#include "painting/layers/CLayer.h"
#include "painting/layers/LayerMessages.h"
#include "painting/view/CCanvasView.h"
#include "platform/Alert.h"
#include "tests/painting/DocumentTestSupport.h"
#include "tests/support/TempFolder.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Append32(Bytes& bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(uint8_t(value >> (8 * i)));
}

void AppendItem(Bytes& bytes, uint32_t tag, const Bytes& payload)
{
    Append32(bytes, tag);
    const uint64_t length = payload.size();
    Append32(bytes, uint32_t(length));
    Append32(bytes, uint32_t(length >> 32));
    bytes.insert(bytes.end(), payload.begin(), payload.end());
}

void AppendWord(Bytes& bytes, uint32_t tag, uint32_t value)
{
    Bytes payload;
    Append32(payload, value);
    AppendItem(bytes, tag, payload);
}

void AppendFloat(Bytes& bytes, uint32_t tag, float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    AppendWord(bytes, tag, bits);
}

// The header, the version, a size item and what the writer always writes, with one
// empty layer: nothing painted.
Bytes Document(int32_t width, int32_t height)
{
    const std::string header = "Quorvane Project file. \n\rVelmora 2\n\r";
    Bytes bytes(header.begin(), header.end());
    Append32(bytes, kDocumentVersion);
    Bytes size = {'A', 0, 0, 0};
    Append32(size, uint32_t(width));
    Append32(size, uint32_t(height));
    AppendItem(bytes, kTagProjectSize, size);
    AppendWord(bytes, kTagCurrentColour, 0xFF000000u);
    AppendFloat(bytes, kTagPaintFinish, 0.0f);
    AppendFloat(bytes, kTagViewZoom, 1.0f);
    AppendFloat(bytes, kTagViewAngle, 0.0f);
    AppendItem(bytes, kTagViewOrigin, Bytes(8, 0));
    AppendFloat(bytes, kTagResolution, 72.0f);
    AppendWord(bytes, kTagUnit, 0);
    CLayer layer;
    layer.SetKind(kLayerKindPaint);
    fCMemFile pair;
    if (layer.SetSize(width, height) || layer.WritePaintRecord(&pair, nullptr) ||
        layer.CLayerBase::WriteRecord(&pair, 0, nullptr))
        return {};
    bytes.insert(bytes.end(), pair.GetData(), pair.GetData() + pair.GetSize());
    AppendWord(bytes, kTagCurrentLayer, 0);
    AppendWord(bytes, kTagTracingShown, 0);
    AppendWord(bytes, kTagTracingPickColour, 1);
    AppendWord(bytes, kTagTracingPlacement, 1);
    AppendFloat(bytes, kTagTracingOpacity, 0.4f);
    AppendFloat(bytes, kTagTracingScale, 0.5f);
    AppendFloat(bytes, kTagTracingExtra, 0.0f);
    AppendItem(bytes, kTagTracingOffset, Bytes(8, 0));
    AppendWord(bytes, kTagLighting, 1);
    return bytes;
}

void Open(benchmark::State& state, const Bytes& bytes)
{
    platform::SetAlertHook([](std::u16string_view, std::u16string_view, void*) {}, nullptr);
    int64_t peakKB = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto* controller = new doctest::FakeController;
        CMemBlock block(uint32_t(bytes.size()), 0);
        std::memcpy(block.data, bytes.data(), bytes.size());
        fCMemFile stream(&block);
        CProjectInfo project;
        project.name = u"bench";
        std::ofstream("/proc/self/clear_refs") << "5";
        const int64_t before = StatusKB("VmRSS");
        state.ResumeTiming();
        if (LoadDocument(*controller, project, stream) != kNoErr)
            state.SkipWithError("the document did not open");
        state.PauseTiming();
        peakKB = std::max(peakKB, StatusKB("VmHWM") - before);
        delete controller;
        state.ResumeTiming();
    }
    state.counters["peak_MB"] = double(peakKB) / 1024.0;
}

void BM_DocumentOpen_Empty800x600(benchmark::State& state)
{
    Open(state, Document(800, 600));
}

void BM_DocumentOpen_HeaderOnly32000(benchmark::State& state)
{
    Open(state, Document(32000, 32000));
}

// A painting of the size with three diagonal strokes of relief, in a 1200 x 800 window.
// angle (turns) turns the fitted view; with stroke, each round paints a patch the
// size of a pencil stroke and redraws the view (what it kept stays), else each round
// renders, fits and draws the whole view.
void FitView(benchmark::State& state, int32_t width, int32_t height, float angle = 0.0f, bool stroke = false)
{
    platform::SetAlertHook([](std::u16string_view, std::u16string_view, void*) {}, nullptr);
    auto* root = new CBackdrop;
    root->SetSize(1200, 800, 0);
    root->SetVisible(1, 0);
    fCCmdTarget::SetInterfaceTarget(root);
    auto* view = new CWidget;
    view->SetID(5);
    view->SetVisible(1, 0);
    root->AddChild(view, 0);
    view->SetSize(1200, 800, 0);
    auto* controller = new doctest::FakeController;
    CCanvas& canvas = controller->canvas;
    auto* canvasView = new CCanvasView(canvas);
    if (controller->NewPainting(width, height) != kNoErr || canvasView->AttachView(view) != kNoErr) {
        state.SkipWithError("no painting");
        return;
    }
    {
        auto* layer = static_cast<CLayer*>(canvas.GetLayerManager()->GetLayer(0));
        CPaintCellNav nav(layer->GetCellMap());
        for (int32_t s = 0; s < 3; ++s)
            for (int32_t t = 0; t < std::min(width, height) * 3 / 4; ++t) {
                const int32_t x0 = width / 8 + t, y = height / 8 + t / 2 + s * (height / 6);
                nav.MoveTo(x0, y);
                for (int32_t x = x0; x < std::min(x0 + 30, width); ++x) {
                    CPaintCell cell{};
                    cell.colour = CPixel(s % 2 ? 0xFFB03020u : 0xD02060A0u);
                    cell.thickness = uint16_t(500 + 300 * ((x / 3 + t / 2) % 4));
                    cell.shine = uint8_t(60 * s);
                    nav.SetCell(&cell);
                }
            }
    }
    const fCRect all(0, 0, 1200, 800);
    CImage target(1200, 800);
    int64_t peakKB = 0;
    auto fitAndDraw = [&] {
        canvas.HandleMessage(kMsgRenderCanvas, &canvas, 0, 1);
        canvas.HandleMessage(kMsgFitView, nullptr, 0, 1);
        if (angle != 0.0f)
            canvasView->SetAngle(angle, 0);
        if (canvasView->DrawView(&target, all) != kNoErr)
            state.SkipWithError("the view was not drawn");
    };
    if (stroke)
        fitAndDraw();
    int32_t round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::ofstream("/proc/self/clear_refs") << "5";
        const int64_t before = StatusKB("VmRSS");
        state.ResumeTiming();
        if (stroke) {
            // A stroke of 400 x 12 cells across the middle, rendered as strokes are.
            auto* layer = static_cast<CLayer*>(canvas.GetLayerManager()->GetLayer(0));
            CPaintCellNav nav(layer->GetCellMap());
            const fCRect cells(width / 2 - 200, height / 2 + 40 * round, width / 2 + 200,
                               height / 2 + 40 * round + 12);
            for (int32_t y = cells.top; y < cells.bottom; ++y)
                for (int32_t x = cells.left; x < cells.right; ++x) {
                    nav.MoveTo(x, y);
                    CPaintCell cell{};
                    cell.colour = CPixel(0xFF2040C0u);
                    cell.thickness = 700;
                    nav.SetCell(&cell);
                }
            canvas.ClearDirtySpans();
            canvas.AddDirtyRect(cells);
            canvas.RenderDirty(fCRect(cells.left, cells.top, cells.right - 1, cells.bottom - 1), 0);
            if (canvasView->DrawView(&target, all) != kNoErr)
                state.SkipWithError("the view was not drawn");
            ++round;
        } else {
            fitAndDraw();
        }
        state.PauseTiming();
        peakKB = std::max(peakKB, StatusKB("VmHWM") - before);
        state.ResumeTiming();
    }
    state.counters["peak_MB"] = double(peakKB) / 1024.0;
    state.counters["zoom"] = canvasView->GetZoom();
    delete canvasView;
    delete controller;
    fCCmdTarget::SetInterfaceTarget(nullptr);
    delete root;
}

void BM_FitView_Painted800x600(benchmark::State& state)
{
    FitView(state, 800, 600);
}

void BM_FitView_Painted32000(benchmark::State& state)
{
    FitView(state, 32000, 32000);
}

void BM_FitView_Painted32000Turned30(benchmark::State& state)
{
    FitView(state, 32000, 32000, 1.0f / 12);
}

void BM_StrokeRedraw_Painted32000(benchmark::State& state)
{
    FitView(state, 32000, 32000, 0.0f, true);
}

void BM_StrokeRedraw_Painted32000Turned30(benchmark::State& state)
{
    FitView(state, 32000, 32000, 1.0f / 12, true);
}

} // namespace

BENCHMARK(BM_FitView_Painted800x600)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_FitView_Painted32000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_FitView_Painted32000Turned30)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_StrokeRedraw_Painted32000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_StrokeRedraw_Painted32000Turned30)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_DocumentOpen_Empty800x600)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_DocumentOpen_HeaderOnly32000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
