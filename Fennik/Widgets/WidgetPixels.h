#pragma once

#include <cstdint>

#include <algorithm>

#include "Fennik/Core/fCRect.h"
#include "Fennik/Core/fErrors.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImageBase.h"

// Helpers of the widgets' own pixel work. A widget's Render gets a rectangle in its
// local coordinates and a target whose origin places the widget's local (0, 0).

// The part of a local rectangle that lies inside the target image.
inline fCRect TargetArea(fCRect rect, const CImageBase* target)
{
    const fCPoint& origin = target->GetOrigin();
    const fCRect inside(-origin.x, -origin.y, target->GetWidth() - origin.x, target->GetHeight() - origin.y);
    if (!rect.Intersect(inside))
        return fCRect(0, 0, 0, 0);
    return rect;
}

// Whether the image holds pixels, plain or in their run-length form.
inline bool HasPixels(const CImageBase* image)
{
    return image && (image->IsAllocated() || image->IsCompressed());
}

// The alpha of a colour scaled by opacity o (0-255), as the colour widgets draw it:
// the high byte of ((colour >> 8) x (o + 1)), about alpha x (o + 1) / 256.
inline uint32_t ScaledAlpha(uint32_t colour, int32_t o)
{
    return ((colour >> 8) * uint32_t(o + 1)) >> 24;
}

// The alpha of an opaque copy: 255 over the part of dest that a widget of width x
// height covers from (0, 0). 5 when dest cannot be opened.
inline error FillOpaqueAlpha(CImageBase* dest, int32_t width, int32_t height)
{
    const fCRect area(0, 0, std::min(width, dest->GetWidth()), std::min(height, dest->GetHeight()));
    if (area.IsEmpty())
        return kNoErr;
    CImNav8 nav(dest, area);
    if (!nav.IsLocked())
        return kErrOutOfMemory;
    nav.Fill(255);
    return kNoErr;
}
