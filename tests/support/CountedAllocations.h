#pragma once

#include <cstdint>

#include "Fennik/Core/fMemory.h"

// Allocation hooks that count the bytes held through them (as the C library sizes the
// blocks) and the most held at once, for the scope of the object; the previous hooks
// are put back at its end. The counts start at 0 with the object: blocks made before
// it and freed within it count below 0.
class CountedAllocations
{
public:
    CountedAllocations();
    ~CountedAllocations();
    CountedAllocations(const CountedAllocations&) = delete;
    CountedAllocations& operator=(const CountedAllocations&) = delete;

    // The most bytes held at once since the object was made.
    static int64_t Peak();

private:
    fAllocationHooks mSaved;
};
