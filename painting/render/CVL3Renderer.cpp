#include "painting/render/CVL3Renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include "Fennik/Compositing/PixelCompositing.h"
#include "Fennik/Core/CWorkerPool.h"
#include "Fennik/Core/PixelHelpers.h"
#include "Fennik/Core/PixelLoops.h"
#include "Fennik/Core/fGammaTable.h"
#include "Fennik/Images/CImage.h"
#include "painting/cells/CPaintCellNav.h"
#include "painting/layers/CLayer.h"
#include "painting/layers/CLayerBase.h"
#include "painting/layers/LayerBlendKernels.h"

// The lighting, derived once:
//
// A pixel's normal comes from the height differences across it, N = (gx, gy, −Z)
// normalised, with Z = 112680 the height difference that makes a 45-degree slope.
// A light of unit direction L and intensity I contributes the diffuse weight
// max(0, L·N) × I (with the sign convention Lx·Nx − Ly·Ny − Lz·Nz, so that a
// flat pixel, N = (0, 0, −1), gets Lz × I). The highlight uses the half vector H
// between L and the viewer (0, 0, 1): with d = H·N it is the rational falloff
// d / (d + k − k·d) × S, which is 1 × S at d = 1 and falls off faster for a larger
// shininess k; the paint's shine sh scales it as × (sh + 1) / 256.
//
// Both terms are 16.16 weights on 8-bit channels: a channel c gains c × p for
// the diffuse weight p = round(diffuse × 256) and (c + 768) × q for the
// highlight q, so the highlight adds light even to black paint. The sums are
// channels in 8.16; one above 0xFFFFFF spills half its excess into each of the
// others, so a very bright highlight turns towards white rather than clipping to
// the paint's hue.

namespace {

constexpr float kGradientZ = 112680.0f;
constexpr uint32_t kSpanMask = 0x00FF00FFu;
constexpr int32_t kFull = 0xFFFFFF;
// Bands shorter than this spend too much on the two rows of heights each band
// computes again.
constexpr int32_t kMinBandRows = 16;
constexpr int32_t kMaxBands = 64;
// Pixels lit at a time, their slopes and weights on the stack.
constexpr int32_t kLightChunk = 256;

// Moves the two 8-bit fields of from (bits 16-23 and 0-7) towards to by w / 256.
inline uint32_t MoveFields(uint32_t from, uint32_t to, uint32_t w)
{
    return (from + (((to - from) * w) >> 8)) & kSpanMask;
}

// The 0..255 grain height at 16.16 texel position (px, py), bilinear with 8-bit
// fractions, wrapping at the image's edges.
inline int32_t SampleGrain(const uint8_t* row0, const uint8_t* row1, int32_t fy, int64_t px, int32_t gw)
{
    const int32_t gx = int32_t(px >> 16), fx = int32_t(px >> 8) & 0xFF;
    const int32_t gx1 = gx + 1 < gw ? gx + 1 : 0;
    const int32_t top = row0[gx] + (((row0[gx1] - row0[gx]) * fx) >> 8);
    const int32_t bottom = row1[gx] + (((row1[gx1] - row1[gx]) * fx) >> 8);
    return top + (((bottom - top) * fy) >> 8);
}

// Calls f with the height combine of mode (SetAlphaCombine's numbering) as a
// compile-time constant.
template <class F>
inline void WithCombine(int32_t mode, F&& f)
{
    if (mode == 1)
        f(std::integral_constant<int32_t, 1>());
    else if (mode == 2)
        f(std::integral_constant<int32_t, 2>());
    else
        f(std::integral_constant<int32_t, 0>());
}

// What the cell loops read of a layer, copied into each loop so that its
// stores cannot be taken to change them.
struct sLayerValues
{
    int32_t forced = 0;
    int32_t o = 0;   // opacity, 0..256
    int32_t a = 0;   // paper opacity, 0..255
    CPixel paper;    // P0
    uint32_t pb = 0; // paper shine and finish
    int32_t wp = 0;  // paper weight
};

// The layer's pixel for a cell (null: none) over its paper, its alpha scaled by
// the opacity; moves the shine and finish toward those laid. A clear cell lays what
// no cell lays, so paint taken back (clear cells in a tile) shows the bare paper.
inline CPixel CellOverPaper(const CPaintCell* cell, uint32_t& shine, const sLayerValues& k)
{
    CPixel p = k.paper;
    if (cell && cell->colour.GetAlpha() != 0) {
        BlendPixelOverGamma(p, CPixel(cell->colour), gGammaTable);
        const uint32_t ca = cell->colour.GetAlpha();
        const uint32_t weight = (ca * 257 + (ca >> 1)) >> 8;
        const uint32_t paint = (uint32_t(cell->shine) << 16) | cell->finish;
        const uint32_t goal = MoveFields(k.pb, paint, weight);
        const uint32_t pa = p.GetAlpha();
        const uint32_t w = ((pa * 257 + (pa >> 1)) * uint32_t(k.o)) >> 16;
        shine = MoveFields(shine, goal, w);
    } else if (k.paper.GetAlpha()) {
        shine = MoveFields(shine, k.pb, uint32_t(k.wp));
    }
    return ScalePixelAlpha(p, uint32_t(k.o));
}

// Lays n cells (null: an absent tile) over a row with the layer's kernel, or
// inline in the normal mode and for a layer drawn alone.
// With Covered, a column whose cover mark is above own is passed over: a layer
// above lays it whole.
template <bool Inline, bool Covered>
void LayCells(const CPaintCell* cells, int32_t n, CPixel* target, uint32_t* shine, const sLayerValues values,
              BlendKernel kernel, const uint8_t* cover, uint32_t own)
{
    // At full opacity an opaque cell covers its paper and what lies below, and
    // lays its own shine and finish: the formulas give exactly these.
    const bool opaqueCovers = Inline && values.o == 256 && cells;
    // On clear paper a clear cell lays nothing and moves no shine.
    const bool clearSkips = values.paper.GetAlpha() == 0 && cells;
    for (int32_t j = 0; j < n; ++j) {
        if (Covered && cover[j] > own)
            continue;
        if (clearSkips && cells[j].colour.GetAlpha() == 0)
            continue;
        if (opaqueCovers && cells[j].colour.GetAlpha() == 255) {
            target[j] = CPixel(cells[j].colour);
            shine[j] = (uint32_t(cells[j].shine) << 16) | cells[j].finish;
            continue;
        }
        const CPixel p = CellOverPaper(cells ? cells + j : nullptr, shine[j], values);
        if (p.GetAlpha() == 0)
            continue;
        if (!Inline)
            kernel(target[j], target[j], p, gGammaTable);
        else if (values.forced)
            target[j] = p;
        else
            BlendPixelOverGamma(target[j], p, gGammaTable);
    }
}

// Combines a cell's paint height (null: none) into a height: its thickness
// weighted by its alpha, and over paper faded by the paper's weight.
template <int32_t Mode>
inline void CombineCellHeight(const CPaintCell* cell, int32_t& height, const sLayerValues& k)
{
    if (k.a == 0) {
        const int32_t w = cell ? int32_t((cell->colour.GetAlpha() * uint32_t(k.o)) >> 8) : 0;
        height = AlphaCombine<Mode>(height, cell ? int32_t(cell->thickness) * w : 0, w);
        return;
    }
    const int32_t w = cell
                          ? (k.o * (k.a + int32_t((cell->colour.GetAlpha() * uint32_t(256 - k.a)) >> 8))) >> 8
                          : (k.o * k.a) >> 8;
    const int32_t kept = int32_t((int64_t(256 - k.wp) * height) >> 8);
    height = AlphaCombine<Mode>(kept, cell ? int32_t(cell->thickness) * w : 0, w);
}

// Cells' bytes 3 to 6 (alpha, thickness, a byte of wetness) as words, so that the
// loops that read the alpha and thickness of ten-byte cells run on whole vectors.
constexpr int32_t kWordChunk = 64;

inline void CellWords(const CPaintCell* cells, int32_t n, uint32_t* words)
{
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(cells);
    for (int32_t j = 0; j < n; ++j)
        std::memcpy(words + j, bytes + size_t(j) * sizeof(CPaintCell) + 3, sizeof(uint32_t));
}

// CombineCellHeight over n cells' words of a layer without paper.
template <int32_t Mode>
FENNIK_PIXEL_LOOP void CombineWordHeights(const uint32_t* words, int32_t n, int32_t* height, uint32_t o)
{
    for (int32_t j = 0; j < n; ++j) {
        const int32_t weight = int32_t(((words[j] & 0xFFu) * o) >> 8);
        const int32_t paint = int32_t((words[j] >> 8) & 0xFFFFu) * weight;
        height[j] = AlphaCombine<Mode>(height[j], paint, weight);
    }
}

// Each mark becomes mark where the cell is opaque.
FENNIK_PIXEL_LOOP void MarkOpaqueWords(const uint32_t* words, int32_t n, uint8_t mark, uint8_t* marks)
{
    for (int32_t j = 0; j < n; ++j)
        marks[j] = (words[j] & 0xFFu) == 0xFFu ? mark : marks[j];
}

template <int32_t Mode>
void CombineBareHeights(const CPaintCell* cells, int32_t n, int32_t* height, uint32_t o)
{
    uint32_t words[kWordChunk];
    for (int32_t start = 0; start < n; start += kWordChunk) {
        const int32_t m = std::min(n - start, kWordChunk);
        CellWords(cells + start, m, words);
        CombineWordHeights<Mode>(words, m, height + start, o);
    }
}

template <int32_t Mode>
void CombineHeights(const CPaintCell* cells, int32_t n, int32_t* height, const sLayerValues values)
{
    if (cells && values.a == 0) {
        CombineBareHeights<Mode>(cells, n, height, uint32_t(values.o));
        return;
    }
    for (int32_t j = 0; j < n; ++j)
        CombineCellHeight<Mode>(cells ? cells + j : nullptr, height[j], values);
}

// RoundHalfAway for |v| < 2^31 in steps a vector unit has: the truncation,
// and the exact fraction left (v minus an integer of its own sign and scale).
inline int32_t RoundHalfAwayInRange(float v)
{
    const int32_t t = int32_t(v);
    const float fraction = v - float(t);
    return t + int32_t(fraction >= 0.5f) - int32_t(fraction <= -0.5f);
}

// LightWeights for n pixels at once: every step of the scalar form in the same
// order, without branches, so that the loops vectorise.
FENNIK_PIXEL_LOOP void LightWeightsRow(const sLight* lights, int32_t lightCount, const int32_t* gx,
                                       const int32_t* gy, const int32_t* shine, int32_t n, int32_t* diffuse,
                                       int32_t* highlight)
{
    float nx[kLightChunk], ny[kLightChunk], nz[kLightChunk];
    constexpr float kZ2 = kGradientZ * kGradientZ;
    for (int32_t i = 0; i < n; ++i) {
        const float fx = float(gx[i]), fy = float(gy[i]);
        const float length = std::sqrt(fx * fx + fy * fy + kZ2);
        const float x = fx / length, y = fy / length, z = -kGradientZ / length;
        const bool flat = (gx[i] | gy[i]) == 0;
        nx[i] = flat ? 0.0f : x;
        ny[i] = flat ? 0.0f : y;
        nz[i] = flat ? -1.0f : z;
        diffuse[i] = 0;
        highlight[i] = 0;
    }
    for (int32_t l = 0; l < lightCount; ++l) {
        const CVector3 direction = lights[l].direction, half = lights[l].half;
        const float intensity = float(lights[l].colour >> 24);
        for (int32_t i = 0; i < n; ++i) {
            const float d = direction.x * nx[i] - direction.y * ny[i] - direction.z * nz[i];
            diffuse[i] += RoundHalfAwayInRange((d > 0.0f ? d : 0.0f) * intensity * 256.0f);
        }
        if (lights[l].specular == 0)
            continue;
        const float k = lights[l].shininess, strength = lights[l].strength;
        for (int32_t i = 0; i < n; ++i) {
            const float d = half.x * nx[i] - half.y * ny[i] - half.z * nz[i];
            const float falloff = d / (d + k - k * d) * strength;
            const int32_t q = RoundHalfAwayInRange((d > 0.0f ? falloff : 0.0f) * float(shine[i] + 1));
            // None at shine 0; a mask rather than a choice keeps the loop one vector path.
            const int32_t gain = q > 0 ? q : 0;
            highlight[i] += gain & -int32_t(shine[i] != 0);
        }
    }
}

// Every channel c gains c × p of each light and (c + 768) × q of each highlight,
// so the sums of the weights light the pixel. A channel beyond full spills half
// its excess into each other one, red first; each step below changes nothing
// where its channel is not beyond full, so the steps select instead of branch.
// T is the width the sums are taken in: any width that holds them gives the same bytes.
template <typename T>
inline CPixel LitPixelIn(CPixel c, T diffuse, T highlight)
{
    const T all = diffuse + highlight, extra = 768 * highlight;
    T r = T(c.GetRed()) * all + extra, g = T(c.GetGreen()) * all + extra, b = T(c.GetBlue()) * all + extra;
    const bool redOver = r > kFull;
    const T redSpill = redOver ? (r - kFull) >> 1 : 0;
    g += redSpill;
    b += redSpill;
    r = redOver ? kFull : r;

    // Green, then blue: half the excess to red, and to the other channel with
    // what red cannot take.
    auto spill = [&r](T& channel, T& other) {
        const bool over = channel > kFull;
        T excess = over ? (channel - kFull) >> 1 : 0;
        r += excess;
        excess += r > kFull ? r - kFull : 0;
        r = r > kFull ? kFull : r;
        other += excess;
        channel = over ? kFull : channel;
    };
    spill(g, b);
    spill(b, g);
    // Green pushed beyond full by blue passes its excess to red.
    const T redWithGreen = r + (g - kFull);
    r = g > kFull ? (redWithGreen < kFull ? redWithGreen : kFull) : r;
    g = g > kFull ? kFull : g;

    const uint32_t lit = (uint32_t(c) & 0xFF000000u) | (uint32_t(r) & 0xFF0000u) |
                         ((uint32_t(g) >> 8) & 0xFF00u) | (uint32_t(b) >> 16);
    return CPixel(c.GetAlpha() == 0 ? 0u : lit);
}

inline CPixel LitPixel(CPixel c, int64_t diffuse, int64_t highlight)
{
    return LitPixelIn<int64_t>(c, diffuse, highlight);
}

// Weights below this bound light in 32-bit lanes, twice as many to a vector: a
// channel's sum c × (p + q) + 768 × q stays below 2^29, and the spills only move
// value between the channels, so no step passes 2^31. The standard lights give
// weights below 2^17.
constexpr uint32_t kNarrowLightWeight = 1u << 18;

FENNIK_PIXEL_LOOP void LightWithWeights(CPixel* pixels, const int32_t* diffuse, const int32_t* highlight,
                                        int32_t n)
{
    // A negative weight reads as a large one here and takes the wide form.
    uint32_t bits = 0;
    for (int32_t i = 0; i < n; ++i)
        bits |= uint32_t(diffuse[i]) | uint32_t(highlight[i]);
    if (bits < kNarrowLightWeight) {
        for (int32_t i = 0; i < n; ++i)
            pixels[i] = LitPixelIn<int32_t>(pixels[i], diffuse[i], highlight[i]);
        return;
    }
    for (int32_t i = 0; i < n; ++i)
        pixels[i] = LitPixel(pixels[i], diffuse[i], highlight[i]);
}

// n whole texels of two grain rows mixed by fy / 256, less the offset.
FENNIK_PIXEL_LOOP void MixTexels(const uint8_t* top, const uint8_t* bottom, int32_t fy, int32_t offset,
                                 int32_t* texels, int32_t n)
{
    for (int32_t j = 0; j < n; ++j)
        texels[j] = top[j] + (((bottom[j] - top[j]) * fy) >> 8) - offset;
}

// Below these bounds every product of the grain step fits in 32 bits: weight × (depth
// × texel − height + 1) < 256 × (2^21 + 2^21 + 1).
constexpr int64_t kNarrowGrainWeight = 256, kNarrowGrainDepth = 8192;
constexpr int32_t kNarrowGrainHeight = 1 << 21;

// n grain heights moved toward their mixed texels. Weights, depths and heights in the
// usual ranges take 32-bit lanes, twice as many to a vector as the 64-bit form; the
// results are the same.
FENNIK_PIXEL_LOOP void MoveGrain(const int32_t* texels, int64_t kg, int64_t gd, int32_t* grain, int32_t n)
{
    if (kg >= 0 && kg <= kNarrowGrainWeight && gd >= -kNarrowGrainDepth && gd <= kNarrowGrainDepth) {
        int32_t low = 0, high = 0;
        for (int32_t j = 0; j < n; ++j) {
            low = std::min(low, grain[j]);
            high = std::max(high, grain[j]);
        }
        if (low > -kNarrowGrainHeight && high < kNarrowGrainHeight) {
            const int32_t weight = int32_t(kg), depth = int32_t(gd);
            for (int32_t j = 0; j < n; ++j)
                grain[j] += (weight * (depth * texels[j] - grain[j] + 1)) >> 8;
            return;
        }
    }
    for (int32_t j = 0; j < n; ++j)
        grain[j] += int32_t((kg * (gd * texels[j] - grain[j] + 1)) >> 8);
}

// The texels of a grain row of whole texels mixed at a time.
constexpr int32_t kGrainChunk = 1024;

// Cells of a moved layer gathered at a time.
constexpr int32_t kMovedChunk = 256;

// The source cell of each of n cells of row y from column x (0 ≤ x, x + n ≤ width,
// 0 ≤ y < height) under a previewed transform, as TransformCells takes it:
// sy × width + sx, or −1 where it lies outside.
FENNIK_PIXEL_LOOP void MovedSources(const sLayerTransformSource& source, int32_t x, int32_t y, int32_t n,
                                    int32_t width, int32_t height, int32_t* sxs, int32_t* sys)
{
    for (int32_t j = 0; j < n; ++j) {
        const fCRPoint p = source(fCRPoint(float(x + j) + 0.5f, float(y) + 0.5f));
        const float fx = std::floor(p.x);
        const float fy = std::floor(p.y);
        const bool inside = !(fx < 0.0f || fy < 0.0f || fx >= float(width) || fy >= float(height));
        sxs[j] = inside ? int32_t(inside ? fx : 0.0f) : -1;
        sys[j] = int32_t(inside ? fy : 0.0f);
    }
}

// Fills out with the n cells of row y from column x of a layer moved by a previewed
// transform, each the one TransformCells would put there (empty where none); false
// when none of them holds anything.
[[gnu::noinline]] bool GatherMoved(const CPaintCellMap& map, const sLayerTransformSource& source, int32_t x,
                                   int32_t y, int32_t n, CPaintCell* out)
{
    constexpr int32_t kShift = CPaintCellMap::kTileShift, kMask = CPaintCellMap::kTileSize - 1;
    const int32_t width = map.GetWidth(), height = map.GetHeight(), perRow = map.GetTilesPerRow();
    bool any = false;
    int32_t sxs[kMovedChunk], sys[kMovedChunk];
    for (int32_t i = 0; i < n;) {
        const int32_t from = x + i;
        // Past the map's edges no cell is moved to.
        if (y < 0 || y >= height || from < 0 || from >= width) {
            const int32_t m = y < 0 || y >= height || from >= width ? n - i : std::min(n - i, -from);
            std::fill(out + i, out + i + m, CPaintCell{});
            i += m;
            continue;
        }
        const int32_t m = std::min({n - i, kMovedChunk, width - from});
        MovedSources(source, from, y, m, width, height, sxs, sys);
        int32_t slot = -1;
        const CPaintCell* tile = nullptr;
        for (int32_t j = 0; j < m; ++j) {
            const CPaintCell* cell = nullptr;
            if (const int32_t sx = sxs[j]; sx >= 0) {
                const int32_t sy = sys[j];
                const int32_t at = (sy >> kShift) * perRow + (sx >> kShift);
                if (at != slot) {
                    slot = at;
                    const CPaintCellMap::CPaintCellTile* t = map.PeekTile(at);
                    tile = t ? t->GetCells() : nullptr;
                }
                if (tile)
                    cell = tile + (sy & kMask) * CPaintCellMap::kTileSize + (sx & kMask);
            }
            out[i + j] = cell ? *cell : CPaintCell{};
            any = any || cell;
        }
        i += m;
    }
    return any;
}

} // namespace

