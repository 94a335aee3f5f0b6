/*
 * Checks the curve's starting values and that SetPressureCurveLevel holds levels to 0..1, stores
 * NaN as 0 and leaves the strength alone.
 */
#include "Fennik/TabletIO/PressureCurve.h"

#include <cmath>
#include <gtest/gtest.h>

TEST(PressureCurve, StartsAtHalfAndClampsTheLevel)
{
    EXPECT_EQ(gPressureCurveStrength, 0.5f);
    EXPECT_EQ(gPressureCurveLevel, 0.5f);
    const struct
    {
        float in, stored;
    } cases[] = {{0.25f, 0.25f}, {0.0f, 0.0f}, {-3.0f, 0.0f},   {1.0f, 1.0f},
                 {7.5f, 1.0f},   {NAN, 0.0f},  {INFINITY, 1.0f}};
    for (const auto& c : cases) {
        SetPressureCurveLevel(c.in);
        EXPECT_EQ(gPressureCurveLevel, c.stored) << c.in;
    }
    EXPECT_EQ(gPressureCurveStrength, 0.5f);
    // The last case left the level at 1.
    SetPressureCurveLevel(0.5f);
}
