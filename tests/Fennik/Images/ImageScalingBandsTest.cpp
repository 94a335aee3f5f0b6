// The scaling loops that go to the worker pool give the bytes of one thread.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "Fennik/Core/CWorkerPool.h"
#include "Fennik/Core/fErrors.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Images/ImageScaling.h"

namespace {

void FillRandom(CImageBase& image, uint32_t seed)
{
    std::mt19937 random(seed);
    CImNavT<uint8_t> nav(&image);
    for (int32_t y = 0; y < nav.mHeight; ++y)
        for (int32_t x = 0; x < nav.mWidth * nav.mBytesPerPixel; ++x) {
            // Whole clear and opaque stretches too, for the forms that ignore clear colour.
            const uint32_t r = random();
            const int32_t stretch = (x / 200 + y / 7) % 3;
            const bool alphaByte = nav.mBytesPerPixel == 4 && x % 4 == 3;
            nav.Row(y)[x] = uint8_t(alphaByte && stretch == 1 ? 0 : alphaByte && stretch == 2 ? 255 : r);
        }
}

std::vector<uint8_t> Bytes(CImageBase& image)
{
    CImNavT<uint8_t> nav(&image);
    std::vector<uint8_t> bytes;
    for (int32_t y = 0; y < nav.mHeight; ++y)
        bytes.insert(bytes.end(), nav.Row(y), nav.Row(y) + nav.mWidth * nav.mBytesPerPixel);
    return bytes;
}

using Scale = std::function<error(CImNavBase*, CImNavBase*)>;

struct Case
{
    const char* name;
    int32_t sourceSide; // square source
    int32_t destWidth;
    int32_t destHeight;
    Scale scale;
};

TEST(ImageScalingBands, EveryNavigatorFormMatchesOneThreadInEveryDepthMix)
{
    const Case cases[] = {
        {"bilinear shrink", 300, 211, 390, [](CImNavBase* d, CImNavBase* s) { return ScaleNav(d, s, 0); }},
        {"bilinear grow", 90, 260, 500, [](CImNavBase* d, CImNavBase* s) { return ScaleNav(d, s, 1); }},
        {"area by smooth", 900, 120, 300, [](CImNavBase* d, CImNavBase* s) { return ScaleNav(d, s, 1); }},
        {"area", 700, 150, 330, ScaleNavArea},
        {"nearest", 200, 333, 420, ScaleNavNearest},
    };
    for (const Case& c : cases)
        for (int32_t srcDepth : {8, 32})
            for (int32_t dstDepth : {8, 32}) {
                std::vector<uint8_t> results[2];
                for (int32_t limit : {1, 0}) {
                    CWorkerPool::SetThreadLimit(limit);
                    auto source = srcDepth == 32
                                      ? std::unique_ptr<CImageBase>(new CImage(c.sourceSide, c.sourceSide))
                                      : std::unique_ptr<CImageBase>(new CImage8(c.sourceSide, c.sourceSide));
                    auto dest = dstDepth == 32
                                    ? std::unique_ptr<CImageBase>(new CImage(c.destWidth, c.destHeight))
                                    : std::unique_ptr<CImageBase>(new CImage8(c.destWidth, c.destHeight));
                    FillRandom(*source, 1);
                    FillRandom(*dest, 2);
                    CImNavBase s(source.get(), nullptr), d(dest.get(), nullptr);
                    ASSERT_EQ(c.scale(&d, &s), kNoErr) << c.name;
                    results[limit == 0] = Bytes(*dest);
                }
                CWorkerPool::SetThreadLimit(0);
                ASSERT_TRUE(results[0] == results[1]) << c.name << " " << srcDepth << " to " << dstDepth;
            }
}

TEST(ImageScalingBands, SmoothFormsMatchOneThread)
{
    struct Smooth
    {
        int32_t sourceSide;
        int32_t destWidth;
        int32_t destHeight;
    };
    for (const Smooth& c : {Smooth{300, 211, 390}, Smooth{900, 150, 300}})
        for (bool over : {false, true}) {
            std::vector<uint8_t> results[2];
            for (int32_t limit : {1, 0}) {
                CWorkerPool::SetThreadLimit(limit);
                CImage source(c.sourceSide, c.sourceSide), dest(c.destWidth, c.destHeight);
                FillRandom(source, 3);
                FillRandom(dest, 4);
                CImNav s(&source), d(&dest);
                const PixelOverFunc keepTop = [](CPixel top, CPixel) { return top; };
                ASSERT_EQ(over ? ScaleNavOver(&d, &s, keepTop) : ScaleNavSmooth(&d, &s), kNoErr);
                results[limit == 0] = Bytes(dest);
            }
            CWorkerPool::SetThreadLimit(0);
            ASSERT_TRUE(results[0] == results[1]) << c.sourceSide << (over ? " over" : "");
        }
}

} // namespace