// The cells of the moved layers a band gathered last, two rows a layer: the heights
// of row y + 1 and then the colours of row y take the same cells, so that each row is
// gathered once.
struct CVL3Renderer::sMovedRows
{
    struct sRow
    {
        int32_t row = INT32_MIN, x = 0, n = 0;
        std::vector<CPaintCell> cells;
        std::vector<uint8_t> any; // per kMovedChunk cells
    };
    struct sLayerRows
    {
        sRow kept[2];
    };
    std::vector<sLayerRows> rows; // by layer index

    explicit sMovedRows(int32_t count) : rows(size_t(std::max(count, 0))) {}
};

namespace {

// Reads n cells of row y from column x of a layer moved by a previewed transform as
// CPaintCellNav::ReadSpans reads a layer's own: read(cells, i, m) for each chunk of
// kMovedChunk (cells null where none holds anything). With a row kept (null: none),
// the cells are gathered into it, or taken from it when it holds them.
// Kept out of line, so that the laying loops of unmoved layers are built as before.
template <typename Rows, typename Read>
[[gnu::noinline]] void ReadMovedSpans(const CPaintCellMap& map, const sLayerTransformSource& source,
                                      int32_t x, int32_t y, int32_t n, Rows* kept, Read&& read)
{
    if (!kept) {
        CPaintCell chunk[kMovedChunk];
        for (int32_t i = 0; i < n; i += kMovedChunk) {
            const int32_t m = std::min(n - i, kMovedChunk);
            const bool any = GatherMoved(map, source, x + i, y, m, chunk);
            read(any ? static_cast<const CPaintCell*>(chunk) : nullptr, i, m);
        }
        return;
    }
    // Cells kept from a wider read: empty cells lay as absent ones do, so the span
    // may stand for none.
    for (auto& row : kept->kept) {
        if (row.row != y || row.x > x || x + n > row.x + row.n)
            continue;
        if (row.x == x && row.n == n) {
            for (int32_t i = 0; i < n; i += kMovedChunk)
                read(row.any[size_t(i / kMovedChunk)] ? static_cast<const CPaintCell*>(row.cells.data() + i)
                                                      : nullptr,
                     i, std::min(n - i, kMovedChunk));
        } else {
            for (int32_t i = 0; i < n; i += kMovedChunk)
                read(static_cast<const CPaintCell*>(row.cells.data() + (x - row.x) + i), i,
                     std::min(n - i, kMovedChunk));
        }
        return;
    }
    // Rows go down a band: the earlier row kept gives way.
    auto& row = kept->kept[0].row <= kept->kept[1].row ? kept->kept[0] : kept->kept[1];
    row.row = y;
    row.x = x;
    row.n = n;
    row.cells.resize(size_t(n));
    row.any.resize(size_t((n + kMovedChunk - 1) / kMovedChunk));
    for (int32_t i = 0; i < n; i += kMovedChunk)
        row.any[size_t(i / kMovedChunk)] =
            GatherMoved(map, source, x + i, y, std::min(n - i, kMovedChunk), row.cells.data() + i);
    for (int32_t i = 0; i < n; i += kMovedChunk)
        read(row.any[size_t(i / kMovedChunk)] ? static_cast<const CPaintCell*>(row.cells.data() + i)
                                              : nullptr,
             i, std::min(n - i, kMovedChunk));
}

} // namespace

