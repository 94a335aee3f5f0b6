#pragma once

#include <algorithm>
#include <cstdint>

// The memory a save of a painting keeps for itself on its bounded way, where the
// layers' planes are streamed a block of rows at a time, the tracing image's PNG goes
// straight into the file and no rendering is made: a few rows of the widest picture,
// the coders' and the file's buffers. An operation that admits a picture leaves this
// free beside it, so that the painting it makes can still be saved.
inline constexpr int64_t kSaveReserveBaseBytes = int64_t(16) << 20;
inline constexpr int64_t kSaveReserveRowBytes = 256;

inline int64_t BoundedSaveBytes(int32_t width)
{
    return kSaveReserveBaseBytes + int64_t(std::max(width, 0)) * kSaveReserveRowBytes;
}
