#include "Fennik/Core/CRandomState.h"

#include <gtest/gtest.h>

TEST(RandomState, ConstructorSeedsTheWordsCrosswise)
{
    CRandomState state(1, 0);
    EXPECT_EQ(state.mX, 0u);
    EXPECT_EQ(state.mY, 1u);
    CRandomState negative(-1, 7);
    EXPECT_EQ(negative.mX, 7u);
    EXPECT_EQ(negative.mY, 0xFFFFFFFFu);
    constexpr CRandomState zero;
    static_assert(zero.mX == 0 && zero.mY == 0);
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
