/*
 * Pins down the byte format of swatch lists and what reading does with damaged data. A section is
 * a tag, a 64-bit length, then a count, the colours, a version line and the names; a swatch file
 * is a header line followed by such a section. The helpers build expected bytes by hand, so the
 * writer is checked against the format and not just against the reader. The tests then feed whole,
 * cut and altered data back through memory streams, a line-reading stream and files. A failed read
 * has to leave the old swatches in place, while a successful one replaces them.
 */
#include "painting/document/CSwatchList.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "Fennik/Files/fCMemFile.h"
#include "tests/painting/LayerTestSupport.h"
#include "tests/support/FailingAllocations.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestStreams.h"

using layertest::I64At;
using layertest::PaperResources;
using layertest::U32At;

namespace {

constexpr const char16_t* kHeader = u"Velmora Swatches";
// Needs a version number after it: this text alone, as a line, does not bring in the names.
constexpr const char16_t* kVersion = u"Velmora Swatches v";

// An ASSERT leaves only this helper, so after a failed append the calling test still runs on with
// a shorter list.
void AddSwatch(CSwatchList& list, uint32_t colour, const char16_t* name)
{
    CSwatchInfo* record = new CSwatchInfo(fCString(name));
    record->mColour = CPixel(colour);
    ASSERT_EQ(list.Append(record), kNoErr);
}

// Red "abc", then green and blue without names.
void FillThree(CSwatchList& list)
{
    AddSwatch(list, 0xFFFF0000, u"abc");
    AddSwatch(list, 0xFF00FF00, u"");
    AddSwatch(list, 0xFF0000FF, u"%%");
}

// Lowest byte first, whatever the machine's byte order: 0x40000002 becomes 02 00 00 40.
void AppendU32(Bytes& bytes, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(uint8_t(v >> (8 * i)));
}

// A text as the section holds it: UTF-16LE and a 0 unit.
void AppendText(Bytes& bytes, const std::u16string& text)
{
    for (char16_t unit : text) {
        bytes.push_back(uint8_t(unit));
        bytes.push_back(uint8_t(unit >> 8));
    }
    bytes.push_back(0);
    bytes.push_back(0);
}

// Reads the section bytes from a memory stream, as documents hand it over.
error ReadSection(CSwatchList& list, const Bytes& section)
{
    // Section here means the bytes after the 12-byte head of tag and length; ReadSwatchSection
    // starts at the count.
    fCMemFile stream;
    Load(stream, section);
    return ReadSwatchSection(list, &stream);
}

std::u16string NameOf(const CSwatchList& list, int32_t i)
{
    return std::u16string(list[i]->mName.GetText());
}

class CSwatchListTest : public ::testing::Test
{
protected:
    // gtest builds the fixture anew for each test, so no test sees another's files.
    TempFolder folder;
};

} // namespace

