#pragma once

#include <cstdint>

namespace platform {

// Monotonic microseconds since an arbitrary start.
uint64_t Microseconds();

// Sixtieths of a second since an arbitrary start.
uint32_t TickCount();

} // namespace platform
