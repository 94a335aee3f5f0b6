/*
 * Finds a chunk by type and id or name in a resource stream and leaves the stream at its payload.
 * The Locate functions first settle which stream and index to use and let the index move the
 * stream, then call the Find functions, which share one circular scan. The index is just a hint
 * for where to start: the match itself is made on what the chunk headers hold. The stream's
 * position is therefore both input and result, and callers must not move it between locating a
 * chunk and reading it.
 */
#include "Fennik/Files/fResourceChunks.h"

#include "Fennik/Files/fCResourceServices.h"

namespace {

// A set name decides the kind of search and makes the id irrelevant. The pointer is borrowed from
// the caller for the length of one search.
struct sChunkKey
{
    int32_t id = 0;
    const fCString* name = nullptr; // set for a search by name
};

fCStream* AppResourceStream()
{
    return gResources ? gResources->GetResourceStream() : nullptr;
}

// Reads the id and name of a chunk of the wanted type and compares them with the
// key. By id the name is read only when the id matches.
error MatchChunk(fCStream* stream, const sResourceChunk& chunk, const sChunkKey& key, int32_t& id,
                 fCString& name, bool& matched)
{
    // The id is read before the name in both kinds of search, since it is also handed back for the
    // object.
    matched = false;
    error err = ReadResourceChunkID(stream, chunk, id);
    if (err || (!key.name && id != key.id))
        return err;
    if ((err = ReadResourceChunkName(stream, chunk, name)))
        return err;
    matched = !key.name || name == *key.name;
    return kNoErr;
}

error SearchChunk(fCResourceObject* object, uint32_t type, const sChunkKey& key, fCStream* stream,
                  int64_t* chunkEnd)
{
    if (!stream)
        stream = AppResourceStream();
    if (!IsResourceStream(stream))
        return kErrInvalidFile;
    // Answered before the stream is moved.
    if (key.name && key.name->IsEmpty())
        return kErrResourceNotFound;

    const int64_t fileLength = stream->Length();
    int64_t position = 0;
    error err = stream->GetFilePos(position);
    if (err)
        return err;
    // After the wrap the scan stops at the first chunk at or past limit.
    bool wrapped = false;
    // A search from 500 in a file of 1000 reads the chunks from 500 to the end, rewinds, and gives
    // up at the first chunk at or past 500. Starting at 0, the limit is 0 and the scan ends right
    // after its rewind.
    int64_t limit = position;
    // Starting at the end leaves no first part to read, so the single pass covers the whole file.
    if (position >= fileLength) {
        if ((err = stream->Rewind()))
            return err;
        wrapped = true;
        limit = fileLength;
    }

    for (;;) {
        if ((err = stream->GetFilePos(position)))
            return err;
        // Must precede the end-of-file test: with limit equal to fileLength, that test would
        // rewind again and again.
        if (wrapped && position >= limit)
            return kErrResourceNotFound;
        if (position >= fileLength) {
            if ((err = stream->Rewind()))
                return err;
            wrapped = true;
            continue;
        }

        sResourceChunk chunk;
        int32_t id = 0;
        fCString name;
        bool matched = false;
        err = ReadResourceChunkHeader(stream, fileLength, chunk);
        // Chunks of other types are passed over by their header alone.
        if (!err && chunk.type == type)
            err = MatchChunk(stream, chunk, key, id, name, matched);
        if (err == kErrInvalidFile) {
            // From the file's start every header is a true one: the file is damaged.
            if (wrapped)
                return kErrResourceRead;
            // The search began inside a chunk: read the whole file from its start.
            if ((err = stream->Rewind()))
                return err;
            wrapped = true;
            // The limit moves from the starting position to the file's end, because steps taken
            // from a false header may have jumped over real chunks behind the start.
            limit = fileLength;
            continue;
        }
        if (err)
            return err;
        if (matched) {
            // Set before the name is stored, so it is valid even if SetName fails.
            if (chunkEnd)
                *chunkEnd = chunk.end;
            if (object) {
                object->SetID(id);
                if ((err = object->SetName(name)))
                    return err;
            }
            return kNoErr;
        }
        // Seeks by the header's end, so it does not matter how much of the id or name was read.
        if ((err = stream->SetFilePos(chunk.end)))
            return err;
    }
}

// Picks the stream and index by the loading rules; kErrBadParam when there is no stream.
error ChooseStream(fCStream*& stream, CResourceIndex*& index)
{
    fCStream* appStream = AppResourceStream();
    // The caller's index is replaced here, since it may belong to another file. For a different
    // stream the caller's index is left as given, null included.
    if (!stream || stream == appStream) {
        stream = appStream;
        CResourceIndex* appIndex = gResources ? gResources->GetResourceIndex() : nullptr;
        // An empty index counts as none, and the search then starts at the stream's current
        // position.
        index = appIndex && appIndex->GetCount() > 0 ? appIndex : nullptr;
    }
    return stream ? kNoErr : kErrBadParam;
}

error MoveToStart(fCStream* stream, int64_t start)
{
    // A negative start means the index offers no position; the stream stays put and the scan looks
    // for the chunk from there.
    if (start < 0)
        return kNoErr;
    int64_t position = 0;
    error err = stream->GetFilePos(position);
    // Also returns 0 when the stream is already in place, which saves a seek for chunks loaded in
    // file order.
    if (err || position == start)
        return err;
    return stream->SetFilePos(start);
}

} // namespace

error FindResourceChunk(fCResourceObject* object, uint32_t type, int32_t id, fCStream* stream,
                        int64_t* chunkEnd)
{
    sChunkKey key;
    key.id = id;
    return SearchChunk(object, type, key, stream, chunkEnd);
}

error FindResourceChunkByName(fCResourceObject* object, uint32_t type, const fCString& name, fCStream* stream,
                              int64_t* chunkEnd)
{
    sChunkKey key;
    key.name = &name;
    return SearchChunk(object, type, key, stream, chunkEnd);
}

error LocateResourceChunk(fCResourceObject* object, uint32_t type, int32_t id, fCStream*& stream,
                          CResourceIndex*& index, int64_t* chunkEnd)
{
    error err = ChooseStream(stream, index);
    if (err)
        return err;
    // A stream that fails this test is not moved; the search below then reports kErrInvalidFile.
    if (index && IsResourceStream(stream) &&
        (err = MoveToStart(stream, FindResourceIndexEntryOfType(index, type, id))))
        return err;
    return FindResourceChunk(object, type, id, stream, chunkEnd);
}

error LocateResourceChunkByName(fCResourceObject* object, uint32_t type, const fCString& name,
                                fCStream*& stream, CResourceIndex*& index, int64_t* chunkEnd)
{
    error err = ChooseStream(stream, index);
    if (err)
        return err;
    // As by id, just the lookup in the index differs.
    if (index && IsResourceStream(stream) &&
        (err = MoveToStart(stream, FindResourceIndexEntryOfTypeByName(index, type, name))))
        return err;
    return FindResourceChunkByName(object, type, name, stream, chunkEnd);
}
