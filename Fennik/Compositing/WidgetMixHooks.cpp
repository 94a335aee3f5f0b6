/*
 * Routes both mix hooks through the three-argument BlendPixelOver while a scope lives, saving the
 * earlier pointers first.
 */
#include "Fennik/Compositing/WidgetMixHooks.h"

void MixPixelOverAccumulate(CPixel& dst, CPixel src)
{
    BlendPixelOver(dst, src.GetAlpha(), src);
}

void MixPixelWeightedAccumulate(CPixel& dst, uint32_t weight, CPixel src)
{
    BlendPixelOver(dst, weight, src);
}

CAccumulatingMixScope::CAccumulatingMixScope()
    : mSavedOver(gPixelBlendProc), mSavedWeighted(gPixelBlendAlphaProc)
{
    gPixelBlendProc = &MixPixelOverAccumulate;
    gPixelBlendAlphaProc = &MixPixelWeightedAccumulate;
}

CAccumulatingMixScope::~CAccumulatingMixScope()
{
    // Restores what was saved, not the defaults, so nested scopes must end in reverse order.
    gPixelBlendProc = mSavedOver;
    gPixelBlendAlphaProc = mSavedWeighted;
}
