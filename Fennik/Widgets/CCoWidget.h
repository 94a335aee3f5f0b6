#pragma once

#include <cstdint>

#include "Fennik/Core/CPixel.h"
#include "Fennik/Widgets/CWidget.h"

constexpr uint32_t kCoWidgetTypeID = FourCC("cowg");

// The colour widget: a widget that fills its rectangle with a colour, the base of
// the image, mask, frame, shadow and table widgets.
class CCoWidget : public CWidget
{
public:
    CCoWidget() { mType = kCoWidgetTypeID; }
    ~CCoWidget() override = default;

    uint32_t TypeID() const override { return kCoWidgetTypeID; }
    CPixel GetColour() const { return mColour; }
    // 0 fills or composites over; 1-27 mix through that blend mode.
    int32_t GetBlendMode() const { return mBlendMode; }

protected:
    CPixel mColour{0xFFFFFFFF};
    int32_t mBlendMode = 0;
};
