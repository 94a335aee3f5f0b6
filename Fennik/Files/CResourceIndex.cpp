/*
 * Walks a resource file chunk by chunk and records the id, name and start of the typed chunks, so
 * that later searches need no file access. The readers share the stream's position and must run in
 * file order: the header, which fixes the chunk's bounds, then the id, then the name. Searches by
 * id or name alone scan the entries, while those that also give a type use hash tables built on
 * first use.
 */
#include "Fennik/Files/CResourceIndex.h"

CResourceIndex::~CResourceIndex()
{
    ClearResourceIndex(this);
}

bool IsResourceStream(fCStream* stream)
{
    return stream && stream->IsOpen() && stream->ReadsLines();
}

error ReadResourceChunkHeader(fCStream* stream, int64_t fileLength, sResourceChunk& chunk)
{
    error err = stream->GetFilePos(chunk.start);
    if (err)
        return err;
    // The type and length fields take 8 bytes: with a start of 100 in a file of 105 bytes the
    // header is cut off.
    if (chunk.start < 0 || fileLength - chunk.start < 8)
        return kErrInvalidFile;
    int32_t length = 0;
    if ((err = stream->ReadULong(chunk.type)) || (err = stream->ReadLong(length)))
        return err;
    chunk.body = chunk.start + 8;
    // Compared with the bytes left, so no sum can overflow: in a file of 100 bytes a chunk
    // starting at 80 has its body at 88 and a length of at most 12.
    if (length < 0 || length > fileLength - chunk.body)
        return kErrInvalidFile;
    if (chunk.type == kResourceVersionType && length < 4)
        return kErrInvalidFile;
    chunk.end = chunk.body + length;
    return kNoErr;
}

error ReadResourceChunkID(fCStream* stream, const sResourceChunk& chunk, int32_t& id)
{
    if (chunk.end - chunk.body < 4)
        return kErrInvalidFile;
    return stream->ReadLong(id);
}

error ReadResourceChunkName(fCStream* stream, const sResourceChunk& chunk, fCString& name)
{
    // Little-endian units up to a line end (LF, CR, LF CR or CR LF), a 0 unit or the
    // chunk's end. Read here rather than by the stream's line reader so that the name
    // never reaches past its chunk and a byte-order mark inside one name (dropped)
    // cannot change how the stream reads every later name.
    int64_t at = 0;
    error err = stream->GetFilePos(at);
    if (err)
        return err;
    name.Empty();
    char16_t lineEnd = 0;
    uint8_t block[256];
    char16_t units[sizeof block / 2];
    while (!lineEnd && chunk.end - at >= 2) {
        // Rounded down to whole units: with 7 bytes left, 6 are read and the odd byte stays in the
        // payload.
        int64_t want =
            chunk.end - at < int64_t(sizeof block) ? (chunk.end - at) & ~int64_t(1) : int64_t(sizeof block);
        int64_t got = 0;
        if ((err = stream->ReadBytes(block, want, got)))
            return err;
        if (got < want)
            return kErrInvalidFile;
        int32_t kept = 0;
        for (int64_t i = 0; i < want; i += 2) {
            char16_t unit = char16_t(block[i] | (block[i + 1] << 8));
            at += 2;
            if (unit == u'\n' || unit == u'\r' || unit == 0) {
                // A 0 unit must end the outer loop too, yet 1 matches neither LF nor CR below, so
                // a line end after it stays in the payload.
                lineEnd = unit ? unit : char16_t(1); // any mark but 0
                break;
            }
            if (unit != 0xFEFF && unit != 0xFFFE)
                units[kept++] = unit;
        }
        if (kept > 0 && (err = name.AppendUnits(units, kept)))
            return err;
    }
    // The second unit of a two-unit line end.
    if ((lineEnd == u'\n' || lineEnd == u'\r') && chunk.end - at >= 2) {
        uint16_t next = 0;
        // The block may have been read past the line end, so the stream goes back first. Only the
        // opposite mark is consumed: in LF LF the second LF belongs to the payload.
        if ((err = stream->SetFilePos(at)) || (err = stream->ReadUShort(next)))
            return err;
        if (next == (lineEnd == u'\n' ? u'\r' : u'\n'))
            at += 2;
    }
    return stream->SetFilePos(at);
}

