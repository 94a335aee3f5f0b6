/*
 * Clips a rectangle to an image, locks it, and runs whole-clip pixel loops on the resulting base
 * pointer, size and stride. The constructor records these fields only after a successful lock, so
 * a failed navigator stays unlocked with a size of zero, and the loops return at once. Release
 * hands the image the same corner point that belongs to the clip, and the destructor calls it for
 * navigators not released early.
 */
#include "Fennik/Images/CImNav.h"

#include <algorithm>
#include <cstring>

namespace {

int32_t ClampToRange(int64_t value, int64_t low, int64_t high)
{
    return int32_t(std::min(std::max(value, low), high));
}

} // namespace

CImNavBase::CImNavBase(CImageBase* image, const fCRect* rect)
{
    if (!image || !image->IsAllocated())
        return;
    const int32_t imageWidth = image->GetWidth();
    const int32_t imageHeight = image->GetHeight();
    if (rect) {
        // Sums in 64 bits: a rectangle near the 32-bit limits plus the origin must not wrap.
        const fCPoint& origin = image->GetOrigin();
        // Left and top are only kept from going below 0, right and bottom only from passing the
        // image. A rectangle wholly outside thus comes out inverted and is emptied below: with a
        // width of 100, left 120 and right 150 become 120 and 100.
        mClip.left = ClampToRange(int64_t(rect->left) + origin.x, 0, INT32_MAX);
        mClip.top = ClampToRange(int64_t(rect->top) + origin.y, 0, INT32_MAX);
        mClip.right = ClampToRange(int64_t(rect->right) + origin.x, INT32_MIN, imageWidth);
        mClip.bottom = ClampToRange(int64_t(rect->bottom) + origin.y, INT32_MIN, imageHeight);
        if (mClip.left > mClip.right || mClip.top > mClip.bottom)
            mClip = fCRect(0, 0, 0, 0);
        mRect = &mClip;
    } else {
        // Without a rectangle the navigator covers the whole image, whatever the origin.
        mClip = fCRect(0, 0, imageWidth, imageHeight);
    }

    // An empty clip keeps its base at the first pixel, never past the end of the block.
    const bool empty = mClip.left == mClip.right || mClip.top == mClip.bottom;
    const fCPoint at(mClip.left, mClip.top);
    void* base = nullptr;
    if (image->Lock(&base, mRect && !empty ? &at : nullptr) != 0 || !base)
        return;
    mWidth = mClip.right - mClip.left;
    mHeight = mClip.bottom - mClip.top;
    mStride = image->GetStride();
    mRowBytes = image->GetRowBytes();
    mBytesPerPixel = image->GetBytesPerPixel();
    mBase = base;
    mImage = image;
    mLocked = 1;
}

CImNavBase::~CImNavBase()
{
    Release();
}

void CImNavBase::Release()
{
    if (mLocked && mImage) {
        const fCPoint at(mClip.left, mClip.top);
        mImage->Unlock(mRect ? &at : nullptr);
    }
    // Clearing the flag makes a second call, such as the destructor's after an early Release, do
    // nothing.
    mLocked = 0;
    mImage = nullptr;
    mBase = nullptr;
    mRect = nullptr;
}

void CImNav::Fill(const CPixel& colour)
{
    if (!mLocked)
        return;
    const CPixel value = colour;
    for (int32_t y = 0; y < mHeight; ++y)
        std::fill_n(Row(y), mWidth, value);
}

void CImNav::SetAlpha(uint32_t alpha)
{
    if (!mLocked)
        return;
    const uint32_t high = (alpha & 0xFF) << 24;
    for (int32_t y = 0; y < mHeight; ++y) {
        CPixel* row = Row(y);
        for (int32_t x = 0; x < mWidth; ++x)
            row[x] = (row[x] & 0x00FFFFFFu) | high;
    }
}

bool CImNav::HasTransparency() const
{
    if (!mLocked)
        return false;
    for (int32_t y = 0; y < mHeight; ++y) {
        const CPixel* row = Row(y);
        uint32_t all = 0xFFFFFFFFu;
        for (int32_t x = 0; x < mWidth; ++x)
            all &= row[x];
        // The AND of a row keeps 0xFF in the top byte only if every alpha is 0xFF: 0xFF and 0xFE
        // give 0xFE. Testing after each row ends the search early.
        if ((all >> 24) != 0xFF)
            return true;
    }
    return false;
}

void CImNav8::Fill(uint8_t value)
{
    if (!mLocked)
        return;
    for (int32_t y = 0; y < mHeight; ++y)
        std::memset(Row(y), value, size_t(mWidth));
}
