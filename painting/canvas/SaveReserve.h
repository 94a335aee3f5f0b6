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

// What a tracing image of width x height needs over a canvas canvasWidth wide: its
// pixels and the bounded save of the painting that holds it. Loading a tracing image
// and opening a document that holds one admit the picture by this need.
inline int64_t TracingImageNeedBytes(int32_t width, int32_t height, int32_t canvasWidth)
{
    const int64_t pixels = int64_t(std::max(width, 0)) * int64_t(std::max(height, 0));
    const int64_t save = BoundedSaveBytes(std::max(width, canvasWidth));
    return pixels > (INT64_MAX - save) / 4 ? INT64_MAX : pixels * 4 + save;
}
