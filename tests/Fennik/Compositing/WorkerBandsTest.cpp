// The image loops that go to the worker pool give the bytes of one thread.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "Fennik/Compositing/BlurFilters.h"
#include "Fennik/Compositing/CLayerMix.h"
#include "Fennik/Compositing/ImageCompositing.h"
#include "Fennik/Core/CWorkerPool.h"
#include "Fennik/Core/fErrors.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "MixTestSupport.h"

namespace {

// Tall enough to be cut into several bands of rows, wide enough for several
// stretches and column blocks.
constexpr int32_t kW = 150, kH = 480;

using namespace MixTestSupport;

// Random words, with whole stretches of opaque and clear alpha among them.
void FillRandom(CImageBase& image, uint64_t seed)
{
    // The pattern cycles through four kinds: 0 and 3 keep the random word, 1 sets its upper half
    // and 2 clears it. Row 0 is random up to x = 69, opaque up to 139 and clear after that; each
    // further row shifts the pattern by one block.
    FillShaped(image, seed, [](uint32_t w, int32_t x, int32_t y) {
        const int32_t stretch = (x / 70 + y) % 4;
        return stretch == 1 ? w | 0xFFFF0000u : stretch == 2 ? w & 0x0000FFFFu : w;
    });
}

// run makes its inputs afresh and answers its result; the pool must answer the
// words (and Dissolve state) of a single thread.
void ExpectPoolMatchesOneThread(const std::function<std::vector<uint32_t>()>& run, const char* what,
                                uint32_t mode)
{
    // With no pool threads both runs would be single-threaded and prove nothing. A fatal failure
    // here leaves this helper only; the calling loop goes on.
    ASSERT_GT(CWorkerPool::GetThreadCount(), 0);
    CWorkerPool::SetThreadLimit(1);
    // The Dissolve state is shared between calls, so each run starts from a reset; otherwise the
    // second would carry on where the first ended.
    CLayerMix::ResetDissolveState();
    const std::vector<uint32_t> alone = run();
    // Copied now, because the second reset and run change the shared state.
    const CRandomState stateAlone = CLayerMix::DissolveState();
    // Limit 0 lifts the limit of 1 and stays in force after the helper returns.
    CWorkerPool::SetThreadLimit(0);
    CLayerMix::ResetDissolveState();
    const std::vector<uint32_t> pooled = run();
    EXPECT_EQ(CLayerMix::DissolveState().mX, stateAlone.mX) << what << " " << mode;
    EXPECT_EQ(CLayerMix::DissolveState().mY, stateAlone.mY) << what << " " << mode;
    ASSERT_TRUE(pooled == alone) << what << " " << mode;
}

TEST(WorkerBands, EveryMixModeKindAndFormMatchesOneThread)
{
    for (uint32_t mode = 0; mode < kMixModeCount; ++mode) {
        // Form 0 mixes two images, form 1 an image with a constant colour, form 2 a constant
        // colour with an image.
        for (int form = 0; form < 3; ++form) {
            auto mix32 = [&](bool mono) {
                // Built anew on each call since second is also the destination: a run overwrites
                // it, and both runs must begin with the same words.
                CImage first(kW, kH), second(kW, kH);
                FillRandom(first, 1 + mode);
                FillRandom(second, 50 + mode);
                CImNav a(&first), b(&second);
                error err;
                if (form == 0)
                    err = mono ? CLayerMix::MixImagesMono(&b, &a, &b, mode)
                               : CLayerMix::MixImages(&b, &a, &b, mode);
                else if (form == 1)
                    err = mono ? CLayerMix::MixImageColourMono(&b, &a, 0x8000C000u, mode)
                               : CLayerMix::MixImageColour(&b, &a, CPixel(0x80C04020), mode);
                else
                    err = mono ? CLayerMix::MixColourImageMono(&b, 0x8000C000u, &a, mode)
                               : CLayerMix::MixColourImage(&b, CPixel(0x80C04020), &a, mode);
                EXPECT_EQ(err, kNoErr);
                return Words(second);
            };
            // The lambdas capture mode and form by reference, which holds because the helper calls
            // them before it returns.
            ExpectPoolMatchesOneThread([&] { return mix32(false); }, "CPixel", mode);
            ExpectPoolMatchesOneThread([&] { return mix32(true); }, "mono", mode);
            ExpectPoolMatchesOneThread(
                [&] {
                    // The wide variant writes to a separate image, whereas form 0 of mix32 writes
                    // over its own second operand.
                    CImageWide first(kW, kH), second(kW, kH), dest(kW, kH);
                    FillRandom(first, 3 + mode);
                    FillRandom(second, 70 + mode);
                    CImNav64 a(&first), b(&second), d(&dest);
                    const CPixel64 colour{0x9000A000, 0x10002000};
                    error err = form == 0   ? CLayerMix::MixImages64(&d, &a, &b, mode)
                                : form == 1 ? CLayerMix::MixImageColour64(&d, &a, colour, mode)
                                            : CLayerMix::MixColourImage64(&d, colour, &b, mode);
                    EXPECT_EQ(err, kNoErr);
                    return Words(dest);
                },
                "CPixel64", mode);
        }
    }
    // Leaves the shared Dissolve state freshly reset for tests that run later.
    CLayerMix::ResetDissolveState();
}

TEST(WorkerBands, OverlappingOperandsGiveTheBytesOfOneThread)
{
    // The destination starts a row below the first operand in the same image, so
    // each row reads what the row above writes: the rows must go in order.
    for (uint32_t mode : {uint32_t(kMixOver), uint32_t(kMixMultiply)})
        ExpectPoolMatchesOneThread(
            [&] {
                CImage image(kW, kH), other(kW, kH);
                FillRandom(image, 9);
                FillRandom(other, 10);
                // Row y of dest is row y + 1 of first. A band starting at row 100 reads what row
                // 99 of dest writes, so it must not start before the band above has finished.
                const fCRect upper(0, 0, kW, kH - 1), lower(0, 1, kW, kH);
                CImNav first(&image, upper), dest(&image, lower), second(&other);
                EXPECT_EQ(CLayerMix::MixImages(&dest, &first, &second, mode), kNoErr);
                // Works on the output of the mix with the same overlap, so the returned words
                // depend on both calls keeping the row order.
                EXPECT_EQ(MultiplyImages(&dest, &first, &second), kNoErr);
                return Words(image);
            },
            "overlap", mode);
}

TEST(WorkerBands, EveryCompositingModeAndFormMatchesOneThread)
{
    for (uint32_t mode = 0; mode < kCompositeModeCount; ++mode)
        for (int form = 0; form < 3; ++form)
            ExpectPoolMatchesOneThread(
                [&] {
                    CImage top(kW, kH), base(kW, kH), dest(kW, kH);
                    FillRandom(top, 20 + mode);
                    FillRandom(base, 40 + mode);
                    CImNav t(&top), b(&base), d(&dest);
                    const CPixel colour(0x90306090);
                    // Form 2 has a separate function for each mode, so it gets a placeholder here
                    // and its real result below.
                    error err = form == 0   ? CompositeColourOverImage(&d, &colour, &b, mode)
                                : form == 1 ? CompositeImageOverColour(&d, &t, &colour, mode)
                                            : kNoErr;
                    if (form == 2) {
                        using Images = error (*)(CImNav*, CImNav*, CImNav*);
                        // The table needs as many functions as kCompositeModeCount: with a larger
                        // count the remaining entries would be null, and images[mode] would call
                        // one.
                        const Images images[kCompositeModeCount] = {
                            NormalImages, MultiplyImages, ScreenImages,   OverlayImages,
                            DodgeImages,  BurnImages,     SoftLightImages};
                        err = images[mode](&d, &t, &b);
                    }
                    EXPECT_EQ(err, kNoErr);
                    return Words(dest);
                },
                "composite", mode);
}

TEST(WorkerBands, EveryBlurFormMatchesOneThread)
{
    using Blur = std::function<int32_t(CImage&)>;
    // The margins of 7, 13, 5 and 20 differ on every side, so mixing up two sides of the rectangle
    // would not go unnoticed by chance of symmetry between the runs.
    const fCRect inner(7, 13, kW - 5, kH - 20);
    const Blur blurs[] = {
        [](CImage& i) { return BlurImage(&i, 5.5f, 0); },
        [](CImage& i) { return BlurImageLaneH(&i, 17.0f, 1); },
        [](CImage& i) { return BlurImagePair(&i, 3.0f); },
        [](CImage& i) { return BlurDyadicHV(&i, 40.0f); },
        [&](CImage& i) { return BlurImageRectHV(&i, 9.0f, &inner); },
        [&](CImage& i) { return BlurImageRectAlphaHV(&i, 2.5f, &inner); },
    };
    uint32_t index = 0;
    for (const Blur& blur : blurs)
        ExpectPoolMatchesOneThread(
            [&] {
                // The blurs write into their argument, so each run needs a new image with the same
                // contents.
                CImage image(kW, kH);
                FillRandom(image, 30 + index);
                if (index == 3) {
                    // Whole words must stay below 2^24.
                    CImNavT<uint32_t> nav(&image);
                    for (int32_t y = 0; y < kH; ++y)
                        for (int32_t x = 0; x < kW; ++x)
                            nav.Row(y)[x] &= 0x00FFFFFFu;
                }
                EXPECT_EQ(blur(image), 1);
                return Words(image);
            },
            "blur", index++);
}

} // namespace
