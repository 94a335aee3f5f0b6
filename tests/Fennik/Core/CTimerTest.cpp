/*
 * Checks the clocks, the timer built on them, the easing curves, and the two animators that turn
 * elapsed time into a value. Tests that need exact times create a FakeClock first, because a timer
 * or animator takes its start time when it is constructed, and then move that clock by hand.
 * Evaluate reads the clock, works out the progress, eases it according to mMode and clears
 * mRunning once a run that does not repeat has reached its end.
 */
#include "Fennik/Core/CTimer.h"
#include "Fennik/Core/CTimeStep.h"
#include "Fennik/Core/CTimeTrack.h"
#include "Fennik/Core/fEasing.h"

#include <gtest/gtest.h>

#include "tests/support/FakeClock.h"

TEST(Clocks, ThreeClocksComeFromTheCounterAndTheTicks)
{
    FakeClock clock;
    clock.Set((uint64_t(1) << 32) + 123456789); // past one wrap of the 32-bit counter
    EXPECT_EQ(GetMicrosecondClock(), 123456789u);
    EXPECT_EQ(GetMillisecondClock(), 123456u);
    // The seconds clock does not wrap with the 32-bit counter: 4418424085 us gives 265105 ticks of
    // 1/60 s, hence 4418 s, where the wrapped counter would give 123.
    EXPECT_EQ(GetSecondsClock(), uint32_t(((uint64_t(1) << 32) + 123456789) * 60 / 1000000 / 60));
}

TEST(Clocks, RealClockMovesForward)
{
    uint64_t a = GetMonotonicMicroseconds();
    uint64_t b = GetMonotonicMicroseconds();
    // Two readings may fall in the same microsecond, so equality has to pass.
    EXPECT_LE(a, b);
}

TEST(Timer, ElapsedCountsWholeMillisecondsOfTheClock)
{
    FakeClock clock(5999);
    CTimer timer;
    EXPECT_EQ(timer.GetElapsed(), 0u);
    clock.AdvanceMicros(2); // 6001 us: the millisecond clock moved from 5 to 6
    EXPECT_EQ(timer.GetElapsed(), 1u);
    clock.AdvanceMs(250);
    // The clock now reads 256 ms against a start at 5, hence 251 although only 250.002 ms went by.
    EXPECT_EQ(timer.GetElapsed(), 251u);
    timer.Reset();
    EXPECT_EQ(timer.GetElapsed(), 0u);
}

TEST(Timer, ElapsedSecondsCountTheSecondsClockFromTheRestart)
{
    // Restarted 0.1 s before a second of the seconds clock ends.
    FakeClock clock(4900000);
    CTimer timer;
    EXPECT_EQ(timer.GetElapsedSeconds(), 0u);
    clock.AdvanceMs(99);
    EXPECT_EQ(timer.GetElapsedSeconds(), 0u);
    // 0.1 s later the clock has turned a second: one whole second counts.
    clock.AdvanceMs(1);
    EXPECT_EQ(timer.GetElapsedSeconds(), 1u);
    // This brings the clock to 6.999 s, still second 6 against a start in second 4. One more
    // millisecond turns it to 7.
    clock.AdvanceMs(1999);
    EXPECT_EQ(timer.GetElapsedSeconds(), 2u);
    clock.AdvanceMs(1);
    EXPECT_EQ(timer.GetElapsedSeconds(), 3u);
    timer.Reset();
    EXPECT_EQ(timer.GetElapsedSeconds(), 0u);
}

TEST(Timer, ElapsedIsRightAcrossTheWrapOfTheMillisecondClock)
{
    // Started 3 ms before the 32-bit microsecond counter wraps.
    FakeClock clock((uint64_t(1) << 32) - 3000);
    CTimer timer;
    clock.AdvanceMs(10);
    // The wrapped millisecond clock drops from 4294964 to 7 here, so a plain difference of its two
    // readings would not give 10.
    EXPECT_EQ(timer.GetElapsed(), 10u);

    CTimeStep step(0.0f, 1.0f, 10.0f, 0.25f, 1);
    clock.AdvanceMs(20);
    EXPECT_FLOAT_EQ(step.Evaluate(), 0.5f);
    EXPECT_NE(step.mRunning, 0);
}

TEST(Timer, ElapsedSaturatesAndNeverRunsBackwards)
{
    FakeClock clock(uint64_t(1) << 40);
    CTimer timer;
    clock.Set((uint64_t(1) << 40) - 5000);
    EXPECT_EQ(timer.GetElapsed(), 0u);
    // 2^50 us is about 1.1e12 ms, far more than 32 bits hold, so the result stays at the largest
    // value instead of wrapping to a small one.
    clock.Set((uint64_t(1) << 40) + (uint64_t(1) << 50));
    EXPECT_EQ(timer.GetElapsed(), UINT32_MAX);
}

