#pragma once

#include <cstdint>
#include <limits>

#include "Fennik/Core/CPixel.h"
#include "Fennik/Core/fCPoint.h"
#include "Fennik/Core/fCRect.h"
#include "Fennik/Core/fCString.h"
#include "Fennik/Images/CImage.h"
#include "painting/cells/CPaintCellMap.h"
#include "painting/layers/CLayerBase.h"

class CCanvasInfo;
class CLayer;
class CRegion;

// What the layers panel asks of UpdateThumbnail: the image its preview widget
// shows, whether the whole preview is wanted, and, for a preview that mixes in
// another layer under a mask, that layer and the mask. updated receives the
// rectangle of the target that changed, which the panel invalidates.
struct sPreviewRequest
{
    CImage* target = nullptr;
    int32_t spare = 0;
    int32_t whole = 0;
    CLayer* other = nullptr;
    CImage8* mask = nullptr;
    fCRect updated{0, 0, 0, 0};
};

// The request of kMsgUpdateLayerImage, as the layer panes send it: the image of the
// widget that shows the layer's preview, the layer's index (-1: the current layer),
// the whole flag of sPreviewRequest, and the floating layer and mask that the layer
// manager fills in when the canvas's floating mask applies (the panes send null).
// The answer is the part of the image drawn again, which the pane invalidates.
struct sLayerImageRecord
{
    CImage* image = nullptr;
    int32_t index = -1;
    int32_t whole = 0;
    CLayer* floating = nullptr;
    CImage8* mask = nullptr;
    fCRect updated{0, 0, 0, 0};
};

// The query kMsgQueryGrainImage: the layer manager sets inPool to 1 when image is
// one of its pool's grain images.
struct sGrainImageQuery
{
    CImage8* image = nullptr;
    int32_t inPool = 0;
};

// A grain value set, held to what a document carries: any finite value, NaN as 0 and
// an infinity as the largest value of its sign. The paper controls give 0..1 (depth
// and relief signed); a document may carry more, which the paper's users take
// (RoundHalfAway saturates). The paper opacity is a fraction (LayerFraction).
constexpr float GrainValue(float value)
{
    constexpr float kLargest = std::numeric_limits<float>::max();
    return !(value == value) ? 0.0f : value > kLargest ? kLargest : value < -kLargest ? -kLargest : value;
}

// A paint layer: the layer base with a paint-cell map of the canvas's size, the
// paper it is painted on (colour, opacity, five grain values, a grain image and a
// paper name) and a small preview of its content for the layers panel.
//
// The grain image belongs to the layer unless it is pool-held: a layer that adopts
// an image hands it to the document's image pool (kMsgAdoptGrainImage), so layers
// that share it never delete it.
class CPaintCellPlaneCoder;

class CLayer : public CLayerBase
{
    friend class CLayerMerge;

public:
    CLayer();
    ~CLayer() override;

