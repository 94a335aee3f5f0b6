// The tiled paint-cell map beside a dense std::vector<CPaintCell> of the same
// 4000 × 3000 canvas: a fill, 10,000 random 64 × 64 dabs and a resample to half
// size. Then the cell planes of a painted 4000 × 3000 layer (all five channels, as
// a document stores them) beside LZ4 and zstd on the same cells: bytes and time.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>
#include <lz4.h>
#include <zstd.h>

#include "Fennik/Files/fCMemFile.h"
#include "painting/cells/CPaintCellMap.h"
#include "painting/cells/CPaintCellNav.h"
#include "painting/cells/PaintCellOperations.h"

namespace {

// The canvas has 12,000,000 cells, so the raw planes at ten bytes a cell come to 120,000,000
// bytes. The LZ4 calls below take sizes as int, so a larger canvas must keep that product under
// 2^31.
constexpr int32_t kWidth = 4000;
constexpr int32_t kHeight = 3000;
constexpr int32_t kDab = 64;
constexpr int32_t kDabs = 10000;

// A linear congruential step that advances the caller's seed in place. The shift by 33 keeps the
// top 31 bits, which are better mixed than the low ones, so the result is always below 2^31.
uint32_t Next(uint64_t& seed)
{
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return uint32_t(seed >> 33);
}

struct Dab
{
    // Left and top of the dab's square in canvas cells, negative where it hangs over the left or
    // top edge.
    int32_t x, y;
    CPaintCell paint;
};

// The same dabs for every run: positions may hang over the canvas's edges.
const std::vector<Dab>& Dabs()
{
    static const std::vector<Dab> dabs = [] {
        std::vector<Dab> list(kDabs);
        uint64_t seed = 17;
        for (Dab& d : list) {
            // The remainder is 0 to 4063, so x runs from -32 to 4031. A dab at -32 shows only its
            // right half, and one at 4000 or beyond covers no canvas column at all.
            d.x = int32_t(Next(seed) % (kWidth + kDab)) - kDab / 2;
            d.y = int32_t(Next(seed) % (kHeight + kDab)) - kDab / 2;
            // A braced list is evaluated left to right, so the three draws always come in the same
            // order and the list is the same in every run. Reordering the draws, or those for x
            // and y, changes every later dab.
            d.paint = CPaintCell{Next(seed) | 0xFF000000u, uint16_t(Next(seed) & 0x3FF), 0xFFFF,
                                 uint8_t(Next(seed)), 0};
        }
        return list;
    }();
    return dabs;
}

// A round dab: full in the middle, fading to nothing at radius 32.
const std::vector<int32_t>& Profile()
{
    static const std::vector<int32_t> profile = [] {
        std::vector<int32_t> weights(kDab * kDab);
        for (int32_t y = 0; y < kDab; ++y)
            for (int32_t x = 0; x < kDab; ++x) {
                // Offsets are doubled so the centre, which lies between cells 31 and 32, stays in
                // whole numbers: x = 0 gives -63, x = 31 gives -1, x = 32 gives 1.
                const int32_t dx = 2 * x - kDab + 1, dy = 2 * y - kDab + 1;
                // The doubled radius is 64, so the squared distance reaches 4096 at the rim and
                // the weight falls to 0 there. Next to the centre it is 255 - 2 * 255 / 4096 =
                // 255; at x = 63, y = 32 it is 255 - 247 = 8; in a corner the 494 taken away would
                // make it negative, hence the clamp.
                weights[size_t(y) * kDab + x] =
                    std::clamp(255 - (dx * dx + dy * dy) * 255 / (kDab * kDab), 0, 255);
            }
        return weights;
    }();
    return profile;
}

// Mixes one dab through the map's navigator. MapDabs times it, and PaintedMap and Layer use it to
// build their cells.
void DabMap(CPaintCellMap& map, const Dab& d, const std::vector<int32_t>& profile)
{
    const fCRect rect(d.x, d.y, d.x + kDab, d.y + kDab);
    CPaintCellNav nav(&map, rect);
    // Counts on the navigator covering only the part of the rectangle that lies on the map. With
    // d.x = -10, its column 0 is canvas column 0, which must take profile column 10.
    const int32_t skipX = std::max(0, -d.x), skipY = std::max(0, -d.y);
    for (int32_t y = 0; y < nav.GetHeight(); ++y) {
        const int32_t* weights = profile.data() + size_t(y + skipY) * kDab + skipX;
        nav.MoveTo(0, y);
        for (int32_t x = 0; x < nav.GetWidth(); ++x) {
            // Called at every column, weightless ones too, because it is what steps along the row.
            // The argument tells the navigator where the dab leaves the cell as it is, and a null
            // result there is passed over.
            CPaintCell* cell = nav.NextCell(weights[x] == 0);
            if (cell)
                MixPaintCell(*cell, d.paint, weights[x]);
        }
    }
}

// The dense counterpart of DabMap, with the same weights and the same mixing, so the two differ
// only in how cells are reached.
void DabDense(std::vector<CPaintCell>& cells, const Dab& d, const std::vector<int32_t>& profile)
{
    // The dab's square is clipped to the canvas by hand. For d.x = -10 the columns run from 0 to
    // 53; for d.x = 4010 the start lies past the end and nothing is drawn.
    const int32_t x0 = std::max(0, d.x), y0 = std::max(0, d.y);
    const int32_t x1 = std::min(kWidth, d.x + kDab), y1 = std::min(kHeight, d.y + kDab);
    for (int32_t y = y0; y < y1; ++y) {
        const int32_t* weights = profile.data() + size_t(y - d.y) * kDab - d.x;
        CPaintCell* row = cells.data() + size_t(y) * kWidth;
        for (int32_t x = x0; x < x1; ++x)
            MixPaintCell(row[x], d.paint, weights[x]);
    }
}

// The box average of 2 × 2 cells, as the map's resample does it at half size.
void HalveDense(const std::vector<CPaintCell>& from, std::vector<CPaintCell>& to)
{
    const int32_t width = kWidth / 2, height = kHeight / 2;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            // Four cells are summed in 64 bits, with red, green and blue each multiplied by the
            // cell's alpha first.
            uint64_t a = 0, r = 0, g = 0, b = 0, t = 0, w = 0, s = 0, f = 0;
            for (int32_t dy = 0; dy < 2; ++dy)
                for (int32_t dx = 0; dx < 2; ++dx) {
                    const CPaintCell& c = from[size_t(2 * y + dy) * kWidth + size_t(2 * x + dx)];
                    const uint64_t ca = c.colour.GetAlpha();
                    a += ca;
                    r += ca * c.colour.GetRed();
                    g += ca * c.colour.GetGreen();
                    b += ca * c.colour.GetBlue();
                    t += c.thickness;
                    w += c.wetness;
                    s += c.shine;
                    f += c.finish;
                }
            CPaintCell& out = to[size_t(y) * width + size_t(x)];
            // Colour is divided by the alpha sum, not by 4, so transparent cells do not darken it.
            // One opaque cell of red 255 beside three clear ones gives a = 255 and r = 65025, so
            // alpha 63 and red still 255. Four clear cells would divide by zero and give 0
            // instead.
            out.colour =
                a ? uint32_t(MakePixel(uint32_t(a / 4), uint32_t(r / a), uint32_t(g / a), uint32_t(b / a)))
                  : 0u;
            out.thickness = uint16_t(t / 4);
            out.wetness = uint16_t(w / 4);
            out.shine = uint8_t(s / 4);
            out.finish = uint8_t(f / 4);
        }
}