// With shape 0.75 the curve rises to 1.075 at 0.8, falls to 0.9625 at 0.92 and ends on exactly 1.
TEST(Easing, OvershootPeaksDipsAndSettles)
{
    EXPECT_FLOAT_EQ(OvershootCurve(0.8f, 0.75f), 1.075f);
    EXPECT_FLOAT_EQ(OvershootCurve(0.92f, 0.75f), 0.9625f);
    EXPECT_EQ(OvershootCurve(1.0f, 0.75f), 1.0f);
    EXPECT_EQ(OvershootCurve(0.0f, 0.75f), 0.0f);
}

TEST(Easing, ModesMapTheEndsToThemselves)
{
    for (int32_t mode : {0, 1, 2, 3, 4, 7}) {
        EXPECT_EQ(EaseTime(mode, 0.75f, 0.0f), 0.0f) << mode;
        EXPECT_FLOAT_EQ(EaseTime(mode, 0.75f, 1.0f), 1.0f) << mode;
    }
    // Smoothstep is 3t^2 - 2t^3: 0.1875 - 0.03125 = 0.15625.
    EXPECT_FLOAT_EQ(EaseTime(kEaseSmooth, 0.75f, 0.25f), 0.15625f);
    // shape 0.75: a = -2/3
    EXPECT_FLOAT_EQ(EaseTime(kEaseBias, 0.75f, 0.5f), 0.5f / (1.0f - 1.0f / 3.0f));
    EXPECT_FLOAT_EQ(EaseTime(kEaseGain, 0.75f, 0.5f), 0.5f);
    EXPECT_FLOAT_EQ(EaseTime(kEaseGain, 0.75f, 0.25f), 0.25f / (1.0f - 1.0f / 3.0f));
    // A mode number without a curve of its own leaves the time as it is.
    EXPECT_FLOAT_EQ(EaseTime(9, 0.75f, 0.3f), 0.3f);
}

TEST(TimeStep, WalksInWholeStepsAndStopsAtTheTarget)
{
    FakeClock clock;
    CTimeStep step(0.0f, 1.0f, 10.0f, 0.25f, 1); // eased smoothly by default

    clock.AdvanceMs(25);
    EXPECT_FLOAT_EQ(step.Evaluate(), 0.5f); // two steps; smoothstep(0.5) = 0.5
    EXPECT_FLOAT_EQ(step.mCurrent, 0.5f);
    EXPECT_NE(step.mRunning, 0);

    // The 5 ms left over from the first Evaluate must still count, or this call would find no
    // third step.
    clock.AdvanceMs(5); // 30 ms: three steps, eased
    EXPECT_FLOAT_EQ(step.Evaluate(), SmoothStep(0.75f));
    EXPECT_FLOAT_EQ(step.mCurrent, 0.75f); // the linear value is kept

    clock.AdvanceMs(10);
    EXPECT_EQ(step.Evaluate(), 1.0f);
    EXPECT_EQ(step.mRunning, 0);
    EXPECT_EQ(step.mCurrent, 1.0f);
}

TEST(TimeStep, OvershootModeRunsOnFourFifthsOfTheTime)
{
    FakeClock clock;
    CTimeStep step(0.0f, 1.0f, 10.0f, 0.25f, 1);
    step.mMode = kEaseOvershoot;
    clock.AdvanceMs(25); // counts 20 ms
    step.Evaluate();
    EXPECT_FLOAT_EQ(step.mCurrent, 0.5f);
    // Unscaled, 35 ms would make a third step and give 0.75. Scaled to 28 ms it is still two.
    clock.AdvanceMs(10); // counts 28 ms
    EXPECT_FLOAT_EQ(step.Evaluate(), OvershootCurve(0.5f, 0.75f));
    EXPECT_FLOAT_EQ(step.mCurrent, 0.5f);
}

// The direction comes from the two end values: a rate of -0.25 still climbs from 0 to 1.
TEST(TimeStep, SignOfTheRateIsIgnored)
{
    FakeClock clock;
    CTimeStep up(0.0f, 1.0f, 10.0f, -0.25f, 1);
    CTimeStep down(1.0f, 0.0f, 10.0f, 0.25f, 1);
    up.mMode = down.mMode = kEaseLinear;
    clock.AdvanceMs(10);
    EXPECT_FLOAT_EQ(up.Evaluate(), 0.25f);
    EXPECT_FLOAT_EQ(down.Evaluate(), 0.75f);
    clock.AdvanceMs(100);
    // Eleven steps of 0.25 would lead far below 0, so the value has to be held at the target.
    EXPECT_EQ(down.Evaluate(), 0.0f);
    EXPECT_EQ(down.mRunning, 0);
}

// No time has passed, and a period of 0 cannot divide the elapsed time, so the first Evaluate must
// give the target.
TEST(TimeStep, ZeroPeriodEndsAtOnce)
{
    FakeClock clock;
    CTimeStep step(0.0f, 1.0f, 0.0f, 0.25f, 1);
    EXPECT_EQ(step.Evaluate(), 1.0f);
    EXPECT_EQ(step.mRunning, 0);
}

