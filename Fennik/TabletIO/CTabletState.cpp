/*
 * Turns the last pointer sample into one whose pressure has passed the user's curve, and answers
 * small questions about the pointer input.
 */
#include "Fennik/TabletIO/CTabletState.h"

#include "Fennik/TabletIO/PressureCurve.h"
#include "platform/Input.h"

constinit int32_t gEraserInProximity = 0;

float CTabletState::CurveValue()
{
    const float s = gPressureCurveStrength;
    const float level = gPressureCurveLevel;
    // At strength 0.5 the first factor is 0 and the result is level itself; strength 0.25 with
    // level 0.5 gives 0.5 / (2 × 0.5 + 1) = 0.25.
    return level / ((1.0f / s - 2.0f) * (1.0f - level) + 1.0f);
}

int32_t CTabletState::GetSample(CTabletSample& out) const
{
    const float c = CurveValue();
    out.word = 0;
    out.x = mSample.x;
    out.y = mSample.y;
    out.tiltFactor = mSample.tiltFactor;
    out.tiltDirection = mSample.tiltDirection;
    if (mSample.pressure == kNoTabletPressure) {
        gEraserInProximity = 0;
        out.word = mSample.word;
        out.pressure = c;
        return 1;
    }
    const float p = mSample.pressure;
    float q;
    // Both branches scale by 1 at c = 0.5, so pressure does not jump there. Only the upper one
    // needs the cap: c = 0.75 multiplies by 1.5.
    if (c < 0.5f) {
        q = p * (1.5f * c + 0.25f);
    } else {
        q = p * 2.0f * c;
        if (q >= 1.0f)
            q = 1.0f;
    }
    // Not-a-number pressure from a broken device counts as none.
    if (!(q > 0.0f))
        q = 0.0f;
    out.pressure = q;
    return 0;
}

void FlushMouseEvents()
{
    platform::FlushPointerEvents();
}

int32_t IsLeftButtonDown()
{
    return (platform::CurrentButtons() & platform::kButtonPrimary) &&
                   !(platform::CurrentModifiers() & platform::kModifierControl)
               ? 1
               : 0;
}

int32_t QueryTabletDriverVersion()
{
    return 0;
}
