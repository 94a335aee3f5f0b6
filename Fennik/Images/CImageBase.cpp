/*
 * Owns an image's pixel block and keeps its size, row bytes and stride in step with it. Create,
 * CreateGWorld and CreateUnfilled all lead to AllocatePixels, differing in row padding and
 * zeroing, and SetSize reuses the block when it can. Lock computes addresses from the recorded
 * layout, and since it takes hold of nothing, Unlock has nothing to undo.
 */
#include "Fennik/Images/CImageBase.h"

#include <cstring>

#include "Fennik/Core/fErrors.h"
#include "Fennik/Core/fMemory.h"

CImageBase::CImageBase(int32_t inGWorld) : mInGWorld(inGWorld ? 1 : 0)
{
    mType = FourCC("imag");
}

CImageBase::~CImageBase()
{
    FreePixels();
}

void CImageBase::FreePixels()
{
    if (mPixels)
        fFree(mPixels);
    mPixels = nullptr;
    mAllocated = 0;
}

void CImageBase::Dispose()
{
    FreePixels();
}

error CImageBase::AllocatePixels(int32_t width, int32_t height, int32_t rowAlign, bool zeroed)
{
    if (width < 0 || height < 0 || mDepth < 8)
        return kErrBadParam;
    const int32_t bytesPerPixel = mDepth / 8;
    // Five 32-bit pixels take 20 bytes; an alignment of 16 rounds the row up to 32 bytes, a stride
    // of 8 pixels.
    uint64_t rowBytes = uint64_t(width) * uint64_t(bytesPerPixel);
    // Padding only where a whole number of pixels still fills a row.
    if (rowAlign > 1 && rowAlign % bytesPerPixel == 0)
        rowBytes = (rowBytes + uint64_t(rowAlign) - 1) / uint64_t(rowAlign) * uint64_t(rowAlign);
    if (rowBytes > uint64_t(INT32_MAX))
        return kErrOutOfMemory;
    uint64_t total = 0;
    if (__builtin_mul_overflow(rowBytes, uint64_t(height), &total) || total > uint64_t(PTRDIFF_MAX))
        return kErrOutOfMemory;
    void* block = zeroed ? fAllocateZeroed(size_t(total)) : fAllocate(size_t(total));
    if (!block)
        return kErrOutOfMemory;
    // This virtual call also drops a subclass's run-length copy. It must come before the new
    // fields are set, because it clears mPixels and mAllocated.
    Dispose();
    mPixels = block;
    mWidth = width;
    mHeight = height;
    mBytesPerPixel = bytesPerPixel;
    SetStorageRows(int32_t(rowBytes));
    mAllocated = 1;
    return kNoErr;
}

void CImageBase::SetStorageRows(int32_t rowBytes)
{
    mStorageRowBytes = rowBytes;
    mRowBytes = rowBytes;
    mStride = mBytesPerPixel > 0 ? rowBytes / mBytesPerPixel : 0;
}

error CImageBase::Create(int32_t width, int32_t height)
{
    if (mInGWorld)
        return CreateGWorld(width, height);
    return AllocatePixels(width, height, 1);
}

error CImageBase::CreateGWorld(int32_t width, int32_t height)
{
    error err = AllocatePixels(width, height, 16);
    // The kind changes only on success; from then on Create leads here as well.
    if (!err)
        mInGWorld = 1;
    return err;
}

error CImageBase::CreateUnfilled(int32_t width, int32_t height)
{
    return AllocatePixels(width, height, mInGWorld ? 16 : 1, false);
}

error CImageBase::SetSize(int32_t width, int32_t height)
{
    // A compressed image has no buffer to clear: it gets new zeroed pixels too.
    if (width != mWidth || height != mHeight || (mAllocated && !mPixels))
        return Create(width, height);
    Clear();
    return kNoErr;
}

void CImageBase::Clear()
{
    if (mPixels)
        std::memset(mPixels, 0, size_t(mStorageRowBytes) * size_t(mHeight));
}

error CImageBase::Lock(void** base, const fCPoint* point)
{
    if (!base)
        return kErrBadParam;
    *base = nullptr;
    // A compressed image is allocated but has no buffer: it must be decompressed first.
    if (!mAllocated || !mPixels)
        return kErrGeneric;
    char* address = static_cast<char*>(mPixels);
    // The point is not checked against the size, so the caller must clip it first. With 4 bytes a
    // pixel and 400 a row, point (3, 2) lies 812 bytes in.
    if (point)
        address += ptrdiff_t(point->x) * mBytesPerPixel + ptrdiff_t(point->y) * mRowBytes;
    *base = address;
    return kNoErr;
}

error CImageBase::Unlock(const fCPoint*)
{
    return kNoErr;
}
