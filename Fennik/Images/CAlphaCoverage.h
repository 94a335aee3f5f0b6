#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Fennik/Core/fCRect.h"
#include "Fennik/Core/fErrors.h"

class CImNav;

// What each 16-pixel stretch (a cache line) of an image's rows holds: only clear pixels, only
// opaque ones, or a mix. Compositing that trusts it reads no source byte of a
// clear stretch and no destination byte of an opaque one. It is kept by the
// owner of an image that is composited more often than it changes (a layer, a
// widget's cached picture): measured once, then updated where pixels change.
// A stale record gives wrong pixels, never an access outside the images.
class CAlphaCoverage
{
public:
    static constexpr int32_t kStretch = 16;

    enum eState : uint8_t
    {
        kMixed = 0,
        kClear = 1, // every alpha 0
        kOpaque = 2 // every alpha 255
    };

    // Measures every stretch of the navigator's 32-bit pixels (stretches start at
    // the navigator's left edge). kErrBadParam for an unlocked navigator or one of
    // another pixel size, kErrOutOfMemory when the record cannot grow; the record
    // is then empty.
    error Measure(const CImNav& image);
    // Measures again the stretches that a rectangle of the navigator's pixels
    // touches (clipped to them). Nothing happens when the navigator is not the
    // size measured.
    void Update(const CImNav& image, const fCRect& changed);
    // Forgets everything: Covers() answers false for every image.
    void Clear();

    // True when the record was measured from a navigator of this size.
    bool Covers(int32_t width, int32_t height) const
    {
        return !mStates.empty() && width == mWidth && height == mHeight;
    }
    int32_t GetWidth() const { return mWidth; }
    int32_t GetHeight() const { return mHeight; }
    int32_t StretchesPerRow() const { return mPerRow; }
    // The states of row y, StretchesPerRow() of them.
    const uint8_t* Row(int32_t y) const { return mStates.data() + ptrdiff_t(y) * mPerRow; }

private:
    std::vector<uint8_t> mStates;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    int32_t mPerRow = 0;
};
