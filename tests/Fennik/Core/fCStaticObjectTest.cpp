/*
 * Checks that fCStaticObject can hold an object initialised at compile time, gives access to it
 * like a pointer, and doesn't run its destructor when the holder goes away.
 */
#include "Fennik/Core/fCStaticObject.h"

#include "Fennik/Core/fCArray.h"

#include <gtest/gtest.h>

namespace {

int gDestroyed = 0;

struct Counted
{
    int value;
    constexpr explicit Counted(int v) : value(v) {}
    ~Counted() { ++gDestroyed; }
};

constinit fCStaticObject<fCArray<void*>> gList;

} // namespace

TEST(StaticObject, ConstantInitialisedAndUsable)
{
    EXPECT_EQ(gList->GetCount(), 0);
    EXPECT_EQ(gList->data, nullptr);
    EXPECT_EQ(gList->growBy, -1);
    ASSERT_EQ(gList->Add(&gList), kNoErr);
    EXPECT_EQ((*gList)[0], &gList);
    // No destructor will empty this list, so the test does it.
    gList->RemoveAll();
}

TEST(StaticObject, HolderNeverDestroysItsObject)
{
    gDestroyed = 0;
    {
        fCStaticObject<Counted> holder(7);
        EXPECT_EQ(holder->value, 7);
    }
    EXPECT_EQ(gDestroyed, 0);
}
