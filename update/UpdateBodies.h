#pragma once

#include <cstdint>
#include <vector>

#include "Fennik/Core/fErrors.h"

class fCStream;

// The whole of a stream from its start; a stream longer than limit bytes (or of
// unknown length) is refused with kErrStreamReadWrite before anything is allocated.
error ReadWholeStream(fCStream& stream, int64_t limit, std::vector<uint8_t>& bytes);
