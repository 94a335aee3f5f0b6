#pragma once

#include <cstddef>

// A block of zero bytes through the allocation hooks (fMemory.h). Under the default
// hooks it comes from calloc, which leaves fresh pages untouched until they are used:
// a large picture that is never drawn into costs no page faults.
void* fAllocateZeroed(size_t bytes);