void CVector3::Normalise()
{
    const float length = std::sqrt(x * x + y * y + z * z);
    if (length == 0.0f)
        return;
    x /= length;
    y /= length;
    z /= length;
}

CVector3 NormalFromGradient(int32_t gx, int32_t gy)
{
    if (gx == 0 && gy == 0)
        return CVector3{0.0f, 0.0f, -1.0f};
    const float fx = float(gx), fy = float(gy);
    const float length = std::sqrt(fx * fx + fy * fy + kGradientZ * kGradientZ);
    return CVector3{fx / length, fy / length, -kGradientZ / length};
}

void sLight::SetDirection(float x, float y, float z)
{
    direction = CVector3{x, y, z};
    direction.Normalise();
    half = CVector3{direction.x, direction.y, direction.z + 1.0f};
    half.Normalise();
}

// ---- the region and the per-layer constants ----

struct CVL3Renderer::sRegion
{
    const sRenderCanvas* canvas = nullptr;
    CPixel* dest = nullptr;
    int32_t destStride = 0; // pixels per row
    int32_t destTop = 0;    // the canvas row of the destination's first row
    int32_t width = 0;      // columns rendered: the destination clipped to the canvas and the rows
    int32_t height = 0;
    int32_t whole = 0;
    int32_t layer = -1;
    int32_t first = 0, last = -1;             // rows
    int32_t heightLeft = 0, heightRight = -1; // height columns
    const uint8_t* mask = nullptr;
    int32_t maskStride = 0, maskWidth = 0, maskHeight = 0;
    CLayer* floating = nullptr;
    int32_t current = -1;
    int32_t count = 0;
    int32_t lighting = 1;
    const sLayerCache* cache = nullptr; // the kept state of the other layers
    // The previewed transform of the moved layers (sLayerConstants::moved).
    std::optional<sLayerTransformSource> moved;

    // The columns of row y, clipped; false for an empty row.
    bool Columns(int32_t y, int32_t& x0, int32_t& x1) const
    {
        if (whole) {
            x0 = 0;
            x1 = width - 1;
        } else {
            const int32_t i = y - canvas->spanRow0;
            x0 = std::max(canvas->spanMin[i], 0);
            x1 = std::min(canvas->spanMax[i], width - 1);
        }
        return x0 <= x1;
    }
    CPixel* Row(int32_t y) const { return dest + ptrdiff_t(y - destTop) * destStride; }
    const uint8_t* MaskRow(int32_t y) const
    {
        if (!mask || y < 0 || y >= maskHeight)
            return nullptr;
        return mask + ptrdiff_t(y) * maskStride;
    }
};

// A band's own rows of the groups it renders, so that bands of a painting with groups
// run at once: per group header (by index) the row its layers are laid on and the
// row the group is then laid on, as the header's own row and target are used alone.
struct CVL3Renderer::sGroupRows
{
    int32_t width = 0;
    std::vector<std::unique_ptr<CPixel[]>> rows;
    std::vector<CPixel*> targets;

    sGroupRows(int32_t count, int32_t rowWidth)
        : width(rowWidth), rows(size_t(std::max(count, 0))), targets(size_t(std::max(count, 0)), nullptr)
    {
    }
    CPixel* Row(int32_t header)
    {
        if (!rows[size_t(header)])
            rows[size_t(header)].reset(new CPixel[size_t(width)]);
        return rows[size_t(header)].get();
    }
};

struct CVL3Renderer::sRowBuffers
{
    // Null: the groups use their headers' rows.
    sGroupRows* groups = nullptr;
    sMovedRows* movedRows = nullptr;
    int32_t* heights = nullptr; // 3 rows
    int32_t* grains = nullptr;  // 3 rows
    uint32_t* shine = nullptr;
    // With the layers allowed to pass over covered columns: one row of cover marks.
    uint8_t* cover = nullptr;
    int32_t stride = 0;
    // With the cache: one row of the kept state of the layers above.
    CPixel* aboveColour = nullptr;
    uint32_t* aboveShine = nullptr;
    uint8_t* covered = nullptr;
    int32_t* aboveHeight = nullptr;

    int32_t* Height(int32_t row) const { return heights + ptrdiff_t(row % 3) * stride; }
    int32_t* Grain(int32_t row) const { return grains + ptrdiff_t(row % 3) * stride; }
};

// One row's work for LayLayers: the colours x0..x1 of row y (target null: none)
// and the heights hx0..hx1 of row y + 1 (height null: none), all indexed by
// canvas column.
struct CVL3Renderer::sRowWork
{
    int32_t y = 0;
    bool colourRow = false;
    CPixel* target = nullptr;
    uint32_t* shine = nullptr;
    // Null, or per canvas column the cover mark of MarkCovered for the colours.
    const uint8_t* cover = nullptr;
    int32_t x0 = 0, x1 = -1;
    int32_t* height = nullptr;
    int32_t* grain = nullptr;
    int32_t hx0 = 0, hx1 = -1;
    // Null: the groups use their headers' rows.
    sGroupRows* groups = nullptr;
    // Null: the moved layers' cells are gathered at each read.
    sMovedRows* movedRows = nullptr;
};

struct CVL3Renderer::sLayerConstants : sLayerValues
{
    CLayerBase* layer = nullptr;
    CLayer* paint = nullptr;
    CLayerInfo info;
    int32_t skip = 1;
    int32_t mode = 0;
    BlendKernel kernel = nullptr;
    int32_t combineMode = 0;
    int32_t gd = 0;   // grain depth × 512
    int32_t step = 0; // grain step, 16.16
    int32_t kg = 0;   // grain weight
    const uint8_t* grain = nullptr;
    int32_t grainStride = 0, grainWidth = 0, grainHeight = 0;
    // A paint layer a previewed transform moves: its cells are read through it.
    bool moved = false;
};

namespace {

// What a layer other than the current one gives the kept pixels: when any of it
// differs from what the cache was made with, the cache is dropped.
struct sLayerKey
{
    CLayerBase* layer = nullptr;
    int32_t kind = 0, skip = 0, forced = 0, mode = 0, combineMode = 0;
    int32_t o = 0, a = 0, wp = 0, gd = 0, step = 0, kg = 0;
    uint32_t paper = 0, pb = 0;
    const uint8_t* grain = nullptr;
    int32_t grainStride = 0, grainWidth = 0, grainHeight = 0;

    bool operator==(const sLayerKey&) const = default;
};

} // namespace

// The state of the rows after the layers below the current one and after those
// above it, kept in tiles of the canvas made on first use. A stroke's render
// starts its rows from the state below, lays the current layer, and takes what
// the layers above do from the state above wherever it holds, so its cost does
// not grow with the layers.
struct CVL3Renderer::sLayerCache
{
    static constexpr int32_t kShift = 6;
    static constexpr int32_t kSize = 1 << kShift;
    static constexpr int32_t kCells = kSize * kSize;
    // Past this the kept tiles are dropped and made again as strokes need them. The
    // whole of a 4K canvas (3840 × 2160: 60 × 34 tiles) fits, so a view of any common
    // screen at full size or closer is made ahead whole. At 29 bytes a pixel the state
    // weighs about three fully painted layers of the canvas it covers, and it is kept
    // only with four or more others: 232 MB at most, in tiles of 116 KB.
    static constexpr size_t kMaxTiles = 2048;

    struct sTile
    {
        // After the layers below the current one, laid from nothing.
        CPixel colour[kCells];
        uint32_t shine[kCells];
        int32_t height[kCells];
        int32_t grain[kCells];
        // After the layers above it, laid from nothing: where one of them covers
        // (covered set) the colour and shine whatever lies below; with aboveMax set
        // the larger of which and a height is that height after them.
        CPixel aboveColour[kCells];
        uint32_t aboveShine[kCells];
        int32_t aboveHeight[kCells];
        uint8_t covered[kCells];
    };

    const CRenderLayerList* list = nullptr;
    int32_t width = 0, height = 0, count = 0, current = -1, lighting = 0;
    // Every layer above the current one piles heights by the larger, without paper.
    bool aboveMax = false;
    std::vector<sLayerKey> keys;
    int32_t tilesX = 0, tilesY = 0;
    std::vector<std::unique_ptr<sTile>> tiles;
    size_t made = 0;
    // Tiles of a state forgotten, taken again before any new one: their pages are
    // already faulted in, and a state made again costs no page zeroing.
    std::vector<std::unique_ptr<sTile>> spare;

    // Forgets the state, its tiles kept as spares.
    void Forget()
    {
        for (auto& tile : tiles)
            if (tile)
                spare.push_back(std::move(tile));
        made = 0;
        list = nullptr;
    }
    // A tile for slot: a spare one, or a new one; false when out of memory.
    bool Take(size_t slot)
    {
        if (!spare.empty()) {
            tiles[slot] = std::move(spare.back());
            spare.pop_back();
        } else {
            tiles[slot].reset(new (std::nothrow) sTile);
        }
        made += tiles[slot] != nullptr;
        return tiles[slot] != nullptr;
    }

    // Calls copy(tile, at, x, n) for each run of row y's columns x0..x1 that lies in
    // one tile: n cells from the tile's cell at, for canvas columns from x.
    template <typename Copy>
    void ForEachRun(int32_t y, int32_t x0, int32_t x1, const Copy& copy) const
    {
        const int32_t ty = y >> kShift, offsetY = (y & (kSize - 1)) * kSize;
        for (int32_t x = x0; x <= x1;) {
            const int32_t tx = x >> kShift;
            const int32_t end = std::min(x1 + 1, (tx + 1) * kSize);
            copy(*tiles[size_t(ty) * size_t(tilesX) + size_t(tx)], offsetY + (x & (kSize - 1)), x, end - x);
            x = end;
        }
    }
    // One run of a tile's array into an array indexed by canvas column (null: not wanted).
    template <typename T>
    static void CopyRun(const T* from, T* to, int32_t at, int32_t x, int32_t n)
    {
        if (to)
            std::copy_n(from + at, n, to + x);
    }
    // Copies row y's kept state at columns x0..x1 into the arrays given (each
    // indexed by canvas column; null: not wanted).
    void Read(int32_t y, int32_t x0, int32_t x1, CPixel* colour, uint32_t* shine, int32_t* heights,
              int32_t* grains) const
    {
        ForEachRun(y, x0, x1, [&](const sTile& tile, int32_t at, int32_t x, int32_t n) {
            CopyRun(tile.colour, colour, at, x, n);
            CopyRun(tile.shine, shine, at, x, n);
            CopyRun(tile.height, heights, at, x, n);
            CopyRun(tile.grain, grains, at, x, n);
        });
    }
    // The same for the state of the layers above.
    void ReadAbove(int32_t y, int32_t x0, int32_t x1, CPixel* colour, uint32_t* shine, uint8_t* covered,
                   int32_t* heights) const
    {
        ForEachRun(y, x0, x1, [&](const sTile& tile, int32_t at, int32_t x, int32_t n) {
            CopyRun(tile.aboveColour, colour, at, x, n);
            CopyRun(tile.aboveShine, shine, at, x, n);
            CopyRun(tile.covered, covered, at, x, n);
            CopyRun(tile.aboveHeight, heights, at, x, n);
        });
    }
    // A layer whose opaque cells set the colour and shine whatever lies below.
    static bool Covers(const sLayerConstants& k)
    {
        return !k.skip && k.paint && !k.moved && k.o == 256 && !k.forced && (k.mode < 1 || k.mode > 25);
    }
    static sLayerKey KeyOf(const sLayerConstants& k)
    {
        sLayerKey key;
        key.layer = k.layer;
        key.kind = k.layer ? k.layer->GetKind() : -1;
        key.skip = k.skip;
        key.forced = k.forced;
        key.mode = k.mode;
        key.combineMode = k.combineMode;
        key.o = k.o;
        key.a = k.a;
        key.wp = k.wp;
        key.gd = k.gd;
        key.step = k.step;
        key.kg = k.kg;
        key.paper = uint32_t(k.paper);
        key.pb = k.pb;
        key.grain = k.grain;
        key.grainStride = k.grainStride;
        key.grainWidth = k.grainWidth;
        key.grainHeight = k.grainHeight;
        return key;
    }
};

