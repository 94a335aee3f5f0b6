#pragma once

#include <cstdint>

// The pressure that marks a sample without a tablet value (a plain mouse event).
constexpr float kNoTabletPressure = -1000.0f;

// One pointer sample: the position (window content coordinates for a pen, global
// coordinates for a plain mouse event), the pen's pressure 0..1 (kNoTabletPressure
// without a pen), its tilt factor (1 for an upright pen, 0 at full tilt), its tilt
// direction in turns (offset by a quarter turn) and a word the events leave 0.
struct CTabletSample
{
    float x = 0.0f;
    float y = 0.0f;
    float pressure = kNoTabletPressure;
    float tiltFactor = 1.0f;
    float tiltDirection = 0.0f;
    int32_t word = 0;
};
