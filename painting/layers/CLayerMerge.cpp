// Baking a range of the layer list into one paint layer.

#include <algorithm>
#include <new>
#include <vector>

#include "Fennik/Compositing/PixelCompositing.h"
#include "Fennik/Core/fCProgress.h"
#include "Fennik/Core/fGammaTable.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/ImageUtilities.h"
#include "painting/cells/CPaintCellNav.h"
#include "painting/cells/CPaintCellPlaneCoder.h"
#include "painting/layers/CLayer.h"
#include "painting/layers/CLayerMerge.h"
#include "painting/layers/LayerBlendKernels.h"

namespace {

// Flattens a run of layer entries into one paint layer, a row at a time from the bottom entry up.
// Prepare does the checks and allocations, then Run fills two colour rows, the backdrop and the
// merged result, while MergeChannels folds wetness, thickness, shine and finish into a row of
// cells. MergeBase decides whether the bottom layer's paper stays a layer property or is baked
// into the colours, and Prepare, Run and MergedSlots all rely on that one answer. The blend mode,
// the combine function and the dissolve seed are global state, so they are set just before the
// pixels that use them and the kernels are reset after the last row.
bool IsGroup(const CLayerBase* layer)
{
    return layer && (layer->GetKind() == kLayerKindGroupOpen || layer->GetKind() == kLayerKindGroupClosed);
}

// 0..255 to 0..256.
constexpr int32_t Widen(int32_t v)
{
    // Lets a later shift by 8 reach full strength: 255 gives 65662 / 256 = 256, while 0 stays 0
    // and 128 stays 128. From 171 up the result is one higher than the input.
    return (257 * v + v / 2) / 256;
}

// Thickness after the combine function, kept in its 16 bits: the add mode's sum
// saturates instead of wrapping to thin paint.
uint16_t CombineThickness(int32_t below, int32_t above, int32_t weight)
{
    return uint16_t(std::clamp(gAlphaCombine(below, above, weight), 0, 0xFFFF));
}

// Lays a colour in the current mode onto the result so far, which lies over the
// backdrop.
inline void LayOnResult(CPixel backdrop, CPixel& result, CPixel colour)
{
    // The backdrop is passed by value, so this blend works on a scratch copy and the caller's
    // backdrop row stays as it was. The mode must see everything below the colour, the backdrop
    // with the result on it; the mixed colour then goes onto the result alone, which keeps the
    // backdrop out of the merged layer.
    BlendPixelOverGamma(backdrop, result, gGammaTable);
    CPixel mixed;
    BlendPixelWithCurrentMode(mixed, backdrop, colour, gGammaTable);
    BlendPixelOverGamma(result, mixed, gGammaTable);
}

// The bilinear grain value at the cell's 16.16 grain position.
int32_t GrainAt(CImNav8& grain, int64_t px, int64_t py)
{
    // The position must already lie inside the image, since just the neighbours wrap: past the
    // last row or column they come from 0, so the grain tiles without a seam. With px = 0x18000,
    // gx is 1 and fx is 128; samples 100 and 200 then give 100 + (100 * 128 >> 8) = 150.
    const int32_t gw = grain.mWidth, gh = grain.mHeight;
    const int32_t gy = int32_t(py >> 16), fy = int32_t(py >> 8) & 0xFF;
    const int32_t gx = int32_t(px >> 16), fx = int32_t(px >> 8) & 0xFF;
    const uint8_t* row0 = grain.Row(gy);
    const uint8_t* row1 = grain.Row(gy + 1 < gh ? gy + 1 : 0);
    const int32_t gx1 = gx + 1 < gw ? gx + 1 : 0;
    const int32_t top = row0[gx] + (((row0[gx1] - row0[gx]) * fx) >> 8);
    const int32_t bottom = row1[gx] + (((row1[gx1] - row1[gx]) * fx) >> 8);
    return top + (((bottom - top) * fy) >> 8);
}

} // namespace

