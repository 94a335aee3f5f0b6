#pragma once

#include <cstddef>

// Every heap block of the program goes through these three process-wide hooks.
// Sizes are size_t: on a 64-bit platform a canvas can exceed 4 GiB.
using fAllocateHook = void* (*)(size_t bytes);
using fReallocateHook = void* (*)(void* block, size_t bytes);
using fFreeHook = void (*)(void* block);

struct fAllocationHooks
{
    fAllocateHook allocate;
    fReallocateHook reallocate;
    fFreeHook free;
};

// The hooks in force. The defaults call the C library and raise a request of 0 bytes to 1.
fAllocationHooks GetAllocationHooks();
void SetAllocationHooks(const fAllocationHooks& hooks);
void ResetAllocationHooks();
// Whether the default hooks are in force: memory may then be taken outside them (large
// mappings) without hiding it from hooks a test puts in place.
bool AllocationHooksAreTheDefaults();

void* fAllocate(size_t bytes);
// A block of zero bytes. Under the default hooks it comes from calloc, which leaves
// fresh pages untouched until they are used: a large picture never drawn into costs
// no page faults. Other hooks get their block cleared.
void* fAllocateZeroed(size_t bytes);
// On failure answers null and leaves the old block valid.
void* fReallocate(void* block, size_t bytes);
void fFree(void* block);
