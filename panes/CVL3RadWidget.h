#pragma once

#include <cstdint>

#include "Fennik/Core/CPixel.h"
#include "Fennik/Core/fCPoint.h"
#include "panes/CDiscImageWidget.h"

// The radial selector's disc: an image widget cut into count equal segments, segment
// k covering turns k / count to (k + 1) / count clockwise from the top. The selected
// segment has the selection colour and a dot (the marker) on the radius through its
// middle, inset pixels inside the rim; the other segments have the widget's own
// colour; dividers separate the segments; the highlighted segment (-1: none) has the
// highlight colour multiplied over it in proportion to the colour's alpha. The
// image is drawn again (BuildImage) before it is next shown after any change, and at
// once when the widget gets a new size.
class CVL3RadWidget : public CDiscImageWidget
{
public:
    CVL3RadWidget() = default;

    // truncate(turn × count): count itself for a point exactly at the full turn.
    int32_t SegmentAtPoint(const fCPoint& point) const;
    // The index limited to 0..count − 1.
    error SetSelection(int32_t index, int32_t redraw);
    // SetSelection of truncate(count × fraction), redrawn.
    error SetSelectionFraction(float fraction);
    // SetSelection of SegmentAtPoint; the segment before limiting.
    int32_t SetSelectionFromPoint(const fCPoint& point, int32_t redraw);
    // The index limited to -1..count − 1.
    error SetHighlight(int32_t index, int32_t redraw);
    // kErrBadParam unless 2 ≤ count ≤ 999; the selection is limited to the new count.
    error SetSegmentCount(int32_t count, int32_t redraw);
    // kErrBadParam unless 1 ≤ size < 1000.
    error SetMarkerSize(float size, int32_t redraw);
    // kErrBadParam unless -1000 ≤ inset < 1000.
    error SetMarkerInset(float inset, int32_t redraw);
    error SetSelectionColour(const CPixel* colour, int32_t redraw);
    error SetDividerColour(const CPixel* colour, int32_t redraw);
    error SetHighlightColour(const CPixel* colour, int32_t redraw);
    error SetMarkerColour(const CPixel* colour, int32_t redraw);

    // Draws the disc into the widget's image: 0 without an image, kErrOutOfMemory
    // when it has no pixels.
    error BuildImage() override;

    int32_t GetSelection() const { return mSelection; }
    int32_t GetSegmentCount() const { return mCount; }
    int32_t GetHighlight() const { return mHighlight; }
    CPixel GetSelectionColour() const { return mSelectionColour; }
    CPixel GetDividerColour() const { return mDividerColour; }
    CPixel GetHighlightColour() const { return mHighlightColour; }
    CPixel GetMarkerColour() const { return mMarkerColour; }
    float GetMarkerSize() const { return mMarkerSize; }
    float GetMarkerInset() const { return mMarkerInset; }
    // The marker's centre relative to the image's centre (W / 2, H / 2), positive
    // left and up, as BuildImage places it.
    void MarkerCentre(float& dx, float& dy) const;

    static constexpr int32_t kMinSegments = 2;
    static constexpr int32_t kMaxSegments = 999;

private:
    int32_t mSelection = 0;
    int32_t mCount = 5;
    int32_t mHighlight = -1;
    CPixel mSelectionColour{0xFFDDDDDDu};
    CPixel mDividerColour{0xFF999999u};
    CPixel mHighlightColour{0xFFA9C240u};
    CPixel mMarkerColour{0xFF808080u};
    float mMarkerSize = 3.0f;
    float mMarkerInset = 4.0f;
};
