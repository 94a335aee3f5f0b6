#include "platform/FontLibrary.h"

#include <ft2build.h>
#include FT_FREETYPE_H

namespace platform {

namespace {
FT_Library gLibrary = nullptr;
}

bool StartFontLibrary()
{
    if (gLibrary)
        return true;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return false;
    gLibrary = library;
    return true;
}

void StopFontLibrary()
{
    if (gLibrary) {
        FT_Done_FreeType(gLibrary);
        gLibrary = nullptr;
    }
}

bool IsFontLibraryRunning()
{
    return gLibrary != nullptr;
}

} // namespace platform
