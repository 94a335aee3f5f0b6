#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/TestStreams.h"

#include "Fennik/Core/CWorkerPool.h"
#include "Fennik/Files/fCFRef.h"
#include "Fennik/Files/fCFile.h"
#include "Fennik/Files/fCMemFile.h"
#include "Fennik/Images/ImageFiles.h"
#include "painting/cells/CPaintCellMap.h"
#include "painting/cells/CPaintCellNav.h"
#include "painting/cells/CPaintCellPlaneCoder.h"
#include "painting/cells/PaintCellPlaneRows.h"
#include "tests/painting/PaintCellTestSupport.h"
#include "tests/support/TempFolder.h"

using namespace paintcelltest;

namespace {

// A plane built by hand: the header, then 32-bit words and values of the given sizes.
struct PlaneBuilder
{
    std::vector<uint8_t> bytes;
    PlaneBuilder(int32_t width, int32_t height, int32_t channel, int32_t runLength)
    {
        for (int32_t v : {width, height, channel, runLength})
            Put(uint32_t(v), 4);
    }
    PlaneBuilder& Put(uint32_t value, int32_t size)
    {
        for (int32_t i = 0; i < size; ++i)
            bytes.push_back(uint8_t(value >> (8 * i)));
        return *this;
    }
    PlaneBuilder& Repeat(uint32_t n, uint32_t value, int32_t size) { return Put(n, 4).Put(value, size); }
};

error ReadBytesAsPlane(CPaintCellMap& map, const std::vector<uint8_t>& bytes, int32_t channel, int32_t resize)
{
    CMemBlock block(uint32_t(bytes.size()), 0);
    if (!bytes.empty())
        std::memcpy(block.data, bytes.data(), bytes.size());
    fCMemFile file(&block);
    return map.ReadPlane(&file, channel, resize);
}

// Cells as the planes carry them: the colour bits of a transparent cell are not kept.
CPaintCell Carried(CPaintCell cell)
{
    if (cell.colour.GetAlpha() == 0)
        cell.colour = 0u;
    return cell;
}

} // namespace

TEST(CellPlanes, RunsAreCutWhereNeighboursRepeat)
{
    const uint32_t A = 0xFF000001, B = 0xFF000002, C = 0xFF000003, D = 0xFF000004;
    const uint32_t abccd[] = {A, B, C, C, D};
    EXPECT_EQ(CPaintCellMap::CountRepeat(abccd, 0, 5, 0), 1);
    EXPECT_EQ(CPaintCellMap::CountLiteral(abccd, 0, 5, 0), 3);
    EXPECT_EQ(CPaintCellMap::CountRepeat(abccd, 3, 5, 0), 1);
    EXPECT_EQ(CPaintCellMap::CountLiteral(abccd, 3, 5, 0), 2);
    const uint32_t aaab[] = {A, A, A, B};
    EXPECT_EQ(CPaintCellMap::CountRepeat(aaab, 0, 4, 0), 3);
    EXPECT_EQ(CPaintCellMap::CountRepeat(aaab, 3, 4, 0), 1);
    EXPECT_EQ(CPaintCellMap::CountLiteral(aaab, 3, 4, 0), 1);
    // All transparent colours are one run; in the other channels only equal values.
    const uint32_t clear[] = {0x00FF0000, 0x00000001, 0, 0x01000000};
    EXPECT_EQ(CPaintCellMap::CountRepeat(clear, 0, 4, 0), 3);
    EXPECT_EQ(CPaintCellMap::CountRepeat(clear, 0, 4, 1), 1);

    // The writer codes the row A B C C D as literal 3 and literal 2.
    CPaintCellMap map(5, 1);
    {
        CPaintCellNav nav(&map);
        nav.MoveTo(0, 0);
        for (uint32_t v : abccd)
            nav.SetChannel(v, 0);
    }
    fCMemFile file;
    ASSERT_EQ(map.WritePlane(&file, 0, 0), kNoErr);
    PlaneBuilder expected(5, 1, 0, 1);
    expected.Put(0x80000003, 4).Put(A, 4).Put(B, 4).Put(C, 4).Put(0x80000002, 4).Put(C, 4).Put(D, 4);
    EXPECT_EQ(BytesOf(file), expected.bytes);
}

TEST(CellPlanes, SizesOfSmallAndUniformPlanes)
{
    int32_t runLength = -1;
    CPaintCellMap small(8, 8);
    const int64_t bytesPerValue[] = {4, 2, 2, 1, 1};
    for (int32_t channel = 0; channel < 5; ++channel) {
        EXPECT_EQ(small.EstimatePlaneSize(channel, runLength), 16 + 64 * bytesPerValue[channel]);
        EXPECT_EQ(runLength, 0);
    }

    CPaintCellMap uniform(9, 9);
    {
        CPaintCellNav nav(&uniform);
        for (int32_t y = 0; y < 9; ++y) {
            nav.MoveTo(0, y);
            for (int32_t x = 0; x < 9; ++x)
                nav.SetChannel(0xFF336699, 0);
        }
    }
    EXPECT_EQ(uniform.EstimatePlaneSize(0, runLength), 88);
    EXPECT_EQ(runLength, 1);
    fCMemFile file;
    ASSERT_EQ(uniform.WritePlane(&file, 0, 0), kNoErr);
    EXPECT_EQ(file.GetSize(), 88);
}

TEST(CellPlanes, TransparentRowIsOneRunAndMakesNoTile)
{
    CPaintCellMap map(10, 9);
    {
        CPaintCellNav nav(&map);
        nav.MoveTo(0, 8);
        nav.SetChannel(1, 1); // a tile, so the colour bits stay in the cells
        nav.MoveTo(0, 0);
        for (uint32_t i = 0; i < 10; ++i)
            nav.SetChannel(0x00010000 * (i + 1), 0);
    }
    fCMemFile file;
    ASSERT_EQ(map.WritePlane(&file, 0, 0), kNoErr);
    const std::vector<uint8_t> bytes = BytesOf(file);
    const PlaneBuilder firstRow = PlaneBuilder(10, 9, 0, 1).Repeat(10, 0x00010000, 4);
    ASSERT_GE(bytes.size(), firstRow.bytes.size());
    EXPECT_TRUE(std::equal(firstRow.bytes.begin(), firstRow.bytes.end(), bytes.begin()));

    CPaintCellMap fresh;
    ASSERT_EQ(ReadBytesAsPlane(fresh, bytes, 0, 1), kNoErr);
    EXPECT_EQ(fresh.PeekTile(0), nullptr);
}

