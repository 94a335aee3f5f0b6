#pragma once

#include <cstddef>
#include <cstdint>

#include "Fennik/Core/fCPoint.h"
#include "Fennik/Core/fCRect.h"
#include "Fennik/Core/fCResourceObject.h"
#include "Fennik/Core/fTypes.h"

class CResourceIndex;
class fCStream;

namespace platform {
class DrawTarget;
}

// The framework's image: a size, a depth in bits per pixel and the pixels, in one
// plain block or in window-backing storage (the "GWorld" kind, whose rows are
// padded to 16 bytes and which is never run-length compressed). Pixels are reached
// only through a pixel navigator (CImNav.h), which locks the image.
//
// Every size and offset is computed in 64 bits, and a failed allocation leaves the
// image exactly as it was and returns kErrOutOfMemory.
class CImageBase : public fCResourceObject
{
public:
    explicit CImageBase(int32_t inGWorld = 0);
    ~CImageBase() override;

    CImageBase(const CImageBase&) = delete;
    CImageBase& operator=(const CImageBase&) = delete;

    // Frees the pixels; the image then has no content.
    virtual void Dispose();
    // A new size gets new zeroed pixels; the same size only clears them.
    virtual error SetSize(int32_t width, int32_t height);
    error SetSize(const fCPoint& size) { return SetSize(size.x, size.y); }
    // Zeroes every pixel byte (nothing when there is no buffer).
    virtual void Clear();
    virtual error Compress() { return kNoErr; }
    virtual bool IsCompressed() const { return false; }
    virtual error Decompress() { return kNoErr; }
    // Stores the address of the pixel at point (or of the first pixel) in *base;
    // 1 and a null base without pixels. Locking writes nothing in the image, so
    // the bands of one job may lock the same image at once.
    virtual error Lock(void** base, const fCPoint* point = nullptr);
    virtual error Unlock(const fCPoint* point = nullptr);
    // Loads the image from the 'imag' resource of that id or name (ImageResources.cpp):
    // its payload is a 32-bit length and a whole image file. A null stream, or the
    // application's resource stream, means the application's resource file with its
    // index; the index is used when it holds entries. The kinds that load images
    // override these; the base answers kErrNotImplemented.
    virtual error GetFromRes(int32_t id, fCStream* stream, CResourceIndex* index);
    virtual error GetFromRes(const fCString& name, fCStream* stream, CResourceIndex* index);
    // Draws the part of the image inside source, clipped to the image, with that part's
    // top-left corner at destination of the window (ImageDrawing.cpp). Nothing is drawn
    // for an empty part or an image without pixels; drawing never fails: 0.
    virtual error DrawToWindow(platform::DrawTarget* window, const fCRect& source,
                               const fCPoint& destination);
    // Replaces the pixels by zeroed ones of the given size; kErrBadParam for a negative size.
    virtual error Create(int32_t width, int32_t height);
    virtual error CreateGWorld(int32_t width, int32_t height);
    // As Create, but the new pixels are left as the allocator gives them, for a reader
    // that writes every pixel itself: untouched pages of a large block cost no memory.
    error CreateUnfilled(int32_t width, int32_t height);

    int32_t GetWidth() const { return mWidth; }
    int32_t GetHeight() const { return mHeight; }
    int32_t GetDepth() const { return mDepth; }
    int32_t GetBytesPerPixel() const { return mBytesPerPixel; }
    int32_t GetRowBytes() const { return mRowBytes; }
    int32_t GetStride() const { return mStride; }
    bool IsAllocated() const { return mAllocated != 0; }
    bool IsInGWorld() const { return mInGWorld != 0; }
    // Offset added to every rectangle a navigator is given; callers that let
    // others draw in their own coordinates set it and reset it to (0, 0).
    const fCPoint& GetOrigin() const { return mOrigin; }
    void SetOrigin(const fCPoint& origin) { mOrigin = origin; }

protected:
    // Makes zeroed storage of the given size with the given row padding (in bytes);
    // the old pixels are disposed only once the new block exists.
    error AllocatePixels(int32_t width, int32_t height, int32_t rowAlign, bool zeroed = true);
    // Frees the pixel block without touching any run-length copy.
    void FreePixels();
    // Rows of the new pixel block: the row bytes and the stride follow it.
    void SetStorageRows(int32_t rowBytes);

    int32_t mWidth = 0;
    int32_t mHeight = 0;
    int32_t mDepth = 32;
    int32_t mAllocated = 0;
    int32_t mInGWorld = 0;
    fCPoint mOrigin{0, 0};
    void* mPixels = nullptr;
    int32_t mRowBytes = 0;
    int32_t mStride = 0;
    int32_t mBytesPerPixel = 0;
    // Bytes from one row to the next of the block itself (padded for window storage).
    int32_t mStorageRowBytes = 0;
};
