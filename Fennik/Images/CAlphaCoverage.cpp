/*
 * Sorts the pixels of an image, 16 at a time along each row, by whether their alphas are all 0,
 * all 255 or neither. Measure sizes the table of one byte per stretch and fills it for the whole
 * image; Update needs such a table and refreshes only part of it. Both leave the pixel work to
 * MeasureRow, which folds a stretch's pixels by AND and OR and has StateOf judge the result.
 */
#include "Fennik/Images/CAlphaCoverage.h"

#include <algorithm>
#include <new>

#include "Fennik/Core/CWorkerPool.h"
#include "Fennik/Core/PixelLoops.h"
#include "Fennik/Images/CImNav.h"

namespace {

// The AND keeps 0xFF only if every alpha is 255, the OR stays 0 only if every alpha is 0. Alphas
// 255 and 128 give 128 and 255, hence mixed.
inline __attribute__((always_inline)) uint8_t StateOf(uint32_t all, uint32_t any)
{
    all >>= 24;
    any >>= 24;
    return uint8_t(all == 0xFF ? CAlphaCoverage::kOpaque
                   : any == 0  ? CAlphaCoverage::kClear
                               : CAlphaCoverage::kMixed);
}

// The states of stretches first..last (exclusive) of one row of width pixels.
FENNIK_PIXEL_LOOP void MeasureRow(const CPixel* row, int32_t width, int32_t first, int32_t last,
                                  uint8_t* states)
{
    constexpr int32_t kStretch = CAlphaCoverage::kStretch;
    const uint32_t* words = reinterpret_cast<const uint32_t*>(row);
    // Stretches with all 16 pixels. At width 40 these are 0 and 1; stretch 2 has just pixels 32 to
    // 39 and is left to the second loop, which stops at the width.
    const int32_t whole = std::min(last, width / kStretch);
    for (int32_t k = first; k < whole; ++k) {
        uint32_t all = ~0u, any = 0;
        for (int32_t x = 0; x < kStretch; ++x) {
            all &= words[k * kStretch + x];
            any |= words[k * kStretch + x];
        }
        states[k] = StateOf(all, any);
    }
    for (int32_t k = std::max(first, whole); k < last; ++k) {
        uint32_t all = ~0u, any = 0;
        for (int32_t x = k * kStretch; x < width; ++x) {
            all &= words[x];
            any |= words[x];
        }
        states[k] = StateOf(all, any);
    }
}

} // namespace

error CAlphaCoverage::Measure(const CImNav& image)
{
    // Emptied first, so each early return below leaves a record that covers no image.
    Clear();
    if (!image.IsLocked() || image.mBytesPerPixel != int32_t(sizeof(CPixel)))
        return kErrBadParam;
    const int32_t width = std::max(image.mWidth, 0), height = std::max(image.mHeight, 0);
    const int32_t perRow = (width + kStretch - 1) / kStretch;
    try {
        mStates.resize(size_t(perRow) * size_t(height));
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    mWidth = width;
    mHeight = height;
    mPerRow = perRow;
    // Each row fills its own perRow bytes, so rows worked at the same time never write the same
    // state.
    ParallelRows(
        height,
        [&](int32_t begin, int32_t end) {
            for (int32_t y = begin; y < end; ++y)
                MeasureRow(image.Row(y), width, 0, perRow, mStates.data() + ptrdiff_t(y) * perRow);
        },
        MinRowsForWidth(width));
    return kNoErr;
}

void CAlphaCoverage::Update(const CImNav& image, const fCRect& changed)
{
    if (!image.IsLocked() || image.mBytesPerPixel != int32_t(sizeof(CPixel)) ||
        !Covers(image.mWidth, image.mHeight))
        return;
    const int32_t left = std::max(changed.left, 0), right = std::min(changed.right, mWidth);
    const int32_t top = std::max(changed.top, 0), bottom = std::min(changed.bottom, mHeight);
    if (left >= right || top >= bottom)
        return;
    // Rounded outwards, as a state depends on its whole stretch: columns 20 to 32 (right = 33)
    // give first 1 and last 3, measuring pixels 16 to 47 again.
    const int32_t first = left / kStretch, last = (right + kStretch - 1) / kStretch;
    for (int32_t y = top; y < bottom; ++y)
        MeasureRow(image.Row(y), mWidth, first, last, mStates.data() + ptrdiff_t(y) * mPerRow);
}

void CAlphaCoverage::Clear()
{
    // The vector keeps its capacity, so measuring an image of the same size again needs no new
    // allocation.
    mStates.clear();
    mWidth = mHeight = mPerRow = 0;
}