// For every channel of random maps the estimate is exactly the bytes written, and
// the plane reads back into the same cells.
TEST(CellPlanes, EstimateMatchesWriterAndPlanesRoundTrip)
{
    Random random(21);
    const fCPoint sizes[] = {{9, 9}, {300, 140}, {129, 10}, {40, 300}, {8, 50}, {1000, 9}};
    for (int32_t round = 0; round < 24; ++round) {
        const fCPoint size = sizes[round % 6];
        DenseCells source = RandomPainting(random, size.x, size.y);
        if (round % 5 == 4) // a noisy map, where raw is the cheaper form
            for (CPaintCell& cell : source.cells)
                cell = RandomCell(random);
        CPaintCellMap map(size.x, size.y);
        WriteAll(map, source);
        const DenseCells stored = ReadAll(map);

        fCMemFile document;
        for (int32_t channel = 0; channel < 5; ++channel) {
            int32_t runLength = 0;
            const int64_t estimate = map.EstimatePlaneSize(channel, runLength);
            const int64_t start = document.GetFilePos();
            ASSERT_EQ(map.WritePlane(&document, channel, !runLength), kNoErr);
            ASSERT_EQ(document.GetFilePos() - start, estimate) << "round " << round << " channel " << channel;
        }

        document.Rewind();
        CPaintCellMap back;
        for (int32_t channel = 0; channel < 5; ++channel)
            ASSERT_EQ(back.ReadPlane(&document, channel, 1), kNoErr) << channel;
        EXPECT_EQ(document.GetFilePos(), document.GetSize());
        const DenseCells read = ReadAll(back);
        ASSERT_EQ(read.width, size.x);
        for (size_t i = 0; i < read.cells.size(); ++i)
            ASSERT_TRUE(Carried(read.cells[i]) == Carried(stored.cells[i]))
                << "round " << round << " cell " << i;
    }
}

// The coder's planes are the streaming writer's bytes on one thread or many, with
// its buffers reused from larger maps to smaller; planes read where they lie in
// memory fill the same cells, and end at the same place, as planes read from a file.
TEST(CellPlanes, CoderAndInMemoryReaderMatchTheStreamedOnes)
{
    Random random(33);
    TempFolder temp;
    const fCPoint sizes[] = {{257, 300}, {130, 2100}, {300, 140}, {9, 9}, {8, 50}, {1000, 9}};
    CPaintCellPlaneCoder coder;
    for (int32_t round = 0; round < 12; ++round) {
        const fCPoint size = sizes[round % 6];
        CWorkerPool::SetThreadLimit(round < 6 ? 0 : 1);
        DenseCells source = RandomPainting(random, size.x, size.y);
        if (round % 4 == 1)
            for (CPaintCell& cell : source.cells)
                cell = RandomCell(random);
        CPaintCellMap map(size.x, size.y);
        WriteAll(map, source);

        fCMemFile streamed;
        fCMemFile coded;
        ASSERT_EQ(coder.Code(map), kNoErr);
        for (int32_t channel = 0; channel < 5; ++channel) {
            int32_t runLength = 0;
            const int64_t estimate = map.EstimatePlaneSize(channel, runLength);
            ASSERT_EQ(map.WritePlane(&streamed, channel, !runLength), kNoErr);
            EXPECT_EQ(coder.GetPlaneSize(channel), estimate) << round << " " << channel;
            EXPECT_EQ(coder.IsRunLength(channel), runLength) << round << " " << channel;
            ASSERT_EQ(coder.WritePlane(&coded, channel), kNoErr);
        }
        const Bytes bytes = BytesOf(streamed);
        ASSERT_TRUE(bytes == BytesOf(coded)) << "round " << round;

        const std::filesystem::path path = temp.Path() / "planes";
        {
            FILE* out = std::fopen(path.c_str(), "wb");
            ASSERT_NE(out, nullptr);
            std::fwrite(bytes.data(), 1, bytes.size(), out);
            std::fclose(out);
        }
        fCFile file;
        ASSERT_EQ(file.Open(fCFRef(PathText(path)), fCFile::kRead), kNoErr);
        CPaintCellMap fromFile, fromMemory;
        coded.Rewind();
        for (int32_t channel = 0; channel < 5; ++channel) {
            ASSERT_EQ(fromFile.ReadPlane(&file, channel, 1), kNoErr);
            ASSERT_EQ(fromMemory.ReadPlane(&coded, channel, 1), kNoErr);
            ASSERT_EQ(file.GetFilePos(), coded.GetFilePos()) << round << " " << channel;
        }
        const DenseCells a = ReadAll(fromFile), b = ReadAll(fromMemory);
        ASSERT_EQ(a.cells.size(), b.cells.size());
        for (size_t i = 0; i < a.cells.size(); ++i)
            ASSERT_TRUE(a.cells[i] == b.cells[i]) << "round " << round << " cell " << i;
    }
    CWorkerPool::SetThreadLimit(0);
}

