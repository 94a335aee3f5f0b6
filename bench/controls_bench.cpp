// One cross-fade step of a 200 x 40 image button: the image widget blending its two
// looks at a fraction (ShowImageBlend), against pixman compositing the same two
// premultiplied images with a constant alpha (the first at 1 − t, then the second
// added at t).

#include <benchmark/benchmark.h>

#include <pixman.h>

#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Images/fCImageList.h"
#include "Fennik/Widgets/CImWidget.h"
#include "bench/BenchSupport.h"

namespace {

constexpr int32_t kWidth = 200, kHeight = 40;

// An opaque look of random colours.
CImage* Look(uint64_t seed)
{
    // Returned as a raw pointer: one benchmark passes it to an image list, the other holds it in a
    // unique_ptr. Equal seeds give equal pixels, so both blend the same two looks.
    auto* image = new CImage(kWidth, kHeight);
    CImNav nav(image);
    for (int32_t y = 0; y < nav.mHeight; ++y)
        for (int32_t x = 0; x < nav.mWidth; ++x)
            nav.Row(y)[x] = 0xFF000000u | (Next(seed) & 0x00FFFFFF);
    return image;
}

void BM_ShowImageBlend(benchmark::State& state)
{
    CImWidget widget;
    widget.SetSize(kWidth, kHeight, 0);
    auto* list = new fCImageList(1);
    list->AddImage(Look(1));
    list->AddImage(Look(2));
    widget.SetImageList(list);
    float fraction = 0.0f;
    for (auto _ : state) {
        // Steps through ten fractions, 0.1 up to about 1.0, then starts again at 0.1, so
        // successive calls ask for different blends. The pixman loop uses the same sequence.
        fraction = fraction >= 1.0f ? 0.1f : fraction + 0.1f;
        benchmark::DoNotOptimize(widget.ShowImageBlend(0, 1, fraction, 0, 0));
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_PixmanCrossFade(benchmark::State& state)
{
    std::unique_ptr<CImage> a(Look(1)), b(Look(2)), out(new CImage(kWidth, kHeight));
    CImNav na(a.get()), nb(b.get()), no(out.get());
    // The stride counts pixels and pixman wants bytes, hence the factor 4.
    pixman_image_t* pa = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight,
                                                  reinterpret_cast<uint32_t*>(na.Row(0)), na.mStride * 4);
    pixman_image_t* pb = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight,
                                                  reinterpret_cast<uint32_t*>(nb.Row(0)), nb.mStride * 4);
    pixman_image_t* po = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight,
                                                  reinterpret_cast<uint32_t*>(no.Row(0)), no.mStride * 4);
    float fraction = 0.0f;
    for (auto _ : state) {
        fraction = fraction >= 1.0f ? 0.1f : fraction + 0.1f;
        // Scales the fraction to pixman's 16-bit channels, truncating: 0.1 gives 6553, and the
        // first mask gets 58982. The two alphas add up to 65535, so the blend of two opaque looks
        // keeps full weight.
        const auto t = uint16_t(fraction * 65535.0f);
        const pixman_color_t first = {0, 0, 0, uint16_t(65535 - t)}, second = {0, 0, 0, t};
        // The masks depend on t, so they are made and released in each iteration, and that cost is
        // timed too.
        pixman_image_t* m1 = pixman_image_create_solid_fill(&first);
        pixman_image_t* m2 = pixman_image_create_solid_fill(&second);
        // SRC must come first: it replaces the previous frame with the first look times 1 − t, and
        // ADD then puts the second on top. In the other order SRC would wipe out the second look.
        pixman_image_composite32(PIXMAN_OP_SRC, pa, m1, po, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
        pixman_image_composite32(PIXMAN_OP_ADD, pb, m2, po, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
        pixman_image_unref(m1);
        pixman_image_unref(m2);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(pa);
    pixman_image_unref(pb);
    pixman_image_unref(po);
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

} // namespace

// Neither benchmark sets a thread limit or asks for real time, so the plain function names are the
// keys the pair in main needs.
BENCHMARK(BM_ShowImageBlend);
BENCHMARK(BM_PixmanCrossFade);

int main(int argc, char** argv)
{
    return RunBenchmarksWithRatios(argc, argv, {{"BM_ShowImageBlend", "BM_PixmanCrossFade"}});
}
