#pragma once

#include <cstdint>

#include "Fennik/Core/CPixel.h"
#include "Fennik/Core/CRandomState.h"
#include "Fennik/Core/fCArray.h"
#include "Fennik/Core/fCPoint.h"
#include "Fennik/Core/fCStaticObject.h"

class CImage;

// Process-wide records and lists of the framework that have no class of their
// own to live in. All are constant-initialised, so they hold their values
// before any static constructor runs; the lists are never destroyed (see
// fCStaticObject). The gamma table is in fGammaTable.h.

// The two background colours of the region renderer: light grey, then lighter grey.
extern constinit CPixel gBackgroundColours[2];

// The background record of the layers: a point, then the same two colours.
struct sBackgroundRecord
{
    fCPoint point;
    CPixel colours[2];
};
extern constinit sBackgroundRecord gBackgroundRecord;

// The digit glyph images that the stencil measurement labels share (not owned).
extern constinit fCStaticObject<fCArray<CImage*>> gStencilDigitImages;

// The random state of the Dissolve blend modes, both words 0 at start.
extern constinit CRandomState gDissolveRandomState;

// The random state of the transition widget's renderers, both words 0 at start.
extern constinit CRandomState gTransitionRandomState;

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
