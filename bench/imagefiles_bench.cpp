// Loading and saving a 4000 x 3000 picture as a Photoshop document and as PNG: ours
// beside ImageMagick's convert doing the same in a process of its own (so its figures
// include starting that process), and for PNG beside Qt's QImage reader and writer
// (what the codecs used before) and libpng at its default level, in memory. The PNG
// saves report the file size ("bytes"); the setting sweep is how the writer's zlib
// level and filter were chosen.
//
//   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_BENCH=ON
//   cmake --build build/bench --target imagefiles_bench && build/bench/bench/imagefiles_bench

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "Fennik/Core/CMemBlock.h"
#include "Fennik/Files/fCFRef.h"
#include "Fennik/Files/fCMemFile.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Images/ImageFiles.h"
#include "platform/FileManager.h"
#include "platform/ImageCodecsReference.h"

namespace {

// The ImageMagick commands below spell this size out as 4000x3000, so a change here must be made
// there as well; raw RGBA carries no header that would reveal a mismatch.
constexpr int32_t kWidth = 4000;
constexpr int32_t kHeight = 3000;

// A painting-like picture: smooth gradients with grain, flat areas and a transparent margin.
CImage& Painting()
{
    // Built once, on the first call, and never deleted, so the loaders' samples, the raw file and
    // the savers all come from the same pixels.
    static CImage* image = [] {
        auto* made = new CImage(kWidth, kHeight);
        CImNav nav(made);
        std::mt19937 random(1);
        for (int32_t y = 0; y < kHeight; ++y) {
            CPixel* row = nav.Row(y);
            for (int32_t x = 0; x < kWidth; ++x) {
                // The first 100 rows and columns are transparent. Elsewhere the picture is cut
                // into 128-pixel tiles, and those whose column and row numbers add up to a
                // multiple of 5 are flat: x = 512, y = 128 is tile 4 + 1 = 5, so flat, while x =
                // 640, y = 128 gives 6 and gets the grainy gradient.
                if (y < 100 || x < 100)
                    row[x] = 0;
                else if (((x >> 7) + (y >> 7)) % 5 == 0)
                    row[x] = 0xFF3060A0u;
                else
                    row[x] =
                        MakePixel(255, uint32_t(x >> 4) + (random() & 7), uint32_t(y >> 4) + (random() & 7),
                                  uint32_t((x + y) >> 5) + (random() & 7));
            }
        }
        return made;
    }();
    return *image;
}

// Files of the run in a folder of their own, removed at the end.
class BenchFolder
{
public:
    // The random suffix keeps two runs at the same time out of each other's files. A folder that
    // can't be created throws, and since gFolder is a global this ends the program before main.
    BenchFolder()
    {
        std::random_device random;
        mPath =
            std::filesystem::temp_directory_path() / ("velmora-imagefiles-bench-" + std::to_string(random()));
        std::filesystem::create_directories(mPath);
    }
    ~BenchFolder()
    {
        // The error_code overload reports failure instead of throwing, which a destructor must not
        // do; a failed removal is ignored.
        std::error_code ec;
        std::filesystem::remove_all(mPath, ec);
    }
    std::string File(const char* name) const { return (mPath / name).string(); }

private:
    std::filesystem::path mPath;
};

// Lives in static storage, so the folder exists before the first benchmark asks for a path and
// goes only after main has returned.
BenchFolder gFolder;

// Paths are kept as byte strings for the shell commands and standard streams, and turned into the
// program's string type only where its own loaders and savers are called.
fCString Text(const std::string& path)
{
    return fCString(platform::PathFromBytes(path).c_str());
}

// The picture in the given format, written by us for the loaders to read.
std::string WriteSample(const char16_t* format, const char* name)
{
    const std::string path = gFolder.File(name);
    // SaveImage returns 0 on success. There is no benchmark state here to report a failure to, and
    // without the sample the loaders would have nothing to read, so the run stops.
    if (SaveImage(Text(path), &Painting(), fCString(format), &gImageSaveSettings) != 0)
        std::abort();
    return path;
}

const std::string& SamplePsd()
{
    // Written on first use. Callers ask for the path while preparing their arguments, so writing
    // the sample stays outside the timed loop, and our loader and ImageMagick read the very same
    // file.
    static const std::string path = WriteSample(u"PSD", "sample.psd");
    return path;
}

const std::string& SamplePng()
{
    static const std::string path = WriteSample(u"PNG", "sample.png");
    return path;
}

// The picture as raw RGBA bytes, for ImageMagick to encode.
const std::string& RawFile()
{
    // Written once, then shared by both ImageMagick save benchmarks. The stream closes when the
    // lambda returns, so the file is complete before convert opens it.
    static std::string path = [] {
        std::string made = gFolder.File("painting.rgba");
        std::ofstream out(made, std::ios::binary);
        CImNav nav(&Painting());
        std::vector<char> row(size_t(kWidth) * 4);
        for (int32_t y = 0; y < kHeight; ++y) {
            for (int32_t x = 0; x < kWidth; ++x) {
                // The pixel word has alpha in its top byte, while the file needs red, green, blue,
                // alpha: 0xFF3060A0 is written as 30 60 A0 FF. Shifting, rather than copying the
                // word, gives this order on machines of either byte order.
                const uint32_t p = nav.Row(y)[x];
                row[size_t(x) * 4] = char(p >> 16);
                row[size_t(x) * 4 + 1] = char(p >> 8);
                row[size_t(x) * 4 + 2] = char(p);
                row[size_t(x) * 4 + 3] = char(p >> 24);
            }
            out.write(row.data(), std::streamsize(row.size()));
        }
        return made;
    }();
    return path;
}

// Runs one shell command per iteration, so the shell's start is timed along with convert's.
// Callers put paths in single quotes, which keeps spaces and brackets from the shell; a path must
// not itself contain a single quote.
void RunConvert(benchmark::State& state, const std::string& arguments)
{
    // Checked once per process and before the loop, so the extra start of convert is not timed.
    static const bool present = std::system("convert -version > /dev/null 2>&1") == 0;
    if (!present) {
        state.SkipWithError("ImageMagick's convert is not installed (scripts/setup installs it)");
        return;
    }
    const std::string command = "convert " + arguments + " > /dev/null 2>&1";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            // The command's own output is thrown away, so the message carries the whole command
            // for running it by hand.
            state.SkipWithError(("convert failed: " + command).c_str());
            return;
        }
    }
}

