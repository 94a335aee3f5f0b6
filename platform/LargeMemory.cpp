#include "platform/LargeMemory.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>

namespace platform {

namespace {

size_t RoundToHugePages(size_t bytes)
{
    return (bytes + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
}

} // namespace

void* MapLargeMemory(size_t bytes)
{
    if (bytes == 0 || bytes > SIZE_MAX / 2)
        return nullptr;
    const size_t size = RoundToHugePages(bytes);
    // Map a huge page more than needed and trim both ends to the alignment.
    const size_t reach = size + kHugePageBytes;
    void* mapped = mmap(nullptr, reach, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<uintptr_t>(mapped);
    const uintptr_t aligned = (start + kHugePageBytes - 1) & ~uintptr_t(kHugePageBytes - 1);
    if (aligned > start)
        munmap(mapped, aligned - start);
    const uintptr_t end = start + reach, used = aligned + size;
    if (end > used)
        munmap(reinterpret_cast<void*>(used), end - used);
    void* memory = reinterpret_cast<void*>(aligned);
    // Only a hint: where huge pages are off, or none is free, pages come 4 KiB at a
    // time as before. A tail short of a whole huge page stays in 4 KiB pages, so
    // touching the bytes asked for never holds more than a page past them.
    const size_t whole = bytes & ~(kHugePageBytes - 1);
    if (whole)
        madvise(memory, whole, MADV_HUGEPAGE);
    return memory;
}

void UnmapLargeMemory(void* memory, size_t bytes)
{
    if (memory && bytes)
        munmap(memory, RoundToHugePages(bytes));
}

namespace {

// The number after key in a "key value" text file, or -1.
int64_t ReadKeyed(const char* path, const std::string& key, int64_t unit)
{
    std::ifstream in(path);
    std::string name;
    int64_t value = 0;
    while (in >> name) {
        if (name == key)
            return in >> value && value >= 0 ? value * unit : -1;
        in.ignore(1 << 12, '\n');
    }
    return -1;
}

// A whole number alone in a file ("max" and anything else give -1).
int64_t ReadNumber(const char* path)
{
    std::ifstream in(path);
    int64_t value = -1;
    return in >> value && value >= 0 ? value : -1;
}

} // namespace

int64_t AvailableMemoryBytes()
{
    int64_t available = ReadKeyed("/proc/meminfo", "MemAvailable:", 1024);
    const int64_t limit = ReadNumber("/sys/fs/cgroup/memory.max");
    const int64_t used = ReadNumber("/sys/fs/cgroup/memory.current");
    if (limit >= 0 && used >= 0) {
        const int64_t left = limit > used ? limit - used : 0;
        available = available < 0 ? left : std::min(available, left);
    }
    return available;
}

} // namespace platform
