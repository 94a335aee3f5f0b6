/*
 * Holds the paint deposit's integer arithmetic to a plain reference whose light tables come from
 * pow and whose sums are 64-bit and signed. RefDeposit chooses a case from the two alphas and
 * returns the expected colour, shine and finish, which the random test compares exactly with what
 * DepositPaint writes into a cell. The remaining tests check the mixing, interpolation, grain and
 * noise helpers against worked values, a written-out formula or a second function that must agree.
 * The tests share only the constant gRef, and the random ones start from fixed seeds, so they can
 * run in any order and failures repeat.
 */
#include "tools/PaintDeposit.h"

#include "Fennik/Compositing/PixelCompositing.h"
#include "tests/painting/PaintCellTestSupport.h"

#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>

namespace {

using paintcelltest::FloorDiv;
using paintcelltest::Random;

// 32 random bits (Next gives 31).
uint32_t Word(Random& random)
{
    // The top bit comes from the shifted draw alone, whose bit 15 lands there; without it no
    // random alpha would reach 128.
    return random.Next() ^ (random.Next() << 16);
}

// ---- A plain reference: the light table from pow, every formula in 64-bit signed arithmetic ----

struct RefTable
{
    // Light has 4096 levels. The ends are exact in both directions: 255 maps to 4095 and back, and
    // 0 maps to 0.
    int64_t forward[256];
    int64_t inverse[4096];
    RefTable()
    {
        for (int i = 0; i < 256; ++i)
            forward[i] = std::llround(std::pow(i / 255.0, 1.7) * 4095.0);
        for (int j = 0; j < 4096; ++j)
            inverse[j] = std::llround(std::pow(j / 4095.0, 1.0 / 1.7) * 255.0);
    }
};
const RefTable gRef;

int64_t Channel(uint32_t pixel, int shift)
{
    // The signed 64-bit result lets callers subtract a larger channel from a smaller one without
    // wrapping.
    return (pixel >> shift) & 0xFF;
}

struct RefCell
{
    uint32_t colour;
    int64_t shine, finish;
};

RefCell RefDeposit(RefCell cell, uint32_t colour, int64_t shine, int64_t finish)
{
    // Multiplying by 257 stretches 0..255 over 0..65535 exactly, so full alpha can be tested as
    // 65535.
    const int64_t a = Channel(colour, 24) * 257, b = Channel(cell.colour, 24) * 257;
    // This comes before the empty-cell case, so a colour with no alpha leaves even an empty cell's
    // shine and finish alone. It also keeps the divisor out above zero further down.
    if (a == 0)
        return cell;
    if (a == 65535 || b == 0)
        return {colour, shine, finish};
    // Over opaque paint each value moves a share of the way to the new one, rounding down. With
    // alpha 128, a is 32896, and shine going from 200 to 100 moves by floor(-50.2) = -51 to 149;
    // truncation would give 150.
    if (b == 65535) {
        uint32_t out = 0xFF000000u;
        for (int shift = 16; shift >= 0; shift -= 8) {
            const int64_t ld = gRef.forward[Channel(cell.colour, shift)];
            const int64_t ls = gRef.forward[Channel(colour, shift)];
            out |= uint32_t(gRef.inverse[ld + FloorDiv(a * (ls - ld), 65536)]) << shift;
        }
        return {out, (cell.shine + FloorDiv(a * (shine - cell.shine), 65536)) & 0xFF,
                (cell.finish + FloorDiv(a * (finish - cell.finish), 65536)) & 0xFF};
    }
    // The old paint's weight is its alpha times what the new paint lets through. With both alphas
    // 128, wd is 16383 and out is 49280, giving a result alpha of 192. Since a + wd never exceeds
    // out, sum / out stays within the inverse table.
    const int64_t wd = FloorDiv(b * (65535 - a), 65536);
    const int64_t out = 65535 - FloorDiv((65535 - b) * (65535 - a), 65536);
    uint32_t result = uint32_t(out / 256) << 24;
    for (int shift = 16; shift >= 0; shift -= 8) {
        const int64_t sum =
            a * gRef.forward[Channel(colour, shift)] + wd * gRef.forward[Channel(cell.colour, shift)];
        result |= uint32_t(gRef.inverse[sum / out]) << shift;
    }
    // Shine and finish take the same weights as the colour but skip the light table.
    return {result, (a * shine + wd * cell.shine) / out, (a * finish + wd * cell.finish) / out};
}

} // namespace