TEST_F(CSwatchListTest, SectionHoldsCountColoursVersionLineAndNames)
{
    CSwatchList list;
    FillThree(list);
    fCMemFile stream;
    ASSERT_EQ(WriteSwatchSection(list, &stream), kNoErr);

    Bytes expected;
    // The payload adds up to 76 bytes: 4 for the count, 12 for three colours, 40 for the version
    // line (19 characters and the 0 unit) and 20 for the names. With the head the stream holds 88.
    AppendU32(expected, 3);
    AppendU32(expected, 0xFFFF0000);
    AppendU32(expected, 0xFF00FF00);
    AppendU32(expected, 0xFF0000FF);
    AppendText(expected, u"Velmora Swatches v2");
    const size_t names = expected.size();
    AppendText(expected, u"abc");
    AppendText(expected, u"%%");
    AppendText(expected, u"%%");
    // Three characters and a 0 unit make 8 bytes, two and a 0 unit make 6. The green swatch, added
    // without a name, is written as "%%" just like the blue one.
    EXPECT_EQ(expected.size() - names, 8u + 6u + 6u);

    const Bytes bytes = BytesOf(stream);
    ASSERT_EQ(bytes.size(), 12 + expected.size());
    // The head is a 4-byte tag at 0 and an 8-byte length at 4; the length counts the payload
    // alone, 76 here and not 88.
    EXPECT_EQ(U32At(bytes, 0), kSwatchSectionTag);
    EXPECT_EQ(I64At(bytes, 4), int64_t(expected.size()));
    EXPECT_EQ(Bytes(bytes.begin() + 12, bytes.end()), expected);

    CSwatchList back;
    ASSERT_EQ(ReadSection(back, expected), kNoErr);
    ASSERT_EQ(back.GetCount(), 3);
    EXPECT_EQ(back[0]->mColour.value, 0xFFFF0000u);
    EXPECT_EQ(back[2]->mColour.value, 0xFF0000FFu);
    EXPECT_EQ(NameOf(back, 0), u"abc");
    EXPECT_EQ(NameOf(back, 1), u"%%");
    EXPECT_EQ(NameOf(back, 2), u"%%");
}

TEST_F(CSwatchListTest, EmptyListOrNoStreamWritesNothing)
{
    CSwatchList list;
    fCMemFile stream;
    EXPECT_EQ(WriteSwatchSection(list, &stream), kNoErr);
    EXPECT_EQ(SaveSwatchFile(list, &stream), kNoErr);
    EXPECT_EQ(stream.GetSize(), 0);
    FillThree(list);
    // A null stream is success too, for writing and reading alike, and the read leaves the three
    // swatches alone.
    EXPECT_EQ(WriteSwatchSection(list, nullptr), kNoErr);
    EXPECT_EQ(ReadSwatchSection(list, nullptr), kNoErr);
    EXPECT_EQ(list.GetCount(), 3);
}

