/*
 * Implements the 32-, 8- and 16-bit image kinds over CImageBase, and for the first two the switch
 * between a pixel buffer and a run-length copy. Compress estimates, encodes and then drops the
 * pixels; Decompress allocates, decodes row by row and then drops the copy, so the old form goes
 * only once the new one is complete. While compressed, an image counts as allocated but has no
 * buffer, so it cannot be locked until it is decompressed. The bilinear sampler stands apart and
 * reads from a navigator the caller has already locked.
 */
#include "Fennik/Images/CImage.h"

#include <cstring>

#include "Fennik/Core/PixelHelpers.h"
#include "Fennik/Core/fErrors.h"
#include "Fennik/Core/fMemory.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CRLE.h"

namespace {

// The compression step of the image kinds that keep a run-length copy: the copy
// is made when it pays, and dropPixels then frees the pixel buffer. Without a gain,
// or on failure, no copy is kept and the pixels stay.
template <typename Nav, typename Block, typename Image, typename DropPixels>
error CompressPixels(Image* image, Block*& rle, DropPixels dropPixels)
{
    // Success does not mean that a copy was made; IsCompressed tells the difference. An image that
    // cannot be locked also ends in kNoErr, without a copy.
    if (image->IsInGWorld() || image->IsCompressed())
        return kNoErr;
    delete rle;
    rle = new Block;
    if (!rle)
        return kErrOutOfMemory;
    const int32_t width = image->GetWidth();
    const int32_t height = image->GetHeight();
    error err = kNoErr;
    {
        Nav nav(image);
        const int64_t estimate = nav.IsLocked() ? rle->EstimateSize(nav) : int64_t(width) * int64_t(height);
        // The comparison is strict: 100 × 100 pixels have a threshold of 8000 elements, so an
        // estimate of 7999 is packed and one of 8000 is not.
        if (nav.IsLocked() && RunLengthThreshold(width, height) > estimate) {
            err = rle->CompressWithEstimate(nav, estimate);
            if (!err) {
                // The lock must end before the buffer it points into is freed; the navigator's
                // destructor then finds nothing left to unlock.
                nav.Release();
                dropPixels();
                return kNoErr;
            }
        }
    }
    delete rle;
    rle = nullptr;
    return err;
}

// Replaces the missing pixel buffer of a compressed image by its decoded rows and
// drops the run-length copy. The new buffer is made before anything changes, so a
// failure leaves the image and its copy as they were.
template <typename Pixel, typename Block>
error DecompressPixels(Block*& rle, int32_t width, int32_t height, void*& pixels, int32_t& allocated)
{
    const uint64_t bytes = uint64_t(width) * uint64_t(height) * sizeof(Pixel);
    if (bytes > uint64_t(PTRDIFF_MAX))
        return kErrOutOfMemory;
    auto* out = static_cast<Pixel*>(fAllocate(size_t(bytes)));
    if (!out)
        return kErrOutOfMemory;
    for (int32_t y = 0; y < height; ++y) {
        // The row table lets each row be found on its own, and the output rows are packed, width
        // pixels apart.
        rle->Seek(0, y);
        rle->ReadRow(out + ptrdiff_t(y) * width, width);
    }
    if (pixels)
        fFree(pixels);
    pixels = out;
    allocated = 1;
    delete rle;
    rle = nullptr;
    return kNoErr;
}

} // namespace

// ---------------------------------------------------------------------------
// CImage

CImage::CImage(int32_t inGWorld) : CImageBase(inGWorld)
{
    mDepth = 32;
}

CImage::CImage(int32_t width, int32_t height, int32_t inGWorld) : CImageBase(inGWorld)
{
    mDepth = 32;
    Create(width, height);
}

CImage::~CImage()
{
    delete mRLE;
}

// AllocatePixels calls this virtually, so making new pixels also discards a run-length copy of the
// old ones.
void CImage::Dispose()
{
    delete mRLE;
    mRLE = nullptr;
    CImageBase::Dispose();
}