// Gives this layer a grain image that another layer may be using. A pooled image, the layer's
// present one or null goes straight to SetGrainImage; otherwise the pixels are copied. On failure
// the half-made copy is deleted and the layer keeps the grain it had.
error CLayer::ShareGrainImage(CImage8* image)
{
    if (!image || image == mGrainImage || image->GetPooled()) {
        SetGrainImage(image);
        return kNoErr;
    }
    // No pool holds the image: its layer owns it, so this layer takes a copy.
    CImage8* copy = new CImage8;
    error err = copy ? copy->SetSize(image->GetWidth(), image->GetHeight()) : kErrOutOfMemory;
    if (!err) {
        // The block ends both navigators before the copy is deleted or handed to the layer.
        CImNav8 to(copy);
        CImNav8 from(image);
        err = CopyNav(&to, &from);
    }
    if (err) {
        delete copy;
        return err;
    }
    SetGrainImage(copy);
    return kNoErr;
}

// Blends row y of this layer's wetness, thickness, shine and finish into merged; colours are left
// to the caller. The strength a runs from 0 to 256. SetAlphaCombine must have been called for this
// layer first, because CombineThickness goes through the global function. With relief set, the
// paper's grain adds height and the paper has a shine and finish of its own, even where the layer
// has no tile.
error CLayer::MergeChannels(CPaintCell* merged, int32_t width, int32_t y, int32_t a, int32_t smallestGrain,
                            bool relief)
{
    CPaintCellNav nav(&mCells);
    nav.MoveTo(0, y);
    // Wetness is not averaged: a layer at about half strength or more (a of 128 and up) replaces
    // the value below, a weaker one leaves it.
    const bool handOver = a > 127;
    if (!relief) {
        nav.ReadSpans(width, [&](const CPaintCell* cells, int32_t i, int32_t n) {
            // Null cells stand for an absent tile. Without relief such a span adds nothing, so the
            // values below stay.
            if (!cells)
                return;
            for (int32_t j = 0; j < n; ++j) {
                const CPaintCell& s = cells[j];
                CPaintCell& d = merged[i + j];
                // The cell's own alpha scaled by the layer's strength. Alpha 255 with a = 128
                // gives k = 127 and k2 = 127, so a shine of 10 below and 210 above becomes 10 +
                // (127 * 200 >> 8) = 109. With a = 256, k2 is 256 and the upper value replaces the
                // lower exactly.
                const int32_t k = int32_t(s.colour.GetAlpha()) * a / 256;
                const int32_t k2 = Widen(k);
                if (handOver)
                    d.wetness = s.wetness;
                d.thickness = CombineThickness(d.thickness, a * s.thickness / 256, k);
                d.shine = uint8_t(d.shine + ((k2 * (int32_t(s.shine) - d.shine)) >> 8));
                d.finish = uint8_t(d.finish + ((k2 * (int32_t(s.finish) - d.finish)) >> 8));
            }
        });
        return kNoErr;
    }
    CImNav8 grain(mGrainImage);
    if (!grain.IsLocked() || grain.IsEmpty())
        return kErrOutOfMemory;
    // The paper opacity is kept in two scales: p255 sits beside 8-bit alphas in the weights, p256
    // is a factor for a shift by 8, so that full opacity leaves the relief unchanged.
    const int32_t p255 = RoundHalfAway(mPaperOpacity * 255.0f);
    const int32_t p256 = RoundHalfAway(mPaperOpacity * 256.0f);
    const int32_t depth = RoundHalfAway(mGrainValue2 * 512.0f);
    const int64_t step = GrainStep(mGrainValue4);
    // The shine and finish of bare paper, already scaled by the paper's opacity.
    const int32_t pv3 = RoundHalfAway(mGrainValue1 * float(p255));
    const int32_t pv4 = RoundHalfAway(mGrainValue3 * float(p255));
    const int32_t w = a * p255 / 256;
    // The product is taken in 64 bits and wrapped to the grain's height, which keeps the position
    // in the range GrainAt needs. With a step of one grain row per cell, y = 9 and a grain 8 rows
    // high, row 10 wraps to row 2.
    const int64_t py = (step * (int64_t(y) + 1)) % (int64_t(grain.mHeight) << 16);
    const int64_t columns = int64_t(grain.mWidth) << 16;
    const CPixel paper = ScalePixelAlpha(mPaperColour, uint32_t(p256));
    nav.ReadSpans(width, [&](const CPaintCell* cells, int32_t i, int32_t n) {
        for (int32_t j = 0; j < n; ++j) {
            const int32_t x = i + j;
            CPaintCell& d = merged[x];
            const int32_t g = GrainAt(grain, (int64_t(x) * step) % columns, py);
            // Both cases give a height that starts at zero. For a positive depth the darkest grain
            // value is the floor: depth 256, g 140 and smallest 40 give 100, and a paper at half
            // opacity (p256 = 128) halves that to 50. For a negative depth the brightest value is
            // the floor: g 155 gives -100, which the negative depth turns positive again.
            const int32_t r = depth < 0 ? g - 255 : g - smallestGrain;
            const int32_t relief = (p256 * ((depth * r) >> 8)) >> 8;
            // No tile here means bare paper: the cell has no wetness to hand over, and height,
            // shine and finish come from the paper alone at the paper's weight w.
            if (!cells) {
                if (handOver)
                    d.wetness = 0;
                d.thickness = CombineThickness(d.thickness, relief, w);
                d.shine = uint8_t(d.shine + ((w * (pv3 - d.shine)) >> 8));
                d.finish = uint8_t(d.finish + ((w * (pv4 - d.finish)) >> 8));
                continue;
            }
            const CPaintCell& s = cells[j];
            const int32_t a2 = Widen(int32_t(s.colour.GetAlpha()));
            CPixel c = paper;
            BlendPixelOverGamma(c, s.colour, gGammaTable);
            // Shine and finish are mixed in one multiplication, shine in the upper 16 bits and
            // finish in the lower; unsigned wrap-around carries negative differences. Paper 100
            // and 200, paint 200 and 100, with a2 = 128, give 150 in both halves. The masks below
            // then pick out one byte of each half.
            const uint32_t pv = uint32_t(pv3) << 16 | uint32_t(pv4);
            const uint32_t sv = uint32_t(s.shine) << 16 | uint32_t(s.finish);
            const uint32_t q = pv + ((uint32_t(a2) * (sv - pv)) >> 8);
            const int32_t q3 = int32_t(q >> 16) & 0xFF, q4 = int32_t(q & 0xFF);
            const int32_t u = (Widen(int32_t(c.GetAlpha())) * a) >> 16;
            if (handOver)
                d.wetness = s.wetness;
            // Paint sits on top of the relief, so the heights add. The weight is the paper's cover
            // plus the paint's share of what the paper leaves open: p255 = 128 and a2 = 128 give
            // 128 + 63 = 191, which is then scaled by a.
            d.thickness = CombineThickness(d.thickness, relief + s.thickness,
                                           a * (p255 + a2 * (255 - p255) / 256) / 256);
            d.shine = uint8_t(d.shine + ((u * (q3 - d.shine)) >> 8));
            d.finish = uint8_t(d.finish + ((u * (q4 - d.finish)) >> 8));
        }
    });
    return kNoErr;
}

