// Saving and opening a 4000 x 3000 painting of five paint layers as a painting
// document, beside writing the same five layers' colours as PNG files with libpng at
// its default settings, and the same save with the progress pane listening (its
// bar drawn and the event loop run after each report) beside the save alone. Every file is written and
// flushed to disk the same way (the document through its durable save, the PNG files by write and fsync). The
// document save reports the file size ("bytes"), the PNG files their sum.
//
// Beside them as peers: write + fsync of the document's own bytes, and reading the
// file (from the page cache, as the load finds it). Save and load run on one thread
// (argument 1) and on all (0), and report as "transient_MB" the most memory they held
// above the settled size (VmHWM after the peak is reset, less the larger resident size
// of before and after a save, or the size after a load), beside "layer_MB", one layer's record; a
// load also its "faults" (minor page faults) and "settled_MB" (what it adds to the resident size). Empty
// documents of 800 x 600 and 4000 x 3000 are opened beside each other.
//
//   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_BENCH=ON
//   cmake --build build/bench --target document_bench && build/bench/bench/document_bench

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "Fennik/App/CApp.h"
#include "Fennik/Files/fCMemFile.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "painting/cells/CPaintCellMap.h"
#include "painting/cells/CPaintCellNav.h"
#include "painting/cells/CPaintCellTilePool.h"
#include "painting/document/PaintingDocument.h"
#include "panes/CVL2Progress.h"
#include "platform/ImageCodecsReference.h"
#include "platform/LargeMemory.h"
#include "tests/Fennik/App/AppTestSupport.h"
#include "tests/painting/DocumentTestSupport.h"
#include "tests/support/TempFolder.h"

namespace {

// VELMORA_DOCUMENT_BENCH_SIZE=WxH paints a smaller document, for runs under callgrind.
int32_t BenchSide(int32_t index, int32_t fallback)
{
    const char* text = std::getenv("VELMORA_DOCUMENT_BENCH_SIZE");
    int32_t sides[2] = {0, 0};
    if (!text || std::sscanf(text, "%dx%d", &sides[0], &sides[1]) != 2 || sides[0] < 16 || sides[1] < 16 ||
        sides[0] > 20000 || sides[1] > 20000)
        return fallback;
    return sides[index];
}

const int32_t kWidth = BenchSide(0, 4000);
const int32_t kHeight = BenchSide(1, 3000);
constexpr int32_t kLayers = 5;

TempFolder gFolder;
// The saves' thumbnails go to a cache of the run's own.
ScopedEnvironment gCacheHome("XDG_CACHE_HOME", (gFolder / "cache").string());

// Painting-like cells: soft discs of paint on a grid that each layer shifts, with
// thickness and shine where the paint lies, empty elsewhere.
void PaintCells(CLayer& layer, int32_t shift)
{
    CPaintCellNav nav(layer.GetCellMap());
    uint64_t seed = 11 + uint64_t(shift);
    for (int32_t y = 0; y < kHeight; ++y) {
        nav.MoveTo(0, y);
        for (int32_t x = 0; x < kWidth; ++x) {
            const int32_t dx = ((x + shift) & 255) - 128, dy = ((y + shift * 3) & 255) - 128;
            const int32_t edge = (9000 + 600 - (dx * dx + dy * dy)) * 255 / 1200;
            const uint32_t alpha = uint32_t(std::clamp(edge, 0, 255));
            CPaintCell cell{};
            if (alpha) {
                cell.colour = (alpha << 24) | (0x203040u * uint32_t(shift + 1) + (Next(seed) & 0x070707u));
                cell.thickness = uint16_t(alpha * 40);
                cell.shine = uint8_t(alpha / 2);
            }
            nav.SetCell(&cell);
        }
    }
}

doctest::FakeController& Painting()
{
    static doctest::FakeController* controller = [] {
        auto* made = new doctest::FakeController;
        made->NewPainting(kWidth, kHeight);
        CLayerManager& layers = *made->canvas.GetLayerManager();
        for (int32_t i = 1; i < kLayers; ++i)
            layers.InsertEntry(i, kLayerKindPaint);
        for (int32_t i = 0; i < kLayers; ++i)
            PaintCells(*static_cast<CLayer*>(layers.GetLayer(i)), i * 37);
        made->canvas.HandleMessage(kMsgRenderCanvas, nullptr, 1, 1);
        return made;
    }();
    return *controller;
}

// The layers' colours as pictures, for the PNG files.
std::vector<CImage*>& LayerPictures()
{
    static std::vector<CImage*> pictures = [] {
        std::vector<CImage*> made;
        CLayerManager& layers = *Painting().canvas.GetLayerManager();
        for (int32_t i = 0; i < kLayers; ++i) {
            CImage* image = new CImage;
            image->Create(kWidth, kHeight);
            CImNav out(image);
            CPaintCellNav nav(static_cast<CLayer*>(layers.GetLayer(i))->GetCellMap());
            for (int32_t y = 0; y < kHeight; ++y) {
                nav.MoveTo(0, y);
                for (int32_t x = 0; x < kWidth; ++x) {
                    const CPaintCell* cell = nav.NextCell(1);
                    out.Row(y)[x] = cell ? CPixel(uint32_t(cell->colour)) : CPixel(0u);
                }
            }
            made.push_back(image);
        }
        return made;
    }();
    return pictures;
}

CProjectInfo Project()
{
    CProjectInfo project;
    project.name = u"Bench";
    project.filePath = PathText(gFolder / "bench.velmora");
    return project;
}

// The process's minor page faults so far: first touches of fresh memory.
int64_t MinorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return int64_t(usage.ru_minflt);
}

void ResetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

void SetLayerCounter(benchmark::State& state)
{
    state.counters["layer_MB"] =
        double(std::filesystem::file_size(gFolder / "bench.velmora")) / kLayers / (1024.0 * 1024.0);
}

void BM_DocumentSave_Ours(benchmark::State& state)
{
    ScopedThreadLimit threads(int32_t(state.range(0)));
    doctest::FakeController& controller = Painting();
    const CProjectInfo project = Project();
    int64_t transientKB = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ResetPeak();
        const int64_t before = StatusKB("VmRSS");
        state.ResumeTiming();
        if (SaveDocument(controller, project) != kNoErr)
            state.SkipWithError("save failed");
        state.PauseTiming();
        // The settled size is the larger of the sizes before and after: buffers a save
        // fills for good (the renderer's, on its first read) are not transient.
        transientKB = std::max(transientKB, StatusKB("VmHWM") - std::max(before, StatusKB("VmRSS")));
        state.ResumeTiming();
    }
    state.counters["bytes"] = double(std::filesystem::file_size(gFolder / "bench.velmora"));
    state.counters["transient_MB"] = double(transientKB) / 1024.0;
    SetLayerCounter(state);
}

std::vector<char> SavedBytes()
{
    if (!std::filesystem::exists(gFolder / "bench.velmora"))
        SaveDocument(Painting(), Project());
    std::ifstream in(gFolder / "bench.velmora", std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The peer of the save: the same bytes written and flushed to disk in one call.
void BM_DocumentBytes_WriteFsync(benchmark::State& state)
{
    const std::vector<char> bytes = SavedBytes();
    const std::filesystem::path path = gFolder / "plain.bytes";
    for (auto _ : state) {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const bool written =
            fd >= 0 && write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size()) && fsync(fd) == 0;
        if (fd >= 0)
            close(fd);
        if (!written)
            state.SkipWithError("write failed");
    }
    state.counters["bytes"] = double(bytes.size());
}

// The peer of the load: the document's file read into memory.
void BM_DocumentBytes_Read(benchmark::State& state)
{
    SavedBytes();
    const std::filesystem::path path = gFolder / "bench.velmora";
    std::vector<char> buffer(std::filesystem::file_size(path));
    for (auto _ : state) {
        const int fd = open(path.c_str(), O_RDONLY);
        const bool read = fd >= 0 && ::read(fd, buffer.data(), buffer.size()) == ssize_t(buffer.size());
        if (fd >= 0)
            close(fd);
        if (!read)
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(buffer.data());
    }
}

// The tile memory of each paint layer of the document once loaded: its tiles' bytes.
const std::vector<size_t>& LoadedTileBytes()
{
    static const std::vector<size_t> bytes = [] {
        std::vector<size_t> made;
        SavedBytes();
        doctest::FakeController loaded;
        if (LoadDocument(loaded, Project()) != kNoErr)
            return made;
        CLayerManager& layers = *loaded.canvas.GetLayerManager();
        for (int32_t i = 0; i < layers.GetLayerCount(); ++i) {
            CLayerBase* layer = layers.GetLayer(i);
            if (layer->GetKind() != kLayerKindPaint)
                continue;
            CPaintCellMap& cells = *static_cast<CLayer*>(layer)->GetCellMap();
            size_t tiles = 0;
            for (int32_t slot = 0; slot < cells.GetTileCount(); ++slot)
                tiles += cells.PeekTile(slot) ? 1 : 0;
            made.push_back(tiles * CPaintCellMap::kTileSize * size_t(CPaintCellMap::kTileRowBytes));
        }
        return made;
    }();
    return bytes;
}

// The floor of the load: the file read as BM_DocumentBytes_Read reads it, and the
// tile memory a loaded document holds freshly mapped as the tile slabs are (huge
// pages asked for) and touched once a page. On all cores the pages are touched on
// the workers while the caller reads: the job's first item is the read, the rest
// are huge pages to touch. With fill every byte is written once as well (memset),
// as a load writes every cell of its tiles after the kernel has cleared them.
void ReadAndTouch(benchmark::State& state, bool fill)
{
    ScopedThreadLimit threads(int32_t(state.range(0)));
    SavedBytes();
    const std::vector<size_t>& layers = LoadedTileBytes();
    if (layers.empty()) {
        state.SkipWithError("load failed");
        return;
    }
    const std::filesystem::path path = gFolder / "bench.velmora";
    std::vector<char> buffer(std::filesystem::file_size(path));
    struct sChunk
    {
        uint8_t* bytes;
        size_t size;
    };
    std::vector<uint8_t*> mapped(layers.size());
    std::vector<sChunk> chunks;
    int64_t touchedKB = 0;
    // The memory touched once untimed, as the load warms up.
    for (size_t bytes : layers)
        if (void* memory = platform::MapLargeMemory(bytes)) {
            for (size_t at = 0; at < bytes; at += 4096)
                static_cast<volatile uint8_t*>(memory)[at] = 1;
            platform::UnmapLargeMemory(memory, bytes);
        }
    for (auto _ : state) {
        state.PauseTiming();
        chunks.clear();
        for (size_t i = 0; i < layers.size(); ++i) {
            mapped[i] = static_cast<uint8_t*>(platform::MapLargeMemory(layers[i]));
            for (size_t at = 0; mapped[i] && at < layers[i]; at += platform::kHugePageBytes)
                chunks.push_back({mapped[i] + at, std::min(platform::kHugePageBytes, layers[i] - at)});
        }
        const int64_t before = StatusKB("VmRSS");
        state.ResumeTiming();
        std::atomic<bool> read{false};
        ParallelRows(int32_t(chunks.size()) + 1, [&](int32_t begin, int32_t end) {
            if (begin == 0) {
                const int fd = open(path.c_str(), O_RDONLY);
                read = fd >= 0 && ::read(fd, buffer.data(), buffer.size()) == ssize_t(buffer.size());
                if (fd >= 0)
                    close(fd);
                ++begin;
            }
            for (int32_t i = begin; i < end; ++i) {
                const sChunk& chunk = chunks[size_t(i - 1)];
                if (fill) {
                    std::memset(chunk.bytes, 1, chunk.size);
                    continue;
                }
                for (size_t at = 0; at < chunk.size; at += 4096)
                    static_cast<volatile uint8_t*>(chunk.bytes)[at] = 1;
            }
        });
        benchmark::DoNotOptimize(buffer.data());
        state.PauseTiming();
        touchedKB = std::max(touchedKB, StatusKB("VmRSS") - before);
        for (size_t i = 0; i < layers.size(); ++i)
            platform::UnmapLargeMemory(mapped[i], layers[i]);
        if (!read.load() || chunks.empty())
            state.SkipWithError("read or map failed");
        state.ResumeTiming();
    }
    size_t total = 0;
    for (size_t bytes : layers)
        total += bytes;
    state.counters["tile_MB"] = double(total) / (1024.0 * 1024.0);
    state.counters["settled_MB"] = double(touchedKB) / 1024.0;
}

void BM_DocumentBytes_ReadAndTouch(benchmark::State& state)
{
    ReadAndTouch(state, false);
}

void BM_DocumentBytes_ReadAndFill(benchmark::State& state)
{
    ReadAndTouch(state, true);
}

// Opening an empty painting of the argument's size, saved once beforehand.
void BM_DocumentLoad_Empty(benchmark::State& state)
{
    const int32_t width = int32_t(state.range(0)), height = int32_t(state.range(1));
    CProjectInfo project;
    project.name = u"Empty";
    project.filePath = PathText(gFolder / ("empty" + std::to_string(width) + ".velmora"));
    {
        doctest::FakeController empty;
        if (empty.NewPainting(width, height) || SaveDocument(empty, project) != kNoErr) {
            state.SkipWithError("save failed");
            return;
        }
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto* controller = new doctest::FakeController;
        state.ResumeTiming();
        if (LoadDocument(*controller, project) != kNoErr)
            state.SkipWithError("load failed");
        state.PauseTiming();
        delete controller;
        state.ResumeTiming();
    }
}

// The same document into memory: the writer's own time, without the disk.
void BM_DocumentWrite_OursToMemory(benchmark::State& state)
{
    doctest::FakeController& controller = Painting();
    sDocumentCanvas view;
    DescribeCanvas(controller.canvas, view);
    fCMemFile memory;
    for (auto _ : state) {
        memory.Empty();
        if (WriteDocument(controller, view, memory, nullptr, nullptr) != kNoErr)
            state.SkipWithError("write failed");
    }
    state.counters["bytes"] = double(memory.GetSize());
}

// An application with the program's built resources and the progress pane on its
// message hub, in a window root of its own; the platform's event loop is real (no
// display: Qt's offscreen platform).
class ListeningApp : public CApp
{
public:
    ListeningApp()
    {
        mContentsPath = fCString(VELMORA_BUILT_DATA "/");
        SetStringFileName(fCString(u"Languages:EN:system.fsf"));
        loaded = LoadResourceFiles();
        root.SetSize(1024, 768, 0);
        if (loaded == kNoErr)
            loaded = pane.CreateRootWidget(&root, nullptr);
    }

    error loaded = kNoErr;
    CBackdrop root;
    CVL2Progress pane;
};

void BM_DocumentSave_OursProgressListening(benchmark::State& state)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static PlatformApp platformApp;
    static ListeningApp app;
    if (app.loaded != kNoErr) {
        state.SkipWithError("the progress pane could not be made");
        return;
    }
    doctest::FakeController& controller = Painting();
    const CProjectInfo project = Project();
    for (auto _ : state) {
        if (SaveDocument(controller, project) != kNoErr)
            state.SkipWithError("save failed");
    }
    state.counters["shown"] = app.pane.GetShownFraction();
}

