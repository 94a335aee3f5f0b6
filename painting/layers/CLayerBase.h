#pragma once

#include <cstdint>

#include "Fennik/Core/CMemBlock.h"
#include "Fennik/Core/CPixel.h"
#include "Fennik/Core/fCCmdTarget.h"
#include "Fennik/Core/fCPoint.h"
#include "Fennik/Core/fCString.h"
#include "Fennik/Core/fErrors.h"
#include "painting/layers/LayerMessages.h"

class fCProgress;
class fCStream;
struct sResizeRequest;

// Kinds of layer-list entries. Index 0 of the list is the bottom; a group runs
// from its end marker (lowest) through its layers to its header (highest).
enum : int32_t
{
    kLayerKindNone = -1,
    kLayerKindPaint = 0,
    kLayerKindGroupOpen = 1,
    kLayerKindGroupClosed = 2,
    kLayerKindGroupEnd = 3,
};

// Blend mode 26 on a group header makes the group pass-through.
constexpr int32_t kBlendModePassThrough = 26;
constexpr int32_t kBlendModeDissolve = 9;

// Tags of the layer property block and of the layer record.
enum : uint32_t
{
    kTagPaintLayerBlock = 0xFF003302,
    kTagGroupLayerBlock = 0xFF003301,
    kTagLayerName = 0xFF003300,
    kTagLayerBlendMode = 0xFF003201,
    kTagLayerHeightCombine = 0xFF003304,
    kTagLayerVisible = 0xFF003307,
    kTagLayerOpacity = 0xFF003308,
    kTagLayerKind = 0xFF003303,
    kTagLayerNamePadding = 0xFF003309,
    kTagLayerRecord = 0xFF003086,
    kTagPaperProperties = 0xFF003087,
    kTagGrainImage = 0xFF003088,
    kTagPlaneCount = 0xFF003089,
    kTagCellPlane = 0xFF00308A,
    kTagGrainInverted = 0xFF003200,
    kTagGrainImageHandle = 0xFF00330A,
};

// A name longer than this is cut before the property block is written.
constexpr int32_t kLayerNameMaxLength = 250;

// The properties a layer holds, and so all a document carries: an opacity 0..1,
// visible 0 or 1, a blend mode 0..kBlendModePassThrough and a height combine
// 0..kLastHeightCombine. A value set is held to them: a fraction or a mode to the
// nearer end (NaN to 0, the low end), a flag to 1 unless 0.
constexpr int32_t kLastHeightCombine = 2;
constexpr float LayerFraction(float value)
{
    return value >= 1.0f ? 1.0f : value > 0.0f ? value : 0.0f;
}
constexpr int32_t LayerMode(int32_t value, int32_t last)
{
    return value < 0 ? 0 : value > last ? last : value;
}

// The record exchanged by GetInfo and SetInfo: the group bookkeeping that the
// layer manager recomputes after each change of the list.
struct CLayerInfo
{
    int32_t spare = 0;
    int32_t kind = kLayerKindNone;
    uint32_t depth = 0;
    int32_t groupIndex = -1;
    float effectiveOpacity = 1.0f;
    uint32_t expanded = 1;
    uint32_t effectiveVisible = 1;
};

// The settings shared by every layer preview: the checkerboard drawn under the
// previews, the preview size ((0, 0) until the layer manager sets it) and the
// flag that asks every preview to be redrawn whole. Main thread only.
struct sLayerPreviewSettings
{
    uint32_t checkerFirst = 0xFFE0E0E0;  // where row and column phases agree
    uint32_t checkerSecond = 0xFFF0F0F0; // elsewhere
    int32_t checkerSize = 4;
    int32_t spare = 2;
    fCPoint previewSize{0, 0};
    int32_t layersChanged = 0;
};
extern sLayerPreviewSettings gLayerPreviewSettings;
// The largest preview side that the settings reader accepts.
constexpr int32_t kLayerPreviewMaxSide = 1024;

// The base of every entry of a canvas's layer list: paint layers (CLayer), group
// headers and group end markers. It carries the properties the user sees (name,
// opacity, visibility, blend mode, height combine), the kind, the group
// bookkeeping that the layer manager recomputes, and the row into which a group's
// layers are composited. It writes and reads its properties as a tagged property
// block inside painting documents and undo records.
class CLayerBase : public fCCmdTarget
{
public:
    CLayerBase();
    ~CLayerBase() override;

