#include "Fennik/Widgets/WidgetImagePixels.h"

#include <cstring>

#include "Fennik/Compositing/WidgetMixHooks.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"

error RenderWidgetImage(CImage* image, const fCRect& rect, CImage* target, int32_t opacity,
                        int32_t opaqueBlit)
{
    if (opacity == 0 || !image || !image->IsAllocated() || !target)
        return kNoErr;
    // The part of rect that both the image and the target hold, so that the two
    // navigators cover the same pixels.
    fCRect area = rect;
    const fCPoint& origin = target->GetOrigin();
    if (!area.Intersect(fCRect(0, 0, image->GetWidth(), image->GetHeight())) ||
        !area.Intersect(
            fCRect(-origin.x, -origin.y, target->GetWidth() - origin.x, target->GetHeight() - origin.y)))
        return kNoErr;
    CImNav dst(target, area);
    const fCPoint saved = image->GetOrigin();
    image->SetOrigin(fCPoint(0, 0));
    CImNav src(image, area);
    image->SetOrigin(saved);
    if (!dst.IsLocked() || !src.IsLocked())
        return kErrOutOfMemory;
    const bool direct = MixHooksAreDefault();
    for (int32_t y = 0; y < dst.mHeight; ++y) {
        CPixel* out = dst.Row(y);
        const CPixel* in = src.Row(y);
        if (opaqueBlit) {
            std::memcpy(out, in, size_t(dst.mWidth) * sizeof(CPixel));
            continue;
        }
        for (int32_t x = 0; x < dst.mWidth; ++x) {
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
    return kNoErr;
}
