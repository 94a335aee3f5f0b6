#pragma once

#include <cstdint>

#include "Fennik/Core/fCRect.h"

// A widget's layout parameters: its position and size, each in pixels or relative
// to the parent, with the anchoring and centring modes. CWidget::RecalcLayout turns
// them and the parent's size into the widget rectangle. Flags are 1 when set.
struct WidgetLayoutInfo
{
    float x = 0;              // left edge: pixels, or a fraction of the parent's width
    float y = 0;              // top edge, likewise with the parent's height
    int32_t xRelative = 0;    // x is a fraction of the parent's width
    int32_t yRelative = 0;    // y is a fraction of the parent's height
    int32_t xFromFarEdge = 0; // x is measured leftward from the parent's right edge
    int32_t yFromFarEdge = 0; // y is measured upward from the parent's bottom edge
    float width = 0;          // pixels, a fraction of the parent's width, or the inset
    float height = 0;
    int32_t widthRelative = 0;  // width is a fraction of the parent's width
    int32_t heightRelative = 0; // height is a fraction of the parent's height
    int32_t widthInset = 0;     // width is the parent's width less the width field; beats relative
    int32_t heightInset = 0;
    int32_t xAtRightEdge = 0;  // the computed x is where the right edge goes
    int32_t yAtBottomEdge = 0; // the computed y is where the bottom edge goes
    int32_t xCentred = 0;      // centred horizontally; the x fields are ignored
    int32_t yCentred = 0;      // centred vertically; the y fields are ignored

    // Whether any mode besides plain pixels is set: a root widget is then left where it is.
    bool HasAnyMode() const
    {
        return xRelative | yRelative | xFromFarEdge | yFromFarEdge | widthRelative | heightRelative |
               widthInset | heightInset | xAtRightEdge | yAtBottomEdge | xCentred | yCentred;
    }
};

// The rectangle the layout gives a widget inside a parent of width × height, as
// CWidget::RecalcLayout computes it before keeping a widget inside its parent.
fCRect LayoutRectIn(const WidgetLayoutInfo& info, int32_t width, int32_t height);
