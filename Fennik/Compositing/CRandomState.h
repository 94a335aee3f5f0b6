#pragma once

#include <cstdint>

// A two-word multiply-with-carry random state. Each step advances both words
// and yields a 16-bit value. The value-noise functions read only x, as a seed.
struct CRandomState
{
    uint32_t x = 0;
    uint32_t y = 0;

    CRandomState() = default;
    // The first argument goes to the second word and the second to the first:
    // callers written against this order rely on it.
    constexpr CRandomState(int32_t second, int32_t first) : x(uint32_t(first)), y(uint32_t(second)) {}

    // Advances both words once; answers (x XOR y) & 0xFFFF.
    constexpr uint32_t Step()
    {
        x = 36969u * (x & 0xFFFF) + (x >> 16) + 214013u;
        y = 18000u * (y & 0xFFFF) + (y >> 16) + 0x9E3779B9u;
        return (x ^ y) & 0xFFFF;
    }

    // Seeds from the calendar time in seconds and answers the new x.
    uint32_t SeedFromTime();
    // The same from a given time: x = t, y = 0, two steps; x takes the second
    // value and y the first.
    uint32_t SeedFromSeconds(uint32_t seconds);
};
