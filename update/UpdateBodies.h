#pragma once

#include <cstdint>
#include <vector>

#include "Fennik/Core/fErrors.h"

class fCStream;

// The whole of a stream from its start; a stream longer than limit bytes (or of
// unknown length) is refused with kErrStreamReadWrite before anything is allocated.
error ReadWholeStream(fCStream& stream, int64_t limit, std::vector<uint8_t>& bytes);

// The same bytes without a copy where the stream is a memory stream (a session's
// body): data points into the stream, which must stay unchanged while it is used;
// any other stream is read into storage.
error ViewWholeStream(fCStream& stream, int64_t limit, std::vector<uint8_t>& storage, const uint8_t*& data,
                      size_t& size);
