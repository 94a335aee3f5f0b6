/*
 * Converts a wheel event's deltas by one factor per event: 3 units for a pixel, or 180 / 120 = 1.5
 * for an angle step, so that an angle of 120 gives 180.
 */
#include "platform/WheelDelta.h"

#include <cmath>
#include <limits>

namespace platform {

namespace {

constexpr int32_t kUnitsPerPixel = 3;

int32_t Units(int32_t delta, double unitsPerStep)
{
    // Rounded half away from zero, and kept inside the 32-bit range for any event.
    const double units = std::round(double(delta) * unitsPerStep);
    constexpr double kLimit = double(std::numeric_limits<int32_t>::max());
    // Limited before the cast, as converting a double outside the range of int32_t is undefined.
    return int32_t(units > kLimit ? kLimit : units < -kLimit ? -kLimit : units);
}

} // namespace

WheelUnits WheelUnitsOf(int32_t angleX, int32_t angleY, int32_t pixelX, int32_t pixelY)
{
    WheelUnits units;
    // A pixel delta on either axis makes both axes use pixels.
    if (pixelX != 0 || pixelY != 0) {
        units.x = Units(pixelX, kUnitsPerPixel);
        units.y = Units(pixelY, kUnitsPerPixel);
    } else {
        const double perAngle = double(kWheelUnitsPerNotch) / double(kWheelAnglePerNotch);
        units.x = Units(angleX, perAngle);
        units.y = Units(angleY, perAngle);
    }
    return units;
}

} // namespace platform
