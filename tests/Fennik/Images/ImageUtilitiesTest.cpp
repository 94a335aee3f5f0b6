/*
 * Each test fills a source image, calls one function from ImageUtilities.h and checks which source
 * pixel lands at each destination. NumberPixels stores a pixel's own coordinates in it, so the
 * expected result is a formula over x and y: Numbered builds that value and At reads the actual
 * one. Noise and patchy fills stand in where compression or exact reproduction is tested. The
 * tests share no state. Navigators over part of an image sit in inner blocks, so they are gone
 * before the pixels are read back.
 */
#include "Fennik/Images/ImageUtilities.h"

#include <gtest/gtest.h>
#include <random>
#include <vector>

#include "Fennik/Core/fErrors.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "tests/Fennik/Images/ImageTestSupport.h"

namespace {

uint32_t Numbered(int32_t x, int32_t y)
{
    return 0xFF000000u | uint32_t(y << 8) | uint32_t(x);
}

uint32_t At(CImage& image, int32_t x, int32_t y)
{
    return CImNav(&image).Row(y)[x];
}

} // namespace

TEST(ImageUtilities, CopyWithinOneImageDoesNotSmear)
{
    CImage image(6, 6);
    NumberPixels(image);
    const std::vector<uint32_t> before = Pixels32(image);
    {
        const fCRect upper(1, 0, 5, 4), lower(2, 1, 6, 5);
        CImNavBase from(&image, &upper);
        CImNavBase to(&image, &lower);
        // The copy moves pixels by (+1, +1), and destination row 1 is also source row 1. Copying
        // rows from the top down would overwrite that row before it is read. Destination (2, 1)
        // must hold before[1], the old pixel (1, 0).
        ASSERT_EQ(CopyNav(&to, &from), kNoErr);
    }
    for (int32_t y = 1; y < 5; ++y)
        for (int32_t x = 2; x < 6; ++x)
            EXPECT_EQ(At(image, x, y), before[size_t((y - 1) * 6 + x - 1)]);
    // Along one row, overlapping to the right.
    NumberPixels(image);
    {
        const fCRect left(0, 2, 4, 3), right(1, 2, 5, 3);
        CImNavBase from(&image, &left);
        CImNavBase to(&image, &right);
        // Source and destination share columns 1 to 3 of row 2. A plain left-to-right copy would
        // spread pixel 0 along the whole row, whereas column 4 must end up with the old column 3.
        ASSERT_EQ(CopyNav(&to, &from), kNoErr);
    }
    for (int32_t x = 1; x < 5; ++x)
        EXPECT_EQ(At(image, x, 2), Numbered(x - 1, 2));
}

TEST(ImageUtilities, CopyRefusesMismatches)
{
    CImage a(4, 4), b(5, 4);
    CImage8 grey(4, 4);
    CImNavBase na(&a, nullptr), nb(&b, nullptr), ng(&grey, nullptr);
    // Unequal width, unequal depth and a null source all give the same error.
    EXPECT_EQ(CopyNav(&na, &nb), kErrBadParam);
    EXPECT_EQ(CopyNav(&na, &ng), kErrBadParam);
    EXPECT_EQ(CopyNav(&na, nullptr), kErrBadParam);
    // CopyImage also rejects a depth mismatch, although it accepts unequal sizes, as the next test
    // shows.
    EXPECT_EQ(CopyImage(&a, &grey), kErrBadParam);
}

TEST(ImageUtilities, CopyImageCopiesTheOverlappingTopLeft)
{
    CImage dst(10, 10), src(20, 5);
    NumberPixels(src);
    ASSERT_EQ(CopyImage(&dst, &src), kNoErr);
    EXPECT_EQ(At(dst, 9, 4), Numbered(9, 4));
    // The overlap is 10 × 5, so (9, 4) is the last pixel copied and row 5 keeps the zero of the
    // fresh image.
    EXPECT_EQ(At(dst, 0, 5), 0u);

    // From a compressed source, into a compressed destination.
    CImage packed(40, 40);
    FillPatchy(packed, 2);
    CImNav nav(&packed);
    // FillPatchy leaves stray colour bits under alpha 0. They are zeroed so that the exact
    // comparison below doesn't depend on compression keeping them.
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 40; ++x)
            if ((nav.Row(y)[x] >> 24) == 0)
                nav.Row(y)[x] = 0;
    nav.Release();
    const std::vector<uint32_t> original = Pixels32(packed);
    ASSERT_EQ(packed.Compress(), kNoErr);
    ASSERT_TRUE(packed.IsCompressed());
    CImage target(40, 40);
    ASSERT_EQ(target.Compress(), kNoErr);
    ASSERT_TRUE(target.IsCompressed());
    ASSERT_EQ(CopyImage(&target, &packed), kNoErr);
    // The copy must leave the destination in its compressed state, so it has to be decompressed
    // before its pixels can be compared.
    EXPECT_TRUE(target.IsCompressed());
    ASSERT_EQ(target.Decompress(), kNoErr);
    EXPECT_EQ(Pixels32(target), original);

    CImage8 packed8(30, 30), target8(30, 30);
    FillPatchy(packed8, 3);
    const std::vector<uint8_t> original8 = Pixels8(packed8);
    ASSERT_EQ(packed8.Compress(), kNoErr);
    // Here only the source is compressed, so the destination can be read without decompressing it.
    ASSERT_EQ(CopyImage(&target8, &packed8), kNoErr);
    EXPECT_EQ(Pixels8(target8), original8);
}