CVL3Renderer::CVL3Renderer() = default;

CVL3Renderer::~CVL3Renderer()
{
    ReleaseAuxImage();
}

void CVL3Renderer::ReleaseAuxImage()
{
    if (mAuxImage && mAuxImageOwned)
        delete mAuxImage;
    mAuxImage = nullptr;
}

error CVL3Renderer::SetupLights()
{
    mLights.RemoveAll();
    struct Standard
    {
        float x, y, z;
        uint32_t colour, specular;
        float shininess, strength;
    };
    // The key light at the upper left, raised, with its highlight; a fill light
    // straight above that only brightens. A fill from the side would light slopes
    // along x against the key light and all but cancel them, so relief running
    // down the picture (a weave's threads) would vanish while relief running
    // across it showed. Together they light a flat surface at about 98 %.
    static constexpr Standard kStandard[] = {
        {-50.0f, 50.0f, 65.0f, 0xFFFFFFFFu, 144, 208.0f, 36.0f},
        {0.0f, 0.0f, 1.0f, 0x4FFFFFFFu, 0, 255.0f, 22.0f},
    };
    for (const Standard& s : kStandard) {
        sLight light;
        light.SetDirection(s.x, s.y, s.z);
        light.colour = s.colour;
        light.specular = s.specular;
        light.shininess = s.shininess;
        light.strength = s.strength;
        if (mLights.Add(light) != kNoErr)
            return kErrOutOfMemory;
    }
    ReleaseAuxImage();
    if (CImage8* image = CImage8::CreateFromRes(10)) {
        mAuxImage = image;
        mAuxImageOwned = 0;
    }
    return kNoErr;
}

error CVL3Renderer::SetAuxImageOwned(int32_t owned)
{
    ReleaseAuxImage();
    mAuxImageOwned = uint32_t(owned);
    return kNoErr;
}

void CVL3Renderer::LightWeights(const CVector3& n, int32_t shine, int64_t& diffuse, int64_t& highlight) const
{
    diffuse = 0;
    highlight = 0;
    for (const sLight& light : mLights) {
        if (shine != 0 && light.specular != 0) {
            const int64_t q = RoundHalfAway(light.Specular(n) * float(shine + 1));
            if (q > 0)
                highlight += q;
        }
        diffuse += RoundHalfAway(light.Diffuse(n) * 256.0f);
    }
}

void CVL3Renderer::LightPixels(const int32_t* gx, const int32_t* gy, const int32_t* shine, CPixel* pixels,
                               int32_t count) const
{
    int32_t diffuse[kLightChunk], highlight[kLightChunk];
    for (int32_t start = 0; start < count; start += kLightChunk) {
        const int32_t n = std::min(count - start, kLightChunk);
        LightWeightsRow(mLights.begin(), mLights.GetCount(), gx + start, gy + start, shine + start, n,
                        diffuse, highlight);
        LightWithWeights(pixels + start, diffuse, highlight, n);
    }
}

CPixel CVL3Renderer::LightPixel(const CVector3& n, CPixel c, const void*, int32_t shine) const
{
    if (c.GetAlpha() == 0)
        return CPixel(0u);
    int64_t diffuse, highlight;
    LightWeights(n, shine, diffuse, highlight);
    return LitPixel(c, diffuse, highlight);
}

error CVL3Renderer::ResizeRows(int32_t width, int32_t bands)
{
    const uint64_t w = uint64_t(std::max(width, 0)) * uint64_t(std::max(bands, 1));
    if (w > UINT32_MAX / 3)
        return kErrOutOfMemory;
    if (mShineRow.count >= w && mHeightRows.count >= 3 * w && mGrainRows.count >= 3 * w)
        return kNoErr;
    if (!mHeightRows.Resize(uint32_t(w * 3), 1) || !mShineRow.Resize(uint32_t(w), 1) ||
        !mGrainRows.Resize(uint32_t(w * 3), 1))
        return kErrOutOfMemory;
    return kNoErr;
}

error CVL3Renderer::MakeLayerConstants(const sRenderCanvas& canvas, int32_t count, int32_t layer,
                                       std::vector<sLayerConstants>& constants) const
{
    for (int32_t i = 0; i < count; ++i) {
        sLayerConstants& k = constants[size_t(i)];
        if (layer >= 0 && i != layer)
            continue;
        k.layer = canvas.layers->GetLayerAt(i);
        if (!k.layer)
            continue;
        k.layer->GetInfo(k.info);
        k.forced = i == layer;
        k.skip = !k.forced && (k.info.effectiveVisible == 0 || k.info.effectiveOpacity == 0.0f);
        if (k.skip)
            continue;
        // The kernels are chosen once here, in layer order, so that row bands can
        // run at once; the process-wide selection ends as the last layer left it.
        k.mode = k.layer->GetBlendMode();
        ::SetBlendMode(k.mode, 2);
        k.kernel = gBlendModeKernel;
        ::SetAlphaCombine(k.layer->GetHeightCombine());
        k.combineMode = k.layer->GetHeightCombine();
        k.o = RoundHalfAway(k.layer->GetOpacity() * 256.0f);
        if (k.layer->GetKind() != kLayerKindPaint)
            continue;
        CLayer* paint = static_cast<CLayer*>(k.layer);
        k.paint = paint;
        k.moved = canvas.moved && i >= canvas.moved->first && i <= canvas.moved->last;
        const float paperOpacity = paint->GetPaperOpacity();
        k.a = RoundHalfAway(paperOpacity * 255.0f);
        const CPixel paper = paint->GetPaperColour();
        k.paper =
            CPixel((uint32_t(paper) & 0x00FFFFFFu) | (((paper.GetAlpha() * uint32_t(k.a + 1)) >> 8) << 24));
        k.gd = RoundHalfAway(paint->GetGrainValue2() * 512.0f);
        k.step = GrainStep(paint->GetGrainValue4());
        k.kg = RoundHalfAway(paperOpacity * 255.0f * paint->GetOpacity());
        k.pb = (uint32_t(RoundHalfAway(paint->GetGrainValue1() * float(k.a))) << 16) |
               uint32_t(RoundHalfAway(float(k.a) * paint->GetGrainValue3()));
        k.pb &= kSpanMask;
        k.wp = (k.o * k.a) >> 8;
        if (k.a != 0 && mLighting) {
            CImage8* grain = paint->GetGrainImage() ? paint->GetGrainImage() : canvas.defaultGrain;
            void* grainBase = nullptr;
            if (!grain || grain->Lock(&grainBase) != kNoErr || !grainBase || grain->GetWidth() <= 0 ||
                grain->GetHeight() <= 0) {
                return kErrOutOfMemory;
            }
            k.grain = static_cast<const uint8_t*>(grainBase);
            k.grainStride = grain->GetRowBytes();
            k.grainWidth = grain->GetWidth();
            k.grainHeight = grain->GetHeight();
        }
    }
    return kNoErr;
}

error CVL3Renderer::RenderRegion(CImage* destination, const sRenderCanvas& canvas, int32_t whole,
                                 int32_t layer, CPaintCell* sample)
{
    // Anything may have changed since the last render unless a stroke says otherwise.
    if (!canvas.onlyCurrentChanged && !mKeepLayerCache)
        DropLayerCache();
    if (mSuspended)
        return kNoErr;
    if (!destination || !canvas.layers || canvas.width <= 0 || canvas.height <= 0)
        return kErrBadParam;
    if (destination->GetDepth() != 32)
        return kErrBadParam;
    if (error err = ResizeRows(canvas.width, 1))
        return err;

    sRegion region;
    region.canvas = &canvas;
    void* base = nullptr;
    if (destination->Lock(&base) != kNoErr || !base)
        return kErrOutOfMemory;
    region.dest = static_cast<CPixel*>(base);
    region.destStride = destination->GetRowBytes() / 4;
    region.floating = canvas.layers->GetFloatingLayer();
    if (!region.floating) {
        destination->Unlock();
        return kErrOutOfMemory;
    }
    // Never past the canvas (the height rows and the cells) or the destination. A band
    // is lit as part of the canvas and holds only its own rows.
    int32_t rowsTop = 0, rowsBottom;
    if (canvas.bandTop >= 0) {
        if (destination->GetWidth() < canvas.width || canvas.bandTop >= canvas.height) {
            destination->Unlock();
            return kErrBadParam;
        }
        region.width = canvas.width;
        region.height = canvas.height;
        region.destTop = rowsTop = canvas.bandTop;
        rowsBottom =
            int32_t(std::min<int64_t>(int64_t(rowsTop) + destination->GetHeight(), canvas.height)) - 1;
    } else {
        region.width = std::min(destination->GetWidth(), canvas.width);
        region.height = std::min(destination->GetHeight(), canvas.height);
        rowsBottom = region.height - 1;
    }
    region.whole = whole;
    region.layer = layer;
    region.lighting = int32_t(mLighting);
    region.current = canvas.layers->GetCurrentLayerIndex();
    region.count = canvas.layers->GetLayerCount();
    if (canvas.moved)
        region.moved.emplace(canvas.moved->transform,
                             fCRPoint(float(canvas.width) * 0.5f, float(canvas.height) * 0.5f));

    int32_t left, right;
    if (whole) {
        region.first = rowsTop;
        region.last = rowsBottom;
        left = 0;
        right = region.width - 1;
    } else {
        region.first = std::max(canvas.firstRow, rowsTop);
        region.last = std::min(canvas.lastRow, rowsBottom);
        left = canvas.firstColumn;
        right = canvas.lastColumn;
    }
    region.heightLeft = std::max(left - 1, 0);
    region.heightRight = std::min(right + 1, region.width - 1);

    if (canvas.floatingMask && canvas.maskImage) {
        void* maskBase = nullptr;
        if (canvas.maskImage->Lock(&maskBase) != kNoErr || !maskBase) {
            destination->Unlock();
            return kErrOutOfMemory;
        }
        region.mask = static_cast<const uint8_t*>(maskBase);
        region.maskStride = canvas.maskImage->GetRowBytes();
        region.maskWidth = canvas.maskImage->GetWidth();
        region.maskHeight = canvas.maskImage->GetHeight();
    }

    error result = kNoErr;
    if (mLighting && canvas.auxImage) {
        void* auxBase = nullptr;
        if (canvas.auxImage->Lock(&auxBase) != kNoErr || !auxBase || canvas.auxImage->GetDepth() != 32) {
            result = kErrOutOfMemory;
        } else {
            fCRect r = whole && canvas.bandTop < 0
                           ? fCRect(-3, -3, canvas.width / 2 + 4, canvas.height / 2 + 4)
                           : fCRect(left / 2 - 3, region.first / 2 - 3, right / 2 + 4, region.last / 2 + 4);
            const int32_t aw = canvas.auxImage->GetWidth(), ah = canvas.auxImage->GetHeight();
            const int32_t stride = canvas.auxImage->GetRowBytes() / 4;
            CPixel* aux = static_cast<CPixel*>(auxBase);
            for (int32_t y = std::max(r.top, 0); y < std::min(r.bottom, ah); ++y)
                std::fill(aux + ptrdiff_t(y) * stride + std::max(r.left, 0),
                          aux + ptrdiff_t(y) * stride + std::max(std::min(r.right, aw), std::max(r.left, 0)),
                          CPixel(0xFF000000u));
            canvas.auxImage->Unlock();
        }
    }

    // The constants of every layer, and its grain locked, before any row.
    std::vector<sLayerConstants> constants(size_t(std::max(region.count, 0)));
    if (result == kNoErr)
        result = MakeLayerConstants(canvas, region.count, layer, constants);

    // A repaint that keeps the layers makes their state now and renders through it.
    const bool keep = canvas.onlyCurrentChanged || (canvas.keepLayers && !mKeepLayerCache);
    if (result == kNoErr && keep && region.first <= region.last && !sample) {
        // The kept tiles must cover every colour and height the rows read.
        int32_t lo = INT32_MAX, hi = -1;
        for (int32_t y = region.first; y <= region.last; ++y)
            if (int32_t x0, x1; region.Columns(y, x0, x1)) {
                lo = std::min(lo, x0);
                hi = std::max(hi, x1);
            }
        if (mLighting && region.heightLeft <= region.heightRight) {
            lo = std::min(lo, region.heightLeft);
            hi = std::max(hi, region.heightRight);
        }
        region.cache = PrepareLayerCache(region, constants.data(), std::max(region.first - 1, 0),
                                         std::min(region.last + 1, region.height - 1), lo, hi);
    } else if (keep) {
        DropLayerCache();
    }

    if (result == kNoErr && region.first <= region.last) {
        // Rows are cut into bands that run on the worker pool, each band with its
        // own height, grain, shine and group rows, starting two rows early for its
        // heights, so the pixels are those of one pass. Dissolve (one shared seed)
        // and the sample stay on one thread.
        bool bands = sample == nullptr;
        for (int32_t i = 0; i < region.count && bands; ++i) {
            const sLayerConstants& k = constants[size_t(i)];
            if (!k.layer || k.skip)
                continue;
            bands = k.mode != kBlendModeDissolve;
        }
        // Each band lays the groups on rows of its own.
        bool groups = false;
        for (int32_t i = 0; i < region.count && bands; ++i)
            groups = groups || (constants[size_t(i)].layer && !constants[size_t(i)].skip &&
                                constants[size_t(i)].layer->GetKind() == kLayerKindGroupEnd);
        const int32_t rowCount = region.last - region.first + 1;
        const int32_t minRows = std::max(kMinBandRows, MinRowsForWidth(right - left + 1));
        int32_t bandCount = 1;
        if (bands)
            bandCount =
                std::clamp(std::min(CWorkerPool::GetThreadCount() * 4, rowCount / minRows), 1, kMaxBands);
        result = ResizeRows(canvas.width, bandCount);
        // A whole lay of the layers (no cache, no sample) passes over what a layer above covers.
        const bool skipCovered = !region.cache && !sample && layer < 0 &&
                                 CanSkipCovered(region, constants.data(), 0, region.count);
        if (result == kNoErr) {
            const int32_t stride = canvas.width;
            auto renderBands = [&](int32_t b0, int32_t b1) {
                for (int32_t b = b0; b < b1; ++b) {
                    sRowBuffers rows;
                    rows.heights = mHeightRows.data + ptrdiff_t(b) * 3 * stride;
                    rows.grains = mGrainRows.data + ptrdiff_t(b) * 3 * stride;
                    rows.shine = mShineRow.data + ptrdiff_t(b) * stride;
                    rows.stride = stride;
                    std::optional<sGroupRows> groupRows;
                    if (groups) {
                        groupRows.emplace(region.count, stride);
                        rows.groups = &*groupRows;
                    }
                    std::optional<sMovedRows> movedRows;
                    if (region.moved) {
                        movedRows.emplace(region.count);
                        rows.movedRows = &*movedRows;
                    }
                    std::unique_ptr<CPixel[]> aboveColour;
                    std::unique_ptr<uint32_t[]> aboveShine;
                    std::unique_ptr<uint8_t[]> covered;
                    std::unique_ptr<int32_t[]> aboveHeight;
                    std::unique_ptr<uint8_t[]> cover;
                    if (skipCovered) {
                        cover.reset(new uint8_t[size_t(stride)]);
                        rows.cover = cover.get();
                    }
                    if (region.cache) {
                        aboveColour.reset(new CPixel[size_t(stride)]);
                        aboveShine.reset(new uint32_t[size_t(stride)]);
                        covered.reset(new uint8_t[size_t(stride)]);
                        aboveHeight.reset(new int32_t[size_t(stride)]);
                        rows.aboveColour = aboveColour.get();
                        rows.aboveShine = aboveShine.get();
                        rows.covered = covered.get();
                        rows.aboveHeight = aboveHeight.get();
                    }
                    const int32_t begin = region.first + int32_t(int64_t(rowCount) * b / bandCount);
                    const int32_t end = region.first + int32_t(int64_t(rowCount) * (b + 1) / bandCount);
                    RenderRows(region, rows, begin, end, constants.data(), sample);
                }
            };
            if (bandCount == 1)
                renderBands(0, 1);
            else
                ParallelRows(bandCount, renderBands, 1);
        }
    }

    if (canvas.maskImage && region.mask)
        canvas.maskImage->Unlock();
    destination->Unlock();
    return result;
}

