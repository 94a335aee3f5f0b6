/*
 * Checks the image scalers against pixel values worked out by hand, against a slow bilinear filter
 * written from its rules, and against each other. Some tests scale whole images and others go
 * through navigators, where an unsupported depth or an oversized source is refused. Marker colours
 * in the destination show which pixels a filter leaves alone. Compressed sources must give the
 * same bytes as plain twins, and a compressed destination must end up compressed again. Random
 * sizes and pixels come from fixed seeds, so a failure repeats.
 */
#include "Fennik/Images/ImageScaling.h"

#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <vector>

#include "Fennik/Core/fErrors.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "tests/Fennik/Images/ImageTestSupport.h"

namespace {

// Rounds down for negative values too, where plain division rounds toward zero: -1 gives -((1 +
// 255) / 256) = -1, -256 gives -1 and -257 gives -2.
int32_t FloorDiv256(int32_t v)
{
    return v >= 0 ? v / 256 : -((-v + 255) / 256);
}

// a + floor(f × (b − a) / 256) on each 8-bit channel.
uint32_t LerpChannels(uint32_t p, uint32_t q, uint32_t f, int32_t channels)
{
    uint32_t out = 0;
    for (int32_t c = 0; c < channels; ++c) {
        const int32_t a = int32_t((p >> (8 * c)) & 0xFF), b = int32_t((q >> (8 * c)) & 0xFF);
        // With a = 200, b = 50 and f = 128 the step is floor(-19200 / 256) = -75, giving 125. As f
        // is at most 255 the result stays between a and b, so no channel spills into the next.
        out |= uint32_t(a + FloorDiv256(int32_t(f) * (b - a))) << (8 * c);
    }
    return out;
}

// The bilinear filter written out channel by channel from its rules.
std::vector<uint32_t> ReferenceBilinear(const std::vector<uint32_t>& src, int32_t sw, int32_t sh, int32_t dw,
                                        int32_t dh, bool src32)
{
    // Positions are 16.16 fixed point: the upper bits are the source pixel, the lower 16 the
    // fraction.
    const int64_t stepX = int64_t(sw) * 65536 / dw, stepY = int64_t(sh) * 65536 / dh;
    // The offset shifts the first sample. From 2 to 4 pixels the step is 0x8000 and so is the
    // offset, giving positions -0.5, 0, 0.5 and 1. At equal sizes it is 0, so each pixel meets its
    // own source. From 4 to 2 the step is 2 and the offset -1, giving positions 1 and 3.
    const int64_t offX = stepX <= 0x7FFF ? 0x8000 : 0x10000 - stepX;
    const int64_t offY = stepY <= 0x7FFF ? 0x8000 : 0x10000 - stepY;
    const int32_t channels = src32 ? 4 : 1;
    std::vector<uint32_t> out;
    for (int32_t y = 0; y < dh; ++y) {
        const int64_t py = y * stepY - offY;
        // The shift rounds down, so -0.5 becomes row -1 and is seen as lying before the picture.
        const int32_t r = int32_t(py >> 16);
        const uint32_t fy = uint32_t(py >> 8) & 0xFF;
        // Above the first row and on the last one both rows are the same, so the vertical blend
        // has nothing outside the picture to read.
        const int32_t up = r < 0 ? 0 : r, lo = (r >= 0 && r < sh - 1) ? r + 1 : up;
        for (int32_t x = 0; x < dw; ++x) {
            const int64_t px = x * stepX - offX;
            const int32_t c = int32_t(px >> 16);
            const uint32_t fx = uint32_t(px >> 8) & 0xFF;
            auto at = [&](int32_t row, int32_t col) { return src[size_t(row * sw + col)]; };
            // Only columns with a right-hand neighbour blend four pixels, first across and then
            // down. The order matters, because each blend rounds down.
            if (c >= 0 && c < sw - 1) {
                const uint32_t top = LerpChannels(at(up, c), at(up, c + 1), fx, channels);
                const uint32_t bottom = LerpChannels(at(lo, c), at(lo, c + 1), fx, channels);
                out.push_back(LerpChannels(top, bottom, fy, channels));
            } else {
                const int32_t cc = c < 0 ? 0 : c;
                const uint32_t u = at(up, cc), l = at(lo, cc);
                // At the side edges only the two rows are blended. The 8-bit form adds 1 to the
                // difference: from 10 to 20 with fy = 255 it gives 10 + floor(2805 / 256) = 20,
                // where the usual rule gives 19.
                out.push_back(
                    src32 ? LerpChannels(u, l, fy, 4)
                          : uint32_t(int32_t(u) + FloorDiv256(int32_t(fy) * (int32_t(l) - int32_t(u) + 1))) &
                                0xFF);
            }
        }
    }
    return out;
}

// Lets 8-bit pixels pass through the same reference filter, one value to an element.
std::vector<uint32_t> Widen(const std::vector<uint8_t>& v)
{
    return std::vector<uint32_t>(v.begin(), v.end());
}

// Takes the pixels row by row without padding; the vector must hold at least width x height of
// them.
void Load(CImage& image, const std::vector<uint32_t>& pixels)
{
    CImNav nav(&image);
    for (int32_t y = 0; y < nav.mHeight; ++y)
        for (int32_t x = 0; x < nav.mWidth; ++x)
            nav.Row(y)[x] = pixels[size_t(y * nav.mWidth + x)];
}

void Load(CImage8& image, const std::vector<uint8_t>& pixels)
{
    CImNav8 nav(&image);
    for (int32_t y = 0; y < nav.mHeight; ++y)
        for (int32_t x = 0; x < nav.mWidth; ++x)
            nav.Row(y)[x] = pixels[size_t(y * nav.mWidth + x)];
}

// A source pixel that is not opaque flips the lowest bit of each colour channel of the
// destination. A call made for such a pixel therefore shows in the result, even where the
// destination was expected to survive.
CPixel KeepOpaqueSource(CPixel source, CPixel destination)
{
    return source.GetAlpha() == 255 ? source : CPixel(destination ^ 0x00010101u);
}

} // namespace

