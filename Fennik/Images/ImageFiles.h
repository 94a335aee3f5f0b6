#pragma once

#include <cstdint>

#include "Fennik/Core/fCString.h"
#include "Fennik/Core/fErrors.h"
#include "Fennik/Files/fCStream.h"

class CImage;

// The settings of an image save.
struct sImageSaveSettings
{
    int32_t quality = 85;     // 0..100, for JPEG and JPEG 2000 only
    int32_t xResolution = 72; // pixels per inch
    int32_t yResolution = 72;
};

// The program-wide default record (quality 85, 72 x 72 ppi), constant-initialised.
extern constinit sImageSaveSettings gImageSaveSettings;

// Writes the image as a complete file of the named export type ("PNG", "JPG", ...;
// the case of the name does not matter) at the stream's position, and leaves the
// position just behind the last byte written. 0, or the failure's code.
error SaveImage(fCStream* stream, CImage* image, const fCString& format, sImageSaveSettings* settings);
