/*
 * Checks the resource packer in both directions, against exact bytes and through the program's own
 * readers, for resource files made from a manifest and for string tables. PackFrf and PackFsf pack
 * a source that must succeed and return the bytes; the test of mistakes calls the packing
 * functions directly, because it expects them to fail. Packed bytes are loaded into a memory
 * stream before an index, a lookup or a string table reads them.
 */
#include "buildtools/frfpack/ResourcePacker.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "Fennik/Files/CResourceIndex.h"
#include "Fennik/Files/fCStringTable.h"
#include "Fennik/Files/fResourceChunks.h"
#include "tests/support/TestStreams.h"
#include "tests/support/TestText.h"

namespace {

// The default context has no base folder, which is enough for manifests that name no files. A
// failure is only recorded, as ASSERT cannot be used here, and the bytes written so far are
// returned.
Bytes PackFrf(const std::string& manifest, const sEncodeContext& context = {})
{
    fCMemFile out;
    std::string message;
    EXPECT_TRUE(PackResourceFile(manifest, context, out, message)) << message;
    return BytesOf(out);
}

Bytes PackFsf(const std::string& source)
{
    fCMemFile out;
    std::string message;
    EXPECT_TRUE(PackStringTable(source, out, message)) << message;
    return BytesOf(out);
}

// Adds nothing to its base; it gives the lookups an object in which to leave the name and id they
// found.
class Found : public fCResourceObject
{
};

// A file that cannot be opened gives an empty string and no error of its own.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

TEST(ResourcePacker, WritesTheGoldenBytesOfAResourceFile)
{
    Bytes bytes = PackFrf("# a comment\n"
                          "version 3\n"
                          "\n"
                          "text 4050 \"Hi\" text \"Ab\"   # trailing comment\n"
                          "blob -2 - hex 00ff 10\n");
    // The size after each type counts the id, the name and the payload but not the type or itself:
    // 4 + 8 + 6 = 18 for the text chunk and 4 + 4 + 3 = 11 for the blob. The version chunk has
    // neither id nor name, just the number. The two hex words are joined into three payload bytes.
    const Bytes expected = {
        0x73, 0x72, 0x65, 0x76, 0x04, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, // 'vers', 4, version 3
        0x74, 0x78, 0x65, 0x74, 0x12, 0x00, 0x00, 0x00, 0xD2, 0x0F, 0x00, 0x00, // 'text', 18, id 4050
        'H',  0x00, 'i',  0x00, 0x0A, 0x00, 0x0D, 0x00,                         // "Hi" LF CR
        'A',  0x00, 'b',  0x00, 0x00, 0x00,                                     // "Ab" and its 0 unit
        0x62, 0x6F, 0x6C, 0x62, 0x0B, 0x00, 0x00, 0x00, 0xFE, 0xFF, 0xFF, 0xFF, // 'blob', 11, id -2
        0x0A, 0x00, 0x0D, 0x00, 0x00, 0xFF, 0x10,                               // empty name, payload
    };
    EXPECT_EQ(bytes, expected);
}

// Mixes encoders, names and ids on purpose: the imag ids are out of order, id 2 is used by two
// types, one chunk has no name and no payload, and 0x10+1 is a sum that must become 17.
TEST(ResourcePacker, ReadersFindEveryChunkTheToolWrote)
{
    const std::string folder = ::testing::TempDir();
    {
        std::ofstream file(folder + "/frfpack_payload.bin", std::ios::binary);
        file << "PNG?";
    }
    std::vector<std::string> dependencies;
    sEncodeContext context;
    context.baseFolder = folder;
    context.dependencies = &dependencies;
    Bytes bytes = PackFrf("version 2\n"
                          "imag 1 Logo file frfpack_payload.bin\n"
                          "text 2 \"Caption \\\"one\\\"\" text \"Hello, \\u00E9t\\u00E9\"\n"
                          "imag 3 - hex\n"
                          "txlt 0x10+1 \"Menu\" hex 01000000 00000000\n"
                          "imag 2 \"Second\" hex ab\n",
                          context);
    // Only the file encoder reads from disk here, so there is one dependency. The file can be
    // deleted afterwards because the packed bytes hold its contents.
    ASSERT_EQ(dependencies.size(), 1u);
    std::remove((folder + "/frfpack_payload.bin").c_str());

    LineMemStream stream;
    Load(stream, bytes);
    CResourceIndex index;
    ASSERT_EQ(ReadResourceIndex(&index, &stream), kNoErr);
    EXPECT_EQ(index.version, 2);
    // The index counts five chunks; the version is reported apart and is not one of them.
    ASSERT_EQ(index.GetCount(), 5);

    struct Expect
    {
        uint32_t type;
        int32_t id;
        std::u16string name;
        Bytes payload;
    };
    const Expect chunks[] = {
        {FourCC("imag"), 1, u"Logo", {'P', 'N', 'G', '?'}},
        {FourCC("text"), 2, u"Caption \"one\"",
         Units({u'H', u'e', u'l', u'l', u'o', u',', u' ', 0xE9, u't', 0xE9, 0})},
        {FourCC("imag"), 3, u"", {}},
        {FourCC("txlt"), 17, u"Menu", {1, 0, 0, 0, 0, 0, 0, 0}},
        {FourCC("imag"), 2, u"Second", {0xAB}},
    };
    for (const Expect& c : chunks) {
        SCOPED_TRACE(c.id);
        Found object;
        fCStream* s = &stream;
        CResourceIndex* i = &index;
        // The stream is moved before every lookup, so LocateResourceChunk has to find the payload
        // by itself. The bytes are then read from where it leaves the stream.
        stream.FastForward();
        ASSERT_EQ(LocateResourceChunk(&object, c.type, c.id, s, i), kNoErr);
        EXPECT_EQ(Text(object.GetName()), c.name);
        Bytes payload(c.payload.size());
        if (!payload.empty()) {
            ASSERT_EQ(stream.ReadBytes(payload.data(), int64_t(payload.size())), kNoErr);
        }
        EXPECT_EQ(payload, c.payload);
        if (!c.name.empty()) {
            // The search by name gets no index and the payload has just been read, so the stream
            // goes back to its start first.
            stream.Rewind();
            ASSERT_EQ(FindResourceChunkByName(&object, c.type, fCString(c.name.c_str()), &stream), kNoErr);
            EXPECT_EQ(object.GetID(), c.id);
        }
    }
    // A text payload reads back as one line, its 0 unit ending it inside the chunk.
    Found text;
    stream.Rewind();
    ASSERT_EQ(FindResourceChunk(&text, FourCC("text"), 2, &stream), kNoErr);
    fCString line;
    ASSERT_EQ(stream.ReadString(line), kNoErr);
    EXPECT_EQ(Text(line), u"Hello, \u00E9t\u00E9");
}

TEST(ResourcePacker, StringTablesKeepBarsAndNames)
{
    Bytes bytes = PackFsf("3000000000+37 VL3_StringFileLanguage English\n"
                          "8040 - \"Open|Close||Quit\"\r\n"
                          "7 \"\" \"\"\n");
    // The id 3000000037 is 0xB2D05E25, stored from its lowest byte and followed by four 0 bytes.
    // It is above the signed 32-bit range, which string ids may be. The name and the text then
    // each end with LF and CR.
    Bytes expected = {0x25, 0x5E, 0xD0, 0xB2, 0, 0, 0, 0};
    for (char16_t u : std::u16string(u"VL3_StringFileLanguage\n\rEnglish\n\r")) {
        expected.push_back(uint8_t(u));
        expected.push_back(uint8_t(u >> 8));
    }
    ASSERT_GE(bytes.size(), expected.size());
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + int64_t(expected.size())), expected);

    LineMemStream stream;
    Load(stream, bytes);
    fCStringTable table;
    ASSERT_EQ(table.Load(&stream, fCStringTable::kFirstWins), kNoErr);
    EXPECT_EQ(table.GetCount(), 3);
    EXPECT_EQ(Text(table.GetString(3000000037u, 0)), u"English");
    // The bars are stored as written and divide the text only when one part is asked for: Open is
    // 0, Close is 1, the empty part between two bars is 2 and Quit is 3.
    EXPECT_EQ(Text(table.GetText(8040)), u"Open|Close||Quit");
    EXPECT_EQ(Text(table.GetString(8040u, 3)), u"Quit");
    EXPECT_EQ(Text(table.GetText(7)), u"");
    // Looks the text up by name directly in the stream, without the table and without a rewind
    // after Load.
    EXPECT_EQ(Text(fCStringTable::GetStringFromStream(&stream, u"VL3_StringFileLanguage", 0)), u"English");
}

