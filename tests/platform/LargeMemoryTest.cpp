#include "platform/LargeMemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

// Mappings are aligned to huge pages, zero and writable to their last byte, whatever
// their size; none is made for 0 bytes or a size that cannot be rounded up.
TEST(LargeMemory, MappingsAreAlignedZeroAndWritable)
{
    for (size_t bytes :
         {size_t(1), size_t(4096), platform::kHugePageBytes, size_t(10) << 20, size_t(5) << 20}) {
        auto* memory = static_cast<uint8_t*>(platform::MapLargeMemory(bytes));
        ASSERT_NE(memory, nullptr) << bytes;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(memory) % platform::kHugePageBytes, 0u) << bytes;
        EXPECT_EQ(memory[0], 0) << bytes;
        EXPECT_EQ(memory[bytes - 1], 0) << bytes;
        std::memset(memory, 0x77, bytes);
        EXPECT_EQ(memory[bytes / 2], 0x77) << bytes;
        platform::UnmapLargeMemory(memory, bytes);
    }
    EXPECT_EQ(platform::MapLargeMemory(0), nullptr);
    EXPECT_EQ(platform::MapLargeMemory(SIZE_MAX - 5), nullptr);
    platform::UnmapLargeMemory(nullptr, 100);
}

// A size short of whole huge pages holds no more than its bytes' pages once they
// are all written: the tail is not a huge page.
TEST(LargeMemory, TailPastTheWholeHugePagesStaysSmall)
{
    const size_t bytes = (size_t(3) << 20) + 4096;
    auto* memory = static_cast<uint8_t*>(platform::MapLargeMemory(bytes));
    ASSERT_NE(memory, nullptr);
    std::memset(memory, 0x5A, bytes);
    const size_t rest = (size_t(4) << 20) - bytes;
    std::vector<unsigned char> resident(rest / 4096);
    ASSERT_EQ(mincore(memory + bytes, rest, resident.data()), 0);
    for (size_t i = 0; i < resident.size(); ++i)
        ASSERT_EQ(resident[i] & 1, 0) << i;
    EXPECT_EQ(memory[bytes - 1], 0x5A);
    platform::UnmapLargeMemory(memory, bytes);
}

// The memory free is told on the machines we run on, and is no more than the machine has.
TEST(LargeMemory, TheMemoryFreeIsToldAndPlausible)
{
    const int64_t available = platform::AvailableMemoryBytes();
    ASSERT_GT(available, 0);
    const int64_t pages = sysconf(_SC_PHYS_PAGES), pageBytes = sysconf(_SC_PAGESIZE);
    EXPECT_LE(available, pages * pageBytes);
}
