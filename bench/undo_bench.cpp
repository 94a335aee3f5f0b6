// The undo history on a 1000 × 1000-cell stroke: saving the stroke's blocks and
// writing its record, and undo plus redo (each reads the record, swaps its blocks
// with the layer's cells and writes it back), beside a raw pwrite and pread of the
// same number of bytes in the same folder.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include "painting/cells/CPaintCellNav.h"
#include "painting/layers/CLayer.h"
#include "painting/undo/CQLRUndoManager.h"
#include "painting/undo/CUndoTarget.h"
#include "platform/RunFolder.h"

namespace {

constexpr int32_t kSize = 1000;
// 63 × 63 blocks of 2568 bytes, with header and trailer.
constexpr int64_t kRecordBytes = 63 * 63 * CQLRUndoManager::kBlockBytes + 32;

// One paint layer; everything else does nothing.
class OneLayer : public CUndoTarget
{
public:
    OneLayer() { layer.SetSize(kSize, kSize); }
    int32_t GetLayerCount() override { return 1; }
    CLayerBase* GetLayer(int32_t i) override { return i == 0 ? &layer : nullptr; }
    int32_t GetCurrentLayer() override { return 0; }
    void SetCurrentLayer(int32_t) override {}
    error RemoveLayer(int32_t) override { return kNoErr; }
    CLayerBase* InsertLayer(int32_t, int32_t) override { return nullptr; }
    error NewLayer(int32_t) override { return kNoErr; }
    error MoveLayer(int32_t, int32_t) override { return kNoErr; }
    error MergeLayers(int32_t, int32_t) override { return kNoErr; }
    error FlattenLayers() override { return kNoErr; }
    error MergeGroup(int32_t) override { return kNoErr; }
    error AddGroup(int32_t, int32_t) override { return kNoErr; }
    error RedoStep6(int32_t, int32_t) override { return kNoErr; }
    error RedoTransform(const sLayerTransform&, int32_t) override { return kNoErr; }
    void SelectNearestPaintLayer() override {}
    void UpdateGroups() override {}
    fCPoint GetCanvasSize() override { return fCPoint(kSize, kSize); }
    error SetCanvasSize(int32_t, int32_t) override { return kNoErr; }
    error ResizeCanvas(const sCanvasResizeRecord&) override { return kNoErr; }
    void RenderAll() override {}
    void RenderPainted(const fCRect&, int32_t) override {}
    int32_t GetStencilCount() override { return 0; }
    uint32_t GetStencilID(int32_t) override { return 0; }
    error SaveStencil(uint32_t, fCStream*, int32_t) override { return kNoErr; }
    error LoadStencil(uint32_t, fCStream*, int64_t) override { return kNoErr; }
    error BuildStencil(fCStream*, int64_t, uint32_t) override { return kNoErr; }
    error RemoveStencil(uint32_t) override { return kNoErr; }
    error AddStencilFromSource(int32_t, uint32_t) override { return kNoErr; }
    CLayer layer;
};

// The stroke: the whole layer painted, so every block holds paint.
void PaintLayer(CLayer& layer)
{
    CPaintCellNav nav(layer.GetCellMap());
    CPaintCell cell{};
    cell.colour = CPixel(0xFF336699u);
    cell.thickness = 300;
    CPaintCellMap::FillCells(nav, cell);
}

void RecordStroke(CQLRUndoManager& history, CLayer& layer)
{
    CPaintCellNav nav(layer.GetCellMap());
    CStrokeContext source;
    source.layerCells = &nav;
    history.BeginBlockStep(kUndoPainting, 0);
    // A stroke saves its region dab by dab: 50 × 50 dabs of 20 × 20 cells.
    for (int32_t y = 0; y < kSize; y += 20)
        for (int32_t x = 0; x < kSize; x += 20)
            history.SaveRegion(fCRect(x, y, x + 20, y + 20), source);
    history.EndBlockStep();
}

void BM_UndoSaveStroke(benchmark::State& state)
{
    OneLayer canvas;
    PaintLayer(canvas.layer);
    CQLRUndoManager history;
    history.Initialise(kSize, kSize, &canvas);
    for (auto _ : state) {
        RecordStroke(history, canvas.layer);
        state.PauseTiming();
        history.Clear();
        history.SetSize(kSize, kSize);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * kRecordBytes);
}
BENCHMARK(BM_UndoSaveStroke)->Unit(benchmark::kMillisecond);

void BM_UndoThenRedoStroke(benchmark::State& state)
{
    OneLayer canvas;
    PaintLayer(canvas.layer);
    CQLRUndoManager history;
    history.Initialise(kSize, kSize, &canvas);
    RecordStroke(history, canvas.layer);
    for (auto _ : state) {
        history.ApplyStep(1);
        history.ApplyStep(0);
    }
    state.SetBytesProcessed(state.iterations() * 4 * kRecordBytes);
}
BENCHMARK(BM_UndoThenRedoStroke)->Unit(benchmark::kMillisecond);

// The peer: the same bytes written with one pwrite, and read back plus written
// again (what an undo and a redo move) with pread and pwrite.
struct RawFile
{
    RawFile() : bytes(size_t(kRecordBytes), 0x5A)
    {
        std::u16string folder;
        platform::FindRunFolder(folder);
        path = std::string(folder.begin(), folder.end()) + "/raw.bin";
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    }
    ~RawFile()
    {
        ::close(fd);
        ::unlink(path.c_str());
    }
    std::vector<uint8_t> bytes;
    std::string path;
    int fd;
};

void BM_RawWrite(benchmark::State& state)
{
    RawFile file;
    for (auto _ : state)
        benchmark::DoNotOptimize(::pwrite(file.fd, file.bytes.data(), file.bytes.size(), 0));
    state.SetBytesProcessed(state.iterations() * kRecordBytes);
}
BENCHMARK(BM_RawWrite)->Unit(benchmark::kMillisecond);

void BM_RawReadWriteTwice(benchmark::State& state)
{
    RawFile file;
    ::pwrite(file.fd, file.bytes.data(), file.bytes.size(), 0);
    for (auto _ : state)
        for (int i = 0; i < 2; ++i) {
            benchmark::DoNotOptimize(::pread(file.fd, file.bytes.data(), file.bytes.size(), 0));
            benchmark::DoNotOptimize(::pwrite(file.fd, file.bytes.data(), file.bytes.size(), 0));
        }
    state.SetBytesProcessed(state.iterations() * 4 * kRecordBytes);
}
BENCHMARK(BM_RawReadWriteTwice)->Unit(benchmark::kMillisecond);

} // namespace
