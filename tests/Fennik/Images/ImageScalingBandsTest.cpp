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

// Writes byte by byte through an 8-bit navigator, so one function serves each image depth used
// here. The same seed and size give the same bytes, which the comparisons rely on.
void FillRandom(CImageBase& image, uint32_t seed)
{
    std::mt19937 random(seed);
    CImNavT<uint8_t> nav(&image);
    for (int32_t y = 0; y < nav.mHeight; ++y)
        for (int32_t x = 0; x < nav.mWidth * nav.mBytesPerPixel; ++x) {
            // Whole clear and opaque stretches too, for the forms that ignore clear colour.
            const uint32_t r = random();
            // Blocks of 200 bytes (50 pixels at 32 bits) by 7 rows cycle through random, clear and
            // opaque alpha. At x = 203, y = 0 the stretch is 1 and 203 % 4 is 3, so that alpha
            // byte becomes 0; seven rows down the stretch is 2 and it becomes 255.
            const int32_t stretch = (x / 200 + y / 7) % 3;
            const bool alphaByte = nav.mBytesPerPixel == 4 && x % 4 == 3;
            nav.Row(y)[x] = uint8_t(alphaByte && stretch == 1 ? 0 : alphaByte && stretch == 2 ? 255 : r);
        }
}

// Copies only the pixels of each row, so padding between rows cannot make two equal pictures
// differ.
std::vector<uint8_t> Bytes(CImageBase& image)
{
    CImNavT<uint8_t> nav(&image);
    std::vector<uint8_t> bytes;
    for (int32_t y = 0; y < nav.mHeight; ++y)
        bytes.insert(bytes.end(), nav.Row(y), nav.Row(y) + nav.mWidth * nav.mBytesPerPixel);
    return bytes;
}

using Scale = std::function<error(CImNavBase*, CImNavBase*)>;

// The name is printed when a case fails. The sizes decide which filter ScaleNav takes, so changing
// them can move a case to another path.
struct Case
{
    const char* name;
    int32_t sourceSide; // square source
    int32_t destWidth;
    int32_t destHeight;
    Scale scale;
};

// Each case runs once with the thread limit at 1 and once at 0, over 8-bit and 32-bit sources and
// destinations. Only the agreement of the two runs is checked here, not whether the pixels are
// right.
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
                    // Both runs start from identical bytes. The destination is filled too, because
                    // a form may leave some pixels alone and those must compare equal.
                    FillRandom(*source, 1);
                    FillRandom(*dest, 2);
                    CImNavBase s(source.get(), nullptr), d(dest.get(), nullptr);
                    ASSERT_EQ(c.scale(&d, &s), kNoErr) << c.name;
                    // Limit 1 lands in results[0] and limit 0 in results[1].
                    results[limit == 0] = Bytes(*dest);
                }
                // The limit is program-wide, so it is put back before the next case.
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
                // Ignores the destination pixel, so a difference can only come from the scaling
                // and not from the blending rule.
                const PixelOverFunc keepTop = [](CPixel top, CPixel) { return top; };
                ASSERT_EQ(over ? ScaleNavOver(&d, &s, keepTop) : ScaleNavSmooth(&d, &s), kNoErr);
                results[limit == 0] = Bytes(dest);
            }
            CWorkerPool::SetThreadLimit(0);
            ASSERT_TRUE(results[0] == results[1]) << c.sourceSide << (over ? " over" : "");
        }
}

} // namespace

// The area shrinker fed in uneven bands gives the bytes of ScaleImage's area average:
// boxes of a few pixels, boxes taller than the shrinker's 32-bit row run, rows past the
// last box, and a picture whose bands are not aligned with the boxes.
TEST(ImageScalingBands, AreaShrinkerMatchesTheWholeAverage)
{
    struct ShrinkCase
    {
        int32_t srcWidth, srcHeight, dstWidth, dstHeight;
    };
    const ShrinkCase cases[] = {{1000, 750, 200, 150}, {301, 97, 13, 31}, {300, 400, 2, 2},
                                {777, 1200, 5, 3},     {90, 700, 30, 1},  {640, 769, 166, 200}};
    for (const ShrinkCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.srcWidth) + "x" + std::to_string(c.srcHeight) + " to " +
                     std::to_string(c.dstWidth) + "x" + std::to_string(c.dstHeight));
        // Checks that these sizes really call for averaging; otherwise ScaleImage would be
        // compared on another filter.
        ASSERT_TRUE(CAreaShrinker::Averages(c.srcWidth, c.srcHeight, c.dstWidth, c.dstHeight));
        CImage source, whole, banded;
        ASSERT_EQ(source.Create(c.srcWidth, c.srcHeight), kNoErr);
        FillRandom(source, uint32_t(c.srcWidth * 31 + c.srcHeight));
        ASSERT_EQ(whole.Create(c.dstWidth, c.dstHeight), kNoErr);
        ASSERT_EQ(banded.Create(c.dstWidth, c.dstHeight), kNoErr);
        // The reference: the whole source averaged in one call.
        ASSERT_EQ(ScaleImage(&whole, &source, 1), kNoErr);
        {
            CAreaShrinker shrinker;
            ASSERT_EQ(shrinker.Begin(&banded, c.srcWidth, c.srcHeight), kNoErr);
            CImNav nav(&source);
            // AddRows takes its stride in pixels, hence the division by the four bytes of a 32-bit
            // pixel.
            const int32_t stride = int32_t(nav.mRowBytes / 4);
            // Bands grow as 1, 14, 27, 40 and so on up to 105, then drop to 21, so their edges
            // drift across the boxes. y advances by the old band before the new one is worked out,
            // and the min trims the last band to the rows that are left.
            for (int32_t y = 0, band = 1; y < c.srcHeight; y += band, band = band % 97 + 13)
                shrinker.AddRows(nav.Row(y), stride, std::min(band, c.srcHeight - y));
            // The result may be read only after End, which closes the run started by Begin.
            ASSERT_EQ(shrinker.End(), kNoErr);
        }
        EXPECT_TRUE(Bytes(banded) == Bytes(whole));
    }
}
