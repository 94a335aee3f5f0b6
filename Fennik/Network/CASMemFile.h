#pragma once

#include <cstdint>

#include "Fennik/Files/fCMemFile.h"

// The memory stream that holds a data-pipe payload.
class CASMemFile : public fCMemFile
{
public:
    CASMemFile() = default;
    ~CASMemFile() override = default;

    // Makes the block n bytes (a block of 0 bytes is kept as it is), the stream's size
    // n, and pulls the position back to n when it lay beyond. 1, or 0 when the block
    // cannot be resized (nothing changes).
    virtual int32_t SetSize(uint32_t n);
};
