#pragma once

#include <cstddef>
#include <new>

#include "Fennik/Core/fMemory.h"

// The empty root of the class tree: no data and no virtual operations. Objects of
// the framework are allocated and freed through the allocation hooks; a failed
// allocation makes `new` answer null (no exception), which NewInstance creators test.
class fCBaseObject
{
public:
    static void* operator new(size_t bytes) noexcept { return fAllocate(bytes); }
    static void* operator new[](size_t bytes) noexcept { return fAllocate(bytes); }
    static void* operator new(size_t, void* where) noexcept { return where; }
    static void operator delete(void* block) noexcept { fFree(block); }
    static void operator delete[](void* block) noexcept { fFree(block); }
    static void operator delete(void*, void*) noexcept {}
};