// Sections of other versions and damaged ones, read from a memory copy.
TEST_F(CSwatchListTest, ReadsVersionsAndCutSections)
{
    struct Case
    {
        const char* what;
        uint32_t count;
        int colours;
        std::u16string versionLine; // none when empty
        std::vector<std::u16string> names;
        int32_t records;
        std::vector<std::u16string> expectedNames;
    };
    // The names are taken only after a version line that holds the format's text with a number,
    // blanks around it aside. In the rows where that line is another text, lacks the number or is
    // absent, the swatches are named "%%". A count beyond the data is cut to the colours present:
    // 5 with three colours gives 3 swatches.
    const Case cases[] = {
        {"ends after the colours: version 1", 2, 2, u"", {}, 2, {u"%%", u"%%"}},
        {"version 3 with blanks around it",
         2,
         2,
         u" \tVelmora Swatches v3 \r\n",
         {u"a", u"b"},
         2,
         {u"a", u"b"}},
        {"version line of another language", 2, 2, u"Pastelles v2", {u"a", u"b"}, 2, {u"%%", u"%%"}},
        {"version text alone", 1, 1, u"Velmora Swatches v", {u"a"}, 1, {u"%%"}},
        {"count 5, three colours left", 5, 3, u"", {}, 3, {u"%%", u"%%", u"%%"}},
        {"names cut off by the end", 3, 3, u"Velmora Swatches v2", {u"a"}, 3, {u"a", u"%%", u"%%"}},
        {"count 0", 0, 0, u"", {}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes section;
        AppendU32(section, c.count);
        for (int i = 0; i < c.colours; ++i)
            AppendU32(section, 0xFF000010 + i);
        if (!c.versionLine.empty())
            AppendText(section, c.versionLine);
        for (const std::u16string& name : c.names)
            AppendText(section, name);
        // True only for the row whose names are cut off by the end: one name for three swatches.
        // The odd byte is half a UTF-16 unit, so the second name cannot be completed, and it and
        // the third become "%%".
        if (c.names.size() < c.expectedNames.size() && !c.names.empty())
            section.push_back('x'); // a name without its 0 unit
        CSwatchList list;
        // This swatch must be gone after the read, in the count 0 row too: a good read replaces
        // the list and does not append.
        AddSwatch(list, 0xFF123456, u"old");
        ASSERT_EQ(ReadSection(list, section), kNoErr);
        ASSERT_EQ(list.GetCount(), c.records);
        for (int32_t i = 0; i < c.records; ++i) {
            EXPECT_EQ(list[i]->mColour.value, 0xFF000010u + uint32_t(i));
            EXPECT_EQ(NameOf(list, i), c.expectedNames[size_t(i)]);
        }
    }
}

// A section cut off before or inside its count word is a failed read, on a memory
// stream and on one that reads lines; the swatches stay and the stream keeps its length.
TEST_F(CSwatchListTest, SectionCutInsideItsCountKeepsTheList)
{
    for (int lines = 0; lines < 2; ++lines) {
        for (size_t size = 0; size < 4; ++size) {
            SCOPED_TRACE(testing::Message() << (lines ? "lines, " : "memory, ") << size << " bytes");
            const Bytes section = {0x02, 0x00, 0x00}; // the start of a count of 2
            CMemBlock block(uint32_t(size), 0);
            for (size_t i = 0; i < size && i < section.size(); ++i)
                block.data[i] = section[i];
            LineMemStream lineStream(&block);
            fCMemFile memoryStream(&block);
            // The cast makes both branches an fCStream lvalue, so the reference binds to the
            // stream itself and no copy is made.
            fCStream& stream = lines ? static_cast<fCStream&>(lineStream) : memoryStream;
            CSwatchList list;
            FillThree(list);
            CSwatchInfo* first = list[0];
            EXPECT_EQ(ReadSwatchSection(list, &stream), kErrStreamReadWrite);
            ASSERT_EQ(list.GetCount(), 3);
            // Compares addresses: the old record itself has to survive, not an equal copy.
            EXPECT_EQ(list[0], first);
            EXPECT_EQ(stream.Length(), int64_t(size));
        }
    }
}

// 4 × 0x40000002 + 4 wraps to 12 in 32 bits, where this version line lies. The
// count is far beyond the data: every byte left is read as colours, bounded by the
// data, and no names are taken from them.
TEST_F(CSwatchListTest, CountWhoseSizeWraps32BitsReadsAsVersion1)
{
    Bytes section;
    AppendU32(section, 0x40000002);
    AppendU32(section, 0xFF000010);
    AppendU32(section, 0xFF000011);
    AppendText(section, u"Velmora Swatches v2");
    AppendText(section, u"a");
    AppendText(section, u"b");
    CSwatchList list;
    ASSERT_EQ(ReadSection(list, section), kNoErr);
    // The section is 60 bytes: 4 of count, 8 of colours, 40 of version line and 4 for each name.
    // Without the count 56 bytes are left, so 14 swatches, of which the last 12 have text bytes
    // for colours.
    ASSERT_EQ(list.GetCount(), int32_t((section.size() - 4) / 4));
    EXPECT_EQ(list[1]->mColour.value, 0xFF000011u);
    EXPECT_EQ(NameOf(list, 0), u"%%");
    EXPECT_EQ(NameOf(list, 1), u"%%");
}

TEST_F(CSwatchListTest, FailedReadKeepsTheOldList)
{
    CSwatchList written;
    FillThree(written);
    fCMemFile stream;
    ASSERT_EQ(WriteSwatchSection(written, &stream), kNoErr);
    const Bytes bytes = BytesOf(stream);
    const Bytes section(bytes.begin() + 12, bytes.end());

    CSwatchList list;
    AddSwatch(list, 0xFF123456, u"old");
    CSwatchInfo* old = list[0];
    error err = kNoErr;
    {
        // The input is loaded before failing exists and the results are checked after it is gone,
        // so the shortage falls on the read alone; err is declared outside the block for that
        // reason.
        fCMemFile input;
        Load(input, section);
        FailingAllocations failing;
        err = ReadSwatchSection(list, &input);
    }
    EXPECT_EQ(err, kErrOutOfMemory);
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list[0], old);
    EXPECT_EQ(NameOf(list, 0), u"old");
}

