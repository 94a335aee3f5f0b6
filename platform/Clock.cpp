/*
 * Reads CLOCK_MONOTONIC, which setting the system's date does not move.
 */
#include "platform/Clock.h"

#include <time.h>

namespace platform {

uint64_t Microseconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000u + uint64_t(ts.tv_nsec) / 1000u;
}

uint32_t TickCount()
{
    // Multiplying first keeps fractions of a second: 500000 microseconds give 30, not 0.
    return uint32_t(Microseconds() * 60u / 1000000u);
}

} // namespace platform