    error HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform) override;

    virtual int32_t GetKind() const { return mKind; }
    virtual void SetKind(int32_t kind) { mKind = kind; }
    // Sizes the layer to the request's width and height; paint layers resize cells.
    virtual error ResizeCells(const sResizeRequest& request);
    virtual void GetInfo(CLayerInfo& info) const;
    // Takes the group bookkeeping; never the kind.
    virtual void SetInfo(const CLayerInfo& info);
    virtual int32_t GetGroupIndex() const { return mGroupIndex; }
    // Visibility and opacity after the enclosing groups.
    virtual int32_t IsShownInTree() const { return mEffectiveVisible; }
    virtual float GetTreeOpacity() const { return mEffectiveOpacity; }
    virtual void SetOpacity(float opacity);
    virtual float GetOpacity() const { return mOpacity; }
    virtual void SetVisible(int32_t visible);
    virtual int32_t IsVisible() const { return int32_t(mVisible); }
    virtual void SetBlendMode(int32_t mode) { mBlendMode = uint32_t(LayerMode(mode, kBlendModePassThrough)); }
    virtual int32_t GetBlendMode() const { return int32_t(mBlendMode); }
    // Kept to its first kLayerNameMaxLength units, all a document carries.
    virtual error SetName(const fCString& name)
    {
        return mName.Assign(name.GetLength() > kLayerNameMaxLength ? name.Left(kLayerNameMaxLength) : name);
    }
    virtual fCString GetName() const { return mName; }
    // The name into name: 0, or kErrOutOfMemory with name as it was.
    error CopyName(fCString& name) const { return name.Assign(mName); }
    // How the layer's paint heights meet those below: 0 maximum, 1 mix, 2 add.
    virtual void SetHeightCombine(int32_t mode)
    {
        mHeightCombine = uint32_t(LayerMode(mode, kLastHeightCombine));
    }
    virtual int32_t GetHeightCombine() const { return int32_t(mHeightCombine); }
    void SetAlphaMode(int32_t mode) { SetHeightCombine(mode); }
    int32_t GetAlphaMode() const { return GetHeightCombine(); }
    // The base's width is its group row's length.
    virtual int32_t GetWidth() const { return int32_t(mGroupRow.count); }
    virtual int32_t GetHeight() const { return int32_t(mHeight); }
    virtual fCPoint GetSize() const { return fCPoint(GetWidth(), GetHeight()); }
    virtual fCPoint GetOffset() const { return fCPoint(0, 0); }
    // Records the height and makes the group row width pixels, cleared: 0, 5 on no
    // memory (the row is then as it was), 6 for a negative size.
    virtual error SetSize(int32_t width, int32_t height);
    error SetSize(const fCPoint& size) { return SetSize(size.x, size.y); }
    virtual error SetImageSize(int32_t /*width*/, int32_t /*height*/) { return kNoErr; }
    // 6 when the kinds differ; otherwise the other's size, opacity, visibility,
    // blend mode and height combine (not the name, kind or group fields).
    virtual error CopyFrom(CLayerBase* other);

    // The property block in its unpadded form (documents). The flag and the
    // progress serve the paint layer's record.
    virtual error WriteRecord(fCStream* stream, int32_t flag = 0, fCProgress* progress = nullptr);
    // The property block with the name padded to 250 characters, always 608 bytes
    // of payload on a file stream.
    virtual error WriteFixedRecord(fCStream* stream);
    // The undo history's record of the layer's properties (paint layers add paper).
    virtual error WriteShortRecord(fCStream* stream);
    // Reads the items of a document record, byteCount bytes of them. Blend mode
    // is reset to 0 first. 17 for an item whose length is negative or passes the
    // end of the stream; errors of the item readers and of seeking pass through.
    virtual error ReadItems(fCStream* stream, int64_t byteCount, fCProgress* progress);
    // The same for an undo record, whose items may carry run-local handles.
    error ReadUndoItems(fCStream* stream, int64_t byteCount, fCProgress* progress);
    // One item, the stream at its payload; the reader may enlarge length for data
    // it read past the item. Unknown tags are ignored.
    virtual error ReadRecord(fCStream* stream, uint32_t tag, int64_t& length, fCProgress* progress);

    // Group compositing scratch.
    virtual void SetGroupFade(float fade) { mGroupFade = fade; }
    virtual float GetGroupFade() const { return mGroupFade; }
    virtual void SetGroupTarget(CPixel* row) { mGroupTarget = row; }
    virtual CPixel* GetGroupTarget() const { return mGroupTarget; }
    virtual CPixel* GetGroupRow() { return mGroupRow.data; }
    // The names the merge code uses for the same fields.
    void SetSavedFactor(float factor) { SetGroupFade(factor); }
    float GetSavedFactor() const { return GetGroupFade(); }
    void SetSavedRow(CPixel* row) { SetGroupTarget(row); }
    CPixel* GetSavedRow() const { return GetGroupTarget(); }
    CPixel* GetRowBuffer() { return GetGroupRow(); }

    // Composites a group entry into a row when layers are flattened row by row:
    // an end marker starts the group's row (or, pass-through, multiplies the fade
    // by the group's opacity), its header lays the group's row back onto the row
    // it interrupted. layers is the list of count entries; seed picks the
    // dissolve pattern; row and fade are updated in place.
    virtual void CompositeGroupRow(CLayerBase* const* layers, int32_t count, uint32_t seed, int32_t y,
                                   CPixel*& row, float& fade);

    // The shared preview settings as a stream record: second then first checker
    // colour, checker size, the spare value, preview width and height. Reading
    // raises layersChanged. The first stream error is returned, and kErrInvalidFile for a
    // preview side outside 0..kLayerPreviewMaxSide (the preview size then stays).
    static error WriteImageSettings(fCStream* stream);
    static error ReadImageSettings(fCStream* stream);

    // The property block: unpadded or fixed. 16 when the bytes written differ from
    // the declared length.
    error WritePropertyBlock(fCStream* stream, int32_t fixed);

protected:
    bool IsReadingUndoRecord() const { return mReadingUndo != 0; }

    float mOpacity = 1.0f;
    uint32_t mVisible = 1;
    uint32_t mBlendMode = 0;
    uint32_t mHeightCombine = 0;
    fCString mName;
    int32_t mKind = kLayerKindNone;
    uint32_t mDepth = 0;
    int32_t mGroupIndex = -1;
    float mEffectiveOpacity = 1.0f;
    uint32_t mExpanded = 1;
    uint32_t mEffectiveVisible = 1;
    CMemBlockT<CPixel> mGroupRow;
    uint32_t mHeight = 0;
    CPixel* mGroupTarget = nullptr;
    float mGroupFade = 1.0f;

private:
    int32_t mReadingUndo = 0;
};
