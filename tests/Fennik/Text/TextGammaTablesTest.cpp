/*
 * Recomputes both 256-entry text gamma tables with exponents 1.3 and 1/1.3.
 */
#include "Fennik/Text/TextGammaTables.h"

#include <cmath>

#include <gtest/gtest.h>

TEST(TextGammaTables, EveryEntryIsTheRoundedPower)
{
    for (int i = 0; i < 256; ++i) {
        const double x = i / 255.0;
        EXPECT_EQ(gTextGammaDark.value[i], int(std::round(255.0 * std::pow(x, 1.3)))) << i;
        EXPECT_EQ(gTextGammaLight.value[i], int(std::round(255.0 * std::pow(x, 1.0 / 1.3)))) << i;
    }
    // Dark text thins mid coverage, light text thickens it.
    EXPECT_LT(gTextGammaDark.value[128], 128);
    // Coverage 128 becomes 104 in the dark table and 150 in the light one.
    EXPECT_GT(gTextGammaLight.value[128], 128);
}
