/*
 * Checks a region kept as a list of disjoint half-open rectangles with their common bounds. Fixed
 * cases pin the exact pieces and their order after adding, subtracting and intersecting, while a
 * random run compares the covered cells with a plain grid after each step. The shared helpers copy
 * the list out, test the invariants and look up single points. Further tests cover copies,
 * whole-region operations, including a region subtracted from itself, and growth that runs out of
 * memory.
 */
#include "Fennik/Images/CRegion.h"

#include <gtest/gtest.h>
#include <random>
#include <vector>

#include "Fennik/Core/fErrors.h"
#include "tests/Fennik/Images/ImageTestSupport.h"

namespace {

std::vector<fCRect> List(const CRegion& region)
{
    // The stored order is kept, so comparing two lists also compares the order of their pieces.
    return std::vector<fCRect>(region.begin(), region.end());
}

// The region's invariants: disjoint, non-empty rectangles and bounds that are
// their union (all 0 when there are none).
void ExpectSound(const CRegion& region)
{
    fCRect bounds(0, 0, 0, 0);
    for (int32_t i = 0; i < region.GetCount(); ++i) {
        const fCRect& r = region.GetRect(i);
        EXPECT_FALSE(r.IsEmpty());
        for (int32_t j = i + 1; j < region.GetCount(); ++j)
            EXPECT_FALSE(r.Intersects(region.GetRect(j)));
        // The first rectangle replaces the zero start value, so that the start value takes no part
        // in the union.
        if (i == 0)
            bounds = r;
        else
            bounds.Union(r);
    }
    EXPECT_EQ(region.GetBounds(), bounds);
}

bool Covers(const CRegion& region, int32_t x, int32_t y)
{
    // Right and bottom edges are exclusive, so a point on an edge shared by two rectangles belongs
    // to one of them.
    for (const fCRect& r : region)
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
            return true;
    return false;
}

} // namespace

TEST(CRegion, OperationsLeaveTheirExactRectangleLists)
{
    struct Op
    {
        char kind; // a: add, s: subtract, i: intersect
        fCRect rect;
    };
    struct Case
    {
        const char* name;
        std::vector<Op> ops;
        std::vector<fCRect> expected;
    };
    // A rectangle already in the list stays whole and the added one is cut around it: in "overlap"
    // (5, 5, 15, 15) leaves the strip below, (5, 10, 15, 15), then the one at the right, (10, 5,
    // 15, 10). In "covering" the swallowed rectangles go and the new one is appended last. A hole
    // leaves pieces in the order above, below, left, right. Intersecting with a zero-width
    // rectangle changes nothing, whereas an inverted one empties the region.
    const Case cases[] = {
        {"equal rectangle", {{'a', {0, 0, 10, 10}}, {'a', {0, 0, 10, 10}}}, {{0, 0, 10, 10}}},
        {"inside", {{'a', {0, 0, 10, 10}}, {'a', {2, 2, 5, 5}}}, {{0, 0, 10, 10}}},
        {"covering",
         {{'a', {2, 2, 4, 4}}, {'a', {6, 6, 8, 8}}, {'a', {20, 0, 30, 5}}, {'a', {0, 0, 10, 10}}},
         {{20, 0, 30, 5}, {0, 0, 10, 10}}},
        {"overlap",
         {{'a', {0, 0, 10, 10}}, {'a', {5, 5, 15, 15}}},
         {{0, 0, 10, 10}, {5, 10, 15, 15}, {10, 5, 15, 10}}},
        {"disjoint", {{'a', {0, 0, 2, 2}}, {'a', {5, 5, 6, 6}}}, {{0, 0, 2, 2}, {5, 5, 6, 6}}},
        {"empty add", {{'a', {0, 0, 2, 2}}, {'a', {4, 4, 4, 9}}}, {{0, 0, 2, 2}}},
        {"hole",
         {{'a', {0, 0, 10, 10}}, {'s', {2, 2, 4, 4}}},
         {{0, 0, 10, 2}, {0, 4, 10, 10}, {0, 2, 2, 4}, {4, 2, 10, 4}}},
        {"edge only", {{'a', {0, 0, 10, 10}}, {'s', {10, 0, 20, 10}}}, {{0, 0, 10, 10}}},
        {"subtract all",
         {{'a', {0, 0, 10, 10}}, {'a', {20, 0, 30, 10}}, {'s', {-5, -5, 15, 15}}},
         {{20, 0, 30, 10}}},
        {"clip",
         {{'a', {0, 0, 10, 10}}, {'a', {20, 0, 30, 10}}, {'i', {5, 5, 25, 25}}},
         {{5, 5, 10, 10}, {20, 5, 25, 10}}},
        {"clip misses", {{'a', {0, 0, 10, 10}}, {'i', {50, 50, 60, 60}}}, {}},
        {"clip to empty", {{'a', {0, 0, 10, 10}}, {'i', {5, 5, 5, 9}}}, {{0, 0, 10, 10}}},
        {"clip to inverted", {{'a', {0, 0, 10, 10}}, {'i', {8, 8, 2, 2}}}, {}},
        {"inverted add", {{'a', {0, 0, 2, 2}}, {'a', {9, 9, 4, 4}}}, {{0, 0, 2, 2}}},
    };
    for (const Case& c : cases) {
        CRegion region;
        // The expected result of an intersection is read from the case's final list, so an
        // intersection has to be the last operation of its case.
        for (const Op& op : c.ops) {
            if (op.kind == 'a')
                EXPECT_EQ(region.AddRect(op.rect), kNoErr);
            else if (op.kind == 's')
                EXPECT_EQ(region.SubtractRect(op.rect), kNoErr);
            else
                EXPECT_EQ(region.IntersectRect(op.rect), !c.expected.empty() && !op.rect.IsEmpty()) << c.name;
        }
        EXPECT_EQ(List(region), c.expected) << c.name;
        ExpectSound(region);
    }
}

