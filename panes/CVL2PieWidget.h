#pragma once

#include <cstdint>

#include "Fennik/Core/CPixel.h"
#include "Fennik/Core/fCPoint.h"
#include "panes/CDiscImageWidget.h"

// The radial dial's disc: an image widget whose filled arc shows a value between a
// minimum and a maximum. The arc runs clockwise from the top; a gap (a fraction of
// the circle, 0.08 by default) is left empty, centred on the top, so the arc runs
// from turn gap / 2 to 1 − gap / 2. From the start to the value it has the fill
// colour, from the value to the end the widget's own colour, and the gap its gap
// colour. The image is drawn again (BuildImage) before it is next shown after any
// change, and at once when the widget gets a new size, so its shape (and the
// shadow effects built from it) is a disc from the start.
class CVL2PieWidget : public CDiscImageWidget
{
public:
    CVL2PieWidget() = default;

    // The value under a point of the widget: its turn mapped past the gap, limited to
    // the arc's ends, then onto the range.
    float ValueAtPoint(const fCPoint& point) const;
    // Stores the value limited to the range; redraw is the invalidation's update flag.
    error SetValue(float value, int32_t redraw);
    // SetValue of ValueAtPoint; the value before limiting.
    float SetValueFromPoint(const fCPoint& point, int32_t redraw);
    // kErrBadParam unless minimum < maximum (nothing changes); the value is limited
    // into the new range.
    error SetRange(float minimum, float maximum, int32_t redraw);
    // Limited to 0..1.
    error SetGap(float gap, int32_t redraw);
    error SetFillColour(const CPixel* colour, int32_t redraw);
    error SetGapColour(const CPixel* colour, int32_t redraw);

    // Draws the disc into the widget's image: 0 without an image, kErrOutOfMemory
    // when it has no pixels.
    error BuildImage() override;

    float GetValue() const { return mValue; }
    float GetGap() const { return mGap; }
    float GetMinimum() const { return mMinimum; }
    float GetMaximum() const { return mMaximum; }
    CPixel GetFillColour() const { return mFillColour; }
    CPixel GetGapColour() const { return mGapColour; }

private:
    float mValue = 0.0f;
    float mGap = 0.08f;
    CPixel mFillColour{0xFF999999u};
    CPixel mGapColour{0xFFDDDDDDu};
    float mMinimum = 0.0f;
    float mMaximum = 1.0f;
};
