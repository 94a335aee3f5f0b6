#pragma once

#include <cstddef>
#include <cstdint>

#include "Fennik/Core/CPixel.h"
#include "Fennik/Core/fCBaseObject.h"
#include "Fennik/Core/fCRect.h"
#include "Fennik/Images/CImageBase.h"

// A pixel navigator: made on the stack for one operation, it locks an image clipped
// to a rectangle and records a base pointer, a size and a stride, so that loops run
// on row pointers. It unlocks the image when it ends. It never owns the image and
// does not check that its pixel kind matches the image's depth.
class CImNavBase : public fCBaseObject
{
public:
    // A null rectangle covers the whole image. A null image, an image without
    // pixels (or with its pixels only in run-length form) or a failed lock leave
    // the navigator empty: callers test IsLocked() before using it.
    CImNavBase(CImageBase* image, const fCRect* rect);
    virtual ~CImNavBase();

    CImNavBase(const CImNavBase&) = delete;
    CImNavBase& operator=(const CImNavBase&) = delete;

    // Unlocks and empties the navigator; may be called early and again.
    void Release();

    bool IsLocked() const { return mLocked != 0; }
    bool IsEmpty() const { return mWidth <= 0 || mHeight <= 0; }
    // Row y of the clip as bytes, whatever the pixel kind.
    uint8_t* RowAddress(int32_t y) const { return static_cast<uint8_t*>(mBase) + ptrdiff_t(y) * mRowBytes; }

    CImageBase* mImage = nullptr;
    int32_t mLocked = 0;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    // The covered part of the image, in image pixels (right and bottom exclusive).
    fCRect mClip{0, 0, 0, 0};
    // Points at mClip when made for a rectangle; handed to the image's unlock.
    fCRect* mRect = nullptr;
    void* mBase = nullptr;
    int32_t mStride = 0; // pixels from one row to the next
    int32_t mRowBytes = 0;
    int32_t mBytesPerPixel = 0;
};

template <typename P>
class CImNavT : public CImNavBase
{
public:
    using Pixel = P;

    explicit CImNavT(CImageBase* image, const fCRect* rect = nullptr) : CImNavBase(image, rect) {}
    CImNavT(CImageBase* image, const fCRect& rect) : CImNavBase(image, &rect) {}

    P* GetBase() const { return static_cast<P*>(mBase); }
    // Pixel x of row y is Row(y)[x].
    P* Row(int32_t y) const { return static_cast<P*>(mBase) + ptrdiff_t(y) * mStride; }
};

// 32-bit CPixel navigator.
class CImNav : public CImNavT<CPixel>
{
public:
    using CImNavT::CImNavT;

    void Fill(const CPixel& colour);
    // Sets the alpha byte of every pixel, keeping red, green and blue.
    void SetAlpha(uint32_t alpha);
    // True when some pixel of the clip is not fully opaque; false for an empty clip.
    bool HasTransparency() const;
};

// One byte a pixel.
class CImNav8 : public CImNavT<uint8_t>
{
public:
    using CImNavT::CImNavT;

    void Fill(uint8_t value);
};

// One 16-bit value a pixel.
class CImNav16 : public CImNavT<uint16_t>
{
public:
    using CImNavT::CImNavT;
};

// Two words a pixel, 16 bits a channel.
class CImNav64 : public CImNavT<CPixel64>
{
public:
    using CImNavT::CImNavT;
};
