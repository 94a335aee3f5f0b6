/*
 * Checks that fCDictionary keeps pointers sorted through a compare callback, finds and removes
 * them by value, and stays unchanged when a call fails. The fixture installs the callback first,
 * then adds pointers to its own pairs, so those pairs must stay in place while the dictionary is
 * in use. The callback's user pointer leads to a counter, which lets a test measure the cost of a
 * search.
 */
#include "Fennik/Core/fCDictionary.h"

#include <vector>

#include <gtest/gtest.h>

#include "tests/support/FailingAllocations.h"

namespace {

struct Pair
{
    int32_t left, right;
};

// Kerning order: a negative result puts the key after the element, so pairs lie in
// ascending order of (left, right).
int32_t ComparePairs(Pair* a, Pair* b, void* user)
{
    ++*static_cast<int*>(user);
    if (a->left != b->left)
        return a->left > b->left ? -1 : 1;
    if (a->right != b->right)
        return a->right > b->right ? -1 : 1;
    return 0;
}

struct Dictionary : ::testing::Test
{
    int calls = 0;
    // Declared before dict and so destroyed after it. Adding to this vector later could move the
    // pairs and leave dangling pointers in dict.
    std::vector<Pair> pairs = {{5, 1}, {1, 9}, {3, 3}, {1, 2}, {9, 0}, {3, 1}, {7, 7}};
    fCDictionary<Pair*> dict;

    void SetUp() override
    {
        dict.SetCompareCallback(ComparePairs, &calls);
        for (Pair& p : pairs)
            ASSERT_EQ(dict.AddKey(&p), kNoErr);
    }

    std::vector<std::pair<int32_t, int32_t>> Order() const
    {
        std::vector<std::pair<int32_t, int32_t>> order;
        for (Pair* p : dict)
            order.emplace_back(p->left, p->right);
        return order;
    }
};

} // namespace

TEST_F(Dictionary, KeysAreKeptInOrderAndFoundByBinarySearch)
{
    const std::vector<std::pair<int32_t, int32_t>> sorted = {{1, 2}, {1, 9}, {3, 1}, {3, 3},
                                                             {5, 1}, {7, 7}, {9, 0}};
    EXPECT_EQ(Order(), sorted);
    for (int32_t i = 0; i < int32_t(sorted.size()); ++i) {
        // A separate object with equal values, so the lookup can succeed only through the
        // callback, not by comparing addresses.
        Pair key = {sorted[i].first, sorted[i].second};
        calls = 0;
        EXPECT_EQ(dict.GetIndexOfElement(&key), i);
        EXPECT_LE(calls, 4); // log2(7) + the equality test
    }
    // One key before the first element, one between (3, 1) and (3, 3), one after the last.
    Pair absent[] = {{0, 0}, {3, 2}, {10, 0}};
    for (Pair& key : absent)
        EXPECT_EQ(dict.GetIndexOfElement(&key), -1);
}

TEST_F(Dictionary, DuplicatesAreRefusedUnlessAllowed)
{
    Pair twin = {3, 3};
    EXPECT_EQ(dict.AddKey(&twin), kErrDictDuplicateKey);
    EXPECT_EQ(dict.count, 7);

    dict.SetAllowDuplicates(true);
    EXPECT_EQ(dict.AddKey(&twin), kNoErr);
    ASSERT_EQ(dict.count, 8);
    // An allowed duplicate goes behind its equal: the original stays at 3 and twin lands at 4.
    EXPECT_EQ(dict[3], &pairs[2]);
    EXPECT_EQ(dict[4], &twin);
}

TEST_F(Dictionary, RemoveElementTakesThePointerOnly)
{
    Pair key = {5, 1};
    EXPECT_EQ(dict.RemoveElement(&key), kNoErr);
    EXPECT_EQ(dict.count, 6);
    EXPECT_EQ(dict.GetIndexOfElement(&key), -1);
    EXPECT_EQ(pairs[0].left, 5); // the object itself is untouched
    EXPECT_EQ(dict.RemoveElement(&key), kErrDictKeyMissing);
    EXPECT_EQ(dict.count, 6);
}

TEST_F(Dictionary, FailuresLeaveTheDictionaryUnchanged)
{
    Pair fill[] = {{8, 1}, {8, 2}};
    for (Pair& p : fill)
        ASSERT_EQ(dict.AddKey(&p), kNoErr);
    // Capacity grew from 1 to 1 + 8 = 9, so seven pairs plus two fill it and the next key needs
    // new storage.
    ASSERT_EQ(dict.count, dict.capacity);
    Pair extra = {4, 4};
    error err = kNoErr;
    {
        FailingAllocations failing({.allocations = false});
        err = dict.AddKey(&extra);
    }
    EXPECT_EQ(err, kErrOutOfMemory);
    EXPECT_EQ(dict.count, 9);

    // Without a compare callback there is no order to search in. Adding and removing report that,
    // while the lookup can only answer -1.
    fCDictionary<Pair*> unsorted;
    EXPECT_EQ(unsorted.AddKey(&extra), kErrDictBadCompare);
    EXPECT_EQ(unsorted.RemoveElement(&extra), kErrDictBadCompare);
    EXPECT_EQ(unsorted.GetIndexOfElement(&extra), -1);
    EXPECT_EQ(unsorted.count, 0);
}
