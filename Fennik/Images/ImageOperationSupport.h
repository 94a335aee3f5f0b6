#pragma once

#include <cstdint>

#include "Fennik/Core/fCRect.h"
#include "Fennik/Core/fErrors.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImageBase.h"

// What the image operations (scaling, copying, tiling) share: the depth change
// between 8-bit grey and 32-bit pixels, and the handling of compressed images.

// Grey v becomes the opaque pixel 0xFF000000 | v × 0x010101.
inline uint32_t GreyToPixel(uint32_t v)
{
    return 0xFF000000u | (v * 0x010101u);
}

// A pixel becomes the grey (R + G + B) / 3.
inline uint32_t PixelToGrey(uint32_t p)
{
    return (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)) / 3;
}

// Runs operation() on dst, decompressed for its length when it is compressed, and
// compresses dst again after success.
template <typename Operation>
error WithPlainDestination(CImageBase* dst, Operation operation)
{
    const bool wasCompressed = dst->IsCompressed();
    error err = wasCompressed ? dst->Decompress() : kNoErr;
    if (err)
        return err;
    err = operation();
    if (err)
        return err;
    return wasCompressed ? dst->Compress() : kNoErr;
}

// The image form of an operation from src into dst over area (the whole images when
// null), dst decompressed for it: fromRunLength(dstNav, src) reads a compressed src
// directly, plain(dstNav, srcNav) any other. kErrBadParam for a missing image; kErrOutOfMemory when a
// navigator cannot be locked.
template <typename Plain, typename FromRunLength>
error RunOnImages(CImageBase* dst, CImageBase* src, const fCRect* area, Plain plain,
                  FromRunLength fromRunLength)
{
    if (!dst || !src)
        return kErrBadParam;
    return WithPlainDestination(dst, [&]() -> error {
        CImNavBase dstNav(dst, area);
        if (!dstNav.IsLocked())
            return kErrOutOfMemory;
        if (src->IsCompressed())
            return fromRunLength(&dstNav, src);
        CImNavBase srcNav(src, area);
        if (!srcNav.IsLocked())
            return kErrOutOfMemory;
        return plain(&dstNav, &srcNav);
    });
}

// The image form of an operation between navigators of kind Nav on the whole of dst
// and src, dst decompressed for it. kErrOutOfMemory when a navigator cannot be locked.
template <typename Nav, typename Image, typename Operation>
error RunOnWholeImages(Image* dst, Image* src, Operation operation)
{
    return WithPlainDestination(dst, [&]() -> error {
        Nav dstNav(dst, nullptr);
        Nav srcNav(src, nullptr);
        if (!dstNav.IsLocked() || !srcNav.IsLocked())
            return kErrOutOfMemory;
        return operation(&dstNav, &srcNav);
    });
}
