/*
 * Holds stateless helpers for sorting, sine and cosine lookup, rectangle and line geometry, and
 * the age of a date. Both public sorts run the same quicksort and differ in how they reach and
 * exchange items. The rotated bounds take their sine and cosine from the shared table through
 * LookupSinCos, then turn the four corners about the centre. The line functions answer
 * kNoIntersection where they find no crossing.
 */
#include "Fennik/Core/fMaths.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

constexpr float kTwoPi = 6.2831855f;

// Quicksort on indexes lo..hi. The pivot is the middle item, moved to lo; one
// pass splits the range into items before, with and after the pivot, and only
// the before and after parts are sorted further, so many equal keys cost one
// pass. The smaller part is sorted by recursion and the larger one by the loop,
// which bounds the depth of the stack by log2 of the count.
//   less(i, j): compare(item i, item j) as the callback answers it
//   swap(i, j): exchanges two items
template <typename Compare, typename Swap>
void QuickSort(ptrdiff_t lo, ptrdiff_t hi, const Compare& compare, const Swap& swap)
{
    while (lo < hi) {
        // Taking the middle item keeps input that is already sorted from splitting badly. For two
        // items the middle is lo itself, so swap must accept equal indexes.
        swap(lo, lo + ((hi - lo) >> 1));
        // Invariant: lo..lt-1 before the pivot, lt..i-1 with it, gt+1..hi after it.
        ptrdiff_t lt = lo;
        ptrdiff_t i = lo + 1;
        ptrdiff_t gt = hi;
        while (i <= gt) {
            // Index lt holds an item equal to the pivot throughout, so no copy of the pivot is
            // needed. The swap below moves that item to i, and both indexes then step on.
            int32_t order = compare(i, lt);
            if (order < 0) {
                swap(lt, i);
                ++lt;
                ++i;
            } else if (order > 0) {
                // The item that arrives from gt has not been compared yet, so i stays where it is.
                swap(i, gt);
                --gt;
            } else {
                ++i;
            }
        }
        if (lt - lo < hi - gt) {
            QuickSort(lo, lt - 1, compare, swap);
            lo = gt + 1;
        } else {
            QuickSort(gt + 1, hi, compare, swap);
            hi = lt - 1;
        }
    }
}

// Exchanges the blocks in pieces of up to 64 bytes, so 150 bytes go as 64, 64 and 22. The blocks
// must not overlap, which is why the caller skips i == j.
void SwapBytes(unsigned char* a, unsigned char* b, size_t size)
{
    unsigned char buffer[64];
    while (size > 0) {
        size_t n = size < sizeof buffer ? size : sizeof buffer;
        std::memcpy(buffer, a, n);
        std::memcpy(a, b, n);
        std::memcpy(b, buffer, n);
        a += n;
        b += n;
        size -= n;
    }
}

} // namespace

void SortPointers(void** items, int32_t count, fCompareProc compare, void* user)
{
    if (!items || !compare || count < 2)
        return;
    QuickSort(
        0, ptrdiff_t(count) - 1, [&](ptrdiff_t i, ptrdiff_t j) { return compare(items[i], items[j], user); },
        [&](ptrdiff_t i, ptrdiff_t j) { std::swap(items[i], items[j]); });
}

// The callback gets the addresses of two elements inside the array, whereas SortPointers passes
// the stored pointers themselves. Later swaps move the elements, so such an address must not be
// kept. Equal elements may end up in a different order.
void SortElements(void* base, int32_t count, int32_t size, fCompareProc compare, void* user)
{
    if (!base || !compare || count < 2 || size <= 0)
        return;
    unsigned char* bytes = static_cast<unsigned char*>(base);
    size_t stride = size_t(size);
    auto at = [&](ptrdiff_t i) { return bytes + size_t(i) * stride; };
    auto compareAt = [&](ptrdiff_t i, ptrdiff_t j) { return compare(at(i), at(j), user); };
    switch (size) {
    case 4:
        QuickSort(0, ptrdiff_t(count) - 1, compareAt, [&](ptrdiff_t i, ptrdiff_t j) {
            uint32_t t;
            std::memcpy(&t, at(i), 4);
            // Both indexes can be the same, and memmove permits that overlap where memcpy does
            // not. Copying through t also spares the array any alignment demand.
            std::memmove(at(i), at(j), 4);
            std::memcpy(at(j), &t, 4);
        });
        break;
    case 8:
        QuickSort(0, ptrdiff_t(count) - 1, compareAt, [&](ptrdiff_t i, ptrdiff_t j) {
            uint64_t t;
            std::memcpy(&t, at(i), 8);
            std::memmove(at(i), at(j), 8);
            std::memcpy(at(j), &t, 8);
        });
        break;
    default:
        QuickSort(0, ptrdiff_t(count) - 1, compareAt, [&](ptrdiff_t i, ptrdiff_t j) {
            if (i != j)
                SwapBytes(at(i), at(j), stride);
        });
        break;
    }
}

