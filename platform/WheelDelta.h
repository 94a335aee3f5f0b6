#pragma once

#include <cstdint>

// The framework's wheel units, made from the platform's wheel events in one place.
//
// A unit is a third of a pixel of pan (the canvas view pans by a third of the
// delta), and a delta is positive when the wheel turns towards the user or to the
// right, that is when the reader moves on down or right through the document and the
// content moves up or left. One notch of a mouse wheel is kWheelUnitsPerNotch units,
// about three lines of 20 pixels, as other programs on the desktop scroll; pixel
// deltas from touchpads pan by exactly their pixels.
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
// delta. Both platform deltas are positive away from the user and to the left (the
// direction the content then moves), so the signs turn over here.
WheelUnits WheelUnitsOf(int32_t angleX, int32_t angleY, int32_t pixelX, int32_t pixelY);

} // namespace platform