TEST(ImageScaling, SameSizeCopiesExactly)
{
    CImage src(37, 23), dst(37, 23);
    FillNoise(src, 1);
    CImNav s(&src), d(&dst);
    ASSERT_EQ(ScaleNav(&d, &s, 0), kNoErr);
    d.Release();
    s.Release();
    EXPECT_EQ(Pixels32(dst), Pixels32(src));
}

TEST(ImageScaling, EnlargingTwoByTwoToFourByFourSamplesHalfway)
{
    CImage8 src(2, 2), dst(4, 4);
    // The 87 in the expected result comes from both blends: 0 and 100 give 50, 200 and 50 give
    // 125, and halfway between these is 87.5, rounded down.
    Load(src, {0, 100, 200, 50});
    ASSERT_EQ(ScaleImage(&dst, &src, 0), kNoErr);
    // Columns 0 and 1 take source column 0, column 2 the middle, column 3 column 1; rows likewise.
    EXPECT_EQ(Pixels8(dst),
              (std::vector<uint8_t>{0, 0, 50, 100, 0, 0, 50, 100, 100, 100, 87, 75, 200, 200, 125, 50}));

    CImage src32(2, 2), dst32(4, 4);
    Load(src32, {0xFF000000u, 0xFF0000FEu, 0x00FE0000u, 0xFFFFFFFFu});
    ASSERT_EQ(ScaleImage(&dst32, &src32, 0), kNoErr);
    const std::vector<uint32_t> rows = Pixels32(dst32);
    EXPECT_EQ(rows[1], 0xFF000000u);
    EXPECT_EQ(rows[2], 0xFF00007Fu);
    EXPECT_EQ(rows[3], 0xFF0000FEu);
    // Halfway from opaque black to clear red: alpha 255 - 128 = 0x7F and red 0xFE / 2 = 0x7F. This
    // filter blends alpha like any other channel.
    EXPECT_EQ(rows[4 * 2 + 0], 0x7F7F0000u);
    EXPECT_EQ(rows[4 * 3 + 3], 0xFFFFFFFFu);
}

TEST(ImageScaling, HalvingAveragesBoxesOnlyWhenSmoothing)
{
    CImage src(4, 4), smooth(2, 2), sharp(2, 2);
    std::vector<uint32_t> pixels(16);
    for (uint32_t i = 0; i < 16; ++i)
        pixels[i] = 0xFF000000u | (i * 10) << 16 | i;
    Load(src, pixels);
    ASSERT_EQ(ScaleImage(&smooth, &src, 1), kNoErr);
    ASSERT_EQ(ScaleImage(&sharp, &src, 0), kNoErr);
    // Box (0,0)-(1,1) holds 0, 1, 4, 5: red 100 / 4 = 25, blue 10 / 4 = 2.
    EXPECT_EQ(Pixels32(smooth)[0], 0xFF000000u | 25u << 16 | 2u);
    // Without smoothing the samples fall exactly on columns and rows 1 and 3, so single pixels are
    // taken and nothing is mixed.
    EXPECT_EQ(Pixels32(sharp), (std::vector<uint32_t>{pixels[5], pixels[7], pixels[13], pixels[15]}));
}