// Runs of lengths on either side of the coder's search blocks, transparent cells of
// different colour bits among them, and a band that codes larger than its raw bytes
// (its block grows) while its plane still codes smaller: the coder gives the
// streamed writer's bytes.
TEST(CellPlanes, CoderCutsRunsAsTheStreamedWriter)
{
    const int32_t lengths[] = {1, 2, 3, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 100};
    struct Case
    {
        int32_t width, height;
        bool pairsInFirstBand;
    };
    const Case cases[] = {{203, 40, false}, {1000, 33, false}, {97, 320, true}, {301, 160, true}};
    CPaintCellPlaneCoder coder;
    for (const Case& test : cases) {
        Random random(uint32_t(test.width * 7 + test.height));
        DenseCells source(test.width, test.height);
        for (int32_t y = 0; y < test.height; ++y) {
            if (test.pairsInFirstBand) {
                // Pairs of equal cells code to more than raw bytes; rows below stay
                // empty, so the plane as a whole still codes run-length.
                if (y < test.height / 16)
                    for (int32_t x = 0; x < test.width; ++x) {
                        const uint8_t v = uint8_t(x / 2 * 37 + y);
                        source.At(x, y).shine = v;
                        source.At(x, y).thickness = uint16_t(v * 255);
                        source.At(x, y).colour = 0xFF000000u | v;
                    }
                continue;
            }
            int32_t x = 0;
            for (int32_t k = 0; x < test.width; ++k) {
                const int32_t n = lengths[random.Next() % std::size(lengths)];
                // Equal runs, runs of differing values, and transparent runs whose
                // colour bits differ, in turn.
                const int32_t kind = int32_t(random.Next() % 3);
                const CPaintCell base = RandomCell(random);
                for (int32_t i = 0; i < n && x < test.width; ++i, ++x) {
                    CPaintCell cell = kind == 1 ? RandomCell(random) : base;
                    if (kind == 2)
                        cell.colour = uint32_t(random.Next() & 0x00FFFFFFu);
                    source.At(x, y) = cell;
                }
            }
        }
        CPaintCellMap map(test.width, test.height);
        WriteAll(map, source);
        for (int32_t threads : {0, 1}) {
            CWorkerPool::SetThreadLimit(threads);
            fCMemFile streamed, coded;
            ASSERT_EQ(coder.Code(map), kNoErr);
            for (int32_t channel = 0; channel < 5; ++channel) {
                int32_t runLength = 0;
                const int64_t estimate = map.EstimatePlaneSize(channel, runLength);
                ASSERT_EQ(map.WritePlane(&streamed, channel, !runLength), kNoErr);
                EXPECT_EQ(coder.GetPlaneSize(channel), estimate) << test.width << " " << channel;
                EXPECT_EQ(coder.IsRunLength(channel), runLength) << test.width << " " << channel;
                ASSERT_EQ(coder.WritePlane(&coded, channel), kNoErr);
            }
            EXPECT_TRUE(BytesOf(streamed) == BytesOf(coded)) << test.width << " x " << test.height;
        }
    }
    CWorkerPool::SetThreadLimit(0);
}

// One channel at a time over a map that already holds other paint: each plane
// replaces its own channel and nothing else, in both forms.
// The coder's split of a cell run into its channels, sixteen or eight cells at a time
// and one by one after, gives each cell's channels as the cell holds them, for every
// run length about the vector steps and from any start in a row.
TEST(CellPlanes, SplitCellsGiveEachChannel)
{
    Random random(71);
    std::vector<CPaintCell> cells(64);
    for (int32_t n = 0; n <= 56; ++n) {
        for (int32_t start : {0, 1, 7}) {
            for (CPaintCell& cell : cells)
                cell = RandomCell(random);
            // Extremes of every field, where a signed step would show.
            cells[size_t(start)].thickness = 0xFFFF;
            cells[size_t(start) + 1].wetness = 0x8000;
            cells[size_t(start) + 2].finish = 0xFF;
            std::vector<uint32_t> colour(size_t(n) + 1, 0xDEADBEEFu);
            std::vector<uint16_t> thickness(size_t(n) + 1, 0xBEEF), wetness(size_t(n) + 1, 0xBEEF);
            std::vector<uint8_t> shine(size_t(n) + 1, 0xEE), finish(size_t(n) + 1, 0xEE);
            SplitPaintCells(cells.data() + start, n, colour.data(), thickness.data(), wetness.data(),
                            shine.data(), finish.data());
            for (int32_t i = 0; i < n; ++i) {
                const CPaintCell& cell = cells[size_t(start + i)];
                ASSERT_EQ(colour[size_t(i)], uint32_t(cell.colour)) << n << " " << start << " " << i;
                ASSERT_EQ(thickness[size_t(i)], cell.thickness) << n << " " << start << " " << i;
                ASSERT_EQ(wetness[size_t(i)], cell.wetness) << n << " " << start << " " << i;
                ASSERT_EQ(shine[size_t(i)], cell.shine) << n << " " << start << " " << i;
                ASSERT_EQ(finish[size_t(i)], cell.finish) << n << " " << start << " " << i;
            }
            // Nothing is written past the run.
            ASSERT_EQ(colour[size_t(n)], 0xDEADBEEFu);
            ASSERT_EQ(thickness[size_t(n)], 0xBEEF);
            ASSERT_EQ(wetness[size_t(n)], 0xBEEF);
            ASSERT_EQ(shine[size_t(n)], 0xEE);
            ASSERT_EQ(finish[size_t(n)], 0xEE);
        }
    }
}

// The vector run search cuts every row as the plain one does, in each channel width:
// runs about the vector's 8, 16 and 32 lanes, rows shorter than a vector and ending in
// a part vector, and transparent colours whose bits differ (one value in a plane).
TEST(CellPlanes, VectorRunSearchCutsAsThePlainOne)
{
    Random random(19);
    const int32_t lengths[] = {1, 2, 3, 5, 8, 9, 15, 16, 17, 31, 32, 33, 40};
    for (int32_t channel : {0, 1, 3}) {
        const int32_t size = PaintCellChannelBytes(channel);
        for (int32_t width = 1; width <= 130; ++width) {
            for (int32_t trial = 0; trial < 4; ++trial) {
                std::vector<uint8_t> values(size_t(width) * size_t(size));
                for (int32_t x = 0; x < width;) {
                    const int32_t n = lengths[random.Next() % std::size(lengths)];
                    const int32_t kind = int32_t(random.Next() % 3);
                    uint32_t value = random.Next();
                    for (int32_t i = 0; i < n && x < width; ++i, ++x) {
                        if (kind == 1)
                            value = random.Next() % 4;
                        else if (kind == 2 && channel == 0)
                            value = random.Next() & 0x00FFFFFFu;
                        std::memcpy(&values[size_t(x) * size_t(size)], &value, size_t(size));
                    }
                }
                std::vector<uint8_t> plain(size_t(width) * 8 + 8, 0xEE), vector = plain;
                const uint8_t* plainEnd =
                    CodeRunLengthRowAs(channel, values.data(), width, plain.data(), false);
                const uint8_t* vectorEnd =
                    CodeRunLengthRowAs(channel, values.data(), width, vector.data(), true);
                ASSERT_EQ(vectorEnd - vector.data(), plainEnd - plain.data()) << channel << " " << width;
                ASSERT_TRUE(plain == vector) << channel << " " << width;
            }
        }
    }
}

