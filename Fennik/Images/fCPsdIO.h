#pragma once

#include <cstdint>

#include "Fennik/Core/fCBaseObject.h"
#include "Fennik/Core/fTypes.h"

class CImageBase;
class fCStream;

// The resolution of a Photoshop document (its image resource 1005), written as it is.
struct sPsdResolution
{
    int32_t hRes = 72 << 16; // pixels per inch, 16.16 fixed
    int16_t hResUnit = 1;    // 1: pixels per inch
    int16_t widthUnit = 5;   // 5: columns
    int32_t vRes = 72 << 16;
    int16_t vResUnit = 1;
    int16_t heightUnit = 5;
};

// Reads and writes the Photoshop documents the program exchanges (version 1,
// big-endian throughout). Reading loads the merged picture of a greyscale or RGB
// document of 8 or 16 bits a channel, raw or PackBits, into a 32-bit CImage or an
// 8-bit CImage8; the layer records are walked and checked, and only tell whether
// the merged picture carries transparency (a negative layer count). Writing makes
// an 8-bit RGB (CImage) or greyscale (CImage8) document with its resolution,
// lighting angle, a flag and a JPEG thumbnail as image resources, one layer named
// "Background " when the image has transparency (straight colour), and the merged
// picture (blended with white where alpha is partial, as other programs expect), each
// part PackBits-coded when that is smaller. Holds no state: make one for each call.
//
// Every length and count of a document is checked against the bytes left before it
// is used, and the picture is sized only once its data is known to be in the stream,
// so a short file never allocates a large image. Transparency from a negative layer
// count needs a channel beyond the colour mode's; without one the picture loads
// opaque. Run-length rows of 16-bit documents are coded on the bytes of the samples,
// as other programs write them. The writer pads the layer information to an even
// length and gives the thumbnail at least one pixel a side.
class fCPsdIO : public fCBaseObject
{
public:
    fCPsdIO() = default;
    virtual ~fCPsdIO() = default;

    // The stream stands at the signature. kErrBadParam without an image or for another
    // kind of image; kErrInvalidFile for a damaged or foreign document (a size above
    // 30000, more than 24 channels, fewer channels than the colour mode needs, a
    // section running past the end of the stream, an unknown compression);
    // kErrNotImplemented for another colour mode or depth, a side below 1, ZIP-coded
    // merged data, or a document whose version information says it holds no real merged
    // picture; kErrOutOfMemory for a picture above the pixel limit or when memory runs
    // out; kErrStreamReadWrite for data cut short or a run-length row that does not fit
    // its row; else the stream's code. A transparent merged picture is stored blended
    // with white where alpha is partial and is read back to straight colour. On failure
    // the image may have been resized and partly filled.
    virtual error Read(fCStream* stream, CImageBase* image);
    // Writes at the stream's position. 0 and nothing written for a missing image or one
    // without pixels; kErrBadParam for a compressed image, another kind of image or a
    // side above 30000 (nothing written); else the first failing code, leaving a
    // partial document.
    virtual error Write(fCStream* stream, CImageBase* image, const sPsdResolution* resolution);
};

// The largest side of a Photoshop document.
constexpr int32_t kPsdMaxSide = 30000;

// PackBits coding of one row of samples, as the writer codes it: a repeat run over
// every stretch of at least two equal samples (at most 127), literal runs between.
// CodedLength counts the bytes; PackRow writes them (out holds CodedLength bytes).
int32_t PackBitsCodedLength(const uint8_t* samples, int32_t n);
void PackBitsRow(const uint8_t* samples, int32_t n, uint8_t* out);
