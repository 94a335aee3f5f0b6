#pragma once

#include <cstdint>

#include "Fennik/Core/CTimer.h"
#include "Fennik/Core/fCBaseObject.h"
#include "Fennik/Core/fCCmdTarget.h"
#include "Fennik/Core/fCString.h"

// The messages of a progress report, sent to the application object
// (gApp->SendMessage) with the progress object as sender.
enum : MessageID
{
    eProgressBegin = 0xF1000300,  // at construction; argument 0
    eProgressShow = 0xF1000301,   // first report at least 200 ms after construction; 0
    eProgressUpdate = 0xF1000302, // the fraction as 24-bit fixed point: fraction * 16777215
    eProgressEnd = 0xF1000303     // at destruction; 0
};

// Reports how far a long operation has come, throttled so that a quick one
// shows nothing and a slow one updates at most every 50 ms, and carries the
// user's cancel back. A non-zero answer of a receiver asks the operation to
// stop; operations test the result of every report.
class fCProgress : public fCBaseObject
{
public:
    static constexpr float kCancelled = -1.0f;

    fCProgress(int32_t total, const fCString& name, int32_t quiet);
    virtual ~fCProgress();
    fCProgress(const fCProgress&) = delete;
    fCProgress& operator=(const fCProgress&) = delete;

    // Reports a fraction, clamped to 0..1. kErrCancelled once cancelled; the receiver's
    // non-zero answer; else 0. After a fraction of 1 further reports are ignored.
    error SetProgress(float fraction);
    // Stores total (unless it is -1) and current, and reports current / total;
    // a total of 0 or less reports 0.
    error SetProgress(int32_t current, int32_t total);
    // Adds n to the count reached and reports it.
    error Advance(int32_t n);
    // A new total; the count, the fraction and a cancellation are cleared.
    void Reset(int32_t total);

    // Read by the receivers through the sender pointer.
    const fCString& GetName() const { return mName; }
    int32_t IsQuiet() const { return mQuiet; }
    int32_t GetTotal() const { return mTotal; }
    int32_t GetCurrent() const { return mCurrent; }
    float GetFraction() const { return mFraction; }
    bool IsCancelled() const { return mFraction == kCancelled; }

private:
    float CountFraction() const;
    int32_t Send(MessageID id, int64_t arg);

    fCString mName;
    int32_t mQuiet;
    int32_t mTotal;
    int32_t mCurrent = 0;
    float mFraction = 0.0f; // the last fraction reported; kCancelled once cancelled
    CTimer mTimer;          // since construction, then since the last update
    uint32_t mUpdateInterval = 50;
    uint32_t mShowDelay = 200;
    int32_t mWaiting = 1; // until the first-shown message is sent
};
