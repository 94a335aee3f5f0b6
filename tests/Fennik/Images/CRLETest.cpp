/*
 * Checks run-length coding of 32-bit and 8-bit images, both the exact layout of a block and the
 * values read back from it. The tests fill an image, encode it through a navigator, then place a
 * reader with Seek and compare what ReadNext, ReadRow and Skip yield with the source pixels. A
 * compressed block holds one offset per row, then the rows' runs, then one spare unit, while
 * images that are too small or do not shrink stay raw behind the same readers. The samplers are
 * given their block and a Setup before the first Sample.
 */
#include "Fennik/Images/CRLE.h"

#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <vector>

#include "Fennik/Core/fErrors.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "tests/Fennik/Images/ImageTestSupport.h"

namespace {

std::vector<uint8_t> BlockBytes(const CRLE8& rle)
{
    return std::vector<uint8_t>(rle.data, rle.data + rle.count);
}

// Two pixels that the compressed form cannot tell apart.
bool SameOrBothClear(uint32_t a, uint32_t b)
{
    // The OR has a zero top byte only when both alphas are 0, so a clear pixel does not match a
    // visible one, and visible pixels must agree in all 32 bits.
    return a == b || ((a | b) >> 24) == 0;
}

} // namespace

TEST(CRLE, ImagesUnderNineByNineStayRaw)
{
    // Eight columns are too few even with 100 rows, so the estimate is the plain pixel count, 8 ×
    // 100 = 800, with no row table.
    CImage image(8, 100);
    CImNav nav(&image);
    nav.Fill(0xFF336699u);
    CRLE rle;
    EXPECT_EQ(rle.EstimateSize(nav), 800);
    ASSERT_EQ(rle.Compress(nav), kNoErr);
    EXPECT_FALSE(rle.IsCompressed());
    EXPECT_EQ(rle.count, 800u);
    rle.Seek(3, 50);
    EXPECT_EQ(uint32_t(rle.ReadNext()), 0xFF336699u);
}

TEST(CRLE, ClearRowsBecomeOneRepeatRunCarryingTheFirstPixel)
{
    CImage image(100, 100);
    CImNav nav(&image);
    for (int32_t y = 0; y < 100; ++y)
        for (int32_t x = 0; x < 100; ++x)
            nav.Row(y)[x] = uint32_t(y * 1000 + x); // alpha 0, colour bits differ
    CRLE rle;
    // 100 row offsets, 100 runs of two words and one spare word: 100 + 200 + 1 = 301.
    EXPECT_EQ(rle.EstimateSize(nav), 301);
    ASSERT_EQ(rle.Compress(nav), kNoErr);
    ASSERT_TRUE(rle.IsCompressed());
    ASSERT_EQ(rle.count, 301u);
    for (int32_t y = 0; y < 100; ++y) {
        // Offsets count words from the start of the block: row 3 starts at 100 + 2 × 3 = 106,
        // where its header 100 lies, followed by the value 3000.
        EXPECT_EQ(uint32_t(rle.data[y]), uint32_t(100 + 2 * y));
        EXPECT_EQ(uint32_t(rle.data[100 + 2 * y]), 100u);
        EXPECT_EQ(uint32_t(rle.data[101 + 2 * y]), uint32_t(y * 1000));
    }
    EXPECT_EQ(uint32_t(rle.data[300]), 0u);
    rle.Seek(57, 9);
    // Pixel (57, 9) went in as 9057 and comes back as 9000, the first of its row: clear pixels
    // lose their own colour bits.
    EXPECT_EQ(uint32_t(rle.ReadNext()), 9000u);
}

