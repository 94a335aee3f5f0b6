#pragma once

#include <cstdint>

#include "Fennik/Core/fCPoint.h"
#include "Fennik/Widgets/CImWidget.h"

constexpr uint32_t kSubPixImWidgetTypeID = FourCC("sbwg");

// An image widget placed at fractional positions: it sits at the whole-pixel part
// (rounded down) of its position and shows its source shifted right and down by the
// fraction, mixed bilinearly in 1/256 steps, so that a slowly moving picture glides.
// It is one pixel wider and higher than its source; sizes given to it are the
// source's. Every position change, even within one pixel, redraws the picture.
class CSubPixImWidget : public CImWidget
{
public:
    CSubPixImWidget() { mType = kSubPixImWidgetTypeID; }
    ~CSubPixImWidget() override;

    uint32_t TypeID() const override { return kSubPixImWidgetTypeID; }
    // The source's size: the widget becomes one pixel wider and higher.
    using CImWidget::SetSize;
    error SetSize(int32_t width, int32_t height, int32_t update) override;
    using CWidget::SetPosition;
    error SetPosition(int32_t x, int32_t y, int32_t update) override;
    error SetXPosition(int32_t x, int32_t update) override;
    error SetYPosition(int32_t y, int32_t update) override;
    using CWidget::OffsetPosition;
    // Always updates the window, whatever update says.
    error OffsetPosition(int32_t dx, int32_t dy, int32_t update) override;
    // Makes the image at the widget's size and renders the shifted picture into it.
    error OnSize() override;

    // Takes the image as the source (scaled to the widget's size with the stretch
    // flag); 6 for no image. Setting the current source again keeps it.
    error SetImage(CImage* image, int32_t sizeToImage, int32_t update) override;
    // The widget one pixel larger than the source each way; 0 without a source.
    error SizeToImage(int32_t update) override;
    // The shifted picture of the source, into the widget's image.
    error RenderShifted();

    error SetSubPixelPosition(float x, float y, int32_t update);
    error SetSubPixelPosition(const fCRPoint& point, int32_t update);
    error SetSubPixelX(float x, int32_t update);
    error SetSubPixelY(float y, int32_t update);
    error OffsetSubPixelPosition(float dx, float dy);
    error OffsetSubPixelPosition(const fCRPoint& offset, int32_t update);

    float GetSubPixelX() const { return mX; }
    float GetSubPixelY() const { return mY; }
    CImage* GetSourceImage() const { return mSource; }

private:
    void ReleaseSource(const CImage* keep);

    float mX = 0.0f;
    float mY = 0.0f;
    CImage* mSource = nullptr;
};
