#pragma once

#include <cstdint>
#include <vector>

#include "Fennik/Core/CPixel.h"
#include "Fennik/Core/fCString.h"
#include "Fennik/Core/fErrors.h"
#include "painting/cells/CPaintCell.h"

class CImage8;
class CLayer;
class CLayerBase;
class fCProgress;

// CLayer::MergeInto in two steps, so that the caller can record the change between
// them. Prepare checks the entries and makes everything the merge needs: its rows,
// the tiles it can add to the layer merged into (held aside, in no slot), a copy of
// the base layer's grain and the merged layer's name; no layer changes. Run then
// writes the merged layer and needs no more memory. A merge prepared and not run
// gives back what Prepare made when it ends: every layer is as it was.
class CLayerMerge
{
public:
    // Merges the entries a..b of the list (count entries, index 0 the bottom) into
    // into, which is one of them or a new layer of their size.
    CLayerMerge(CLayer* into, CLayerBase* const* layers, int32_t count, int32_t a, int32_t b);
    ~CLayerMerge();
    CLayerMerge(const CLayerMerge&) = delete;
    CLayerMerge& operator=(const CLayerMerge&) = delete;

    // 0 when the merge can run (also when there is nothing to merge), 1 for a
    // malformed group structure or a missing layer, kErrOutOfMemory; nothing changes.
    error Prepare();
    // Prepares when that is not done yet, then merges: 0, or Prepare's failure with
    // nothing changed.
    error Run(fCProgress* progress);

    // The slots of the tiles the merged layer can hold: every slot where a paper is
    // baked into the colours, else each where a merged paint layer has a tile.
    static std::vector<uint8_t> MergedSlots(CLayerBase* const* layers, int32_t lo, int32_t hi);
    // The most bytes an entry's record takes in an undo step: a paint layer's paper,
    // grain picture and cell planes (their coded size, found by a pass over the
    // cells), and the property block with the longest name.
    static int64_t RecordBytes(CLayerBase* entry);

private:
    enum class eState
    {
        kNew,
        kNothing, // prepared: nothing to merge
        kReady,
        kFailed,
        kDone
    };

    CLayer* mInto;
    CLayerBase* const* mLayers;
    int32_t mCount;
    int32_t mLo = 0, mHi = 0;
    eState mState = eState::kNew;
    error mError = kNoErr;

    CLayer* mBase = nullptr;
    int32_t mWalkStart = 0;
    int32_t mResultMode = 0;
    std::vector<CPixel> mRowA, mRowB;
    std::vector<CPaintCell> mCells;
    std::vector<int32_t> mSmallest;
    // The base layer's grain when the merged layer takes a copy of its own.
    CImage8* mGrainCopy = nullptr;
    bool mRename = false;
    fCString mName;
};