TEST(CRLE8, RunsSplitAtTheFirstValueOfAMatchingPair)
{
    struct Case
    {
        std::vector<uint8_t> row;
        std::vector<uint8_t> runs;
    };
    const std::vector<uint8_t> equal(300, 9);
    // A header byte with the top bit set introduces that many literal values; any other header
    // repeats the one value after it. In the first row the pair C C gives no repeat run: the
    // literal stops after the first C and a new one of six begins with the second. The 300 equal
    // values split as 126 + 126 + 48. In the third row the first 3 closes the literal 2, 3, and
    // the other two become a repeat run.
    const Case cases[] = {
        {{'A', 'B', 'C', 'C', 'D', 'E', 'F', 'G', 'H'},
         {0x83, 'A', 'B', 'C', 0x86, 'C', 'D', 'E', 'F', 'G', 'H'}},
        {equal, {126, 9, 126, 9, 48, 9}},
        {{1, 1, 2, 3, 3, 3, 4}, {2, 1, 0x82, 2, 3, 2, 3, 0x81, 4}},
    };
    for (const Case& c : cases) {
        CImage8 image(int32_t(c.row.size()), 1);
        CImNav8 nav(&image);
        std::memcpy(nav.Row(0), c.row.data(), c.row.size());
        CRLE8 rle;
        // Encode writes into a block sized beforehand: four bytes of row offset, the runs and the
        // spare byte. Resize reports success as 1.
        ASSERT_EQ(rle.Resize(uint32_t(4 + c.runs.size() + 1), 1), 1);
        ASSERT_EQ(rle.Encode(nav), kNoErr);
        // The only row starts right behind its own table entry, so its offset is 4, low byte
        // first.
        std::vector<uint8_t> expected = {4, 0, 0, 0};
        expected.insert(expected.end(), c.runs.begin(), c.runs.end());
        expected.push_back(0);
        EXPECT_EQ(BlockBytes(rle), expected);
        // A block one byte short has no room for the last run.
        CRLE8 tight;
        ASSERT_EQ(tight.Resize(uint32_t(4 + c.runs.size()), 1), 1);
        EXPECT_EQ(tight.Encode(nav), kErrBadParam);
        EXPECT_FALSE(tight.IsCompressed());
    }
}

TEST(CRLE8, EstimateCountsRowTableAndRuns)
{
    CImage8 image(300, 9);
    CImNav8(&image).Fill(9);
    CRLE8 rle;
    // 36 bytes of row table, three repeat runs of two bytes a row, one spare byte.
    EXPECT_EQ(rle.EstimateImageSize(image), 36 + 9 * 6 + 1);
    // The coded 91 bytes are well under the 2700 raw ones, so the coded form is kept.
    ASSERT_EQ(rle.Compress(image), kNoErr);
    EXPECT_TRUE(rle.IsCompressed());
    EXPECT_EQ(rle.count, 91u);
}

TEST(CRLE, ReadingOnPastALiteralRunAndARowEnd)
{
    // Row 0 is one literal run; reading on from its last pixel enters row 1.
    CImage image(3, 2);
    CImNav nav(&image);
    const uint32_t rows[2][3] = {{0xFF000001u, 0xFF000002u, 0xFF000003u},
                                 {0xFF00000Du, 0xFF00000Du, 0xFF00000Du}};
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x)
            nav.Row(y)[x] = rows[y][x];
    CRLE rle;
    // Two row offsets, a header with three literals, a header with one repeated value and the
    // spare word make 9. The block is sized by hand because Compress would leave so small an image
    // raw.
    ASSERT_EQ(rle.Resize(2 + 4 + 2 + 1, 1), 1);
    ASSERT_EQ(rle.Encode(nav), kNoErr);
    rle.Seek(2, 0);
    EXPECT_EQ(uint32_t(rle.ReadNext()), 0xFF000003u);
    EXPECT_EQ(uint32_t(rle.ReadNext()), 0xFF00000Du);
}

