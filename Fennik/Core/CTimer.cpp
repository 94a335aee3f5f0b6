/*
 * Routes every clock reading through one replaceable source and builds the stopwatch on it. CTimer
 * stores absolute readings, so a timer started before the source changes must be reset to measure
 * on the new one.
 */
#include "Fennik/Core/CTimer.h"

#include "platform/Clock.h"

namespace {

constexpr fClockSource kPlatformClock = {platform::Microseconds, platform::TickCount};

// Constant-initialised, so static constructors in other files can already read the clock.
constinit fClockSource gClock = kPlatformClock;

} // namespace

fClockSource GetClockSource()
{
    return gClock;
}

void SetClockSource(const fClockSource& source)
{
    gClock = source;
}

void ResetClockSource()
{
    gClock = kPlatformClock;
}

uint32_t GetSecondsClock()
{
    return gClock.tickCount() / 60u;
}

uint32_t GetMillisecondClock()
{
    // The cut to 32 bits comes before the division, so the result goes from 4294967 back to 0.
    return uint32_t(gClock.microseconds()) / 1000u;
}

uint32_t GetMicrosecondClock()
{
    return uint32_t(gClock.microseconds());
}

uint64_t GetMonotonicMicroseconds()
{
    return gClock.microseconds();
}

CTimer::CTimer()
{
    Reset();
}

void CTimer::Reset()
{
    mStartSeconds = GetSecondsClock();
    mStartMicros = GetMonotonicMicroseconds();
}

uint32_t CTimer::GetElapsedSeconds() const
{
    return GetSecondsClock() - mStartSeconds;
}

uint32_t CTimer::GetElapsed() const
{
    // Whole milliseconds of the counter, as the millisecond clock counts them,
    // but without its 32-bit wrap.
    uint64_t now = GetMonotonicMicroseconds() / 1000u;
    // Both ends are cut to whole milliseconds first: from 1999 to 2000 microseconds counts as 1.
    uint64_t start = mStartMicros / 1000u;
    if (now <= start)
        return 0;
    uint64_t elapsed = now - start;
    return elapsed > UINT32_MAX ? UINT32_MAX : uint32_t(elapsed);
}
