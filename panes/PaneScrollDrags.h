#pragma once

#include <cstdint>
#include <functional>

#include "Fennik/Core/fCPoint.h"

class CWidget;

// The two scroll drags of the panes with a scrolled list (the layer stack, the
// swatch palette and the stencil picker), written once. Each holds the pointer
// until its button is released, the dragged widget modal meanwhile, and calls
// placeList with the list's new top (0 or negative) only when it changes; the
// pane's root is invalidated after each move.
namespace PaneScroll {

// The thumb, grabbed at point (in the thumb), follows the pointer in its track (its
// parent) within 5 pixels of either end; the list's top follows the thumb's.
void DragThumb(CWidget* thumb, const fCPoint& point, int32_t viewHeight, int32_t listHeight, CWidget* root,
               const std::function<void(int32_t)>& placeList);
// The list, taller than its view, follows the pointer while the secondary button is
// down, its top within viewHeight - its height .. 0. Nothing for a list that fits.
void DragList(CWidget* list, int32_t viewHeight, CWidget* root,
              const std::function<void(int32_t)>& placeList);

} // namespace PaneScroll
