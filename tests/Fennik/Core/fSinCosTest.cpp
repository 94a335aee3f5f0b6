/*
 * Checks the sine table's end points and that its entries match single-precision calculation
 * exactly.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "Fennik/Core/fSinCos.h"

TEST(SinCosTable, HoldsSinglePrecisionValuesOfTheFullTurn)
{
    BuildSinCosTable();
    EXPECT_EQ(gSinCosTable[0].sin, 0.0f);
    EXPECT_EQ(gSinCosTable[0].cos, 1.0f);
    EXPECT_NEAR(gSinCosTable[7999].sin, 0.0f, 1e-6f);
    EXPECT_NEAR(gSinCosTable[7999].cos, 1.0f, 1e-6f);
    // The step is a full turn divided by 7999, so entry 7999 closes the circle and 8000 lies one
    // step beyond.
    EXPECT_NEAR(gSinCosTable[8000].sin, std::sin(2 * M_PI / 7999), 1e-6);
    // The angle is computed in floats, not doubles: entry i holds exactly these.
    for (int i : {1, 1000, 1999, 4000, 6123, 8000}) {
        float angle = float(i) * 6.2831855f / 7999.0f;
        EXPECT_EQ(gSinCosTable[i].sin, sinf(angle)) << i;
        EXPECT_EQ(gSinCosTable[i].cos, cosf(angle)) << i;
    }
}
