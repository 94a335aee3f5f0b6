#include "Fennik/Core/fStaticObjects.h"

#include <gtest/gtest.h>

TEST(StaticObjects, InitialValues)
{
    EXPECT_EQ(uint32_t(gBackgroundColours[0]), 0xFFE0E0E0u);
    EXPECT_EQ(uint32_t(gBackgroundColours[1]), 0xFFF0F0F0u);
    EXPECT_EQ(gBackgroundRecord.point, fCPoint(0, 0));
    EXPECT_EQ(uint32_t(gBackgroundRecord.colours[0]), 0xFFE0E0E0u);
    EXPECT_EQ(uint32_t(gBackgroundRecord.colours[1]), 0xFFF0F0F0u);

    auto expectEmpty = [](const auto& list) {
        EXPECT_EQ(list.data, nullptr);
        EXPECT_EQ(list.count, 0);
        EXPECT_EQ(list.capacity, 0);
        EXPECT_EQ(list.growBy, -1);
    };
    expectEmpty(*gStencilDigitImages);

    EXPECT_EQ(gDissolveRandomState.mX, 0u);
    EXPECT_EQ(gDissolveRandomState.mY, 0u);
    EXPECT_EQ(gTransitionRandomState.mX, 0u);
    EXPECT_EQ(gTransitionRandomState.mY, 0u);

    for (const sResolutionRecord* r : {&gDefaultResolution.horizontal, &gDefaultResolution.vertical}) {
        EXPECT_EQ(r->resolution, 0x004B0000u); // 75.0 in 16.16
        EXPECT_EQ(r->unit, 1);
        EXPECT_EQ(r->sizeUnit, 5);
    }
}
