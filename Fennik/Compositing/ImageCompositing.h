#pragma once

#include <cstdint>

#include "Fennik/Compositing/CompositeKernels.h"
#include "Fennik/Core/CPixel.h"
#include "Fennik/Core/fTypes.h"

class CImageBase;
class CImNav;

// The seven compositing modes (eCompositeMode) of a colour or an image onto an
// image. Each works over the common top-left area of the navigators taking
// part: the destination pixel becomes the mode's result for the top pixel s and
// the base pixel d, keeping d's alpha. The destination may be one of the
// operands. 6 for a missing or unlocked navigator (or a missing colour);
// nothing is written then.

// destination = mode(s = colour, d = image pixel)
error NormalColourOverImage(CImNav* dest, const CPixel* colour, CImNav* image);
error MultiplyColourOverImage(CImNav* dest, const CPixel* colour, CImNav* image);
error ScreenColourOverImage(CImNav* dest, const CPixel* colour, CImNav* image);
error OverlayColourOverImage(CImNav* dest, const CPixel* colour, CImNav* image);
error DodgeColourOverImage(CImNav* dest, const CPixel* colour, CImNav* image);
error BurnColourOverImage(CImNav* dest, const CPixel* colour, CImNav* image);
error SoftLightColourOverImage(CImNav* dest, const CPixel* colour, CImNav* image);

// destination = mode(s = top pixel, d = base pixel)
error NormalImages(CImNav* dest, CImNav* top, CImNav* base);
error MultiplyImages(CImNav* dest, CImNav* top, CImNav* base);
error ScreenImages(CImNav* dest, CImNav* top, CImNav* base);
error OverlayImages(CImNav* dest, CImNav* top, CImNav* base);
error DodgeImages(CImNav* dest, CImNav* top, CImNav* base);
error BurnImages(CImNav* dest, CImNav* top, CImNav* base);
error SoftLightImages(CImNav* dest, CImNav* top, CImNav* base);

// The same over three whole 32-bit images: 6 for a missing image, one without
// pixels or one of another pixel size, 5 when an image does not lock.
error NormalImages(CImageBase* dest, CImageBase* top, CImageBase* base);
error MultiplyImages(CImageBase* dest, CImageBase* top, CImageBase* base);
error ScreenImages(CImageBase* dest, CImageBase* top, CImageBase* base);
error OverlayImages(CImageBase* dest, CImageBase* top, CImageBase* base);
error DodgeImages(CImageBase* dest, CImageBase* top, CImageBase* base);
error BurnImages(CImageBase* dest, CImageBase* top, CImageBase* base);
error SoftLightImages(CImageBase* dest, CImageBase* top, CImageBase* base);

// destination = mode(s = top pixel, d = colour)
error NormalImageOverColour(CImNav* dest, CImNav* top, const CPixel* colour);
error MultiplyImageOverColour(CImNav* dest, CImNav* top, const CPixel* colour);
error ScreenImageOverColour(CImNav* dest, CImNav* top, const CPixel* colour);
error OverlayImageOverColour(CImNav* dest, CImNav* top, const CPixel* colour);
error DodgeImageOverColour(CImNav* dest, CImNav* top, const CPixel* colour);
error BurnImageOverColour(CImNav* dest, CImNav* top, const CPixel* colour);
error SoftLightImageOverColour(CImNav* dest, CImNav* top, const CPixel* colour);

// The mode's operation with a copy of the colour; 0 and nothing done for a mode above 6.
error CompositeColourOverImage(CImNav* dest, const CPixel* colour, CImNav* image, uint32_t mode);
error CompositeImageOverColour(CImNav* dest, CImNav* top, const CPixel* colour, uint32_t mode);
