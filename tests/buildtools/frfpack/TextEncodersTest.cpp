/*
 * Checks the packer's text and font encoders from both ends. Some tests pack a one-line manifest
 * in memory, serve the bytes through fake resources and let the engine's own classes read them
 * back. Others call an encoder found by its kind name and look at the raw payload. Refusals are
 * tested with their messages, and the last test writes encoder output to disk as fuzzer seeds on
 * request.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Fennik/Files/fCStringTable.h"
#include "Fennik/Text/CText.h"
#include "Fennik/Text/CTextList.h"
#include "buildtools/frfpack/ResourcePacker.h"
#include "tests/support/FakeResources.h"
#include "tests/support/TestStreams.h"
#include "tests/support/TestText.h"

namespace {

// Adds a string table to the packed file, since version 3 lists hold table IDs instead of text.
// The table lives inside this object, so the pointer handed out is good only while the object is.
class TableResources : public FakeResources
{
public:
    explicit TableResources(const Bytes& file) : FakeResources(file) {}
    fCStringTable* GetStringTable() override { return &table; }
    fCStringTable table;
};

Bytes Pack(const std::string& manifest)
{
    fCMemFile out;
    std::string message;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns Bytes. After a failure the caller goes on with whatever was written.
    EXPECT_TRUE(PackResourceFile(manifest, {}, out, message)) << message;
    return BytesOf(out);
}

} // namespace

TEST(TextEncoders, TextListsReadBackInTheLayoutOfTheirFile)
{
    struct Case
    {
        const char* manifest;
        std::vector<std::u16string> strings;
        std::vector<int32_t> ids;
    };
    // The number after textlist comes before the entries. Version 1, also used without a version
    // line, has plain strings and reads back ID -1. Version 2 pairs each text with an ID:
    // 3000000000+1 gives 3000000001, which reads back as the int32_t -1294967295. Version 3 pairs
    // a table ID with a part index: 100 1 picks "b" from "a|b", and the absent 7 yields the error
    // text.
    const Case cases[] = {
        {"txlt 1 List textlist 0 Open \"\" \"Save As\"\n", {u"Open", u"", u"Save As"}, {-1, -1, -1}},
        {"version 1\ntxlt 1 List textlist 1 One Two\n", {u"One", u"Two"}, {-1, -1}},
        {"version 2\ntxlt 1 List textlist 0 Open 3000000000+1 Close -5\n",
         {u"Open", u"Close"},
         {int32_t(3000000001u), -5}},
        {"version 3\ntxlt 1 List textlist 0 100 1 101 0 7 0\n",
         {u"b", u"Alone", u"%%String Table Error"},
         {100, 101, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.manifest);
        TableResources resources(Pack(c.manifest));
        ASSERT_EQ(resources.table.AddString(100, F(u"a|b"), F(u"")), kNoErr);
        ASSERT_EQ(resources.table.AddString(101, F(u"Alone"), F(u"")), kNoErr);
        CTextList list;
        ASSERT_EQ(list.GetFromRes(F(u"List"), nullptr, nullptr), kNoErr);
        // The loop indexes the expected arrays by the list's own count, so a mismatch has to stop
        // the test here.
        ASSERT_EQ(list.GetCount(), int32_t(c.strings.size()));
        for (int32_t i = 0; i < list.GetCount(); ++i) {
            EXPECT_EQ(Text(list.GetString(i)), c.strings[size_t(i)]);
            EXPECT_EQ(list.GetID(i), c.ids[size_t(i)]);
        }
    }
}

TEST(TextEncoders, TextReadsBackAsTheText)
{
    FakeResources resources(Pack("text 5 Greeting text \"Hello, \\u00E9t\\u00E9\"\n"));
    CText text;
    ASSERT_EQ(text.GetFromRes(5, nullptr, nullptr), kNoErr);
    EXPECT_EQ(Text(text.mText), u"Hello, \u00E9t\u00E9");
}

TEST(TextEncoders, TextListMistakesAreRefused)
{
    // After an unknown version come a missing and a non-numeric leading number, then broken pairs:
    // in "0 a 1 b" the b has no ID, in "0 a b" the ID is no number, and in "0 1 2 3" the 3 is left
    // over. A version 3 ID may not be negative, though version 2 takes -5, and an entry may not
    // contain a line break.
    const char* manifests[] = {
        "version 4\ntxlt 1 L textlist 0 a\n",
        "txlt 1 L textlist\n",
        "txlt 1 L textlist x a\n",
        "version 2\ntxlt 1 L textlist 0 a 1 b\n",
        "version 2\ntxlt 1 L textlist 0 a b\n",
        "version 3\ntxlt 1 L textlist 0 1 2 3\n",
        "version 3\ntxlt 1 L textlist 0 -1 0\n",
        "txlt 1 L textlist 0 \"two\\u000Alines\"\n",
    };
    for (const char* manifest : manifests) {
        fCMemFile out;
        std::string message;
        EXPECT_FALSE(PackResourceFile(manifest, {}, out, message)) << manifest;
        EXPECT_NE(message.find("line "), std::string::npos) << message;
    }
}

TEST(TextEncoders, FontsPackWithTheirSizeAndOnlyFontFilesPass)
{
    const std::string font = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
    const std::vector<uint8_t> bytes = [&] {
        std::ifstream in(font, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    // An absent font file reads as zero bytes, so it fails here.
    ASSERT_GT(bytes.size(), 1000u);
    PayloadEncoder encoder = FindPayloadEncoder("font");
    ASSERT_NE(encoder, nullptr);
    std::vector<uint8_t> payload;
    std::string message;
    ASSERT_TRUE(encoder({}, {{std::u16string(font.begin(), font.end()), false}}, payload, message))
        << message;
    ASSERT_EQ(payload.size(), bytes.size() + 4);
    // The payload opens with the font's size, low byte first: 0x12345 would be stored as 45 23 01
    // 00.
    EXPECT_EQ(uint32_t(payload[0] | payload[1] << 8 | payload[2] << 16 | payload[3] << 24), bytes.size());
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), payload.begin() + 4));

    const std::string folder = ::testing::TempDir();
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the encoder opens it.
    std::ofstream(folder + "/frfpack_notafont.txt") << "plain text";
    sEncodeContext context;
    context.baseFolder = folder;
    payload.clear();
    EXPECT_FALSE(encoder(context, {{u"frfpack_notafont.txt", false}}, payload, message));
    EXPECT_NE(message.find("not a font file"), std::string::npos) << message;
    EXPECT_FALSE(encoder(context, {}, payload, message));
}

// Writes the seed corpus of the text-list fuzzer (the file's version, then a payload
// of that version) when VELMORA_WRITE_FUZZ_SEEDS names a folder.
TEST(TextEncoders, WritesFuzzSeeds)
{
    const char* folder = std::getenv("VELMORA_WRITE_FUZZ_SEEDS");
    if (!folder)
        GTEST_SKIP() << "VELMORA_WRITE_FUZZ_SEEDS not set";
    std::filesystem::create_directories(folder);
    struct Seed
    {
        const char* name;
        int32_t version;
        std::vector<std::u16string> words;
    };
    // These are the words that would follow textlist in a manifest. The last seed shows that a
    // leading number without entries is a valid, empty list.
    const Seed seeds[] = {
        {"version1", 1, {u"0", u"Open", u"", u"Save As"}},
        {"version2", 2, {u"1", u"Open", u"3000000001", u"Close", u"-5"}},
        {"version3", 3, {u"0", u"3000000037", u"0", u"3000000104", u"2"}},
        {"empty", 2, {u"0"}},
    };
    PayloadEncoder encoder = FindPayloadEncoder("textlist");
    ASSERT_NE(encoder, nullptr);
    for (const Seed& seed : seeds) {
        sEncodeContext context;
        context.fileVersion = seed.version;
        std::vector<sSourceWord> words;
        for (const std::u16string& w : seed.words)
            words.push_back({w, false});
        // Braces make one byte holding the version; parentheses would make that many zero bytes.
        std::vector<uint8_t> bytes{uint8_t(seed.version)};
        std::vector<uint8_t> payload;
        std::string message;
        ASSERT_TRUE(encoder(context, words, payload, message)) << message;
        bytes.insert(bytes.end(), payload.begin(), payload.end());
        std::ofstream(std::string(folder) + "/" + seed.name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
}
