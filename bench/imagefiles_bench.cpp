// Loading and saving a 4000 x 3000 picture as a Photoshop document and as PNG, ours
// (through files on disk, in this process) beside ImageMagick's convert doing the
// same in a process of its own, so its figures include starting that process.
//
//   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_BENCH=ON
//   cmake --build build/bench --target imagefiles_bench && build/bench/bench/imagefiles_bench

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "Fennik/Files/fCFRef.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Images/ImageFiles.h"
#include "platform/FileManager.h"

namespace {

constexpr int32_t kWidth = 4000;
constexpr int32_t kHeight = 3000;

// A painting-like picture: smooth gradients with grain, flat areas and a transparent margin.
CImage& Painting()
{
    static CImage* image = [] {
        auto* made = new CImage(kWidth, kHeight);
        CImNav nav(made);
        std::mt19937 random(1);
        for (int32_t y = 0; y < kHeight; ++y) {
            CPixel* row = nav.Row(y);
            for (int32_t x = 0; x < kWidth; ++x) {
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
    BenchFolder()
    {
        std::random_device random;
        mPath =
            std::filesystem::temp_directory_path() / ("velmora-imagefiles-bench-" + std::to_string(random()));
        std::filesystem::create_directories(mPath);
    }
    ~BenchFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(mPath, ec);
    }
    std::string File(const char* name) const { return (mPath / name).string(); }

private:
    std::filesystem::path mPath;
};

BenchFolder gFolder;

fCString Text(const std::string& path)
{
    return fCString(platform::PathFromBytes(path).c_str());
}

// The picture in the given format, written by us for the loaders to read.
std::string WriteSample(const char16_t* format, const char* name)
{
    const std::string path = gFolder.File(name);
    if (SaveImage(Text(path), &Painting(), fCString(format), &gImageSaveSettings) != 0)
        std::abort();
    return path;
}

const std::string& SamplePsd()
{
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
    static std::string path = [] {
        std::string made = gFolder.File("painting.rgba");
        std::ofstream out(made, std::ios::binary);
        CImNav nav(&Painting());
        std::vector<char> row(size_t(kWidth) * 4);
        for (int32_t y = 0; y < kHeight; ++y) {
            for (int32_t x = 0; x < kWidth; ++x) {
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

void RunConvert(benchmark::State& state, const std::string& arguments)
{
    static const bool present = std::system("convert -version > /dev/null 2>&1") == 0;
    if (!present) {
        state.SkipWithError("ImageMagick's convert is not installed (scripts/setup installs it)");
        return;
    }
    const std::string command = "convert " + arguments + " > /dev/null 2>&1";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError(("convert failed: " + command).c_str());
            return;
        }
    }
}

void Load(benchmark::State& state, const std::string& file)
{
    const fCFRef path(Text(file));
    CImage image;
    for (auto _ : state) {
        if (LoadImage(path, &image) != 0)
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(image.GetWidth());
    }
}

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
    RunConvert(state, "'" + SamplePsd() + "[0]' null:");
}

void BM_PsdSave_Ours(benchmark::State& state)
{
    Save(state, u"PSD", "ours.psd");
}

void BM_PsdSave_ImageMagick(benchmark::State& state)
{
    RunConvert(state, "-size 4000x3000 -depth 8 'rgba:" + RawFile() + "' -compress RLE '" +
                          gFolder.File("im.psd") + "'");
}

void BM_PngLoad_Ours(benchmark::State& state)
{
    Load(state, SamplePng());
}

void BM_PngLoad_ImageMagick(benchmark::State& state)
{
    RunConvert(state, "'" + SamplePng() + "' null:");
}

void BM_PngSave_Ours(benchmark::State& state)
{
    Save(state, u"PNG", "ours.png");
}

void BM_PngSave_ImageMagick(benchmark::State& state)
{
    RunConvert(state, "-size 4000x3000 -depth 8 'rgba:" + RawFile() + "' '" + gFolder.File("im.png") + "'");
}

} // namespace

BENCHMARK(BM_PsdLoad_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PsdLoad_ImageMagick)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PsdSave_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PsdSave_ImageMagick)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PngLoad_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PngLoad_ImageMagick)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PngSave_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PngSave_ImageMagick)->Unit(benchmark::kMillisecond)->UseRealTime();
