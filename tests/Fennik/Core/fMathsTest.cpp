/*
 * Tests the maths helpers: sorting, sine and cosine lookup, rectangle and line geometry, and day
 * counts. The sort tests pass comparison callbacks that also check whole-element moves or count
 * calls, so both the result and the cost are held to limits. Tests that look up or rotate by an
 * angle build the sine table first. Geometry results are compared exactly where the inputs allow
 * it and within a tolerance where table interpolation adds error.
 */
#include "Fennik/Core/fMaths.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <numbers>
#include <random>
#include <vector>

namespace {

// SortPointers hands over the stored pointers themselves, so a and b point straight at the
// integers.
int32_t CompareIntPointers(void* a, void* b, void*)
{
    int32_t x = *static_cast<int32_t*>(a);
    int32_t y = *static_cast<int32_t*>(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

// SortElements passes the addresses of elements. The user pointer carries a call counter, which
// the cost tests read afterwards.
int32_t CompareInts(void* a, void* b, void* user)
{
    ++*static_cast<int64_t*>(user);
    int32_t x, y;
    std::memcpy(&x, a, 4);
    std::memcpy(&y, b, 4);
    return x < y ? -1 : x > y ? 1 : 0;
}

// Records of odd sizes keyed by their first byte, so a sort that swaps part of
// an element shows up as a broken record.
template <size_t N>
struct Record
{
    unsigned char bytes[N];
};

template <size_t N>
int32_t CompareRecords(void* a, void* b, void*)
{
    // Keys are single bytes, so the difference cannot overflow.
    return int32_t(static_cast<Record<N>*>(a)->bytes[0]) - int32_t(static_cast<Record<N>*>(b)->bytes[0]);
}

template <size_t N>
void CheckRecordSort(int32_t count)
{
    // A seed fixed by size and count makes a failing run repeatable.
    std::mt19937 random(N * 1000 + count);
    std::vector<Record<N>> records(count);
    for (auto& r : records) {
        // Only 16 keys, so 300 records hold many duplicates. The other bytes follow from the key,
        // for example key 3 gives 23 at k = 2, so a mixed-up record can be recognised after
        // sorting.
        r.bytes[0] = uint8_t(random() % 16);
        for (size_t k = 1; k < N; ++k)
            r.bytes[k] = uint8_t(r.bytes[0] * 7 + k);
    }
    SortElements(records.data(), count, int32_t(N), CompareRecords<N>, nullptr);
    for (int32_t i = 0; i < count; ++i) {
        if (i > 0) {
            ASSERT_LE(records[i - 1].bytes[0], records[i].bytes[0]) << N;
        }
        for (size_t k = 1; k < N; ++k)
            ASSERT_EQ(records[i].bytes[k], uint8_t(records[i].bytes[0] * 7 + k)) << N;
    }
}

} // namespace

TEST(Sort, PointersSortByTheirTargetsWithDuplicates)
{
    std::mt19937 random(7);
    for (int32_t count : {0, 1, 2, 3, 10, 1000}) {
        std::vector<int32_t> values(count);
        // The cast comes before the subtraction because the generator's numbers are unsigned. The
        // range is -25 to 24, so 1000 values must repeat.
        for (auto& v : values)
            v = int32_t(random() % 50) - 25;
        // The pointers refer into values, which must therefore stay unchanged and unresized until
        // the checks are done.
        std::vector<void*> items;
        for (auto& v : values)
            items.push_back(&v);
        std::vector<void*> before = items;
        SortPointers(items.data(), count, CompareIntPointers, nullptr);
        std::vector<int32_t> sorted;
        for (void* p : items)
            sorted.push_back(*static_cast<int32_t*>(p));
        std::vector<int32_t> expected = values;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(sorted, expected) << count;
        // A permutation of the same pointers.
        std::sort(items.begin(), items.end());
        std::sort(before.begin(), before.end());
        EXPECT_EQ(items, before);
    }
}

TEST(Sort, FourByteElementsSortAsFourByteElements)
{
    std::vector<int32_t> values = {5, -3, 9, 0, 5, 2, -7, 1};
    int64_t calls = 0;
    SortElements(values.data(), int32_t(values.size()), 4, CompareInts, &calls);
    EXPECT_EQ(values, (std::vector<int32_t>{-7, -3, 0, 1, 2, 5, 5, 9}));
    EXPECT_GT(calls, 0);
}

TEST(Sort, ElementsOfAnySizeMoveWhole)
{
    CheckRecordSort<1>(300);
    CheckRecordSort<3>(300);
    CheckRecordSort<8>(300);
    CheckRecordSort<12>(300);
    CheckRecordSort<100>(300);
}

TEST(Sort, AMillionEqualKeysSortWithoutDeepRecursionInLinearTime)
{
    const int32_t count = 1000000;
    std::vector<int32_t> values(count, 42);
    int64_t calls = 0;
    SortElements(values.data(), count, 4, CompareInts, &calls);
    EXPECT_TRUE(std::all_of(values.begin(), values.end(), [](int32_t v) { return v == 42; }));
    // At most two comparisons per element. A quadratic sort would need about half a billion times
    // a thousand calls here.
    EXPECT_LT(calls, int64_t(count) * 2);
}

TEST(Sort, SortedAndReversedInputsStayCheap)
{
    const int32_t count = 200000;
    std::vector<int32_t> values(count);
    // Descending from 200000 to 1. The second sort below then gets the ascending result of the
    // first as its input.
    for (int32_t i = 0; i < count; ++i)
        values[i] = count - i;
    int64_t calls = 0;
    SortElements(values.data(), count, 4, CompareInts, &calls);
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    // The limit is 8 million calls. An n log n sort needs roughly 3.5 million, since log2 of
    // 200000 is about 17.6, while a quadratic one would need billions.
    EXPECT_LT(calls, int64_t(count) * 40);
    calls = 0;
    SortElements(values.data(), count, 4, CompareInts, &calls);
    EXPECT_LT(calls, int64_t(count) * 40);
}

TEST(LookupSinCos, InterpolatesTheTableForAnyAngle)
{
    BuildSinCosTable();
    const float pi = std::numbers::pi_v<float>;
    // -1 and 20 lie outside one turn and must be wrapped into the table's range; 20 is three turns
    // plus about 1.15.
    for (float angle : {0.0f, 0.3f, pi / 2, 2.0f, pi, 4.5f, 6.2f, -1.0f, 20.0f}) {
        float s, c;
        LookupSinCos(angle, s, c);
        EXPECT_NEAR(s, std::sin(angle), 2e-6f) << angle;
        EXPECT_NEAR(c, std::cos(angle), 2e-6f) << angle;
    }
    float s, c;
    // An infinite angle has no place in the table and gives the values of angle 0.
    LookupSinCos(INFINITY, s, c);
    EXPECT_EQ(s, 0.0f);
    EXPECT_EQ(c, 1.0f);
}

TEST(SubtractRect, BandsComeInTheirOrder)
{
    // Pieces come as top, bottom, left, right, with empty ones left out. Top and bottom take the
    // full width of a; left and right cover only the rows shared with b, such as 3 to 6 in the
    // first case. In the last case the width of a does not fit in an int32_t.
    const struct
    {
        fCRect a, b;
        std::vector<fCRect> pieces;
    } cases[] = {
        {{0, 0, 10, 10}, {3, 3, 6, 6}, {{0, 0, 10, 3}, {0, 6, 10, 10}, {0, 3, 3, 6}, {6, 3, 10, 6}}},
        {{0, 0, 10, 10}, {-5, -5, 20, 5}, {{0, 5, 10, 10}}},
        {{0, 0, 10, 10}, {5, -5, 20, 20}, {{0, 0, 5, 10}}},
        {{0, 0, 10, 10}, {-1, 2, 4, 8}, {{0, 0, 10, 2}, {0, 8, 10, 10}, {4, 2, 10, 8}}},
        {{0, 0, 10, 10}, {10, 0, 20, 10}, {{0, 0, 10, 10}}}, // touching only
        {{0, 0, 10, 10}, {0, 0, 10, 10}, {}},                // covering
        {{0, 0, 10, 10}, {-5, -5, 15, 15}, {}},
        {{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX},
         {0, 0, 1, 1},
         {{INT32_MIN, INT32_MIN, INT32_MAX, 0},
          {INT32_MIN, 1, INT32_MAX, INT32_MAX},
          {INT32_MIN, 0, 0, 1},
          {1, 0, INT32_MAX, 1}}},
    };
    for (const auto& c : cases) {
        fCRect out[4];
        int32_t n = SubtractRect(c.a, c.b, out);
        ASSERT_EQ(n, int32_t(c.pieces.size()));
        for (int32_t i = 0; i < n; ++i)
            EXPECT_EQ(out[i], c.pieces[i]) << i;
    }
}

TEST(RotatedRectBounds, QuarterTurnsAndNegativeAngles)
{
    BuildSinCosTable();
    const float pi = std::numbers::pi_v<float>;
    fCRect out;
    RotatedRectBounds(out, {0, 0, 10, 20}, 0.0f);
    EXPECT_EQ(out, fCRect(0, 0, 10, 20));
    // The centre is (5, 10) and the half sizes 5 and 10 change places: x runs from 5 - 10 to 5 +
    // 10, y from 10 - 5 to 10 + 5.
    RotatedRectBounds(out, {0, 0, 10, 20}, pi / 2);
    EXPECT_EQ(out, fCRect(-5, 5, 15, 15));
    fCRect a, b;
    RotatedRectBounds(a, {3, -4, 40, 17}, -pi / 2);
    RotatedRectBounds(b, {3, -4, 40, 17}, 3 * pi / 2);
    EXPECT_EQ(a, b);
    // An odd-sized rectangle: the centre is rounded down and counts as a point.
    RotatedRectBounds(out, {1, 1, 4, 2}, pi);
    // Half a turn about (2, 1) takes x 1 and 4 to 3 and 0, and y 1 and 2 to 1 and 0.
    EXPECT_EQ(out, fCRect(0, 0, 3, 1));

    fCRRect f;
    RotatedRectBoundsF(f, {0.0f, 0.0f, 10.0f, 20.0f}, pi / 2);
    EXPECT_NEAR(f.left, -5.0f, 1e-3f);
    EXPECT_NEAR(f.top, 5.0f, 1e-3f);
    EXPECT_NEAR(f.right, 15.0f, 1e-3f);
    EXPECT_NEAR(f.bottom, 15.0f, 1e-3f);
}

TEST(Crossings, SegmentAndLineAtAHeight)
{
    fCRPoint p0(0, 0), p1(10, 10);
    // Both ends of the segment count as hits. A horizontal segment gives no intersection even at
    // its own height, as it has no single x there.
    EXPECT_EQ(SegmentXAtY(p0, p1, 10.0f), 10.0f);
    EXPECT_EQ(SegmentXAtY(p1, p0, 0.0f), 0.0f);
    EXPECT_EQ(SegmentXAtY(p0, p1, 2.5f), 2.5f);
    EXPECT_EQ(SegmentXAtY(p0, p1, 11.0f), kNoIntersection);
    EXPECT_EQ(SegmentXAtY(p0, p1, -0.5f), kNoIntersection);
    EXPECT_EQ(SegmentXAtY({0, 3}, {10, 3}, 3.0f), kNoIntersection);
    EXPECT_EQ(LineXAtY(p0, p1, 11.0f), 11.0f);
    EXPECT_EQ(LineXAtY({0, 3}, {10, 3}, 3.0f), kNoIntersection);
}

TEST(Crossings, SegmentIntersection)
{
    fCRPoint out;
    SegmentIntersection(out, {0, 0}, {10, 10}, {0, 10}, {10, 0});
    EXPECT_EQ(out, fCRPoint(5, 5));
    SegmentIntersection(out, {0, 0}, {10, 0}, {4, -2}, {4, 6});
    EXPECT_EQ(out, fCRPoint(4, 0));
    // A miss is reported by setting both coordinates to the marker.
    const fCRPoint none(kNoIntersection, kNoIntersection);
    SegmentIntersection(out, {0, 0}, {10, 10}, {0, 1}, {10, 11}); // parallel
    EXPECT_EQ(out, none);
    SegmentIntersection(out, {0, 0}, {10, 10}, {20, 0}, {30, -10}); // boxes apart
    EXPECT_EQ(out, none);
    SegmentIntersection(out, {0, 0}, {10, 10}, {0, 10}, {4, 6}); // the lines cross beyond b
    EXPECT_EQ(out, none);
}

TEST(DistanceToRect, SidesCornersAndInside)
{
    const fCRect r(0, 0, 10, 20);
    EXPECT_EQ(DistanceToRect(r, {5, -3}), 3.0f);
    EXPECT_EQ(DistanceToRect(r, {5, 26}), 6.0f);
    EXPECT_EQ(DistanceToRect(r, {-4, 7}), 4.0f);
    EXPECT_EQ(DistanceToRect(r, {12, 7}), 2.0f);
    // Beyond a corner the straight-line distance counts: 3 across and 4 up give 5.
    EXPECT_EQ(DistanceToRect(r, {-3, -4}), 5.0f);
    EXPECT_EQ(DistanceToRect(r, {13, 24}), 5.0f);
    EXPECT_EQ(DistanceToRect(r, {5, 4}), 4.0f); // inside: the nearer of top and bottom
    EXPECT_EQ(DistanceToRect(r, {0, 0}), 0.0f);
    // The distance exceeds the int32_t range. Floats of this size are 256 apart, hence the wide
    // tolerance.
    EXPECT_NEAR(DistanceToRect({0, 0, 1, 1}, {-2000000000, -2000000000}), 2.828427e9f, 1e3f);
}

namespace {

// "Mmm dd yyyy" of the local calendar day that holds t.
fCString DateText(std::time_t t)
{
    // Copied at once because localtime returns a pointer to storage that later calls may
    // overwrite.
    std::tm local = *std::localtime(&t);
    char text[16];
    std::strftime(text, sizeof text, "%b %d %Y", &local); // the C locale's English month names
    char16_t units[16] = {};
    for (int i = 0; text[i]; ++i)
        units[i] = char16_t(text[i]);
    return fCString(units);
}

} // namespace

TEST(DaysSinceDate, CountsWholeDaysFromNoon)
{
    std::tm noon{};
    // tm_year counts from 1900 and tm_mon from 0, so 2 means March.
    noon.tm_year = 2024 - 1900;
    noon.tm_mon = 2;
    noon.tm_mday = 10;
    noon.tm_hour = 12;
    // Lets mktime work out whether daylight saving applies.
    noon.tm_isdst = -1;
    std::time_t now = std::mktime(&noon);
    EXPECT_EQ(DaysSinceDate(u"Mar 10 2024", now), 0);
    EXPECT_EQ(DaysSinceDate(u"Mar 09 2024", now), 1);
    EXPECT_EQ(DaysSinceDate(u"Feb 10 2024", now), 29); // a leap year
    // 366 because February 29, 2024 lies in between. A date after now gives a negative count, and
    // text behind the year is ignored.
    EXPECT_EQ(DaysSinceDate(u"Mar 10 2023", now), 366);
    EXPECT_EQ(DaysSinceDate(u"Mar 20 2024", now), -10);
    EXPECT_EQ(DaysSinceDate(u"Mar 10 2024 and more", now), 0);

    std::time_t today = std::time(nullptr);
    EXPECT_EQ(DaysSinceDate(DateText(today)), 0);
    EXPECT_EQ(DaysSinceDate(DateText(today - 3 * 86400)), 3);
}

TEST(DaysSinceDate, UnreadableDatesGiveZero)
{
    std::time_t now = std::time(nullptr);
    // Empty, one character short, wrong case and unknown month. Zero is also the result for the
    // current day, so callers cannot tell the two apart.
    for (const char16_t* text : {u"", u"Mar 10 202", u"mar 10 2024", u"Foo 10 2024"})
        EXPECT_EQ(DaysSinceDate(text, now), 0) << std::u16string(text).size();
}
