/*
 * Defines image globals that are ready before dynamic initialisers run.
 */
#include "Fennik/Images/fImageStaticObjects.h"

constinit fCStaticObject<fCArray<CImage*>> gStencilDigitImages;

namespace {
// 75 << 16 is 0x004B0000, with a zero fraction.
constexpr sResolutionRecord k75PixelsPerInch = {0x004B0000u, 1, 5};
}

constinit sResolutionInfo gDefaultResolution = {k75PixelsPerInch, k75PixelsPerInch};
