#pragma once

#include <cstdint>

#include "Fennik/Core/fCBaseObject.h"
#include "Fennik/Core/fTypes.h"

class CImage;
class CImNav;

// Successively halved copies of a 32-bit image, each made from the one before by a
// separable five-tap low-pass filter of weights (1/4 − a/2, 1/4, a, 1/4, 1/4 − a/2)
// and subsampling by two. Code that draws an image strongly reduced samples the
// level nearest above the wanted scale, so that the reduction does not alias.
//
// The filter is integer: the horizontal weights sum to 257 and turn 8-bit channels
// into 16-bit ones, the vertical weights sum to 256 and the result is shifted right
// by 16. With a = 0.5 a flat image stays exactly flat.
class CGaussianPyramid : public fCBaseObject
{
public:
    static constexpr int32_t kMaxLevels = 24;
    static constexpr int32_t kWeightCount = 18;

    CGaussianPyramid();
    virtual ~CGaussianPyramid();

    CGaussianPyramid(const CGaussianPyramid&) = delete;
    CGaussianPyramid& operator=(const CGaussianPyramid&) = delete;

    // Stores a (kept within −1 … 2; not a number gives 0.5) and computes the weights:
    // six triples K, L, R (horizontal: inner, first and odd last, even last) and
    // K′, L′, R′ (vertical), centre or nearest tap first.
    void SetKernel(float a);

    // Rebuilds every level from source: level n is ((w + 1) / 2, (h + 1) / 2) of
    // level n − 1, made while both sides of the level above exceed 1. A null source
    // or a 1 × 1 one leaves the pyramid empty (0); a source without pixels or with a
    // side of 0 or less gives kErrDamagedObject; kErrOutOfMemory when memory runs out. After a failure the
    // pyramid keeps the levels that were completely built.
    error Build(CImage* source);
    // One level: destination must be ((sw + 1) / 2) × ((sh + 1) / 2) and work at
    // least (2 × ((sw + 1) / 2)) × sh pixels. kErrOutOfMemory when an image cannot be locked, kErrBadParam
    // for other sizes or depths than 32 bits.
    error Reduce(CImage* source, CImage* destination, CImage* work);

    // The level for drawing at scale: n = log2(1 / scale) truncated, level n (1 is
    // the half size). Null for a scale above 0.5, of 0 or less, or beyond the levels
    // built.
    CImage* GetLevel(float scale) const;

    // Makes sure every level has a locked navigator (GetView); 0, or kErrDamagedObject when one
    // cannot be made. Locks nest.
    error Lock();
    // Ends one Lock; the last one deletes the navigators.
    void Unlock();
    void UnlockAll();
    // Deletes the navigators and the levels.
    void Clear();

    int32_t GetLevelCount() const { return mLevelCount; }
    // Level n (1 … level count), or null.
    CImage* GetLevelImage(int32_t n) const { return n >= 1 && n <= mLevelCount ? mLevels[n - 1] : nullptr; }
    // The locked navigator of level n while the pyramid is locked, or null.
    CImNav* GetView(int32_t n) const { return n >= 1 && n <= mLevelCount ? mViews[n - 1] : nullptr; }
    int32_t GetLockCount() const { return mLockCount; }
    int32_t GetSourceWidth() const { return mSourceWidth; }
    int32_t GetSourceHeight() const { return mSourceHeight; }
    float GetParameter() const { return mParameter; }
    const int32_t* GetWeights() const { return mWeights; }

private:
    void DeleteViews();
    void DeleteLevels();

    CImage* mLevels[kMaxLevels] = {};
    CImNav* mViews[kMaxLevels] = {};
    int32_t mLockCount = 0;
    int32_t mLevelCount = 0;
    int32_t mSourceWidth = 0;
    int32_t mSourceHeight = 0;
    int32_t mWeights[kWeightCount] = {};
    float mParameter = 0.5f;
};
