// The stencil coverage rasteriser beside cairo: a ruler 1000 canvas units long at
// scale 4 (4000 × 260) in the middle of an 8000 × 6000 mask, at 200 angles, drawn by
// RasteriseTurnedRect (what CFrisketWidget::RasteriseMask runs) and filled as the same
// turned rectangle by cairo's anti-aliased fill into an A8 surface. Each draw first
// clears the shape's bounding rows in both, so both pay the same clearing.
// The largest byte difference between the two masks over all angles is printed.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>
#include <cairo.h>

#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "bench/BenchSupport.h"
#include "stencils/CFrisketWidget.h"

namespace {

constexpr int32_t kWidth = 8000;
constexpr int32_t kHeight = 6000;
constexpr int32_t kAngles = 200;
constexpr float kLength = 1000.0f * 4.0f;
constexpr float kThickness = 65.0f * 4.0f;
const fCRPoint kCentre(4000.0f, 3000.0f);
constexpr float kTwoPi = 6.2831855f;

float Turns(int32_t i)
{
    return float(i) / float(kAngles);
}

// The rows the shape can touch, with a margin.
void ClearRows(uint8_t* base, int32_t stride)
{
    const int32_t half = int32_t(std::ceil(std::hypot(kLength, kThickness) / 2.0f)) + 4;
    const int32_t top = std::max(0, int32_t(kCentre.y) - half),
                  bottom = std::min(kHeight, int32_t(kCentre.y) + half);
    std::memset(base + ptrdiff_t(top) * stride, 0, size_t(bottom - top) * size_t(stride));
}

void RasteriseOurs(CImage8& mask, int32_t i)
{
    fCRect area(0, 0, kWidth, kHeight);
    RasteriseTurnedRect(&mask, area, kCentre, kLength, kThickness, Turns(i));
}

void FillCairo(cairo_t* cr, int32_t i)
{
    cairo_save(cr);
    cairo_translate(cr, kCentre.x, kCentre.y);
    cairo_rotate(cr, double(Turns(i) * kTwoPi));
    cairo_rectangle(cr, -kLength / 2.0, -kThickness / 2.0, kLength, kThickness);
    cairo_fill(cr);
    cairo_restore(cr);
}

void Ours_RasteriseMask(benchmark::State& state)
{
    CImage8 mask(kWidth, kHeight);
    CImNav8 nav(&mask);
    for (auto _ : state) {
        for (int32_t i = 0; i < kAngles; ++i) {
            ClearRows(nav.RowAddress(0), nav.mRowBytes);
            RasteriseOurs(mask, i);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kAngles);
}

void Cairo_FillA8(benchmark::State& state)
{
    const int32_t stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, kWidth);
    std::vector<uint8_t> pixels(size_t(stride) * kHeight, 0);
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(pixels.data(), CAIRO_FORMAT_A8, kWidth, kHeight, stride);
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    for (auto _ : state) {
        for (int32_t i = 0; i < kAngles; ++i) {
            cairo_surface_flush(surface);
            ClearRows(pixels.data(), stride);
            cairo_surface_mark_dirty(surface);
            FillCairo(cr, i);
        }
        cairo_surface_flush(surface);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kAngles);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

// The largest difference between the two masks, over every angle.
void PrintLargestDifference()
{
    CImage8 mask(kWidth, kHeight);
    CImNav8 nav(&mask);
    const int32_t stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, kWidth);
    std::vector<uint8_t> pixels(size_t(stride) * kHeight, 0);
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(pixels.data(), CAIRO_FORMAT_A8, kWidth, kHeight, stride);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    int32_t largest = 0;
    int64_t over8 = 0;
    for (int32_t i = 0; i < kAngles; ++i) {
        ClearRows(nav.RowAddress(0), nav.mRowBytes);
        RasteriseOurs(mask, i);
        cairo_surface_flush(surface);
        ClearRows(pixels.data(), stride);
        cairo_surface_mark_dirty(surface);
        FillCairo(cr, i);
        cairo_surface_flush(surface);
        for (int32_t y = 0; y < kHeight; ++y) {
            const uint8_t* a = nav.Row(y);
            const uint8_t* b = pixels.data() + ptrdiff_t(y) * stride;
            for (int32_t x = 0; x < kWidth; ++x) {
                const int32_t d = std::abs(int32_t(a[x]) - int32_t(b[x]));
                largest = std::max(largest, d);
                over8 += d > 8;
            }
        }
    }
    std::printf(
        "largest byte difference against cairo over %d angles: %d (%lld bytes differ by more than 8)\n",
        kAngles, largest, static_cast<long long>(over8));
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

} // namespace

BENCHMARK(Ours_RasteriseMask)->Unit(benchmark::kMillisecond);
BENCHMARK(Cairo_FillA8)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    PrintLargestDifference();
    return RunBenchmarksWithRatios(argc, argv, {{"Ours_RasteriseMask", "Cairo_FillA8"}});
}
