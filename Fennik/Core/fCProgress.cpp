/*
 * Turns progress counts into throttled messages to the application object. Count reports become a
 * fraction and pass through the float SetProgress, which tests cancellation, show delay and update
 * interval in that order. mFraction holds both progress and the cancelled mark.
 */
#include "Fennik/Core/fCProgress.h"

#include "Fennik/Core/fCAppServices.h"
#include "Fennik/Core/fCPoint.h"

fCProgress::fCProgress(int32_t total, const fCString& name, int32_t quiet) : mQuiet(quiet), mTotal(total)
{
    mName.Assign(name); // a name that cannot be copied stays empty
    if (Send(eProgressBegin, 0))
        mFraction = kCancelled;
}

fCProgress::~fCProgress()
{
    if (Send(eProgressEnd, 0))
        mFraction = kCancelled;
}

int32_t fCProgress::Send(MessageID id, int64_t arg)
{
    // Without an application object nobody listens.
    return gApp ? gApp->SendMessage(id, this, arg) : 0;
}

error fCProgress::SetProgress(float fraction)
{
    if (IsCancelled())
        return kErrCancelled;
    uint32_t elapsed = mTimer.GetElapsed();
    // No update goes out while mWaiting is set, so the timer still counts from construction. At
    // 200 ms this call sends the show message and, as 200 exceeds 50, can send an update too.
    if (mWaiting && elapsed >= mShowDelay) {
        mWaiting = 0;
        if (int32_t answer = Send(eProgressShow, 0)) {
            mFraction = kCancelled;
            return answer;
        }
    }
    if (mFraction >= 1.0f) {
        mFraction = 1.0f;
        return kNoErr;
    }
    mFraction = fraction > 0.0f ? (fraction < 1.0f ? fraction : 1.0f) : 0.0f; // NaN gives 0
    if (mWaiting || elapsed <= mUpdateInterval)
        return kNoErr;
    // A fraction of 0.5 gives 8388607.5, sent as 8388608.
    if (int32_t answer = Send(eProgressUpdate, RoundHalfAway(mFraction * 16777215.0f)))
        return answer;
    mTimer.Reset();
    return kNoErr;
}

float fCProgress::CountFraction() const
{
    return mTotal > 0 ? float(mCurrent) / float(mTotal) : 0.0f;
}

error fCProgress::SetProgress(int32_t current, int32_t total)
{
    if (total != -1)
        mTotal = total;
    mCurrent = current;
    return SetProgress(CountFraction());
}

error fCProgress::Advance(int32_t n)
{
    // Summed in 64 bits so that a count past either end of the 32-bit range clamps instead of
    // overflowing.
    int64_t current = int64_t(mCurrent) + n;
    mCurrent = current > INT32_MAX ? INT32_MAX : current < INT32_MIN ? INT32_MIN : int32_t(current);
    return SetProgress(CountFraction());
}

void fCProgress::Reset(int32_t total)
{
    // The timer and mWaiting are left alone, so an operation already shown does not wait out the
    // show delay again.
    mTotal = total;
    mCurrent = 0;
    mFraction = 0.0f;
}
