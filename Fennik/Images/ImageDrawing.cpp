/*
 * Draws the part of an image that lies within its bounds to a window, holding the pixel lock just
 * for the draw call.
 */
#include <algorithm>

#include "Fennik/Core/fErrors.h"
#include "Fennik/Images/CImageBase.h"
#include "platform/ImageDrawing.h"

error CImageBase::DrawToWindow(platform::DrawTarget* window, const fCRect& source, const fCPoint& destination)
{
    if (!window)
        return kNoErr;
    const fCRect clip(std::max(source.left, 0), std::max(source.top, 0), std::min(source.right, mWidth),
                      std::min(source.bottom, mHeight));
    if (clip.left >= clip.right || clip.top >= clip.bottom)
        return kNoErr;
    const fCPoint at(clip.left, clip.top);
    void* base = nullptr;
    // A failed lock draws nothing and still gives kNoErr.
    if (Lock(&base, &at) != kNoErr || !base)
        return kNoErr;
    platform::PixelRows rows;
    rows.pixels = base;
    rows.width = clip.right - clip.left;
    rows.height = clip.bottom - clip.top;
    // The stride stays the whole image's, although the width covers the clipped columns.
    rows.rowBytes = GetRowBytes();
    rows.depth = mDepth;
    window->DrawPixels(rows, destination.x, destination.y);
    Unlock(&at);
    return kNoErr;
}
