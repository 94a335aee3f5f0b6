/*
 * Checks the scope guards that change the cursors or the heartbeat and put back what they found
 * when they are destroyed. The guards take no arguments and reach the application through gApp, so
 * each test but the last keeps a FakeApp alive around them.
 */
#include <gtest/gtest.h>

#include "Fennik/Core/fCAppGuards.h"
#include "tests/support/FakeApp.h"

TEST(AppGuards, ShowAndHideSystemCursorRestoreTheStateTheyFound)
{
    for (int32_t visible : {0, 1}) {
        FakeApp app;
        app.systemVisible = visible;
        {
            CShowSystemCursor show;
            EXPECT_EQ(app.systemVisible, 1);
        }
        EXPECT_EQ(app.systemVisible, visible);
        {
            CHideSystemCursor hide;
            EXPECT_EQ(app.systemVisible, 0);
        }
        EXPECT_EQ(app.systemVisible, visible);
    }
}

TEST(AppGuards, HideAllCursorsBringsBackWhicheverWasShowing)
{
    FakeApp app;
    {
        CHideAllCursors hide;
        EXPECT_EQ(app.systemVisible, 0);
    }
    EXPECT_EQ(app.systemVisible, 1);
    EXPECT_FALSE(app.IsCustomCursorShowing());

    app.ShowCustomCursor();
    {
        CHideAllCursors hide;
        EXPECT_FALSE(app.IsCustomCursorShowing());
        EXPECT_EQ(app.systemVisible, 0);
    }
    // Only the custom cursor comes back. Showing the system cursor as well would leave two on
    // screen.
    EXPECT_TRUE(app.IsCustomCursorShowing());
    EXPECT_EQ(app.systemVisible, 0);
}

TEST(AppGuards, SuspendHeartbeatResumesOnlyWhatWasRunning)
{
    FakeApp app;
    {
        CSuspendHeartbeat outer;
        EXPECT_EQ(app.heartbeat, 0);
        {
            CSuspendHeartbeat inner;
        }
        // The inner guard found the heartbeat already stopped, so its end must not restart it
        // while the outer one is active.
        EXPECT_EQ(app.heartbeat, 0);
    }
    EXPECT_EQ(app.heartbeat, 1);
}

TEST(AppGuards, DoNothingWithoutApplication)
{
    // Passing means that construction and destruction both cope with a null gApp.
    ASSERT_EQ(gApp, nullptr);
    CHideAllCursors a;
    CShowSystemCursor b;
    CHideSystemCursor c;
    CSuspendHeartbeat d;
}
