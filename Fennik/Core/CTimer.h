#pragma once

#include <cstdint>

#include "Fennik/Core/fCResourceObject.h"

// The clocks that timers, animations and throttling read. The source is
// process-wide and can be replaced, so tests drive time by hand.
struct fClockSource
{
    uint64_t (*microseconds)(); // monotonic, 64-bit, never wraps in practice
    uint32_t (*tickCount)();    // sixtieths of a second
};

fClockSource GetClockSource();
void SetClockSource(const fClockSource& source);
void ResetClockSource();

// Seconds: the tick count divided by 60.
uint32_t GetSecondsClock();
// Milliseconds: the low 32 bits of the microsecond counter divided by 1000. It
// wraps about every 71.6 minutes, so elapsed times are never taken from it.
uint32_t GetMillisecondClock();
// The low 32 bits of the microsecond counter.
uint32_t GetMicrosecondClock();
// The whole microsecond counter, from which elapsed times are measured.
uint64_t GetMonotonicMicroseconds();

// A stopwatch polled from the heartbeat.
class CTimer : public fCResourceObject
{
public:
    CTimer();

    // Restarts the stopwatch now.
    void Reset();

    // Milliseconds since the last restart. Measured on the 64-bit counter, so
    // it does not jump when the 32-bit millisecond clock wraps; saturates at
    // 0xFFFFFFFF (about 49 days).
    uint32_t GetElapsed() const;
    // Whole seconds since the last restart on the seconds clock: a second that began
    // before the restart and ends after it counts as one.
    uint32_t GetElapsedSeconds() const;

    uint32_t GetStartSeconds() const { return mStartSeconds; }

private:
    uint32_t mStartSeconds = 0;
    uint64_t mStartMicros = 0;
};