TEST(ImageScaling, BilinearMatchesTheChannelByChannelRules)
{
    std::mt19937 random(9);
    for (int32_t i = 0; i < 36; ++i) {
        // The last sizes have wide rows, mostly run by the vector paths (four and two pixels a step).
        const int32_t wide = i < 30 ? 0 : 50;
        // Source widths run from 1 to 40 at first and from 51 to 490 for the last six rounds.
        // Sizes of 1 are allowed, where no column has a right-hand neighbour.
        const int32_t sw = 1 + wide + int32_t(random() % (40 + 8 * wide)), sh = 1 + int32_t(random() % 40);
        const int32_t dw = 1 + wide + int32_t(random() % (60 + 8 * wide)), dh = 1 + int32_t(random() % 60);
        CImage src(sw, sh), dst(dw, dh);
        FillNoise(src, uint32_t(i));
        ASSERT_EQ(ScaleImage(&dst, &src, 0), kNoErr);
        ASSERT_EQ(Pixels32(dst), ReferenceBilinear(Pixels32(src), sw, sh, dw, dh, true))
            << sw << "x" << sh << " to " << dw << "x" << dh;

        CImage8 src8(sw, sh), dst8(dw, dh);
        FillPatchy(src8, uint32_t(i));
        ASSERT_EQ(ScaleImage(&dst8, &src8, 0), kNoErr);
        ASSERT_EQ(Widen(Pixels8(dst8)), ReferenceBilinear(Widen(Pixels8(src8)), sw, sh, dw, dh, false));
    }
}

TEST(ImageScaling, DepthsConvertOnTheWay)
{
    CImage src(3, 3);
    CImNav(&src).Fill(MakePixel(255, 10, 20, 31));
    CImage8 grey(2, 2);
    ASSERT_EQ(ScaleImage(&grey, &src, 0), kNoErr);
    EXPECT_EQ(Pixels8(grey), std::vector<uint8_t>(4, 20));

    CImage8 src8(3, 3);
    CImNav8(&src8).Fill(0x42);
    CImage dst(5, 1);
    ASSERT_EQ(ScaleImage(&dst, &src8, 1), kNoErr);
    // Grey becomes an opaque pixel with the value in all three colour channels, whichever filter
    // is used.
    EXPECT_EQ(Pixels32(dst), std::vector<uint32_t>(5, 0xFF424242u));
    ASSERT_EQ(ScaleImageNearest(&dst, &src8), kNoErr);
    EXPECT_EQ(Pixels32(dst), std::vector<uint32_t>(5, 0xFF424242u));
}

TEST(ImageScaling, NearestPicksTheFlooredSourcePixel)
{
    CImage8 src(5, 1), dst(3, 1);
    Load(src, {10, 20, 30, 40, 50});
    ASSERT_EQ(ScaleImageNearest(&dst, &src), kNoErr);
    // step 5 / 3 = 0x1AAAA: columns 0, 1 and 3.
    EXPECT_EQ(Pixels8(dst), (std::vector<uint8_t>{10, 20, 40}));
}

TEST(ImageScaling, AreaLeavesPixelsOfEmptyBoxesAlone)
{
    CImage8 src(2, 2), dst(5, 5);
    Load(src, {10, 20, 30, 40});
    // 99 is not in the source, so it marks the pixels that were never written.
    CImNav8(&dst).Fill(99);
    CImNav8 d(&dst), s(&src);
    ASSERT_EQ(ScaleNavArea(&d, &s), kNoErr);
    // step 2 / 5: only destination column and row 2 gather a source pixel.
    EXPECT_EQ(d.Row(0)[0], 99);
    EXPECT_EQ(d.Row(2)[2], 10);
    EXPECT_EQ(d.Row(4)[4], 99);
}

