#include "Fennik/Images/CAlphaCoverage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"

namespace {

constexpr int32_t kS = CAlphaCoverage::kStretch;

// Fills a navigator with one alpha per stretch from a pattern, and colour bits
// that differ pixel to pixel.
void FillStretches(CImNav& nav, const std::vector<uint32_t>& alphas)
{
    for (int32_t y = 0; y < nav.mHeight; ++y)
        for (int32_t x = 0; x < nav.mWidth; ++x)
            nav.Row(y)[x] = CPixel((alphas[size_t(x / kS)] << 24) | uint32_t(x * 7919 + y));
}

std::vector<uint8_t> States(const CAlphaCoverage& coverage, int32_t y)
{
    return std::vector<uint8_t>(coverage.Row(y), coverage.Row(y) + coverage.StretchesPerRow());
}

TEST(AlphaCoverage, StretchesAreClearOpaqueOrMixedAndUpdateFollowsChanges)
{
    // Two whole stretches and a part one of 6 pixels.
    constexpr int32_t kWide = 2 * kS + 6;
    CImage image(kWide, 3);
    CImNav nav(&image);
    FillStretches(nav, {0xFF, 0x00, 0xFF});
    CAlphaCoverage coverage;
    ASSERT_EQ(coverage.Measure(nav), kNoErr);
    EXPECT_TRUE(coverage.Covers(kWide, 3));
    EXPECT_FALSE(coverage.Covers(kWide, 4));
    const std::vector<uint8_t> opaqueClearOpaque{CAlphaCoverage::kOpaque, CAlphaCoverage::kClear,
                                                 CAlphaCoverage::kOpaque};
    EXPECT_EQ(States(coverage, 2), opaqueClearOpaque);

    // One soft pixel makes its stretch mixed, in its row only; so does one
    // opaque pixel in a clear stretch.
    nav.Row(1)[kS - 1] = CPixel(0x80123456);
    nav.Row(1)[kS] = CPixel(0xFF123456);
    coverage.Update(nav, fCRect(kS - 1, 1, kS + 1, 2));
    EXPECT_EQ(States(coverage, 1), (std::vector<uint8_t>{CAlphaCoverage::kMixed, CAlphaCoverage::kMixed,
                                                         CAlphaCoverage::kOpaque}));
    EXPECT_EQ(States(coverage, 0), opaqueClearOpaque);

    // A change rectangle beyond the image is clipped, not followed.
    nav.Row(2)[kWide - 1] = CPixel(0);
    coverage.Update(nav, fCRect(kWide - 3, -5, 4000, 4000));
    EXPECT_EQ(States(coverage, 2)[2], CAlphaCoverage::kMixed);
}

TEST(AlphaCoverage, StretchesStartAtTheNavigatorsLeftEdge)
{
    // Opaque pixels from 10 for one stretch, in an image clipped from 10.
    CImage image(10 + 3 * kS, 2);
    {
        CImNav whole(&image);
        FillStretches(whole, std::vector<uint32_t>(4, 0x00));
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 10; x < 10 + kS; ++x)
                whole.Row(y)[x] = CPixel(0xFF000000u);
    }
    const fCRect clip(10, 0, 10 + 3 * kS, 2);
    CImNav nav(&image, clip);
    CAlphaCoverage coverage;
    ASSERT_EQ(coverage.Measure(nav), kNoErr);
    EXPECT_TRUE(coverage.Covers(3 * kS, 2));
    EXPECT_EQ(States(coverage, 0), (std::vector<uint8_t>{CAlphaCoverage::kOpaque, CAlphaCoverage::kClear,
                                                         CAlphaCoverage::kClear}));
}

TEST(AlphaCoverage, RefusesNavigatorsItCannotRead)
{
    CAlphaCoverage coverage;
    CImage image(70, 2);
    CImNav nav(&image);
    FillStretches(nav, std::vector<uint32_t>(size_t(70 / kS + 1), 0xFF));
    ASSERT_EQ(coverage.Measure(nav), kNoErr);

    CImage empty;
    CImNav unlocked(&empty);
    EXPECT_EQ(coverage.Measure(unlocked), kErrBadParam);
    EXPECT_FALSE(coverage.Covers(70, 2)); // a failed measure leaves nothing to trust

    CImage8 bytes(70, 2);
    CImNav wrongKind(&bytes);
    EXPECT_EQ(coverage.Measure(wrongKind), kErrBadParam);
    coverage.Update(wrongKind, fCRect(0, 0, 70, 2)); // ignored
    EXPECT_FALSE(coverage.Covers(70, 2));
}

} // namespace