TEST(PaintDeposit, LightTableIsTheReferenceTable)
{
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(gGammaTable.forward[i], gRef.forward[i]) << i;
    for (int j = 0; j < 4096; ++j)
        ASSERT_EQ(gGammaTable.inverse[j], gRef.inverse[j]) << j;
}

TEST(PaintDeposit, FullAlphaOrEmptyCellReplacesColourShineAndFinish)
{
    struct Case
    {
        uint32_t cell;
        uint32_t colour;
    } cases[] = {
        {0xFF203040u, 0xFFC08010u}, // full alpha over opaque paint
        {0x80203040u, 0xFFC08010u}, // full alpha over partial paint
        {0x00000000u, 0x40C08010u}, // partial alpha into an empty cell
        {0x00FFFFFFu, 0x01C08010u}, // a cell with colour bits but no alpha counts as empty
    };
    for (const Case& c : cases) {
        // The starting shine and finish differ from the deposited 240 and 9, so a value left
        // unreplaced fails the test.
        CPaintCell cell{c.cell, 900, 0x1234, 17, 200};
        DepositPaint(&cell, c.colour, 240, 9);
        EXPECT_EQ(uint32_t(cell.colour), c.colour);
        EXPECT_EQ(cell.shine, 240);
        EXPECT_EQ(cell.finish, 9);
        // Thickness and wetness are left to the tool.
        EXPECT_EQ(cell.thickness, 900);
        EXPECT_EQ(cell.wetness, 0x1234);
    }
}

TEST(PaintDeposit, ZeroAlphaChangesNothing)
{
    CPaintCell cell{0x80203040u, 5, 6, 7, 8};
    const CPaintCell before = cell;
    // White with full shine and finish would show in the cell if any of it were mixed in despite
    // the zero alpha.
    DepositPaint(&cell, 0x00FFFFFFu, 255, 255);
    EXPECT_EQ(cell, before);
}

TEST(PaintDeposit, MatchesTheReferenceOnRandomCells)
{
    Random rng(29);
    for (int n = 0; n < 200000; ++n) {
        uint32_t colour = Word(rng), under = Word(rng);
        // Favour the exact ends of both alphas.
        if (n % 7 == 0)
            under |= 0xFF000000u;
        // At multiples of 77 both alphas are full, which exercises replacement over opaque paint.
        // Zero alphas turn up only by chance in the random words.
        if (n % 11 == 0)
            colour |= 0xFF000000u;
        const uint8_t shine = uint8_t(Word(rng)), finish = uint8_t(Word(rng));
        const uint8_t cellShine = uint8_t(Word(rng)), cellFinish = uint8_t(Word(rng));
        CPaintCell cell{under, 0, 0, cellShine, cellFinish};
        DepositPaint(&cell, colour, shine, finish);
        const RefCell want = RefDeposit({under, cellShine, cellFinish}, colour, shine, finish);
        ASSERT_EQ(uint32_t(cell.colour), want.colour) << std::hex << under << " " << colour;
        ASSERT_EQ(cell.shine, want.shine) << n;
        ASSERT_EQ(cell.finish, want.finish) << n;
    }
}

TEST(PaintDeposit, MixColourInLightIsTheOpaqueBranchOfTheGammaOver)
{
    Random rng(29);
    for (int n = 0; n < 50000; ++n) {
        // The destination is made opaque because the two functions are compared on that branch
        // only.
        const CPixel destination = Word(rng) | 0xFF000000u;
        const CPixel source = Word(rng);
        CPixel mixed = destination, blended = destination;
        MixColourInLight(mixed, source);
        BlendPixelOverGamma(blended, source, gGammaTable);
        ASSERT_EQ(uint32_t(mixed), uint32_t(blended)) << n;
        if (source.GetAlpha() != 0) {
            ASSERT_EQ(mixed.GetAlpha(), 255u);
        }
    }
}