error ReadResourceChunkIDAndName(fCStream* stream, const sResourceChunk& chunk, int32_t& id, fCString& name)
{
    error err = ReadResourceChunkID(stream, chunk, id);
    return err ? err : ReadResourceChunkName(stream, chunk, name);
}

// On failure the index keeps the entries read before the bad chunk.
error ReadResourceIndex(CResourceIndex* index, fCStream* stream)
{
    if (!index || !IsResourceStream(stream))
        return kErrBadParam;
    ClearResourceIndex(index);
    index->version = 1;
    index->DropLookup();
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
            entry->type = chunk.type;
            err = ReadResourceChunkIDAndName(stream, chunk, entry->id, entry->name);
            // Until Add succeeds nothing else owns the entry. Its failure is not put in err, so
            // only a read failure ends the loop.
            if (err || index->entries.Add(entry) != kNoErr)
                delete entry;
            if (err)
                return err;
        }
        // Skips the payload. The end lies at least 8 bytes past the start, so even an empty chunk
        // moves the loop on.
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
    // New entries could get the same array address and count, which Lookup would take for an
    // unchanged index.
    index->DropLookup();
}

namespace {

uint64_t TypeAndID(uint32_t type, int32_t id)
{
    // The cast to uint32_t keeps a negative id out of the type's half: id -1 fills only the low 32
    // bits with ones.
    return uint64_t(type) << 32 | uint32_t(id);
}

// The type's four bytes as two units ahead of the name.
std::u16string TypeAndName(uint32_t type, const fCString& name)
{
    std::u16string key;
    key.reserve(size_t(name.GetLength()) + 2);
    key.push_back(char16_t(type >> 16));
    key.push_back(char16_t(type & 0xFFFF));
    key.append(name.GetText(), size_t(name.GetLength()));
    return key;
}

} // namespace

const CResourceIndex::sLookup& CResourceIndex::Lookup() const
{
    // A fresh lookup has count -1, which matches no array, so an empty index gets its tables too.
    // Changing an entry's id, type or name in place alters neither value and needs DropLookup.
    if (lookup.entriesCount == entries.count && lookup.entriesData == entries.data)
        return lookup;
    lookup = sLookup();
    lookup.byTypeAndID.reserve(size_t(entries.count));
    for (const CResourceIndexEntry* entry : entries) {
        // emplace keeps the first of each key: file order decides, as the scan does.
        lookup.byTypeAndID.emplace(TypeAndID(entry->type, entry->id), entry->start);
        if (!entry->name.IsEmpty())
            lookup.byTypeAndName.emplace(TypeAndName(entry->type, entry->name), entry->start);
    }
    // Set last, so tables left incomplete by an exception are built again on the next search.
    lookup.entriesData = entries.data;
    lookup.entriesCount = entries.count;
    return lookup;
}

int64_t FindResourceIndexEntryOfType(const CResourceIndex* index, uint32_t type, int32_t id)
{
    if (!index)
        return -1;
    const auto& table = index->Lookup().byTypeAndID;
    const auto found = table.find(TypeAndID(type, id));
    return found == table.end() ? -1 : found->second;
}

int64_t FindResourceIndexEntryOfTypeByName(const CResourceIndex* index, uint32_t type, const fCString& name)
{
    if (!index || name.IsEmpty())
        return -1;
    const auto& table = index->Lookup().byTypeAndName;
    const auto found = table.find(TypeAndName(type, name));
    return found == table.end() ? -1 : found->second;
}
