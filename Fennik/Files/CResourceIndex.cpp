#include "Fennik/Files/CResourceIndex.h"

namespace {

// The line reader leaves one LF at the end of a line that had a line end.
void DropLineFeed(fCString& line)
{
    int32_t n = line.GetLength();
    if (n > 0 && line[n - 1] == u'\n')
        line.Delete(n - 1, 1);
}

} // namespace

CResourceIndex::~CResourceIndex()
{
    ClearResourceIndex(this);
}

bool IsResourceStream(fCStream* stream)
{
    return stream && stream->IsOpen() && stream->GetKind() == fCStream::kFileStream;
}

error ReadResourceChunkHeader(fCStream* stream, int64_t fileLength, sResourceChunk& chunk)
{
    error err = stream->GetFilePos(chunk.start);
    if (err)
        return err;
    if (chunk.start < 0 || fileLength - chunk.start < 8)
        return kErrInvalidFile;
    int32_t length = 0;
    if ((err = stream->ReadULong(chunk.type)) || (err = stream->ReadLong(length)))
        return err;
    chunk.body = chunk.start + 8;
    if (length < 0 || length > fileLength - chunk.body)
        return kErrInvalidFile;
    if (chunk.type == kResourceVersionType && length < 4)
        return kErrInvalidFile;
    chunk.end = chunk.body + length;
    return kNoErr;
}

error ReadResourceChunkID(fCStream* stream, const sResourceChunk& chunk, int32_t& id)
{
    // The id, then at least one unit of line end.
    if (chunk.end - chunk.body < 4 + 2)
        return kErrInvalidFile;
    return stream->ReadLong(id);
}

error ReadResourceChunkName(fCStream* stream, const sResourceChunk& chunk, fCString& name)
{
    error err = stream->ReadString(name);
    if (err)
        return err;
    int64_t position = 0;
    if ((err = stream->GetFilePos(position)))
        return err;
    if (position > chunk.end)
        return kErrInvalidFile;
    DropLineFeed(name);
    return kNoErr;
}

error ReadResourceChunkIDAndName(fCStream* stream, const sResourceChunk& chunk, int32_t& id, fCString& name)
{
    error err = ReadResourceChunkID(stream, chunk, id);
    return err ? err : ReadResourceChunkName(stream, chunk, name);
}

error ReadResourceIndex(CResourceIndex* index, fCStream* stream)
{
    if (!index || !IsResourceStream(stream))
        return kErrBadParam;
    ClearResourceIndex(index);
    index->version = 1;
    error err = stream->Rewind();
    if (err)
        return err;
    int64_t fileLength = stream->Length();
    while (!stream->FileEnd()) {
        sResourceChunk chunk;
        if ((err = ReadResourceChunkHeader(stream, fileLength, chunk)))
            return err;
        if (chunk.type == kResourceVersionType) {
            // The version word; a longer chunk is skipped by its length, as the
            // chunk search skips it.
            if ((err = stream->ReadLong(index->version)))
                return err;
        } else {
            auto* entry = new CResourceIndexEntry;
            if (!entry)
                return kErrOutOfMemory;
            entry->start = chunk.start;
            err = ReadResourceChunkIDAndName(stream, chunk, entry->id, entry->name);
            if (err || index->entries.Add(entry) != kNoErr)
                delete entry;
            if (err)
                return err;
        }
        if ((err = stream->SetFilePos(chunk.end)))
            return err;
    }
    return kNoErr;
}

int64_t FindResourceIndexEntry(const CResourceIndex* index, int32_t id)
{
    if (!index)
        return -1;
    for (const CResourceIndexEntry* entry : index->entries) {
        if (entry->id == id)
            return entry->start;
    }
    return -1;
}

int64_t FindResourceIndexEntryByName(const CResourceIndex* index, const fCString& name)
{
    if (!index || name.IsEmpty())
        return -1;
    for (const CResourceIndexEntry* entry : index->entries) {
        if (entry->name == name)
            return entry->start;
    }
    return -1;
}

void ClearResourceIndex(CResourceIndex* index)
{
    if (!index)
        return;
    for (CResourceIndexEntry* entry : index->entries)
        delete entry;
    index->entries.RemoveAll();
}
