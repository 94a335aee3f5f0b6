#pragma once

// What the fuzz targets share: the check whose failure is a finding, and the input
// held in a block of memory of its own size, as the readers' memory streams take it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Fennik/Core/CMemBlock.h"

// Ends the run, so that libFuzzer (or the replay) reports the input.
inline void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// Fills the empty block with the input: false (nothing to do) for an empty input, one
// above the limit, or when memory runs out.
inline bool TakeInput(CMemBlock& block, const uint8_t* data, size_t size, size_t limit = size_t(1) << 20)
{
    if (size == 0 || size > limit || !block.Resize(uint32_t(size), 0))
        return false;
    block.CopyFrom(data, size);
    return true;
}