TEST(CellPlanes, EachChannelReplacesOnlyItself)
{
    Random random(4);
    const DenseCells source = RandomPainting(random, 200, 60);
    const DenseCells other = RandomPainting(random, 200, 60);
    for (int32_t channel = 0; channel < 5; ++channel)
        for (int32_t raw : {0, 1}) {
            CPaintCellMap from(200, 60), into(200, 60);
            WriteAll(from, source);
            WriteAll(into, other);
            const DenseCells before = ReadAll(into);
            fCMemFile plane;
            ASSERT_EQ(from.WritePlane(&plane, channel, raw), kNoErr);
            plane.Rewind();
            ASSERT_EQ(into.ReadPlane(&plane, channel, 0), kNoErr);
            const DenseCells after = ReadAll(into);
            const DenseCells written = ReadAll(from);
            for (size_t i = 0; i < after.cells.size(); ++i) {
                CPaintCell expected = before.cells[i];
                SetPaintCellChannel(expected, channel, GetPaintCellChannel(written.cells[i], channel));
                CPaintCell actual = after.cells[i];
                if (channel == 0 && expected.colour.GetAlpha() == 0) {
                    // A transparent run carries its first cell's colour bits.
                    expected.colour = 0u;
                    actual.colour = uint32_t(actual.colour) & 0xFF000000u;
                }
                ASSERT_TRUE(expected == actual) << "channel " << channel << " raw " << raw << " cell " << i;
            }
        }
}

TEST(CellPlanes, DamagedPlanesAreRefused)
{
    const struct Case
    {
        const char* what;
        PlaneBuilder plane;
        int32_t channel, mapWidth, mapHeight, resize;
        error expected;
    } cases[] = {
        {"too narrow", PlaneBuilder(7, 100, 0, 0), 0, 0, 0, 1, kErrStreamReadWrite},
        {"too low", PlaneBuilder(100, 7, 0, 0), 0, 0, 0, 1, kErrStreamReadWrite},
        {"header cut short", PlaneBuilder(9, 9, 1, 1), 1, 0, 0, 1, kErrStreamReadWrite},
        {"other size", PlaneBuilder(9, 9, 1, 0), 1, 10, 9, 0, kErrStreamReadWrite},
        {"other channel", PlaneBuilder(9, 9, 2, 0), 1, 0, 0, 1, kErrStreamReadWrite},
        {"no channel", PlaneBuilder(9, 9, 7, 0), 7, 0, 0, 1, kErrStreamReadWrite},
        {"raw cut short", PlaneBuilder(9, 9, 1, 0).Put(0, 2), 1, 0, 0, 1, kErrStreamReadWrite},
        {"run past the row", PlaneBuilder(9, 9, 1, 1).Repeat(5, 1, 2).Repeat(5, 1, 2), 1, 0, 0, 1,
         kErrStreamReadWrite},
        {"run that would wrap", PlaneBuilder(9, 9, 1, 1).Repeat(5, 1, 2).Repeat(0x7FFFFFFF, 1, 2), 1, 0, 0, 1,
         kErrStreamReadWrite},
        {"literal that would wrap", PlaneBuilder(9, 9, 1, 1).Put(0xFFFFFFFF, 4), 1, 0, 0, 1,
         kErrStreamReadWrite},
        {"no whole row", PlaneBuilder(9, 9, 1, 1).Repeat(4, 1, 2), 1, 0, 0, 1, kErrStreamReadWrite},
        {"empty runs only", PlaneBuilder(9, 9, 1, 1).Repeat(0, 1, 2).Repeat(0, 1, 2), 1, 0, 0, 1,
         kErrStreamReadWrite},
        {"beyond the picture limit", PlaneBuilder(40000, 40000, 1, 1), 1, 0, 0, 1, kErrOutOfMemory},
    };
    for (const Case& c : cases) {
        CPaintCellMap map(c.mapWidth, c.mapHeight);
        std::vector<uint8_t> bytes = c.plane.bytes;
        if (std::string(c.what) == "header cut short")
            bytes.resize(10);
        EXPECT_EQ(ReadBytesAsPlane(map, bytes, c.channel, c.resize), c.expected) << c.what;
    }

    // A plane whose later rows are damaged keeps the rows read before them.
    PlaneBuilder partial(9, 9, 1, 1);
    partial.Repeat(9, 77, 2).Repeat(9, 0, 2).Repeat(10, 1, 2);
    CPaintCellMap map;
    EXPECT_EQ(ReadBytesAsPlane(map, partial.bytes, 1, 1), kErrStreamReadWrite);
    const DenseCells cells = ReadAll(map);
    EXPECT_EQ(cells.At(8, 0).thickness, 77);
    EXPECT_TRUE(cells.At(0, 1).IsBlank());
}

// A run-length plane that ends the stream is read to its last row, however the
// passes cut it.
TEST(CellPlanes, PlaneAtTheEndOfTheStreamReadsWhole)
{
    Random random(9);
    for (int32_t height : {9, 17, 40, 121}) {
        const DenseCells source = RandomPainting(random, 23, height);
        CPaintCellMap map(23, height);
        WriteAll(map, source);
        for (int32_t channel = 0; channel < 5; ++channel) {
            fCMemFile plane;
            ASSERT_EQ(map.WritePlane(&plane, channel, 0), kNoErr);
            CPaintCellMap back;
            ASSERT_EQ(ReadBytesAsPlane(back, BytesOf(plane), channel, 1), kNoErr);
            const DenseCells read = ReadAll(back);
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < 23; ++x) {
                    const uint32_t expected = GetPaintCellChannel(Carried(source.At(x, y)), channel);
                    const uint32_t actual = GetPaintCellChannel(Carried(read.At(x, y)), channel);
                    ASSERT_EQ(expected, actual) << height << " " << channel << " " << x << ", " << y;
                }
        }
    }
}

