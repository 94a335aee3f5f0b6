#pragma once

#include <cstdint>

#include "Fennik/Core/CTimer.h"
#include "Fennik/Core/fCResourceObject.h"
#include "Fennik/Core/fEasing.h"

// A value that walks from its current value toward a target by a fixed amount
// per period, optionally eased. Owners read mCurrent while mRunning is 0 and
// call Evaluate while it is not; to restart a run they set the fields they need
// and reset mTimer.
class CTimeStep : public fCResourceObject
{
public:
    // A period that is not positive makes the first Evaluate finish the run.
    CTimeStep(float start, float target, float period, float rate, int32_t running);

    // The value for now. Stores the linear value reached in mCurrent and clears
    // mRunning once the target is reached; only the returned value is eased.
    float Evaluate();

    // A stepped, smoothstep-shaped run from from to to: duration milliseconds in
    // steps of interval, starting now.
    void Start(float from, float to, float duration, float interval);
    // Stops at value: current, start and target all value, the clock restarted.
    void Hold(float value);
    // What the owner shows: the eased value while running, else mCurrent.
    float Value() { return mRunning ? Evaluate() : mCurrent; }

    float mPeriod;  // milliseconds per step
    float mRate;    // amount per step; its sign is ignored
    float mCurrent; // the linear value reached so far
    float mTarget;
    int32_t mRunning; // non-zero while the value still moves
    float mStartValue;
    CTimer mTimer; // the start time
    int32_t mMode = kEaseSmooth;
    float mShape = kDefaultEaseShape;
};
