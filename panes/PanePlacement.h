#pragma once

#include <cstdint>

#include "Fennik/Core/fCPoint.h"
#include "Fennik/Core/fCRect.h"

class CWidget;

// Where floating panes and popups may stand: inside the window. Panes that dock to
// an edge (those with two slide positions) keep their own rules, which let them
// tuck out of the window on purpose; every other pane, the prompts and every popup
// level are moved inside when they show and when the window is resized.
namespace PanePlacement {

// The top-left corner that keeps a box of the size inside the area, moved the
// least distance on each axis. A box wider (taller) than the area keeps its left
// (top) edge on the area's, so its title and first controls stay reachable.
fCPoint KeepInside(fCPoint topLeft, fCPoint size, const fCRect& area);

// Moves the widget, by the least distance, so that it lies inside its parent's
// area; nothing without a parent or when it already lies inside (its layout,
// centred or relative, is then left as it is). True when it moved.
bool KeepWidgetInside(CWidget* widget, int32_t update);

} // namespace PanePlacement