// A full round takes twice the period: 1500 ms is halfway back, and 2500 ms is halfway out again
// in the second round.
TEST(TimeTrack, BackAndForthMirrorsTheWayOut)
{
    FakeClock clock;
    CTimeTrack track(10.0f, 20.0f, 1000.0f, 0.0f, kTrackBackAndForth, 1);
    track.mMode = kEaseLinear;
    const struct
    {
        uint64_t ms;
        float value;
    } cases[] = {{500, 15.0f}, {1000, 20.0f}, {1500, 15.0f}, {2000, 10.0f}, {2500, 15.0f}};
    uint64_t now = 0;
    for (const auto& c : cases) {
        clock.AdvanceMs(c.ms - now);
        now = c.ms;
        EXPECT_FLOAT_EQ(track.Evaluate(), c.value) << c.ms;
    }
    EXPECT_NE(track.mRunning, 0);
}

TEST(TimeTrack, EasedWayBackIsTheMirrorInTime)
{
    FakeClock clock;
    CTimeTrack track(0.0f, 1.0f, 1000.0f, 0.0f, kTrackBackAndForth, 1);
    track.mMode = kEaseBias;
    clock.AdvanceMs(250); // out, at a quarter
    float out = track.Evaluate();
    clock.AdvanceMs(1500); // 1750 ms: on the way back, a quarter from the start
    float back = track.Evaluate();
    EXPECT_FLOAT_EQ(out, EaseTime(kEaseBias, 0.75f, 0.25f));
    // The way back eases its own progress instead of retracing the way out. At 750 of its 1000 ms
    // the bias curve gives 0.9, so the value is 0.1, while the way out gave 0.5 at the same
    // distance in time from the start.
    EXPECT_FLOAT_EQ(back, 1.0f - EaseTime(kEaseBias, 0.75f, 0.75f));
    EXPECT_NE(out, back);
}

TEST(TimeTrack, RepeatingTrackIsASawTooth)
{
    FakeClock clock;
    CTimeTrack track(0.0f, 100.0f, 200.0f, 0.0f, kTrackRepeat, 1);
    track.mMode = kEaseLinear;
    clock.AdvanceMs(150);
    EXPECT_FLOAT_EQ(track.Evaluate(), 75.0f);
    // 250 ms is 50 ms into the second run of 200, a quarter of the range.
    clock.AdvanceMs(100);
    EXPECT_FLOAT_EQ(track.Evaluate(), 25.0f);
    EXPECT_NE(track.mRunning, 0);
}

TEST(TimeTrack, StepsQuantiseTheRun)
{
    FakeClock clock;
    CTimeTrack track(0.0f, 8.0f, 1000.0f, 4.0f, kTrackOnce, 1);
    track.mMode = kEaseLinear;
    clock.AdvanceMs(300);
    // Four steps over 1000 ms: 0.3 of the run is 1.2 steps, cut to one, which is a quarter of 8. A
    // step count of 0, as in the other tests, leaves the run continuous.
    EXPECT_FLOAT_EQ(track.Evaluate(), 2.0f);
    EXPECT_NE(track.mRunning, 0);
}

TEST(TimeTrack, SingleRunEndsAndStops)
{
    FakeClock clock;
    CTimeTrack track(0.0f, 10.0f, 100.0f, 0.0f, kTrackOnce, 1);
    clock.AdvanceMs(50);
    EXPECT_FLOAT_EQ(track.Evaluate(), 5.0f); // smoothstep(0.5)
    clock.AdvanceMs(50);
    EXPECT_EQ(track.Evaluate(), 10.0f);
    EXPECT_EQ(track.mRunning, 0);
}

TEST(TimeTrack, OvershootRunMayPassTheEnd)
{
    FakeClock clock;
    CTimeTrack track(0.0f, 10.0f, 100.0f, 0.0f, kTrackOnce, 1);
    track.mMode = kEaseOvershoot;
    clock.AdvanceMs(100); // counts 80 ms: the peak
    EXPECT_FLOAT_EQ(track.Evaluate(), 10.75f);
    // At four fifths of the speed the run needs 125 ms to finish, so it is still going at 100.
    EXPECT_NE(track.mRunning, 0);
}

TEST(TimeTrack, EmptyRangeOrZeroPeriodGivesTheEnd)
{
    FakeClock clock;
    for (int32_t mode : {0, 1, 2, 3, 4}) {
        CTimeTrack flat(5.0f, 5.0f, 100.0f, 0.0f, kTrackRepeat, 1);
        flat.mMode = mode;
        EXPECT_EQ(flat.Evaluate(), 5.0f) << mode;
    }
    // Even a repeating track gives its end value when the period is 0, since there is no run to
    // take a remainder of.
    CTimeTrack instant(0.0f, 1.0f, 0.0f, 0.0f, kTrackRepeat, 1);
    EXPECT_EQ(instant.Evaluate(), 1.0f);
}
