// Widget effects beside their peers, on the same input in one run:
// - the shadow rebuild of a 400 × 300 widget at radius 7 and 15, in rectangle mode
//   (edge profiles, no blur) and in shape mode (the owner's alpha blurred into the
//   shadow image), beside ImageMagick's Gaussian blurs (Magick++, sigma = radius, one
//   thread; the 2-D kernel and the separable one) of the same 8-bit shape at the
//   shadow's size;
// - the gradient effect drawn uncached over 1024 × 1024 (linear at an angle, radial,
//   conical, normal mode), beside pixman's gradients composited OVER the same image.
#include <benchmark/benchmark.h>

#include <Magick++.h>
#include <cmath>
#include <cstring>
#include <memory>
#include <pixman.h>
#include <vector>

#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Widgets/CWidget.h"
#include "Fennik/Widgets/CWidgetEffectGradient.h"
#include "Fennik/Widgets/CWidgetEffectShadow.h"

namespace {

constexpr int32_t kWidth = 400, kHeight = 300;

// A widget that rebuilds its effects from an image of its pixels, as image widgets do.
class ShapeOwner : public CWidget
{
public:
    ShapeOwner() : mImage(kWidth, kHeight)
    {
        SetSize(kWidth, kHeight, 0);
        CImNav nav(&mImage, nullptr);
        nav.Fill(CPixel(0xFF808080u));
        // Rounded corners, so that the shape is not a plain rectangle.
        for (int32_t y = 0; y < 20; ++y)
            for (int32_t x = 0; x < 20; ++x)
                if ((20 - x) * (20 - x) + (20 - y) * (20 - y) > 400)
                    nav.Row(y)[x] = nav.Row(y)[kWidth - 1 - x] = nav.Row(kHeight - 1 - y)[x] =
                        nav.Row(kHeight - 1 - y)[kWidth - 1 - x] = 0u;
    }
    uint32_t TypeID() const override { return FourCC("imwg"); }
    CImage mImage;
};

void ShadowRebuildRectangle(benchmark::State& state)
{
    CWidget owner;
    owner.SetSize(kWidth, kHeight, 0);
    auto* shadow = new CWidgetEffectShadow;
    shadow->SetRadius(float(state.range(0)), 0);
    owner.AttachEffect(shadow, 0, 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(shadow->Rebuild());
}

void ShadowRebuildShape(benchmark::State& state)
{
    ShapeOwner owner;
    auto* shadow = new CWidgetEffectShadow;
    shadow->SetRadius(float(state.range(0)), 0);
    owner.AttachEffect(shadow, 0, 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(shadow->RebuildFromImage(&owner.mImage));
}

// ImageMagick's two blurs of the same shape: gaussianBlur convolves with a 2-D
// kernel, blur with two 1-D passes.
void MagickBlur(benchmark::State& state, bool separable)
{
    Magick::InitializeMagick(nullptr);
    Magick::ResourceLimits::thread(1);
    const float radius = float(state.range(0));
    const int32_t spread = EffectSpread(radius);
    const int32_t w = kWidth + 2 * spread, h = kHeight + 2 * spread;
    ShapeOwner owner;
    std::vector<uint8_t> grey(size_t(w) * h, 0);
    CImNav nav(&owner.mImage, nullptr);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            grey[size_t(y + spread) * w + x + spread] = uint8_t(nav.Row(y)[x].GetAlpha());
    const Magick::Image source(size_t(w), size_t(h), "I", Magick::CharPixel, grey.data());
    for (auto _ : state) {
        Magick::Image image(source);
        if (separable)
            image.blur(0.0, radius);
        else
            image.gaussianBlur(0.0, radius);
        benchmark::DoNotOptimize(image.getConstPixels(0, 0, 1, 1));
    }
}

constexpr int32_t kSide = 1024;

void GradientEffect(benchmark::State& state)
{
    CWidget owner;
    owner.SetSize(kSide, kSide, 0);
    auto* effect = new CWidgetEffectGradient;
    effect->mType = int32_t(state.range(0));
    effect->mAngle = 0.1f;
    effect->mGradient.AddPoint(CPixel(0xC0E04020u), 0.5f);
    owner.AttachEffect(effect, 0, 0);
    CImage target(kSide, kSide);
    CImNav(&target, nullptr).Fill(CPixel(0xFF204060u));
    const fCRect all(0, 0, kSide, kSide);
    for (auto _ : state)
        benchmark::DoNotOptimize(effect->Draw(all, &target, 255));
}

void PixmanGradient(benchmark::State& state)
{
    pixman_gradient_stop_t stops[3] = {
        {pixman_int_to_fixed(0), {0, 0, 0, 0xFFFF}},
        {pixman_double_to_fixed(0.5), {0xE0E0, 0x4040, 0x2020, 0xC0C0}},
        {pixman_int_to_fixed(1), {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}},
    };
    const pixman_fixed_t half = pixman_int_to_fixed(kSide / 2);
    pixman_point_fixed_t centre = {half, half};
    pixman_image_t* gradient = nullptr;
    switch (state.range(0)) {
    case 0: {
        const double angle = 0.1 * 2 * M_PI;
        pixman_point_fixed_t p1 = {pixman_double_to_fixed(512 + 512 * std::sin(angle)),
                                   pixman_double_to_fixed(512 - 512 * std::cos(angle))};
        pixman_point_fixed_t p2 = {pixman_double_to_fixed(512 - 512 * std::sin(angle)),
                                   pixman_double_to_fixed(512 + 512 * std::cos(angle))};
        gradient = pixman_image_create_linear_gradient(&p1, &p2, stops, 3);
        break;
    }
    case 1:
        gradient =
            pixman_image_create_radial_gradient(&centre, &centre, 0, pixman_double_to_fixed(724.1), stops, 3);
        break;
    default:
        gradient = pixman_image_create_conical_gradient(&centre, pixman_double_to_fixed(54.0), stops, 3);
        break;
    }
    std::vector<uint32_t> pixels(size_t(kSide) * kSide, 0xFF204060u);
    pixman_image_t* target =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, pixels.data(), kSide * 4);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, gradient, nullptr, target, 0, 0, 0, 0, 0, 0, kSide, kSide);
        benchmark::DoNotOptimize(pixels.data());
    }
    pixman_image_unref(target);
    pixman_image_unref(gradient);
}

} // namespace

BENCHMARK(ShadowRebuildRectangle)->Arg(7)->Arg(15)->Unit(benchmark::kMicrosecond);
BENCHMARK(ShadowRebuildShape)->Arg(7)->Arg(15)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MagickBlur, gaussian_2d, false)->Arg(7)->Arg(15)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MagickBlur, separable, true)->Arg(7)->Arg(15)->Unit(benchmark::kMillisecond);
// 0 linear at an angle, 1 radial, 2 conical
BENCHMARK(GradientEffect)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(PixmanGradient)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
