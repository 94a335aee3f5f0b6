#pragma once

#include <cstdint>

#include "Fennik/Images/CImage.h"
#include "Fennik/Images/fCImageList.h"
#include "Fennik/Widgets/CCoWidget.h"
#include "Fennik/Widgets/ImageWidgetData.h"

constexpr uint32_t kMaskWidgetTypeID = FourCC("mkwg");

// The mask widget: its fill colour shaped by an 8-bit mask, each mask byte scaling
// the colour's alpha, so one grey image draws a glyph, an icon or a shape in any
// colour. The mask is an 8-bit image, an entry of an 8-bit list, or a uniform mask of
// the widget's own size. A mask or list that a pool holds, and a mask that is an
// entry of the widget's list, are never deleted by the widget.
class CMaskWidget : public CCoWidget
{
public:
    // What the picture chunks collect before the picture can be loaded.
    class CMaskWidgetDataHolder : public CWidgetDataHolder, public sImageChunks
    {
    };

    CMaskWidget() { mType = kMaskWidgetTypeID; }
    ~CMaskWidget() override;

    static CMaskWidget* NewFromRes(int32_t id, fCStream* stream = nullptr, CResourceIndex* index = nullptr);
    static CMaskWidget* NewFromResName(const fCString& name, fCStream* stream = nullptr,
                                       CResourceIndex* index = nullptr);

    uint32_t TypeID() const override { return kMaskWidgetTypeID; }
    error Render(const fCRect& rect, CImage* image, int32_t opacity) override;
    // A hit where the mask byte reaches the opaque threshold (every point at threshold 0).
    int32_t OpaquePixel(fCPoint& point) override;
    // The mask bytes themselves, or 255 with the opaque-blit flag.
    error GetAlpha(CImage8* image) override;
    // A size other than the mask's gives a uniform mask of the colour's alpha.
    error OnSize() override;
    // The effect rebuilds from a temporary image of the mask's size: the colour with
    // each mask byte as alpha (the colour's own alpha is not applied); 5 when it
    // cannot be made.
    error UpdateEffect(CWidgetEffectBase* effect, int32_t update) override;
    error ReadData(fCStream* stream) override;

    virtual error SizeToImage(int32_t update);
    // 6 for no image or one without pixels.
    virtual error SetImage(CImage8* image, int32_t sizeToImage, int32_t update);
    virtual error SetImageList(fCImageList8* list);
    virtual error SetImageIndex(int32_t index, int32_t sizeToImage, int32_t update);
    virtual error NextImage(int32_t sizeToImage, int32_t update);
    // Fills the whole mask with the fill colour's alpha.
    virtual error ResetMask();
    virtual error Compress();
    virtual error Decompress();
    virtual CImage8* Image() const { return mMask; }
    virtual int32_t ImageIndex() const { return mImageList ? mImageIndex : 0; }
    virtual fCImageList8* ImageList() const { return mImageList; }
    virtual int32_t StretchImageOnSet() const { return mStretchImageOnSet; }
    virtual void SetStretchImageOnSet(int32_t flag) { mStretchImageOnSet = flag; }
    virtual int32_t Compressed() const { return mMask && mMask->IsCompressed(); }
    virtual error RefreshEffects(int32_t update);

    // The mask widget's chunks; every other tag goes to the colour widget's parser.
    error ReadDataChunk(uint32_t tag, fCMemFile* data, CWidgetDataHolder* holder);

protected:
    // The mask byte at (x, y), plain or compressed; -1 outside the mask.
    int32_t MaskAt(int32_t x, int32_t y) const;
    bool OwnsMask() const;
    // Deletes the mask when the widget owns it, unless it is keep; the mask is then null.
    void ReleaseMask(const CImage8* keep);

    CImage8* mMask = nullptr;
    fCImageList8* mImageList = nullptr;
    int32_t mImageIndex = 0;
    int32_t mStretchImageOnSet = 0;
};
