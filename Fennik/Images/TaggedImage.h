#pragma once

#include <cstdint>

#include "Fennik/Core/fCString.h"
#include "Fennik/Files/fTaggedItems.h"

class CImage;

// A tagged item holding the image as a complete file of the named export type
// (the stencil files use "PNG"), saved with the program-wide save settings; its
// length is the size of that file and the stream is left behind it. kErrBadParam for a null
// stream; a failing save is returned as it is and leaves an item of length 0
// followed by whatever the save wrote.
error WriteTaggedImage(fCStream* stream, uint32_t tag, CImage* image, const fCString& format);