TEST(ImageUtilities, ConversionsBetweenGreyAndPixels)
{
    CImage8 grey(3, 1);
    CImNav8(&grey).Row(0)[1] = 0x80;
    CImage colour(3, 1);
    CImNav c(&colour);
    CImNav8 g(&grey);
    ASSERT_EQ(ConvertNav8To32(&c, &g), kNoErr);
    // Grey 0x80 goes into all three colour channels with full alpha. Black, too, becomes opaque.
    EXPECT_EQ(uint32_t(c.Row(0)[1]), 0xFF808080u);
    EXPECT_EQ(uint32_t(c.Row(0)[0]), 0xFF000000u);
    c.Row(0)[2] = MakePixel(0, 10, 20, 31);
    ASSERT_EQ(ConvertNav32To8(&g, &c), kNoErr);
    // 20 agrees with the mean of 10, 20 and 31, which is 61 / 3 rounded down.
    EXPECT_EQ(g.Row(0)[2], 20);
    CImage8 other(2, 1);
    CImNav8 o(&other);
    EXPECT_EQ(ConvertNav32To8(&o, &c), kErrBadParam);
}

TEST(ImageUtilities, TileStartsWhereTheModeSays)
{
    CImage src(4, 3), dst(10, 7);
    NumberPixels(src);
    struct Case
    {
        int32_t mode;
        // x0 and y0 name the source pixel expected at destination (0, 0). In mode 1 a tile is
        // centred across: its left edge is at (10 - 4) / 2 = 3, so column 0 shows source column -3
        // mod 4 = 1. In mode 4 the last pixels meet: destination (9, 6) shows ((2 + 9) % 4, (2 +
        // 6) % 3) = (3, 2).
        int32_t x0, y0;
    } cases[] = {{0, 0, 0}, {1, 1, 0}, {2, 0, 1}, {3, 1, 1}, {4, 2, 2}};
    for (const Case& c : cases) {
        ASSERT_EQ(TileImage(&dst, &src, c.mode), kNoErr);
        for (int32_t y = 0; y < 7; ++y)
            for (int32_t x = 0; x < 10; ++x)
                ASSERT_EQ(At(dst, x, y), Numbered((c.x0 + x) % 4, (c.y0 + y) % 3)) << "mode " << c.mode;
    }
    // Mode 1 over 10 columns of a 4-wide source ends at source column 2.
    ASSERT_EQ(TileImage(&dst, &src, 1), kNoErr);
    EXPECT_EQ(At(dst, 9, 0), Numbered(2, 0));

    CImage8 grey(2, 2);
    CImNav8(&grey).Fill(0x10);
    // Tiling accepts an 8-bit source for a 32-bit destination and widens grey to opaque colour.
    ASSERT_EQ(TileImage(&dst, &grey, 0), kNoErr);
    EXPECT_EQ(At(dst, 5, 5), 0xFF101010u);
    EXPECT_EQ(TileImage(&dst, &grey, 5), kErrBadParam);
}

TEST(ImageUtilities, TileFromAnEmptySourceChangesNothing)
{
    CImage src(4, 4), dst(5, 5);
    CImNav(&dst).Fill(0xFF0A0B0Cu);
    // The rectangle is 0 wide and 2 high. With no column to repeat, the call must succeed and
    // write nothing.
    const fCRect none(2, 2, 2, 4);
    CImNavBase s(&src, &none);
    CImNavBase d(&dst, nullptr);
    EXPECT_EQ(TileNav(&d, &s, 3), kNoErr);
    EXPECT_EQ(Pixels32(dst), std::vector<uint32_t>(25, 0xFF0A0B0Cu));
}

