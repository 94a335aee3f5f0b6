/*
 * Swaps in malloc-based hooks that keep a running total of usable block sizes and its peak in
 * atomics shared by all threads, then restores the saved hooks.
 */
#include "tests/support/CountedAllocations.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>

namespace {

// The worker pool's threads allocate too.
std::atomic<int64_t> gHeld{0};
std::atomic<int64_t> gPeak{0};

void Hold(int64_t bytes)
{
    const int64_t now = gHeld.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    int64_t peak = gPeak.load(std::memory_order_relaxed);
    // A failed exchange reloads peak, so the loop ends once this total is stored or another
    // thread's is at least as high.
    while (now > peak && !gPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

void* Allocate(size_t bytes)
{
    void* block = std::malloc(bytes ? bytes : 1);
    if (block)
        Hold(int64_t(malloc_usable_size(block)));
    return block;
}

void* Reallocate(void* block, size_t bytes)
{
    // Measured first, since realloc may free the old block: going from 100 usable bytes to 160
    // adds 60, and a failure changes nothing.
    const int64_t before = block ? int64_t(malloc_usable_size(block)) : 0;
    void* moved = std::realloc(block, bytes ? bytes : 1);
    if (moved)
        Hold(int64_t(malloc_usable_size(moved)) - before);
    return moved;
}

void Free(void* block)
{
    if (block)
        gHeld.fetch_sub(int64_t(malloc_usable_size(block)), std::memory_order_relaxed);
    std::free(block);
}

} // namespace

CountedAllocations::CountedAllocations() : mSaved(GetAllocationHooks())
{
    gHeld.store(0);
    gPeak.store(0);
    SetAllocationHooks({Allocate, Reallocate, Free});
}

CountedAllocations::~CountedAllocations()
{
    SetAllocationHooks(mSaved);
}

int64_t CountedAllocations::Peak()
{
    return gPeak.load();
}
