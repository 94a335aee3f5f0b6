/*
 * Checks how fCArray sizes its storage, shifts elements, runs their constructors and destructors,
 * and behaves when memory or the int32_t range runs out. The tests read count, capacity, growBy
 * and data directly, because the growth rules show only there. Elements of int32_t serve for the
 * arithmetic, Counted for lifetimes and fCString for elements that own a buffer. Allocation
 * failures and replaced hooks reach beyond the array under test, so they are confined to a scope
 * or reset before the test goes on.
 */
#include "Fennik/Core/fCArray.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "Fennik/Core/fCPoint.h"
#include "Fennik/Core/fCString.h"
#include "tests/support/FailingAllocations.h"

namespace {

// Counts live instances, so construction and destruction can be checked.
struct Counted
{
    static inline int sLive = 0;
    // -1 marks an instance that only the default constructor has touched, which lets a test tell a
    // fresh element from a copied or stale one.
    int value = -1;
    Counted() { ++sLive; }
    Counted(const Counted& other) : value(other.value) { ++sLive; }
    // Assignment changes the value of an existing instance, so it must leave sLive alone.
    Counted& operator=(const Counted&) = default;
    ~Counted() { --sLive; }
};

std::vector<int32_t> Contents(const fCArray<int32_t>& a)
{
    return std::vector<int32_t>(a.begin(), a.end());
}

// Starts from an empty array, so earlier contents don't matter. A failing ASSERT_EQ returns from
// this helper only; the calling test goes on with a shorter array.
void Fill(fCArray<int32_t>& a, std::initializer_list<int32_t> values)
{
    a.RemoveAll();
    for (int32_t v : values)
        ASSERT_EQ(a.Add(v), kNoErr);
}

// The view ends at the first zero unit, so this compares the length as well as the units before
// it.
bool TextIs(const fCString& s, std::u16string_view text)
{
    return std::u16string_view(s.GetText()) == text;
}

} // namespace

// The first element gets a capacity of exactly 1. After that the slack is count / 4, held between
// 8 and 2048: 1 + 8 = 9, 33 + 8 = 41, then 41 + 10 = 51 and 51 + 12 = 63.
TEST(fCArray, AutomaticGrowthAddsAQuarterOfTheCountBetween8And2048)
{
    fCArray<int32_t> a;
    std::vector<int32_t> capacities;
    for (int32_t i = 0; i < 12000; ++i) {
        int32_t before = a.capacity;
        ASSERT_EQ(a.Add(i), kNoErr);
        if (a.capacity != before) {
            capacities.push_back(a.capacity);
            // A quarter of 8192 is 2048, so from here on the upper limit decides every step.
            if (before >= 8192) {
                EXPECT_EQ(a.capacity - before, 2048) << "at count " << i;
            }
        }
    }
    const std::vector<int32_t> first = {1, 9, 17, 25, 33, 41, 51, 63};
    ASSERT_GE(capacities.size(), first.size());
    EXPECT_EQ(std::vector<int32_t>(capacities.begin(), capacities.begin() + 8), first);
    EXPECT_EQ(a[11999], 11999);
}