// Returns the bottom layer when its paper can stay a property of the merged layer, otherwise null,
// in which case the papers are baked into the colours. The range must start at entry 0 with a
// paint layer.
CLayer* CLayer::MergeBase(CLayerBase* const* layers, int32_t lo, int32_t hi)
{
    // The bottom layer keeps its paper when no layer above needs the papers baked.
    if (lo != 0 || !layers[0] || layers[0]->GetKind() != kLayerKindPaint)
        return nullptr;
    CLayer* bottom = static_cast<CLayer*>(layers[0]);
    // A kept paper is carried over at its own opacity, so a bottom layer that is itself partly
    // transparent qualifies just when it has no paper.
    bool clean = bottom->GetOpacity() == 1.0f || bottom->mPaperOpacity == 0.0f;
    for (int32_t i = 1; i <= hi && clean; ++i) {
        CLayerBase* layer = layers[i];
        // Hidden or fully transparent layers put no colour into the result, so their paper and
        // mode cannot rule the base out.
        if (layer && layer->GetKind() == kLayerKindPaint && layer->IsShownInTree() &&
            layer->GetTreeOpacity() > 0.0f)
            clean = static_cast<CLayer*>(layer)->mPaperOpacity <= 0.0f && layer->GetBlendMode() == 0;
    }
    return clean ? bottom : nullptr;
}

