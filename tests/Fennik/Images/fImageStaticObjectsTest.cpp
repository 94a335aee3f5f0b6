/*
 * Checks the start-up values of two image globals: an empty digit image list and a default
 * resolution with matching axes.
 */
#include "Fennik/Images/fImageStaticObjects.h"

#include <gtest/gtest.h>

TEST(ImageStaticObjects, InitialValues)
{
    EXPECT_EQ(gStencilDigitImages->GetCount(), 0);
    for (const sResolutionRecord* r : {&gDefaultResolution.horizontal, &gDefaultResolution.vertical}) {
        EXPECT_EQ(r->resolution, 0x004B0000u); // 75.0 in 16.16
        EXPECT_EQ(r->unit, 1);
        EXPECT_EQ(r->sizeUnit, 5);
    }
}