TEST(CRegion, BoundsOffsetAndCopies)
{
    CRegion region;
    // Moving a region without rectangles must not move its zero bounds.
    region.Offset(fCPoint(5, 5));
    EXPECT_EQ(region.GetBounds(), fCRect(0, 0, 0, 0));

    region.AddRect(fCRect(0, 0, 10, 10));
    region.SubtractRect(fCRect(2, 2, 4, 4));
    EXPECT_EQ(region.GetBounds(), fCRect(0, 0, 10, 10));
    region.Offset(fCPoint(3, -1));
    EXPECT_EQ(region.GetBounds(), fCRect(3, -1, 13, 9));
    // The fourth piece is the one right of the hole, (4, 2, 10, 4), moved by (3, −1).
    EXPECT_EQ(region.GetRect(3), fCRect(7, 1, 13, 3));

    CRegion copy(region);
    EXPECT_EQ(List(copy), List(region));
    EXPECT_EQ(copy.GetBounds(), region.GetBounds());
    fCArray<fCRect> rects;
    ASSERT_EQ(copy.GetRects(rects), kNoErr);
    EXPECT_EQ(std::vector<fCRect>(rects.begin(), rects.end()), List(region));
    copy.Clear();
    ASSERT_EQ(copy.GetRects(rects), kNoErr);
    // The array still held four rectangles from the call before; an empty region must clear it and
    // release its storage.
    EXPECT_EQ(rects.count, 0);
    EXPECT_EQ(rects.data, nullptr);
}