void LookupSinCos(float angle, float& sine, float& cosine)
{
    float a = std::isfinite(angle) ? std::fmod(angle, kTwoPi) : 0.0f;
    // fmod keeps the sign of the angle, so -1 arrives here as -1 and becomes about 5.283.
    if (a < 0.0f)
        a += kTwoPi;
    // a * 7999 / 2 pi, written as the table's own constants.
    float f = a * 63992.0f / 50.265484f;
    // Half a turn gives f of about 3999.5, so the result lies midway between entries 3999 and
    // 4000.
    int32_t i = int32_t(f);
    // A tiny negative angle can round to a full turn in the addition above; the limit keeps i + 1
    // inside the table.
    if (i > kSinCosEntries - 2)
        i = kSinCosEntries - 2;
    float frac = f - float(i);
    const fSinCosEntry& e0 = gSinCosTable[i];
    const fSinCosEntry& e1 = gSinCosTable[i + 1];
    sine = e0.sin + frac * (e1.sin - e0.sin);
    cosine = e0.cos + frac * (e1.cos - e0.cos);
}

// Writes the parts of a outside b and answers their count, 0 to 4: full-width bands above and
// below, then the pieces left and right between them. With a = {0, 0, 10, 10} and b = {2, 3, 5,
// 20} they are {0, 0, 10, 3}, {0, 3, 2, 10} and {5, 3, 10, 10}. Neither input may lie in out,
// which is written while they are still read.
int32_t SubtractRect(const fCRect& a, const fCRect& b, fCRect out[4])
{
    if (std::max(a.left, b.left) >= std::min(a.right, b.right) ||
        std::max(a.top, b.top) >= std::min(a.bottom, b.bottom)) {
        out[0] = a;
        return 1;
    }
    if (b.left <= a.left && b.top <= a.top && b.right >= a.right && b.bottom >= a.bottom)
        return 0;

    // Sizes are compared, not subtracted, so edges far apart cannot overflow.
    int32_t n = 0;
    int32_t middleTop = a.top;
    int32_t middleBottom = a.bottom;
    if (b.top > a.top) {
        out[n++] = {a.left, a.top, a.right, b.top};
        middleTop = b.top;
    }
    if (a.bottom > b.bottom) {
        out[n++] = {a.left, b.bottom, a.right, a.bottom};
        middleBottom = b.bottom;
    }
    if (b.left > a.left)
        out[n++] = {a.left, middleTop, b.left, middleBottom};
    if (a.right > b.right)
        out[n++] = {b.right, middleTop, a.right, middleBottom};
    return n;
}

namespace {

int32_t ClampToInt32(int64_t v)
{
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v);
}

} // namespace

