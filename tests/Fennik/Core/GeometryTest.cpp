/*
 * Checks the integer and float points and rectangles: rounding between them, overlap and
 * containment, moving, arithmetic and rotation. Most tests walk a table of cases and print the
 * failing one. The edge rules differ between methods: overlap treats rectangles as half-open,
 * while Contains counts all four edges as inside.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "Fennik/Core/fCPoint.h"
#include "Fennik/Core/fCRect.h"

// Lets failed comparisons and the messages below print a rectangle's four edges.
static std::ostream& operator<<(std::ostream& out, const fCRect& r)
{
    return out << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

TEST(Geometry, RoundingGoesToTheNearestWithHalvesAwayFromZero)
{
    struct Case
    {
        float value;
        int32_t rounded;
    };
    // Values beyond the int32_t range stop at its ends and NaN gives 0. For 0.49999997, adding 0.5
    // in float would round up to 1.0 and give 1 instead of 0.
    const Case cases[] = {
        {2.5f, 3},
        {-2.5f, -3},
        {0.5f, 1},
        {-0.5f, -1},
        {0.0f, 0},
        {-0.0f, 0},
        {1.49f, 1},
        {-1.51f, -2},
        {0.49999997f, 0}, // the largest float below one half
        {-0.49999997f, 0},
        {8388609.0f, 8388609}, // 2^23 + 1: adding 0.5 in float would land on 8388610
        {3.0e9f, INT32_MAX},
        {-3.0e9f, INT32_MIN},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RoundHalfAway(c.value), c.rounded) << c.value;
        // The second coordinate is rounded afresh, not taken as the negated result: for -3.0e9
        // that result is INT32_MIN, whose negation overflows.
        EXPECT_EQ(fCPoint(fCRPoint(c.value, -c.value)), fCPoint(c.rounded, RoundHalfAway(-c.value)))
            << c.value;
    }

    fCRect out;
    RoundRect(out, fCRRect(fCRPoint(-0.5f, 0.49f), fCRPoint(0.0f, 2.5f)));
    EXPECT_EQ(out, fCRect(-1, 0, 0, 3));
    // The scaled edges are 0.5, 1.5, 2.5 and 3.5, and each half rounds up. In the next line -1.5
    // and -4.5 round away from zero to -2 and -5.
    EXPECT_EQ(fCRect(1, 3, 5, 7) * 0.5f, fCRect(1, 2, 3, 4));
    EXPECT_EQ(fCRect(-1, -3, 5, 7) * 1.5f, fCRect(-2, -5, 8, 11));
}

TEST(Geometry, OverlapIntersectionAndUnionAreHalfOpen)
{
    struct Case
    {
        fCRect a, b;
        bool intersects;
        fCRect intersection;
        bool intersectResult;
        fCRect unionRect;
        bool unionResult;
    };
    // Intersect stores the larger left and top and the smaller right and bottom even when it
    // returns false, so rectangles that lie apart leave an inverted one such as (7, 7, 5, 5).
    // Union takes the outermost edges without skipping an empty operand, so (0, 0, 0, 0) pulls the
    // result to the origin. It returns false here only when the result is empty too.
    const Case cases[] = {
        // side by side, touching
        {{0, 0, 10, 10}, {10, 0, 20, 10}, false, {10, 0, 10, 10}, false, {0, 0, 20, 10}, true},
        // one above the other, touching
        {{0, 0, 10, 10}, {0, 10, 10, 20}, false, {0, 10, 10, 10}, false, {0, 0, 10, 20}, true},
        // overlapping corners
        {{0, 0, 10, 10}, {5, 5, 15, 15}, true, {5, 5, 10, 10}, true, {0, 0, 15, 15}, true},
        // one inside the other
        {{0, 0, 10, 10}, {2, 3, 4, 5}, true, {2, 3, 4, 5}, true, {0, 0, 10, 10}, true},
        // an empty rectangle still takes part in the union
        {{10, 10, 20, 20}, {0, 0, 0, 0}, false, {10, 10, 0, 0}, false, {0, 0, 20, 20}, true},
        // apart
        {{0, 0, 5, 5}, {7, 7, 9, 9}, false, {7, 7, 5, 5}, false, {0, 0, 9, 9}, true},
        // both empty
        {{0, 0, 0, 0}, {0, 0, 0, 0}, false, {0, 0, 0, 0}, false, {0, 0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a.Intersects(c.b), c.intersects) << c.a << c.b;
        EXPECT_EQ(c.b.Intersects(c.a), c.intersects) << c.a << c.b;

        fCRect r = c.a;
        EXPECT_EQ(r.Intersect(c.b), c.intersectResult) << c.a << c.b;
        EXPECT_EQ(r, c.intersection) << c.a << c.b;

        // Intersect changed r in place, so the union needs a fresh copy.
        r = c.a;
        EXPECT_EQ(r.Union(c.b), c.unionResult) << c.a << c.b;
        EXPECT_EQ(r, c.unionRect) << c.a << c.b;
        EXPECT_EQ(c.a | c.b, c.unionRect) << c.a << c.b;
    }
}

TEST(Geometry, ContainsCountsAllFourEdges)
{
    struct Case
    {
        fCPoint p;
        bool inside;
    };
    const fCRect r(0, 0, 10, 10);
    // (10, 10) is inside although a rectangle starting at that corner does not intersect this one.
    const Case cases[] = {
        {{0, 0}, true},    {{10, 10}, true}, {{10, 0}, true},  {{5, 5}, true},
        {{11, 10}, false}, {{-1, 5}, false}, {{5, 11}, false}, {{5, -1}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(r.Contains(c.p), c.inside) << c.p.x << "," << c.p.y;
}

TEST(Geometry, ContainsRectangleAllowsSharedEdges)
{
    struct Case
    {
        fCRect inner;
        bool inside;
    };
    const fCRect r(0, 0, 10, 10);
    // The empty rectangle at the origin counts as inside, because only the edges are compared.
    const Case cases[] = {
        {{0, 0, 10, 10}, true},  {{2, 3, 4, 5}, true},   {{0, 0, 0, 0}, true},   {{-1, 0, 10, 10}, false},
        {{0, 0, 11, 10}, false}, {{0, -1, 5, 5}, false}, {{0, 0, 5, 11}, false}, {{20, 20, 30, 30}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(r.Contains(c.inner), c.inside) << c.inner;
}

TEST(Geometry, MovingAndCentringKeepTheSize)
{
    struct Case
    {
        fCRect r;
        fCPoint centre;
        fCRect centred;
    };
    // Half the size is rounded down, also for negative sizes: 5 gives 2, so left is 10 - 2 = 8,
    // and -5 gives -3, so left is 10 + 3 = 13. The inverted rectangle thus covers the same edges
    // as the upright one.
    const Case cases[] = {
        {{0, 0, 5, 4}, {10, 20}, {8, 18, 13, 22}},
        {{0, 0, -5, -4}, {10, 20}, {13, 22, 8, 18}},
        {{100, 100, 101, 101}, {0, 0}, {0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        fCRect r = c.r;
        r.CentreOn(c.centre);
        EXPECT_EQ(r, c.centred) << c.r;
    }

    fCRect r(2, 3, 12, 8);
    r.MoveTo(-4, 1);
    EXPECT_EQ(r, fCRect(-4, 1, 6, 6));
    EXPECT_EQ(r.Size(), fCPoint(10, 5));
    r += fCPoint(4, -1);
    EXPECT_EQ(r, fCRect(0, 0, 10, 5));
    EXPECT_EQ(r - fCPoint(1, 2), fCRect(-1, -2, 9, 3));
    EXPECT_EQ(r + fCPoint(1, 2), fCRect(fCPoint(1, 2), fCPoint(11, 7)));
    r -= fCPoint(1, 1);
    EXPECT_EQ(r, fCRect(-1, -1, 9, 4));
}

TEST(Geometry, PointArithmetic)
{
    // Point division drops the fraction toward zero, so -7 / 2 is -3, unlike the halving in
    // CentreOn.
    EXPECT_EQ(fCPoint(-7, 9) / 2, fCPoint(-3, 4));
    EXPECT_EQ(fCPoint(1, 2) + fCPoint(3, 4), fCPoint(4, 6));
    EXPECT_EQ(fCPoint(1, 2) - fCPoint(3, 4), fCPoint(-2, -2));
    EXPECT_NE(fCPoint(1, 2), fCPoint(1, 3));
    EXPECT_EQ(fCRPoint(fCPoint(3, -4)), fCRPoint(3.0f, -4.0f));
    EXPECT_EQ(fCRPoint(1.0f, 3.0f) / 2.0f, fCRPoint(0.5f, 1.5f));
    fCRPoint p(1.0f, 2.0f);
    p += fCRPoint(0.5f, 0.25f);
    EXPECT_EQ(p - fCRPoint(0.5f, 0.25f), fCRPoint(1.0f, 2.0f));
    EXPECT_EQ(fCRRect(fCRect(1, 2, 3, 4)), fCRRect(1.0f, 2.0f, 3.0f, 4.0f));

    // Rotation in single precision, about the origin and about a centre.
    const float quarter = float(M_PI / 2);
    fCRPoint r(2.0f, 1.0f);
    r.Rotate(quarter);
    // Exact equality holds only if the sine and cosine are taken in float as well.
    EXPECT_EQ(r.x, std::cos(quarter) * 2.0f - std::sin(quarter) * 1.0f);
    EXPECT_NEAR(r.x, -1.0f, 1e-6f);
    // The new y needs the old x: 1 * 2 + 0 * 1 = 2. Using the x just computed would give -1.
    EXPECT_NEAR(r.y, 2.0f, 1e-6f);
    fCRPoint q(3.0f, 1.0f);
    // The offset from the centre is (2, 0), which turns to (0, 2) and lands on (1, 3).
    q.RotateAbout(fCRPoint(1.0f, 1.0f), quarter);
    EXPECT_NEAR(q.x, 1.0f, 1e-6f);
    EXPECT_NEAR(q.y, 3.0f, 1e-6f);
}