TEST(CRegion, RegionsAddAndSubtract)
{
    CRegion a, b;
    a.AddRect(fCRect(0, 0, 4, 4));
    b.AddRect(fCRect(2, 2, 6, 6));
    b.AddRect(fCRect(10, 10, 12, 12));
    ASSERT_EQ(a.AddRegion(b), kNoErr);
    // The overlap with (0, 0, 4, 4) is cut from the first added rectangle, and the second is
    // appended whole.
    EXPECT_EQ(List(a), (std::vector<fCRect>{{0, 0, 4, 4}, {2, 4, 6, 6}, {4, 2, 6, 4}, {10, 10, 12, 12}}));

    CRegion rest;
    ASSERT_EQ(rest.SetRectMinusRegion(CRegion(), fCRect(1, 1, 3, 3)), kNoErr);
    EXPECT_EQ(List(rest), std::vector<fCRect>{fCRect(1, 1, 3, 3)});
    EXPECT_EQ(rest.GetBounds(), fCRect(1, 1, 3, 3));

    // The target still holds (1, 1, 3, 3), which must be replaced: cell (2, 2) lies in it but also
    // in b, and has to end up uncovered.
    ASSERT_EQ(rest.SetRectMinusRegion(b, fCRect(0, 0, 12, 12)), kNoErr);
    ExpectSound(rest);
    for (int32_t y = -1; y < 13; ++y)
        for (int32_t x = -1; x < 13; ++x)
            EXPECT_EQ(Covers(rest, x, y), x >= 0 && x < 12 && y >= 0 && y < 12 && !Covers(b, x, y));

    // Source and target are the same object here, so the list being read changes during the
    // subtraction.
    ASSERT_EQ(a.SubtractRegion(a), kNoErr);
    EXPECT_EQ(a.GetCount(), 0);
    EXPECT_EQ(a.GetBounds(), fCRect(0, 0, 0, 0));
}

TEST(CRegion, RandomOperationsKeepTheAreaExact)
{
    std::mt19937 random(5);
    // One byte per cell, the reference for the region. Rectangles can reach past column or row 39,
    // and those parts are not compared.
    std::vector<uint8_t> truth(40 * 40, 0);
    CRegion region;
    for (int32_t step = 0; step < 400; ++step) {
        const int32_t l = int32_t(random() % 40), t = int32_t(random() % 40);
        const fCRect r(l, t, l + int32_t(random() % 12), t + int32_t(random() % 12));
        const uint32_t kind = random() % 5;
        if (kind < 3) {
            ASSERT_EQ(region.AddRect(r), kNoErr);
        } else if (kind < 4) {
            ASSERT_EQ(region.SubtractRect(r), kNoErr);
        } else if (step % 7 == 0) {
            region.IntersectRect(fCRect(5, 5, 35, 35));
        }
        for (int32_t y = 0; y < 40; ++y)
            for (int32_t x = 0; x < 40; ++x) {
                const bool inside = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
                uint8_t& cell = truth[size_t(y * 40 + x)];
                if (kind < 3 && inside)
                    cell = 1;
                else if (kind == 3 && inside)
                    cell = 0;
                else if (kind == 4 && step % 7 == 0 && (x < 5 || x >= 35 || y < 5 || y >= 35))
                    cell = 0;
            }
        ExpectSound(region);
        for (int32_t y = 0; y < 40; ++y)
            for (int32_t x = 0; x < 40; ++x)
                ASSERT_EQ(Covers(region, x, y), truth[size_t(y * 40 + x)] != 0) << step;
    }
}

TEST(CRegion, FailedGrowthLeavesASoundRegion)
{
    // Allowing 0 to 5 allocations makes the failure fall at different points of the two
    // operations.
    for (int64_t granted = 0; granted < 6; ++granted) {
        CRegion region;
        region.AddRect(fCRect(0, 0, 10, 10));
        region.AddRect(fCRect(20, 0, 30, 10));
        // The region is built before the hook exists, so its own allocations are not counted, and
        // the hook is gone again before the checks.
        error add, subtract;
        {
            FailingAllocations hooks(granted);
            add = region.AddRect(fCRect(5, 5, 25, 15));
            subtract = region.SubtractRect(fCRect(2, 2, 28, 4));
        }
        EXPECT_TRUE(add == kNoErr || add == kErrOutOfMemory);
        EXPECT_TRUE(subtract == kNoErr || subtract == kErrOutOfMemory);
        // Which cells remain after a failure is left open; the rectangles must still be disjoint
        // and the bounds must match them.
        ExpectSound(region);
    }
}
