// The tracing controls' tiled preview: every pixel of a 300 x 200 preview samples
// the tracing image bilinearly with wrap-around, as each drag tick redraws it. The
// peer is pixman's bilinear filter with PIXMAN_REPEAT_NORMAL at the same scale and
// offset.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "panes/CVL2TraceControls.h"

namespace {

constexpr int32_t kPreviewWidth = 300;
constexpr int32_t kPreviewHeight = 200;
// A 1600 x 1200 picture on a canvas ten times the preview, at scale 1.3.
constexpr int32_t kImageWidth = 1600;
constexpr int32_t kImageHeight = 1200;
constexpr float kFactor = 1.3f / 10.0f;
const fCRPoint kOrigin(-37.25f, 12.5f);

CImage& Picture()
{
    static CImage* image = [] {
        auto* made = new CImage(kImageWidth, kImageHeight);
        CImNav nav(made);
        for (int32_t y = 0; y < nav.mHeight; ++y)
            for (int32_t x = 0; x < nav.mWidth; ++x)
                nav.Row(y)[x] = CPixel(0xFF000000u | uint32_t((x * 7) & 0xFF) << 16 |
                                       uint32_t((y * 5) & 0xFF) << 8 | uint32_t((x ^ y) & 0xFF));
        return made;
    }();
    return *image;
}

pixman_image_t* Wrap(CImage& image)
{
    CImNav nav(&image);
    return pixman_image_create_bits(PIXMAN_a8r8g8b8, nav.mWidth, nav.mHeight,
                                    reinterpret_cast<uint32_t*>(nav.GetBase()), nav.mRowBytes);
}

void Ours_TiledPreview(benchmark::State& state)
{
    CImage preview(kPreviewWidth, kPreviewHeight);
    for (auto _ : state) {
        CVL2TraceControls::RenderTiled(&preview, &Picture(), kFactor, kOrigin);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kPreviewWidth) * kPreviewHeight);
}

void Pixman_TiledPreview(benchmark::State& state)
{
    CImage preview(kPreviewWidth, kPreviewHeight);
    pixman_image_t* source = Wrap(Picture());
    pixman_image_t* target = Wrap(preview);
    // Destination to source: (x - origin) / f.
    pixman_transform_t transform;
    const pixman_fixed_t step = pixman_double_to_fixed(1.0 / kFactor);
    pixman_transform_init_scale(&transform, step, step);
    pixman_transform_translate(&transform, nullptr, pixman_double_to_fixed(-kOrigin.x / kFactor),
                               pixman_double_to_fixed(-kOrigin.y / kFactor));
    pixman_image_set_transform(source, &transform);
    pixman_image_set_repeat(source, PIXMAN_REPEAT_NORMAL);
    pixman_image_set_filter(source, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, source, nullptr, target, 0, 0, 0, 0, 0, 0, kPreviewWidth,
                                 kPreviewHeight);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kPreviewWidth) * kPreviewHeight);
    pixman_image_unref(source);
    pixman_image_unref(target);
}

} // namespace

BENCHMARK(Ours_TiledPreview)->Unit(benchmark::kMicrosecond);
BENCHMARK(Pixman_TiledPreview)->Unit(benchmark::kMicrosecond);
