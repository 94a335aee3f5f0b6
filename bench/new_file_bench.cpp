// The new-painting dialog's background at each showing: a 1920 x 1080 window picture
// reduced to half its width and a third of its height, blurred at radius 40 and
// scaled up over the window (DrawBlurredBackdrop), beside Qt doing the same with its
// smooth scaling and a separable box blur of the same radius.
#include <benchmark/benchmark.h>

#include <QImage>
#include <algorithm>
#include <cstdint>
#include <vector>

#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "panes/BlurredBackdrop.h"

namespace {

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;

// A window-like picture: bands, a grid and a gradient, so the scaling has work.
void Fill(uint32_t* base, int32_t rowWords)
{
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            const uint32_t r = uint32_t((x * 255) / kWidth);
            const uint32_t g = uint32_t(((x / 40 + y / 40) & 1) ? 200 : 60);
            const uint32_t b = uint32_t((y * 255) / kHeight);
            base[y * rowWords + x] = 0xFF000000u | (r << 16) | (g << 8) | b;
        }
}

void Ours_DrawBlurredBackdrop(benchmark::State& state)
{
    CImage window(kWidth, kHeight);
    CImage target(kWidth, kHeight);
    {
        CImNav nav(&window);
        Fill(reinterpret_cast<uint32_t*>(nav.GetBase()), nav.mRowBytes / 4);
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(DrawBlurredBackdrop(&target, &window));
        benchmark::ClobberMemory();
    }
}

// One pass of a box blur of the radius along rows (horizontal) or columns, by
// running sums, each channel apart.
void BoxPass(QImage& image, int32_t radius, bool horizontal)
{
    const int32_t w = image.width();
    const int32_t h = image.height();
    const int32_t lines = horizontal ? h : w;
    const int32_t length = horizontal ? w : h;
    std::vector<uint32_t> line(static_cast<size_t>(length));
    const int32_t span = 2 * radius + 1;
    for (int32_t l = 0; l < lines; ++l) {
        auto at = [&](int32_t i) -> uint32_t& {
            return horizontal ? reinterpret_cast<uint32_t*>(image.scanLine(l))[i]
                              : reinterpret_cast<uint32_t*>(image.scanLine(i))[l];
        };
        for (int32_t i = 0; i < length; ++i)
            line[size_t(i)] = at(i);
        uint32_t sum[4] = {};
        for (int32_t i = -radius; i <= radius; ++i) {
            const uint32_t p = line[size_t(std::clamp(i, 0, length - 1))];
            for (int c = 0; c < 4; ++c)
                sum[c] += (p >> (8 * c)) & 0xFF;
        }
        for (int32_t i = 0; i < length; ++i) {
            uint32_t out = 0;
            for (int c = 0; c < 4; ++c)
                out |= (sum[c] / uint32_t(span)) << (8 * c);
            at(i) = out;
            const uint32_t leaving = line[size_t(std::clamp(i - radius, 0, length - 1))];
            const uint32_t coming = line[size_t(std::clamp(i + radius + 1, 0, length - 1))];
            for (int c = 0; c < 4; ++c)
                sum[c] += ((coming >> (8 * c)) & 0xFF) - ((leaving >> (8 * c)) & 0xFF);
        }
    }
}

void Qt_SmoothScaleBoxBlur(benchmark::State& state)
{
    QImage window(kWidth, kHeight, QImage::Format_ARGB32);
    Fill(reinterpret_cast<uint32_t*>(window.bits()), int32_t(window.bytesPerLine() / 4));
    for (auto _ : state) {
        QImage small =
            window.scaled(kWidth / 2, kHeight / 3, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        BoxPass(small, 40, true);
        BoxPass(small, 40, false);
        QImage up = small.scaled(kWidth, kHeight, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        benchmark::DoNotOptimize(up.constBits());
        benchmark::ClobberMemory();
    }
}

BENCHMARK(Ours_DrawBlurredBackdrop)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Qt_SmoothScaleBoxBlur)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
