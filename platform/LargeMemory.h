#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// The size of a huge page on the platforms we run on, and the alignment of the
// mappings below.
constexpr size_t kHugePageBytes = size_t(2) << 20;

// Anonymous memory of at least bytes (rounded up to whole huge pages), aligned
// to kHugePageBytes, all zero, and asked to be backed by huge pages as it is first
// touched: one fault and one clearing for every 2 MiB instead of one for every
// 4 KiB page. Pages never touched take no memory; past the last whole huge page of
// bytes the pages are 4 KiB, so the memory held stays within a page of bytes. Null when the memory cannot be
// mapped (or bytes is 0).
void* MapLargeMemory(size_t bytes);

// Gives back a mapping MapLargeMemory made, with the bytes it was asked for.
void UnmapLargeMemory(void* memory, size_t bytes);

// The bytes of memory the program may still take without pushing others out: the
// system's available memory (MemAvailable), or less when a memory control group on
// the path from the program's own group (/proc/self/cgroup) up to the root has less
// headroom left: its limit less the memory in use that cannot be reclaimed (the use
// less the inactive file cache), in cgroup v2 and v1 alike. -1 when it cannot be told.
int64_t AvailableMemoryBytes();
// The same, read from the /proc and /sys trees under root (the empty text: the
// system's own).
int64_t AvailableMemoryBytes(const std::string& root);
// The root AvailableMemoryBytes() reads from: tests point it at a fake tree; the
// empty text restores the system's own. A kept reading (below) is dropped.
void SetMemoryInfoRoot(const std::string& root);

// The memory free for a need of bytes, as AvailableMemoryBytes() tells it, without
// reading the dozen files behind it for every small need: a reading is kept for
// kKeptReadingMs and answers a need of at most 1/kKeptReadingShare of what it has
// left, then counts that need as taken. A larger need, an older reading or none reads
// afresh and keeps the new reading, less the need when it fits. A need below 0 counts
// as 0; -1 when the memory free cannot be told.
constexpr int64_t kKeptReadingMs = 1000;
constexpr int64_t kKeptReadingShare = 16;
int64_t AvailableMemoryBytesFor(int64_t bytes);

} // namespace platform
