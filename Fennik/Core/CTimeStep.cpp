#include "Fennik/Core/CTimeStep.h"

#include <cmath>

CTimeStep::CTimeStep(float start, float target, float period, float rate, int32_t running)
    : mPeriod(period), mRate(rate), mCurrent(start), mTarget(target), mRunning(running), mStartValue(start)
{
    if (running)
        mTimer.Reset();
}

float CTimeStep::Evaluate()
{
    if (mCurrent == mTarget) {
        mRunning = 0;
        return mCurrent;
    }
    // A period that is not positive would divide by zero: the step is over at once.
    if (!(mPeriod > 0.0f)) {
        mCurrent = mTarget;
        mRunning = 0;
        return mTarget;
    }

    float elapsed = float(mTimer.GetElapsed());
    if (mMode == kEaseOvershoot)
        elapsed *= 0.8f; // the overshoot needs a quarter more time to settle

    float step = mCurrent < mTarget ? std::fabs(mRate) : -std::fabs(mRate);
    float steps = std::trunc(elapsed / mPeriod);
    float value = mStartValue + step * steps;
    mCurrent = value;

    if ((step >= 0.0f && value >= mTarget) || (step < 0.0f && value <= mTarget)) {
        mCurrent = mTarget;
        mRunning = 0;
        return mTarget;
    }
    if (mMode >= kEaseSmooth && mMode <= kEaseGain) {
        float range = mTarget - mStartValue;
        float t = (value - mStartValue) / range;
        return mStartValue + range * EaseTime(mMode, mShape, t);
    }
    return value;
}

void CTimeStep::Start(float from, float to, float duration, float interval)
{
    mStartValue = from;
    mCurrent = from;
    mTarget = to;
    mPeriod = interval;
    // A duration that is not positive finishes at the first Evaluate.
    mRate = duration > 0.0f ? interval * (to - from) / duration : to - from;
    if (!(duration > 0.0f))
        mPeriod = 0.0f;
    mMode = kEaseSmooth;
    mRunning = 1;
    mTimer.Reset();
}

void CTimeStep::Hold(float value)
{
    mStartValue = value;
    mCurrent = value;
    mTarget = value;
    mRunning = 1;
    mTimer.Reset();
}
