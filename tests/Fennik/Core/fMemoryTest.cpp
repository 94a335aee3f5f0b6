/*
 * Checks that allocation, including that of fCBaseObject descendants, goes through replaceable
 * hooks and that a reset brings the defaults back.
 */
#include "Fennik/Core/fMemory.h"
#include "Fennik/Core/fCBaseObject.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

int gAllocations = 0;

void* CountingAllocate(size_t bytes)
{
    ++gAllocations;
    // malloc(0) may return null, which would look like a failure.
    return std::malloc(bytes ? bytes : 1);
}

void* FailingAllocate(size_t)
{
    return nullptr;
}

struct Probe : fCBaseObject
{
    int value = 42;
};

} // namespace

TEST(AllocationHooks, ZeroByteRequestGivesAUsableBlock)
{
    void* block = fAllocate(0);
    ASSERT_NE(block, nullptr);
    static_cast<char*>(block)[0] = 1;
    block = fReallocate(block, 0);
    ASSERT_NE(block, nullptr);
    fFree(block);
}

TEST(AllocationHooks, ObjectsGoThroughTheHooksAndResetRestoresDefaults)
{
    fAllocationHooks hooks = GetAllocationHooks();
    hooks.allocate = CountingAllocate;
    SetAllocationHooks(hooks);
    gAllocations = 0;
    Probe* probe = new Probe;
    EXPECT_EQ(gAllocations, 1);
    EXPECT_EQ(probe->value, 42);
    delete probe;

    hooks.allocate = FailingAllocate;
    SetAllocationHooks(hooks);
    // When the hook returns null, new itself yields null and no Probe is built.
    EXPECT_EQ(new Probe, nullptr);

    ResetAllocationHooks();
    void* block = fAllocate(16);
    EXPECT_NE(block, nullptr);
    // Still 1, so the counting hook saw neither the failed request nor this one.
    EXPECT_EQ(gAllocations, 1);
    fFree(block);
}
