#pragma once

#include <cstdint>
#include <vector>

#include "Fennik/Core/fErrors.h"

class fCStream;
class fCString;

// The whole of a stream from its start; a stream longer than limit bytes (or of
// unknown length) is refused with kErrStreamReadWrite before anything is allocated.
error ReadWholeStream(fCStream& stream, int64_t limit, std::vector<uint8_t>& bytes);

// The same bytes without a copy where the stream is a memory stream (a session's
// body): data points into the stream, which must stay unchanged while it is used;
// any other stream is read into storage.
error ViewWholeStream(fCStream& stream, int64_t limit, std::vector<uint8_t>& storage, const uint8_t*& data,
                      size_t& size);

// n bytes of Mac OS Roman as text; a string holds no 0 unit, so those bytes are
// left out. Into a string without a buffer: 0 or kErrOutOfMemory.
error MacRomanText(const uint8_t* bytes, size_t n, fCString& text);

// The 16-bit units from begin up to end (a last odd byte is left out), in either byte
// order, without 0 units. Into a string without a buffer: 0 or kErrOutOfMemory.
error UnitText(const uint8_t* begin, const uint8_t* end, bool bigEndian, fCString& text);