bool CImage::IsCompressed() const
{
    return mRLE && mRLE->HasData();
}

error CImage::Compress()
{
    return CompressPixels<CImNav>(this, mRLE, [this] {
        // The base version is named explicitly because this class's own Dispose would delete the
        // copy just made. It also clears mAllocated, which is set again so that the image still
        // counts as having content.
        CImageBase::Dispose();
        mAllocated = 1;
    });
}

error CImage::Decompress()
{
    if (mInGWorld || !IsCompressed())
        return kNoErr;
    const error err = DecompressPixels<CPixel>(mRLE, mWidth, mHeight, mPixels, mAllocated);
    if (!err)
        SetStorageRows(mWidth * int32_t(sizeof(CPixel)));
    return err;
}

CPixel* CImage::GetPixelBilinear(CPixel& result, const CImNav& nav, int32_t x, int32_t y)
{
    // The shift rounds down for negative coordinates too: x = −0x8000, or −0.5, gives column −1
    // with fraction 0x80, so column 0 is blended half and half with transparency.
    const int32_t ix = x >> 16;
    const int32_t iy = y >> 16;
    const uint32_t fx = uint32_t(x >> 8) & 0xFF;
    const uint32_t fy = uint32_t(y >> 8) & 0xFF;
    const int32_t width = nav.mWidth;
    const int32_t height = nav.mHeight;
    // Column −1 is admitted because its right neighbour is column 0, but at column width both
    // neighbours lie outside.
    if (ix < -1 || iy < -1 || ix >= width || iy >= height) {
        result = 0;
        return &result;
    }
    // Neighbours outside the navigator are transparent black.
    const bool left = ix >= 0;
    const bool right = ix + 1 < width;
    const bool top = iy >= 0;
    const bool bottom = iy + 1 < height;
    CPixel topLeft = 0, topRight = 0, bottomLeft = 0, bottomRight = 0;
    if (top) {
        const CPixel* row = nav.Row(iy);
        if (left)
            topLeft = row[ix];
        if (right)
            topRight = row[ix + 1];
    }
    if (bottom) {
        const CPixel* row = nav.Row(iy + 1);
        if (left)
            bottomLeft = row[ix];
        if (right)
            bottomRight = row[ix + 1];
    }
    result = BilinearPixelAlpha(topLeft, topRight, bottomLeft, bottomRight, fx, fy);
    return &result;
}

// ---------------------------------------------------------------------------
// CImage8

CImage8::CImage8() : CImageBase(0)
{
    mDepth = 8;
}

CImage8::CImage8(int32_t width, int32_t height) : CImageBase(0)
{
    // The depth must be set before Create, which derives the bytes per pixel from it; the base
    // class starts at 32.
    mDepth = 8;
    Create(width, height);
}

CImage8::~CImage8()
{
    delete mRLE;
}

void CImage8::Dispose()
{
    delete mRLE;
    mRLE = nullptr;
    CImageBase::Dispose();
}

bool CImage8::IsCompressed() const
{
    return mRLE && mRLE->HasData();
}

error CImage8::Compress()
{
    return CompressPixels<CImNav8>(this, mRLE, [this] {
        CImageBase::Dispose();
        mAllocated = 1;
    });
}

error CImage8::Decompress()
{
    if (mInGWorld || !IsCompressed())
        return kNoErr;
    const error err = DecompressPixels<uint8_t>(mRLE, mWidth, mHeight, mPixels, mAllocated);
    if (!err)
        SetStorageRows(mWidth * int32_t(sizeof(uint8_t)));
    return err;
}

// ---------------------------------------------------------------------------
// CImage16

CImage16::CImage16(int32_t inGWorld) : CImageBase(inGWorld)
{
    mDepth = 16;
}

CImage16::CImage16(int32_t width, int32_t height, int32_t inGWorld) : CImageBase(inGWorld)
{
    mDepth = 16;
    Create(width, height);
}
