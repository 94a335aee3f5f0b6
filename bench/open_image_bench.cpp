// Opening a picture as a painting, from the file to the painting shown in a
// 1200 x 800 window: the decode with the bounds the shell gives, a new painting of
// the picture's size, the picture made the layer's paint, and the render and fit
// drawn. Beside it, the peer decodes the same file with libpng alone into a reused
// buffer and first touches fresh memory the size of the new layer's cells (ten
// bytes a pixel). The pictures are photograph-like PNGs (smooth colour with a
// little noise, Paeth-filtered) made in a temporary folder at the first run and
// removed at exit: 8000 x 6000 and 20000 x 20000.
//
//   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_BENCH=ON
//   cmake --build build/bench --target open_image_bench
//   taskset -c 0-3 build/bench/bench/open_image_bench --benchmark_repetitions=3

#include <png.h>
#include <sys/mman.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "Fennik/Files/fCFRef.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Images/ImageFiles.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "painting/canvas/CanvasMessages.h"
#include "painting/stack/StackMessages.h"
#include "painting/view/CCanvasView.h"
#include "platform/Alert.h"
#include "tests/painting/DocumentTestSupport.h"

namespace {

namespace fs = std::filesystem;

// Made anew at each call: the folder is removed at exit, after function statics are gone.
fs::path Folder()
{
    return fs::temp_directory_path() / "velmora_open_image_bench";
}

struct sRemoveAtExit
{
    ~sRemoveAtExit()
    {
        std::error_code ignored;
        fs::remove_all(Folder(), ignored);
    }
} gRemoveAtExit;

// A smooth colour field with a little noise, row by row, written fast (zlib level 1)
// but with the Paeth filter photographs are usually stored with.
std::string MakePicture(int32_t width, int32_t height)
{
    fs::create_directories(Folder());
    const fs::path path = Folder() / (std::to_string(width) + "x" + std::to_string(height) + ".png");
    if (fs::exists(path))
        return path.string();
    FILE* file = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        std::fclose(file);
        std::abort();
    }
    png_init_io(png, file);
    png_set_compression_level(png, 1);
    png_set_filter(png, 0, PNG_FILTER_PAETH);
    png_set_IHDR(png, info, uint32_t(width), uint32_t(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> row(size_t(width) * 3);
    uint64_t seed = 11;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t noise = Next(seed);
            const int32_t u = x * 1024 / width, v = y * 1024 / height;
            const int32_t base[3] = {(u * 180 >> 10) + (v * 60 >> 10), 40 + ((u + v) * 90 >> 11),
                                     200 - (v * 150 >> 10)};
            for (int32_t c = 0; c < 3; ++c)
                row[size_t(x) * 3 + size_t(c)] =
                    uint8_t(std::clamp(base[c] + int32_t((noise >> (8 * c)) & 7) - 3, 0, 255));
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return path.string();
}

void Ours_OpenImageAsPainting(benchmark::State& state, int32_t width, int32_t height)
{
    const std::string path = MakePicture(width, height);
    platform::SetAlertHook([](std::u16string_view, std::u16string_view, void*) {}, nullptr);
    auto* root = new CBackdrop;
    root->SetSize(1200, 800, 0);
    root->SetVisible(1, 0);
    fCCmdTarget::SetInterfaceTarget(root);
    auto* viewWidget = new CWidget;
    viewWidget->SetID(5);
    viewWidget->SetVisible(1, 0);
    root->AddChild(viewWidget, 0);
    viewWidget->SetSize(1200, 800, 0);
    auto* controller = new doctest::FakeController;
    CCanvas& canvas = controller->canvas;
    auto* view = new CCanvasView(canvas);
    if (controller->NewPainting(800, 600) != kNoErr || view->AttachView(viewWidget) != kNoErr) {
        state.SkipWithError("no painting");
        return;
    }
    const fCRect all(0, 0, 1200, 800);
    CImage target(1200, 800);
    // The time of each step, in ms, of the last round.
    double steps[4] = {};
    using Clock = std::chrono::steady_clock;
    auto lap = [](Clock::time_point& since) {
        const Clock::time_point now = Clock::now();
        const double ms = std::chrono::duration<double, std::milli>(now - since).count();
        since = now;
        return ms;
    };
    for (auto _ : state) {
        // As the shell opens a picture: bounded decode, new painting, import, render.
        Clock::time_point since = Clock::now();
        {
            CImage image;
            sImageResolution resolution;
            sImageLoadBounds bounds;
            bounds.maxPixels = int64_t(32000) * 32000;
            if (LoadImage(fCFRef(fCString(fs::path(path).u16string().c_str())), &image, &resolution,
                          bounds) != kNoErr) {
                state.SkipWithError("the picture did not load");
                break;
            }
            steps[0] = lap(since);
            if (controller->NewPainting(image.GetWidth(), image.GetHeight()) != kNoErr) {
                state.SkipWithError("no painting");
                break;
            }
            steps[1] = lap(since);
            if (canvas.HandleMessage(kMsgImportImage, nullptr, MessageArg(&image), 1) != kNoErr) {
                state.SkipWithError("the picture was not imported");
                break;
            }
            steps[2] = lap(since);
        }
        canvas.HandleMessage(kMsgRenderCanvas, &canvas, 1, 1);
        canvas.HandleMessage(kMsgFitView, nullptr, 0, 1);
        if (view->DrawView(&target, all) != kNoErr)
            state.SkipWithError("the view was not drawn");
        steps[3] = lap(since);
        state.PauseTiming();
        controller->NewPainting(800, 600);
        state.ResumeTiming();
    }
    state.counters["decode_ms"] = steps[0];
    state.counters["new_ms"] = steps[1];
    state.counters["import_ms"] = steps[2];
    state.counters["show_ms"] = steps[3];
    delete view;
    delete controller;
    fCCmdTarget::SetInterfaceTarget(nullptr);
    delete root;
}

struct sPngMemory
{
    const uint8_t* data;
    size_t size;
    size_t at;
};

void ReadFromMemory(png_structp png, png_bytep out, size_t n)
{
    auto* source = static_cast<sPngMemory*>(png_get_io_ptr(png));
    if (n > source->size - source->at)
        png_error(png, "short");
    std::memcpy(out, source->data + source->at, n);
    source->at += n;
}

// libpng alone: the file read whole, decoded to 32-bit rows in a reused buffer; then
// fresh memory the size of the cells touched once.
void Peer_LibpngAndTouch(benchmark::State& state, int32_t width, int32_t height)
{
    const std::string path = MakePicture(width, height);
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    const size_t cellBytes = size_t(width) * size_t(height) * 10;
    std::vector<uint8_t> bytes;
    for (auto _ : state) {
        {
            FILE* file = std::fopen(path.c_str(), "rb");
            bytes.resize(size_t(fs::file_size(path)));
            if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size())
                state.SkipWithError("short read");
            std::fclose(file);
        }
        sPngMemory source{bytes.data(), bytes.size(), 0};
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        if (setjmp(png_jmpbuf(png))) {
            state.SkipWithError("libpng failed");
            break;
        }
        png_set_read_fn(png, &source, ReadFromMemory);
        png_read_info(png, info);
        png_set_expand(png);
        png_set_bgr(png);
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
        png_read_update_info(png, info);
        for (int32_t y = 0; y < height; ++y)
            png_read_row(png, pixels.data() + size_t(y) * size_t(width) * 4, nullptr);
        png_read_end(png, nullptr);
        png_destroy_read_struct(&png, &info, nullptr);
        void* cells = mmap(nullptr, cellBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        std::memset(cells, 0, cellBytes);
        benchmark::DoNotOptimize(cells);
        munmap(cells, cellBytes);
    }
}

} // namespace

BENCHMARK_CAPTURE(Ours_OpenImageAsPainting, 8000x6000, 8000, 6000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(Peer_LibpngAndTouch, 8000x6000, 8000, 6000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(Ours_OpenImageAsPainting, 20000x20000, 20000, 20000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(Peer_LibpngAndTouch, 20000x20000, 20000, 20000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

int main(int argc, char** argv)
{
    return RunBenchmarksWithRatios(
        argc, argv,
        {{"Ours_OpenImageAsPainting/8000x6000/iterations:1", "Peer_LibpngAndTouch/8000x6000/iterations:1"},
         {"Ours_OpenImageAsPainting/20000x20000/iterations:1",
          "Peer_LibpngAndTouch/20000x20000/iterations:1"}});
}
