// Reads arbitrary bytes as a resource file: the chunk index, then chunk searches by
// id and by name from the start, the end, every indexed chunk and positions inside
// chunks. A crash, a hang, a stream that grows, a search that leaves the file, or an
// indexed chunk that the search does not find from its own start is a finding.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Fennik/Core/CMemBlock.h"
#include "Fennik/Files/CResourceIndex.h"
#include "Fennik/Files/fCMemFile.h"
#include "Fennik/Files/fResourceChunks.h"
#include "fuzz/FuzzInput.h"
#include "tests/support/TestStreams.h"

namespace {

class Found : public fCResourceObject
{
};

uint32_t Word(const uint8_t* data, size_t size, int64_t at)
{
    uint32_t w = 0;
    for (int i = 0; i < 4; ++i) {
        if (at + i >= 0 && size_t(at + i) < size)
            w |= uint32_t(data[at + i]) << (8 * i);
    }
    return w;
}

// A search from start; whatever it answers, the stream stays inside the file and
// its size unchanged.
error Search(LineMemStream& stream, int64_t start, uint32_t type, int32_t id, const fCString* name,
             Found& found)
{
    const int64_t size = stream.GetSize();
    stream.SetFilePos(start);
    error err = name ? FindResourceChunkByName(&found, type, *name, &stream)
                     : FindResourceChunk(&found, type, id, &stream);
    Check(stream.GetSize() == size);
    Check(stream.GetFilePos() >= 0 && stream.GetFilePos() <= size);
    return err;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CMemBlock block;
    if (!TakeInput(block, data, size))
        return 0;
    LineMemStream stream(&block);

    CResourceIndex index;
    error indexed = ReadResourceIndex(&index, &stream);
    Check(stream.GetSize() == int64_t(size));
    int64_t previous = -1;
    for (const CResourceIndexEntry* entry : index.entries) {
        Check(entry->start > previous && entry->start < int64_t(size));
        previous = entry->start;
    }

    Found found;
    const int32_t count = index.GetCount() < 24 ? index.GetCount() : 24;
    for (int32_t i = 0; i < count; ++i) {
        const CResourceIndexEntry* entry = index.GetAt(i);
        uint32_t type = Word(data, size, entry->start);
        // In a file whose index reads whole, each chunk is found from its own start.
        error err = Search(stream, entry->start, type, entry->id, nullptr, found);
        if (indexed == 0) {
            Check(err == 0 && found.GetID() == entry->id && found.GetName() == entry->name);
            if (!entry->name.IsEmpty()) {
                err = Search(stream, entry->start, type, 0, &entry->name, found);
                Check(err == 0 && found.GetName() == entry->name);
            }
        }
        // From the end, and from inside the chunk.
        Search(stream, int64_t(size), type, entry->id, nullptr, found);
        int64_t inside = entry->start + 1 + int64_t(data[entry->start] % 16);
        Search(stream, inside < int64_t(size) ? inside : int64_t(size), type, entry->id, &entry->name, found);
    }

    // Searches shaped by the bytes themselves, from positions anywhere in the file.
    for (size_t k = 0; k + 8 <= size && k < 64; k += 8) {
        uint32_t type = Word(data, size, int64_t(k));
        int32_t id = int32_t(Word(data, size, int64_t(k) + 4));
        int64_t start = int64_t(Word(data, size, int64_t(size - 1 - k)) % (size + 1));
        Search(stream, start, type, id, nullptr, found);
        fCString name(u"A");
        Search(stream, start, type, id, &name, found);
    }
    return 0;
}