TEST(CRLE, RandomImagesDecodeBackToThemselves)
{
    std::mt19937 random(11);
    for (uint32_t seed = 1; seed <= 8; ++seed) {
        // Widths of 9 to 308 and heights of 9 to 48 stay above the small sizes that are kept raw.
        const int32_t w = 9 + int32_t(random() % 300), h = 9 + int32_t(random() % 40);
        CImage image(w, h);
        if (seed == 8) {
            FillNoise(image, seed); // does not pay: stays raw
        } else {
            FillPatchy(image, seed);
        }
        CImNav nav(&image);
        CRLE rle;
        const int64_t estimate = rle.EstimateSize(nav);
        ASSERT_EQ(rle.Compress(nav), kNoErr);
        EXPECT_EQ(rle.IsCompressed(), seed != 8);
        EXPECT_EQ(int64_t(rle.count), rle.IsCompressed() ? estimate : int64_t(w) * h);
        // Sequentially from the top-left, across row ends.
        rle.Seek(0, 0);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                ASSERT_TRUE(SameOrBothClear(rle.ReadNext(), nav.Row(y)[x])) << seed << " " << x << "," << y;
        // From random places, value by value, a run at a time, and skipping.
        for (int32_t i = 0; i < 200; ++i) {
            const int32_t x = int32_t(random() % uint32_t(w)), y = int32_t(random() % uint32_t(h));
            const int32_t n = std::min(w - x, 1 + int32_t(random() % 40));
            // One value more shows that ReadRow leaves the reader as ReadNext would,
            // except at the very end of the image.
            const int32_t extra = (y < h - 1 || x + n < w) ? 1 : 0;
            std::vector<CPixel> bulk(size_t(n + extra));
            rle.Seek(x, y);
            rle.ReadRow(bulk.data(), n);
            if (extra)
                bulk[n] = rle.ReadNext();
            rle.Seek(x, y);
            for (int32_t k = 0; k < n + extra; ++k) {
                const CPixel one = rle.ReadNext();
                // Both ways of reading decode the same stored value, so they must agree exactly,
                // even on clear pixels where the image itself may differ.
                ASSERT_EQ(uint32_t(one), uint32_t(bulk[k]));
                // The extra value may belong to the next row, where x + k would lie past the end
                // of row y, so it is compared with the bulk read alone.
                if (k < n) {
                    ASSERT_TRUE(SameOrBothClear(one, nav.Row(y)[x + k]));
                }
            }
            if (x + n < w) {
                rle.Seek(x, y);
                rle.Skip(n);
                ASSERT_TRUE(SameOrBothClear(rle.ReadNext(), nav.Row(y)[x + n]));
            }
        }
    }
}

TEST(CRLE8, RandomImagesAndChannelsDecodeBackToThemselves)
{
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        CImage8 image(50 + int32_t(seed) * 37, 20);
        FillPatchy(image, seed);
        CImNav8 nav(&image);
        CRLE8 rle;
        ASSERT_EQ(rle.CompressNav(nav), kNoErr);
        EXPECT_TRUE(rle.IsCompressed());
        EXPECT_EQ(int64_t(rle.count), rle.EstimateSize(nav));
        for (int32_t y = 0; y < nav.mHeight; ++y) {
            rle.Seek(0, y);
            std::vector<uint8_t> row(size_t(nav.mWidth));
            rle.ReadRow(row.data(), nav.mWidth);
            // Bytes carry no alpha, so unlike clear pixels they must come back exactly.
            ASSERT_EQ(0, std::memcmp(row.data(), nav.Row(y), row.size())) << seed << " row " << y;
        }
    }
    CImage image(120, 30);
    FillPatchy(image, 4);
    CImNav nav(&image);
    for (int32_t alpha = 0; alpha <= 1; ++alpha) {
        CRLE8 rle;
        ASSERT_EQ(rle.CompressChannel(image, alpha), kNoErr);
        EXPECT_EQ(int64_t(rle.count), rle.IsCompressed() ? rle.EstimateChannelSize(nav, alpha) : 120 * 30);
        // With alpha 1 the top byte is coded, with 0 the byte at bits 8 to 15: 0x80112233 gives
        // 0x80 or 0x22.
        const uint32_t shift = alpha ? 24 : 8;
        for (int32_t y = 0; y < 30; ++y) {
            rle.Seek(0, y);
            for (int32_t x = 0; x < 120; ++x)
                ASSERT_EQ(rle.ReadNext(), uint8_t(uint32_t(nav.Row(y)[x]) >> shift)) << alpha;
        }
    }
}

