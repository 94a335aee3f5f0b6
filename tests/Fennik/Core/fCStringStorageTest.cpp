/*
 * Checks the buffer behind fCString through its public fields: how capacity follows length, how no
 * buffer differs from an empty one, and that a failed or overlapping assignment keeps the text
 * intact.
 */
#include "Fennik/Core/fCString.h"

#include <gtest/gtest.h>

#include "tests/support/FailingAllocations.h"

TEST(fCStringStorage, CapacityGrowsInStepsOfSixteen)
{
    struct Case
    {
        const char16_t* text;
        int32_t capacity;
    };
    // Capacity includes the terminator: 15 units need 16, while 16 units need 17 and get 32.
    const Case cases[] = {
        {u"", 16},
        {u"123456789012345", 16},
        {u"1234567890123456", 32},
        {u"1234567890123456789012345678901", 32},
        {u"12345678901234567890123456789012", 48},
    };
    for (const Case& c : cases) {
        fCString s(c.text);
        EXPECT_EQ(s.capacity, c.capacity) << fCString::TextLength(c.text);
        EXPECT_EQ(s.length, fCString::TextLength(c.text));
        EXPECT_EQ(s.data[s.length], 0);
    }
}

TEST(fCStringStorage, TwoEmptyStates)
{
    fCString none;
    EXPECT_FALSE(none.HasBuffer());
    EXPECT_EQ(none.capacity, 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(none.GetText()), "");

    fCString copy(none);
    EXPECT_TRUE(copy.HasBuffer());
    EXPECT_EQ(copy.length, 0);

    fCString assigned;
    assigned = static_cast<const char16_t*>(nullptr);
    EXPECT_TRUE(assigned.HasBuffer());
    assigned.Empty();
    EXPECT_FALSE(assigned.HasBuffer());
}

TEST(fCStringStorage, AssigningOwnSuffixMovesUnits)
{
    fCString s(u"hello world");
    // The source lies inside the string's own buffer, so the overlapping units must be moved
    // before anything is overwritten or freed.
    s = s.data + 6;
    EXPECT_EQ(s.length, 5);
    EXPECT_TRUE(std::u16string_view(s.data) == u"world");
}

TEST(fCStringStorage, FailedGrowthLeavesStringUnchanged)
{
    fCString s(u"short");
    char16_t* before = s.data;
    error err = kNoErr;
    {
        FailingAllocations failing({.allocations = false});
        err = s.Assign(u"a text that is longer than sixteen units");
    }
    EXPECT_EQ(err, kErrOutOfMemory);
    // The new buffer has to be obtained before the old one is released.
    EXPECT_EQ(s.data, before);
    EXPECT_EQ(s.length, 5);
    EXPECT_EQ(s.capacity, 16);
}
