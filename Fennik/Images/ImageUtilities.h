#pragma once

#include <cstdint>

#include "Fennik/Core/fCPoint.h"
#include "Fennik/Core/fTypes.h"

class CImNavBase;
class CImNav;
class CImNav8;
class CImageBase;

// Moving pixels between images and navigators: copies (also from run-length
// copies and between overlapping views of one image), depth changes, tiling,
// three- and nine-slice stretching and scrolling in place.
//
// Results: 0; kErrBadParam for a missing or unlocked navigator, a size mismatch or navigators
// of different depths; kErrOutOfMemory when an image form cannot lock a navigator or memory runs
// out; kErrObjectCreation where noted. An empty destination returns 0 at once. Image forms
// decompress a compressed destination for the operation and compress it again
// after success.

// Copies the source into a destination of equal size, also between overlapping
// views of one image.
error CopyNav(CImNavBase* dst, CImNavBase* src);
// The plain row copy behind CopyNav; kErrBadParam also for a compressed destination image.
error CopyNavPlain(CImNavBase* dst, CImNavBase* src);
// Copies from the run-length copy of a compressed image of the destination's
// depth, row by row from its top-left corner.
error CopyRLENav(CImNavBase* dst, CImageBase* src);
// Copies the overlapping top-left area of two images of one depth.
error CopyImage(CImageBase* dst, CImageBase* src);

// Grey v becomes the opaque pixel 0xFF000000 | v × 0x010101.
error ConvertNav8To32(CImNav* dst, CImNav8* src);
// A pixel becomes the grey (R + G + B) / 3.
error ConvertNav32To8(CImNav8* dst, CImNav* src);

// Repeats the source over the destination, converting 8 and 32 bits as above.
// mode picks the source pixel at the destination's top-left: 0 the source's
// top-left, 1 right-aligned, 2 bottom-aligned, 3 both, 4 centred (see the table in
// the code). An empty source leaves the destination unchanged; a mode above 4 is kErrBadParam.
error TileNav(CImNavBase* dst, CImNavBase* src, int32_t mode);
error TileImage(CImageBase* dst, CImageBase* src, int32_t mode);

// Stretches an image whose borders keep their size: three slices along one axis
// (axis 0: stacked vertically) or nine slices. The middle parts (and in nine slices
// the edges) are scaled, or tiled when tile is set. kErrObjectCreation when a step's navigators
// cannot be locked; the first failing step ends the operation.
error StretchImage3Slice(CImageBase* dst, CImageBase* src, int32_t axis, int32_t tile);
error StretchImage9Slice(CImageBase* dst, CImageBase* src, int32_t tile);

// Moves the contents right by offset.x and down by offset.y in place, with
// wrap-around. An empty navigator is left alone.
error WrapScrollNav(CImNavBase* nav, const fCPoint& offset);
