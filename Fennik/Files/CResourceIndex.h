#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "Fennik/Core/fCArray.h"
#include "Fennik/Core/fCBaseObject.h"
#include "Fennik/Core/fCString.h"
#include "Fennik/Core/fTypes.h"
#include "Fennik/Files/fCStream.h"

// A resource file (".frf") is a plain sequence of chunks, no file header:
//
//   [32-bit type][32-bit length of what follows][32-bit id][name][payload]
//
// all little-endian, so a four-character type appears letter-reversed in the file
// ('vers' is the bytes 73 72 65 76). The name is UTF-16 text followed by the line
// end LF CR (CR LF reads the same); it may be empty, and it ends at the latest with
// its chunk. The one 'vers' chunk has
// length 4 and holds only the file's version, without id or name.
//
// Every reader checks each chunk against the bytes left: a chunk must lie wholly
// inside the file, a typed chunk must hold its id, a name never reads past its
// chunk, and every
// step moves forwards, so no file can make a reader loop, seek outside the file or
// read another chunk's bytes as its own.

// The version chunk's type.
constexpr uint32_t kResourceVersionType = FourCC("vers");

// One chunk of a resource file: its id, the position of its type field and its name.
class CResourceIndexEntry : public fCBaseObject
{
public:
    int32_t id = 0;
    int64_t start = 0;
    fCString name;
    uint32_t type = 0;
};

// The chunk index of one resource file: id, name and start of every chunk other
// than 'vers', in file order, so that a resource is found with one seek. The
// index owns its entries.
class CResourceIndex : public fCBaseObject
{
public:
    CResourceIndex() = default;
    ~CResourceIndex();
    CResourceIndex(const CResourceIndex&) = delete;
    CResourceIndex& operator=(const CResourceIndex&) = delete;

    int32_t GetCount() const { return entries.GetCount(); }
    const CResourceIndexEntry* GetAt(int32_t i) const
    {
        return i >= 0 && i < entries.count ? entries[i] : nullptr;
    }

    fCArray<CResourceIndexEntry*> entries;
    // From the file's 'vers' chunk; a file without one counts as version 1.
    int32_t version = 1;

    // The first start of each (type, id) and (type, name) in file order, made on the
    // first search and made again when the entries were read, cleared or changed in
    // number: a widget built from resources looks several up, and the index holds
    // thousands of chunks.
    struct sLookup
    {
        std::unordered_map<uint64_t, int64_t> byTypeAndID;
        std::unordered_map<std::u16string, int64_t> byTypeAndName;
        const void* entriesData = nullptr;
        int32_t entriesCount = -1;
    };
    const sLookup& Lookup() const;
    void DropLookup() { lookup = sLookup(); }

private:
    mutable sLookup lookup;
};

// True when the stream can hold a resource file or string table: open, and reading
// text by lines as a file does.
bool IsResourceStream(fCStream* stream);

// The header of one chunk, checked against the file.
struct sResourceChunk
{
    uint32_t type = 0;
    int64_t start = 0; // the type field
    int64_t body = 0;  // behind the length field
    int64_t end = 0;   // behind the chunk: the next chunk's start
};

// Reads the header at the stream's position, which is below fileLength. kErrInvalidFile when the
// header is cut off, the length is negative or runs past fileLength, or a 'vers'
// chunk is too short for its version; otherwise
// the read failure or 0, with the stream behind the length field.
error ReadResourceChunkHeader(fCStream* stream, int64_t fileLength, sResourceChunk& chunk);
// Reads the id of a typed chunk whose header was just read: kErrInvalidFile when the chunk has no
// room for it; otherwise the read failure or 0.
error ReadResourceChunkID(fCStream* stream, const sResourceChunk& chunk, int32_t& id);
// Reads the name behind the id: UTF-16 little-endian up to a line end, a 0 unit or
// the chunk's end, the line end consumed and left out, never past the chunk. A
// byte-order mark in a name is dropped and does not change how later names read. The read failure or 0, with
// the stream at the payload.
error ReadResourceChunkName(fCStream* stream, const sResourceChunk& chunk, fCString& name);
// Both, one after the other.
error ReadResourceChunkIDAndName(fCStream* stream, const sResourceChunk& chunk, int32_t& id, fCString& name);

// Reads the chunk index of the whole stream into index, replacing its entries and
// its version (1 when the file has no 'vers' chunk).
// kErrBadParam for a null index or a stream that is not open or does not read lines; kErrInvalidFile for a
// chunk that is cut off, does not fit in the file or cannot hold its id and name; kErrOutOfMemory when an
// entry cannot be allocated (an entry that the array cannot take is dropped and reading goes on); otherwise
// the first read or seek failure, or 0.
error ReadResourceIndex(CResourceIndex* index, fCStream* stream);

// The start of the first entry with that id, or -1.
int64_t FindResourceIndexEntry(const CResourceIndex* index, int32_t id);
// The start of the first entry whose name equals name unit for unit, or -1. An
// empty name names no chunk.
int64_t FindResourceIndexEntryByName(const CResourceIndex* index, const fCString& name);

// The start of the first chunk of that type and id, or of that type and name (an
// empty name names none), or -1: where the chunk search by type lands from the first
// entry of the id or name.
int64_t FindResourceIndexEntryOfType(const CResourceIndex* index, uint32_t type, int32_t id);
int64_t FindResourceIndexEntryOfTypeByName(const CResourceIndex* index, uint32_t type, const fCString& name);

// Deletes every entry and frees the array; the version stays.
void ClearResourceIndex(CResourceIndex* index);
