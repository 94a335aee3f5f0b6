/*
 * Computes the value of a track from the time since its timer was reset. Evaluate turns elapsed
 * time into a fraction, cuts it into steps, eases it and scales it to the range. No position is
 * stored between calls, so skipped calls do not shift the result.
 */
#include "Fennik/Core/CTimeTrack.h"

#include <cmath>

CTimeTrack::CTimeTrack(float start, float end, float period, float steps, int32_t repeat, int32_t running)
    : mStart(start), mEnd(end), mPeriod(period), mSteps(steps), mRepeat(repeat), mRunning(running)
{
    if (running)
        mTimer.Reset();
}

float CTimeTrack::Evaluate()
{
    float elapsed = float(mTimer.GetElapsed());
    // Slows a single overshoot run, so it lasts 1.25 periods.
    if (mMode == kEaseOvershoot && mRepeat == kTrackOnce)
        elapsed *= 0.8f;

    float range = mEnd - mStart;
    if (range == 0.0f)
        return mEnd;
    // A period that is not positive would divide by zero: the run is over at once.
    if (!(mPeriod > 0.0f)) {
        if (mRepeat == kTrackOnce)
            mRunning = 0;
        return mEnd;
    }

    float t;
    bool goingBack = false;
    switch (mRepeat) {
    case kTrackRepeat: {
        float p = elapsed / mPeriod;
        t = p - std::trunc(p);
        break;
    }
    case kTrackBackAndForth: {
        // With a period of 100 ms, 150 ms gives f = 0.75, hence t = 0.5 on the way back.
        float p = elapsed * 0.5f / mPeriod;
        float f = p - std::trunc(p);
        if (f > 0.5f) {
            goingBack = true;
            t = 1.0f - (f - 0.5f) * 2.0f;
        } else {
            t = 2.0f * f;
        }
        break;
    }
    case kTrackOnce:
        t = elapsed / mPeriod;
        if (t >= 0.9999f) {
            mRunning = 0;
            return mEnd;
        }
        break;
    default:
        t = 0.0f;
        break;
    }

    // Steps are cut before easing: with 4 steps, t = 0.6 becomes 0.5.
    if (mSteps > 0.0f)
        t = std::trunc(t * mSteps) / mSteps;

    // The way back is the mirror image in time of the way out.
    if (goingBack)
        t = 1.0f - EaseTime(mMode, mShape, 1.0f - t);
    else
        t = EaseTime(mMode, mShape, t);

    float value = mStart + range * t;
    // An overshoot may pass mEnd before it settles, so only the time test above ends it.
    if (mRepeat != kTrackOnce || mMode == kEaseOvershoot)
        return value;
    if ((range > 0.0f && value >= mEnd) || (range < 0.0f && value <= mEnd)) {
        mRunning = 0;
        return mEnd;
    }
    return value;
}
