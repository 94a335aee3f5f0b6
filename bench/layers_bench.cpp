// Layer work that runs per frame or per stroke: compositing a paint layer row by
// row over its paper, shrinking it into the layers panel's preview, and writing
// and reading its document record. Each beside a peer doing comparable work on
// the same pixels: pixman's OVER of a premultiplied image, pixman's scaled
// composite with a box filter, and a plain copy of the cell bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include <pixman.h>

#include "Fennik/Files/fCMemFile.h"
#include "painting/cells/CPaintCellNav.h"
#include "painting/layers/CLayer.h"
#include "painting/layers/LayerBlendKernels.h"

namespace {

// Both sizes are eight times the 128 by 96 preview (1024 / 8 = 128, 768 / 8 = 96). The literal
// sizes and the 8.0 scale in the two shrink benchmarks depend on that, so change them together.
constexpr int32_t kWidth = 1024;
constexpr int32_t kHeight = 768;

// A painted layer: soft bands of colour over most of the canvas, some cells
// left to the paper.
CLayer& PaintedLayer()
{
    // Built on the first call and kept until the process ends. Callers fetch it before their timed
    // loop, so painting is never measured, but they all share this one object and its settings.
    static CLayer* layer = [] {
        CLayer* l = new CLayer;
        l->SetSize(kWidth, kHeight);
        CPaintCellNav nav(l->GetCellMap());
        for (int32_t y = 0; y < kHeight; ++y) {
            nav.MoveTo(0, y);
            for (int32_t x = 0; x < kWidth; ++x) {
                CPaintCell cell{};
                // Bands are 37 cells wide and 29 high, and one in five along each direction stays
                // zero: x = 0, y = 0 gives 0 and is left clear, while x = 37, y = 0 gives 1 and is
                // painted.
                if ((x / 37 + y / 29) % 5 != 0) {
                    // Alpha runs from 128 to 255, so painted cells range from half covering to
                    // opaque.
                    const uint32_t alpha = 128 + ((x + y) & 127);
                    cell.colour =
                        (alpha << 24) | uint32_t((x * 7) & 0xFF) << 16 | uint32_t((y * 3) & 0xFF) << 8 | 0x40;
                    // The product is cut to 16 bits: the last cell, 1023 * 767 = 784641, stores
                    // 63745.
                    cell.thickness = uint16_t(x * y);
                }
                // The navigator is positioned only at each row start, so the loop relies on this
                // call stepping to the next cell. Clear cells must be set too, or the rest of the
                // row would shift left.
                nav.SetCell(&cell);
            }
        }
        return l;
    }();
    return *layer;
}

void LayerCompositeRows(benchmark::State& state)
{
    CLayer& layer = PaintedLayer();
    std::vector<CPixel> row(kWidth);
    for (auto _ : state) {
        for (int32_t y = 0; y < kHeight; ++y) {
            // Compositing changes the row in place, so white paper is laid again before each one.
            // This fill is inside the timing, as is the fill of the whole target on the pixman
            // side.
            std::fill(row.begin(), row.end(), CPixel(0xFFFFFFFFu));
            layer.CompositeRow(1.0f, 0, y, row.data());
        }
        benchmark::DoNotOptimize(row.data());
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void PixmanOverRows(benchmark::State& state)
{
    std::vector<uint32_t> source(size_t(kWidth) * kHeight), target(size_t(kWidth) * kHeight);
    CPaintCellNav nav(PaintedLayer().GetCellMap());
    for (int32_t y = 0; y < kHeight; ++y) {
        nav.MoveTo(0, y);
        for (int32_t x = 0; x < kWidth; ++x) {
            // A null cell counts as fully transparent.
            const CPaintCell* cell = nav.NextCell(1);
            const uint32_t c = cell ? uint32_t(cell->colour) : 0;
            const uint32_t a = c >> 24;
            // Scales a channel by alpha, rounding to nearest: 200 at alpha 128 gives (25600 + 127)
            // / 255 = 100. The pixman format used below expects premultiplied colour.
            auto pre = [a](uint32_t v) { return (v * a + 127) / 255; };
            source[size_t(y) * kWidth + size_t(x)] =
                a << 24 | pre((c >> 16) & 0xFF) << 16 | pre((c >> 8) & 0xFF) << 8 | pre(c & 0xFF);
        }
    }
    // The image uses the vector's memory directly, so the vectors must outlive it and must not be
    // resized. The last argument is the row stride in bytes.
    pixman_image_t* src =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, source.data(), kWidth * 4);
    pixman_image_t* dst =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, target.data(), kWidth * 4);
    for (auto _ : state) {
        std::fill(target.begin(), target.end(), 0xFFFFFFFFu);
        pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
        benchmark::DoNotOptimize(target.data());
    }
    pixman_image_unref(src);
    pixman_image_unref(dst);
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void LayerPreviewShrink(benchmark::State& state)
{
    CLayer& layer = PaintedLayer();
    // This sets the preview size on the shared layer, and it stays set after this benchmark.
    layer.SetImageSize(128, 96);
    for (auto _ : state)
        benchmark::DoNotOptimize(layer.RenderImageAll(float(kWidth), float(kHeight)));
    // Counts source pixels rather than the 12288 preview pixels, as the pixman shrink does, so the
    // two rates compare.
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void PixmanBoxShrink(benchmark::State& state)
{
    std::vector<uint32_t> source(size_t(kWidth) * kHeight, 0x80406080u), target(128 * 96);
    pixman_image_t* src =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, source.data(), kWidth * 4);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, 128, 96, target.data(), 128 * 4);
    pixman_transform_t scale;
    // The transform maps target coordinates to source ones, so a factor of 8 shrinks: target x =
    // 16 samples around source x = 128.
    pixman_transform_init_scale(&scale, pixman_double_to_fixed(8.0), pixman_double_to_fixed(8.0));
    pixman_image_set_transform(src, &scale);
    int params = 0;
    // The call allocates the filter table and writes its length to params, which the next call
    // needs.
    pixman_fixed_t* filter = pixman_filter_create_separable_convolution(
        &params, pixman_double_to_fixed(8.0), pixman_double_to_fixed(8.0), PIXMAN_KERNEL_BOX,
        PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX, 1, 1);
    pixman_image_set_filter(src, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, filter, params);
    // pixman keeps its own copy of the table, so it can be released before compositing starts.
    free(filter);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, 128, 96);
        benchmark::DoNotOptimize(target.data());
    }
    pixman_image_unref(src);
    pixman_image_unref(dst);
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void LayerRecordWrite(benchmark::State& state)
{
    CLayer& layer = PaintedLayer();
    fCMemFile stream;
    for (auto _ : state) {
        // Each pass writes from the start again, otherwise the records would pile up in the
        // stream.
        stream.Rewind();
        benchmark::DoNotOptimize(layer.WriteRecord(&stream));
    }
    // The rate is based on the plain size of all cells, not on the length of the record, so it
    // lines up with the read and the plain copy.
    state.SetBytesProcessed(state.iterations() * int64_t(kWidth) * kHeight * int64_t(sizeof(CPaintCell)));
}