TEST(ImageUtilities, NineSlicesKeepCornersAndTakeTheMiddleThird)
{
    // 30 × 30 into 12 × 12: corners 6 × 6 (half the destination), the middle from 10..20.
    CImage src(30, 30), dst(12, 12);
    NumberPixels(src);
    ASSERT_EQ(StretchImage9Slice(&dst, &src, 1), kNoErr);
    EXPECT_EQ(At(dst, 0, 0), Numbered(0, 0));
    EXPECT_EQ(At(dst, 5, 5), Numbered(5, 5));
    // With 6-pixel corners no middle is left. The right corner starts at 12 - 6 = 6 and reads from
    // source column 30 - 6 = 24.
    EXPECT_EQ(At(dst, 6, 0), Numbered(24, 0));
    EXPECT_EQ(At(dst, 11, 11), Numbered(29, 29));
    EXPECT_EQ(At(dst, 0, 6), Numbered(0, 24));

    CImage wide(90, 30), stretched(200, 30);
    NumberPixels(wide);
    ASSERT_EQ(StretchImage9Slice(&stretched, &wide, 1), kNoErr);
    // Corners 30 × 10; the tiled middle repeats the source's middle third from column 30.
    EXPECT_EQ(At(stretched, 199, 0), Numbered(89, 0));
    EXPECT_EQ(At(stretched, 30, 15), Numbered(30, 15));
    EXPECT_EQ(At(stretched, 60, 15), Numbered(30, 15));
    // Scaled edges keep their row of the source.
    ASSERT_EQ(StretchImage9Slice(&stretched, &wide, 0), kNoErr);
    // NumberPixels keeps the row in bits 8 to 15, so this checks the row without fixing which
    // column the scaling picks.
    EXPECT_EQ((At(stretched, 100, 0) >> 8) & 0xFF, 0u);
    // The right corner starts at 200 - 30 = 170 and reads from source column 60, unscaled.
    EXPECT_EQ(At(stretched, 170, 29), Numbered(60, 29));

    CImage missing;
    EXPECT_EQ(StretchImage9Slice(&missing, &src, 0), kErrObjectCreation);
    EXPECT_EQ(StretchImage9Slice(nullptr, &src, 0), kErrBadParam);
}

TEST(ImageUtilities, ThreeSlicesOfEqualSizeReproduceTheSource)
{
    // Neither side divides by 3: 17 splits into 5 + 7 + 5 and 23 into 7 + 9 + 7. A remainder given
    // to the wrong slice would show as shifted pixels.
    CImage src(17, 23);
    FillNoise(src, 4);
    for (int32_t axis = 0; axis <= 1; ++axis)
        for (int32_t tile = 0; tile <= 1; ++tile) {
            CImage dst(17, 23);
            ASSERT_EQ(StretchImage3Slice(&dst, &src, axis, tile), kNoErr);
            EXPECT_EQ(Pixels32(dst), Pixels32(src)) << axis << tile;
        }
    CImage tall(10, 100);
    NumberPixels(src);
    // Axis 0 slices by rows. The last 7 rows of the source go to rows 93 to 99, so row 99 shows
    // source row 22.
    ASSERT_EQ(StretchImage3Slice(&tall, &src, 0, 1), kNoErr);
    EXPECT_EQ(At(tall, 3, 0), Numbered(3, 0));
    EXPECT_EQ(At(tall, 3, 99), Numbered(3, 22));
    EXPECT_EQ(At(tall, 3, 7), Numbered(3, 7));  // the tiled middle starts at source row 7
    EXPECT_EQ(At(tall, 3, 16), Numbered(3, 7)); // and repeats the 9 middle rows
}

TEST(ImageUtilities, WrapScrollMovesContentsRoundTheEdges)
{
    CImage row(4, 1);
    NumberPixels(row);
    CImNavBase nav(&row, nullptr);
    ASSERT_EQ(WrapScrollNav(&nav, fCPoint(1, 0)), kNoErr);
    EXPECT_EQ(Pixels32(row),
              (std::vector<uint32_t>{Numbered(3, 0), Numbered(0, 0), Numbered(1, 0), Numbered(2, 0)}));

    std::mt19937 random(8);
    for (int32_t i = 0; i < 40; ++i) {
        const int32_t w = 1 + int32_t(random() % 9), h = 1 + int32_t(random() % 9);
        // Offsets run from -20 to 20 and sides from 1 to 9, so many scrolls are negative or go
        // round more than once.
        const int32_t dx = int32_t(random() % 41) - 20, dy = int32_t(random() % 41) - 20;
        CImage image(w, h);
        NumberPixels(image);
        {
            CImNavBase whole(&image, nullptr);
            ASSERT_EQ(WrapScrollNav(&whole, fCPoint(dx, dy)), kNoErr);
        }
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                ASSERT_EQ(At(image, (x + dx % w + w) % w, (y + dy % h + h) % h), Numbered(x, y))
                    << dx << "," << dy;
    }

    CImage8 grey(5, 3);
    FillPatchy(grey, 1);
    const std::vector<uint8_t> before = Pixels8(grey);
    CImNavBase greyNav(&grey, nullptr);
    {
        // The block ends the hooks before Pixels8 has to allocate its vector. A scroll that runs
        // out of memory must leave the image as it was.
        FailingAllocations hooks(0);
        EXPECT_EQ(WrapScrollNav(&greyNav, fCPoint(2, 1)), kErrOutOfMemory);
    }
    EXPECT_EQ(Pixels8(grey), before);
}
