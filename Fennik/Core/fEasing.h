#pragma once

#include <cstdint>

// Easing curves of the animated values, on a position t from 0 to 1, all in
// single precision:
//   1 smoothstep, 2 overshoot (shape is its strength), 3 bias, 4 gain,
//   any other mode leaves t unchanged.
// For bias and gain, a = 1 / shape - 2.
enum : int32_t
{
    kEaseLinear = 0,
    kEaseSmooth = 1,
    kEaseOvershoot = 2,
    kEaseBias = 3,
    kEaseGain = 4
};

constexpr float kDefaultEaseShape = 0.75f;

float SmoothStep(float t);

// Rises to 1 + 0.1 p at t = 0.8, dips to 1 - 0.05 p at t = 0.92 and rests at
// exactly 1 at t = 1.
float OvershootCurve(float t, float p);

float EaseTime(int32_t mode, float shape, float t);