void CVL3Renderer::DropLayerCache(bool release)
{
    if (release)
        mLayerCache.reset();
    else if (mLayerCache)
        mLayerCache->Forget();
}

size_t CVL3Renderer::GetLayerCacheBytes() const
{
    return mLayerCache ? mLayerCache->made * sizeof(sLayerCache::sTile) : 0;
}

const CVL3Renderer::sLayerCache* CVL3Renderer::PrepareLayerCache(const sRegion& region,
                                                                 const sLayerConstants* constants,
                                                                 int32_t top, int32_t bottom, int32_t left,
                                                                 int32_t right)
{
    const sRenderCanvas& canvas = *region.canvas;
    const int32_t current = region.current, count = region.count;
    // Moved layers change at each step of a preview.
    bool usable = (region.whole == 0 || canvas.keepLayers) && region.layer < 0 && canvas.bandTop < 0 &&
                  !canvas.moved && current >= 0 && current < count && top <= bottom && left <= right;
    // Groups send rows through their headers; dissolve shares one seed between threads.
    int32_t others = 0;
    for (int32_t i = 0; i < count && usable; ++i) {
        const sLayerConstants& k = constants[i];
        usable = k.layer && k.layer->GetKind() == kLayerKindPaint && (k.skip || k.mode != kBlendModeDissolve);
        others += i != current && !k.skip;
    }
    usable = usable && others >= mLayerCacheMinimum;
    if (!usable) {
        // Its memory too: the layers may not call for it again.
        DropLayerCache(true);
        return nullptr;
    }
    std::vector<sLayerKey> keys(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        if (i != current)
            keys[size_t(i)] = sLayerCache::KeyOf(constants[i]);
    sLayerCache* cache = mLayerCache.get();
    if (!cache || cache->list != canvas.layers || cache->width != canvas.width ||
        cache->height != canvas.height || cache->count != count || cache->current != current ||
        cache->lighting != region.lighting || cache->keys != keys) {
        if (!cache)
            mLayerCache = std::make_unique<sLayerCache>();
        cache = mLayerCache.get();
        cache->Forget();
        cache->list = canvas.layers;
        cache->width = canvas.width;
        cache->height = canvas.height;
        cache->count = count;
        cache->current = current;
        cache->lighting = region.lighting;
        cache->keys = std::move(keys);
        cache->tilesX = (canvas.width + sLayerCache::kSize - 1) >> sLayerCache::kShift;
        cache->tilesY = (canvas.height + sLayerCache::kSize - 1) >> sLayerCache::kShift;
        cache->tiles.clear();
        cache->tiles.resize(size_t(cache->tilesX) * size_t(cache->tilesY));
        cache->aboveMax = true;
        for (int32_t i = current + 1; i < count; ++i)
            if (!constants[i].skip && (constants[i].a != 0 || constants[i].combineMode != 0))
                cache->aboveMax = false;
    }

    const int32_t tx0 = left >> sLayerCache::kShift, tx1 = right >> sLayerCache::kShift;
    const int32_t ty0 = top >> sLayerCache::kShift, ty1 = bottom >> sLayerCache::kShift;
    if (size_t(tx1 - tx0 + 1) * size_t(ty1 - ty0 + 1) > sLayerCache::kMaxTiles) {
        DropLayerCache();
        return nullptr;
    }
    std::vector<int32_t> missing;
    for (int32_t ty = ty0; ty <= ty1; ++ty)
        for (int32_t tx = tx0; tx <= tx1; ++tx)
            if (!cache->tiles[size_t(ty) * size_t(cache->tilesX) + size_t(tx)])
                missing.push_back(ty * cache->tilesX + tx);
    if (cache->made + missing.size() > sLayerCache::kMaxTiles) {
        // Too much kept: start again with the tiles this render needs.
        for (auto& tile : cache->tiles)
            if (tile)
                cache->spare.push_back(std::move(tile));
        cache->made = 0;
        missing.clear();
        for (int32_t ty = ty0; ty <= ty1; ++ty)
            for (int32_t tx = tx0; tx <= tx1; ++tx)
                missing.push_back(ty * cache->tilesX + tx);
    }
    for (int32_t slot : missing)
        if (!cache->Take(size_t(slot))) {
            DropLayerCache(true);
            return nullptr;
        }

    // Each missing tile gets the layers below the current one, laid from nothing as a
    // render lays them.
    const int32_t width = canvas.width, height = canvas.height;
    const bool lighting = region.lighting != 0;
    // Laid from nothing, as a full lay is, the colours pass over what a layer above covers.
    const bool skipBelow = CanSkipCovered(region, constants, 0, current);
    const bool skipAbove = CanSkipCovered(region, constants, current + 1, count);
    // A cover mark is one more than its layer's index, in a byte.
    const bool marksFit = count <= 254;
    // The layers below may pass over what any other layer covers.
    const bool skipUnder = skipBelow || (marksFit && CanSkipCovered(region, constants, 0, count));
    // The missing tiles in runs along their tile row, each laid a row of the run at a
    // time: a layer's cells are walked once for the run rather than once a tile. Runs
    // are short enough to spread over the pool.
    struct sRun
    {
        int32_t ty, tx0, tx1;
    };
    constexpr int32_t kRunTiles = 8;
    std::vector<sRun> runs;
    for (int32_t slot : missing) {
        const int32_t ty = slot / cache->tilesX, tx = slot % cache->tilesX;
        if (!runs.empty() && runs.back().ty == ty && runs.back().tx1 == tx - 1 &&
            runs.back().tx1 - runs.back().tx0 + 1 < kRunTiles)
            runs.back().tx1 = tx;
        else
            runs.push_back(sRun{ty, tx, tx});
    }
    auto makeTiles = [&](int32_t begin, int32_t end) {
        std::vector<CPixel> colour(static_cast<size_t>(width));
        std::vector<uint32_t> shine(static_cast<size_t>(width));
        std::vector<int32_t> heights(static_cast<size_t>(width)), grains(static_cast<size_t>(width));
        std::vector<uint8_t> cover(static_cast<size_t>(width)), marks(static_cast<size_t>(width)),
            covered(static_cast<size_t>(width));
        for (int32_t m = begin; m < end; ++m) {
            const sRun run = runs[size_t(m)];
            const int32_t x0 = run.tx0 << sLayerCache::kShift;
            const int32_t y0 = run.ty << sLayerCache::kShift;
            const int32_t x1 = std::min((run.tx1 + 1) << sLayerCache::kShift, width) - 1;
            const int32_t y1 = std::min(y0 + sLayerCache::kSize, height) - 1;
            // The colour rows of the run's columns cleared, as work laying row y into them.
            auto clearedColourRow = [&](int32_t y) {
                std::fill(colour.begin() + x0, colour.begin() + x1 + 1, CPixel(0u));
                std::fill(shine.begin() + x0, shine.begin() + x1 + 1, 0u);
                sRowWork work;
                work.y = y;
                work.colourRow = true;
                work.target = colour.data();
                work.shine = shine.data();
                work.x0 = x0;
                work.x1 = x1;
                return work;
            };
            // Row y of a row buffer (indexed by canvas column) into each tile of the run.
            auto store = [&](int32_t y, const auto* from, auto member) {
                const int32_t at = (y - y0) * sLayerCache::kSize;
                for (int32_t tx = run.tx0; tx <= run.tx1; ++tx) {
                    sLayerCache::sTile& tile =
                        *cache->tiles[size_t(run.ty) * size_t(cache->tilesX) + size_t(tx)];
                    const int32_t tileX = tx << sLayerCache::kShift;
                    const int32_t n = std::min(tileX + sLayerCache::kSize, width) - tileX;
                    std::copy_n(from + tileX, n, (tile.*member) + at);
                }
            };
            using sTile = sLayerCache::sTile;
            for (int32_t y = y0; y <= y1; ++y) {
                // A lone tile (a stroke's on its way) fetches the layers' cells of its next
                // row while this one is laid; a long run's rows are walked far enough apart.
                if (y < y1 && run.tx0 == run.tx1)
                    for (int32_t i = 0; i < count; ++i) {
                        if (i == current || !constants[i].paint || constants[i].skip)
                            continue;
                        CPaintCellNav nav(constants[i].paint->GetCellMap());
                        nav.MoveTo(x0, y + 1);
                        nav.ReadSpans(x1 - x0 + 1, [](const CPaintCell* span, int32_t, int32_t n) {
                            const char* cells = reinterpret_cast<const char*>(span);
                            if (cells)
                                for (int32_t b = 0; b < n * int32_t(sizeof(CPaintCell)); b += 64)
                                    __builtin_prefetch(cells + b);
                        });
                    }
                // The layers above, laid from nothing. Their marks: a column is covered where
                // any of them covers, and the layers under the topmost cover pass over it.
                sRowWork above = clearedColourRow(y);
                if (marksFit) {
                    MarkCovered(constants, current, count, y, x0, x1, marks.data());
                    if (skipAbove)
                        above.cover = marks.data();
                }
                LayLayers(region, constants, current + 1, count, above);
                store(y, colour.data(), &sTile::aboveColour);
                store(y, shine.data(), &sTile::aboveShine);
                if (marksFit) {
                    for (int32_t x = x0; x <= x1; ++x)
                        covered[size_t(x)] = uint8_t(marks[size_t(x)] != 0);
                } else {
                    std::fill(covered.begin() + x0, covered.begin() + x1 + 1, uint8_t(0));
                    for (int32_t i = current + 1; i < count; ++i) {
                        if (!sLayerCache::Covers(constants[i]))
                            continue;
                        CPaintCellNav nav(constants[i].paint->GetCellMap());
                        nav.MoveTo(x0, y);
                        nav.ReadSpans(x1 - x0 + 1, [&](const CPaintCell* span, int32_t from, int32_t length) {
                            if (span)
                                for (int32_t j = 0; j < length; ++j)
                                    covered[size_t(x0 + from + j)] |=
                                        uint8_t(span[j].colour.GetAlpha() == 255);
                        });
                    }
                }
                store(y, covered.data(), &sTile::covered);
                if (lighting && cache->aboveMax) {
                    // The larger of all the heights above: from the least height it is their maximum.
                    std::fill(heights.begin() + x0, heights.begin() + x1 + 1, INT32_MIN);
                    sRowWork aboveHeights;
                    aboveHeights.y = y - 1;
                    aboveHeights.height = heights.data();
                    aboveHeights.grain = grains.data();
                    aboveHeights.hx0 = x0;
                    aboveHeights.hx1 = x1;
                    LayLayers(region, constants, current + 1, count, aboveHeights);
                    store(y, heights.data(), &sTile::aboveHeight);
                }

                // The layers below. A stroke's render takes a covered column's colour and
                // shine from the state above, so the layers below pass over it too.
                sRowWork work = clearedColourRow(y);
                if (skipUnder) {
                    MarkCovered(constants, 0, current, y, x0, x1, cover.data());
                    // Every mark above the current layer is larger than every mark below it.
                    if (marksFit)
                        for (int32_t x = x0; x <= x1; ++x)
                            cover[size_t(x)] = std::max(cover[size_t(x)], marks[size_t(x)]);
                    work.cover = cover.data();
                }
                LayLayers(region, constants, 0, current, work);
                store(y, colour.data(), &sTile::colour);
                store(y, shine.data(), &sTile::shine);
                if (!lighting)
                    continue;
                std::fill(heights.begin() + x0, heights.begin() + x1 + 1, 0);
                std::fill(grains.begin() + x0, grains.begin() + x1 + 1, 0);
                sRowWork below;
                below.y = y - 1;
                below.height = heights.data();
                below.grain = grains.data();
                below.hx0 = x0;
                below.hx1 = x1;
                LayLayers(region, constants, 0, current, below);
                store(y, heights.data(), &sTile::height);
                store(y, grains.data(), &sTile::grain);
            }
        }
    };
    ParallelRows(int32_t(runs.size()), makeTiles, 1);
    return cache;
}

error CVL3Renderer::RenderRows(const sRegion& region, sRowBuffers& rows, int32_t rowBegin, int32_t rowEnd,
                               const sLayerConstants* constants, CPaintCell* sample)
{
    const sRenderCanvas& canvas = *region.canvas;
    const int32_t hx0 = region.heightLeft, hx1 = region.heightRight;
    const int32_t lastCanvasRow = region.height - 1;
    const bool lighting = region.lighting != 0;
    int32_t layerBegin = 0, layerEnd = region.count;
    if (region.layer >= 0) {
        layerBegin = std::min(region.layer, region.count);
        layerEnd = std::min(region.layer + 1, region.count);
    }
    // The layers below the current one come from the cache.
    const sLayerCache* cache = region.cache;
    if (cache)
        layerBegin = region.current;

    for (int32_t y = std::max(rowBegin - 2, -1); y < rowEnd; ++y) {
        sRowWork work;
        work.y = y;
        work.groups = rows.groups;
        work.movedRows = rows.movedRows;
        work.colourRow = y >= rowBegin;
        if (work.colourRow && region.Columns(y, work.x0, work.x1)) {
            work.target = region.Row(y);
            work.shine = rows.shine;
            if (cache) {
                cache->Read(y, work.x0, work.x1, work.target, work.shine, nullptr, nullptr);
            } else {
                std::fill(work.target + work.x0, work.target + work.x1 + 1, CPixel(0u));
                std::fill(rows.shine + work.x0, rows.shine + work.x1 + 1, 0u);
                if (rows.cover) {
                    MarkCovered(constants, layerBegin, layerEnd, y, work.x0, work.x1, rows.cover);
                    work.cover = rows.cover;
                }
            }
        }
        if (lighting && y < lastCanvasRow && hx0 <= hx1) {
            work.height = rows.Height(y + 1);
            work.grain = rows.Grain(y + 1);
            work.hx0 = hx0;
            work.hx1 = hx1;
            if (cache) {
                cache->Read(y + 1, hx0, hx1, nullptr, nullptr, work.height, work.grain);
            } else {
                std::fill(work.height + hx0, work.height + hx1 + 1, 0);
                std::fill(work.grain + hx0, work.grain + hx1 + 1, 0);
            }
        }
        if (cache)
            LayAbove(region, constants, *cache, rows, work);
        else
            LayLayers(region, constants, layerBegin, layerEnd, work);

        const int32_t x0 = work.x0, x1 = work.x1;
        if (!work.colourRow || x0 > x1)
            continue;
        CPixel* row = region.Row(y);
        if (region.layer == -1) {
            const int32_t cx = canvas.width / 2, cy = canvas.height / 2;
            for (int32_t x = x0; x <= x1; ++x) {
                const uint32_t alpha = row[x].GetAlpha();
                if (alpha == 255)
                    continue;
                const CPixel check(((x + cx) ^ (y + cy)) & 8 ? 0xFFF0F0F0u : 0xFFE0E0E0u);
                if (alpha == 0)
                    row[x] = check;
                else
                    MixPixelBySourceAlpha(row[x], check, row[x]);
            }
        }
        if (lighting) {
            LightRow(region, rows, y, row, x0, x1);
        } else if (sample) {
            sample->colour = row[x0];
            sample->finish = uint8_t(rows.shine[x0] & 0xFF);
        }
    }
    return kNoErr;
}

void CVL3Renderer::LayAbove(const sRegion& region, const sLayerConstants* constants, const sLayerCache& cache,
                            const sRowBuffers& rows, sRowWork& work)
{
    const int32_t current = region.current, count = region.count;
    LayLayers(region, constants, current, current + 1, work);
    if (current + 1 >= count)
        return;
    if (work.target) {
        // Covered pixels take the kept colour and shine; runs of the others get the layers.
        CPixel* colour = rows.aboveColour;
        cache.ReadAbove(work.y, work.x0, work.x1, colour, rows.aboveShine, rows.covered, nullptr);
        for (int32_t x = work.x0; x <= work.x1;) {
            if (rows.covered[x]) {
                work.target[x] = colour[x];
                work.shine[x] = rows.aboveShine[x];
                ++x;
                continue;
            }
            int32_t end = x + 1;
            while (end <= work.x1 && !rows.covered[end])
                ++end;
            sRowWork run;
            run.y = work.y;
            run.colourRow = true;
            run.target = work.target;
            run.shine = work.shine;
            run.x0 = x;
            run.x1 = end - 1;
            LayLayers(region, constants, current + 1, count, run);
            x = end;
        }
    }
    if (work.height) {
        if (cache.aboveMax) {
            int32_t* above = rows.aboveHeight;
            cache.ReadAbove(work.y + 1, work.hx0, work.hx1, nullptr, nullptr, nullptr, above);
            for (int32_t x = work.hx0; x <= work.hx1; ++x)
                work.height[x] = std::max(work.height[x], above[x]);
        } else {
            sRowWork heights;
            heights.y = work.y;
            heights.height = work.height;
            heights.grain = work.grain;
            heights.hx0 = work.hx0;
            heights.hx1 = work.hx1;
            LayLayers(region, constants, current + 1, count, heights);
        }
    }
}

void CVL3Renderer::LayLayers(const sRegion& region, const sLayerConstants* constants, int32_t layerBegin,
                             int32_t layerEnd, sRowWork& work)
{
    const sRenderCanvas& canvas = *region.canvas;
    const int32_t y = work.y;
    const bool colourRow = work.colourRow;
    const int32_t x0 = work.x0, x1 = work.x1;
    const int32_t hx0 = work.hx0, hx1 = work.hx1;
    const bool heightsRow = work.height != nullptr;
    int32_t* height = work.height;
    int32_t* grainRow = work.grain;
    uint32_t* shineRow = work.shine;
    const uint8_t* maskRow = region.MaskRow(y);
    const uint8_t* maskNext = region.MaskRow(y + 1);
    CPixel* target = work.target;

    for (int32_t i = layerBegin; i < layerEnd; ++i) {
        const sLayerConstants& k = constants[i];
        if (!k.layer || k.skip)
            continue;
        const int32_t kind = k.layer->GetKind();
        if (kind == kLayerKindGroupEnd) {
            CLayerBase* header = canvas.layers->GetLayerAt(k.info.groupIndex);
            if (!header ||
                (header->GetKind() != kLayerKindGroupOpen && header->GetKind() != kLayerKindGroupClosed))
                continue;
            if (header->GetBlendMode() == kBlendModePassThrough)
                continue;
            CPixel* groupRow = header->GetGroupRow();
            // A group row shorter than the canvas cannot take the group's layers.
            if (!groupRow || header->GetWidth() < region.width)
                continue;
            if (work.groups) {
                groupRow = work.groups->Row(k.info.groupIndex);
                work.groups->targets[size_t(k.info.groupIndex)] = target;
            } else {
                header->SetGroupTarget(target);
            }
            if (target) {
                target = groupRow;
                std::fill(target + x0, target + x1 + 1, CPixel(0u));
            }
            continue;
        }
        if (kind == kLayerKindGroupOpen || kind == kLayerKindGroupClosed) {
            if (k.mode == kBlendModePassThrough)
                continue;
            CPixel* saved;
            CPixel* groupRow = k.layer->GetGroupRow();
            if (work.groups) {
                saved = work.groups->targets[size_t(i)];
                work.groups->targets[size_t(i)] = nullptr;
                if (groupRow)
                    groupRow = work.groups->Row(i);
            } else {
                saved = k.layer->GetGroupTarget();
                k.layer->SetGroupTarget(nullptr);
            }
            if (!colourRow || !saved || !groupRow || target != groupRow)
                continue;
            for (int32_t x = x0; x <= x1; ++x) {
                const CPixel p = ScalePixelAlpha(groupRow[x], uint32_t(k.o));
                if (p.GetAlpha() == 0)
                    continue;
                if (k.mode == kBlendModeDissolve)
                    gBlendDissolveSeed = DissolveSeed(x, y, k.layer->GetWidth(), 0);
                if (k.forced)
                    saved[x] = p;
                else
                    k.kernel(saved[x], saved[x], p, gGammaTable);
            }
            target = saved;
            continue;
        }
        if (kind != kLayerKindPaint || !k.paint)
            continue;

        CPaintCellMap* cells = k.paint->GetCellMap();
        // The layer's cells along a row: its own, or those a previewed transform gives it.
        auto readSpans = [&](int32_t x, int32_t row, int32_t n, auto&& read) {
            if (k.moved && region.moved) {
                ReadMovedSpans(*cells, *region.moved, x, row, n,
                               work.movedRows ? &work.movedRows->rows[size_t(i)] : nullptr, read);
                return;
            }
            CPaintCellNav nav(cells);
            nav.MoveTo(x, row);
            nav.ReadSpans(n, read);
        };
        const bool floating = region.mask && i == region.current;
        CPaintCellNav floatNav(region.floating->GetCellMap());
        CPaintCell mixedCell;
        // The layer's cell mixed toward the held-back cell where the mask is partial,
        // as merging the held-back paint mixes it. Without a held tile nothing is held
        // back there: the layer's cell is the painting.
        auto cellAt = [&](const CPaintCell* cell, const uint8_t* mask, int32_t x, int32_t row) {
            if (!floating || !mask || x >= region.maskWidth)
                return cell;
            const int32_t m = mask[x];
            if (m == 0 || m == 255)
                return cell;
            const CPaintCell* other = floatNav.MoveToCached(x, row);
            if (!other)
                return cell;
            mixedCell = cell ? *cell : CPaintCell{};
            MixPaintCell(mixedCell, *other, m);
            return static_cast<const CPaintCell*>(&mixedCell);
        };

        if (heightsRow) {
            const int32_t row = y + 1;
            if (k.a != 0)
                GrainRow(k, row, grainRow, hx0, hx1);
            // The combine is chosen once per layer row, so that the loops inline it.
            WithCombine(k.combineMode, [&](auto mode) {
                constexpr int32_t kMode = decltype(mode)::value;
                // Without paper an absent tile leaves the heights as they are under
                // the mix and sum combines (weight 0).
                const bool skipAbsent = !floating && k.a == 0 && kMode != 0;
                readSpans(hx0, row, hx1 - hx0 + 1, [&](const CPaintCell* span, int32_t at, int32_t n) {
                    if (!span && skipAbsent)
                        return;
                    if (!floating) {
                        CombineHeights<kMode>(span, n, height + hx0 + at, k);
                        return;
                    }
                    for (int32_t j = 0; j < n; ++j) {
                        const int32_t x = hx0 + at + j;
                        CombineCellHeight<kMode>(cellAt(span ? span + j : nullptr, maskNext, x, row),
                                                 height[x], k);
                    }
                });
            });
        }

        if (target) {
            const bool dissolve = k.mode == kBlendModeDissolve;
            const int32_t layerWidth = k.layer->GetWidth();
            const uint32_t paperAlpha = k.paper.GetAlpha();
            const bool inlineLay = k.forced || k.mode < 1 || k.mode > 25;
            // The cover marks hold only while the row's target is the canvas row.
            const uint8_t* cover = target == work.target ? work.cover : nullptr;
            const uint32_t own = uint32_t(i + 1);
            readSpans(x0, y, x1 - x0 + 1, [&](const CPaintCell* span, int32_t at, int32_t n) {
                // An absent tile on clear paper lays nothing and moves no shine.
                if (!span && paperAlpha == 0 && !floating)
                    return;
                if (!floating && !dissolve) {
                    CPixel* t = target + x0 + at;
                    uint32_t* sh = shineRow + x0 + at;
                    if (cover) {
                        const uint8_t* c = cover + x0 + at;
                        if (inlineLay)
                            LayCells<true, true>(span, n, t, sh, k, k.kernel, c, own);
                        else
                            LayCells<false, true>(span, n, t, sh, k, k.kernel, c, own);
                    } else if (inlineLay) {
                        LayCells<true, false>(span, n, t, sh, k, k.kernel, nullptr, 0);
                    } else {
                        LayCells<false, false>(span, n, t, sh, k, k.kernel, nullptr, 0);
                    }
                    return;
                }
                for (int32_t j = 0; j < n; ++j) {
                    const int32_t x = x0 + at + j;
                    const CPaintCell* cell = cellAt(span ? span + j : nullptr, maskRow, x, y);
                    const CPixel p = CellOverPaper(cell, shineRow[x], k);
                    if (p.GetAlpha() == 0)
                        continue;
                    if (dissolve)
                        gBlendDissolveSeed = DissolveSeed(x, y, layerWidth, 0);
                    if (k.forced)
                        target[x] = p;
                    else
                        k.kernel(target[x], target[x], p, gGammaTable);
                }
            });
        }
    }
}

bool CVL3Renderer::CanSkipCovered(const sRegion& region, const sLayerConstants* constants, int32_t begin,
                                  int32_t end)
{
    if (region.mask || end - begin < 2 || end > 254)
        return false;
    bool covers = false;
    int32_t drawn = 0;
    for (int32_t i = begin; i < end; ++i) {
        const sLayerConstants& k = constants[i];
        if (!k.layer || k.skip)
            continue;
        if (k.layer->GetKind() != kLayerKindPaint || !k.paint || k.forced)
            return false;
        covers = covers || (drawn > 0 && sLayerCache::Covers(k));
        ++drawn;
    }
    return covers;
}

void CVL3Renderer::MarkCovered(const sLayerConstants* constants, int32_t begin, int32_t end, int32_t y,
                               int32_t x0, int32_t x1, uint8_t* cover)
{
    std::fill(cover + x0, cover + x1 + 1, uint8_t(0));
    // Bottom to top, so that the topmost cover's mark stays.
    for (int32_t i = begin + 1; i < end; ++i) {
        const sLayerConstants& k = constants[i];
        if (!sLayerCache::Covers(k))
            continue;
        const uint8_t mark = uint8_t(i + 1);
        CPaintCellNav nav(k.paint->GetCellMap());
        nav.MoveTo(x0, y);
        nav.ReadSpans(x1 - x0 + 1, [&](const CPaintCell* span, int32_t at, int32_t n) {
            if (!span)
                return;
            uint32_t words[kWordChunk];
            for (int32_t start = 0; start < n; start += kWordChunk) {
                const int32_t m = std::min(n - start, kWordChunk);
                CellWords(span + start, m, words);
                MarkOpaqueWords(words, m, mark, cover + x0 + at + start);
            }
        });
    }
}

// Moves the grain heights x0..x1 of a row toward the layer's grain, sampled
// at its step.
void CVL3Renderer::GrainRow(const sLayerConstants& k, int32_t row, int32_t* grain, int32_t x0, int32_t x1)
{
    const int64_t spanX = int64_t(k.grainWidth) << 16;
    const int64_t py = (int64_t(k.step) * row) % (int64_t(k.grainHeight) << 16);
    const int32_t gy = int32_t(py >> 16), fy = int32_t(py >> 8) & 0xFF;
    const uint8_t* row0 = k.grain + ptrdiff_t(gy) * k.grainStride;
    const uint8_t* row1 = k.grain + ptrdiff_t(gy + 1 < k.grainHeight ? gy + 1 : 0) * k.grainStride;
    int64_t px = (int64_t(k.step) * x0) % spanX;
    const int32_t offset = k.gd < 0 ? 255 : 0;
    const int64_t kg = k.kg, gd = k.gd;
    if (k.step == 0x10000) {
        // Whole texels (no horizontal fraction): a chunk of the row's texels is one
        // period of the grain mixed from its rows, then repeated, so that a narrow
        // grain costs no more calls than a wide one.
        int32_t texels[kGrainChunk];
        int32_t gx = int32_t(px >> 16);
        for (int32_t x = x0; x <= x1;) {
            const int32_t n = std::min(x1 - x + 1, kGrainChunk);
            const int32_t period = std::min(n, k.grainWidth);
            for (int32_t j = 0; j < period;) {
                const int32_t m = std::min(period - j, k.grainWidth - gx);
                MixTexels(row0 + gx, row1 + gx, fy, offset, texels + j, m);
                j += m;
                gx = gx + m == k.grainWidth ? 0 : gx + m;
            }
            for (int32_t done = period; done < n;) {
                const int32_t m = std::min(done, n - done);
                std::memcpy(texels + done, texels, size_t(m) * sizeof(int32_t));
                done += m;
            }
            // The next chunk starts where this one's texels end.
            gx = int32_t((int64_t(gx) + (n - period)) % k.grainWidth);
            MoveGrain(texels, kg, gd, grain + x, n);
            x += n;
        }
        return;
    }
    for (int32_t x = x0; x <= x1; ++x) {
        const int32_t v = SampleGrain(row0, row1, fy, px, k.grainWidth) - offset;
        px += k.step;
        while (px >= spanX)
            px -= spanX;
        grain[x] += int32_t((kg * (gd * v - grain[x] + 1)) >> 8);
    }
}

void CVL3Renderer::LightRow(const sRegion& region, const sRowBuffers& rows, int32_t y, CPixel* target,
                            int32_t x0, int32_t x1) const
{
    const int32_t* h = rows.Height(y);
    const int32_t* g = rows.Grain(y);
    const int32_t* hUp = y > 0 ? rows.Height(y - 1) : h;
    const int32_t* gUp = y > 0 ? rows.Grain(y - 1) : g;
    const bool below = y < region.height - 1;
    const int32_t* hDown = below ? rows.Height(y + 1) : h;
    const int32_t* gDown = below ? rows.Grain(y + 1) : g;
    const int32_t last = region.width - 1;
    int32_t gx[kLightChunk], gy[kLightChunk], shine[kLightChunk];
    for (int32_t start = x0; start <= x1; start += kLightChunk) {
        const int32_t n = std::min(x1 - start + 1, kLightChunk);
        // The slopes across each pixel; the row's ends take their own height for
        // the missing neighbour.
        for (int32_t i = 0; i < n; ++i) {
            const int32_t x = start + i;
            gy[i] = hUp[x] - hDown[x] + gUp[x] - gDown[x];
            shine[i] = int32_t(rows.shine[x] >> 16);
        }
        const int32_t inner0 = std::max(start, 1), inner1 = std::min(start + n, last);
        for (int32_t x = inner0; x < inner1; ++x)
            gx[x - start] = h[x - 1] - h[x + 1] + g[x - 1] - g[x + 1];
        for (int32_t x : {start, start + n - 1})
            if (x < inner0 || x >= inner1) {
                const int32_t xl = x > 0 ? x - 1 : 0;
                const int32_t xr = x < last ? x + 1 : last;
                gx[x - start] = h[xl] - h[xr] + g[xl] - g[xr];
            }
        LightPixels(gx, gy, shine, target + start, n);
    }
}

CPaintCell CVL3Renderer::SampleCanvasPoint(CImage* image, const sRenderCanvas& canvas, fCRPoint point,
                                           int32_t currentOnly, int32_t lit)
{
    CPaintCell result{};
    if (!image || image->GetDepth() != 32 || !canvas.layers || canvas.width <= 0 || canvas.height <= 0)
        return result;
    const int32_t width = std::min(canvas.width, image->GetWidth());
    const int32_t height = std::min(canvas.height, image->GetHeight());
    if (width <= 0 || height <= 0)
        return result;
    const int32_t px = std::clamp(RoundHalfAway(point.x), 0, width - 1);
    const int32_t py = std::clamp(RoundHalfAway(point.y), 0, height - 1);
    void* base = nullptr;
    if (image->Lock(&base) != kNoErr || !base)
        return result;
    CPixel* pixels = static_cast<CPixel*>(base);
    const int32_t stride = image->GetRowBytes() / 4;
    const fCRect block(std::max(px - 3, 0), std::max(py - 3, 0), std::min(px + 4, width),
                       std::min(py + 4, height));
    CPixel saved[7 * 7];
    for (int32_t y = block.top; y < block.bottom; ++y)
        for (int32_t x = block.left; x < block.right; ++x)
            saved[(y - block.top) * 7 + x - block.left] = pixels[ptrdiff_t(y) * stride + x];

    const uint32_t lighting = mLighting;
    mLighting = lit ? 1 : 0;
    mKeepLayerCache = 1;
    // The sample renders its own small dirty region; the canvas's stays as it is.
    sRenderCanvas local = canvas;
    local.onlyCurrentChanged = 0;
    int32_t spanMin[7], spanMax[7];
    const int32_t current = canvas.layers->GetCurrentLayerIndex();
    if (lit || !currentOnly) {
        const fCRect area = lit ? block : fCRect(px, py, px + 1, py + 1);
        local.firstRow = area.top;
        local.lastRow = area.bottom - 1;
        local.firstColumn = area.left;
        local.lastColumn = area.right - 1;
        for (int32_t i = 0; i < area.bottom - area.top; ++i) {
            spanMin[i] = area.left;
            spanMax[i] = area.right - 1;
        }
        local.spanMin = spanMin;
        local.spanMax = spanMax;
        local.spanRow0 = area.top;
        if (lit) {
            if (RenderRegion(image, local, 0, currentOnly && current >= 0 ? current : -2, nullptr) == kNoErr)
                result.colour = pixels[ptrdiff_t(py) * stride + px];
        } else {
            CPaintCell sample{};
            if (RenderRegion(image, local, 0, -2, &sample) == kNoErr)
                result = sample;
        }
    } else if (CLayerBase* layer = canvas.layers->GetLayerAt(current);
               layer && layer->GetKind() == kLayerKindPaint) {
        CPaintCellNav nav(static_cast<CLayer*>(layer)->GetCellMap());
        if (nav.MoveTo(px, py) == kNoErr)
            if (const CPaintCell* cell = nav.GetCell())
                result = *cell;
    }

    for (int32_t y = block.top; y < block.bottom; ++y)
        for (int32_t x = block.left; x < block.right; ++x)
            pixels[ptrdiff_t(y) * stride + x] = saved[(y - block.top) * 7 + x - block.left];
    mLighting = lighting;
    mKeepLayerCache = 0;
    image->Unlock();
    return result;
}

// ---- single pixels of the whole render ----

// What RenderPlaces makes: the crossings of columns and rows (xs null), or a list.
struct CVL3Renderer::sPlaces
{
    CPixel* out = nullptr;
    int32_t stride = 0;
    const int32_t* columns = nullptr;
    int32_t columnCount = 0;
    const int32_t* rows = nullptr;
    int32_t rowCount = 0;
    const int32_t* xs = nullptr;
    const int32_t* ys = nullptr;
};

error CVL3Renderer::RenderSamples(CPixel* out, int32_t stride, const sRenderCanvas& canvas, int32_t layer,
                                  const int32_t* columns, int32_t columnCount, const int32_t* rows,
                                  int32_t rowCount)
{
    // Anything may have changed since the last render unless a stroke says otherwise.
    if (!canvas.onlyCurrentChanged && !mKeepLayerCache)
        DropLayerCache();
    if (mSuspended)
        return kNoErr;
    if (!out || !columns || !rows || columnCount < 0 || rowCount < 0 || stride < columnCount ||
        !canvas.layers || canvas.width <= 0 || canvas.height <= 0)
        return kErrBadParam;
    for (int32_t i = 0; i < columnCount; ++i)
        if (columns[i] < 0 || columns[i] >= canvas.width)
            return kErrBadParam;
    for (int32_t j = 0; j < rowCount; ++j)
        if (rows[j] < 0 || rows[j] >= canvas.height)
            return kErrBadParam;
    if (columnCount == 0 || rowCount == 0)
        return kNoErr;
    sPlaces places;
    places.out = out;
    places.stride = stride;
    places.columns = columns;
    places.columnCount = columnCount;
    places.rows = rows;
    places.rowCount = rowCount;
    return RenderPlaces(places, canvas, layer);
}

error CVL3Renderer::RenderPoints(CPixel* out, const sRenderCanvas& canvas, int32_t layer, const int32_t* xs,
                                 const int32_t* ys, int32_t count)
{
    if (!canvas.onlyCurrentChanged && !mKeepLayerCache)
        DropLayerCache();
    if (mSuspended)
        return kNoErr;
    if (!out || !xs || !ys || count < 0 || !canvas.layers || canvas.width <= 0 || canvas.height <= 0)
        return kErrBadParam;
    if (count == 0)
        return kNoErr;
    sPlaces places;
    places.out = out;
    places.rowCount = count;
    places.xs = xs;
    places.ys = ys;
    return RenderPlaces(places, canvas, layer);
}

error CVL3Renderer::RenderPlaces(const sPlaces& places, const sRenderCanvas& canvas, int32_t layer)
{
    const int32_t rowCount = places.rowCount;
    sRegion region;
    region.canvas = &canvas;
    region.width = canvas.width;
    region.height = canvas.height;
    region.whole = 1;
    region.layer = layer;
    region.lighting = int32_t(mLighting);
    region.current = canvas.layers->GetCurrentLayerIndex();
    region.count = canvas.layers->GetLayerCount();
    region.floating = canvas.layers->GetFloatingLayer();
    if (!region.floating)
        return kErrOutOfMemory;
    if (canvas.moved)
        region.moved.emplace(canvas.moved->transform,
                             fCRPoint(float(canvas.width) * 0.5f, float(canvas.height) * 0.5f));
    if (canvas.floatingMask && canvas.maskImage) {
        void* maskBase = nullptr;
        if (canvas.maskImage->Lock(&maskBase) != kNoErr || !maskBase)
            return kErrOutOfMemory;
        region.mask = static_cast<const uint8_t*>(maskBase);
        region.maskStride = canvas.maskImage->GetRowBytes();
        region.maskWidth = canvas.maskImage->GetWidth();
        region.maskHeight = canvas.maskImage->GetHeight();
    }
    std::vector<sLayerConstants> constants(size_t(std::max(region.count, 0)));
    error result = MakeLayerConstants(canvas, region.count, layer, constants);
    int32_t layerBegin = 0, layerEnd = region.count;
    if (layer >= 0) {
        layerBegin = std::min(layer, region.count);
        layerEnd = std::min(layer + 1, region.count);
    }
    // Dissolve (one shared seed) and group rows (one per header) stay on one thread.
    bool together = false;
    for (int32_t i = 0; i < region.count; ++i) {
        const sLayerConstants& k = constants[size_t(i)];
        if (!k.layer || k.skip)
            continue;
        const int32_t kind = k.layer->GetKind();
        together = together || k.mode == kBlendModeDissolve || kind == kLayerKindGroupEnd ||
                   (kind != kLayerKindPaint && k.mode != kBlendModePassThrough);
    }

    const bool lighting = region.lighting != 0;
    const int32_t width = canvas.width, lastRow = canvas.height - 1;
    // Bands of rows on the worker pool, each with its own rows of heights, grains,
    // shine and colour, as wide as the canvas (the height rows are the renderer's).
    // Each pixel is made as RenderRows makes it: the heights of the row above at its
    // column, of its own row at its column and both neighbours, then its colour with
    // the heights of the row below, then the light.
    const int32_t bandCount =
        together ? 1 : std::clamp(std::min(CWorkerPool::GetThreadCount(), rowCount), 1, 16);
    if (result == kNoErr)
        result = ResizeRows(width, bandCount);
    // The colour rows stay from one call to the next, as the height rows do: a view
    // asks for its samples a band at a time.
    static thread_local std::vector<CPixel> colours;
    if (result == kNoErr && colours.size() < size_t(width) * size_t(bandCount))
        colours.resize(size_t(width) * size_t(bandCount));
    CPixel* const colourRows = colours.data();
    auto renderRows = [&](int32_t j0, int32_t j1, int32_t band) {
        sRowBuffers buffers;
        buffers.heights = mHeightRows.data + ptrdiff_t(band) * 3 * width;
        buffers.grains = mGrainRows.data + ptrdiff_t(band) * 3 * width;
        buffers.shine = mShineRow.data + ptrdiff_t(band) * width;
        buffers.stride = width;
        uint32_t* shine = buffers.shine;
        CPixel* colour = colourRows + ptrdiff_t(band) * width;
        auto layHeights = [&](int32_t row, int32_t x0, int32_t x1, sRowWork& work) {
            if (!lighting || row < 0 || row > lastRow)
                return;
            work.height = buffers.Height(row);
            work.grain = buffers.Grain(row);
            work.hx0 = x0;
            work.hx1 = x1;
            std::fill(work.height + x0, work.height + x1 + 1, 0);
            std::fill(work.grain + x0, work.grain + x1 + 1, 0);
        };
        const bool list = places.xs != nullptr;
        const int32_t columnCount = list ? 1 : places.columnCount;
        for (int32_t j = j0; j < j1; ++j) {
            const int32_t y = list ? places.ys[j] : places.rows[j];
            CPixel* target = list ? places.out + j : places.out + ptrdiff_t(j) * places.stride;
            for (int32_t i = 0; i < columnCount; ++i) {
                const int32_t x = list ? places.xs[j] : places.columns[i];
                if (list && (x < 0 || x >= width || y < 0 || y > lastRow)) {
                    target[i] = CPixel(0u);
                    continue;
                }
                if (lighting) {
                    sRowWork above;
                    above.y = y - 2;
                    layHeights(y - 1, x, x, above);
                    if (above.height)
                        LayLayers(region, constants.data(), layerBegin, layerEnd, above);
                    sRowWork own;
                    own.y = y - 1;
                    layHeights(y, std::max(x - 1, 0), std::min(x + 1, width - 1), own);
                    LayLayers(region, constants.data(), layerBegin, layerEnd, own);
                }
                sRowWork work;
                work.y = y;
                work.colourRow = true;
                work.target = colour;
                work.shine = shine;
                work.x0 = work.x1 = x;
                colour[size_t(x)] = CPixel(0u);
                shine[size_t(x)] = 0;
                layHeights(y + 1, x, x, work);
                LayLayers(region, constants.data(), layerBegin, layerEnd, work);
                CPixel& p = colour[size_t(x)];
                if (layer == -1 && p.GetAlpha() != 255) {
                    const int32_t cx = canvas.width / 2, cy = canvas.height / 2;
                    const CPixel check(((x + cx) ^ (y + cy)) & 8 ? 0xFFF0F0F0u : 0xFFE0E0E0u);
                    if (p.GetAlpha() == 0)
                        p = check;
                    else
                        MixPixelBySourceAlpha(p, check, p);
                }
                if (lighting)
                    LightRow(region, buffers, y, colour, x, x);
                target[i] = p;
            }
        }
    };
    if (result == kNoErr) {
        auto renderBands = [&](int32_t b0, int32_t b1) {
            for (int32_t b = b0; b < b1; ++b)
                renderRows(int32_t(int64_t(rowCount) * b / bandCount),
                           int32_t(int64_t(rowCount) * (b + 1) / bandCount), b);
        };
        if (bandCount == 1)
            renderBands(0, 1);
        else
            ParallelRows(bandCount, renderBands, 1);
    }
    if (canvas.maskImage && region.mask)
        canvas.maskImage->Unlock();
    return result;
}
