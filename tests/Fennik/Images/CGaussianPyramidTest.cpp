/*
 * Checks a pyramid of half-size image levels against values worked out independently. Taps and
 * ReferenceReduce form a slow second implementation that reads its weights from GetWeights, so a
 * kernel set with SetKernel drives both sides, while the weights themselves are pinned to literal
 * numbers in a test of their own. Other tests cover level sizes, the choice of a level by scale
 * and nested locks, and what remains after a refused source or an allocation that fails partway
 * through Build.
 */
#include "Fennik/Images/CGaussianPyramid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Fennik/Core/fErrors.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "tests/Fennik/Images/ImageTestSupport.h"

namespace {

using Pixels = std::vector<uint32_t>;

// The taps of output j of n samples from the weight triples (inner, first, even last).
std::vector<std::pair<int32_t, int32_t>> Taps(int32_t j, int32_t n, const int32_t* w)
{
    // Output j is centred on sample 2j, so n = 7 gives centres 0, 2, 4 and 6. Here n must be at
    // least 3, because the edge cases reach two samples inwards.
    const int32_t i = 2 * j;
    if (i == 0)
        return {{0, w[3]}, {1, w[4]}, {2, w[5]}};
    if (i == n - 1)
        return {{i, w[3]}, {i - 1, w[4]}, {i - 2, w[5]}};
    // Only an even n gets here: with n = 6 the last centre is 4 and sample 5 is its right
    // neighbour, but sample 6 does not exist, so the outer weight is used once, on the left.
    if (i == n - 2)
        return {{i, w[6]}, {i - 1, w[7]}, {i + 1, w[7]}, {i - 2, w[8]}};
    return {{i, w[0]}, {i - 1, w[1]}, {i + 1, w[1]}, {i - 2, w[2]}, {i + 2, w[2]}};
}

int64_t Clamp(int64_t v, int64_t high)
{
    return v < 0 ? 0 : v > high ? high : v;
}

// One reduction written channel by channel from its rules (sums clamped, which only
// matters for kernels with negative weights).
Pixels ReferenceReduce(const Pixels& src, int32_t sw, int32_t sh, const int32_t* weights)
{
    const int32_t dw = (sw + 1) / 2, dh = (sh + 1) / 2;
    // The horizontal pass keeps each channel at 16-bit scale, where 255 becomes 255 × 257 = 65535,
    // and leaves the return to 8 bits to the vertical pass.
    std::vector<int64_t> mid(size_t(dw * sh * 4));
    for (int32_t y = 0; y < sh; ++y)
        for (int32_t j = 0; j < dw; ++j)
            for (int32_t k = 0; k < 4; ++k) {
                auto ch = [&](int32_t x) { return int64_t((src[size_t(y * sw + x)] >> (8 * k)) & 0xFF); };
                int64_t v;
                // One or two columns are too few for Taps, so a lone column is only scaled and a
                // pair is averaged.
                if (sw == 1)
                    v = ch(0) * 257;
                else if (sw == 2)
                    v = (ch(0) * 257 + ch(1) * 257) >> 1;
                else {
                    v = 0;
                    for (auto [i, w] : Taps(j, sw, weights))
                        v += w * ch(i);
                    // A negative outer weight lets a bright centre between dark outer samples pass
                    // 65535, and the reverse drop below 0.
                    v = Clamp(v, 65535);
                }
                mid[size_t((y * dw + j) * 4 + k)] = v;
            }
    Pixels out(size_t(dw * dh));
    for (int32_t j = 0; j < dh; ++j)
        for (int32_t x = 0; x < dw; ++x)
            for (int32_t k = 0; k < 4; ++k) {
                auto t = [&](int32_t y) { return mid[size_t((y * dw + x) * 4 + k)]; };
                int64_t v;
                // A lone row only undoes the scaling, 65535 >> 8 = 255; with two rows the ninth
                // bit of the shift does the halving.
                if (sh == 1)
                    v = t(0) >> 8;
                else if (sh == 2)
                    v = (t(0) + t(1)) >> 9;
                else {
                    v = 0;
                    // The second nine weights belong to the vertical pass. With the default kernel
                    // they sum to 256, so a flat 255 gives 65535 × 256 >> 16 = 255.
                    for (auto [i, w] : Taps(j, sh, weights + 9))
                        v += w * t(i);
                    v = Clamp(v >> 16, 255);
                }
                // The OR relies on out starting as zeros, with each channel filling its own byte.
                out[size_t(j * dw + x)] |= uint32_t(v) << (8 * k);
            }
    return out;
}

Pixels Noise(int32_t count, uint32_t seed)
{
    // The standard fixes the mt19937 sequence, so a seed gives the same pixels on each run.
    std::mt19937 random(seed);
    Pixels out(static_cast<size_t>(count));
    for (auto& p : out)
        p = random();
    return out;
}

TEST(CGaussianPyramid, WeightsOfTheDefaultKernel)
{
    CGaussianPyramid pyramid;
    EXPECT_EQ(pyramid.GetParameter(), 0.5f);
    // Each triple holds centre, neighbour and outer weight, for inner, edge and even-last outputs,
    // horizontal before vertical. Counting mirrored taps twice, 129 + 2 × 64 and 177 + 80 both
    // make 257; the vertical triples make 256.
    const std::vector<int32_t> expected = {129, 64, 0, 177, 80, 0, 129, 64, 0,
                                           128, 64, 0, 176, 80, 0, 128, 64, 0};
    EXPECT_EQ(std::vector<int32_t>(pyramid.GetWeights(), pyramid.GetWeights() + 18), expected);

    // a = 0.4: c = 0.05, K2 = round(12.85) = 13, L1 = round(83.5) = 84, L2 = round(16.7) = 17.
    pyramid.SetKernel(0.4f);
    // The centre takes what rounding leaves over, 257 - 26 - 128 = 103, so the sum stays exactly
    // 257.
    EXPECT_EQ(pyramid.GetWeights()[0], 257 - 2 * 13 - 128);
    EXPECT_EQ(pyramid.GetWeights()[2], 13);
    EXPECT_EQ(pyramid.GetWeights()[4], 84);
    EXPECT_EQ(pyramid.GetWeights()[5], 17);
    EXPECT_EQ(pyramid.GetWeights()[3], 257 - 84 - 17);
}

TEST(CGaussianPyramid, LevelSizesHalveUntilASideIsOne)
{
    struct sCase
    {
        int32_t w, h;
        // Halving stops as soon as either side is 1, so 1 × 9 has no levels and 40 × 3 ends at 10
        // × 1.
        std::vector<std::pair<int32_t, int32_t>> levels;
    } cases[] = {
        {1, 1, {}},
        {1, 9, {}},
        {2, 2, {{1, 1}}},
        {5, 3, {{3, 2}, {2, 1}}},
        {16, 16, {{8, 8}, {4, 4}, {2, 2}, {1, 1}}},
        {40, 3, {{20, 2}, {10, 1}}},
    };
    for (const auto& c : cases) {
        CImage source(c.w, c.h);
        FillNoise(source, 1);
        CGaussianPyramid pyramid;
        EXPECT_EQ(pyramid.Build(&source), kNoErr);
        ASSERT_EQ(pyramid.GetLevelCount(), int32_t(c.levels.size())) << c.w << "x" << c.h;
        for (int32_t n = 1; n <= pyramid.GetLevelCount(); ++n) {
            EXPECT_EQ(pyramid.GetLevelImage(n)->GetWidth(), c.levels[size_t(n - 1)].first);
            EXPECT_EQ(pyramid.GetLevelImage(n)->GetHeight(), c.levels[size_t(n - 1)].second);
        }
        EXPECT_EQ(pyramid.GetSourceWidth(), c.w);
        EXPECT_EQ(pyramid.GetSourceHeight(), c.h);
    }
}

TEST(CGaussianPyramid, TwoByTwoAveragesItsFourPixels)
{
    CImage source(2, 2);
    SetPixels32(source, {0xFF000000u, 0x00FF0000u, 0x0000FF00u, 0x123456FFu});
    CGaussianPyramid pyramid;
    ASSERT_EQ(pyramid.Build(&source), kNoErr);
    ASSERT_EQ(pyramid.GetLevelCount(), 1);
    // Each channel: per row (a × 257 + b × 257) >> 1, then the two rows summed >> 9.
    auto channel = [](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        // For alpha the inputs are 255, 0, 0 and 18: the rows give 32767 and 2313, and 35080 >> 9
        // is 68.
        return (((a * 257 + b * 257) >> 1) + ((c * 257 + d * 257) >> 1)) >> 9;
    };
    const uint32_t expected = (channel(0xFF, 0, 0, 0x12) << 24) | (channel(0, 0xFF, 0, 0x34) << 16) |
                              (channel(0, 0, 0xFF, 0x56) << 8) | channel(0, 0, 0, 0xFF);
    EXPECT_EQ(uint32_t(CImNav(pyramid.GetLevelImage(1)).Row(0)[0]), expected);
}

TEST(CGaussianPyramid, FlatImageStaysFlatAtEveryLevel)
{
    CImage source(37, 23);
    CImNav(&source).Fill(0x80C04020u);
    CGaussianPyramid pyramid;
    ASSERT_EQ(pyramid.Build(&source), kNoErr);
    // The sizes run 19 × 12, 10 × 6, 5 × 3, 3 × 2 and 2 × 1, so odd and even sides both occur.
    ASSERT_EQ(pyramid.GetLevelCount(), 5);
    for (int32_t n = 1; n <= 5; ++n)
        for (uint32_t p : Pixels32(*pyramid.GetLevelImage(n)))
            EXPECT_EQ(p, 0x80C04020u) << "level " << n;
}

TEST(CGaussianPyramid, LevelsFollowTheKernelRules)
{
    const struct
    {
        int32_t w, h;
    } sizes[] = {{3, 3}, {4, 5}, {7, 6}, {33, 17}, {64, 2}};
    // 0.6 has negative outer taps; its sums are clamped to the channel range.
    for (float a : {0.5f, 0.375f, 0.6f})
        for (const auto& size : sizes) {
            CImage source(size.w, size.h);
            const Pixels pixels = Noise(size.w * size.h, uint32_t(size.w * 100 + size.h));
            SetPixels32(source, pixels);
            CGaussianPyramid pyramid;
            pyramid.SetKernel(a);
            ASSERT_EQ(pyramid.Build(&source), kNoErr);
            Pixels above = pixels;
            int32_t w = size.w, h = size.h;
            for (int32_t n = 1; n <= pyramid.GetLevelCount(); ++n) {
                const Pixels expected = ReferenceReduce(above, w, h, pyramid.GetWeights());
                const Pixels level = Pixels32(*pyramid.GetLevelImage(n));
                EXPECT_EQ(level, expected) << "a " << a << " " << size.w << "x" << size.h << " level " << n;
                // The next expectation starts from the pyramid's own level, so a mismatch at one
                // level does not spread into the checks of later ones.
                above = level;
                w = (w + 1) / 2;
                h = (h + 1) / 2;
            }
        }
}

TEST(CGaussianPyramid, GetLevelPicksTheLevelAtOrAboveTheScale)
{
    CImage source(64, 64);
    FillNoise(source, 2);
    CGaussianPyramid pyramid;
    ASSERT_EQ(pyramid.Build(&source), kNoErr);
    ASSERT_EQ(pyramid.GetLevelCount(), 6);
    struct sCase
    {
        // Level n stands for scale 1 / 2^n, and the smallest level not below the request is
        // chosen: 0.1 takes level 3 at 0.125. 0.01 still gets level 6, but 0.005 lies under 1/128,
        // where a seventh level would be due, and gets null.
        float scale;
        int32_t level; // 0: none
    } cases[] = {
        {0.5f, 1},   {0.3f, 1},   {0.25f, 2},    {0.1f, 3},      {1.0f / 64.0f, 6}, {0.01f, 6},
        {0.005f, 0}, {0.51f, 0},  {1.0f, 0},     {2.0f, 0},      {0.0f, 0},         {-0.3f, 0},
        {NAN, 0},    {1e-40f, 0}, {INFINITY, 0}, {-INFINITY, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pyramid.GetLevel(c.scale), c.level ? pyramid.GetLevelImage(c.level) : nullptr) << c.scale;

    CGaussianPyramid empty;
    EXPECT_EQ(empty.GetLevel(0.3f), nullptr);
}

TEST(CGaussianPyramid, BuildRefusesSourcesWithoutPixels)
{
    CGaussianPyramid pyramid;
    CImage source(8, 8);
    ASSERT_EQ(pyramid.Build(&source), kNoErr);
    EXPECT_EQ(pyramid.GetLevelCount(), 3);
    // A null source is no error; it just drops the levels of the earlier build.
    EXPECT_EQ(pyramid.Build(nullptr), kNoErr);
    EXPECT_EQ(pyramid.GetLevelCount(), 0);

    CImage none;
    EXPECT_EQ(pyramid.Build(&none), kErrDamagedObject);
    CImage zero(0, 5);
    EXPECT_EQ(pyramid.Build(&zero), kErrDamagedObject);
    EXPECT_EQ(pyramid.GetLevelCount(), 0);
}

TEST(CGaussianPyramid, FailedBuildKeepsOnlyFinishedLevels)
{
    CImage source(32, 32);
    FillNoise(source, 3);
    CGaussianPyramid whole;
    ASSERT_EQ(whole.Build(&source), kNoErr);
    ASSERT_EQ(whole.GetLevelCount(), 5);

    // The work image, then per level the image and its pixels: fail each allocation in turn.
    for (int64_t granted = 0; granted < 11; ++granted) {
        CGaussianPyramid pyramid;
        error err;
        {
            FailingAllocations hooks(granted);
            err = pyramid.Build(&source);
        }
        EXPECT_EQ(err, kErrOutOfMemory);
        // The first grant goes to the work image and each further pair completes one level. Four
        // grants leave level 2 without its pixels, so (4 - 1) / 2 = 1 level counts; all five need
        // 1 + 2 × 5 = 11.
        EXPECT_EQ(pyramid.GetLevelCount(), granted == 0 ? 0 : int32_t(granted - 1) / 2);
        for (int32_t n = 1; n <= pyramid.GetLevelCount(); ++n)
            EXPECT_EQ(Pixels32(*pyramid.GetLevelImage(n)), Pixels32(*whole.GetLevelImage(n)));
        EXPECT_EQ(pyramid.GetLevel(1.0f / 64.0f), nullptr);
    }
}

TEST(CGaussianPyramid, ReduceRefusesMismatchedImages)
{
    CGaussianPyramid pyramid;
    CImage source(9, 5), work(10, 6), destination(5, 3);
    EXPECT_EQ(pyramid.Reduce(&source, &destination, &work), kNoErr);
    CImage wrong(4, 3);
    EXPECT_EQ(pyramid.Reduce(&source, &wrong, &work), kErrBadParam);
    CImage narrowWork(9, 6);
    EXPECT_EQ(pyramid.Reduce(&source, &destination, &narrowWork), kErrBadParam);
    CImage8 grey(5, 3);
    // The grey image has the right size, so its pixel kind alone must get it refused.
    EXPECT_EQ(pyramid.Reduce(&source, reinterpret_cast<CImage*>(&grey), &work), kErrBadParam);
    EXPECT_EQ(pyramid.Reduce(nullptr, &destination, &work), kErrOutOfMemory);
    EXPECT_EQ(pyramid.Reduce(&source, nullptr, &work), kErrOutOfMemory);
}

TEST(CGaussianPyramid, LocksNestAndTheLastUnlockDropsTheViews)
{
    CImage source(16, 8);
    CGaussianPyramid pyramid;
    ASSERT_EQ(pyramid.Build(&source), kNoErr);
    ASSERT_EQ(pyramid.GetLevelCount(), 3);
    EXPECT_EQ(pyramid.GetView(1), nullptr);
    EXPECT_EQ(pyramid.Lock(), kNoErr);
    EXPECT_EQ(pyramid.Lock(), kNoErr);
    EXPECT_EQ(pyramid.GetLockCount(), 2);
    for (int32_t n = 1; n <= 3; ++n) {
        ASSERT_NE(pyramid.GetView(n), nullptr);
        EXPECT_TRUE(pyramid.GetView(n)->IsLocked());
        EXPECT_EQ(pyramid.GetView(n)->mWidth, pyramid.GetLevelImage(n)->GetWidth());
    }
    pyramid.Unlock();
    EXPECT_NE(pyramid.GetView(1), nullptr);
    pyramid.Unlock();
    EXPECT_EQ(pyramid.GetView(1), nullptr);
    pyramid.Unlock(); // unbalanced: stays at 0
    EXPECT_EQ(pyramid.GetLockCount(), 0);

    EXPECT_EQ(pyramid.Lock(), kNoErr);
    pyramid.UnlockAll();
    EXPECT_EQ(pyramid.GetLockCount(), 0);
    EXPECT_EQ(pyramid.GetView(2), nullptr);

    // A view that cannot be made.
    {
        FailingAllocations hooks(0);
        // The failed allocation surfaces as a damaged object, not as out of memory, and a later
        // Lock succeeds.
        EXPECT_EQ(pyramid.Lock(), kErrDamagedObject);
    }
    EXPECT_EQ(pyramid.Lock(), kNoErr);
    // Clear runs with a lock still held and resets the count as well, so no Unlock is owed
    // afterwards.
    pyramid.Clear();
    EXPECT_EQ(pyramid.GetLevelCount(), 0);
    EXPECT_EQ(pyramid.GetLockCount(), 0);
}

} // namespace