TEST(ResourcePacker, MistakesNameTheirLine)
{
    struct Case
    {
        const char* source;
        bool frf;
        const char* message;
    };
    const Case cases[] = {
        {"imag 1 A hex 00\nimag 1 B hex 00\n", true, "line 2: this type and id came before"},
        {"imag 1 A hex 00\nimag 2 A hex 00\n", true, "line 2: this type and name came before"},
        {"img 1 A hex 00\n", true, "line 1: a type is four printable ASCII characters"},
        {"vers 1 A hex 00\n", true, "line 1: the version chunk is written by the version line"},
        {"imag 1 A\n", true, "line 1: a chunk needs a type, an id, a name and an encoder"},
        {"imag 1 A png x\n", true, "line 1: no encoder is named png"},
        {"imag 1 A hex 0\n", true, "line 1: hex takes bytes as pairs of hexadecimal digits"},
        {"imag 1 A file /nonexistent/frfpack\n", true, "line 1: cannot read the file /nonexistent/frfpack"},
        {"imag 2147483648 A hex\n", true, "line 1: an id is a signed 32-bit number"},
        {"imag 1 A hex\nversion 2\n", true, "line 2: the version comes once, on the first line"},
        {"text 1 A text \"a\\u000Ab\"\n", true,
         "line 1: a text may not hold a line end, a 0 unit or a byte-order mark"},
        {"imag 1 \"A\n", true, "line 1: a quoted word is not closed"},
        {"imag 1 \"\\q\" hex\n", true, "line 1: unknown escape in a quoted word"},
        {"\n\nimag 1 \xC3\x28 hex\n", true, "line 3: the text is not UTF-8"},
        {"1 - a\n1 - b\n", false, "line 2: this id came before"},
        {"1 k a\n2 k b\n", false, "line 2: this name came before"},
        {"-1 - a\n", false, "line 1: an id is an unsigned 32-bit number"},
        {"1 - a b\n", false, "line 1: a record is an id, a name and a text (in quotes when it holds spaces)"},
        {"1 \"\\u000D\" a\n", false,
         "line 1: a name or text may not hold a line end, a 0 unit or a byte-order mark"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        fCMemFile out;
        std::string message;
        bool packed =
            c.frf ? PackResourceFile(c.source, {}, out, message) : PackStringTable(c.source, out, message);
        EXPECT_FALSE(packed);
        // The whole message is compared, so rewording one in the packer means changing it here as
        // well.
        EXPECT_EQ(message, c.message);
    }
}

TEST(ResourcePacker, TheProgramsOwnSourcesPack)
{
    const std::string root = std::string(VELMORA_TEST_DATA) + "/../../resources/";
    sEncodeContext context;
    context.baseFolder = root; // the layouts are files beside the manifest
    // The bytes are not needed; the check is the one inside PackFrf, which also fails if a layout
    // named in the manifest cannot be read or compiled.
    PackFrf(ReadFile(root + "system.frf.txt"), context);
    Bytes table = PackFsf(ReadFile(root + "Languages/EN/system.fsf.txt"));
    EXPECT_FALSE(table.empty());
}
