#pragma once

#include <cstdint>
#include <vector>

#include "Fennik/Core/CPixel.h"
#include "Fennik/Core/fTypes.h"

class CImNavBase;
class CImNav;
class CImageBase;
class CImage;

// Resampling of a whole source into a whole destination. Navigators and images may
// be 8-bit grey or 32-bit CPixel, in any mix: grey v becomes the opaque pixel
// 0xFF000000 | v × 0x010101, a pixel becomes the grey (R + G + B) / 3.
//
// Steps and positions are 16.16 fixed point; step = source size × 65536 /
// destination size (truncated). Results: 0; 6 for a missing or unlocked navigator
// (or a navigator of another depth); 5 when an image form cannot lock its images or
// memory runs out. An empty destination returns 0 at once; an empty source leaves
// the destination as it is and returns 0.

// The compositing function ScaleNavOver lays its samples with (source first, then
// destination); callers pass the layer mix's Over.
using PixelOverFunc = CPixel (*)(CPixel source, CPixel destination);

// Bilinear; an area average when smoothing is asked for and both directions shrink
// by 2 or more. 6 for a source over 32766 pixels in either direction.
error ScaleNav(CImNavBase* dst, CImNavBase* src, int32_t smooth);
// Area average of the source box under each destination pixel; an empty box (only
// when enlarging) leaves the destination pixel unchanged.
error ScaleNavArea(CImNavBase* dst, CImNavBase* src);
error ScaleNavNearest(CImNavBase* dst, CImNavBase* src);
// 32-bit only: bilinear that ignores the colour of transparent neighbours, or an
// alpha-weighted area average when either direction shrinks by 2 or more.
error ScaleNavSmooth(CImNav* dst, CImNav* src);
// The samples of ScaleNavSmooth composited over the destination with over; a
// sample of alpha 0 leaves the destination pixel unchanged.
error ScaleNavOver(CImNav* dst, CImNav* src, PixelOverFunc over);

// Image forms. A compressed destination is decompressed for the operation and
// compressed again after success. ScaleImage and ScaleImageNearest read a
// compressed source directly; ScaleImageSmooth and ScaleImageOver refuse one (6).
error ScaleImage(CImageBase* dst, CImageBase* src, int32_t smooth);
error ScaleImageNearest(CImageBase* dst, CImageBase* src);
error ScaleImageSmooth(CImage* dst, CImage* src);
error ScaleImageOver(CImage* dst, CImage* src, PixelOverFunc over);

// Scaling straight from the run-length copy of a compressed CImage or CImage8,
// byte for byte equal to scaling its decompressed pixels; each source row is read
// once, sequentially from one seek. 6 when the destination is not locked or the
// source holds no run-length copy; 5 when its row buffers cannot be allocated.
error ScaleRLE(CImNavBase* dst, CImageBase* src, int32_t smooth);
error ScaleRLEArea(CImNavBase* dst, CImageBase* src);
error ScaleRLENearest(CImNavBase* dst, CImageBase* src);

// The area average of ScaleImage(dst, picture, 1) for a 32-bit picture handed over in
// bands of rows, top to bottom, so that the picture need not be whole in memory: the
// same bytes, for sizes where ScaleImage averages (Averages). Rows beyond those the
// destination uses are ignored.
class CAreaShrinker
{
public:
    // Whether ScaleImage(dst, picture, 1) averages areas for these sizes.
    static bool Averages(int32_t srcWidth, int32_t srcHeight, int32_t dstWidth, int32_t dstHeight);
    // kErrBadParam when the sizes are not averaged or dst is not a 32-bit image with
    // pixels; kErrOutOfMemory when the column sums cannot be made. Locks dst until End.
    error Begin(CImage* dst, int32_t srcWidth, int32_t srcHeight);
    // The next count rows of the picture, stride pixels apart.
    void AddRows(const CPixel* rows, int32_t stride, int32_t count);
    // Unlocks the destination; 0 when every destination row was made.
    error End();
    ~CAreaShrinker() { End(); }

private:
    struct sSum
    {
        uint64_t a, r, g, b;
    };
    CImage* mDst = nullptr;
    CPixel* mBase = nullptr;
    int32_t mStride = 0;
    int32_t mDstWidth = 0, mDstHeight = 0;
    int64_t mStepY = 0;
    int32_t mRow = 0;    // the next picture row
    int32_t mDstRow = 0; // the destination row being summed
    int32_t mRowEnd = 0; // the picture row after its box
    std::vector<int32_t> mStarts, mEnds;
    std::vector<sSum> mSums;
    // Each column's byte sums over the last few rows (blue, green, red, alpha), which
    // 32 bits hold for kLaneRows rows of the widest box a picture can have.
    static constexpr int32_t kLaneRows = 64;
    std::vector<uint32_t> mLanes;
    int32_t mLaneRows = 0;
};