TEST(fCArray, SetSizeCapacityRules)
{
    struct Step
    {
        int32_t count, growBy;
    };
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        int32_t count, capacity, growBy;
    };
    // A step of -1 keeps the stored growBy, which is why {20, 7} followed by {0, -1} still ends
    // with 7. With step 5 and 10 elements, a target of 12 fits in 10 + 5 = 15; a target of 30 does
    // not, so the capacity becomes 30 + 5 = 35.
    const Case cases[] = {
        {"first allocation is exact", {{5, -1}}, 5, 5, -1},
        {"step 0 grows exactly", {{10, 0}, {11, -1}}, 11, 11, 0},
        {"step 5, count + step reaches the target", {{10, 5}, {12, -1}}, 12, 15, 5},
        {"step 5, count + step falls short", {{10, 5}, {30, -1}}, 30, 35, 5},
        {"shrinking keeps the storage", {{20, -1}, {3, -1}}, 3, 20, -1},
        {"growing within the capacity", {{20, -1}, {3, -1}, {18, -1}}, 18, 20, -1},
        {"count 0 frees, the next allocation is exact again", {{20, -1}, {0, -1}, {5, -1}}, 5, 5, -1},
        {"emptying keeps the step", {{20, 7}, {0, -1}}, 0, 0, 7},
    };
    for (const Case& c : cases) {
        fCArray<int32_t> a;
        for (const Step& s : c.steps)
            ASSERT_EQ(a.SetSize(s.count, s.growBy), kNoErr) << c.name;
        EXPECT_EQ(a.count, c.count) << c.name;
        EXPECT_EQ(a.capacity, c.capacity) << c.name;
        EXPECT_EQ(a.growBy, c.growBy) << c.name;
        // Storage is null exactly when the capacity is zero, so a capacity of 0 must not leave a
        // pointer behind.
        EXPECT_EQ(a.data == nullptr, c.capacity == 0) << c.name;
    }
}

TEST(fCArray, SetSizeToTheCurrentCountTouchesNothing)
{
    fCArray<int32_t> a;
    ASSERT_EQ(a.SetSize(4, -1), kNoErr);
    int32_t* before = a.data;
    FailingAllocations failing;
    EXPECT_EQ(a.SetSize(4, -1), kNoErr);
    EXPECT_EQ(a.data, before);
    // Comparing pointers alone would miss an allocation that was tried and failed; a last request
    // of 0 rules that out too.
    EXPECT_EQ(FailingAllocations::LastRequest(), 0u);
}

TEST(fCArray, InsertAtAndRemoveAt)
{
    struct Case
    {
        const char* name;
        bool insert;
        // The count n matters for removals only; insertions put in the single value 9.
        int32_t index, n;
        std::vector<int32_t> expected;
    };
    const Case cases[] = {
        {"insert at 0 shifts all", true, 0, 0, {9, 1, 2, 3}},
        {"insert in the middle", true, 1, 0, {1, 9, 2, 3}},
        {"insert at the end", true, 3, 0, {1, 2, 3, 9}},
        {"remove the first", false, 0, 1, {2, 3}},
        {"remove a run at the end", false, 1, 2, {1}},
        {"remove everything", false, 0, 3, {}},
        {"a run past the end is ignored", false, 2, 2, {1, 2, 3}},
        {"a negative index is ignored", false, -1, 1, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        fCArray<int32_t> a;
        Fill(a, {1, 2, 3});
        // RemoveAt must keep the capacity even when it takes out all three elements, unlike
        // SetSize(0), which gives the storage up.
        int32_t capacity = a.capacity;
        if (c.insert) {
            ASSERT_EQ(a.InsertAt(c.index, 9), kNoErr) << c.name;
        } else {
            a.RemoveAt(c.index, c.n);
            EXPECT_EQ(a.capacity, capacity) << c.name;
        }
        EXPECT_EQ(Contents(a), c.expected) << c.name;
    }

    fCArray<int32_t> a;
    Fill(a, {1, 2, 3});
    // Inserting past the end first extends the array: index 5 with 3 elements gives a count of 6,
    // with new elements at 3 and 4. A negative index is refused and changes nothing.
    ASSERT_EQ(a.InsertAt(5, 9), kNoErr);
    ASSERT_EQ(a.count, 6);
    EXPECT_EQ(a[5], 9);
    EXPECT_EQ(a[2], 3);
    EXPECT_EQ(a.InsertAt(-1, 9), kErrBadParam);
    EXPECT_EQ(a.count, 6);
}

TEST(fCArray, ElementsWithConstructorsAreConstructedAndDestroyed)
{
    {
        fCArray<Counted> a;
        ASSERT_EQ(a.SetSize(5, -1), kNoErr);
        EXPECT_EQ(Counted::sLive, 5);
        a[4].value = 4;
        ASSERT_EQ(a.SetSize(2, -1), kNoErr);
        EXPECT_EQ(Counted::sLive, 2);
        Counted c;
        c.value = 7;
        ASSERT_EQ(a.InsertAt(1, c), kNoErr);
        ASSERT_EQ(a.Add(c), kNoErr);
        // The count is 4 here, so index 6 makes 7 elements: the copy of c at 6 and two
        // default-constructed ones at 4 and 5.
        ASSERT_EQ(a.InsertAt(6, c), kNoErr);
        EXPECT_EQ(a.count, 7);
        // The extra 1 here and below is the local c, which lives until the block ends.
        EXPECT_EQ(Counted::sLive, 7 + 1);
        EXPECT_EQ(a[1].value, 7);
        // Index 4 held the value 4 before the array shrank, so -1 proves that a new element was
        // constructed there.
        EXPECT_EQ(a[4].value, -1);
        a.RemoveAt(0, 3);
        EXPECT_EQ(Counted::sLive, 4 + 1);
    }
    EXPECT_EQ(Counted::sLive, 0);

    // New strings are empty and without a buffer, new float points are (0, 0), even
    // in storage that arrives full of rubbish.
    fAllocationHooks hooks = GetAllocationHooks();
    hooks.allocate = [](size_t bytes) -> void* { return std::memset(std::malloc(bytes), 0xAB, bytes); };
    SetAllocationHooks(hooks);
    fCArray<fCString> strings;
    fCArray<fCRPoint> points;
    // These are EXPECT and not ASSERT, since an early return would skip ResetAllocationHooks and
    // leave the filling allocator in place for later tests.
    EXPECT_EQ(strings.SetSize(3, -1), kNoErr);
    EXPECT_EQ(points.SetSize(3, -1), kNoErr);
    ResetAllocationHooks();
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_FALSE(strings[i].HasBuffer());
        EXPECT_EQ(points[i], fCRPoint(0, 0));
    }
}

