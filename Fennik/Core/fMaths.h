#pragma once

#include <cstdint>
#include <ctime>

#include "Fennik/Core/fCPoint.h"
#include "Fennik/Core/fCRect.h"
#include "Fennik/Core/fCString.h"
#include "Fennik/Core/fSinCos.h"

// Comparison of two items for the sorts: negative when the first belongs
// before the second, 0 when with it, positive when after. SortPointers passes
// the pointers themselves, SortElements the addresses of the elements.
using fCompareProc = int32_t (*)(void* first, void* second, void* user);

// Quicksorts count pointers in place, the middle item as pivot, splitting each range
// into items before, with and after it and recursing only on the smaller part: many
// equal keys cost one pass and the stack stays below log2(count) deep. Not stable:
// items that compare equal may change their order.
void SortPointers(void** items, int32_t count, fCompareProc compare, void* user);

// Quicksorts count elements of size bytes each in place, as SortPointers; the callback
// gets element addresses for every element size.
void SortElements(void* base, int32_t count, int32_t size, fCompareProc compare, void* user);

// Sine and cosine of an angle in radians, interpolated linearly from the sine and
// cosine table (fSinCos.h), which must have been built.
void LookupSinCos(float angle, float& sine, float& cosine);

// The value that the crossing functions answer when there is no crossing.
constexpr float kNoIntersection = -10000000.0f;

// a minus b as at most four rectangles, written to out in this order: the band
// above b and the band below b (full width of a), then the parts left and right
// of b between them. Answers how many were written: 1 (a itself) when the two
// do not overlap, 0 when b covers a.
int32_t SubtractRect(const fCRect& a, const fCRect& b, fCRect out[4]);

// The bounding box of r rotated by angle (radians) about its centre, through
// the sine and cosine table. The integer form rounds each rotated corner.
void RotatedRectBounds(fCRect& out, const fCRect& r, float angle);
void RotatedRectBoundsF(fCRRect& out, const fCRRect& r, float angle);

// x where the segment p0-p1 crosses the height y (ends included), or
// kNoIntersection when it does not or is horizontal.
float SegmentXAtY(const fCRPoint& p0, const fCRPoint& p1, float y);
// The same for the infinite line through p0 and p1.
float LineXAtY(const fCRPoint& p0, const fCRPoint& p1, float y);

// Where segment a0-a1 crosses segment b0-b1; (kNoIntersection, kNoIntersection)
// when they do not cross or are parallel.
void SegmentIntersection(fCRPoint& out, const fCRPoint& a0, const fCRPoint& a1, const fCRPoint& b0,
                         const fCRPoint& b1);

// Distance of p from the edges of r. Outside the side edges' span it is the
// distance to the nearest corner; a point strictly between the side edges
// gives its distance to the nearer of the top and bottom edges, also inside.
float DistanceToRect(const fCRect& r, const fCPoint& p);

// Whole days from a date written "Mmm dd yyyy" (an English three-letter month,
// the day, the year, single blanks between) to now, counted from noon local time
// of that day and rounded to the nearest day; negative for a date in the future.
// 0 for a text shorter than 11 units, an unknown month or a date the calendar
// cannot represent.
int32_t DaysSinceDate(const fCString& date);
// The same, measured to the given time instead of now.
int32_t DaysSinceDate(const fCString& date, std::time_t now);