// ---- fill ----

void MapFill(benchmark::State& state)
{
    // The map outlives the loop, so each round after the first refills cells that are already
    // filled, as DenseFill does with its vector.
    CPaintCellMap map(kWidth, kHeight);
    const CPaintCell paint{0xFF336699u, 100, 0xFFFF, 200, 0};
    for (auto _ : state) {
        CPaintCellNav nav(&map);
        FillPaintCells(nav, paint);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

void DenseFill(benchmark::State& state)
{
    std::vector<CPaintCell> cells(size_t(kWidth) * kHeight);
    const CPaintCell paint{0xFF336699u, 100, 0xFFFF, 200, 0};
    for (auto _ : state) {
        std::fill(cells.begin(), cells.end(), paint);
        benchmark::DoNotOptimize(cells.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

// ---- dabs ----

void MapDabs(benchmark::State& state)
{
    // Fetched before the loop, so that building the two statics on first use is not timed.
    const auto& dabs = Dabs();
    const auto& profile = Profile();
    CPaintCellMap map(kWidth, kHeight);
    for (auto _ : state) {
        for (const Dab& d : dabs)
            DabMap(map, d, profile);
        benchmark::ClobberMemory();
    }
    // An item here is one dab, not one cell as in the fill and resample benchmarks.
    state.SetItemsProcessed(state.iterations() * kDabs);
}

void DenseDabs(benchmark::State& state)
{
    const auto& dabs = Dabs();
    const auto& profile = Profile();
    std::vector<CPaintCell> cells(size_t(kWidth) * kHeight);
    for (auto _ : state) {
        for (const Dab& d : dabs)
            DabDense(cells, d, profile);
        benchmark::DoNotOptimize(cells.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kDabs);
}

// ---- resample to half ----

CPaintCellMap& PaintedMap()
{
    // Built once on first use and never deleted, so later callers share it and nothing is torn
    // down at exit. The callers must leave its cells unchanged.
    static CPaintCellMap* map = [] {
        auto* m = new CPaintCellMap(kWidth, kHeight);
        for (const Dab& d : Dabs())
            DabMap(*m, d, Profile());
        return m;
    }();
    return *map;
}

void MapResampleHalf(benchmark::State& state)
{
    CPaintCellMap& map = PaintedMap();
    CPaintCellMap half(kWidth / 2, kHeight / 2);
    for (auto _ : state) {
        CPaintCellNav to(&half), from(&map);
        ResamplePaintCells(to, from, 0);
        benchmark::ClobberMemory();
    }
    // Counts the 12,000,000 source cells, not the 3,000,000 written, and DenseResampleHalf counts
    // the same way.
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

void DenseResampleHalf(benchmark::State& state)
{
    std::vector<CPaintCell> cells(size_t(kWidth) * kHeight);
    // The same dabs in the same order as PaintedMap, so both resamples start from the same
    // painting.
    for (const Dab& d : Dabs())
        DabDense(cells, d, Profile());
    std::vector<CPaintCell> half(size_t(kWidth / 2) * (kHeight / 2));
    for (auto _ : state) {
        HalveDense(cells, half);
        benchmark::DoNotOptimize(half.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

// ---- cell planes beside LZ4 and zstd ----

// A layer as a painting has it: 2,000 of the dabs, leaving bare canvas between.
CPaintCellMap& Layer()
{
    static CPaintCellMap* map = [] {
        auto* m = new CPaintCellMap(kWidth, kHeight);
        for (int32_t i = 0; i < 2000; ++i)
            DabMap(*m, Dabs()[size_t(i)], Profile());
        return m;
    }();
    return *map;
}

// The same cells as five raw planes one after the other: what a general
// compressor is given in place of our planes.
const std::vector<uint8_t>& LayerChannels()
{
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> out;
        // Ten bytes a cell is the sum over the five channels, and reserving it avoids regrowing a
        // 120 MB vector.
        out.reserve(size_t(kWidth) * kHeight * 10);
        CPaintCellNav nav(&Layer());
        for (int32_t channel = 0; channel < 5; ++channel) {
            const int32_t size = PaintCellChannelBytes(channel);
            for (int32_t y = 0; y < kHeight; ++y) {
                nav.MoveTo(0, y);
                for (int32_t x = 0; x < kWidth; ++x) {
                    // Asks only to read. A null means the map has no cell to give there, and it is
                    // written as zero so that every plane keeps its full length.
                    const CPaintCell* cell = nav.NextCell(1);
                    const uint32_t value = cell ? GetPaintCellChannel(*cell, channel) : 0;
                    const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
                    // Takes the first bytes of the 32-bit value, which on a little-endian machine
                    // are its low ones, so a two-byte channel adds exactly two bytes.
                    out.insert(out.end(), p, p + size);
                }
            }
        }
        return out;
    }();
    return bytes;
}

void WriteLayerPlanes(CPaintCellMap& map, fCMemFile& file)
{
    // Each call writes over the last from the start, so the file position afterwards, not the
    // file's size, tells how much this call wrote.
    file.SetFilePos(0);
    for (int32_t channel = 0; channel < 5; ++channel) {
        int32_t runLength = 0;
        // The estimate sets runLength for the channel, and WritePlane takes the opposite of that
        // flag. The estimate is part of the time PlanesWrite reports.
        map.EstimatePlaneSize(channel, runLength);
        map.WritePlane(&file, channel, !runLength);
    }
}

void PlanesWrite(benchmark::State& state)
{
    CPaintCellMap& map = Layer();
    fCMemFile file;
    for (auto _ : state) {
        WriteLayerPlanes(map, file);
        benchmark::ClobberMemory();
    }
    // Speed is counted in raw bytes, not packed ones, here and in the LZ4 and zstd benchmarks, so
    // their rates compare directly.
    state.SetBytesProcessed(state.iterations() * int64_t(kWidth) * kHeight * 10);
    state.counters["bytes"] = double(file.GetFilePos());
    // Raw size over written size: 12,000,000 bytes written would give 10.
    state.counters["ratio"] = double(kWidth) * kHeight * 10 / double(file.GetFilePos());
}

void PlanesRead(benchmark::State& state)
{
    fCMemFile file;
    WriteLayerPlanes(Layer(), file);
    CPaintCellMap map;
    for (auto _ : state) {
        // The planes lie one after another, so each round starts at the beginning and reads the
        // channels in the order they were written.
        file.Rewind();
        for (int32_t channel = 0; channel < 5; ++channel)
            map.ReadPlane(&file, channel, 1);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kWidth) * kHeight * 10);
}

void LZ4Compress(benchmark::State& state)
{
    const auto& raw = LayerChannels();
    // The bound is LZ4's worst case for this input, so compression cannot fail for want of room.
    std::vector<char> packed(size_t(LZ4_compressBound(int(raw.size()))));
    int size = 0;
    for (auto _ : state) {
        size = LZ4_compress_default(reinterpret_cast<const char*>(raw.data()), packed.data(), int(raw.size()),
                                    int(packed.size()));
        benchmark::DoNotOptimize(size);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(raw.size()));
    state.counters["bytes"] = size;
    state.counters["ratio"] = double(raw.size()) / size;
}

void LZ4Decompress(benchmark::State& state)
{
    const auto& raw = LayerChannels();
    std::vector<char> packed(size_t(LZ4_compressBound(int(raw.size()))));
    // Packed once, outside the timing. The decoder needs this exact size, since the buffer is
    // longer than the data in it.
    const int size = LZ4_compress_default(reinterpret_cast<const char*>(raw.data()), packed.data(),
                                          int(raw.size()), int(packed.size()));
    std::vector<char> out(raw.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(LZ4_decompress_safe(packed.data(), out.data(), size, int(out.size())));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(raw.size()));
}

void ZstdCompress(benchmark::State& state)
{
    const auto& raw = LayerChannels();
    const int level = int(state.range(0));
    std::vector<char> packed(ZSTD_compressBound(raw.size()));
    // One context serves every round, so its set-up is not timed again and again.
    ZSTD_CCtx* context = ZSTD_createCCtx();
    size_t size = 0;
    for (auto _ : state) {
        size = ZSTD_compressCCtx(context, packed.data(), packed.size(), raw.data(), raw.size(), level);
        benchmark::DoNotOptimize(size);
    }
    ZSTD_freeCCtx(context);
    state.SetBytesProcessed(state.iterations() * int64_t(raw.size()));
    state.counters["bytes"] = double(size);
    state.counters["ratio"] = double(raw.size()) / double(size);
}

void ZstdDecompress(benchmark::State& state)
{
    const auto& raw = LayerChannels();
    std::vector<char> packed(ZSTD_compressBound(raw.size()));
    // The level only shapes the packed input here; decompression itself takes no level.
    const size_t size =
        ZSTD_compress(packed.data(), packed.size(), raw.data(), raw.size(), int(state.range(0)));
    std::vector<char> out(raw.size());
    ZSTD_DCtx* context = ZSTD_createDCtx();
    for (auto _ : state) {
        benchmark::DoNotOptimize(ZSTD_decompressDCtx(context, out.data(), out.size(), packed.data(), size));
        benchmark::ClobberMemory();
    }
    ZSTD_freeDCtx(context);
    state.SetBytesProcessed(state.iterations() * int64_t(raw.size()));
}

} // namespace

BENCHMARK(MapFill)->Unit(benchmark::kMillisecond);
BENCHMARK(DenseFill)->Unit(benchmark::kMillisecond);
BENCHMARK(MapDabs)->Unit(benchmark::kMillisecond);
BENCHMARK(DenseDabs)->Unit(benchmark::kMillisecond);
BENCHMARK(MapResampleHalf)->Unit(benchmark::kMillisecond);
BENCHMARK(DenseResampleHalf)->Unit(benchmark::kMillisecond);
BENCHMARK(PlanesWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(PlanesRead)->Unit(benchmark::kMillisecond);
BENCHMARK(LZ4Compress)->Unit(benchmark::kMillisecond);
BENCHMARK(LZ4Decompress)->Unit(benchmark::kMillisecond);
// Each Arg registers a separate run, and its value reaches the function as state.range(0), the
// zstd level.
BENCHMARK(ZstdCompress)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(ZstdDecompress)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);
