#include "Fennik/Core/fStaticObjects.h"

// In the order the framework has always built them.
constinit CPixel gBackgroundColours[2] = {0xFFE0E0E0u, 0xFFF0F0F0u};
constinit sBackgroundRecord gBackgroundRecord = {{0, 0}, {0xFFE0E0E0u, 0xFFF0F0F0u}};
constinit CRandomState gDissolveRandomState;
constinit CRandomState gTransitionRandomState;