TEST_F(CSwatchListTest, SwatchFileRoundTripsThroughADurableSave)
{
    const fCString path = PathText(folder / "mine.swatches");
    WriteFileText(folder / "mine.swatches", "previous");
    CSwatchList empty;
    // Saving an empty list succeeds without touching the path, so the earlier file keeps its
    // contents.
    EXPECT_EQ(SaveSwatchFile(empty, path), kNoErr);
    EXPECT_EQ(ReadFileText(folder / "mine.swatches"), "previous");

    CSwatchList list;
    FillThree(list);
    ASSERT_EQ(SaveSwatchFile(list, path), kNoErr);
    const Bytes bytes = ReadFileBytes(folder / "mine.swatches");
    Bytes header;
    // In a file the header line ends in a line feed and a carriage return, in that order, with no
    // 0 unit: 18 units, 36 bytes, and the section's tag follows at offset 36.
    for (char16_t unit : std::u16string(kHeader) + u"\n\r") {
        header.push_back(uint8_t(unit));
        header.push_back(uint8_t(unit >> 8));
    }
    ASSERT_GT(bytes.size(), header.size() + 12);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + header.size()), header);
    EXPECT_EQ(U32At(bytes, header.size()), kSwatchSectionTag);

    CSwatchList back;
    ASSERT_EQ(LoadSwatchFile(back, path), kNoErr);
    ASSERT_EQ(back.GetCount(), 3);
    EXPECT_EQ(back[1]->mColour.value, 0xFF00FF00u);
    EXPECT_EQ(NameOf(back, 0), u"abc");
    EXPECT_EQ(NameOf(back, 2), u"%%");

    // A file that is not a swatch file, or one with another first tag, changes nothing.
    for (const char* name : {"other.txt", "badtag.swatches"}) {
        // One copy gets its first letter changed from V to W, the other a flipped bit in the tag;
        // either is enough for kErrInvalidFile, and back keeps what it loaded before.
        Bytes damaged = bytes;
        if (std::string(name) == "other.txt")
            damaged[0] = 'W';
        else
            damaged[header.size()] ^= 1;
        WriteFileBytes(folder / name, damaged);
        EXPECT_EQ(LoadSwatchFile(back, PathText(folder / name)), kErrInvalidFile) << name;
        EXPECT_EQ(back.GetCount(), 3);
    }
}