TEST(ImageScaling, BoxSumsDoNotOverflowOnLargeBoxes)
{
    // 300 × 300 colour × alpha products pass 2^32; 4200 × 4200 grey values too.
    CImage white(300, 300), one(1, 1);
    // 90,000 pixels x 255 x 255 is 5,852,250,000, above the 4,294,967,296 that 32 bits can count.
    // The grey sum below reaches 4,498,200,000.
    CImNav(&white).Fill(0xFFFFFFFFu);
    ASSERT_EQ(ScaleImageSmooth(&one, &white), kNoErr);
    EXPECT_EQ(Pixels32(one)[0], 0xFFFFFFFFu);
    CImNav(&white).Fill(0xFFC08040u);
    ASSERT_EQ(ScaleImage(&one, &white, 1), kNoErr);
    EXPECT_EQ(Pixels32(one)[0], 0xFFC08040u);

    CImage8 big(4200, 4200), dot(1, 1);
    CImNav8(&big).Fill(255);
    CImNav8 d(&dot), s(&big);
    ASSERT_EQ(ScaleNavArea(&d, &s), kNoErr);
    EXPECT_EQ(d.Row(0)[0], 255);
}

TEST(ImageScaling, SmoothIgnoresTheColourOfClearNeighbours)
{
    CImage src(2, 2), dst(4, 4);
    // One opaque pixel among clear white ones. A plain blend would pull the colour toward white,
    // 0x20 becoming 0x8F halfway.
    Load(src, {0xFF204060u, 0x00FFFFFFu, 0x00FFFFFFu, 0x00FFFFFFu});
    CImNav d(&dst), s(&src);
    ASSERT_EQ(ScaleNavSmooth(&d, &s), kNoErr);
    EXPECT_EQ(uint32_t(d.Row(1)[2]), 0x7F204060u); // alpha halves, colour stays

    Load(src, {0x00112233u, 0x00445566u, 0x00778899u, 0x00AABBCCu});
    ASSERT_EQ(ScaleNavSmooth(&d, &s), kNoErr);
    // Where all the neighbours are clear there is no colour to keep, so the whole pixel is 0.
    EXPECT_EQ(uint32_t(d.Row(2)[2]), 0u);
    d.Fill(0xFF0000FFu);
    ASSERT_EQ(ScaleNavOver(&d, &s, KeepOpaqueSource), kNoErr);
    // Calling the function for these clear pixels would have left 0xFF0101FE.
    EXPECT_EQ(Pixels32(dst), std::vector<uint32_t>(16, 0xFF0000FFu));

    // Clear regions leave the destination alone; opaque ones are laid on.
    Load(src, {0xFFFF0000u, 0xFFFF0000u, 0x00000000u, 0x00000000u});
    d.Fill(0xFF0000FFu);
    ASSERT_EQ(ScaleNavOver(&d, &s, KeepOpaqueSource), kNoErr);
    EXPECT_EQ(uint32_t(d.Row(0)[0]), 0xFFFF0000u);
    EXPECT_EQ(uint32_t(d.Row(3)[0]), 0xFF0000FFu);
}

TEST(ImageScaling, RefusesWhatItCannotScale)
{
    CImage wide(32767, 1), fine(32766, 1), dst(10, 1);
    CImNav w(&wide), f(&fine), d(&dst);
    EXPECT_EQ(ScaleNav(&d, &w, 0), kErrBadParam);
    // One pixel less than the refused width is accepted, which fixes the limit exactly.
    EXPECT_EQ(ScaleNav(&d, &f, 0), kNoErr);
    EXPECT_EQ(ScaleNavArea(&d, &w), kNoErr); // only the bilinear filter has the limit
    EXPECT_EQ(ScaleNav(nullptr, &f, 0), kErrBadParam);

    CImage16 deep(4, 4);
    CImNavBase deepNav(&deep, nullptr);
    EXPECT_EQ(ScaleNav(&d, &deepNav, 0), kErrBadParam);

    // An empty source leaves the destination as it is.
    CImage none(0, 0);
    CImNav n(&none);
    // A marker colour, since kNoErr alone would not show that nothing was drawn.
    d.Fill(0xFF010203u);
    EXPECT_EQ(ScaleNav(&d, &n, 1), kNoErr);
    EXPECT_EQ(uint32_t(d.Row(0)[9]), 0xFF010203u);

    CImage compressed(100, 100);
    ASSERT_EQ(compressed.Compress(), kNoErr);
    // Checked apart from the return code, because the refusal below means something only if the
    // image really is compressed. ScaleImage and ScaleImageNearest do take compressed sources.
    ASSERT_TRUE(compressed.IsCompressed());
    EXPECT_EQ(ScaleImageSmooth(&dst, &compressed), kErrBadParam);
}

