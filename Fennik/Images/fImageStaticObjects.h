#pragma once

#include <cstdint>

#include "Fennik/Core/fCArray.h"
#include "Fennik/Core/fCStaticObject.h"

class CImage;

// Process-wide records and lists of the images layer, constant-initialised like those
// of Fennik/Core/fStaticObjects.h; the lists are never destroyed (see fCStaticObject).

// The digit glyph images that the stencil measurement labels share (not owned).
extern constinit fCStaticObject<fCArray<CImage*>> gStencilDigitImages;

// A resolution in the layout of the Photoshop document's resolution record:
// 16.16 fixed-point pixels per inch, the resolution's unit (1, pixels per inch)
// and the size unit (5), horizontal then vertical. Files write it field by field.
struct sResolutionRecord
{
    uint32_t resolution;
    uint16_t unit;
    uint16_t sizeUnit;
};

struct sResolutionInfo
{
    sResolutionRecord horizontal;
    sResolutionRecord vertical;
};

// 75 pixels per inch both ways, read by the image exporters listed at start-up
// and by the Photoshop document writer.
extern constinit sResolutionInfo gDefaultResolution;
