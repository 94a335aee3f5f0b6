/*
 * Locks an image just long enough to read its pixel base, size and stride, then samples from those
 * rows.
 */
#include "Fennik/Images/WrappedSampling.h"

#include "Fennik/Images/CImage.h"

error GetPixelRows(CImage& image, sPixelRows& rows)
{
    // Cleared first, so a failed lock leaves no rows from an earlier call.
    rows = sPixelRows{};
    void* base = nullptr;
    if (error err = image.Lock(&base))
        return err;
    rows.pixels = static_cast<const CPixel*>(base);
    rows.width = image.GetWidth();
    rows.height = image.GetHeight();
    rows.rowPixels = image.GetStride();
    image.Unlock();
    return kNoErr;
}

void SampleImageWrapped(CPixel& out, CImage& image, int32_t x, int32_t y)
{
    sPixelRows rows;
    GetPixelRows(image, rows);
    SampleImageWrapped(out, rows, x, y);
}