void Load(benchmark::State& state, const std::string& file)
{
    const fCFRef path(Text(file));
    // One image is loaded into again and again, so iterations after the first start from an image
    // that already holds a picture.
    CImage image;
    for (auto _ : state) {
        if (LoadImage(path, &image) != 0)
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(image.GetWidth());
    }
}

// Each iteration writes the same file again. The name passed in must differ from the samples'
// names, or a save would replace the input of the load benchmarks.
void Save(benchmark::State& state, const char16_t* format, const char* name)
{
    const std::string path = gFolder.File(name);
    for (auto _ : state)
        if (SaveImage(Text(path), &Painting(), fCString(format), &gImageSaveSettings) != 0)
            state.SkipWithError("save failed");
}

void BM_PsdLoad_Ours(benchmark::State& state)
{
    Load(state, SamplePsd());
}

void BM_PsdLoad_ImageMagick(benchmark::State& state)
{
    // The [0] picks the first image of the document, which for a PSD is the merged picture, so
    // separate layers aren't decoded as well. Writing to null: discards the result and leaves only
    // the load to be timed.
    RunConvert(state, "'" + SamplePsd() + "[0]' null:");
}

void BM_PsdSave_Ours(benchmark::State& state)
{
    Save(state, u"PSD", "ours.psd");
}

void BM_PsdSave_ImageMagick(benchmark::State& state)
{
    // Raw RGBA has no header, so size and depth must come before the input name for convert to
    // make sense of the bytes.
    RunConvert(state, "-size 4000x3000 -depth 8 'rgba:" + RawFile() + "' -compress RLE '" +
                          gFolder.File("im.psd") + "'");
}

