/*
 * Builds a repeatable random state from a time: equal seconds give equal words, whatever the state
 * held before.
 */
#include "Fennik/Core/CRandomState.h"

#include <ctime>

uint32_t CRandomState::SeedFromTime()
{
    return SeedFromSeconds(uint32_t(std::time(nullptr)));
}

uint32_t CRandomState::SeedFromSeconds(uint32_t seconds)
{
    mX = seconds;
    mY = 0;
    const uint32_t first = Step();
    const uint32_t second = Step();
    mX = second;
    mY = first;
    return mX;
}
