#pragma once

#include <cstdint>

#include "Fennik/Core/fCResourceObject.h"
#include "Fennik/Core/fCString.h"
#include "Fennik/Files/CResourceIndex.h"
#include "Fennik/Files/fCStream.h"

// The chunk search of resource files. It starts at the stream's position, walks the
// chunk headers (skipping payloads by their lengths) to the end of the file, wraps
// once to the start and stops where it began, so a search positioned by the index
// finds its chunk at once and chunks loaded in file order need no seek.
//
// On success the stream is at the chunk's payload and the object (when given) has
// the chunk's id and name. A null stream means the application's resource stream.
// kErrInvalidFile when the stream is not open or does not read lines; kErrResourceNotFound when no chunk of
// that type and id (or name) exists, with the stream where the scan ended; kErrResourceRead when the file is
// damaged (a chunk that does not fit in the file, or one of the wanted type without room for its id);
// kErrOutOfMemory when the name cannot be stored; otherwise the first read or seek failure.
//
// A search that starts inside a chunk (where a loader stopped reading) meets a
// header that does not fit or a step that leaves the file; it then wraps and reads
// the file from its start to its end, so it still finds a chunk that lies past
// where it began.
//
// chunkEnd, when given, receives the position behind the found chunk, so that a
// payload reader can bound its reads and sizes by its own chunk.
error FindResourceChunk(fCResourceObject* object, uint32_t type, int32_t id, fCStream* stream,
                        int64_t* chunkEnd = nullptr);
// The same search by name, compared unit for unit; an empty name gives kErrResourceNotFound.
error FindResourceChunkByName(fCResourceObject* object, uint32_t type, const fCString& name, fCStream* stream,
                              int64_t* chunkEnd = nullptr);

// What every resource class does to reach its payload. A null stream, or the
// application's resource stream, becomes that stream with its index (when the index
// holds entries); otherwise the given index, if any, is used. The index moves the
// stream to the chunk's start, then the chunk search runs. On return stream and
// index hold what was used, so the caller reads the payload from stream (and a
// format that depends on the file's version takes it from the index, version 1
// without one). kErrBadParam when there is no stream at all; otherwise as the chunk search.
error LocateResourceChunk(fCResourceObject* object, uint32_t type, int32_t id, fCStream*& stream,
                          CResourceIndex*& index, int64_t* chunkEnd = nullptr);
error LocateResourceChunkByName(fCResourceObject* object, uint32_t type, const fCString& name,
                                fCStream*& stream, CResourceIndex*& index, int64_t* chunkEnd = nullptr);
