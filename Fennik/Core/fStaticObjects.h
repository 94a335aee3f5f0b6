#pragma once

#include <cstdint>

#include "Fennik/Core/CPixel.h"
#include "Fennik/Core/CRandomState.h"
#include "Fennik/Core/fCArray.h"
#include "Fennik/Core/fCPoint.h"
#include "Fennik/Core/fCStaticObject.h"

// Process-wide records and lists of the framework that have no class of their
// own to live in. All are constant-initialised, so they hold their values
// before any static constructor runs; the lists are never destroyed (see
// fCStaticObject). The gamma table is in fGammaTable.h; the stencil digit images and
// the default resolution record belong to the images layer (fImageStaticObjects.h).

// The two background colours of the region renderer: light grey, then lighter grey.
extern constinit CPixel gBackgroundColours[2];

// The background record of the layers: a point, then the same two colours.
struct sBackgroundRecord
{
    fCPoint point;
    CPixel colours[2];
};
extern constinit sBackgroundRecord gBackgroundRecord;

// The random state of the Dissolve blend modes, both words 0 at start.
extern constinit CRandomState gDissolveRandomState;

// The random state of the transition widget's renderers, both words 0 at start.
extern constinit CRandomState gTransitionRandomState;
