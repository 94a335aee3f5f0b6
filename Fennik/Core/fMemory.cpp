#include "Fennik/Core/fMemory.h"

#include <cstdlib>
#include <cstring>

namespace {

void* DefaultAllocate(size_t bytes)
{
    return std::malloc(bytes ? bytes : 1);
}

void* DefaultReallocate(void* block, size_t bytes)
{
    return std::realloc(block, bytes ? bytes : 1);
}

void DefaultFree(void* block)
{
    std::free(block);
}

constexpr fAllocationHooks kDefaultHooks = {DefaultAllocate, DefaultReallocate, DefaultFree};

// Constant-initialised, so the hooks are in place before any static constructor runs.
constinit fAllocationHooks gHooks = kDefaultHooks;

} // namespace

fAllocationHooks GetAllocationHooks()
{
    return gHooks;
}

void SetAllocationHooks(const fAllocationHooks& hooks)
{
    gHooks = hooks;
}

void ResetAllocationHooks()
{
    gHooks = kDefaultHooks;
}

bool AllocationHooksAreTheDefaults()
{
    return gHooks.allocate == kDefaultHooks.allocate && gHooks.reallocate == kDefaultHooks.reallocate &&
           gHooks.free == kDefaultHooks.free;
}

void* fAllocate(size_t bytes)
{
    return gHooks.allocate(bytes);
}

void* fAllocateZeroed(size_t bytes)
{
    // The C library hands out fresh pages already zeroed without touching them; other
    // hooks get their block cleared here.
    if (gHooks.allocate == DefaultAllocate)
        return std::calloc(bytes ? bytes : 1, 1);
    void* block = gHooks.allocate(bytes);
    if (block && bytes)
        std::memset(block, 0, bytes);
    return block;
}

void* fReallocate(void* block, size_t bytes)
{
    return gHooks.reallocate(block, bytes);
}

void fFree(void* block)
{
    if (block)
        gHooks.free(block);
}
