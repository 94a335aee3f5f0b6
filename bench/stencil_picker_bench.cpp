// The stencil picker's thumbnails: a folder of 500 JPEG pictures of 2000 x 2000 made
// into 64 x 64 thumbnails the way the picker's entries make them (the codec decodes
// a reduced picture, then a smooth scale fits the box), beside Qt's QImageReader
// with a scaled size decoding the same files (a bench-only use of Qt).
//
//   cmake -S . -B build/rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_BENCH=ON
//   cmake --build build/rel --target stencil_picker_bench && build/rel/bench/stencil_picker_bench

#include <benchmark/benchmark.h>

#include <QImage>
#include <QImageReader>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Fennik/Files/fCFRef.h"
#include "Fennik/Images/CImage.h"
#include "panes/CVL3FrisketPicker.h"
#include "platform/ImageCodecs.h"

namespace fs = std::filesystem;

namespace {

constexpr int32_t kSide = 2000;
constexpr int32_t kFiles = 500;
constexpr int32_t kBox = 64;

// A folder of the pictures: one smooth grey shape with grain, written once and
// copied under 500 names.
const std::vector<fs::path>& Files()
{
    static std::vector<fs::path> files = [] {
        const fs::path folder = fs::temp_directory_path() / "velmora_stencil_picker_bench";
        fs::create_directories(folder);
        std::vector<fs::path> made;
        const fs::path first = folder / "s0.jpg";
        if (!fs::exists(first)) {
            std::vector<uint8_t> grey(size_t(kSide) * kSide);
            for (int32_t y = 0; y < kSide; ++y)
                for (int32_t x = 0; x < kSide; ++x) {
                    const int32_t dx = x - kSide / 2, dy = y - kSide / 2;
                    grey[size_t(y) * kSide + x] = uint8_t(
                        dx * dx + dy * dy < 800 * 800 ? 230 - ((x * 7 + y * 13) & 15) : 20 + ((x ^ y) & 7));
                }
            std::vector<uint8_t> bytes;
            platform::EncodeImage(grey.data(), kSide, kSide, kSide, 8, false, "jpeg",
                                  platform::ImageEncodeSettings{}, bytes);
            std::ofstream(first, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
        for (int32_t i = 0; i < kFiles; ++i) {
            const fs::path name = folder / ("s" + std::to_string(i) + ".jpg");
            if (!fs::exists(name))
                fs::copy_file(first, name);
            made.push_back(name);
        }
        return made;
    }();
    return files;
}

void BM_PickerThumbnails(benchmark::State& state)
{
    const auto& files = Files();
    for (auto _ : state) {
        int64_t pixels = 0;
        for (const fs::path& path : files) {
            fCFRef file(fCString(path.u16string().c_str()));
            CImage8* thumb = nullptr;
            if (CVL3FrisketPicker::MakeThumbnail(file, kBox, kBox, thumb) == kNoErr)
                pixels += int64_t(thumb->GetWidth()) * thumb->GetHeight();
            delete thumb;
        }
        benchmark::DoNotOptimize(pixels);
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_PickerThumbnails)->Unit(benchmark::kMillisecond);

void BM_QImageReaderScaled(benchmark::State& state)
{
    const auto& files = Files();
    for (auto _ : state) {
        int64_t pixels = 0;
        for (const fs::path& path : files) {
            QImageReader reader(QString::fromStdString(path.string()));
            reader.setScaledSize(QSize(kBox, kBox));
            const QImage image = reader.read().convertToFormat(QImage::Format_Grayscale8);
            pixels += int64_t(image.width()) * image.height();
        }
        benchmark::DoNotOptimize(pixels);
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_QImageReaderScaled)->Unit(benchmark::kMillisecond);

} // namespace
