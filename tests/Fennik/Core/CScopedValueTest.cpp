#include "Fennik/Core/CScopedValue.h"

#include <gtest/gtest.h>

TEST(CScopedValue, RestoresTheOldValueAtTheEndOfTheScope)
{
    int32_t word = 3;
    {
        CScopedValue holder(&word, 1);
        EXPECT_EQ(word, 1);
    }
    EXPECT_EQ(word, 3);

    {
        CScopedValue holder;
        holder.Set(&word, 7);
        holder.Set(&word, 8); // the first value stays the one that comes back
        EXPECT_EQ(word, 8);
    }
    EXPECT_EQ(word, 3);
}

TEST(CScopedValue, EarlyRestoreAndAGivenRestoreValue)
{
    int32_t word = 3;
    {
        CScopedValue holder;
        holder.Set(&word, 1, 0);
        EXPECT_EQ(word, 1);
        holder.Restore();
        EXPECT_EQ(word, 0);
        word = 5; // after an early restore the end of the scope leaves the word alone
    }
    EXPECT_EQ(word, 5);

    bool flag = false;
    {
        CScopedValueT<bool> holder(&flag, true);
        EXPECT_TRUE(flag);
    }
    EXPECT_FALSE(flag);
}
