#include "platform/LargeMemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/TempFolder.h"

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

// The memory free read from fake /proc and /sys trees: the least headroom on the path
// from the process's group to the root, each level's limit less its use that cannot
// be reclaimed, never more than MemAvailable.
TEST(LargeMemory, TheMemoryFreeIsTheLeastHeadroomOnTheGroupPath)
{
    constexpr int64_t kMiB = int64_t(1) << 20, kGiB = int64_t(1) << 30;
    const std::string meminfo = "MemTotal: 25165824 kB\nMemAvailable: 20971520 kB\n"; // 20 GiB
    const std::string v2 = "0::/user.slice/session.scope/app\n";
    const std::string v1 = "9:name=systemd:/\n4:cpu,memory:/box/inner\n0::/\n";
    const std::string g2 = "sys/fs/cgroup", g1 = "sys/fs/cgroup/memory";
    using Files = std::vector<std::pair<std::string, std::string>>;
    struct Case
    {
        const char* name;
        Files files;
        int64_t expected;
    } cases[] = {
        {"no /proc", {}, -1},
        {"MemAvailable alone", {{"proc/meminfo", meminfo}}, 20 * kGiB},
        {"no cgroup files", {{"proc/meminfo", meminfo}, {"proc/self/cgroup", v2}}, 20 * kGiB},
        // The page cache in use is reclaimable: 4 GiB less (3.6 - 3.5) GiB in use.
        {"v2 at the root with file cache",
         {{"proc/meminfo", meminfo},
          {"proc/self/cgroup", "0::/\n"},
          {g2 + "/memory.max", std::to_string(4 * kGiB)},
          {g2 + "/memory.current", std::to_string(3 * kGiB + 600 * kMiB)},
          {g2 + "/memory.stat", "anon 104857600\nfile 3670016000\ninactive_file " +
                                    std::to_string(3 * kGiB + 512 * kMiB) + "\nactive_file 0\n"}},
         4 * kGiB - 88 * kMiB},
        // Nested: the limit two levels up, where a sibling's use counts; "max" below.
        {"v2 nested, limit two levels up",
         {{"proc/meminfo", meminfo},
          {"proc/self/cgroup", v2},
          {g2 + "/user.slice/session.scope/app/memory.max", "max\n"},
          {g2 + "/user.slice/session.scope/app/memory.current", std::to_string(100 * kMiB)},
          {g2 + "/user.slice/session.scope/memory.max", "max\n"},
          {g2 + "/user.slice/session.scope/memory.current", std::to_string(200 * kMiB)},
          {g2 + "/user.slice/memory.max", std::to_string(kGiB)},
          {g2 + "/user.slice/memory.current", std::to_string(700 * kMiB)},
          {g2 + "/memory.current", std::to_string(9 * kGiB)}},
         324 * kMiB},
        {"v2 all max",
         {{"proc/meminfo", meminfo},
          {"proc/self/cgroup", v2},
          {g2 + "/user.slice/session.scope/app/memory.max", "max\n"},
          {g2 + "/user.slice/session.scope/app/memory.current", std::to_string(100 * kMiB)}},
         20 * kGiB},
        // v1: the group's own limit is lower than its parent's headroom.
        {"v1 nested",
         {{"proc/meminfo", meminfo},
          {"proc/self/cgroup", v1},
          {g1 + "/box/inner/memory.limit_in_bytes", std::to_string(kGiB)},
          {g1 + "/box/inner/memory.usage_in_bytes", std::to_string(600 * kMiB)},
          {g1 + "/box/inner/memory.stat",
           "cache 0\ninactive_file 1\ntotal_inactive_file " + std::to_string(200 * kMiB) + "\n"},
          {g1 + "/box/memory.limit_in_bytes", std::to_string(2 * kGiB)},
          {g1 + "/box/memory.usage_in_bytes", std::to_string(kGiB)},
          {g1 + "/memory.limit_in_bytes", "9223372036854771712"},
          {g1 + "/memory.usage_in_bytes", std::to_string(12 * kGiB)}},
         624 * kMiB},
        // A group over its limit has nothing left; MemAvailable bounds a large limit.
        {"v1 over its limit",
         {{"proc/meminfo", meminfo},
          {"proc/self/cgroup", v1},
          {g1 + "/box/inner/memory.limit_in_bytes", std::to_string(kGiB)},
          {g1 + "/box/inner/memory.usage_in_bytes", std::to_string(2 * kGiB)}},
         0},
        {"v1 limit above MemAvailable",
         {{"proc/meminfo", meminfo},
          {"proc/self/cgroup", v1},
          {g1 + "/box/memory.limit_in_bytes", std::to_string(64 * kGiB)},
          {g1 + "/box/memory.usage_in_bytes", std::to_string(kGiB)}},
         20 * kGiB},
        // Without /proc/meminfo the group alone tells.
        {"v2 without meminfo",
         {{"proc/self/cgroup", "0::/\n"},
          {g2 + "/memory.max", std::to_string(kGiB)},
          {g2 + "/memory.current", std::to_string(kGiB / 4)}},
         3 * kGiB / 4},
    };
    for (const Case& c : cases) {
        TempFolder root;
        for (const auto& [name, text] : c.files) {
            std::filesystem::create_directories((root / name).parent_path());
            std::ofstream(root / name) << text;
        }
        EXPECT_EQ(platform::AvailableMemoryBytes(root.Path().string()), c.expected) << c.name;
    }
}

// A need far below the memory free is told from a reading kept a short while, less
// the needs it told since; a larger need, or a new root, reads afresh.
TEST(LargeMemory, AReadingIsKeptForNeedsFarBelowIt)
{
    constexpr int64_t kMiB = int64_t(1) << 20, kGiB = int64_t(1) << 30;
    TempFolder root;
    std::filesystem::create_directories(root / "proc");
    const auto setFree = [&](int64_t bytes) {
        std::ofstream(root / "proc/meminfo") << "MemAvailable: " << bytes / 1024 << " kB\n";
    };
    struct Restore
    {
        ~Restore() { platform::SetMemoryInfoRoot(std::string()); }
    } restore;
    setFree(kGiB);
    platform::SetMemoryInfoRoot(root.Path().string());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(platform::AvailableMemoryBytesFor(kMiB), kGiB);
    setFree(kGiB / 2);
    const int64_t kept = platform::AvailableMemoryBytesFor(kMiB);
    const int64_t larger = platform::AvailableMemoryBytesFor(kGiB / 8);
    const int64_t afterLarger = platform::AvailableMemoryBytesFor(kMiB);
    // A machine too busy to make these calls within the reading's time reads afresh.
    if (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(platform::kKeptReadingMs)) {
        EXPECT_EQ(kept, kGiB - kMiB);
        EXPECT_EQ(afterLarger, kGiB / 2 - kGiB / 8);
    }
    EXPECT_EQ(larger, kGiB / 2);
    platform::SetMemoryInfoRoot(root.Path().string());
    EXPECT_EQ(platform::AvailableMemoryBytesFor(0), kGiB / 2);
}
