#include "platform/LargeMemory.h"

#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <mutex>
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
int64_t ReadKeyed(const std::string& path, const std::string& key, int64_t unit)
{
    std::ifstream in(path);
    std::string name;
    int64_t value = 0;
    while (in >> name) {
        if (name == key)
            return in >> value && value >= 0 && value <= INT64_MAX / unit ? value * unit : -1;
        in.ignore(1 << 12, '\n');
    }
    return -1;
}

// A whole number alone in a file ("max" and anything else give -1).
int64_t ReadNumber(const std::string& path)
{
    std::ifstream in(path);
    int64_t value = -1;
    return in >> value && value >= 0 ? value : -1;
}

// The memory-group path of the process in /proc/self/cgroup: the v2 line ("0::/a/b")
// or the v1 line whose controllers hold "memory" ("4:memory:/a/b"). Empty when there is
// none.
std::string GroupPath(const std::string& root, bool v1)
{
    std::ifstream in(root + "/proc/self/cgroup");
    std::string line;
    while (std::getline(in, line)) {
        const size_t first = line.find(':');
        const size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos)
            continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        bool memory = false;
        if (v1) {
            for (size_t at = 0; at <= controllers.size();) {
                const size_t end = std::min(controllers.find(',', at), controllers.size());
                memory |= controllers.compare(at, end - at, "memory") == 0;
                at = end + 1;
            }
        } else {
            memory = controllers.empty() && line.compare(0, first, "0") == 0;
        }
        if (memory)
            return line.substr(second + 1);
    }
    return std::string();
}

// The least headroom, limit less the memory in use that cannot be reclaimed, of the
// groups from the process's own up to the root of the hierarchy mounted at mount; -1
// when no group on the path has a limit. A level whose folder is not there (a group
// mounted as the root of a container) is passed over. Each level's headroom is its own
// limit less its own use: a parent's use counts its other children too.
int64_t GroupHeadroom(const std::string& mount, std::string path, bool v1)
{
    const char* limitName = v1 ? "/memory.limit_in_bytes" : "/memory.max";
    const char* usageName = v1 ? "/memory.usage_in_bytes" : "/memory.current";
    const char* inactiveName = v1 ? "total_inactive_file" : "inactive_file";
    int64_t least = -1;
    while (true) {
        while (!path.empty() && path.back() == '/')
            path.pop_back();
        const std::string folder = mount + path;
        const int64_t limit = ReadNumber(folder + limitName);
        const int64_t used = ReadNumber(folder + usageName);
        if (limit >= 0 && used >= 0) {
            const int64_t inactive =
                std::max<int64_t>(ReadKeyed(folder + "/memory.stat", inactiveName, 1), 0);
            const int64_t held = used > inactive ? used - inactive : 0;
            const int64_t left = limit > held ? limit - held : 0;
            least = least < 0 ? left : std::min(least, left);
        }
        if (path.empty())
            break;
        path.erase(path.rfind('/'));
    }
    return least;
}

} // namespace

int64_t AvailableMemoryBytes(const std::string& root)
{
    int64_t available = ReadKeyed(root + "/proc/meminfo", "MemAvailable:", 1024);
    for (const bool v1 : {false, true}) {
        const std::string path = GroupPath(root, v1);
        if (path.empty() || path[0] != '/')
            continue;
        const int64_t left =
            GroupHeadroom(root + (v1 ? "/sys/fs/cgroup/memory" : "/sys/fs/cgroup"), path, v1);
        if (left >= 0)
            available = available < 0 ? left : std::min(available, left);
    }
    return available;
}

namespace {

std::mutex gRootMutex;
std::string gRoot;

// The kept reading: when it was read, and what is left of it.
std::mutex gKeptMutex;
bool gKept = false;
std::chrono::steady_clock::time_point gKeptAt;
int64_t gKeptLeft = -1;

} // namespace

void SetMemoryInfoRoot(const std::string& root)
{
    {
        std::lock_guard<std::mutex> lock(gRootMutex);
        gRoot = root;
    }
    std::lock_guard<std::mutex> lock(gKeptMutex);
    gKept = false;
}

int64_t AvailableMemoryBytes()
{
    std::string root;
    {
        std::lock_guard<std::mutex> lock(gRootMutex);
        root = gRoot;
    }
    return AvailableMemoryBytes(root);
}

int64_t AvailableMemoryBytesFor(int64_t bytes)
{
    bytes = std::max<int64_t>(bytes, 0);
    std::lock_guard<std::mutex> lock(gKeptMutex);
    const auto now = std::chrono::steady_clock::now();
    const bool fresh = gKept && now - gKeptAt < std::chrono::milliseconds(kKeptReadingMs);
    if (fresh && gKeptLeft < 0)
        return -1;
    if (fresh && bytes <= gKeptLeft / kKeptReadingShare) {
        const int64_t left = gKeptLeft;
        gKeptLeft -= bytes;
        return left;
    }
    const int64_t available = AvailableMemoryBytes();
    gKept = true;
    gKeptAt = now;
    gKeptLeft = available >= 0 && bytes <= available ? available - bytes : available;
    return available;
}

} // namespace platform