// The same damaged bytes give the same answer from a file and from memory, and the
// swatches stay as they were.
TEST_F(CSwatchListTest, DamagedSwatchFilesAnswerAlikeFromAFileAndFromMemory)
{
    CSwatchList list;
    FillThree(list);
    ASSERT_EQ(SaveSwatchFile(list, PathText(folder / "whole.swatches")), kNoErr);
    const Bytes whole = ReadFileBytes(folder / "whole.swatches");
    const size_t header = (std::u16string(kHeader).size() + 2) * 2;
    ASSERT_GT(whole.size(), header + 16);
    // Whole, it reads back either way.
    {
        CSwatchList fromFile, fromMemory;
        fCMemFile memory;
        Load(memory, whole);
        ASSERT_EQ(LoadSwatchFile(fromFile, PathText(folder / "whole.swatches")), kNoErr);
        ASSERT_EQ(LoadSwatchFile(fromMemory, &memory), kNoErr);
        // As a memory stream writes it (a 0 unit after the line).
        fCMemFile saved;
        // No rewind stands between this save and the load after it, so the two must work on one
        // stream as the save leaves it.
        ASSERT_EQ(SaveSwatchFile(list, &saved), kNoErr);
        CSwatchList fromSaved;
        ASSERT_EQ(LoadSwatchFile(fromSaved, &saved), kNoErr);
        for (const CSwatchList* each : {&fromFile, &fromMemory, &fromSaved}) {
            ASSERT_EQ(each->GetCount(), 3);
            EXPECT_EQ(NameOf(*each, 0), u"abc");
            EXPECT_EQ((*each)[2]->mColour.value, 0xFF0000FFu);
        }
    }
    auto cut = [&](size_t n) { return Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(n)); };
    auto flipped = [&](size_t at) {
        Bytes b = whole;
        b[at] ^= 1;
        return b;
    };
    struct Case
    {
        const char* what;
        Bytes bytes;
        error result;
    };
    // The tag at offset 36 is the dividing line. A file with a wrong header or tag, or one that
    // ends before the tag is complete, is kErrInvalidFile; behind the tag, a cut in the length (at
    // 44), after the head (48) or in the count (50) is a failed read, kErrStreamReadWrite. The
    // empty file counts as a failed read as well.
    const Case cases[] = {
        {"empty", Bytes{}, kErrStreamReadWrite},
        {"cut inside the header line", cut(header / 2), kErrInvalidFile},
        {"cut inside the line end", cut(header - 1), kErrInvalidFile},
        {"the header line alone", cut(header), kErrInvalidFile},
        {"cut inside the tag", cut(header + 2), kErrInvalidFile},
        {"cut inside the length", cut(header + 8), kErrStreamReadWrite},
        {"the item's head alone", cut(header + 12), kErrStreamReadWrite},
        {"cut inside the count", cut(header + 14), kErrStreamReadWrite},
        {"another header text", flipped(0), kErrInvalidFile},
        {"another tag", flipped(header), kErrInvalidFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path path = folder / "damaged.swatches";
        WriteFileBytes(path, c.bytes);
        CSwatchList fromFile, fromMemory;
        AddSwatch(fromFile, 0xFF123456, u"old");
        AddSwatch(fromMemory, 0xFF123456, u"old");
        fCMemFile memory;
        Load(memory, c.bytes);
        EXPECT_EQ(LoadSwatchFile(fromFile, PathText(path)), c.result);
        EXPECT_EQ(LoadSwatchFile(fromMemory, &memory), c.result);
        for (const CSwatchList* each : {&fromFile, &fromMemory}) {
            ASSERT_EQ(each->GetCount(), 1);
            EXPECT_EQ(NameOf(*each, 0), u"old");
        }
    }
}