// Gives one flag per tile slot, as an upper bound: hidden layers count too, and Run deletes the
// tiles that end up empty.
std::vector<uint8_t> CLayerMerge::MergedSlots(CLayerBase* const* layers, int32_t lo, int32_t hi)
{
    const CLayer* base = CLayer::MergeBase(layers, lo, hi);
    bool whole = false;
    std::vector<uint8_t> covered;
    for (int32_t i = lo; i <= hi; ++i) {
        if (!layers[i] || layers[i]->GetKind() != kLayerKindPaint)
            continue;
        const CLayer* member = static_cast<const CLayer*>(layers[i]);
        const CPaintCellMap& cells = member->mCells;
        // The list grows to the largest tile count met, so a range without paint layers gives an
        // empty list.
        if (covered.size() < size_t(cells.GetTileCount()))
            covered.resize(size_t(cells.GetTileCount()), 0);
        // A baked paper colours cells even where its layer has no tile, so one such layer makes
        // every slot count. The base's paper is not baked and does not trigger this.
        whole = whole || (member != base && member->mPaperOpacity > 0.0f);
        for (int32_t slot = 0; slot < cells.GetTileCount(); ++slot)
            covered[size_t(slot)] |= cells.PeekTile(slot) != nullptr;
    }
    if (whole)
        std::fill(covered.begin(), covered.end(), uint8_t(1));
    return covered;
}

int64_t CLayerMerge::RecordBytes(CLayerBase* entry)
{
    if (!entry)
        return 0;
    // Item headers, the paper and the property block, and its name in UTF-16.
    int64_t bytes = 1024 + 2 * int64_t(kLayerNameMaxLength);
    if (entry->GetKind() != kLayerKindPaint)
        return bytes;
    CLayer* layer = static_cast<CLayer*>(entry);
    if (const CImage8* grain = layer->mGrainImage) {
        // A PNG stores what deflate cannot shrink with a few bytes a block and a row.
        const int64_t pixels = int64_t(grain->GetWidth()) * grain->GetHeight();
        // A 256 by 256 grain counts as 65536 + 1024 + 256 + 1024 = 67840 bytes.
        bytes += pixels + pixels / 64 + grain->GetHeight() + 1024;
    }
    // Each plane adds 12 bytes to its estimated size; the run length the estimate hands back is
    // not needed here.
    for (int32_t channel = 0; channel < CPaintCellPlaneCoder::kPlaneCount; ++channel) {
        int32_t runLength = 0;
        bytes += 12 + layer->mCells.EstimatePlaneSize(channel, runLength);
    }
    return bytes;
}

// Estimates the memory a merge will add, so it can be asked before a CLayerMerge exists. A null
// into stands for a layer still to be made: then each covered slot costs a tile and the slot table
// is counted as well.
int64_t CLayer::MergeNeedBytes(CLayerBase* const* layers, int32_t count, int32_t a, int32_t b,
                               const CLayer* into)
{
    if (count < 2 || !layers)
        return 0;
    // The ends may come in either order and beyond the list: a = 9 and b = 2 with 5 entries give 2
    // to 4. The CLayerMerge constructor clamps the same way, so both look at the same range.
    const int32_t lo = std::clamp(std::min(a, b), 0, count - 1);
    const int32_t hi = std::clamp(std::max(a, b), 0, count - 1);
    // The tiles the layer merged into holds already are written over.
    const std::vector<uint8_t> covered = CLayerMerge::MergedSlots(layers, lo, hi);
    int64_t tiles = 0;
    for (size_t slot = 0; slot < covered.size(); ++slot)
        tiles += covered[slot] && !(into && into->mCells.PeekTile(int32_t(slot)));
    constexpr int64_t kTileBytes = int64_t(CPaintCellMap::kTileSize) * CPaintCellMap::kTileRowBytes;
    // Each tile's own record beside its cells, and a new layer's slots.
    return tiles * (kTileBytes + 64) + (into ? 0 : int64_t(covered.size()) * int64_t(sizeof(void*)));
}

error CLayer::MergeInto(CLayerBase* const* layers, int32_t count, int32_t a, int32_t b, fCProgress* progress)
{
    // Run calls Prepare itself, and the destructor gives back whatever was reserved when it fails.
    CLayerMerge merge(this, layers, count, a, b);
    return merge.Run(progress);
}

// ---- CLayerMerge ----

CLayerMerge::CLayerMerge(CLayer* into, CLayerBase* const* layers, int32_t count, int32_t a, int32_t b)
    : mInto(into), mLayers(layers), mCount(count)
{
    if (count >= 2 && layers) {
        mLo = std::clamp(std::min(a, b), 0, count - 1);
        mHi = std::clamp(std::max(a, b), 0, count - 1);
    }
}

