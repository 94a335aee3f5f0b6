#pragma once

#include <cstdint>

#include "Fennik/Images/CImage.h"
#include "Fennik/Images/fCImageList.h"
#include "Fennik/Widgets/CCoWidget.h"
#include "Fennik/Widgets/ImageWidgetData.h"

constexpr uint32_t kImWidgetTypeID = FourCC("imwg");

// The image widget: shows a 32-bit image of its own, or one entry of an image list.
// An image or list that a resource pool or a list holds (its pooled mark is set)
// is never deleted by the widget; every other one belongs to it.
//
// It composites its image over what lies beneath with its opacity (or copies it
// with the opaque-blit flag), takes hits only where the image is opaque enough, and
// can cross-fade between two images. Without an image it draws as a colour widget.
class CImWidget : public CCoWidget
{
public:
    // What the picture chunks collect before the picture can be loaded.
    class CImWidgetDataHolder : public CWidgetDataHolder, public sImageChunks
    {
    };

    CImWidget() { mType = kImWidgetTypeID; }
    ~CImWidget() override;

    static CImWidget* NewFromRes(int32_t id, fCStream* stream = nullptr, CResourceIndex* index = nullptr);
    static CImWidget* NewFromResName(const fCString& name, fCStream* stream = nullptr,
                                     CResourceIndex* index = nullptr);

    uint32_t TypeID() const override { return kImWidgetTypeID; }
    using CWidget::SetSize;
    error SetSize(const fCPoint& size, int32_t update) override { return SetSize(size.x, size.y, update); }

    error Render(const fCRect& rect, CImage* image, int32_t opacity) override;
    // A hit where the image's alpha reaches the opaque threshold (every point at threshold 0).
    int32_t OpaquePixel(fCPoint& point) override;
    // Also a point enclosed by accepted pixels along its row, column or a diagonal.
    int32_t PointInShape(fCPoint& point) override;
    // The image's alpha, or 255 with the opaque-blit flag.
    error GetAlpha(CImage8* image) override;
    // A new size gives the widget an image of that size in its fill colour.
    error OnSize() override;
    // The effect rebuilds from the image's plain pixels (a compressed image is expanded
    // into a temporary copy; 5 when that fails), so shadows and glows follow the
    // image's alpha.
    error UpdateEffect(CWidgetEffectBase* effect, int32_t update) override;
    error ReadData(fCStream* stream) override;

    // Sets the widget's size to the image's.
    virtual error SizeToImage(int32_t update);
    // Makes the image the widget's (scaled to the widget's size with the stretch flag).
    // 6 for no image or one without pixels.
    virtual error SetImage(CImage* image, int32_t sizeToImage, int32_t update);
    // Replaces the list (the shown image stays unless it was an entry of a list that
    // the widget deletes); 6 for null.
    virtual error SetImageList(fCImageList* list);
    // Shows list entry index; 6 without a list or for an index outside it.
    virtual error SetImageIndex(int32_t index, int32_t sizeToImage, int32_t update);
    // Shows the next entry, after the last the first; 6 without two entries or more.
    virtual error NextImage(int32_t sizeToImage, int32_t update);
    // Every pixel of the image becomes the fill colour at alpha 255.
    virtual error FillImageWithColour();
    virtual error Compress();
    virtual error Decompress();
    // Writes the cross-fade from a to b at fraction (0 gives a, 1 gives b) into the
    // widget's image, over the smallest of the three images.
    virtual error BlendImages(CImage* a, CImage* b, float fraction, int32_t updateEffects, int32_t update);
    virtual error BlendListImages(int32_t indexA, int32_t indexB, float fraction, int32_t updateEffects,
                                  int32_t update);
    virtual error RefreshEffects(int32_t update);
    // Shows the cross-fade of list entries first and second at fraction (its share of
    // 255, halves away from zero) in an image of the widget's own, made at the
    // widget's size when it has none or shows a pooled or list-held one (a list entry
    // is never written); rebuildEffects rebuilds the effects from the new pixels.
    // Without the two entries it only updates when asked; 5 when the image cannot be made.
    virtual error ShowImageBlend(int32_t first, int32_t second, float fraction, int32_t rebuildEffects,
                                 int32_t update);

    CImage* Image() const { return mImage; }
    // The list entry last shown; 0 without a list.
    int32_t ImageIndex() const { return mImageList ? mImageIndex : 0; }
    fCImageList* ImageList() const { return mImageList; }
    // When set, a new image is scaled to the widget's size.
    int32_t StretchImageOnSet() const { return mStretchImageOnSet; }
    void SetStretchImageOnSet(int32_t flag) { mStretchImageOnSet = flag; }
    // Whether the image is held in its run-length form; 0 without an image.
    int32_t Compressed() const { return mImage && mImage->IsCompressed(); }

    // The image widget's chunks; every other tag goes to the colour widget's parser.
    error ReadDataChunk(uint32_t tag, fCMemFile* data, CWidgetDataHolder* holder);

protected:
    // The alpha of image pixel (x, y), plain or compressed; -1 outside the image.
    int32_t AlphaAt(int32_t x, int32_t y) const;
    // Deletes the image unless a pool or list holds it or it is keep.
    void ReleaseImage(const CImage* keep);

    CImage* mImage = nullptr;
    fCImageList* mImageList = nullptr;
    int32_t mImageIndex = 0;
    int32_t mStretchImageOnSet = 0;
};
