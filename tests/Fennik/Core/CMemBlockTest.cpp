/*
 * Checks how a memory block allocates, clears, resizes and copies, and what it looks like after an
 * allocation fails. Failure is forced by a FailingAllocations object for the length of its scope,
 * while the last test swaps in hooks that count allocations and frees. Those hooks and both
 * counters are shared global state, so the counters start from zero on installation and the hooks
 * are reset before the test ends.
 */
#include "Fennik/Core/CMemBlock.h"

#include <cstdlib>
#include <cstring>
#include <optional>

#include <gtest/gtest.h>

#include "tests/support/FailingAllocations.h"

namespace {

int gAllocations = 0;
int gFrees = 0;

// Starts from the current hooks and replaces two of them, so the rest stay in force. The lambdas
// capture nothing, which is why the counters sit at namespace scope.
void InstallCountingHooks()
{
    gAllocations = gFrees = 0;
    fAllocationHooks hooks = GetAllocationHooks();
    hooks.allocate = [](size_t bytes) -> void* {
        ++gAllocations;
        return std::malloc(bytes);
    };
    hooks.free = [](void* block) {
        ++gFrees;
        std::free(block);
    };
    SetAllocationHooks(hooks);
}

// A block over memory it does not own, which refuses to move it.
class ForeignBlock : public CMemBlock
{
public:
    explicit ForeignBlock(unsigned char* bytes, uint32_t n)
    {
        data = bytes;
        count = n;
    }
    // The base destructor runs after this one, so the pointer is dropped here to keep it from
    // freeing memory the block does not own.
    ~ForeignBlock() override
    {
        data = nullptr;
        count = 0;
    }
    int32_t Resize(uint32_t, int32_t) override { return 0; }
};

} // namespace

TEST(CMemBlockT, ConstructionAllocatesAndOptionallyClears)
{
    CMemBlockT<int32_t> none;
    EXPECT_EQ(none.count, 0u);
    EXPECT_EQ(none.data, nullptr);
    none.Zero();

    CMemBlockT<int32_t> cleared(100, 1);
    ASSERT_NE(cleared.data, nullptr);
    EXPECT_EQ(cleared.count, 100u);
    for (uint32_t i = 0; i < cleared.count; ++i)
        ASSERT_EQ(cleared.data[i], 0);

    // The optional lets the block be built while allocations fail and still outlive that scope, so
    // the later Resize can succeed.
    std::optional<CMemBlockT<int32_t>> failed;
    {
        FailingAllocations failing;
        failed.emplace(100, 1);
    }
    EXPECT_EQ(failed->data, nullptr);
    EXPECT_EQ(failed->count, 0u);
    EXPECT_EQ(failed->Resize(4, 0), 1);
    EXPECT_EQ(failed->count, 4u);
}

TEST(CMemBlockT, ResizeRules)
{
    struct Case
    {
        const char* name;
        uint32_t start; // elements filled with 1..start before the resize
        uint32_t n;
        int32_t zero;
        bool failing;
        int32_t result;
        uint32_t count; // count afterwards
        uint32_t kept;  // leading elements that still hold 1..kept
    };
    const Case cases[] = {
        {"growing keeps the elements", 4, 8, 0, false, 1, 8, 4},
        {"shrinking keeps the leading elements", 4, 2, 0, false, 1, 2, 2},
        {"clearing clears the kept part too", 4, 8, 1, false, 1, 8, 0},
        {"count 0 frees", 4, 0, 0, false, 1, 0, 0},
        {"count 0 of an empty block", 0, 0, 0, false, 1, 0, 0},
        {"an empty block allocates afresh", 0, 3, 1, false, 1, 3, 0},
        {"a failure changes nothing", 4, 8, 1, true, 0, 4, 4},
        {"a failure of an empty block", 0, 8, 0, true, 0, 0, 0},
    };
    for (const Case& c : cases) {
        CMemBlockT<int32_t> block(c.start, 0);
        for (uint32_t i = 0; i < c.start; ++i)
            block.data[i] = int32_t(i + 1);
        int32_t* before = block.data;
        {
            FailingAllocations failing(c.failing ? 0 : -1);
            EXPECT_EQ(block.Resize(c.n, c.zero), c.result) << c.name;
        }
        EXPECT_EQ(block.count, c.count) << c.name;
        EXPECT_EQ(block.data == nullptr, c.count == 0) << c.name;
        if (c.failing) {
            EXPECT_EQ(block.data, before) << c.name;
        }
        // Elements past the kept ones have a known value only when clearing was asked for. Growing
        // 4 to 8 without it checks elements 0 to 3 and leaves 4 to 7 alone.
        for (uint32_t i = 0; i < c.count; ++i) {
            if (i < c.kept) {
                EXPECT_EQ(block.data[i], int32_t(i + 1)) << c.name;
            } else if (c.zero) {
                EXPECT_EQ(block.data[i], 0) << c.name;
            }
        }
    }
}

TEST(CMemBlockT, CopyFromStopsAtTheEndOfTheBlock)
{
    const unsigned char source[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    CMemBlockT<uint16_t> block(3, 1);
    // The size is in bytes, not elements: three uint16_t hold 6 bytes, so the last 2 of the 8 are
    // dropped.
    block.CopyFrom(source, sizeof source);
    EXPECT_EQ(std::memcmp(block.data, source, 6), 0);
    block.CopyFrom(source + 6, 1);
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(block.data)[0], 7);
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(block.data)[1], 2);
}

TEST(CMemBlock, ObjectAndDataGoThroughTheHooksAndResizeIsVirtual)
{
    InstallCountingHooks();
    CMemBlockT<unsigned char>* block = new CMemBlock(16, 1);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(gAllocations, 2);
    EXPECT_EQ(block->Resize(32, 0), 1);
    delete block;
    // One free for the object and one for its data, so the resize from 16 to 32 added none of its
    // own.
    EXPECT_EQ(gFrees, 2);

    unsigned char bytes[4] = {9, 9, 9, 9};
    CMemBlock* foreign = new ForeignBlock(bytes, 4);
    EXPECT_EQ(foreign->Resize(8, 1), 0);
    EXPECT_EQ(foreign->count, 4u);
    delete foreign;
    ResetAllocationHooks();
    EXPECT_EQ(gFrees, 3); // the object only, not the bytes it looked at
    EXPECT_EQ(bytes[0], 9);
}