// The sample PNG's bytes, for the loaders that read from memory.
const std::vector<uint8_t>& SamplePngBytes()
{
    static const std::vector<uint8_t> bytes = [] {
        // Binary mode and stream-buffer iterators take each byte as it is; formatted reading would
        // skip those that look like white space.
        std::ifstream in(SamplePng(), std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    return bytes;
}

void BM_PngLoad_Ours(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = SamplePngBytes();
    // The bytes are copied into the block before timing, so the loop measures decoding from memory
    // with no file access, as the QImage benchmark does.
    CMemBlock block(uint32_t(bytes.size()), 0);
    block.CopyFrom(bytes.data(), bytes.size());
    CImage image;
    for (auto _ : state) {
        if (LoadImage(&block, &image) != 0)
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(image.GetWidth());
    }
}

void BM_PngLoad_QImage(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = SamplePngBytes();
    // Declared outside the loop so that the decoder is handed the same vector in each iteration.
    std::vector<uint32_t> pixels;
    int32_t width = 0, height = 0;
    for (auto _ : state) {
        if (!platform::DecodeWithQt(bytes.data(), bytes.size(), pixels, width, height))
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(pixels.data());
    }
}

void BM_PngLoad_ImageMagick(benchmark::State& state)
{
    RunConvert(state, "'" + SamplePng() + "' null:");
}

void BM_PngSave_Ours(benchmark::State& state)
{
    for (auto _ : state) {
        // A new stream for each iteration, so a save never starts on top of the previous one's
        // data.
        fCMemFile stream;
        if (SaveImage(&stream, &Painting(), fCString(u"PNG"), &gImageSaveSettings) != 0)
            state.SkipWithError("save failed");
    }
    // The streams of the loop are gone by now, so the picture is saved once more, untimed, just to
    // learn the file size.
    fCMemFile check;
    SaveImage(&check, &Painting(), fCString(u"PNG"), &gImageSaveSettings);
    state.counters["bytes"] = double(check.GetSize());
}

void BM_PngSave_OursToFile(benchmark::State& state)
{
    Save(state, u"PNG", "ours.png");
}

// Both reference writers take the picture's pixels as they are.
template <typename Encode>
void SaveWith(benchmark::State& state, Encode encode)
{
    // Made before the loop, so building the picture on first use isn't timed.
    CImNav nav(&Painting());
    std::vector<uint8_t> out;
    for (auto _ : state) {
        // Drops the last result but keeps the vector's capacity. The vector lives outside the loop
        // so that the size of the last encoding can be reported afterwards.
        out.clear();
        if (!encode(nav, out))
            state.SkipWithError("save failed");
    }
    state.counters["bytes"] = double(out.size());
}

void BM_PngSave_QImage(benchmark::State& state)
{
    SaveWith(state, [](CImNav& nav, std::vector<uint8_t>& out) {
        return platform::EncodePngWithQt(nav.mBase, nav.mWidth, nav.mHeight, nav.mRowBytes, true, out);
    });
}

void BM_PngSave_LibpngDefault(benchmark::State& state)
{
    // Level -1 is zlib's way of asking for its default level, and a filter mask of 0 leaves the
    // filter to libpng, as the key below says.
    SaveWith(state, [](CImNav& nav, std::vector<uint8_t>& out) {
        return platform::EncodePngWithSetting(nav.mBase, nav.mWidth, nav.mHeight, nav.mRowBytes, true, -1, 0,
                                              -1, out);
    });
}

// Arguments: zlib level, PNG_FILTER_* mask (16 sub, 32 up, 64 average, 128 Paeth, 0
// libpng's adaptive choice) and zlib strategy (0 default, 1 filtered, 2 Huffman only,
// 3 run-length).
void BM_PngSave_Setting(benchmark::State& state)
{
    // The order of the three ranges must match the lists given to ArgsProduct at registration:
    // level, filters, strategy.
    const int level = int(state.range(0));
    const int filters = int(state.range(1));
    const int strategy = int(state.range(2));
    SaveWith(state, [&](CImNav& nav, std::vector<uint8_t>& out) {
        return platform::EncodePngWithSetting(nav.mBase, nav.mWidth, nav.mHeight, nav.mRowBytes, true, level,
                                              filters, strategy, out);
    });
}

void BM_PngSave_ImageMagick(benchmark::State& state)
{
    // convert picks the format from the extension, here PNG. The file has its own name, so it
    // doesn't replace ours.png or the sample.
    RunConvert(state, "-size 4000x3000 -depth 8 'rgba:" + RawFile() + "' '" + gFolder.File("im.png") + "'");
}

} // namespace

// Wall-clock time is needed for a fair comparison: convert works in a child process, whose CPU
// time would not be counted for the benchmark's thread.
BENCHMARK(BM_PsdLoad_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PsdLoad_ImageMagick)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PsdSave_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PsdSave_ImageMagick)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PngLoad_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PngLoad_QImage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PngLoad_ImageMagick)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PngSave_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PngSave_OursToFile)->Unit(benchmark::kMillisecond)->UseRealTime();
// The iteration count is fixed, so the library doesn't repeat the save until its usual minimum
// time is reached; the figure is the mean of two.
BENCHMARK(BM_PngSave_QImage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_PngSave_LibpngDefault)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
// 3 levels by 2 filters by 3 strategies make 18 settings, each saved once.
// BM_PngSave_Setting/6/16/1, for example, is level 6, the sub filter and the filtered strategy.
BENCHMARK(BM_PngSave_Setting)
    ->ArgsProduct({{1, 4, 6}, {16, 32}, {1, 2, 3}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(BM_PngSave_ImageMagick)->Unit(benchmark::kMillisecond)->UseRealTime();
