#pragma once

#include <cstdint>

#include "Fennik/Core/CMemBlock.h"

// Linear read of a 16.16 position in a shadow profile; 0 outside it. The turned and
// the sampled drawings read the canvas shadow through it alike.
inline uint32_t ProfileAt(const CMemBlockT<uint32_t>& profile, int64_t position)
{
    const int64_t i = position >> 16;
    if (i < 0 || i >= int64_t(profile.count))
        return 0;
    const uint32_t a = profile.data[i];
    const uint32_t b = i + 1 < int64_t(profile.count) ? profile.data[i + 1] : a;
    const int64_t f = position & 0xFFFF;
    return uint32_t(int64_t(a) + (((int64_t(b) - int64_t(a)) * f) >> 16));
}
