#include "platform/LargeMemory.h"

#include <sys/mman.h>

#include <cstdint>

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

} // namespace platform
