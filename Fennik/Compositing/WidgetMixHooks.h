#pragma once

#include <cstdint>

#include "Fennik/Compositing/PixelCompositing.h"
#include "Fennik/Core/CPixel.h"

// The two single-pixel mix hooks through which widgets and their effects lay
// colour on a target. They are the process-wide pointers gPixelBlendProc and
// gPixelBlendAlphaProc: by default both move the destination's colour toward the
// source (by the source's alpha, or by an explicit weight 0-255) and keep the
// destination's alpha, which is right for an opaque window backing. A renderer that
// captures widgets into a transparent buffer puts the accumulating forms in place
// for the time of its drawing (CAccumulatingMixScope).

inline void MixPixelOver(CPixel& dst, CPixel src)
{
    gPixelBlendProc(dst, src);
}

inline void MixPixelWeighted(CPixel& dst, uint32_t weight, CPixel src)
{
    gPixelBlendAlphaProc(dst, weight, src);
}

// Over with correct transparency: a transparent destination takes the source colour
// with the source alpha (or the weight), an opaque one the plain mix, any other the
// 16-bit over of the compositing kernels.
void MixPixelOverAccumulate(CPixel& dst, CPixel src);
void MixPixelWeightedAccumulate(CPixel& dst, uint32_t weight, CPixel src);

// Whether both hooks hold their start values, so that a loop may call the inline
// mix directly instead of through the pointers.
inline bool MixHooksAreDefault()
{
    return gPixelBlendProc == static_cast<PixelBlendProc>(&LerpPixelColour) &&
           gPixelBlendAlphaProc == static_cast<PixelBlendAlphaProc>(&LerpPixelColour);
}

// Puts the accumulating forms in place for a scope and the previous hooks back at
// its end, also when an exception leaves it.
class CAccumulatingMixScope
{
public:
    CAccumulatingMixScope();
    ~CAccumulatingMixScope();
    CAccumulatingMixScope(const CAccumulatingMixScope&) = delete;
    CAccumulatingMixScope& operator=(const CAccumulatingMixScope&) = delete;

private:
    PixelBlendProc mSavedOver;
    PixelBlendAlphaProc mSavedWeighted;
};
