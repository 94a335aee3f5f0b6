#pragma once

#include <cstdint>

// The framework's wheel units, made from the platform's wheel events in one place.
//
// A unit is a third of a pixel of pan, and a delta keeps the platform's sign:
// positive when the wheel turns away from the user or to the left, negative towards
// the user or to the right (as the framework's widgets read it: a table scrolls on
// down for a negative delta). One notch of a mouse wheel is kWheelUnitsPerNotch
// units, about three lines of 20 pixels, as other programs on the desktop scroll;
// pixel deltas from touchpads pan by exactly their pixels.
namespace platform {

constexpr int32_t kWheelUnitsPerNotch = 180;
// The platform's angle of one notch, in eighths of a degree.
constexpr int32_t kWheelAnglePerNotch = 120;

struct WheelUnits
{
    int32_t x = 0;
    int32_t y = 0;
};

// The units of one wheel event: its pixel delta when it has one, else its angle
// delta, each positive away from the user and to the left.
WheelUnits WheelUnitsOf(int32_t angleX, int32_t angleY, int32_t pixelX, int32_t pixelY);

} // namespace platform
