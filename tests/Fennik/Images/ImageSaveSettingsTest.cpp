/*
 * Guards the global image save settings, so a changed default fails here.
 */
#include "Fennik/Images/ImageFiles.h"

#include <gtest/gtest.h>

TEST(ImageSaveSettings, ProgramWideDefaults)
{
    EXPECT_EQ(gImageSaveSettings.quality, 85);
    EXPECT_EQ(gImageSaveSettings.xResolution, 72);
    EXPECT_EQ(gImageSaveSettings.yResolution, 72);
}
