#pragma once

#include <cstdint>

#include "Fennik/Core/fCRect.h"
#include "Fennik/Core/fTypes.h"

class CImNav;
class CImageBase;

// Dyadic blur filters: for a radius r, one partial three-tap pass at a stride of
// 2^L, then full 1-2-1 passes at strides 2^(L-1) ... 2, 1, where L grows with
// log2 r. The cost is about log2 r + 1 passes whatever the radius, and the
// strength grows continuously with it.
//
// The data blurred is one 16-bit lane of each 32-bit pixel word (lane 0: bits
// 0-15, any other value: bits 16-31; the other lane keeps its bits), both lanes
// at once (pair), whole 32-bit words (values below 2^24), or the channels of
// CPixel colours. Every filter works in place on 32-bit images only; it reads
// and writes nothing outside the navigator's rectangle.
//
// The filters answer 1 when done and 0 when the navigator is not locked or empty
// (a rectangle outside the image), the image is not 32 bits a pixel, or a colour
// form cannot make its temporary image (the pixels then stay as they were). A radius below 0.000001 changes
// nothing and answers 1.

// Lanes: rows (H), columns (V), or rows then columns.
int32_t BlurNavLaneH(CImNav& nav, float radius, int32_t lane);
int32_t BlurNavLaneV(CImNav& nav, float radius, int32_t lane);
int32_t BlurNav(CImNav& nav, float radius, int32_t lane);
int32_t BlurNavPairH(CImNav& nav, float radius);
int32_t BlurNavPairV(CImNav& nav, float radius);
int32_t BlurNavPair(CImNav& nav, float radius);

// Whole words of the whole image; the partial pass is computed in single precision.
int32_t BlurDyadic(CImageBase* image, float radius);
int32_t BlurDyadicV(CImageBase* image, float radius);
int32_t BlurDyadicHV(CImageBase* image, float radius);

// CPixel colours: red, green and blue (alpha kept), or all four channels. Each
// channel is blurred as a 16-bit value (channel × 257) and takes the high byte
// back. One temporary image of the navigator's size.
int32_t BlurColourNavH(CImNav& nav, float radius);
int32_t BlurColourNavV(CImNav& nav, float radius);
int32_t BlurColourNav(CImNav& nav, float radius);
int32_t BlurColourAlphaNavH(CImNav& nav, float radius);
int32_t BlurColourAlphaNavV(CImNav& nav, float radius);
int32_t BlurColourAlphaNav(CImNav& nav, float radius);

// Image entry points: a navigator over the image, or over rect when one is given.
int32_t BlurImage(CImageBase* image, float radius, int32_t lane);
int32_t BlurImageLaneH(CImageBase* image, float radius, int32_t lane);
int32_t BlurImageLaneV(CImageBase* image, float radius, int32_t lane);
int32_t BlurImagePair(CImageBase* image, float radius);
int32_t BlurImagePairH(CImageBase* image, float radius);
int32_t BlurImagePairV(CImageBase* image, float radius);
// Red, green and blue along columns only.
int32_t BlurImageRect(CImageBase* image, float radius, const fCRect* rect);
int32_t BlurImageRectH(CImageBase* image, float radius, const fCRect* rect);
int32_t BlurImageRectHV(CImageBase* image, float radius, const fCRect* rect);
int32_t BlurImageRectAlphaH(CImageBase* image, float radius, const fCRect* rect);
int32_t BlurImageRectAlphaV(CImageBase* image, float radius, const fCRect* rect);
int32_t BlurImageRectAlphaHV(CImageBase* image, float radius, const fCRect* rect);

// Every pixel word p becomes (p >> 16) × 0x10001 (the high lane in both lanes), or
// (p & 0xFFFF) × 0x10001. 5 for a missing, compressed or unlockable image, 6 for
// one that is not 32 bits a pixel.
error CopyHighLane(CImageBase* image);
error CopyLowLane(CImageBase* image);