TEST(fCArray, StringsSurviveGrowthShrinkingAndSelfReference)
{
    fCArray<fCString> a;
    ASSERT_EQ(a.SetSize(5, -1), kNoErr);
    for (int32_t i = 0; i < 5; ++i)
        a[i] = u"text number one and some more";
    ASSERT_EQ(a.SetSize(2, -1), kNoErr);
    EXPECT_EQ(a.capacity, 5);
    ASSERT_EQ(a.SetSize(5, -1), kNoErr);
    // Slot 4 lies in kept storage and held a text before; it must come back as a new string, not
    // as the old one.
    EXPECT_FALSE(a[4].HasBuffer());

    // Adding or inserting one of its own elements while the storage moves.
    ASSERT_EQ(a.Add(a[0]), kNoErr);
    // The array was full at 5 elements, so Add had to move the storage: a quarter of 5 is below
    // the minimum, hence 5 + 8 = 13.
    ASSERT_EQ(a.capacity, 13);
    ASSERT_EQ(a.SetSize(13, -1), kNoErr);
    // SetSize(13) filled the array again, so this insertion moves the storage as well while its
    // source, a[5], lies inside it. Afterwards the old a[0] is at 1 and the old a[5] at 6.
    ASSERT_EQ(a.InsertAt(0, a[5]), kNoErr);
    EXPECT_TRUE(TextIs(a[0], u"text number one and some more"));
    EXPECT_TRUE(TextIs(a[6], u"text number one and some more"));
    EXPECT_TRUE(TextIs(a[1], u"text number one and some more"));
    EXPECT_EQ(a.count, 14);
}

