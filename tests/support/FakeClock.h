#pragma once

#include <cstdint>

#include "Fennik/Core/CTimer.h"

// Replaces the process-wide clock for the life of the object; time moves only
// when a test advances it.
class FakeClock
{
public:
    explicit FakeClock(uint64_t startMicros = 1000000)
    {
        sMicros = startMicros;
        SetClockSource({Micros, Ticks});
    }
    ~FakeClock() { ResetClockSource(); }

    void AdvanceMs(uint64_t ms) { sMicros += ms * 1000; }
    void AdvanceMicros(uint64_t us) { sMicros += us; }
    void Set(uint64_t micros) { sMicros = micros; }

private:
    static uint64_t Micros() { return sMicros; }
    static uint32_t Ticks() { return uint32_t(sMicros * 60 / 1000000); }
    static inline uint64_t sMicros = 0;
};