void LayerRecordRead(benchmark::State& state)
{
    fCMemFile stream;
    PaintedLayer().WriteRecord(&stream);
    // One layer takes every read, so passes after the first load into a layer that already has
    // content.
    CLayer layer;
    for (auto _ : state) {
        // Needed on the first pass as well, since writing the record left the position at its end.
        stream.Rewind();
        benchmark::DoNotOptimize(layer.ReadItems(&stream, stream.GetSize(), nullptr));
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kWidth) * kHeight * int64_t(sizeof(CPaintCell)));
}

void CellBytesCopy(benchmark::State& state)
{
    // Both buffers are filled on construction, so their memory is already touched before timing
    // starts.
    std::vector<uint8_t> cells(size_t(kWidth) * kHeight * sizeof(CPaintCell), 1), copy(cells.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), cells.data(), cells.size());
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(cells.size()));
}

} // namespace

BENCHMARK(LayerCompositeRows)->Unit(benchmark::kMillisecond);
BENCHMARK(PixmanOverRows)->Unit(benchmark::kMillisecond);
BENCHMARK(LayerPreviewShrink)->Unit(benchmark::kMillisecond);
BENCHMARK(PixmanBoxShrink)->Unit(benchmark::kMillisecond);
BENCHMARK(LayerRecordWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(LayerRecordRead)->Unit(benchmark::kMillisecond);
BENCHMARK(CellBytesCopy)->Unit(benchmark::kMillisecond);