TEST(fCArray, FailuresLeaveTheArrayAsItWas)
{
    using Array = fCArray<fCString>;
    struct Case
    {
        const char* name;
        error (*op)(Array&, const fCString&);
        error expected;
    };
    const Case cases[] = {
        {"Add when full", [](Array& a, const fCString& s) { return a.Add(s); }, kErrOutOfMemory},
        {"InsertAt inside when full", [](Array& a, const fCString& s) { return a.InsertAt(0, s); },
         kErrOutOfMemory},
        {"InsertAt past the end", [](Array& a, const fCString& s) { return a.InsertAt(9, s); },
         kErrOutOfMemory},
        {"SetSize growing", [](Array& a, const fCString&) { return a.SetSize(100, -1); }, kErrOutOfMemory},
        {"SetSize negative", [](Array& a, const fCString&) { return a.SetSize(-1, -1); }, kErrBadParam},
    };
    const fCString kText(u"kept");
    for (const Case& c : cases) {
        fCArray<fCString> a;
        // The first allocation is exact, so three elements fill the array and any further one
        // needs new storage.
        ASSERT_EQ(a.SetSize(3, 0), kNoErr);
        a[0] = u"a";
        a[2] = u"c";
        fCString* data = a.data;
        {
            // The scope covers the operation alone; kText and the elements got their buffers
            // before it.
            FailingAllocations failing;
            EXPECT_EQ(c.op(a, kText), c.expected) << c.name;
        }
        EXPECT_EQ(a.data, data) << c.name;
        EXPECT_EQ(a.count, 3) << c.name;
        EXPECT_EQ(a.capacity, 3) << c.name;
        EXPECT_TRUE(TextIs(a[0], u"a") && TextIs(a[2], u"c") && !a[1].HasBuffer()) << c.name;
    }

    // With room in the array, the copy of the string itself is what fails.
    fCArray<fCString> a;
    // The capacity goes from 1 to 1 + 4 = 5 and stays there when the count drops back to 1, so
    // neither Add nor InsertAt needs new array storage.
    ASSERT_EQ(a.SetSize(1, 4), kNoErr);
    ASSERT_EQ(a.SetSize(2, -1), kNoErr);
    ASSERT_EQ(a.SetSize(1, -1), kNoErr);
    {
        FailingAllocations failing;
        EXPECT_EQ(a.Add(kText), kErrOutOfMemory);
        EXPECT_EQ(a.InsertAt(0, kText), kErrOutOfMemory);
    }
    EXPECT_EQ(a.count, 1);

    // The first allocation failing leaves the array without storage; the step is stored.
    fCArray<int32_t> empty;
    {
        FailingAllocations failing;
        EXPECT_EQ(empty.Add(1), kErrOutOfMemory);
        EXPECT_EQ(empty.SetSize(10, 6), kErrOutOfMemory);
    }
    EXPECT_EQ(empty.data, nullptr);
    EXPECT_EQ(empty.count, 0);
    EXPECT_EQ(empty.capacity, 0);
    EXPECT_EQ(empty.growBy, 6);
}

TEST(fCArray, CountsNearTheTopOfTheRangeDoNotOverflow)
{
    fCArray<int32_t> a;
    // An element at this index would need a count of INT32_MAX + 1, which int32_t can't hold, so
    // the call must fail before computing with it.
    EXPECT_EQ(a.InsertAt(INT32_MAX, 1), kErrOutOfMemory);
    EXPECT_EQ(a.count, 0);

    // Growing to the largest count asks for exactly that many elements: the slack gives way.
    ASSERT_EQ(a.SetSize(1, -1), kNoErr);
    {
        FailingAllocations failing;
        EXPECT_EQ(a.SetSize(INT32_MAX, -1), kErrOutOfMemory);
        EXPECT_EQ(FailingAllocations::LastRequest(), size_t(INT32_MAX) * sizeof(int32_t));
    }
    EXPECT_EQ(a.count, 1);

    // A full array refuses to add without touching its storage.
    int32_t one = 0;
    fCArray<int32_t> full;
    // Borrows a single int as storage for a pretended full array, so any read or move of the
    // elements would run outside it.
    full.data = &one;
    full.count = full.capacity = INT32_MAX;
    EXPECT_EQ(full.Add(1), kErrOutOfMemory);
    EXPECT_EQ(full.InsertAt(0, 1), kErrOutOfMemory);
    EXPECT_EQ(full.count, INT32_MAX);
    // Detach the borrowed int before the destructor runs, or the array would try to release a
    // stack variable.
    full.data = nullptr;
    full.count = full.capacity = 0;
}