// The swatch file's first line and the section's version line are the format's own:
// a file written under one interface language opens, names and all, under another
// whose texts differ, and under none; its bytes hold the format's lines.
TEST_F(CSwatchListTest, SwatchFileAcrossLanguages)
{
    CSwatchList list;
    FillThree(list);
    const fCString path = PathText(folder / "mine.swatches");
    {
        PaperResources english(folder.Path(), {{3000000037, u"English"},
                                               {3000000064, u"Velmora Swatches"},
                                               {3000000282, u"Velmora Swatches v"}});
        ASSERT_EQ(SaveSwatchFile(list, path), kNoErr);
    }
    const Bytes bytes = ReadFileBytes(folder / "mine.swatches");
    Bytes lines;
    AppendText(lines, std::u16string(kHeader) + u"\n\r");
    lines.resize(lines.size() - 2); // a file stream writes no 0 unit after the line
    ASSERT_GT(bytes.size(), lines.size() + 12 + 16);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + std::ptrdiff_t(lines.size())), lines);
    Bytes version;
    AppendText(version, std::u16string(kVersion) + u"2");
    // Points just past the colours, at the version line: 36 bytes of header line, 12 of tag and
    // length and 16 of count and three colours, so offset 64.
    const auto colours = bytes.begin() + std::ptrdiff_t(lines.size() + 12 + 16);
    EXPECT_EQ(Bytes(colours, colours + std::ptrdiff_t(version.size())), version);

    struct Case
    {
        const char* what;
        std::pair<uint32_t, const char16_t*> texts[3];
    };
    const Case cases[] = {
        {"the same texts",
         {{3000000037, u"Fran\u00E7ais"},
          {3000000064, u"Velmora Swatches"},
          {3000000282, u"Velmora Swatches v"}}},
        {"another version text",
         {{3000000037, u"Fran\u00E7ais"}, {3000000064, u"Velmora Swatches"}, {3000000282, u"Nuancier v"}}},
        {"another header text",
         {{3000000037, u"Fran\u00E7ais"},
          {3000000064, u"Nuancier Velmora"},
          {3000000282, u"Velmora Swatches v"}}},
        {"a whole other table",
         {{3000000037, u"Fran\u00E7ais"}, {3000000001, u"Velmora 2"}, {3000000267, u"Ouverture"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Has to outlive both the load and the save below, which run under its texts.
        PaperResources table(folder.Path(), {c.texts[0], c.texts[1], c.texts[2]});
        CSwatchList back;
        ASSERT_EQ(LoadSwatchFile(back, path), kNoErr);
        ASSERT_EQ(back.GetCount(), 3);
        EXPECT_EQ(NameOf(back, 0), u"abc");
        EXPECT_EQ(back[2]->mColour.value, 0xFF0000FFu);
        // Saved again under this table, it holds the same bytes.
        const fCString again = PathText(folder / "again.swatches");
        ASSERT_EQ(SaveSwatchFile(back, again), kNoErr);
        // Byte equality shows that neither line was taken from the table: with "Nuancier v" in use
        // the version line would differ.
        EXPECT_EQ(ReadFileBytes(folder / "again.swatches"), bytes);
    }
    // With no string table at all the file saves and opens alike.
    CSwatchList back;
    const fCString bare = PathText(folder / "bare.swatches");
    ASSERT_EQ(SaveSwatchFile(list, bare), kNoErr);
    EXPECT_EQ(ReadFileBytes(folder / "bare.swatches"), bytes);
    ASSERT_EQ(LoadSwatchFile(back, bare), kNoErr);
    EXPECT_EQ(NameOf(back, 0), u"abc");
}

// Writes the seed corpus of the swatch reader's fuzz target into the folder that
// VELMORA_WRITE_FUZZ_SEEDS names: our sections, each after the flag byte (0 a memory
// stream, 1 a line-reading one).
TEST_F(CSwatchListTest, WritesFuzzSeeds)
{
    // Without the variable the test is skipped and writes no seeds. The folder has to exist
    // already, as ofstream does not create it.
    const char* target = std::getenv("VELMORA_WRITE_FUZZ_SEEDS");
    if (!target)
        GTEST_SKIP() << "set VELMORA_WRITE_FUZZ_SEEDS to a folder to write the seeds";
    CSwatchList three;
    FillThree(three);
    CSwatchList one;
    AddSwatch(one, 0xFFFFFFFF, u"white");
    // Makes four files: three and one for the memory stream, three_lines and one_lines for the
    // line-reading one.
    for (const auto& [name, list] : {std::pair<const char*, CSwatchList*>{"three", &three}, {"one", &one}}) {
        fCMemFile stream;
        ASSERT_EQ(WriteSwatchSection(*list, &stream), kNoErr);
        const Bytes bytes = BytesOf(stream);
        for (uint8_t flag : {0, 1}) {
            std::ofstream out(std::string(target) + "/" + name + (flag ? "_lines" : ""), std::ios::binary);
            out.put(char(flag));
            // Skips the 12 bytes of tag and length, so the bytes after the flag begin at the
            // count.
            out.write(reinterpret_cast<const char*>(bytes.data() + 12), std::streamsize(bytes.size() - 12));
        }
    }
}
