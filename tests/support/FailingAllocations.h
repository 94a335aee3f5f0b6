#pragma once

#include <cstddef>
#include <cstdint>

#include "Fennik/Core/fMemory.h"

// Allocation hooks that fail requests for the scope of the object and put the previous
// hooks back at its end. Frees always go through.
class FailingAllocations
{
public:
    struct Rule
    {
        int64_t granted = 0;       // requests granted before the failures start; -1 grants all
        bool allocations = true;   // whether new blocks fail
        bool reallocations = true; // whether growing or shrinking blocks fail
        size_t size = 0;           // non-zero: only new blocks of exactly this size fail
    };

    // Every request fails once granted requests have gone through.
    explicit FailingAllocations(int64_t granted = 0);
    explicit FailingAllocations(const Rule& rule);
    ~FailingAllocations();
    FailingAllocations(const FailingAllocations&) = delete;
    FailingAllocations& operator=(const FailingAllocations&) = delete;

    // The largest and the last request seen, granted or not, and how many there were
    // (allocations and reallocations), since the object was made.
    static size_t Largest();
    static size_t LastRequest();
    static int64_t Requests();

private:
    fAllocationHooks mSaved;
};