// fresh empties the store of spare tile slabs before each load, so that every tile
// of the load is fresh memory, as the floor's are; without it the load takes the
// slabs the document before it left there, as a painting opened after another does.
void LoadOurs(benchmark::State& state, bool fresh)
{
    ScopedThreadLimit threads(int32_t(state.range(0)));
    doctest::FakeController& source = Painting();
    const CProjectInfo project = Project();
    if (!std::filesystem::exists(gFolder / "bench.velmora") && SaveDocument(source, project) != kNoErr)
        state.SkipWithError("save failed");
    // One load beforehand, untimed: the first touch of memory this VM's host took
    // back costs several times that of memory freed a moment ago, and would fall on
    // whichever bench runs first (the floor warms up the same way).
    {
        doctest::FakeController warm;
        LoadDocument(warm, project);
    }
    int64_t transientKB = 0, faults = 0, settledKB = 0;
    for (auto _ : state) {
        // A fresh controller each time: the settled size is that of one loaded document.
        state.PauseTiming();
        auto* controller = new doctest::FakeController;
        if (fresh)
            CPaintCellTilePool::FreeSpareSlabs();
        ResetPeak();
        const int64_t faultsBefore = MinorFaults(), before = StatusKB("VmRSS");
        state.ResumeTiming();
        if (LoadDocument(*controller, project) != kNoErr)
            state.SkipWithError("load failed");
        state.PauseTiming();
        faults += MinorFaults() - faultsBefore;
        settledKB = std::max(settledKB, StatusKB("VmRSS") - before);
        transientKB = std::max(transientKB, StatusKB("VmHWM") - StatusKB("VmRSS"));
        delete controller;
        state.ResumeTiming();
    }
    state.counters["transient_MB"] = double(transientKB) / 1024.0;
    // What a load adds to the resident size (less any spare slabs it took), and the
    // minor faults of one load.
    state.counters["settled_MB"] = double(settledKB) / 1024.0;
    state.counters["faults"] = double(faults) / double(state.iterations());
    SetLayerCounter(state);
    // The controller leaves; the document target goes back to the painting's.
}

