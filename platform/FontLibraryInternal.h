#pragma once

#include <cstdint>

#include <ft2build.h>
#include FT_FREETYPE_H

// The font library's handle, for the text code inside platform/ only.
namespace platform::detail {

// The running library, or null.
FT_Library FontLibraryHandle();
// Counts the starts of the library, so that a face knows whether the library it was
// opened with still runs (stopping the library closes its faces).
uint64_t FontLibraryGeneration();

} // namespace platform::detail
