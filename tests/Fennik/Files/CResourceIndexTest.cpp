#include "Fennik/Files/CResourceIndex.h"

#include <gtest/gtest.h>

#include "Fennik/Files/CResourcePool.h"
#include "Fennik/Files/fCResourceServices.h"
#include "Fennik/Files/fResourceChunks.h"
#include "tests/support/ResourceBytes.h"
#include "tests/support/TestText.h"

namespace {

constexpr uint32_t kImag = FourCC("imag");
constexpr uint32_t kText = FourCC("text");

// vers 2; imag 10 "Logo"; text 20 ""; imag 30 "Pane"; imag 10 "Again".
Bytes SampleFile()
{
    return Join({VersionChunk(2), Chunk(kImag, 10, u"Logo", {1, 2, 3}), Chunk(kText, 20, u"", {4}),
                 Chunk(kImag, 30, u"Pane", {5, 6}), Chunk(kImag, 10, u"Again", {7})});
}

// Chunk starts in SampleFile.
constexpr int64_t kLogo = 12, kEmpty = kLogo + 8 + 4 + 12 + 3, kPane = kEmpty + 8 + 4 + 4 + 1,
                  kAgain = kPane + 8 + 4 + 12 + 2;

class Loaded : public fCResourceObject
{
};

int64_t Position(fCStream& stream)
{
    return stream.GetFilePos();
}

uint8_t NextByte(fCStream& stream)
{
    uint8_t b = 0;
    stream.ReadUChar(b);
    return b;
}

} // namespace

TEST(ResourceIndex, IndexesEveryChunkButTheVersionInFileOrder)
{
    LineMemStream stream;
    Load(stream, SampleFile());
    CResourceIndex index;
    ASSERT_EQ(ReadResourceIndex(&index, &stream), kNoErr);
    EXPECT_EQ(index.version, 2);
    ASSERT_EQ(index.GetCount(), 4);
    const int64_t starts[] = {kLogo, kEmpty, kPane, kAgain};
    const int32_t ids[] = {10, 20, 30, 10};
    const char16_t* names[] = {u"Logo", u"", u"Pane", u"Again"};
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(index.GetAt(i)->start, starts[i]);
        EXPECT_EQ(index.GetAt(i)->id, ids[i]);
        EXPECT_EQ(Text(index.GetAt(i)->name), names[i]);
    }
    // The first of two chunks with one id; names compare exactly; an empty name
    // names nothing.
    EXPECT_EQ(FindResourceIndexEntry(&index, 10), kLogo);
    EXPECT_EQ(FindResourceIndexEntry(&index, 99), -1);
    EXPECT_EQ(FindResourceIndexEntryByName(&index, u"Pane"), kPane);
    EXPECT_EQ(FindResourceIndexEntryByName(&index, u"pane"), -1);
    EXPECT_EQ(FindResourceIndexEntryByName(&index, u""), -1);

    // Reading again replaces the entries.
    LineMemStream only;
    Load(only, VersionChunk(3));
    ASSERT_EQ(ReadResourceIndex(&index, &only), kNoErr);
    EXPECT_EQ(index.GetCount(), 0);
    EXPECT_EQ(index.version, 3);
}

TEST(ResourceIndex, RefusesStreamsThatAreNotOpenFiles)
{
    CResourceIndex index;
    fCMemFile memory;
    memory.WriteBytes(SampleFile().data(), int64_t(SampleFile().size()));
    LineMemStream empty;
    empty.GetBlock()->Resize(0, 0);
    EXPECT_EQ(ReadResourceIndex(&index, nullptr), kErrBadParam);
    EXPECT_EQ(ReadResourceIndex(&index, &memory), kErrBadParam);
    EXPECT_EQ(ReadResourceIndex(&index, &empty), kErrBadParam);
    EXPECT_EQ(ReadResourceIndex(nullptr, &memory), kErrBadParam);
    EXPECT_EQ(FindResourceChunk(nullptr, kImag, 10, &memory), kErrInvalidFile);
    EXPECT_EQ(FindResourceChunk(nullptr, kImag, 10, nullptr), kErrInvalidFile);
}