// A quarter turn of {0, 0, 10, 4} about its centre (5, 2) gives {3, -3, 7, 7}.
void RotatedRectBounds(fCRect& out, const fCRect& r, float angle)
{
    float s, c;
    LookupSinCos(angle, s, c);
    int64_t cx = (int64_t(r.left) + r.right) >> 1;
    int64_t cy = (int64_t(r.top) + r.bottom) >> 1;
    const float xs[4] = {float(r.left - cx), float(r.right - cx), float(r.left - cx), float(r.right - cx)};
    const float ys[4] = {float(r.top - cy), float(r.top - cy), float(r.bottom - cy), float(r.bottom - cy)};
    // Starting from 0 is sound because the offsets are taken from the centre, which lies within
    // the turned corners.
    int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (int k = 0; k < 4; ++k) {
        int32_t x = RoundHalfAway(c * xs[k] - s * ys[k]);
        int32_t y = RoundHalfAway(s * xs[k] + c * ys[k]);
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    out = {ClampToInt32(cx + minX), ClampToInt32(cy + minY), ClampToInt32(cx + maxX),
           ClampToInt32(cy + maxY)};
}

void RotatedRectBoundsF(fCRRect& out, const fCRRect& r, float angle)
{
    float s, c;
    LookupSinCos(angle, s, c);
    float cx = (r.left + r.right) * 0.5f;
    float cy = (r.top + r.bottom) * 0.5f;
    const float xs[4] = {r.left - cx, r.right - cx, r.left - cx, r.right - cx};
    const float ys[4] = {r.top - cy, r.top - cy, r.bottom - cy, r.bottom - cy};
    float minX = 0.0f, minY = 0.0f, maxX = 0.0f, maxY = 0.0f;
    for (int k = 0; k < 4; ++k) {
        float x = c * xs[k] - s * ys[k];
        float y = s * xs[k] + c * ys[k];
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    out = {cx + minX, cy + minY, cx + maxX, cy + maxY};
}

// A y level with an end point still counts as a hit. A horizontal segment gives kNoIntersection
// even when it lies on y.
float SegmentXAtY(const fCRPoint& p0, const fCRPoint& p1, float y)
{
    if ((y < p0.y && y < p1.y) || (y > p0.y && y > p1.y))
        return kNoIntersection;
    return LineXAtY(p0, p1, y);
}

// Extends beyond both points: through (0, 0) and (10, 4), y = 1 gives 2.5 and y = 8 gives 20.
float LineXAtY(const fCRPoint& p0, const fCRPoint& p1, float y)
{
    float dy = p1.y - p0.y;
    if (dy == 0.0f)
        return kNoIntersection;
    return p0.x + (y - p0.y) / dy * (p1.x - p0.x);
}

void SegmentIntersection(fCRPoint& out, const fCRPoint& a0, const fCRPoint& a1, const fCRPoint& b0,
                         const fCRPoint& b1)
{
    // Set before the inputs are read, so out must not be one of the four points.
    out = {kNoIntersection, kNoIntersection};
    fCRPoint A = a1 - a0;
    fCRPoint B = b0 - b1;

    // Bounding boxes first.
    float lo = std::min(a0.x, a1.x);
    float hi = std::max(a0.x, a1.x);
    // B runs from b1 to b0, so its sign tells which end of the second segment is the lower one.
    if (B.x > 0.0f ? (hi < b1.x || b0.x < lo) : (hi < b0.x || b1.x < lo))
        return;
    lo = std::min(a0.y, a1.y);
    hi = std::max(a0.y, a1.y);
    if (B.y > 0.0f ? (hi < b1.y || b0.y < lo) : (hi < b0.y || b1.y < lo))
        return;

    fCRPoint C = a0 - b0;
    // The crossing lies at d / f along the first segment and e / f along the second. Comparing d
    // and e with f rejects fractions outside 0..1 before any division. For (0, 0)-(4, 4) and (0,
    // 4)-(4, 0), f is -32 and d is -16, so t = 0.5 and the answer is (2, 2).
    float f = B.x * A.y - A.x * B.y;
    float d = B.y * C.x - B.x * C.y;
    if (f > 0.0f ? (d < 0.0f || d > f) : (d > 0.0f || d < f))
        return;
    float e = A.x * C.y - A.y * C.x;
    if (f > 0.0f ? (e < 0.0f || e > f) : (e > 0.0f || e < f))
        return;
    // Parallel segments end here at the latest, including ones that overlap on the same line.
    if (f == 0.0f)
        return;
    float t = d / f;
    out = {a0.x + A.x * t, a0.y + A.y * t};
}

float DistanceToRect(const fCRect& r, const fCPoint& p)
{
    if (r.left < p.x && p.x < r.right)
        return float(std::min(std::llabs(int64_t(p.y) - r.top), std::llabs(int64_t(p.y) - r.bottom)));
    if (r.top < p.y && p.y < r.bottom)
        return float(std::min(std::llabs(int64_t(p.x) - r.right), std::llabs(int64_t(p.x) - r.left)));
    // Neither span holds p now, so p.x < r.right means that p is at or beyond the left edge. From
    // {0, 0, 10, 10}, the point (13, 14) is 3 and 4 away from its corner, hence 5.
    int64_t cornerX = p.x < r.right ? r.left : r.right;
    int64_t cornerY = p.y <= r.top ? r.top : r.bottom;
    int64_t dx = p.x - cornerX;
    int64_t dy = p.y - cornerY;
    // Summed in 64 bits: far points would overflow a 32-bit sum.
    return std::sqrt(float(dx * dx + dy * dy));
}

int32_t DaysSinceDate(const fCString& date)
{
    return DaysSinceDate(date, std::time(nullptr));
}

// Expects a three-letter English month in this exact case, the day at index 4 and the year at
// index 7, as in "Jan 15 2024". Text it cannot read gives 0, the same answer as today; a later
// date gives a negative count.
int32_t DaysSinceDate(const fCString& date, std::time_t now)
{
    static const char16_t kMonths[12][4] = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                            u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
    if (date.GetLength() < 11)
        return 0;
    int32_t month = -1;
    for (int32_t m = 0; m < 12 && month < 0; ++m) {
        if (date[0] == kMonths[m][0] && date[1] == kMonths[m][1] && date[2] == kMonths[m][2])
            month = m;
    }
    if (month < 0)
        return 0;

    std::tm when{};
    when.tm_year = date.Mid(7, 4).ToLong() - 1900;
    when.tm_mon = month;
    when.tm_mday = date.Mid(4, 2).ToLong();
    // Noon centres the day for the rounding below: 06:00 and 18:00 on the next day are 0.75 and
    // 1.25 days later, and both give 1.
    when.tm_hour = 12;
    std::time_t then = std::mktime(&when);
    if (then == std::time_t(-1))
        return 0;
    double days = std::difftime(now, then) / 60.0 / 60.0 / 24.0;
    days = days > 0 ? std::floor(days + 0.5) : std::ceil(days - 0.5);
    // Converting a double outside the range of int32_t is undefined, so the limits are applied
    // first.
    if (days > INT32_MAX)
        return INT32_MAX;
    if (days < INT32_MIN)
        return INT32_MIN;
    return int32_t(days);
}
