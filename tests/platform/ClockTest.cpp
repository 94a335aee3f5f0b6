/*
 * Checks that successive readings of both clocks never decrease; equal readings pass, since the
 * loop can outrun a clock's step.
 */
#include "platform/Clock.h"

#include <gtest/gtest.h>

TEST(Clock, MicrosecondsAndTicksNeverRunBackwards)
{
    uint64_t us = platform::Microseconds();
    uint32_t ticks = platform::TickCount();
    for (int i = 0; i < 1000; ++i) {
        uint64_t nextUs = platform::Microseconds();
        uint32_t nextTicks = platform::TickCount();
        EXPECT_GE(nextUs, us);
        EXPECT_GE(nextTicks, ticks);
        us = nextUs;
        ticks = nextTicks;
    }
}