// With VELMORA_WRITE_FUZZ_SEEDS naming a folder, writes the plane reader's fuzz
// seeds there: a byte (bit 0 resize, bits 1-3 the channel), then a plane written
// by our writer.
TEST(CellPlanes, WritesFuzzSeedsOnRequest)
{
    const char* folder = std::getenv("VELMORA_WRITE_FUZZ_SEEDS");
    if (!folder)
        GTEST_SKIP() << "VELMORA_WRITE_FUZZ_SEEDS is not set";
    Random random(30);
    const struct
    {
        int32_t width, height, resize;
    } maps[] = {{9, 9, 1}, {130, 20, 0}, {40, 33, 1}};
    for (const auto& m : maps) {
        const DenseCells source = RandomPainting(random, m.width, m.height);
        CPaintCellMap map(m.width, m.height);
        WriteAll(map, source);
        for (int32_t channel = 0; channel < 5; ++channel)
            for (int32_t raw : {0, 1}) {
                fCMemFile plane;
                ASSERT_EQ(map.WritePlane(&plane, channel, raw), kNoErr);
                std::vector<uint8_t> bytes{uint8_t(m.resize | (channel << 1))};
                const std::vector<uint8_t> written = BytesOf(plane);
                bytes.insert(bytes.end(), written.begin(), written.end());
                char name[64];
                std::snprintf(name, sizeof name, "/plane-%dx%d-c%d-%s", m.width, m.height, channel,
                              raw ? "raw" : "runs");
                const std::string path = std::string(folder) + name;
                std::FILE* file = std::fopen(path.c_str(), "wb");
                ASSERT_NE(file, nullptr) << path;
                ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
                std::fclose(file);
            }
    }
}

namespace {

// Planes 0..4 of a map as a layer record holds them, each its own span of one buffer.
struct CodedPlanes
{
    Bytes bytes;
    std::vector<std::pair<size_t, size_t>> places;

    std::vector<CPaintCellMap::sPlaneSpan> Spans() const
    {
        std::vector<CPaintCellMap::sPlaneSpan> spans;
        for (const auto& [at, size] : places)
            spans.push_back({bytes.data() + at, int64_t(size), int64_t(bytes.size() - at)});
        return spans;
    }
};

CodedPlanes CodeAllPlanes(CPaintCellMap& map, int32_t rawMask)
{
    CodedPlanes coded;
    for (int32_t channel = 0; channel < 5; ++channel) {
        fCMemFile plane;
        EXPECT_EQ(map.WritePlane(&plane, channel, (rawMask >> channel) & 1), kNoErr);
        const Bytes one = BytesOf(plane);
        coded.places.emplace_back(coded.bytes.size(), one.size());
        coded.bytes.insert(coded.bytes.end(), one.begin(), one.end());
    }
    return coded;
}

// The tiles a map holds and every cell with its exact bits.
void ExpectSameMaps(CPaintCellMap& a, CPaintCellMap& b, const std::string& label)
{
    ASSERT_EQ(a.GetWidth(), b.GetWidth()) << label;
    ASSERT_EQ(a.GetHeight(), b.GetHeight()) << label;
    for (int32_t slot = 0; slot < a.GetTileCount(); ++slot)
        ASSERT_EQ(a.PeekTile(slot) != nullptr, b.PeekTile(slot) != nullptr) << label << " slot " << slot;
    const DenseCells x = ReadAll(a), y = ReadAll(b);
    for (size_t i = 0; i < x.cells.size(); ++i)
        ASSERT_TRUE(x.cells[i] == y.cells[i]) << label << " cell " << i;
}

} // namespace

