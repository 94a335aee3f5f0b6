/*
 * Checks that CBlitLock sets a root's suspend value to 1 for its scope and puts the saved value
 * back once, on Restore or on destruction. Root logs each SetBlitSuspend call, and WindowApp can
 * withdraw its main window, which must prevent the restore.
 */
#include "Fennik/Core/CBlitLock.h"

#include <gtest/gtest.h>
#include <vector>

#include "tests/support/FakeApp.h"

namespace {

class Root : public fCBlitTarget
{
public:
    int32_t GetBlitSuspend() override { return suspend; }
    void SetBlitSuspend(int32_t s) override
    {
        suspend = s;
        sets.push_back(s);
    }
    int32_t suspend = 0;
    std::vector<int32_t> sets;
};

class WindowApp : public FakeApp
{
public:
    int32_t HasMainWindow() override { return window; }
    int32_t window = 1;
};

} // namespace

TEST(BlitLock, SuspendsForTheScopeAndRestoresTheSavedValue)
{
    WindowApp app;
    Root root;
    root.suspend = 3;
    {
        CBlitLock lock(&root);
        EXPECT_EQ(root.suspend, 1);
    }
    EXPECT_EQ(root.suspend, 3);
    EXPECT_EQ(root.sets, (std::vector<int32_t>{1, 3}));
}

TEST(BlitLock, RestoreRunsOnce)
{
    WindowApp app;
    Root root;
    {
        CBlitLock lock(&root);
        lock.Restore();
        EXPECT_EQ(root.suspend, 0);
        // Written directly, so the log stays untouched and a second restore would show as 0.
        root.suspend = 5;
        lock.Restore();
        EXPECT_EQ(root.suspend, 5);
    }
    EXPECT_EQ(root.sets, (std::vector<int32_t>{1, 0}));
}

TEST(BlitLock, NothingIsRestoredWithoutAMainWindowOrRoot)
{
    Root root;
    {
        WindowApp app;
        CBlitLock lock(&root);
        // The lock is destroyed before app, so its destructor runs while the application exists
        // but has no window.
        app.window = 0;
    }
    EXPECT_EQ(root.sets, (std::vector<int32_t>{1}));
    {
        CBlitLock lock(&root); // no application object at all
    }
    EXPECT_EQ(root.sets, (std::vector<int32_t>{1, 1}));
    CBlitLock none(nullptr);
    none.Restore();
}