CLayerMerge::~CLayerMerge()
{
    // Reserved tiles that no row used go back here. The grain copy is deleted if Run did not hand
    // it to the layer; once it has, Run sets the pointer to null so that the image is not deleted
    // twice.
    if (mInto)
        mInto->mCells.ReleaseReservedTiles();
    delete mGrainCopy;
}

error CLayerMerge::Prepare()
{
    // A second call does no work again: it repeats the stored error after a failure and reports
    // success in the other states.
    if (mState != eState::kNew)
        return mState == eState::kFailed ? mError : kNoErr;
    // Failure is assumed until the last lines, so each early return below leaves the merge unable
    // to run.
    mState = eState::kFailed;
    if (!mInto || mCount < 2 || !mLayers || mLo == mHi) {
        mState = eState::kNothing;
        return kNoErr;
    }
    CLayerBase* const* layers = mLayers;
    const int32_t count = mCount, lo = mLo, hi = mHi;
    CLayerBase* top = layers[hi];
    if (!top)
        return mError = 1;

    // The backdrop starts at the bottom, or inside a pass-through group that
    // encloses the range, at its end marker.
    int32_t start = 0;
    // Climbs from the top entry through its enclosing groups. A group's entry lies above its
    // members and its end marker below them, so a parent at or below hi is malformed, and the step
    // limit ends a loop in the indexes. With an end marker at 1, paint at 2 and 3 and their
    // pass-through group at 4, merging 2..3 starts the walk at 1.
    for (int32_t p = top->GetGroupIndex(), steps = 0; p >= 0 && steps <= count; ++steps) {
        if (p <= hi || p >= count || !IsGroup(layers[p]))
            return mError = 1;
        if (layers[p]->GetBlendMode() == kBlendModePassThrough) {
            for (int32_t i = 0; i <= lo; ++i)
                if (layers[i] && layers[i]->GetKind() == kLayerKindGroupEnd &&
                    layers[i]->GetGroupIndex() == p) {
                    start = i;
                    break;
                }
            break;
        }
        p = layers[p]->GetGroupIndex();
    }
    const int32_t width = mInto->GetWidth();
    // A group gathered inside the range must close inside it, and every group row
    // must cover the destination's width.
    for (int32_t i = lo; i <= hi; ++i) {
        CLayerBase* layer = layers[i];
        if (!layer)
            continue;
        if (IsGroup(layer) && (layer->GetWidth() < width || !layer->GetRowBuffer()))
            return mError = 1;
        // At an end marker Run turns its output to the group's row and turns back at the group's
        // entry. If that entry lay above hi, the merged row would never get those colours.
        // Pass-through groups use no row of their own and are exempt.
        if (layer->GetKind() == kLayerKindGroupEnd) {
            const int32_t p = layer->GetGroupIndex();
            if (p >= 0 && p < count && IsGroup(layers[p]) &&
                layers[p]->GetBlendMode() != kBlendModePassThrough &&
                (p > hi || layers[p]->GetWidth() < width || !layers[p]->GetRowBuffer()))
                return mError = 1;
        }
    }

    // Set ahead, so that every failure from here on reports this code, an unreadable grain
    // included.
    mError = kErrOutOfMemory;
    std::vector<uint8_t> slots;
    try {
        mRowA.resize(size_t(width));
        mRowB.resize(size_t(width));
        mCells.resize(size_t(width));
        mSmallest.assign(size_t(hi - lo + 1), 0);
        slots = MergedSlots(layers, lo, hi);
    } catch (const std::bad_alloc&) {
        return mError;
    }

    mBase = CLayer::MergeBase(layers, lo, hi);
    for (int32_t i = lo; i <= hi; ++i) {
        if (!layers[i] || layers[i]->GetKind() != kLayerKindPaint)
            continue;
        CLayer* layer = static_cast<CLayer*>(layers[i]);
        // The smallest grain value is the floor of the relief in MergeChannels; it is found once
        // here instead of for each row. A layer without a grain, or with one that is 255
        // throughout, gets 0.
        int32_t least = 255;
        if (layer->mGrainImage) {
            CImNav8 grain(layer->mGrainImage);
            if (grain.IsLocked())
                for (int32_t y = 0; y < grain.mHeight; ++y)
                    for (int32_t x = 0; x < grain.mWidth; ++x)
                        least = std::min<int32_t>(least, grain.Row(y)[x]);
            // A grain pressed in as relief must be readable before any row is written.
            if ((!grain.IsLocked() || grain.IsEmpty()) && layer != mBase &&
                RoundHalfAway(layer->mPaperOpacity * 256.0f) != 0)
                return mError;
        }
        mSmallest[size_t(i - lo)] = least == 255 ? 0 : least;
    }

    mWalkStart = start;
    CLayerBase* bottomLayer = layers[lo];
    // Two paint layers that share a mode can keep it: the walk starts at lo with an empty
    // backdrop, and the merged layer applies the mode to what lies below it later. In other cases
    // the mode is 0 and the blending with the layers below is baked into the colours.
    if (hi == lo + 1 && !mBase && bottomLayer && bottomLayer->GetKind() == kLayerKindPaint &&
        top->GetKind() == kLayerKindPaint && bottomLayer->GetBlendMode() == top->GetBlendMode()) {
        mResultMode = top->GetBlendMode();
        mWalkStart = lo;
    } else if ((top->GetKind() == kLayerKindGroupClosed ||
                (top->GetKind() == kLayerKindGroupOpen && !mBase)) &&
               bottomLayer && bottomLayer->GetKind() == kLayerKindGroupEnd &&
               bottomLayer->GetGroupIndex() == hi) {
        // A whole group, from its end marker to its entry, likewise hands its mode to the merged
        // layer. Pass-through has a meaning just for a group's members, so it becomes mode 0.
        mResultMode = top->GetBlendMode() == kBlendModePassThrough ? 0 : top->GetBlendMode();
        mWalkStart = lo;
    }

    // The name and the grain the merged layer takes.
    CLayerBase* named = IsGroup(top)                                               ? top
                        : bottomLayer && bottomLayer->GetKind() == kLayerKindPaint ? bottomLayer
                                                                                   : nullptr;
    // Copying the name can fail, so it happens here; Run just moves it. When the top is no group
    // and the bottom entry no paint layer, the merged layer keeps its own name.
    if (named && named != mInto) {
        if (named->CopyName(mName))
            return mError;
        mRename = true;
    }
    CImage8* grain = mBase ? mBase->mGrainImage : nullptr;
    if (grain && mBase != mInto && grain != mInto->mGrainImage && !grain->GetPooled()) {
        // No pool holds the image: its layer owns it, so the merged layer takes a copy.
        mGrainCopy = new CImage8;
        if (!mGrainCopy || mGrainCopy->SetSize(grain->GetWidth(), grain->GetHeight()))
            return mError;
        CImNav8 to(mGrainCopy);
        CImNav8 from(grain);
        if (CopyNav(&to, &from))
            return mError;
    }

    // Every tile the rows can make, so that no write runs out of memory part-way.
    int32_t missing = 0;
    // Slots the destination already fills are written over in place and need no reserved tile.
    for (size_t slot = 0; slot < slots.size(); ++slot)
        missing += slots[slot] && !mInto->mCells.PeekTile(int32_t(slot));
    if (mInto->mCells.ReserveTiles(missing))
        return mError;
    mError = kNoErr;
    mState = eState::kReady;
    return kNoErr;
}