// The five planes decoded together, a band of tile rows through all of them, give
// the map that reading them one by one from a file gives: the same tiles (a tile
// made by a later plane keeps the colour bits an earlier one left out) and the same
// cells, into an empty map and over one that holds other paint, raw and run-length,
// one thread and all. Anything doubtful is left to the one-by-one reader untouched.
TEST(CellPlanes, PlanesDecodedTogetherMatchOneByOne)
{
    TempFolder temp;
    Random random(84);
    const fCPoint sizes[] = {{257, 300}, {130, 2100}, {300, 140}, {9, 9}, {129, 8}, {1000, 131}};
    for (int32_t round = 0; round < 12; ++round) {
        const fCPoint size = sizes[round % 6];
        CWorkerPool::SetThreadLimit(round < 6 ? 0 : 1);
        DenseCells source = RandomPainting(random, size.x, size.y);
        // Colourless paint that only a later plane makes a tile for, after
        // transparent colour words with stray bits.
        for (int32_t y = 0; y < size.y; y += 3)
            source.At((y * 7) % size.x, y) = CPaintCell{0x00ABCDEFu, 0, uint16_t(1 + y % 5), 0, 0};
        if (round % 4 == 1)
            for (CPaintCell& cell : source.cells)
                if (random.OneIn(3))
                    cell = RandomCell(random);
        CPaintCellMap map(size.x, size.y);
        WriteAll(map, source);
        const int32_t rawMask = round % 3 == 2 ? 0x15 : 0;
        const CodedPlanes coded = CodeAllPlanes(map, rawMask);
        const std::vector<CPaintCellMap::sPlaneSpan> spans = coded.Spans();
        const std::string label = "round " + std::to_string(round);

        const std::filesystem::path path = temp.Path() / "planes";
        {
            FILE* out = std::fopen(path.c_str(), "wb");
            ASSERT_NE(out, nullptr);
            std::fwrite(coded.bytes.data(), 1, coded.bytes.size(), out);
            std::fclose(out);
        }
        const DenseCells other = RandomPainting(random, size.x, size.y);
        // Unsized, sized and empty (a loaded layer's: its rows are found beside the
        // decode), and painted.
        for (int32_t state : {0, 1, 2}) {
            const bool painted = state == 2;
            CPaintCellMap oneByOne, together;
            if (state) {
                ASSERT_EQ(oneByOne.SetSize(size.x, size.y), kNoErr);
                ASSERT_EQ(together.SetSize(size.x, size.y), kNoErr);
            }
            if (painted) {
                WriteAll(oneByOne, other);
                WriteAll(together, other);
            }
            fCFile file;
            ASSERT_EQ(file.Open(fCFRef(PathText(path)), fCFile::kRead), kNoErr);
            for (int32_t channel = 0; channel < 5; ++channel)
                ASSERT_EQ(oneByOne.ReadPlane(&file, channel, 1), kNoErr) << label;
            bool taken = false;
            ASSERT_EQ(together.ReadPlanesInMemory(spans.data(), 5, taken), kNoErr) << label;
            ASSERT_TRUE(taken) << label;
            ExpectSameMaps(oneByOne, together, label + " state " + std::to_string(state));
        }
    }
    CWorkerPool::SetThreadLimit(0);

    // Damaged or doubtful planes are not taken and leave the map as it was: one with
    // paint, or an empty one of the planes' size, whose tile rows are decoded while
    // the rows below are still being found (tall, so that a fault found late comes
    // after some are made).
    Random again(5);
    const DenseCells source = RandomPainting(again, 200, 1400);
    CPaintCellMap map(200, 1400);
    WriteAll(map, source);
    const CodedPlanes good = CodeAllPlanes(map, 0);
    struct Damage
    {
        const char* name;
        std::function<void(CodedPlanes&, std::vector<CPaintCellMap::sPlaneSpan>&)> apply;
    };
    const auto runWord = [](CodedPlanes& planes, int32_t plane) -> uint8_t* {
        return planes.bytes.data() + planes.places[size_t(plane)].first + 16;
    };
    const Damage damages[] = {
        {"a run past the row's end",
         [&](CodedPlanes& p, auto&) {
             const uint32_t word = 201;
             std::memcpy(runWord(p, 2), &word, 4);
         }},
        // The planes' rows are found a plane per worker: a fault in the last one
        // alone still refuses them all.
        {"a run past the row's end in the last plane",
         [&](CodedPlanes& p, auto&) {
             const uint32_t word = 201;
             std::memcpy(runWord(p, 4), &word, 4);
         }},
        {"a literal past the row's end",
         [&](CodedPlanes& p, auto&) {
             const uint32_t word = 0x80000000u | 5000;
             std::memcpy(runWord(p, 0), &word, 4);
         }},
        {"a record cut short", [](CodedPlanes&, auto& spans) { spans[4].size -= 3; }},
        {"the colour plane's item cut short", [](CodedPlanes&, auto& spans) { spans[0].size -= 3; }},
        {"a run past the row's end in the last row",
         [&](CodedPlanes& p, auto&) {
             const uint32_t word = 201;
             const size_t end = p.places[1].first + p.places[1].second;
             std::memcpy(p.bytes.data() + end - 6, &word, 4);
         }},
        {"a plane longer than its rows", [](CodedPlanes&, auto& spans) { spans[1].size += 1; }},
        {"the file ending inside a plane",
         [](CodedPlanes&, auto& spans) { spans[3].left = spans[3].size - 1; }},
        {"another size", [&](CodedPlanes& p, auto&) { p.bytes[p.places[1].first] ^= 1; }},
        {"another channel", [&](CodedPlanes& p, auto&) { p.bytes[p.places[3].first + 8] = 2; }},
        {"too small", [&](CodedPlanes& p,
                          auto&) { p.bytes[p.places[0].first + 4] = 7, p.bytes[p.places[0].first + 5] = 0; }},
    };
    for (int32_t threads : {0, 1})
        for (const bool empty : {false, true})
            for (const Damage& damage : damages) {
                const std::string label = std::string(damage.name) + " threads " + std::to_string(threads) +
                                          (empty ? " empty" : " painted");
                CWorkerPool::SetThreadLimit(threads);
                CodedPlanes planes = good;
                std::vector<CPaintCellMap::sPlaneSpan> spans = planes.Spans();
                damage.apply(planes, spans);
                CPaintCellMap into(empty ? 200 : 50, empty ? 1400 : 60);
                if (!empty)
                    WriteAll(into, RandomPainting(again, 50, 60));
                const DenseCells before = ReadAll(into);
                bool taken = true;
                ASSERT_EQ(into.ReadPlanesInMemory(spans.data(), 5, taken), kNoErr) << label;
                EXPECT_FALSE(taken) << label;
                ASSERT_EQ(into.GetWidth(), empty ? 200 : 50) << label;
                int32_t tiles = 0;
                for (int32_t slot = 0; slot < into.GetTileCount(); ++slot)
                    tiles += into.PeekTile(slot) != nullptr;
                EXPECT_EQ(tiles, empty ? 0 : 1) << label;
                const DenseCells after = ReadAll(into);
                for (size_t i = 0; i < after.cells.size(); ++i)
                    ASSERT_TRUE(after.cells[i] == before.cells[i]) << label;
            }
    CWorkerPool::SetThreadLimit(0);
}

namespace {

// Drops a map whose every tile byte is 0xA5, so the next maps build their tiles over
// stale bytes.
void LeaveStaleSlabs()
{
    constexpr size_t kTileBytes = size_t(CPaintCellMap::kTileSize) * CPaintCellMap::kTileRowBytes;
    CPaintCellMap stale(1100, 1100);
    for (int32_t slot = 0; slot < stale.GetTileCount(); ++slot)
        if (CPaintCellMap::CPaintCellTile* tile = stale.GetTile(slot, 0))
            std::memset(static_cast<void*>(tile->GetCells()), 0xA5, kTileBytes);
}

} // namespace