    error HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform) override;
    error ResizeCells(const sResizeRequest& request) override;
    int32_t GetWidth() const override { return mCells.GetWidth(); }
    int32_t GetHeight() const override { return mCells.GetHeight(); }
    fCPoint GetSize() const override { return fCPoint(GetWidth(), GetHeight()); }
    // Drops the cells when the size changes; sizes the preview when the preview
    // size is known.
    error SetSize(int32_t width, int32_t height) override;
    using CLayerBase::SetSize;
    error SetImageSize(int32_t width, int32_t height) override;
    // 6 unless both are paint layers.
    error CopyFrom(CLayerBase* other) override;

    // The layer record: paper, grain image, five cell planes, then the property
    // block. 16 when the record's length does not match what was written.
    error WriteRecord(fCStream* stream, int32_t flag = 0, fCProgress* progress = nullptr) override;
    // The first of the pair: the paint record alone. With a coder the planes are
    // coded into its buffers (reused from layer to layer) in one pass over the
    // cells; without one they stream through a few rows. The bytes are the same.
    // coded: the coder already holds this layer's planes (coded ahead by the caller).
    error WritePaintRecord(fCStream* stream, fCProgress* progress, CPaintCellPlaneCoder* coder = nullptr,
                           bool coded = false);
    // The undo history's record: paper with the signed grain depth, a run-local
    // handle of the grain image, and the fixed property block.
    error WriteShortRecord(fCStream* stream) override;
    error ReadRecord(fCStream* stream, uint32_t tag, int64_t& length, fCProgress* progress) override;
    // The 40-byte paper payload; with absolute set, grain value 2 without its sign.
    error WritePaperProperties(fCStream* stream, int32_t absolute);

    void SetPaperColour(const CPixel& colour);
    CPixel GetPaperColour() const { return mPaperColour; }
    void SetGrainValue1(float v) { mGrainValue1 = GrainValue(v); }
    float GetGrainValue1() const { return mGrainValue1; }
    void SetGrainValue3(float v) { mGrainValue3 = GrainValue(v); }
    float GetGrainValue3() const { return mGrainValue3; }
    void SetGrainValue2(float v) { mGrainValue2 = GrainValue(v); }
    float GetGrainValue2() const { return mGrainValue2; }
    void SetGrainValue4(float v) { mGrainValue4 = GrainValue(v); }
    float GetGrainValue4() const { return mGrainValue4; }
    void SetGrainValue5(float v) { mGrainValue5 = GrainValue(v); }
    float GetGrainValue5() const { return mGrainValue5; }
    void SetPaperShown(int32_t shown) { mPaperShown = shown != 0 ? 1 : 0; }
    int32_t GetPaperShown() const { return mPaperShown; }
    void SetPaperOpacity(float opacity);
    float GetPaperOpacity() const { return mPaperOpacity; }
    const fCString& GetPaperName() const { return mPaperName; }
    error SetPaperName(const fCString& name) { return mPaperName.Assign(name); }
    CPaintCellMap* GetCellMap() { return &mCells; }
    CImage* GetImage() { return &mImage; }
    // Deletes the old grain image unless it is pool-held and takes the new one; a
    // new image not yet pool-held is offered to the document's pool.
    void SetGrainImage(CImage8* image);
    CImage8* GetGrainImage() const { return mGrainImage; }

    // Bakes the entries a..b of the list (count entries, index 0 the bottom) into
    // this layer: colours composited with each layer's mode, opacity and paper,
    // groups honoured, paint channels combined with each paper's grain pressed in
    // as relief. 0 (also when there is nothing to merge), 1 for a malformed group
    // structure (nothing written), 5 when memory runs out; on any failure every entry
    // is as it was (CLayerMerge, which also merges in two steps).
    error MergeInto(CLayerBase* const* layers, int32_t count, int32_t a, int32_t b, fCProgress* progress);
    // The most bytes that MergeInto with the same entries adds to the layer into (null:
    // a new layer of the entries' size): every tile it lacks where a paper is baked,
    // else each it lacks where a merged layer holds paint.
    static int64_t MergeNeedBytes(CLayerBase* const* layers, int32_t count, int32_t a, int32_t b,
                                  const CLayer* into);
    // Takes the image as its grain: shared when a pool holds it, else a copy.
    error ShareGrainImage(CImage8* image);

    error AddTileRects(CRegion& region) { return mCells.AddTileRects(region); }
    error ClearCells();
    // Wetness 0 in every cell of every present tile.
    error DryCells();
    // Wetness 0xFFFF in every cell that is not blank; makes no tile.
    error WetCells();
    // Turns the layer into fully loaded wet paint at least m thick (above the
    // grain's relief when the layer has a grain image and is opaque).
    error SetPaintThickness(int32_t minimum);
    // Makes the cells of a layer without paint the picture (the layer's size) as
    // fully loaded wet paint: the cells a copy of the picture and then
    // SetPaintThickness(minimum) make, written tile by tile on the worker pool.
    // kErrBadParam for another size or a layer that holds paint.
    error LoadImageAsPaint(const CImNav& image, int32_t minimum);
    // The alpha of the painted cells' bounding box with a margin, as a new image
    // the caller owns, its top-left cell in origin; null when nothing is painted.
    CImage8* MakeAlphaImage(int32_t margin, fCPoint& origin);
    // The name the layer list uses.
    CImage8* MakeMask(int32_t margin, fCPoint& origin) { return MakeAlphaImage(margin, origin); }
    error TrimCells();
    // Composites row y of the layer (over its paper) onto a row of the layer's
    // width, at opacity × factor, in pass k.
    void CompositeRow(float factor, uint32_t k, int32_t y, CPixel* destination);
    error UpdateThumbnail(sPreviewRequest& request, float layerWidth, float layerHeight);
    void AddRefreshRect(const fCRect& rect);
    const fCRect& GetRefreshRect() const { return mRefreshRect; }
    error RenderImageAll(float layerWidth, float layerHeight);

    // The preview under the names the layer list and the panes use. The offset is the
    // layer's top-left on the canvas, which is (0, 0) for every layer here.
    void InvalidateImageRect(const fCRect& rect) { AddRefreshRect(rect); }
    // The refresh, then the whole preview drawn again.
    error RefreshImage(const fCPoint& offset = fCPoint(0, 0));
    // UpdateThumbnail into the record's widget for the layer's rectangle (rect: its
    // offset and size in cells); the widget then invalidates what changed.
    error UpdateImage(sLayerImageRecord& record, const fCRect& rect);
    // Draws the preview pixels of rect from the cells: bilinear when enlarging or
    // near 1:1, an alpha-weighted box average when shrinking.
    error RenderImage(const fCRect& rect, float layerWidth, float layerHeight, CImage8* mask, CLayer* other);
    error ApplyCanvasInfo(const CCanvasInfo& info);
    // Without perform fills info from the layer; with perform applies it and asks
    // for a render.
    error ExchangePaperInfo(CCanvasInfo* info, int32_t perform);

    // The run-local handle of a grain image for undo records (0 for none), and the
    // image a handle stands for while the document's pool still holds it.
    static uint64_t GrainImageHandle(CImage8* image);
    static CImage8* ResolveGrainImageHandle(uint64_t handle);
    // Drops a deleted image from the handle table.
    static void ForgetGrainImage(CImage8* image);
    // The grain image item's picture: the length bytes at the stream's position, a
    // PNG as WritePaintRecord writes it, decoded into image. A grain is tiled, so any
    // picture within the image pixel limit whose pixels fit in the memory free is
    // taken, whatever the layer's size (the papers admit such grains). 0;
    // kErrOutOfMemory above those bounds or without memory, refused before the
    // picture is decoded; kErrInvalidFile for bytes that do not decode.
    static error ReadGrainImage(fCStream* stream, int64_t length, CImage8& image);

