/*
 * Checks how a stored tablet sample becomes a pressure: SetSample keeps it, GetSample reads it
 * back through the pressure curve. The curve's strength and level and the eraser flag are
 * process-wide, so each test holds a CurveScope that puts them back when it ends.
 */
#include <gtest/gtest.h>

#include "Fennik/TabletIO/CTabletState.h"
#include "Fennik/TabletIO/PressureCurve.h"

namespace {

// Puts the process-wide curve back at the end of a test.
struct CurveScope
{
    ~CurveScope()
    {
        // PressureCurveTest expects both values to start at 0.5, so a value left over here would
        // fail it in the same process.
        gPressureCurveStrength = 0.5f;
        gPressureCurveLevel = 0.5f;
        gEraserInProximity = 0;
    }
};

} // namespace

TEST(CTabletState, WithoutATabletValueTheCurveGivesThePressure)
{
    CurveScope scope;
    CTabletState state;
    CTabletSample out;
    // Set beforehand, so the 0 below shows that GetSample overwrites the field.
    out.word = 7;
    EXPECT_EQ(state.GetSample(out), 1);
    EXPECT_EQ(out.pressure, 0.5f);
    EXPECT_EQ(out.word, 0);
    EXPECT_EQ(out.tiltFactor, 1.0f);

    // A plain mouse sample clears the eraser flag.
    gEraserInProximity = 1;
    CTabletSample mouse;
    mouse.x = 300.0f;
    mouse.y = 200.0f;
    state.SetSample(mouse);
    // The level changes after SetSample, so reading 0.25 shows the curve is applied in GetSample.
    SetPressureCurveLevel(0.25f);
    EXPECT_EQ(state.GetSample(out), 1);
    EXPECT_EQ(out.x, 300.0f);
    EXPECT_EQ(out.pressure, 0.25f);
    EXPECT_EQ(gEraserInProximity, 0);
}

TEST(CTabletState, PenPressureThroughTheCurve)
{
    CurveScope scope;
    const struct
    {
        float strength, level, pressure, expected;
    } cases[] = {
        {0.5f, 0.25f, 0.8f, 0.8f * (1.5f * 0.25f + 0.25f)}, // 0.5
        {0.5f, 0.75f, 0.8f, 1.0f},                          // 1.2 held to 1
        {0.5f, 0.5f, 0.8f, 0.8f * 2.0f * 0.5f},             // the curve leaves it as it is
        {0.5f, 0.0f, 0.8f, 0.8f * 0.25f},
        {0.5f, 0.5f, -0.3f, 0.0f},
        // Strength 0.25: c = L / (2(1 - L) + 1); L = 0.5 gives 0.25.
        {0.25f, 0.5f, 0.8f, 0.8f * (1.5f * 0.25f + 0.25f)},
    };
    // First row: 1.5 * 0.25 + 0.25 = 0.625, and 0.8 * 0.625 = 0.5.
    for (const auto& c : cases) {
        gPressureCurveStrength = c.strength;
        gPressureCurveLevel = c.level;
        CTabletState state;
        CTabletSample pen;
        pen.x = 1.5f;
        pen.pressure = c.pressure;
        pen.tiltFactor = 0.5f;
        pen.tiltDirection = 1.0f;
        pen.word = 9;
        state.SetSample(pen);
        CTabletSample out;
        // A sample with its own pressure answers 0, even a negative one; without it the answer is
        // 1.
        EXPECT_EQ(state.GetSample(out), 0);
        EXPECT_FLOAT_EQ(out.pressure, c.expected) << c.strength << " " << c.level << " " << c.pressure;
        EXPECT_EQ(out.x, 1.5f);
        EXPECT_EQ(out.tiltFactor, 0.5f);
        EXPECT_EQ(out.tiltDirection, 1.0f);
        EXPECT_EQ(out.word, 0);
    }
    EXPECT_EQ(QueryTabletDriverVersion(), 0);
}
