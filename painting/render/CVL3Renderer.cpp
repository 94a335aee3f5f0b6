#include "painting/render/CVL3Renderer.h"

#include <algorithm>
#include <cmath>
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

// The cell of the floating paint mixed into the layer's cell c1 by the mask value m.
CPaintCell MixFloatingCell(const CPaintCell& c1, const CPaintCell& c2, int32_t m)
{
    CPaintCell out = c1;
    const int32_t a1 = int32_t(c1.colour.GetAlpha()), a2 = int32_t(c2.colour.GetAlpha());
    CPixel colour;
    LerpPixelFade(colour, CPixel(c1.colour), CPixel(c2.colour), m);
    const int32_t alpha = a1 + ((m * (a2 - a1 + 1)) >> 8);
    out.colour = CPixel((uint32_t(colour) & 0x00FFFFFFu) | (uint32_t(alpha & 0xFF) << 24));
    out.thickness = uint16_t(c1.thickness + ((m * (c2.thickness - c1.thickness + 1)) >> 8));
    out.shine = uint8_t(c1.shine + (((m + 1) * (c2.shine - c1.shine)) >> 8));
    out.finish = uint8_t(c1.finish + (((m + 1) * (c2.finish - c1.finish)) >> 8));
    return out;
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
template <bool Inline>
void LayCells(const CPaintCell* cells, int32_t n, CPixel* target, uint32_t* shine, const sLayerValues values,
              BlendKernel kernel)
{
    // At full opacity an opaque cell covers its paper and what lies below, and
    // lays its own shine and finish: the formulas give exactly these.
    const bool opaqueCovers = Inline && values.o == 256 && cells;
    // On clear paper a clear cell lays nothing and moves no shine.
    const bool clearSkips = values.paper.GetAlpha() == 0 && cells;
    for (int32_t j = 0; j < n; ++j) {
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

template <int32_t Mode>
void CombineHeights(const CPaintCell* cells, int32_t n, int32_t* height, const sLayerValues values)
{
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
inline CPixel LitPixel(CPixel c, int64_t diffuse, int64_t highlight)
{
    const int64_t all = diffuse + highlight, extra = 768 * highlight;
    int64_t r = c.GetRed() * all + extra, g = c.GetGreen() * all + extra, b = c.GetBlue() * all + extra;
    const bool redOver = r > kFull;
    const int64_t redSpill = redOver ? (r - kFull) >> 1 : 0;
    g += redSpill;
    b += redSpill;
    r = redOver ? kFull : r;

    // Green, then blue: half the excess to red, and to the other channel with
    // what red cannot take.
    auto spill = [&r](int64_t& channel, int64_t& other) {
        const bool over = channel > kFull;
        int64_t excess = over ? (channel - kFull) >> 1 : 0;
        r += excess;
        excess += r > kFull ? r - kFull : 0;
        r = r > kFull ? kFull : r;
        other += excess;
        channel = over ? kFull : channel;
    };
    spill(g, b);
    spill(b, g);
    // Green pushed beyond full by blue passes its excess to red.
    const int64_t redWithGreen = r + (g - kFull);
    r = g > kFull ? (redWithGreen < kFull ? redWithGreen : kFull) : r;
    g = g > kFull ? kFull : g;

    const uint32_t lit = (uint32_t(c) & 0xFF000000u) | (uint32_t(r) & 0xFF0000u) |
                         ((uint32_t(g) >> 8) & 0xFF00u) | (uint32_t(b) >> 16);
    return CPixel(c.GetAlpha() == 0 ? 0u : lit);
}

FENNIK_PIXEL_LOOP void LightWithWeights(CPixel* pixels, const int32_t* diffuse, const int32_t* highlight,
                                        int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        pixels[i] = LitPixel(pixels[i], diffuse[i], highlight[i]);
}

// n grain heights moved toward whole texels of two grain rows mixed by fy / 256.
FENNIK_PIXEL_LOOP void GrainTexels(const uint8_t* top, const uint8_t* bottom, int32_t fy, int32_t offset,
                                   int64_t kg, int64_t gd, int32_t* grain, int32_t n)
{
    for (int32_t j = 0; j < n; ++j) {
        const int32_t v = top[j] + (((bottom[j] - top[j]) * fy) >> 8) - offset;
        grain[j] += int32_t((kg * (gd * v - grain[j] + 1)) >> 8);
    }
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

struct CVL3Renderer::sRowBuffers
{
    int32_t* heights = nullptr; // 3 rows
    int32_t* grains = nullptr;  // 3 rows
    uint32_t* shine = nullptr;
    int32_t stride = 0;

    int32_t* Height(int32_t row) const { return heights + ptrdiff_t(row % 3) * stride; }
    int32_t* Grain(int32_t row) const { return grains + ptrdiff_t(row % 3) * stride; }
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

error CVL3Renderer::RenderRegion(CImage* destination, const sRenderCanvas& canvas, int32_t whole,
                                 int32_t layer, CPaintCell* sample)
{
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
    for (int32_t i = 0; i < region.count && result == kNoErr; ++i) {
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
                result = kErrOutOfMemory;
                break;
            }
            k.grain = static_cast<const uint8_t*>(grainBase);
            k.grainStride = grain->GetRowBytes();
            k.grainWidth = grain->GetWidth();
            k.grainHeight = grain->GetHeight();
        }
    }

    if (result == kNoErr && region.first <= region.last) {
        // Rows are cut into bands that run on the worker pool, each band with its
        // own height, grain and shine rows, starting two rows early for its heights,
        // so the pixels are those of one pass. Dissolve (one shared seed), group
        // rows (one per header) and the sample stay on one thread.
        bool bands = sample == nullptr;
        for (int32_t i = 0; i < region.count && bands; ++i) {
            const sLayerConstants& k = constants[size_t(i)];
            if (!k.layer || k.skip)
                continue;
            const int32_t kind = k.layer->GetKind();
            bands = k.mode != kBlendModeDissolve && kind != kLayerKindGroupEnd &&
                    (kind == kLayerKindPaint || k.mode == kBlendModePassThrough);
        }
        const int32_t rowCount = region.last - region.first + 1;
        const int32_t minRows = std::max(kMinBandRows, MinRowsForWidth(right - left + 1));
        int32_t bandCount = 1;
        if (bands)
            bandCount =
                std::clamp(std::min(CWorkerPool::GetThreadCount() * 4, rowCount / minRows), 1, kMaxBands);
        result = ResizeRows(canvas.width, bandCount);
        if (result == kNoErr) {
            const int32_t stride = canvas.width;
            auto renderBands = [&](int32_t b0, int32_t b1) {
                for (int32_t b = b0; b < b1; ++b) {
                    sRowBuffers rows;
                    rows.heights = mHeightRows.data + ptrdiff_t(b) * 3 * stride;
                    rows.grains = mGrainRows.data + ptrdiff_t(b) * 3 * stride;
                    rows.shine = mShineRow.data + ptrdiff_t(b) * stride;
                    rows.stride = stride;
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

    for (int32_t y = std::max(rowBegin - 2, -1); y < rowEnd; ++y) {
        const bool colourRow = y >= rowBegin;
        const uint8_t* maskRow = region.MaskRow(y);
        const uint8_t* maskNext = region.MaskRow(y + 1);
        int32_t x0 = 0, x1 = -1;
        CPixel* target = nullptr;
        if (colourRow && region.Columns(y, x0, x1)) {
            target = region.Row(y);
            std::fill(target + x0, target + x1 + 1, CPixel(0u));
            std::fill(rows.shine + x0, rows.shine + x1 + 1, 0u);
        }
        const bool heightsRow = lighting && y < lastCanvasRow && hx0 <= hx1;
        int32_t* height = nullptr;
        int32_t* grainRow = nullptr;
        if (heightsRow) {
            height = rows.Height(y + 1);
            grainRow = rows.Grain(y + 1);
            std::fill(height + hx0, height + hx1 + 1, 0);
            std::fill(grainRow + hx0, grainRow + hx1 + 1, 0);
        }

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
                header->SetGroupTarget(target);
                if (target) {
                    target = groupRow;
                    std::fill(target + x0, target + x1 + 1, CPixel(0u));
                }
                continue;
            }
            if (kind == kLayerKindGroupOpen || kind == kLayerKindGroupClosed) {
                if (k.mode == kBlendModePassThrough)
                    continue;
                CPixel* saved = k.layer->GetGroupTarget();
                CPixel* groupRow = k.layer->GetGroupRow();
                k.layer->SetGroupTarget(nullptr);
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
            const bool floating = region.mask && i == region.current;
            CPaintCellNav floatNav(region.floating->GetCellMap());
            CPaintCell mixedCell;
            // The layer's cell, mixed with the floating paint where the mask is partial.
            auto cellAt = [&](const CPaintCell* cell, const uint8_t* mask, int32_t x, int32_t row) {
                if (!floating || !mask || x >= region.maskWidth)
                    return cell;
                const int32_t m = mask[x];
                if (m == 0 || m == 255)
                    return cell;
                const CPaintCell* other = floatNav.MoveToCached(x, row);
                if (!cell && !other)
                    return cell;
                static const CPaintCell kEmpty{};
                mixedCell = MixFloatingCell(cell ? *cell : kEmpty, other ? *other : kEmpty, m);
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
                    CPaintCellNav nav(cells);
                    nav.MoveTo(hx0, row);
                    nav.ReadSpans(hx1 - hx0 + 1, [&](const CPaintCell* span, int32_t at, int32_t n) {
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
                CPaintCellNav nav(cells);
                nav.MoveTo(x0, y);
                nav.ReadSpans(x1 - x0 + 1, [&](const CPaintCell* span, int32_t at, int32_t n) {
                    // An absent tile on clear paper lays nothing and moves no shine.
                    if (!span && paperAlpha == 0 && !floating)
                        return;
                    if (!floating && !dissolve) {
                        if (inlineLay)
                            LayCells<true>(span, n, target + x0 + at, rows.shine + x0 + at, k, k.kernel);
                        else
                            LayCells<false>(span, n, target + x0 + at, rows.shine + x0 + at, k, k.kernel);
                        return;
                    }
                    for (int32_t j = 0; j < n; ++j) {
                        const int32_t x = x0 + at + j;
                        const CPaintCell* cell = cellAt(span ? span + j : nullptr, maskRow, x, y);
                        const CPixel p = CellOverPaper(cell, rows.shine[x], k);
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

        if (!colourRow || x0 > x1)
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
        // Whole texels (no horizontal fraction): runs of the grain's rows up to its right edge.
        int32_t gx = int32_t(px >> 16);
        for (int32_t x = x0; x <= x1; gx = 0) {
            const int32_t n = std::min(x1 - x + 1, k.grainWidth - gx);
            GrainTexels(row0 + gx, row1 + gx, fy, offset, kg, gd, grain + x, n);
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
    // The sample renders its own small dirty region; the canvas's stays as it is.
    sRenderCanvas local = canvas;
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
    image->Unlock();
    return result;
}