private:
    void RefreshAll() { mRefreshRect = mCells.GetBounds(); }
    void DeleteGrainImage();
    // The layer at the bottom of a merge of entries lo..hi that keeps its paper, or
    // null when every paper is baked into the colours.
    static CLayer* MergeBase(CLayerBase* const* layers, int32_t lo, int32_t hi);
    // The paper colour with its alpha scaled by the paper opacity.
    CPixel ScaledPaperColour() const;
    // Combines the paint channels of row y (width cells) into the merged cells.
    error MergeChannels(CPaintCell* merged, int32_t width, int32_t y, int32_t a, int32_t smallestGrain,
                        bool relief);
    error ReadPlanes(fCStream* stream, int64_t& length, fCProgress* progress);
    error ReadPlanesInMemory(fCStream* stream, int32_t count, int64_t& length, fCProgress* progress,
                             bool& taken);

    CPaintCellMap mCells;
    CPixel mPaperColour{0xFFFFFFFAu};
    float mGrainValue1 = 0.2f;
    float mGrainValue2 = 0.5f;
    float mGrainValue3 = 0.0f;
    float mGrainValue4 = 0.5f;
    float mGrainValue5 = 0.0f;
    CImage8* mGrainImage = nullptr;
    float mPaperOpacity = 1.0f;
    int32_t mPaperShown = 1;
    fCString mPaperName;
    CImage mImage;
    fCRect mRefreshRect{0, 0, 0, 0};
};

// scale (c, f): c's colour with its alpha replaced by bits 24-31 of f × (c >> 8).
constexpr CPixel ScalePixelAlpha(CPixel c, uint32_t f)
{
    return CPixel((uint32_t(c) & 0x00FFFFFFu) | ((f * (uint32_t(c) >> 8)) & 0xFF000000u));
}

// The grain texture's step per cell (16.16) for grain value 4: g = v², f = 2g +
// 0.5 below 0.25, else (g − 0.25) / 0.75 × 3 + 1; the step is 65536 / f.
int32_t GrainStep(float grainValue4);
