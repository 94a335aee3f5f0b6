/*
 * Keeps the earliest tick request of the current collection in process-wide state. Begin clears
 * it, later answers can only pull it earlier, and DelayMilliseconds turns what remains into a
 * sleep time.
 */
#include "Fennik/Core/CTickDue.h"

#include <algorithm>
#include <cstdint>

#include "Fennik/Core/CTimer.h"

namespace {

uint64_t gNext = CTickDue::kNever;
uint32_t gAnswers = 0;
uint32_t gCollections = 0;
void (*gWake)() = nullptr;

} // namespace

void CTickDue::Begin()
{
    gNext = kNever;
    ++gCollections;
}

uint32_t CTickDue::Collections()
{
    return gCollections;
}

int64_t CTickDue::DelayMilliseconds()
{
    if (gNext == kNever)
        return -1;
    // A request 1500 microseconds ahead gives (1500 + 999) / 1000 = 2 ms.
    const uint64_t now = GetMonotonicMicroseconds();
    if (gNext <= now)
        return 0;
    // Rounded up, so that the tick never comes before its time.
    return int64_t(std::min<uint64_t>((gNext - now + 999u) / 1000u, uint64_t(INT32_MAX)));
}

uint64_t CTickDue::Next()
{
    return gNext;
}

void CTickDue::Now()
{
    // Zero wins every later minimum in At, so no other answer can postpone this one.
    gNext = 0;
    ++gAnswers;
}

void CTickDue::At(uint64_t microseconds)
{
    gNext = std::min(gNext, microseconds);
    ++gAnswers;
}

void CTickDue::InMilliseconds(uint32_t ms)
{
    At(GetMonotonicMicroseconds() + uint64_t(ms) * 1000u);
}

void CTickDue::Idle()
{
    // Leaves gNext alone, so another consumer's request still stands.
    ++gAnswers;
}

void CTickDue::NowIf(bool animating)
{
    if (animating)
        Now();
    else
        Idle();
}

uint32_t CTickDue::Answers()
{
    return gAnswers;
}

void CTickDue::SetWake(void (*wake)())
{
    gWake = wake;
}

void CTickDue::Wake()
{
    if (gWake)
        gWake();
}
