/*
 * Compares both directions of the gamma table with known entries, its memory layout and a fresh
 * calculation of each value.
 */
#include "Fennik/Core/fGammaTable.h"

#include <cmath>
#include <gtest/gtest.h>

TEST(GammaTable, KnownEntries)
{
    EXPECT_EQ(gGammaTable.forward[0], 0);
    EXPECT_EQ(gGammaTable.forward[128], 1269);
    EXPECT_EQ(gGammaTable.forward[255], 4095);
    EXPECT_EQ(gGammaTable.inverse[0], 0);
    EXPECT_EQ(gGammaTable.inverse[2048], 170);
    EXPECT_EQ(gGammaTable.inverse[4095], 255);
    // The inverse entries follow the forward ones in one block.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&gGammaTable) + 512, gGammaTable.inverse);
}

TEST(GammaTable, EveryEntryRoundsAsTheLibraryPow)
{
    // Adding 0.5 before floor rounds to nearest: for i = 128 the power times 4095 is about 1268.8,
    // which gives the entry 1269.
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(gGammaTable.forward[i], uint16_t(std::floor(std::pow(i / 255.0, 1.7) * 4095.0 + 0.5))) << i;
    for (int j = 0; j < 4096; ++j)
        ASSERT_EQ(gGammaTable.inverse[j], uint8_t(std::floor(std::pow(j / 4095.0, 1 / 1.7) * 255.0 + 0.5)))
            << j;
}
