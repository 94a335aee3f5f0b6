#pragma once

#include <cstdint>

// Comparison of two items for the sorts: negative when the first belongs
// before the second, 0 when with it, positive when after. SortPointers passes
// the pointers themselves, SortElements the addresses of the elements.
using fCompareProc = int32_t (*)(void* first, void* second, void* user);

// Quicksorts count pointers in place. Not stable: items that compare equal may
// change their order.
void SortPointers(void** items, int32_t count, fCompareProc compare, void* user);

// Quicksorts count elements of size bytes each in place.
void SortElements(void* base, int32_t count, int32_t size, fCompareProc compare, void* user);

// The sine and cosine table: 8001 pairs for the angles i * 2 pi / 7999; entry
// 7999 is the full turn and entry 8000 lets interpolation read one past it.
struct fSinCos
{
    float sin;
    float cos;
};

constexpr int32_t kSinCosSteps = 7999;
extern fSinCos gSinCosTable[kSinCosSteps + 2];

// Fills the table; the application object does this once as it is built.
void BuildSinCosTable();

// Sine and cosine of an angle in radians, interpolated linearly from the table.
void LookupSinCos(float angle, float& sine, float& cosine);

// The value that the crossing functions answer when there is no crossing.
constexpr float kNoIntersection = -10000000.0f;
