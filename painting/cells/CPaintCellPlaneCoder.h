#pragma once

#include <atomic>
#include <cstdint>

#include "Fennik/Core/CMemBlock.h"
#include "Fennik/Core/fErrors.h"

class CPaintCellMap;
class fCStream;

// The five cell planes of a map coded into memory, each in the form and with the
// bytes CPaintCellMap::WritePlane gives it, so that a record can state their sizes
// before it writes them without a second pass over the cells. The rows are cut into
// bands coded on the worker pool; the buffers stay from one map to the next, so a
// document's layers are coded in the memory of its largest one.
class CPaintCellPlaneCoder
{
public:
    static constexpr int32_t kPlaneCount = 5;

    CPaintCellPlaneCoder() = default;
    CPaintCellPlaneCoder(const CPaintCellPlaneCoder&) = delete;
    CPaintCellPlaneCoder& operator=(const CPaintCellPlaneCoder&) = delete;

    // Codes every plane of the map. kErrOutOfMemory when a buffer cannot be had.
    // Without workers every band is coded on the calling thread, leaving the pool
    // to a job of the caller's (the bytes are the same).
    error Code(CPaintCellMap& map, bool workers = true);
    // A coded plane's size, its 16-byte header included, and its form (1 run-length).
    int64_t GetPlaneSize(int32_t channel) const { return mPlaneSize[channel]; }
    int32_t IsRunLength(int32_t channel) const { return mRunLength[channel]; }
    // Writes a coded plane: its header and its rows.
    error WritePlane(fCStream* stream, int32_t channel) const;

private:
    static constexpr int32_t kBands = 16;

    struct sBand
    {
        CMemBlock bytes;
        CMemBlockT<uint32_t> values;
        int64_t size = 0;
        bool over = false;
        error err = kNoErr;
    };

    // Codes the rows of one band of the channels code marks, raw or run-length, row
    // by row through the channels; a run-length band adds its bytes to its plane's
    // planeBytes and stops once that holds its limit (the plane is then raw).
    void CodeBand(CPaintCellMap& map, int32_t band, const bool* code, bool raw, const int64_t* limit,
                  std::atomic<int64_t>* planeBytes);

    sBand mBands[kPlaneCount][kBands];
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    int32_t mBandRows = 1;
    int64_t mPlaneSize[kPlaneCount] = {};
    int32_t mRunLength[kPlaneCount] = {};
};
