#include "Fennik/Core/CRandomState.h"

#include <gtest/gtest.h>

namespace {

// The first step's value from the words x and y, by the generator's formula.
uint32_t FirstStep(uint32_t x, uint32_t y)
{
    x = (x & 0xFFFFu) * 36969u + (x >> 16) + 214013u;
    y = (y & 0xFFFFu) * 18000u + (y >> 16) + 0x9E3779B9u;
    return (x ^ y) & 0xFFFFu;
}

} // namespace

TEST(RandomState, ConstructorSeedsTheWordsCrosswise)
{
    // The first argument seeds the second word: (1, 0) draws as x = 0, y = 1.
    EXPECT_EQ(CRandomState(1, 0).Step(), FirstStep(0, 1));
    EXPECT_EQ(CRandomState(0, 1).Step(), FirstStep(1, 0));
    EXPECT_EQ(CRandomState(-1, 7).Step(), FirstStep(7, 0xFFFFFFFFu));
    EXPECT_NE(FirstStep(0, 1), FirstStep(1, 0));
    // Constant-initialised, so a process-wide state needs no constructor run.
    static constinit CRandomState zero;
    EXPECT_EQ(zero.Step(), FirstStep(0, 0));
}

TEST(RandomState, FirstStepFromZero)
{
    CRandomState state;
    uint32_t r = state.Step();
    EXPECT_EQ(state.mX, 214013u);
    EXPECT_EQ(state.mY, 0x9E3779B9u);
    EXPECT_EQ(r, (214013u ^ 0x9E3779B9u) & 0xFFFFu);
    EXPECT_EQ(r & 0xFF, 68u);
    EXPECT_EQ(r, 14916u);
}
