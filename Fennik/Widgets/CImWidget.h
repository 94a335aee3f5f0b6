#pragma once

#include <cstdint>

#include "Fennik/Images/CImage.h"
#include "Fennik/Images/fCImageList.h"
#include "Fennik/Widgets/CCoWidget.h"

constexpr uint32_t kImWidgetTypeID = FourCC("imwg");

// The image widget: shows a 32-bit image of its own, or one entry of an image list.
// An image or list that a resource pool or a list holds (its pooled mark is set)
// is never deleted by the widget; every other one belongs to it.
class CImWidget : public CCoWidget
{
public:
    CImWidget() { mType = kImWidgetTypeID; }
    ~CImWidget() override;

    uint32_t TypeID() const override { return kImWidgetTypeID; }
    using CWidget::SetSize;
    error SetSize(const fCPoint& size, int32_t update) override { return SetSize(size.x, size.y, update); }

    CImage* Image() const { return mImage; }
    // The list entry last shown; 0 without a list.
    int32_t ImageIndex() const { return mImageList ? mImageIndex : 0; }
    fCImageList* ImageList() const { return mImageList; }
    // When set, a new image is scaled to the widget's size.
    int32_t StretchImageOnSet() const { return mStretchImageOnSet; }
    void SetStretchImageOnSet(int32_t flag) { mStretchImageOnSet = flag; }
    // Whether the image is held in its run-length form; 0 without an image.
    int32_t Compressed() const { return mImage && mImage->IsCompressed(); }

protected:
    CImage* mImage = nullptr;
    fCImageList* mImageList = nullptr;
    int32_t mImageIndex = 0;
    int32_t mStretchImageOnSet = 0;
};
