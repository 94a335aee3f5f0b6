/*
 * Shrinks the window's picture, blurs the small copy and stretches it over the target, so the blur
 * handles about a sixth of the target's pixels.
 */
#include "panes/BlurredBackdrop.h"

#include <algorithm>

#include "Fennik/Compositing/BlurFilters.h"
#include "Fennik/Core/fCRect.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Images/ImageScaling.h"

error DrawBlurredBackdrop(CImage* target, CImage* window)
{
    if (!target || !window || target->GetWidth() <= 0 || target->GetHeight() <= 0 ||
        window->GetWidth() <= 0 || window->GetHeight() <= 0 || target->GetDepth() != 32 ||
        window->GetDepth() != 32)
        return kErrBadParam;
    // A window narrower than 2 or lower than 3 pixels still gives one pixel.
    CImage reduced(std::max(target->GetWidth() / 2, 1), std::max(target->GetHeight() / 3, 1));
    // A constructor returns no error, so a width of 0 is the sign that the image could not be
    // made.
    if (reduced.GetWidth() <= 0)
        return kErrOutOfMemory;
    if (error err = ScaleImage(&reduced, window, 1))
        return err;
    const fCRect whole(0, 0, reduced.GetWidth(), reduced.GetHeight());
    // The radius counts reduced pixels: 40 of them span about 80 target pixels across and 120
    // down.
    BlurImageRectHV(&reduced, kBackdropBlurRadius, &whole);
    if (error err = target->Decompress())
        return err;
    return ScaleImage(target, &reduced, 0);
}
