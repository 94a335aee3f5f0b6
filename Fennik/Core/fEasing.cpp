/*
 * Maps a position to an eased one with stateless formulas. EaseTime picks the curve by mode, and
 * the overshoot curve is three smoothstep pieces joined end to end.
 */
#include "Fennik/Core/fEasing.h"

float SmoothStep(float t)
{
    return t * t * (3.0f - 2.0f * t);
}

float OvershootCurve(float t, float p)
{
    float peak = 1.0f + 0.1f * p;
    float settle = 1.0f - 0.05f * p;
    if (t < 0.8f)
        return peak * SmoothStep(t / 0.8f);
    if (t < 0.92f)
        return peak + (settle - peak) * SmoothStep((t - 0.8f) / 0.12f);
    // 0.07999998 is 1 - 0.92 in single precision, so t = 1 lands on exactly 1.
    return settle + (1.0f - settle) * SmoothStep((t - 0.92f) / 0.07999998f);
}

float EaseTime(int32_t mode, float shape, float t)
{
    switch (mode) {
    case kEaseSmooth:
        return SmoothStep(t);
    case kEaseOvershoot:
        return OvershootCurve(t, shape);
    case kEaseBias: {
        // Shape 0.5 makes a zero and leaves t unchanged; the default 0.75 gives a = -2/3, so t =
        // 0.5 becomes 0.5 / (2/3) = 0.75.
        float a = 1.0f / shape - 2.0f;
        return t / (a * (1.0f - t) + 1.0f);
    }
    case kEaseGain: {
        float a = 1.0f / shape - 2.0f;
        float u = a * (1.0f - 2.0f * t);
        if (t < 0.5f)
            return t / (u + 1.0f);
        return (u - t) / (u - 1.0f);
    }
    default:
        return t;
    }
}