// Whole tiles decoded together are written in one go over reused storage: they match
// the one-by-one reader byte for byte (the cells past the map's edge too), whether a
// tile is made by its first covering colour after transparent words with stray bits,
// by a later plane alone, by its last row only (edge tiles too), or not at all; raw planes and run-length
// ones alike.
TEST(CellPlanes, WholeTilesOverStaleStorageMatchOneByOne)
{
    constexpr size_t kTileBytes = size_t(CPaintCellMap::kTileSize) * CPaintCellMap::kTileRowBytes;
    TempFolder temp;
    Random random(1784);
    struct Case
    {
        const char* name;
        fCPoint size;
        std::function<void(DenseCells&)> paint;
    };
    const CPaintCell stray{0x00ABCDEFu, 0, 0, 0, 0};
    const Case cases[] = {
        {"random", {384, 256}, [&](DenseCells& d) { d = RandomPainting(random, 384, 256); }},
        {"random, ragged edges", {300, 260}, [&](DenseCells& d) { d = RandomPainting(random, 300, 260); }},
        {"stray bits before the first colour",
         {256, 256},
         [&](DenseCells& d) {
             for (int32_t y = 0; y < 256; ++y)
                 for (int32_t x = 0; x < 256; ++x)
                     d.At(x, y) = stray;
             d.At(70, 40) = CPaintCell{0x80102030u, 5, 0, 0, 0};
             d.At(3, 200) = CPaintCell{0x01000000u, 0, 0, 0, 0};
         }},
        {"a tile made by the last plane alone",
         {256, 128},
         [&](DenseCells& d) {
             for (int32_t y = 0; y < 128; ++y)
                 for (int32_t x = 0; x < 256; ++x)
                     d.At(x, y) = stray;
             d.At(255, 127).finish = 1;
             d.At(0, 0).wetness = 2;
         }},
        {"edge tiles made by their last row",
         {200, 150},
         [&](DenseCells& d) {
             for (int32_t y = 0; y < 150; ++y)
                 for (int32_t x = 0; x < 200; ++x)
                     d.At(x, y) = stray;
             d.At(199, 149).shine = 1;
             d.At(130, 127) = CPaintCell{0x40302010u, 0, 0, 0, 0};
         }},
        {"empty", {512, 384}, [](DenseCells&) {}},
        {"full",
         {256, 256},
         [&](DenseCells& d) {
             for (CPaintCell& cell : d.cells)
                 cell = RandomCell(random);
         }},
    };
    for (const Case& test : cases) {
        for (int32_t rawMask : {0, 0x1F, 0x0A}) {
            const std::string label = std::string(test.name) + " raw " + std::to_string(rawMask);
            DenseCells source(test.size.x, test.size.y);
            test.paint(source);
            CPaintCellMap map(test.size.x, test.size.y);
            WriteAll(map, source);
            const CodedPlanes coded = CodeAllPlanes(map, rawMask);
            const std::vector<CPaintCellMap::sPlaneSpan> spans = coded.Spans();
            const std::filesystem::path path = temp.Path() / "planes";
            {
                FILE* out = std::fopen(path.c_str(), "wb");
                ASSERT_NE(out, nullptr);
                std::fwrite(coded.bytes.data(), 1, coded.bytes.size(), out);
                std::fclose(out);
            }
            LeaveStaleSlabs();
            CPaintCellMap oneByOne;
            fCFile file;
            ASSERT_EQ(file.Open(fCFRef(PathText(path)), fCFile::kRead), kNoErr);
            for (int32_t channel = 0; channel < 5; ++channel)
                ASSERT_EQ(oneByOne.ReadPlane(&file, channel, 1), kNoErr) << label;
            LeaveStaleSlabs();
            CPaintCellMap together;
            bool taken = false;
            ASSERT_EQ(together.ReadPlanesInMemory(spans.data(), 5, taken), kNoErr) << label;
            ASSERT_TRUE(taken) << label;
            ExpectSameMaps(oneByOne, together, label);
            for (int32_t slot = 0; slot < together.GetTileCount(); ++slot) {
                if (together.PeekTile(slot)) {
                    ASSERT_EQ(std::memcmp(together.PeekTile(slot)->GetCells(),
                                          oneByOne.PeekTile(slot)->GetCells(), kTileBytes),
                              0)
                        << label << " slot " << slot;
                }
            }
        }
    }
    CPaintCellTilePool::FreeSpareSlabs();
}

// A tile row whose every row in every plane is one repeat over the whole width of a
// value that makes no tile is passed over at once: only where it holds no tile. Over
// a map holding paint, such rows still clear it as the one-by-one reader does; one
// row of one plane with paint (in any plane) makes its tile; an empty plane beside
// raw ones, stray colour bits and ragged edges change nothing.
TEST(CellPlanes, EmptyTileRowsMatchOneByOne)
{
    TempFolder temp;
    Random random(3184);
    struct Case
    {
        const char* name;
        fCPoint size;
        std::function<void(DenseCells&)> paint;
    };
    const CPaintCell stray{0x00ABCDEFu, 0, 0, 0, 0};
    const Case cases[] = {
        {"empty", {300, 400}, [](DenseCells&) {}},
        {"one row of the wetness plane", {384, 384}, [](DenseCells& d) { d.At(300, 200).wetness = 7; }},
        {"one row of the finish plane at the bottom edge",
         {270, 300},
         [](DenseCells& d) { d.At(5, 299).finish = 1; }},
        {"stray colour bits, one cell covering",
         {256, 300},
         [&](DenseCells& d) {
             for (CPaintCell& cell : d.cells)
                 cell = stray;
             d.At(255, 130) = CPaintCell{0x01000000u, 0, 0, 0, 0};
         }},
        {"painted tile rows between empty ones",
         {400, 520},
         [&](DenseCells& d) {
             for (int32_t y = 128; y < 256; ++y)
                 for (int32_t x = 0; x < 400; ++x)
                     d.At(x, y) = RandomCell(random);
             d.At(399, 519).thickness = 3;
         }},
    };
    for (const Case& test : cases) {
        for (int32_t rawMask : {0, 0x04}) {
            DenseCells source(test.size.x, test.size.y);
            test.paint(source);
            CPaintCellMap map(test.size.x, test.size.y);
            WriteAll(map, source);
            const CodedPlanes coded = CodeAllPlanes(map, rawMask);
            const std::vector<CPaintCellMap::sPlaneSpan> spans = coded.Spans();
            const std::filesystem::path path = temp.Path() / "planes";
            {
                FILE* out = std::fopen(path.c_str(), "wb");
                ASSERT_NE(out, nullptr);
                std::fwrite(coded.bytes.data(), 1, coded.bytes.size(), out);
                std::fclose(out);
            }
            const DenseCells other = RandomPainting(random, test.size.x, test.size.y);
            for (int32_t threads : {0, 1})
                for (bool painted : {false, true}) {
                    const std::string label = std::string(test.name) + " raw " + std::to_string(rawMask) +
                                              (painted ? " painted" : " empty") + " threads " +
                                              std::to_string(threads);
                    CWorkerPool::SetThreadLimit(threads);
                    CPaintCellMap oneByOne, together;
                    if (painted) {
                        ASSERT_EQ(oneByOne.SetSize(test.size.x, test.size.y), kNoErr);
                        ASSERT_EQ(together.SetSize(test.size.x, test.size.y), kNoErr);
                        WriteAll(oneByOne, other);
                        WriteAll(together, other);
                    }
                    fCFile file;
                    ASSERT_EQ(file.Open(fCFRef(PathText(path)), fCFile::kRead), kNoErr);
                    for (int32_t channel = 0; channel < 5; ++channel)
                        ASSERT_EQ(oneByOne.ReadPlane(&file, channel, 1), kNoErr) << label;
                    bool taken = false;
                    ASSERT_EQ(together.ReadPlanesInMemory(spans.data(), 5, taken), kNoErr) << label;
                    ASSERT_TRUE(taken) << label;
                    ExpectSameMaps(oneByOne, together, label);
                }
        }
    }
    CWorkerPool::SetThreadLimit(0);
}

