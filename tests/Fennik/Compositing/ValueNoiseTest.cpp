/*
 * Checks the value noise functions against a slow reference that works in 64-bit integers and
 * masks to 32 bits by hand. RefHash turns a seed and a pair of cell indices into a hash, RefFold
 * cuts it to 16 bits, RefLattice blends four such corners and RefFractal sums five octaves. Most
 * tests feed the same positions to both sides and require equality. Positions are 16.16 fixed
 * point, with the cell index above the fraction.
 */
#include "Fennik/Compositing/ValueNoise.h"

#include <cstdint>
#include <gtest/gtest.h>

namespace {

// ---- A plain reference in 64-bit arithmetic, every wrap written out ----

constexpr uint64_t kWrap = 0xFFFFFFFFull;

// Negative cells become their 32-bit two's complement first, so -1 is 0xFFFFFFFF. As * binds
// tighter than &, the last mask applies to the whole product.
uint64_t RefColumn(uint64_t s, int64_t a)
{
    const uint64_t ua = uint64_t(a) & kWrap;
    return ((((s + ua * 214013) & kWrap) * 0xD5B132B9ull + 0x41C618B1ull) & kWrap) *
               ((ua + 0x9E3779B9ull) & kWrap) &
           kWrap;
}

uint64_t RefHash(uint64_t s, int64_t a, int64_t b)
{
    const uint64_t h = RefColumn(s, a);
    const uint64_t ub = uint64_t(b) & kWrap;
    const uint64_t p =
        (((h * ((ub * 214013 + 0x9E3779B9ull) & kWrap)) & kWrap) * ((ub + 0x9E3779B9ull) & kWrap)) & kWrap;
    return h ^ p;
}

// Xors the upper half onto the lower, giving 0 to 65535: 0x12345678 folds to 0x1234 ^ 0x5678 =
// 0x444C.
int64_t RefFold(uint64_t h)
{
    return int64_t((h ^ (h >> 16)) & 0xFFFF);
}

// Computes 3t^2 - 2t^3 with 65536 as one: for t = 16384 the factors are 4096 and 163840, and the
// result is 10240.
int64_t RefSmooth(int64_t t)
{
    return ((t * t / 65536) * (3 * 65536 - 2 * t)) / 65536;
}

int64_t RefLerp(int64_t p, int64_t q, int64_t t)
{
    // Rounds down even when q is below p: p = 10, q = 9, t = 1 gives 9, where plain division would
    // give 10.
    const int64_t v = t * (q - p);
    return p + (v >= 0 ? v / 65536 : -((-v + 65535) / 65536));
}

// Divides by 2^bits, rounding towards minus infinity: -1 over 16 bits gives -1, not 0.
int64_t FloorShift(int64_t v, int bits)
{
    const int64_t d = int64_t(1) << bits;
    return v >= 0 ? v / d : -((-v + d - 1) / d);
}

int64_t RefLattice(uint32_t seed, int64_t x, int64_t y)
{
    const int64_t ix = FloorShift(x, 16), iy = FloorShift(y, 16);
    const int64_t fx = x - ix * 65536, fy = y - iy * 65536;
    const int64_t c00 = RefFold(RefHash(seed, ix, iy)), c01 = RefFold(RefHash(seed, ix, iy + 1));
    // The next index is not wrapped to 16 bits: the column after 32767 is hashed as 32768.
    const int64_t c10 = RefFold(RefHash(seed, ix + 1, iy)), c11 = RefFold(RefHash(seed, ix + 1, iy + 1));
    // Both columns are blended along y first, then the results along x. Each blend rounds down, so
    // swapping the axes could change the last unit.
    const int64_t sy = RefSmooth(fy);
    return RefLerp(RefLerp(c00, c01, sy), RefLerp(c10, c11, sy), RefSmooth(fx));
}

int64_t RefFractal(uint32_t seed, int64_t x, int64_t y)
{
    int64_t sum = 0;
    // Octave 4 reads at a sixteenth of the position with weight 16, octave 0 at the full position
    // with weight 1; the weights add up to 31.
    for (int octave = 4; octave >= 0; --octave)
        sum += (int64_t(1) << octave) * RefLattice(seed, FloorShift(x, octave), FloorShift(y, octave));
    return sum;
}

// The largest sum, 2031585, gives segment 2031585 / 131072 = 15, so the 17th entry is needed as
// the upper end of the last segment.
const int64_t kLevels[17] = {255, 180, 165, 170, 128, 120, 128, 160, 255,
                             115, 118, 0,   70,  160, 180, 245, 255};

// A linear congruential generator with a fixed start, so each run tests the same positions. The
// upper 32 bits are taken because the low bits repeat after short periods.
class Positions
{
public:
    int32_t Next()
    {
        mState = mState * 6364136223846793005ull + 1442695040888963407ull;
        return int32_t(uint32_t(mState >> 32));
    }

private:
    uint64_t mState = 42;
};

TEST(RandomState, SeedingTakesTwoStepsFromTheTime)
{
    CRandomState seeded;
    const uint32_t x = seeded.SeedFromSeconds(1000000);
    CRandomState steps;
    steps.mX = 1000000;
    const uint32_t first = steps.Step();
    const uint32_t second = steps.Step();
    EXPECT_EQ(x, second);
    EXPECT_EQ(seeded.mX, second);
    EXPECT_EQ(seeded.mY, first);

    // Within one second the same state results, whatever the state was.
    CRandomState again(123, 456);
    again.SeedFromSeconds(1000000);
    EXPECT_EQ(again.mX, seeded.mX);
    EXPECT_EQ(again.mY, seeded.mY);
}

TEST(RandomState, SeedFromTimeUsesTheClock)
{
    CRandomState a;
    const uint32_t x = a.SeedFromTime();
    // The clock's value is unknown here, so just the returned word and the range of both words can
    // be checked.
    EXPECT_EQ(x, a.mX);
    EXPECT_LT(a.mX, 65536u);
    EXPECT_LT(a.mY, 65536u);
}

TEST(ValueNoise, LatticeNoiseMatchesTheReference)
{
    Positions positions;
    for (uint32_t seed : {0u, 1u, 0xDEADBEEFu, 214013u}) {
        const CRandomState state(0, int32_t(seed));
        for (int i = 0; i < 20000; ++i) {
            const int32_t x = positions.Next(), y = positions.Next();
            ASSERT_EQ(int64_t(LatticeNoise(&state, x, y)), RefLattice(seed, x, y)) << x << "," << y;
        }
    }
}

// Reads that step along rows fall mostly in the cell read before (whose corners
// are kept), with seed changes, the other axis, negative cells and wrapping
// positions in between: every read equals the reference.
TEST(ValueNoise, LatticeNoiseAlongRowsMatchesTheReference)
{
    const CRandomState first(0, 7), second(0, int32_t(0xDEADBEEFu));
    const int32_t starts[][2] = {{-200000, 5}, {3, -70000}, {INT32_MAX - 300000, INT32_MIN}, {0, 0}};
    // Along x, step 1 never leaves its cell in 600 reads, 977 changes cell about every 67 reads,
    // and 65536 does so at each read.
    for (const auto& start : starts)
        for (int32_t step : {1, 977, 20011, 65536}) {
            int32_t x = start[0], y = start[1];
            for (int i = 0; i < 600; ++i) {
                // Seven reads in every 97 use the other seed, so corners kept for one seed and
                // reused for the other would show as a mismatch.
                const CRandomState& state = i % 97 < 90 ? first : second;
                const uint32_t seed = uint32_t(state.mX);
                ASSERT_EQ(int64_t(LatticeNoise(&state, x, y)), RefLattice(seed, x, y)) << x << "," << y;
                // Now and then the other axis, and back.
                if (i % 10 == 0) {
                    ASSERT_EQ(int64_t(LatticeNoise(&state, y, x)), RefLattice(seed, y, x)) << y << "," << x;
                }
                // Unsigned addition keeps the wrap past INT32_MAX defined; the third start gets
                // there after 308 steps of 977.
                x = int32_t(uint32_t(x) + uint32_t(step));
                if (i % 50 == 49)
                    y = int32_t(uint32_t(y) + 65536u);
            }
        }
}

TEST(ValueNoise, LatticePointsGiveTheirFoldedHash)
{
    const CRandomState state(0, 99);
    for (int32_t ix : {-3, -1, 0, 1, 1000, 32767, -32768})
        for (int32_t iy : {-2, 0, 5}) {
            // Shifting as unsigned keeps negative cells well defined. With zero fractions both
            // blend weights are 0 and one corner comes out alone.
            const uint32_t x = uint32_t(ix) << 16, y = uint32_t(iy) << 16;
            EXPECT_EQ(int64_t(LatticeNoise(&state, int32_t(x), int32_t(y))), RefFold(RefHash(99, ix, iy)));
            // One fraction step short of the next column lies within one unit of it.
            const int64_t next = RefFold(RefHash(99, ix + 1, iy));
            // At fraction 65535 a rising blend ends one below the next corner and a falling one
            // ends on it, hence the tolerance of 1.
            const int64_t nearNext = LatticeNoise(&state, int32_t(x + 0xFFFF), int32_t(y));
            EXPECT_LE(std::abs(nearNext - next), 1);
        }
}

TEST(ValueNoise, NegativePositionsUseNegativeCells)
{
    const CRandomState state(0, 5);
    // -1 lies in cell -1 at fraction 65535; that is one step short of cell 0.
    EXPECT_EQ(int64_t(LatticeNoise(&state, -1, 0)), RefLattice(5, -1, 0));
    EXPECT_LE(std::abs(int64_t(LatticeNoise(&state, -1, 0)) - RefFold(RefHash(5, 0, 0))), 1);
    EXPECT_EQ(int64_t(LatticeNoise(&state, -65536, 0)), RefFold(RefHash(5, -1, 0)));
}

TEST(ValueNoise, FractalFormsMatchTheReference)
{
    Positions positions;
    const uint32_t seed = 0x12345678;
    const CRandomState state(0, int32_t(seed));
    for (int i = 0; i < 5000; ++i) {
        const int32_t x = positions.Next(), y = positions.Next();
        const int64_t sum = RefFractal(seed, x, y);
        ASSERT_EQ(FractalNoise(&state, x, y), sum);
        ASSERT_EQ(int64_t(FractalNoise8(&state, x, y)), sum * 17 / 512);
        // Half the sum splits into a segment and a 16-bit fraction: 196608 gives segment 1 and t =
        // 32768, halfway between levels 180 and 165, so 44160.
        const int64_t t = RefSmooth((sum / 2) % 65536);
        const int64_t i17 = sum / 131072;
        ASSERT_EQ(int64_t(MarbleFractalNoise(&state, x, y)),
                  ((65536 - t) * kLevels[i17] + t * kLevels[i17 + 1]) / 256);
    }
}

TEST(ValueNoise, RangesReachTheirDocumentedLimits)
{
    // The largest sum, 31 * 65535, gives 67454 after * 17 >> 9.
    Positions positions;
    const CRandomState state(0, 77);
    for (int i = 0; i < 5000; ++i) {
        const int32_t x = positions.Next(), y = positions.Next();
        EXPECT_LE(FractalNoise8(&state, x, y), 67454u);
        EXPECT_LE(MarbleFractalNoise(&state, x, y), 65280u);
        EXPECT_LE(FractalNoise8Linear(&state, x, y), 67454u);
        EXPECT_LE(MarbleFractalNoiseLinear(&state, x, y), 65280u);
    }
}

TEST(ValueNoise, LinearFormsTakeUnsignedCellsAndRawFractions)
{
    const uint32_t seed = 31337;
    const CRandomState state(0, int32_t(seed));
    // At x = -0.5 the finest octave lies in cell 65535 with fraction 32768, unsmoothed.
    auto linear = [&](int64_t x, int64_t y) {
        // Cells are unsigned here: x = -1 lies in cell 65535, where RefLattice uses -1. The octave
        // shift applied beforehand still rounds down as signed.
        const int64_t ix = (uint32_t(x) >> 16), iy = (uint32_t(y) >> 16);
        const int64_t fx = uint32_t(x) & 0xFFFF, fy = uint32_t(y) & 0xFFFF;
        const int64_t a = RefLerp(RefFold(RefHash(seed, ix, iy)), RefFold(RefHash(seed, ix, iy + 1)), fy);
        const int64_t b =
            RefLerp(RefFold(RefHash(seed, ix + 1, iy)), RefFold(RefHash(seed, ix + 1, iy + 1)), fy);
        return RefLerp(a, b, fx);
    };
    Positions positions;
    for (int i = 0; i < 2000; ++i) {
        const int32_t x = positions.Next(), y = positions.Next();
        int64_t sum = 0;
        for (int octave = 4; octave >= 0; --octave)
            sum += (int64_t(1) << octave) * linear(FloorShift(x, octave), FloorShift(y, octave));
        ASSERT_EQ(int64_t(FractalNoise8Linear(&state, x, y)), sum * 17 / 512);
        const int64_t f = (sum / 2) % 65536, i17 = sum / 131072;
        ASSERT_EQ(int64_t(MarbleFractalNoiseLinear(&state, x, y)),
                  ((65536 - f) * kLevels[i17] + f * kLevels[i17 + 1]) / 256);
    }
}

TEST(ValueNoise, ThreeDimensionalCornersHashTheThirdIndex)
{
    const uint32_t seed = 4242;
    const CRandomState state(0, int32_t(seed));
    // At lattice points of every octave (multiples of 16 cells) each octave reads one corner.
    for (int32_t cell : {0, 16, -16, 320}) {
        const int32_t point[3] = {int32_t(uint32_t(cell) << 16), int32_t(uint32_t(cell + 32) << 16),
                                  int32_t(uint32_t(cell - 48) << 16)};
        int64_t sum = 0;
        for (int octave = 4; octave >= 0; --octave) {
            // For cell 16 and octave 4 the indices are 1, 3 and -2 with no fraction, so no
            // blending is involved.
            const int64_t a = cell >> octave, b = (cell + 32) >> octave, c = (cell - 48) >> octave;
            const uint64_t h = RefColumn(seed, a);
            const uint64_t ub = uint64_t(b) & kWrap, uc = uint64_t(c) & kWrap;
            const uint64_t p =
                (((h * ((ub * 214013 + 0x9E3779B9ull) & kWrap)) & kWrap) * ((ub + 0x9E3779B9ull) & kWrap)) &
                kWrap;
            // The third index is mixed into p alone, which is why RefHash, returning h ^ p, does
            // not serve here.
            const uint64_t q =
                (((p * ((uc * 214013 + 0x9E3779B9ull) & kWrap)) & kWrap) * ((uc + 0x9E3779B9ull) & kWrap)) &
                kWrap;
            sum += (int64_t(1) << octave) * RefFold(h ^ p ^ q);
        }
        EXPECT_EQ(int64_t(FractalNoise8In3D(&state, point)), sum * 17 / 512);
    }
}

TEST(ValueNoise, OnlyTheSeedsFirstWordCounts)
{
    // The states differ in the first constructor argument alone; the noise must depend on the
    // other, which the row test reads back as mX.
    const CRandomState a(1, 50), b(999, 50);
    EXPECT_EQ(LatticeNoise(&a, 123456, -654321), LatticeNoise(&b, 123456, -654321));
    EXPECT_EQ(FractalNoise(&a, 123456, -654321), FractalNoise(&b, 123456, -654321));
}

} // namespace