TEST(CRLE8, CreateMakesARawBlockToFill)
{
    CRLE8 rle;
    ASSERT_EQ(rle.Create(10, 3), kNoErr);
    EXPECT_FALSE(rle.IsCompressed());
    rle.RawRow(2)[4] = 77;
    rle.Seek(4, 2);
    EXPECT_EQ(rle.ReadNext(), 77);
    EXPECT_EQ(rle.ReadNext(), 0);
    // With no allocation granted, Create must fail and leave the earlier block's width of 10 in
    // place.
    FailingAllocations hooks(0);
    EXPECT_EQ(rle.Create(1000, 1000), kErrOutOfMemory);
    EXPECT_EQ(rle.GetWidth(), 10);
}

TEST(CRLE, SamplerWalksTwoRowsLikeAFreshSetUp)
{
    CImage image(40, 12);
    FillPatchy(image, 21);
    CImNav nav(&image);
    CRLE rle;
    ASSERT_EQ(rle.Compress(nav), kNoErr);
    ASSERT_TRUE(rle.IsCompressed());

    CRLE::CSampler atEnd;
    atEnd.block = &rle;
    // Column 39 is the last one and has no right neighbour, so the window repeats the edge pixel.
    atEnd.Setup(39, 3, 4);
    EXPECT_EQ(uint32_t(atEnd.upperLeft), uint32_t(atEnd.upperRight));
    EXPECT_EQ(uint32_t(atEnd.lowerLeft), uint32_t(atEnd.lowerRight));

    // Steps of one, jumps forward and back: the window must be what a set-up gives.
    std::mt19937 random(3);
    CRLE::CSampler walker;
    walker.block = &rle;
    walker.Setup(-1, 5, 6);
    int32_t column = -1;
    for (int32_t i = 0; i < 300; ++i) {
        const uint32_t r = random() % 10;
        // Six steps in ten go one column on, three jump 2 to 6 ahead, and the rest land on any
        // column, backward ones included. Past 39 the walk restarts at −1, just left of the image.
        column = r < 6 ? column + 1 : (r < 9 ? column + 2 + int32_t(random() % 5) : int32_t(random() % 40));
        if (column > 39)
            column = -1;
        const uint32_t fx = random() & 0xFF, fy = random() & 0xFF;
        const uint32_t walked = walker.Sample(column, fx, fy);
        CRLE::CSampler fresh;
        fresh.block = &rle;
        fresh.Setup(column, 5, 6);
        ASSERT_EQ(walked, uint32_t(fresh.Sample(column, fx, fy))) << "column " << column;
        // Only from 0 to 38 are both columns of the window real image columns.
        if (column >= 0 && column < 39) {
            ASSERT_TRUE(SameOrBothClear(walker.upperLeft, nav.Row(5)[column]));
            ASSERT_TRUE(SameOrBothClear(walker.lowerRight, nav.Row(6)[column + 1]));
        }
    }
}

TEST(CRLE8, SamplerBlendsWithFlooredSteps)
{
    CImage8 image(20, 10);
    CImNav8 nav(&image);
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 20; ++x)
            nav.Row(y)[x] = uint8_t(x < 10 ? 200 : 10);
    CRLE8 rle;
    ASSERT_EQ(rle.CompressNav(nav), kNoErr);
    ASSERT_TRUE(rle.IsCompressed());
    CRLE8::CSampler sampler;
    sampler.block = &rle;
    sampler.Setup(-1, 0, 1);
    EXPECT_EQ(sampler.Sample(9, 128, 0), 105);  // 200 + floor(128 × −190 / 256)
    EXPECT_EQ(sampler.Sample(10, 128, 77), 10); // both rows 10
    // This steps back from column 10 to 0. Rows 0 and 1 are alike, so the vertical fraction has no
    // effect.
    EXPECT_EQ(sampler.Sample(0, 255, 255), 200);
}
