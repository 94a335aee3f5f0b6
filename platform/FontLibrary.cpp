/*
 * Holds the process's one FreeType handle and counts its starts; repeated starts share it, and a
 * single stop ends it.
 */
#include "platform/FontLibrary.h"

#include "platform/FontLibraryInternal.h"

namespace platform {

namespace {
FT_Library gLibrary = nullptr;
uint64_t gGeneration = 0;
} // namespace

FT_Library detail::FontLibraryHandle()
{
    return gLibrary;
}

uint64_t detail::FontLibraryGeneration()
{
    return gGeneration;
}

bool StartFontLibrary()
{
    if (gLibrary)
        return true;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return false;
    gLibrary = library;
    // Stopping leaves the count alone, so a count kept from an earlier start differs only once a
    // new library runs.
    ++gGeneration;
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
