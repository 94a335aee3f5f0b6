#pragma once

#include "Fennik/Core/fCPoint.h"

// A phased pointer gesture (a trackpad's pinch, turn or pan) as a window delivers it
// to its root as a captured event, whose data points at one: all relative to the
// gesture's start.
struct sViewGesture
{
    float scale = 1.0f;
    // In turns, counterclockwise on the screen positive.
    float rotation = 0.0f;
    // In pixels.
    fCRPoint translation{0.0f, 0.0f};
};

// The phases of a view gesture: any other value is a change.
enum : int32_t
{
    kGestureBegin = 0,
    kGestureChange = 1,
    kGestureEnd = 2,
};
