#include "Fennik/Core/fStaticObjects.h"

#include <gtest/gtest.h>

// Constant-initialised: the values hold before any static constructor runs.
TEST(StaticObjects, InitialValues)
{
    EXPECT_EQ(uint32_t(gBackgroundColours[0]), 0xFFE0E0E0u);
    EXPECT_EQ(uint32_t(gBackgroundColours[1]), 0xFFF0F0F0u);
    EXPECT_EQ(gBackgroundRecord.point, fCPoint(0, 0));
    EXPECT_EQ(uint32_t(gBackgroundRecord.colours[0]), 0xFFE0E0E0u);
    EXPECT_EQ(uint32_t(gBackgroundRecord.colours[1]), 0xFFF0F0F0u);

    // Both random states start from the zero state and so draw its numbers.
    for (CRandomState state : {gDissolveRandomState, gTransitionRandomState}) {
        CRandomState zero;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(state.Step(), zero.Step());
    }
}
