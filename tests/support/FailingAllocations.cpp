/*
 * Routes allocation requests through a rule that decides which get memory. The constructor sets
 * the rule and clears the tallies before it installs the hooks; Allocate and Reallocate then work
 * out whether a request may fail, and Grant records it and decides. The rule and tallies are
 * file-wide.
 */
#include "tests/support/FailingAllocations.h"

#include <cstdlib>
#include <mutex>

namespace {

FailingAllocations::Rule gRule;
size_t gLargest = 0;
size_t gLast = 0;
int64_t gRequests = 0;

// The worker pool's threads allocate too.
std::mutex gLock;

bool Grant(size_t bytes, bool failing)
{
    const std::lock_guard<std::mutex> hold(gLock);
    gLast = bytes;
    ++gRequests;
    if (bytes > gLargest)
        gLargest = bytes;
    // A request the rule does not aim at uses up no grant. With granted 1 and size 64, a 32-byte
    // block leaves 1, the first 64-byte block takes it to 0 and the second is refused.
    if (!failing)
        return true;
    if (gRule.granted == 0)
        return false;
    if (gRule.granted > 0)
        --gRule.granted;
    return true;
}

void* Allocate(size_t bytes)
{
    bool failing;
    {
        const std::lock_guard<std::mutex> hold(gLock);
        failing = gRule.allocations && (gRule.size == 0 || bytes == gRule.size);
    }
    return Grant(bytes, failing) ? std::malloc(bytes ? bytes : 1) : nullptr;
}

void* Reallocate(void* block, size_t bytes)
{
    // Asking for at least one byte matters here, as realloc to size zero may free the block and
    // return null.
    return Grant(bytes, gRule.reallocations) ? std::realloc(block, bytes ? bytes : 1) : nullptr;
}

void Free(void* block)
{
    std::free(block);
}

} // namespace

FailingAllocations::FailingAllocations(int64_t granted) : FailingAllocations(Rule{.granted = granted}) {}

FailingAllocations::FailingAllocations(const Rule& rule) : mSaved(GetAllocationHooks())
{
    gRule = rule;
    gLargest = 0;
    gLast = 0;
    gRequests = 0;
    SetAllocationHooks({Allocate, Reallocate, Free});
}

FailingAllocations::~FailingAllocations()
{
    SetAllocationHooks(mSaved);
}

size_t FailingAllocations::Largest()
{
    return gLargest;
}

size_t FailingAllocations::LastRequest()
{
    return gLast;
}

int64_t FailingAllocations::Requests()
{
    return gRequests;
}
