#pragma once

#include <cstdint>

#include "Fennik/Widgets/CImWidget.h"

constexpr uint32_t kStaticWidgetTypeID = FourCC("stwg");

// The static widget: an image widget that freezes the window's picture under its
// own area. CaptureBackground redraws that area of the window root; while it runs,
// the widget's Render copies what has been composed behind it into its image. From
// then on it shows the image by an opaque copy. Before the first capture it draws
// nothing. Made by code only; it reads its data, if any, as an image widget.
class CStaticWidget : public CImWidget
{
public:
    CStaticWidget() { mType = kStaticWidgetTypeID; }
    ~CStaticWidget() override = default;

    uint32_t TypeID() const override { return kStaticWidgetTypeID; }
    error Render(const fCRect& rect, CImage* image, int32_t opacity) override;

    // Captures the window's picture under the widget into its image; 0 without a
    // parent or window root (nothing captured).
    error CaptureBackground();

    int32_t IsCaptured() const { return mCaptured; }
    int32_t IsCapturing() const { return mCapturing; }

protected:
    int32_t mCaptured = 0;
    int32_t mCapturing = 0;
};
