#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Fennik/Core/fTypes.h"
#include "Fennik/Files/fCStream.h"

// Writers of the two binary formats the program reads its interface from: resource
// files (".frf") and string tables (".fsf"). Every number is little-endian; a name
// or text is its UTF-16 units followed by the line end LF CR. Units are written one
// by one, so the bytes are the same on a memory stream and on a file stream.

// A name or text that the line reader would not read back unchanged: one holding a
// line end, a 0 unit or a byte-order mark.
bool IsStorableLine(std::u16string_view text);

// The 'vers' chunk: the type, the length 4 and the version.
error WriteVersionChunk(fCStream& stream, int32_t version);
// One chunk: type, length, id, name line and payload. kErrBadParam when the name is not
// storable or the chunk would be longer than 2 GiB.
error WriteResourceChunk(fCStream& stream, uint32_t type, int32_t id, std::u16string_view name,
                         const std::vector<uint8_t>& payload);
// One string-table record: id, the word 0, name line and text line. kErrBadParam when the name
// or text is not storable.
error WriteStringRecord(fCStream& stream, uint32_t id, std::u16string_view name, std::u16string_view text);