// Planes of one row code over and over (an empty or evenly filled painting) are
// proven by one compare; any other plane, and any damage, is left to the row walk.
// Each edit of such planes is read together exactly when the streamed reader reads
// it, to the same cells; otherwise the planes are refused and the map keeps what it
// held.
TEST(CellPlanes, UniformPlanesReadAsTheStreamedReader)
{
    TempFolder temp;
    Random random(4184);
    constexpr int32_t kWidth = 300, kHeight = 400;
    // Where row r of a plane starts in the coded bytes: every row is a word and a value.
    const auto row = [](CodedPlanes& p, int32_t plane, int32_t r) {
        const int32_t code = 4 + PaintCellChannelBytes(plane);
        return p.bytes.data() + p.places[size_t(plane)].first + 16 + size_t(r) * size_t(code);
    };
    const auto putWord = [](uint8_t* at, uint32_t word) { std::memcpy(at, &word, 4); };
    struct Case
    {
        const char* name;
        bool filled; // every cell one painted cell, rather than empty
        bool reads;
        std::function<void(CodedPlanes&, std::vector<CPaintCellMap::sPlaneSpan>&)> edit;
    };
    const Case cases[] = {
        {"empty", false, true, [](CodedPlanes&, auto&) {}},
        {"filled", true, true, [](CodedPlanes&, auto&) {}},
        {"one row's thickness painted", false, true, [&](CodedPlanes& p, auto&) { row(p, 1, 200)[4] = 9; }},
        {"the last row's finish painted", false, true,
         [&](CodedPlanes& p, auto&) { row(p, 4, kHeight - 1)[4] = 1; }},
        {"one row's colour transparent with stray bits", false, true,
         [&](CodedPlanes& p, auto&) { putWord(row(p, 0, 130) + 4, 0x00123456u); }},
        {"one row of a filled plane emptied", true, true,
         [&](CodedPlanes& p, auto&) { row(p, 3, 7)[4] = 0; }},
        {"a run past the end of a middle row", false, false,
         [&](CodedPlanes& p, auto&) { putWord(row(p, 2, 250), kWidth + 1); }},
        {"a run past the end of the first row", false, false,
         [&](CodedPlanes& p, auto&) { putWord(row(p, 0, 0), kWidth + 1); }},
        {"a short run in the last row of the last plane", false, false,
         [&](CodedPlanes& p, auto&) { putWord(row(p, 4, kHeight - 1), kWidth - 1); }},
        {"a short run in the last row of a filled plane", true, false,
         [&](CodedPlanes& p, auto&) { putWord(row(p, 1, kHeight - 1), kWidth - 1); }},
        {"a literal in place of a middle row's repeat", false, false,
         [&](CodedPlanes& p, auto&) { putWord(row(p, 3, 200), 0x80000000u | kWidth); }},
        {"a plane cut short by a row", false, false, [](CodedPlanes&, auto& spans) { spans[2].size -= 6; }},
        {"the last plane cut short by a row", false, false,
         [](CodedPlanes&, auto& spans) { spans[4].size -= 5; }},
        {"a plane a row longer", false, false, [](CodedPlanes&, auto& spans) { spans[0].size += 8; }},
        {"the file ending inside the last row", false, false,
         [](CodedPlanes&, auto& spans) { spans[4].size = spans[4].left = spans[4].size - 1; }},
    };
    for (const Case& test : cases) {
        DenseCells source(kWidth, kHeight);
        if (test.filled)
            for (CPaintCell& cell : source.cells)
                cell = CPaintCell{0x80402010u, 300, 20, 7, 1};
        CPaintCellMap map(kWidth, kHeight);
        WriteAll(map, source);
        CodedPlanes coded = CodeAllPlanes(map, 0);
        std::vector<CPaintCellMap::sPlaneSpan> spans = coded.Spans();
        test.edit(coded, spans);
        // The edited planes as one file, each plane in its edited item size.
        const std::filesystem::path path = temp.Path() / "planes";
        {
            FILE* out = std::fopen(path.c_str(), "wb");
            ASSERT_NE(out, nullptr);
            for (const CPaintCellMap::sPlaneSpan& span : spans)
                std::fwrite(span.data, 1, size_t(std::min(span.size, span.left)), out);
            std::fclose(out);
        }
        const DenseCells other = RandomPainting(random, kWidth, kHeight);
        for (int32_t threads : {0, 1})
            for (bool painted : {false, true}) {
                const std::string label = std::string(test.name) + (painted ? " painted" : " empty") +
                                          " threads " + std::to_string(threads);
                CWorkerPool::SetThreadLimit(threads);
                CPaintCellMap oneByOne(kWidth, kHeight), together(kWidth, kHeight);
                if (painted) {
                    WriteAll(oneByOne, other);
                    WriteAll(together, other);
                }
                fCFile file;
                ASSERT_EQ(file.Open(fCFRef(PathText(path)), fCFile::kRead), kNoErr);
                error streamed = kNoErr;
                for (int32_t channel = 0; channel < 5 && !streamed; ++channel) {
                    const int64_t start = file.GetFilePos();
                    streamed = oneByOne.ReadPlane(&file, channel, 1);
                    if (!streamed && file.GetFilePos() != start + spans[size_t(channel)].size)
                        streamed = kErrStreamReadWrite;
                }
                EXPECT_EQ(streamed == kNoErr, test.reads) << label;
                const DenseCells before = ReadAll(together);
                bool taken = false;
                ASSERT_EQ(together.ReadPlanesInMemory(spans.data(), 5, taken), kNoErr) << label;
                ASSERT_EQ(taken, test.reads) << label;
                if (taken) {
                    ExpectSameMaps(oneByOne, together, label);
                } else {
                    const DenseCells after = ReadAll(together);
                    for (size_t i = 0; i < after.cells.size(); ++i)
                        ASSERT_TRUE(after.cells[i] == before.cells[i]) << label;
                }
            }
    }
    CWorkerPool::SetThreadLimit(0);
}
