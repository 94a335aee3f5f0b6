#include <gtest/gtest.h>

#include <vector>

#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Images/CRLE.h"
#include "stencils/FrisketShadowBlur.h"

namespace {

std::vector<uint8_t> Blurred(int32_t w, int32_t h, const std::vector<uint8_t>& bytes, float radius,
                             int32_t* result = nullptr)
{
    CRLE8 block;
    EXPECT_EQ(block.Create(w, h), kNoErr);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            block.RawRow(y)[x] = bytes[size_t(y * w + x)];
    const int32_t answer = BlurByteBlock(block, radius);
    if (result)
        *result = answer;
    std::vector<uint8_t> out;
    for (int32_t y = 0; y < h; ++y)
        out.insert(out.end(), block.RawRow(y), block.RawRow(y) + w);
    return out;
}

// Hand-worked blocks: one value of 255 in the middle.
TEST(BlurByteBlock, PassesByRadius)
{
    const std::vector<uint8_t> dot = {0, 0, 0, 0, 255, 0, 0, 0, 0};
    int32_t result = 0;
    // Below 0.000001 nothing changes, and that is success.
    EXPECT_EQ(Blurred(3, 3, dot, 0.0000005f, &result), dot);
    EXPECT_EQ(result, 1);
    // Radius 1: the first pass (distance 2) has no weight; one [1 2 1] pass each way,
    // rows rounding ((0 + 510 + 0 + 2) >> 2 = 128), columns not.
    EXPECT_EQ(Blurred(3, 3, dot, 1.0f), (std::vector<uint8_t>{16, 32, 16, 32, 64, 32, 16, 32, 16}));
    // Radius 4: distance 8 does not fit a line of 3, so it starts at 2 with weights
    // 1/4, 1/2, 1/4 (the middle: 255 / 2 = 127), then a [1 2 1] pass at 1:
    // (0 + 0 + 127 + 2) >> 2 = 32, (0 + 254 + 0 + 2) >> 2 = 64.
    EXPECT_EQ(Blurred(3, 1, {0, 255, 0}, 4.0f), (std::vector<uint8_t>{32, 64, 32}));
    // Radius 4 on a long line: the pass at 8 leaves it, passes at 4, 2 and 1 spread it.
    std::vector<uint8_t> line(32, 0);
    line[16] = 255;
    const std::vector<uint8_t> spread = Blurred(32, 1, line, 4.0f);
    // At 4: 128 in the middle and 64 beside; at 2: 64 and 48; at 1: (0 + 128 + 0 + 2) >> 2.
    EXPECT_EQ(spread[16], 32);
    EXPECT_EQ(spread[15], 28);
    EXPECT_EQ(spread[17], 28);
    EXPECT_GT(spread[9], 0);
    EXPECT_EQ(spread[8], 0);
    EXPECT_EQ(spread[24], 0);
    // Between 0.25 and 0.5 nothing changes.
    EXPECT_EQ(Blurred(3, 3, dot, 0.4f), dot);
}

TEST(BlurByteBlock, ACompressedBlockFails)
{
    // Large and uniform enough to be stored as runs.
    CImage8 image(256, 64);
    {
        CImNav8 nav(&image);
        nav.Fill(9);
    }
    CRLE8 block;
    ASSERT_EQ(block.Compress(image), kNoErr);
    ASSERT_TRUE(block.IsCompressed());
    EXPECT_EQ(BlurByteBlock(block, 2.0f), 0);
}

} // namespace
