#include "shell/CQLRApp.h"

#include <gtest/gtest.h>

#include "Fennik/App/WindowLists.h"
#include "Fennik/Core/fGammaTable.h"
#include "Fennik/Core/fSinCos.h"
#include "Fennik/Core/fStaticObjects.h"
#include "Fennik/Network/CResolver.h"

// This program links the application object itself: it is built before main and
// destroyed after the tests, and the program must exit cleanly under the
// address sanitizer.
TEST(StaticObjects, ApplicationObjectExistsBeforeMainWithEveryGroup)
{
    EXPECT_EQ(gApp, static_cast<fCAppServices*>(&gQLRApp));
    EXPECT_EQ(gApp->GetCreatorCode(), FourCC("VELM"));
    EXPECT_EQ(gSinCosTable[0].cos, 1.0f); // filled by the application's construction
    EXPECT_EQ(gGammaTable.forward[128], 1269);
    EXPECT_EQ(uint32_t(gBackgroundColours[0]), 0xFFE0E0E0u);
    EXPECT_EQ(gResolver->GetPendingCount(), 0);
}

TEST(StaticObjects, ListsFilledDuringTheRunStayValidAtExit)
{
    // Filled and left filled: the lists are never destroyed, and their blocks are
    // still reachable when the process ends.
    ASSERT_EQ(gSecondWindowList->Add(&gQLRApp), kNoErr);
    EXPECT_EQ(gSecondWindowList->GetCount(), 1);
}