// Walks the entries once per row and writes the finished row to the destination, then moves the
// paper, name and mode over. A merge with nothing to do returns success without touching a layer.
error CLayerMerge::Run(fCProgress* progress)
{
    if (error err = Prepare())
        return err;
    if (mState != eState::kReady)
        return kNoErr;
    // Set before the first write, so a second call finds the state is not ready and cannot merge
    // the result again.
    mState = eState::kDone;
    CLayer* const into = mInto;
    CLayerBase* const* layers = mLayers;
    const int32_t count = mCount, lo = mLo, hi = mHi;
    const int32_t width = into->GetWidth();
    CLayer* const base = mBase;
    into->SendToInterfaceTarget(kMsgLayersChanging, into, 0);

    error result = kNoErr;
    CPaintCellNav out(&into->mCells);
    for (int32_t y = 0; y < into->GetHeight() && !result; ++y) {
        if (progress)
            progress->Advance(1);
        // For each row, mRowA holds the backdrop below the range, mRowB the merged colours and
        // mCells the other channels. All three start empty, since nothing carries over between
        // rows.
        std::fill(mRowA.begin(), mRowA.end(), CPixel(0));
        std::fill(mRowB.begin(), mRowB.end(), CPixel(0));
        std::fill(mCells.begin(), mCells.end(), CPaintCell{});
        // B is where colours go at the moment: the merged row, or the row of the innermost
        // ordinary group being gathered.
        CPixel* B = mRowB.data();
        float factor = 1.0f;
        for (int32_t i = mWalkStart; i <= hi && !result; ++i) {
            CLayerBase* layer = layers[i];
            if (!layer)
                continue;
            // The seed depends on the entry, the row and, once x is added, the column, so dissolve
            // gives a pixel the same seed however often the row is drawn.
            const uint32_t k = uint32_t(i) * 0x9E3779B9u;
            const uint32_t seedBase = k + uint32_t(y) * uint32_t(width);
            const int32_t kind = layer->GetKind();
            ::SetBlendMode(layer->GetBlendMode(), 2);
            // Entries below the range are composited into the backdrop alone. Modes in the range
            // can react to them, but their colours do not enter the merged layer.
            if (i < lo) {
                CPixel* A = mRowA.data();
                if (kind == kLayerKindPaint)
                    static_cast<CLayer*>(layer)->CompositeRow(factor, k, y, A);
                else
                    layer->CompositeGroupRow(layers, count, k, y, A, factor);
                continue;
            }
            if (kind == kLayerKindPaint) {
                CLayer* member = static_cast<CLayer*>(layer);
                // The factor carries the opacity of enclosing pass-through groups: a layer at 0.5
                // in such a group at 0.5 gets 0.25 * 256 = 64.
                const int32_t alpha = RoundHalfAway(member->GetOpacity() * 256.0f * factor);
                if (alpha == 0 || !member->IsVisible())
                    continue;
                ::SetBlendMode(member->GetBlendMode(), 0);
                const CPixel paper = ScalePixelAlpha(
                    member->mPaperColour, uint32_t(RoundHalfAway(member->mPaperOpacity * 255.0f) + 1));
                // Cells are read just as far as both layers reach; the rows hold no more than
                // width pixels.
                const int32_t n = std::min(width, member->GetWidth());
                CPaintCellNav nav(&member->mCells);
                nav.MoveTo(0, y);
                nav.ReadSpans(n, [&](const CPaintCell* source, int32_t at, int32_t span) {
                    for (int32_t j = 0; j < span; ++j) {
                        const int32_t x = at + j;
                        // The base starts from a transparent pixel because its paper is carried
                        // over as a property. Other layers start from their paper, so a span
                        // without a tile still gives colour.
                        CPixel m = member == base ? CPixel(0) : paper;
                        if (source)
                            BlendPixelOverGamma(m, source[j].colour, gGammaTable);
                        m = ScalePixelAlpha(m, uint32_t(alpha));
                        if (m.GetAlpha() == 0)
                            continue;
                        // Where the base has paint, its paper becomes the backdrop: blending sees
                        // it, yet it stays out of the merged colour.
                        if (member == base)
                            mRowA[size_t(x)] = paper;
                        if (member->GetBlendMode() == kBlendModeDissolve)
                            gBlendDissolveSeed = uint32_t(x) + seedBase;
                        LayOnResult(mRowA[size_t(x)], B[x], m);
                    }
                });
                // MergeChannels reads the combine function through a global, so this must come
                // before the call.
                SetAlphaCombine(member->GetHeightCombine());
                ::SetBlendMode(member->GetBlendMode(), 2);
                // The base's grain goes along as an image and must not be pressed into the
                // thickness as well. The opacity is rounded as in Prepare, so any grain used here
                // was found readable there.
                const bool relief = member != base && RoundHalfAway(member->mPaperOpacity * 256.0f) != 0 &&
                                    member->mGrainImage;
                result = member->MergeChannels(mCells.data(), n, y, alpha, mSmallest[size_t(i - lo)], relief);
                continue;
            }
            if (kind == kLayerKindGroupEnd) {
                const int32_t p = layer->GetGroupIndex();
                if (p < 0 || p >= count || !IsGroup(layers[p]))
                    continue;
                CLayerBase* group = layers[p];
                // A pass-through group has no row; its opacity is multiplied into the factor for
                // its members, and the old factor is kept on the group for its entry to restore.
                // An ordinary group keeps the current output row instead and starts an empty one
                // of its own.
                if (group->GetBlendMode() == kBlendModePassThrough) {
                    group->SetSavedFactor(factor);
                    factor *= group->GetOpacity();
                } else {
                    group->SetSavedRow(B);
                    B = group->GetRowBuffer();
                    std::fill(B, B + width, CPixel(0));
                }
                continue;
            }
            if (!IsGroup(layer))
                continue;
            const bool passThrough = layer->GetBlendMode() == kBlendModePassThrough;
            if (passThrough) {
                factor = layer->GetSavedFactor();
                ::SetBlendMode(0, 0);
                continue; // its members are already in the row
            }
            CPixel* own = layer->GetRowBuffer();
            if (layer->GetSavedRow())
                B = layer->GetSavedRow();
            // The saved pointer can lead into this merge's own row, which ends with the merge, so
            // it must not stay on the group.
            layer->SetSavedRow(nullptr);
            const int32_t alpha = RoundHalfAway(layer->GetOpacity() * 256.0f * factor);
            if (alpha == 0 || !layer->IsVisible() || own == B)
                continue;
            for (int32_t x = 0; x < width; ++x) {
                // The group's colours are laid down as one layer with its opacity and mode. The
                // members' other channels already went into mCells as each was walked.
                const CPixel s = ScalePixelAlpha(own[x], uint32_t(alpha));
                if (s.GetAlpha() == 0)
                    continue;
                if (layer->GetBlendMode() == kBlendModeDissolve)
                    gBlendDissolveSeed = uint32_t(x) + seedBase;
                LayOnResult(mRowA[size_t(x)], B[x], s);
            }
        }
        // The row is written after every entry has been read, which is what allows the destination
        // to be one of the merged layers.
        out.MoveTo(0, y);
        for (int32_t x = 0; x < width; ++x) {
            mCells[size_t(x)].colour = mRowB[size_t(x)];
            out.SetCell(&mCells[size_t(x)]);
        }
    }
    // Runs before the error checks, so the kernels are put back after a failed row too.
    ResetBlendKernels();
    // Prepare made every tile a row can need and could read every grain.
    if (!result && out.HasFailed())
        result = kErrOutOfMemory;
    // A failure leaves before the paper, name, mode and opacity change.
    if (result)
        return result;
    out.Release();
    into->mCells.ReleaseReservedTiles();

    // Without a base the papers are already in the colours and the relief in the thickness, so the
    // merged layer must show none of its own. With a base its paper settings are copied; when the
    // base is the destination itself, this changes nothing.
    if (!base) {
        into->SetPaperOpacity(0.0f);
    } else {
        into->mPaperColour = base->mPaperColour;
        into->mGrainValue1 = base->mGrainValue1;
        into->mGrainValue2 = base->mGrainValue2;
        into->mGrainValue3 = base->mGrainValue3;
        into->mGrainValue4 = base->mGrainValue4;
        into->mGrainValue5 = base->mGrainValue5;
        into->mPaperOpacity = base->mPaperOpacity;
        into->mPaperShown = base->mPaperShown;
        // Hands over the copy made in Prepare, or the image itself when it is pooled. Afterwards
        // the pointer is cleared because the layer now holds the image.
        if (base != into && base->mGrainImage != into->mGrainImage) {
            if (!base->mGrainImage)
                into->DeleteGrainImage();
            else
                into->SetGrainImage(mGrainCopy ? mGrainCopy : base->mGrainImage);
            mGrainCopy = nullptr;
        }
    }
    if (mRename)
        into->mName = std::move(mName);
    // Opacity and visibility are baked into the pixels, so the merged layer is shown at full
    // strength; any other setting would apply them twice.
    into->SetBlendMode(mResultMode);
    into->SetVisible(1);
    into->SetOpacity(1.0f);
    into->RefreshAll();
    // Tiles were made for every slot that might hold paint; those that stayed empty are dropped
    // here.
    into->mCells.DeleteEmptyTiles();
    // A preview that cannot be drawn now is drawn at its next update: the whole layer
    // waits for refresh.
    into->RenderImageAll(float(into->GetWidth()), float(into->GetHeight()));
    return kNoErr;
}
