#pragma once

#include <cstdint>

#include "Fennik/Core/CTimer.h"
#include "Fennik/Core/fCResourceObject.h"
#include "Fennik/Core/fEasing.h"

// How a time track repeats.
enum : int32_t
{
    kTrackOnce = 0,
    kTrackRepeat = 1,      // saw tooth
    kTrackBackAndForth = 2 // out in one period, back in the next
};

// A value that runs from a start to an end over a period: once, repeating or
// back and forth, optionally quantised and eased. Only a single run ends by
// itself, clearing mRunning.
class CTimeTrack : public fCResourceObject
{
public:
    // A period that is not positive makes the first Evaluate finish the run.
    CTimeTrack(float start, float end, float period, float steps, int32_t repeat, int32_t running);

    float Evaluate();

    float mStart;
    float mEnd;
    float mPeriod; // milliseconds for one run from start to end
    float mSteps;  // when above 0, the run moves in this many equal steps
    int32_t mRepeat;
    int32_t mRunning; // non-zero while a single run is still going
    CTimer mTimer;
    int32_t mMode = kEaseSmooth;
    float mShape = kDefaultEaseShape;
};
