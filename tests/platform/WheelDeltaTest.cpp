#include "platform/WheelDelta.h"

#include <gtest/gtest.h>

namespace {

TEST(WheelDelta, NotchesAndPixelsBecomeWheelUnitsWithThePlatformsSign)
{
    struct Case
    {
        int32_t angleX, angleY, pixelX, pixelY;
        int32_t x, y;
    } cases[] = {
        {0, -120, 0, 0, 0, -180},               // a notch down: three lines on
        {0, 120, 0, 0, 0, 180},                 // a notch up: three lines back
        {0, -240, 0, 0, 0, -360},               // two notches at once
        {0, -15, 0, 0, 0, -23},                 // an eighth of a notch from a fine wheel
        {-120, 0, 0, 0, -180, 0},               // tilted right
        {0, -120, 0, -7, 0, -21},               // a touchpad's pixels win over its angle
        {0, 0, 4, -5, 12, -15},                 // pixels pan by themselves
        {0, 0, 0, 0, 0, 0},                     // nothing
        {0, -2147483647, 0, 0, 0, -2147483647}, // held inside the 32-bit range
    };
    for (const Case& c : cases) {
        const platform::WheelUnits units = platform::WheelUnitsOf(c.angleX, c.angleY, c.pixelX, c.pixelY);
        EXPECT_EQ(units.x, c.x) << c.angleX << " " << c.angleY << " " << c.pixelX << " " << c.pixelY;
        EXPECT_EQ(units.y, c.y) << c.angleX << " " << c.angleY << " " << c.pixelX << " " << c.pixelY;
    }
}

} // namespace
