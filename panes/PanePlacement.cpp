/*
 * Brings a box back inside an area by clamping each axis on its own. The widget form clamps
 * against its parent's size and sets a position only when the corner changes.
 */
#include "panes/PanePlacement.h"

#include <algorithm>

#include "Fennik/Widgets/CWidget.h"

namespace PanePlacement {

namespace {

// In an area 0..100, a box of 30 at 90 moves to 70; one of 120 gets -20 first, then 0.
int32_t KeepAxisInside(int32_t start, int32_t length, int32_t areaStart, int32_t areaEnd)
{
    // The far edge first, so a box longer than the area ends up at its start.
    start = std::min(start, areaEnd - length);
    return std::max(start, areaStart);
}

} // namespace

fCPoint KeepInside(fCPoint topLeft, fCPoint size, const fCRect& area)
{
    return {KeepAxisInside(topLeft.x, size.x, area.left, area.right),
            KeepAxisInside(topLeft.y, size.y, area.top, area.bottom)};
}

bool KeepWidgetInside(CWidget* widget, int32_t update)
{
    CWidget* parent = widget ? widget->GetParent() : nullptr;
    if (!parent)
        return false;
    const fCRect& r = widget->GetRect();
    const fCPoint at =
        KeepInside(fCPoint(r.left, r.top), r.Size(), fCRect(0, 0, parent->Width(), parent->Height()));
    if (at.x == r.left && at.y == r.top)
        return false;
    widget->SetPosition(at, update);
    return true;
}

} // namespace PanePlacement