TEST(ResourceIndex, DamagedChunksStopTheIndexAndTheSearch)
{
    Bytes good = Chunk(kImag, 1, u"A", {9});
    Bytes bad = Chunk(kImag, 2, u"B", {9});
    Bytes negative = bad, overlong = bad, noID = bad;
    negative[4] = 0xFF, negative[7] = 0xFF;
    overlong[4] = uint8_t(bad.size() - 8 + 1);
    noID[4] = 3;
    Bytes vers = VersionChunk(1);
    vers[4] = 2;
    struct Case
    {
        const char* what;
        Bytes bytes;
    };
    const Case cases[] = {
        {"cut header", Join({good, Bytes{0x67, 0x61}})},
        {"cut after the type", Join({good, Bytes{0x67, 0x61, 0x6D, 0x69}})},
        {"negative length", Join({good, negative})},
        {"length past the end", Join({good, overlong})},
        {"no room for the id", Join({good, noID, good})},
        {"version without its word", Join({good, vers, good})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LineMemStream stream;
        Load(stream, c.bytes);
        CResourceIndex index;
        EXPECT_EQ(ReadResourceIndex(&index, &stream), kErrInvalidFile);
        // The search reaches the damage from the file's start, where every header is
        // a true one: a read error.
        stream.Rewind();
        EXPECT_EQ(FindResourceChunk(nullptr, kImag, 2, &stream), kErrResourceRead);
        // The good chunk before the damage is still found.
        stream.Rewind();
        EXPECT_EQ(FindResourceChunk(nullptr, kImag, 1, &stream), kNoErr);
    }
}

TEST(ResourceChunks, SearchLeavesTheStreamAtThePayloadAndNamesTheObject)
{
    LineMemStream stream;
    Load(stream, SampleFile());
    Loaded object;
    ASSERT_EQ(FindResourceChunk(&object, kImag, 30, &stream), kNoErr);
    EXPECT_EQ(object.GetID(), 30);
    EXPECT_EQ(Text(object.GetName()), u"Pane");
    EXPECT_EQ(NextByte(stream), 5);

    // An empty name: the payload starts 4 bytes behind the id.
    stream.Rewind();
    ASSERT_EQ(FindResourceChunk(&object, kText, 20, &stream), kNoErr);
    EXPECT_EQ(Position(stream), kEmpty + 8 + 4 + 4);
    EXPECT_EQ(Text(object.GetName()), u"");

    // By name, and the id comes from the chunk.
    stream.Rewind();
    ASSERT_EQ(FindResourceChunkByName(&object, kImag, u"Again", &stream), kNoErr);
    EXPECT_EQ(object.GetID(), 10);
    EXPECT_EQ(NextByte(stream), 7);

    // A name ends with its chunk at the latest; a byte-order mark in it is dropped
    // and changes nothing that follows.
    Bytes unended = Chunk(kImag, 40, u"", {});
    unended[4] = 4 + 2;
    unended.resize(8 + 4);
    unended.insert(unended.end(), {0x42, 0});
    Bytes marked = Chunk(kImag, 41, u"\uFFFEMa\uFEFFrk", {0x55});
    LineMemStream odd;
    Load(odd, Join({unended, marked, Chunk(kImag, 42, u"Next", {0x66})}));
    CResourceIndex index;
    ASSERT_EQ(ReadResourceIndex(&index, &odd), kNoErr);
    ASSERT_EQ(index.GetCount(), 3);
    EXPECT_EQ(Text(index.GetAt(0)->name), u"B");
    EXPECT_EQ(Text(index.GetAt(1)->name), u"Mark");
    EXPECT_EQ(Text(index.GetAt(2)->name), u"Next");
    ASSERT_EQ(FindResourceChunkByName(&object, kImag, u"Mark", &odd), kNoErr);
    EXPECT_EQ(NextByte(odd), 0x55);

    // The type must match too.
    stream.Rewind();
    EXPECT_EQ(FindResourceChunk(&object, kText, 30, &stream), kErrResourceNotFound);
    EXPECT_EQ(FindResourceChunkByName(&object, kImag, u"", &stream), kErrResourceNotFound);
}

TEST(ResourceChunks, SearchRunsFromThePositionAndWrapsOnce)
{
    LineMemStream stream;
    Load(stream, SampleFile());
    Loaded object;
    // Two chunks with id 10: the first from the search's starting point.
    stream.SetFilePos(kPane);
    ASSERT_EQ(FindResourceChunk(&object, kImag, 10, &stream), kNoErr);
    EXPECT_EQ(Text(object.GetName()), u"Again");
    stream.SetFilePos(kLogo);
    ASSERT_EQ(FindResourceChunk(&object, kImag, 10, &stream), kNoErr);
    EXPECT_EQ(Text(object.GetName()), u"Logo");

    // A chunk before the position: the search wraps and finds it.
    stream.SetFilePos(kAgain);
    ASSERT_EQ(FindResourceChunk(&object, kText, 20, &stream), kNoErr);
    EXPECT_EQ(Position(stream), kEmpty + 16);

    // A search from the end reads the whole file.
    stream.FastForward();
    ASSERT_EQ(FindResourceChunkByName(&object, kImag, u"Pane", &stream), kNoErr);

    // A missing id: kErrResourceNotFound, the scan ending where it began.
    for (int64_t start : {int64_t(0), kPane, int64_t(SampleFile().size())}) {
        stream.SetFilePos(start);
        EXPECT_EQ(FindResourceChunk(&object, kImag, 99, &stream), kErrResourceNotFound);
        EXPECT_EQ(Position(stream), start);
    }
}

TEST(ResourceChunks, SearchFromInsideAChunkFindsChunksOnBothSides)
{
    // A loader that stopped reading inside a payload leaves the stream there.
    Bytes payload(40, 0x7F);
    Bytes file = Join({Chunk(kImag, 1, u"", {}), Chunk(kImag, 2, u"", payload), Chunk(kImag, 3, u"", {})});
    LineMemStream stream;
    Load(stream, file);
    for (int32_t id : {1, 3}) {
        SCOPED_TRACE(id);
        stream.SetFilePos(24 + 16 + 4);
        Loaded object;
        EXPECT_EQ(FindResourceChunk(&object, kImag, id, &stream), kNoErr);
        EXPECT_EQ(object.GetID(), id);
    }
}

TEST(ResourceChunks, LoadingUsesTheApplicationsStreamAndIndex)
{
    StreamResources app;
    LineMemStream file;
    Load(file, SampleFile());
    Loaded object;
    fCStream* stream = nullptr;
    CResourceIndex* index = nullptr;
    EXPECT_EQ(LocateResourceChunk(&object, kImag, 30, stream, index), kErrBadParam);

    app.stream = &file;
    // Without entries the index is not used; the search still finds the chunk.
    ASSERT_EQ(LocateResourceChunk(&object, kImag, 30, stream, index), kNoErr);
    EXPECT_EQ(stream, &file);
    EXPECT_EQ(index, nullptr);

    ASSERT_EQ(ReadResourceIndex(&app.index, &file), kNoErr);
    // The index moves the stream to the chunk: the second id 10 after the first
    // would be found from kPane on, the index goes to the first.
    stream = &file;
    file.SetFilePos(kPane);
    ASSERT_EQ(LocateResourceChunk(&object, kImag, 10, stream, index), kNoErr);
    EXPECT_EQ(index, &app.index);
    EXPECT_EQ(Text(object.GetName()), u"Logo");
    stream = nullptr;
    file.SetFilePos(kAgain);
    ASSERT_EQ(LocateResourceChunkByName(&object, kImag, u"Pane", stream, index), kNoErr);
    EXPECT_EQ(NextByte(file), 5);

    // Another stream keeps the caller's index, here none.
    LineMemStream other;
    Load(other, Join({Chunk(kImag, 10, u"Other", {})}));
    stream = &other;
    index = nullptr;
    ASSERT_EQ(LocateResourceChunk(&object, kImag, 10, stream, index), kNoErr);
    EXPECT_EQ(stream, &other);
    EXPECT_EQ(Text(object.GetName()), u"Other");
    // A chunk search without a stream uses the application's.
    file.Rewind();
    EXPECT_EQ(FindResourceChunk(&object, kText, 20, nullptr), kNoErr);
}

TEST(ResourceIndex, TypedLookupsFollowTheEntriesAsTheyAreReadAndCleared)
{
    LineMemStream stream;
    Load(stream, SampleFile());
    CResourceIndex index;
    ASSERT_EQ(ReadResourceIndex(&index, &stream), kNoErr);
    // The first chunk of that type and id or name; another type's chunk is no match.
    EXPECT_EQ(FindResourceIndexEntryOfType(&index, kImag, 10), kLogo);
    EXPECT_EQ(FindResourceIndexEntryOfType(&index, kText, 20), kEmpty);
    EXPECT_EQ(FindResourceIndexEntryOfType(&index, kText, 10), -1);
    EXPECT_EQ(FindResourceIndexEntryOfTypeByName(&index, kImag, u"Again"), kAgain);
    EXPECT_EQ(FindResourceIndexEntryOfTypeByName(&index, kText, u"Again"), -1);
    EXPECT_EQ(FindResourceIndexEntryOfTypeByName(&index, kText, u""), -1);

    // Read again from another file: the lookups see only its chunks.
    LineMemStream other;
    Load(other, Join({Chunk(kText, 10, u"Logo", {9}), Chunk(kImag, 10, u"Pane", {8})}));
    ASSERT_EQ(ReadResourceIndex(&index, &other), kNoErr);
    EXPECT_EQ(FindResourceIndexEntryOfType(&index, kImag, 10), index.GetAt(1)->start);
    EXPECT_EQ(FindResourceIndexEntryOfType(&index, kText, 10), 0);
    EXPECT_EQ(FindResourceIndexEntryOfType(&index, kImag, 30), -1);
    EXPECT_EQ(FindResourceIndexEntryOfTypeByName(&index, kImag, u"Logo"), -1);
    EXPECT_EQ(FindResourceIndexEntryOfTypeByName(&index, kImag, u"Pane"), index.GetAt(1)->start);

    ClearResourceIndex(&index);
    EXPECT_EQ(FindResourceIndexEntryOfType(&index, kText, 10), -1);
    EXPECT_EQ(FindResourceIndexEntryOfTypeByName(&index, kImag, u"Pane"), -1);

    // A located chunk of one type is found past an earlier chunk of another type
    // with the same id.
    Load(stream, Join({Chunk(kText, 7, u"", {1}), Chunk(kImag, 7, u"Seven", {2})}));
    ASSERT_EQ(ReadResourceIndex(&index, &stream), kNoErr);
    Loaded found;
    fCStream* at = &stream;
    CResourceIndex* with = &index;
    ASSERT_EQ(LocateResourceChunk(&found, kImag, 7, at, with), kNoErr);
    EXPECT_EQ(Text(found.GetName()), u"Seven");
}
