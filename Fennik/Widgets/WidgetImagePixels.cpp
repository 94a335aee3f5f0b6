/*
 * Draws an image, compressed or plain, onto a target and keeps a widget's own image at the wanted
 * size. Drawing first clips to what both images cover, then feeds rows from either source to
 * LayRow, which does the blending. The clipping comes first because the row loops do no bounds
 * checks of their own.
 */
#include "Fennik/Widgets/WidgetImagePixels.h"

#include <cstring>

#include "Fennik/Compositing/WidgetMixHooks.h"
#include "Fennik/Core/CMemBlock.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Images/CRLE.h"

namespace {

void LayRow(CPixel* out, const CPixel* in, int32_t width, int32_t opacity, int32_t opaqueBlit, bool direct)
{
    // A blit copies alpha along with colour and ignores the opacity.
    if (opaqueBlit) {
        std::memcpy(out, in, size_t(width) * sizeof(CPixel));
        return;
    }
    for (int32_t x = 0; x < width; ++x) {
        // Opacity and pixel alpha combine to a weight of 0-255: 255 with 255 gives 256 * 255 >> 8
        // = 255, and 128 with 255 gives 128. Only full opacity and full alpha reach 255, where the
        // pixel is simply replaced.
        const uint32_t w = ((uint32_t(opacity) + 1) * in[x].GetAlpha()) >> 8;
        if (w == 0)
            continue;
        if (w == 255)
            out[x] = in[x];
        else if (direct)
            LerpPixelColour(out[x], w, in[x]);
        else
            MixPixelWeighted(out[x], w, in[x]);
    }
}

} // namespace

error RenderWidgetImage(CImage* image, const fCRect& rect, CImage* target, int32_t opacity,
                        int32_t opaqueBlit)
{
    if (opacity == 0 || !image || !target)
        return kNoErr;
    CRLE* rle = image->IsCompressed() ? image->GetRLE() : nullptr;
    if (!rle && !image->IsAllocated())
        return kNoErr;
    // The part of rect that both the image and the target hold, so that the image's
    // rows line up with the target's.
    fCRect area = rect;
    // The target's bounds in local coordinates: an origin of (10, 5) in a 100 x 80 target gives
    // -10 to 90 across and -5 to 75 down.
    const fCPoint& origin = target->GetOrigin();
    if (!area.Intersect(fCRect(0, 0, image->GetWidth(), image->GetHeight())) ||
        !area.Intersect(
            fCRect(-origin.x, -origin.y, target->GetWidth() - origin.x, target->GetHeight() - origin.y)))
        return kNoErr;
    CImNav dst(target, area);
    if (!dst.IsLocked())
        return kErrOutOfMemory;
    // Asked once for the whole image, not for each pixel.
    const bool direct = MixHooksAreDefault();
    if (rle) {
        // A compressed image is read row by row from its run-length form.
        CMemBlockT<CPixel> row(uint32_t(dst.mWidth));
        if (!row.data)
            return kErrOutOfMemory;
        for (int32_t y = 0; y < dst.mHeight; ++y) {
            rle->Seek(area.left, area.top + y);
            rle->ReadRow(row.data, dst.mWidth);
            LayRow(dst.Row(y), row.data, dst.mWidth, opacity, opaqueBlit, direct);
        }
        return kNoErr;
    }
    // The area counts from the image's top left corner, so its origin is zeroed while the
    // navigator is made. It is put back before the lock test, so the failing exit restores it too.
    const fCPoint saved = image->GetOrigin();
    image->SetOrigin(fCPoint(0, 0));
    CImNav src(image, area);
    image->SetOrigin(saved);
    if (!src.IsLocked())
        return kErrOutOfMemory;
    for (int32_t y = 0; y < dst.mHeight; ++y)
        LayRow(dst.Row(y), src.Row(y), dst.mWidth, opacity, opaqueBlit, direct);
    return kNoErr;
}

error SizeWidgetImage(CImage*& image, int32_t width, int32_t height, bool& changed)
{
    changed = false;
    // A size of 0 or less leaves an existing image as it is.
    if (width <= 0 || height <= 0)
        return kNoErr;
    if (image && image->GetWidth() == width && image->GetHeight() == height)
        return kNoErr;
    // Set before the attempt, so it is true even when the pixels cannot be had; check the returned
    // error first.
    changed = true;
    if (!image) {
        image = new CImage(width, height);
        return image && image->IsAllocated() ? kNoErr : kErrOutOfMemory;
    }
    if (image->IsCompressed())
        image->Dispose();
    return image->SetSize(width, height);
}
