#pragma once

#include <cstdint>

#include "Fennik/Core/fTypes.h"

class CImage;

// The blurred picture of the window that the full-window panes (the about box, the
// new-painting dialog, the paper controls) lay behind their panels: the window's
// picture reduced to half its width and a third of its height with smoothing (an area
// average), blurred with a radius of kBackdropBlurRadius along rows and columns, then
// scaled up over the whole of the target without smoothing (bilinear). One
// implementation for every such pane.
constexpr float kBackdropBlurRadius = 40.0f;

// Draws the blurred picture of window (the window root's backing image) into target
// (the pane's root image, usually the window's size). The reduction goes to an image
// of its own, so the window's picture is never written. 0; kErrBadParam for a missing
// or empty image or an image that is not 32 bits; kErrOutOfMemory when the reduction
// cannot be made; a scaling error as answered. Nothing is drawn on failure.
error DrawBlurredBackdrop(CImage* target, CImage* window);