TEST(ImageScaling, CompressedSourcesScaleByteForByteAsDecompressedOnes)
{
    struct Size
    {
        int32_t w, h;
    };
    const Size sizes[] = {{150, 90}, {37, 200}, {300, 300}, {60, 45}, {149, 91}, {1, 1}, {13, 400}, {40, 30}};
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        // Each compressed source beside a plain twin holding what its run-length copy decodes to.
        CImage packed(120 + int32_t(seed) * 7, 90);
        FillPatchy(packed, seed);
        ASSERT_EQ(packed.Compress(), kNoErr);
        ASSERT_TRUE(packed.IsCompressed());
        // Filled by decoding the run-length copy and not from the original pixels, because that
        // copy is what the scaler reads.
        CImage plain(packed.GetWidth(), packed.GetHeight());
        {
            CImNav to(&plain);
            for (int32_t y = 0; y < to.mHeight; ++y) {
                packed.GetRLE()->Seek(0, y);
                packed.GetRLE()->ReadRow(to.Row(y), to.mWidth);
            }
        }
        CImage8 packed8(130, 70 + int32_t(seed));
        FillPatchy(packed8, seed);
        // The 8-bit twin is copied from the plain pixels, so this has to happen before packed8 is
        // compressed.
        CImage8 plain8(packed8.GetWidth(), packed8.GetHeight());
        {
            CImNav8 from(&packed8), to(&plain8);
            for (int32_t y = 0; y < from.mHeight; ++y)
                std::copy(from.Row(y), from.Row(y) + from.mWidth, to.Row(y));
        }
        ASSERT_EQ(packed8.Compress(), kNoErr);
        ASSERT_TRUE(packed8.IsCompressed());

        CImageBase* pairs[][2] = {{&packed, &plain}, {&packed8, &plain8}};
        for (const Size& size : sizes) {
            // Modes 0 and 1 are passed on as ScaleImage's smoothing argument; mode 2 stands for
            // the nearest filter.
            for (int32_t mode = 0; mode < 3; ++mode) {
                auto scale = [mode](CImageBase* dst, CImageBase* src) {
                    return mode == 2 ? ScaleImageNearest(dst, src) : ScaleImage(dst, src, mode);
                };
                for (auto& pair : pairs) {
                    // Both destination depths are tried from each source, so the paths that
                    // convert between depths are compared as well.
                    CImage a(size.w, size.h), b(size.w, size.h);
                    CImage8 a8(size.w, size.h), b8(size.w, size.h);
                    ASSERT_EQ(scale(&a, pair[0]), kNoErr);
                    ASSERT_EQ(scale(&b, pair[1]), kNoErr);
                    ASSERT_EQ(Pixels32(a), Pixels32(b))
                        << seed << " " << size.w << "x" << size.h << " mode " << mode;
                    ASSERT_EQ(scale(&a8, pair[0]), kNoErr);
                    ASSERT_EQ(scale(&b8, pair[1]), kNoErr);
                    ASSERT_EQ(Pixels8(a8), Pixels8(b8))
                        << seed << " " << size.w << "x" << size.h << " mode " << mode;
                }
            }
        }
    }
}

TEST(ImageScaling, CompressedDestinationIsCompressedAgain)
{
    CImage dst(100, 100), src(50, 50);
    CImNav(&src).Fill(0xFF445566u);
    ASSERT_EQ(dst.Compress(), kNoErr);
    ASSERT_TRUE(dst.IsCompressed());
    ASSERT_EQ(ScaleImage(&dst, &src, 1), kNoErr);
    ASSERT_TRUE(dst.IsCompressed());
    // The pixels are compared only after decompressing, once the flag has shown that scaling put
    // the compression back.
    ASSERT_EQ(dst.Decompress(), kNoErr);
    EXPECT_EQ(Pixels32(dst), std::vector<uint32_t>(10000, 0xFF445566u));

    ASSERT_EQ(dst.Compress(), kNoErr);
    ASSERT_EQ(ScaleImageOver(&dst, &src, KeepOpaqueSource), kNoErr);
    EXPECT_TRUE(dst.IsCompressed());
    // A failed decompression is reported and leaves the destination compressed.
    FailingHooks hooks(0);
    // This comes last because the hooks stay in force until the end of the test and would also hit
    // the compressions above.
    EXPECT_EQ(ScaleImage(&dst, &src, 0), kErrOutOfMemory);
    EXPECT_TRUE(dst.IsCompressed());
}
