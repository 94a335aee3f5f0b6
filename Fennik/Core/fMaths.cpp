#include "Fennik/Core/fMaths.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>

fSinCos gSinCosTable[kSinCosSteps + 2];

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
        swap(lo, lo + ((hi - lo) >> 1));
        // Invariant: lo..lt-1 before the pivot, lt..i-1 with it, gt+1..hi after it.
        ptrdiff_t lt = lo;
        ptrdiff_t i = lo + 1;
        ptrdiff_t gt = hi;
        while (i <= gt) {
            int32_t order = compare(i, lt);
            if (order < 0) {
                swap(lt, i);
                ++lt;
                ++i;
            } else if (order > 0) {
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

void BuildSinCosTable()
{
    for (int32_t i = 0; i <= kSinCosSteps + 1; ++i) {
        float angle = float(i) * kTwoPi / float(kSinCosSteps);
        gSinCosTable[i].sin = std::sin(angle);
        gSinCosTable[i].cos = std::cos(angle);
    }
}

void LookupSinCos(float angle, float& sine, float& cosine)
{
    float a = std::isfinite(angle) ? std::fmod(angle, kTwoPi) : 0.0f;
    if (a < 0.0f)
        a += kTwoPi;
    // a * 7999 / 2 pi, written as the table's own constants.
    float f = a * 63992.0f / 50.265484f;
    int32_t i = int32_t(f);
    if (i > kSinCosSteps)
        i = kSinCosSteps;
    float frac = f - float(i);
    const fSinCos& e0 = gSinCosTable[i];
    const fSinCos& e1 = gSinCosTable[i + 1];
    sine = e0.sin + frac * (e1.sin - e0.sin);
    cosine = e0.cos + frac * (e1.cos - e0.cos);
}