TEST(PaintDeposit, SmoothLerp16FollowsTheSmoothstep)
{
    struct Case
    {
        // At f = 16384 the smoothstep is 10240 of 65536, so 65535 falls by 10240 to 55295. At f =
        // 65535 it is 65535, still short of a whole, so the result stops at 65534.
        uint32_t a, b, f, want;
    } cases[] = {
        {1000, 3000, 0, 1000},    {1000, 3000, 32768, 2000}, {3000, 1000, 32768, 2000},
        {0, 65535, 65535, 65534}, {65535, 0, 16384, 55295},  {500, 500, 40000, 500},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SmoothLerp16(c.a, c.b, c.f), c.want) << c.a << " " << c.b << " " << c.f;
    Random rng(29);
    for (int n = 0; n < 20000; ++n) {
        const int64_t a = Word(rng) & 0xFFFF, b = Word(rng) & 0xFFFF, f = Word(rng) & 0xFFFF;
        // This is 3f² - 2f³ with 65536 standing for one, hence 0x30000 for the three. The shift
        // after squaring drops low bits, so its place affects the exact result.
        const int64_t s = (((f * f) >> 16) * (0x30000 - 2 * f)) >> 16;
        const int64_t want = (a + FloorDiv(s * (b - a), 65536)) & 0xFFFF;
        ASSERT_EQ(int64_t(SmoothLerp16(uint32_t(a), uint32_t(b), uint32_t(f))), want);
    }
}

TEST(PaintDeposit, GrainRangeMovesFromThePreviousToTheCurrentEdge)
{
    const sGrainRange first = GrainRangeAt(0, 10, 90, 50, 30);
    EXPECT_EQ(first.lo, 10);
    EXPECT_EQ(first.hi, 90);
    // At 256 the current edge's pair comes back as given, even with lo above hi.
    const sGrainRange last = GrainRangeAt(256, 10, 90, 50, 30);
    EXPECT_EQ(last.lo, 50);
    EXPECT_EQ(last.hi, 30);
    // A falling end rounds down: 90 + floor(128 × -61 / 256) = 59.
    EXPECT_EQ(GrainRangeAt(128, 10, 90, 50, 29).hi, 59);
    EXPECT_EQ(SmoothGrainStep(0.0f), 0);
    EXPECT_EQ(SmoothGrainStep(0.5f), 128);
    EXPECT_EQ(SmoothGrainStep(1.0f), 256);
    EXPECT_EQ(SmoothGrainStep(0.25f), 40); // 256 × 0.15625
}

// The run keeps a lattice cell's values between points; walks that stay in a cell,
// step across cells, jump back and cross the signed edges give LatticeNoise's values.
TEST(PaintDeposit, LatticeNoiseRunGivesLatticeNoise)
{
    Random rng(41);
    for (const CRandomState seed : {CRandomState(0, 7), CRandomState(123456, 3)}) {
        // One run serves the whole walk, so values kept from an earlier cell would show up as a
        // mismatch.
        CLatticeNoiseRun run(&seed);
        int32_t x = -70000, y = 2147000000;
        for (int n = 0; n < 20000; ++n) {
            const uint32_t r = Word(rng);
            if (r % 97 == 0) { // a jump anywhere
                x = int32_t(Word(rng));
                y = int32_t(Word(rng));
            } else {
                // Wrapping steps: y runs across the top of the signed range.
                x = int32_t(uint32_t(x) + (r & 0x3FFF) - 0x1000u);
                // The sum is unsigned because signed overflow is undefined. Steps range from -512
                // to 1535, using bits of r that the x step does not.
                y = int32_t(uint32_t(y) + ((r >> 14) & 0x7FF) - 0x200u);
            }
            ASSERT_EQ(run.At(x, y), LatticeNoise(&seed, x, y)) << x << " " << y;
        }
    }
}
