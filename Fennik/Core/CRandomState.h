#pragma once

#include <cstdint>

// The two-word multiply-with-carry random state that tools, stencils, the
// Dissolve blend modes and the noise generator each keep. Plain data, so a
// process-wide state is constant-initialised.
class CRandomState
{
public:
    uint32_t mX = 0; // the first word, also the seed that noise functions read
    uint32_t mY = 0; // the second word

    constexpr CRandomState() = default;
    // Note the order: the first argument seeds the second word.
    constexpr CRandomState(int32_t second, int32_t first) : mX(uint32_t(first)), mY(uint32_t(second)) {}

    // Advances both words once and answers the 16-bit value of the step.
    uint32_t Step()
    {
        mX = (mX & 0xFFFFu) * 36969u + (mX >> 16) + 214013u;
        mY = (mY & 0xFFFFu) * 18000u + (mY >> 16) + 0x9E3779B9u;
        return (mX ^ mY) & 0xFFFFu;
    }

    // Seeds from the calendar time in seconds and answers the new first word.
    uint32_t SeedFromTime();
    // The same from a given time: two steps from (t, 0); the first word takes
    // the second step's value and the second word the first's.
    uint32_t SeedFromSeconds(uint32_t seconds);
};