void BM_DocumentLoad_Ours(benchmark::State& state)
{
    LoadOurs(state, false);
}

void BM_DocumentLoad_OursFreshMemory(benchmark::State& state)
{
    LoadOurs(state, true);
}

void BM_DocumentSave_LayersAsPngLibpng(benchmark::State& state)
{
    std::vector<CImage*>& pictures = LayerPictures();
    std::vector<uint8_t> out;
    double bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (int32_t i = 0; i < kLayers; ++i) {
            CImNav nav(pictures[size_t(i)]);
            out.clear();
            if (!platform::EncodePngWithSetting(nav.mBase, nav.mWidth, nav.mHeight, nav.mRowBytes, true, -1,
                                                0, -1, out)) {
                state.SkipWithError("encode failed");
                break;
            }
            const std::filesystem::path path = gFolder / ("layer" + std::to_string(i) + ".png");
            const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const bool written =
                fd >= 0 && write(fd, out.data(), out.size()) == ssize_t(out.size()) && fsync(fd) == 0;
            if (fd >= 0)
                close(fd);
            if (!written)
                state.SkipWithError("write failed");
            bytes += double(out.size());
        }
    }
    state.counters["bytes"] = bytes;
}

} // namespace

BENCHMARK(BM_DocumentSave_Ours)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_DocumentBytes_WriteFsync)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_DocumentSave_OursProgressListening)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_DocumentWrite_OursToMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_DocumentLoad_Ours)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_DocumentLoad_OursFreshMemory)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_DocumentBytes_ReadAndTouch)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_DocumentBytes_ReadAndFill)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_DocumentBytes_Read)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_DocumentLoad_Empty)
    ->Args({800, 600})
    ->Args({4000, 3000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_DocumentSave_LayersAsPngLibpng)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

int main(int argc, char** argv)
{
    return RunBenchmarksWithRatios(
        argc, argv,
        {{"BM_DocumentSave_Ours/1/iterations:3", "BM_DocumentBytes_WriteFsync/iterations:3"},
         {"BM_DocumentSave_Ours/0/iterations:3", "BM_DocumentBytes_WriteFsync/iterations:3"},
         {"BM_DocumentSave_Ours/0/iterations:3", "BM_DocumentSave_LayersAsPngLibpng/iterations:2"},
         {"BM_DocumentLoad_Ours/1/iterations:3", "BM_DocumentBytes_Read/iterations:3"},
         {"BM_DocumentLoad_Ours/0/iterations:3", "BM_DocumentBytes_Read/iterations:3"},
         {"BM_DocumentLoad_Ours/1/iterations:3", "BM_DocumentBytes_ReadAndTouch/1/iterations:3"},
         {"BM_DocumentLoad_Ours/0/iterations:3", "BM_DocumentBytes_ReadAndTouch/0/iterations:3"},
         {"BM_DocumentLoad_OursFreshMemory/1/iterations:3", "BM_DocumentBytes_ReadAndTouch/1/iterations:3"},
         {"BM_DocumentLoad_OursFreshMemory/0/iterations:3", "BM_DocumentBytes_ReadAndTouch/0/iterations:3"},
         {"BM_DocumentLoad_OursFreshMemory/1/iterations:3", "BM_DocumentBytes_ReadAndFill/1/iterations:3"},
         {"BM_DocumentLoad_OursFreshMemory/0/iterations:3", "BM_DocumentBytes_ReadAndFill/0/iterations:3"},
         {"BM_DocumentLoad_Empty/4000/3000/iterations:3", "BM_DocumentLoad_Empty/800/600/iterations:3"},
         {"BM_DocumentSave_OursProgressListening/iterations:3", "BM_DocumentSave_Ours/0/iterations:3"}});
}
