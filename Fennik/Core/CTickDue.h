#pragma once

#include <cstdint>

// When the heartbeat is next needed. Every consumer of a tick says, while the tick
// runs, when it next needs one: at the next heartbeat (something animates or polls),
// at a time on the monotonic clock (a blink, a timer), or not at all until input
// arrives. The loop sleeps until the earliest answer or until input. A widget
// heartbeat handler that says nothing counts as needing the next heartbeat, so a
// consumer that does not know the protocol keeps the heartbeat as it always ran.
class CTickDue
{
public:
    static constexpr uint64_t kNever = UINT64_MAX;

    // The loop's side: starts collecting the answers of one tick.
    static void Begin();
    // How many collections began so far: a tick that ran another inside it (a modal
    // loop) lost its first answers, and then needs the next heartbeat.
    static uint32_t Collections();
    // Milliseconds from now until Next: 0 for the next heartbeat, -1 for none.
    static int64_t DelayMilliseconds();
    // The earliest time asked for since Begin (monotonic microseconds), kNever when
    // none; 0 asks for the next heartbeat.
    static uint64_t Next();

    // A consumer's answers.
    static void Now();                       // needs the next heartbeat
    static void At(uint64_t microseconds);   // needs a tick once the clock reaches this
    static void InMilliseconds(uint32_t ms); // the same, counted from now
    static void Idle();                      // needs nothing until input arrives
    static void NowIf(bool animating);       // Now while animating, else Idle

    // A count of the answers given: a caller that runs a handler compares the count
    // before and after to see whether the handler answered.
    static uint32_t Answers();

    // Set by the program: asks the loop for a heartbeat at once when called outside
    // a tick (the heartbeat is resumed, an animation starts from a message).
    static void SetWake(void (*wake)());
    static void Wake();
};
