#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Fennik/Compositing/PixelCompositing.h"
#include "Fennik/Core/CWorkerPool.h"
#include "Fennik/Core/PixelHelpers.h"
#include "Fennik/Files/fCMemFile.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Images/ImageFiles.h"
#include "painting/cells/CPaintCellNav.h"
#include "painting/layers/CLayer.h"
#include "painting/layers/LayerBlendKernels.h"
#include "painting/render/CVL3Renderer.h"
#include "tests/painting/PaintCellTestSupport.h"

using namespace paintcelltest;

namespace {

// A canvas as the renderer sees it: layers bottom to top, a floating layer, a
// display image, the half-size scratch image and the dirty spans.
struct TestCanvas : CRenderLayerList
{
    int32_t width, height;
    std::vector<std::unique_ptr<CLayerBase>> layers;
    CLayer floating;
    CImage display, aux;
    std::vector<int32_t> spanMin, spanMax;
    sRenderCanvas info;
    int32_t current = 0;

    TestCanvas(int32_t w, int32_t h) : width(w), height(h)
    {
        floating.SetSize(w, h);
        EXPECT_EQ(display.Create(w, h), kNoErr);
        EXPECT_EQ(aux.Create(w / 2 + 1, h / 2 + 1), kNoErr);
        spanMin.assign(size_t(h), 0x7FFFFFFF);
        spanMax.assign(size_t(h), -1);
        info.width = w;
        info.height = h;
        info.spanMin = spanMin.data();
        info.spanMax = spanMax.data();
        info.auxImage = &aux;
        info.layers = this;
    }
    int32_t GetLayerCount() const override { return int32_t(layers.size()); }
    CLayerBase* GetLayerAt(int32_t i) const override
    {
        return i >= 0 && i < GetLayerCount() ? layers[size_t(i)].get() : nullptr;
    }
    int32_t GetCurrentLayerIndex() const override { return current; }
    CLayer* GetFloatingLayer() const override { return const_cast<CLayer*>(&floating); }

    // A paint layer without paper (paper opacity 0) unless paper is set.
    CLayer* AddLayer(bool paper = false)
    {
        auto layer = std::make_unique<CLayer>();
        layer->SetSize(width, height);
        if (!paper)
            layer->SetPaperOpacity(0.0f);
        CLayer* raw = layer.get();
        layers.push_back(std::move(layer));
        return raw;
    }
    void SetDirty(const fCRect& r)
    {
        info.firstRow = r.top;
        info.lastRow = r.bottom - 1;
        info.firstColumn = r.left;
        info.lastColumn = r.right - 1;
        for (int32_t y = r.top; y < r.bottom; ++y) {
            spanMin[size_t(y)] = r.left;
            spanMax[size_t(y)] = r.right - 1;
        }
    }
    CPixel At(int32_t x, int32_t y)
    {
        CImNav nav(&display);
        return nav.Row(y)[x];
    }
    std::vector<uint32_t> Pixels()
    {
        CImNav nav(&display);
        std::vector<uint32_t> out;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                out.push_back(nav.Row(y)[x]);
        return out;
    }
    void FillDisplay(uint32_t value)
    {
        CImNav nav(&display);
        nav.Fill(value);
    }
};

void Fill(CLayer* layer, const CPaintCell& cell, const fCRect* rect = nullptr)
{
    CPaintCellNav nav(layer->GetCellMap(), rect);
    for (int32_t y = 0; y < nav.GetHeight(); ++y) {
        nav.MoveTo(0, y);
        for (int32_t x = 0; x < nav.GetWidth(); ++x)
            nav.SetCell(&cell);
    }
}

// Paint of some relief: random blobs with thickness ramps.
void Paint(CLayer* layer, Random& random)
{
    DenseCells cells = RandomPainting(random, layer->GetWidth(), layer->GetHeight());
    WriteAll(*layer->GetCellMap(), cells);
}

void MakeGrain(CImage8& grain, Random& random, int32_t w, int32_t h)
{
    EXPECT_EQ(grain.Create(w, h), kNoErr);
    CImNav8 nav(&grain);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            nav.Row(y)[x] = uint8_t(random.Next());
}

struct RendererTest : ::testing::Test
{
    CVL3Renderer renderer;
    void SetUp() override
    {
        ResetBlendKernels();
        ASSERT_EQ(renderer.SetupLights(), kNoErr);
    }

    // Every layer of the canvas as the current one, lit and unlit: the span loops give
    // the bytes of the per-cell path that a mask keeping every cell (255) takes.
    void ExpectSpansAsPerCell(TestCanvas& canvas, int32_t layers, uint64_t seed)
    {
        CImage8 mask;
        ASSERT_EQ(mask.Create(canvas.width, canvas.height), kNoErr);
        CImNav8(&mask).Fill(255);
        canvas.info.maskImage = &mask;
        for (int32_t lighting : {1, 0})
            for (int32_t current = 0; current < layers; ++current) {
                renderer.SetLighting(lighting);
                canvas.current = current;
                canvas.info.floatingMask = 0;
                ASSERT_EQ(renderer.RenderRegion(&canvas.display, canvas.info, 1, -1, nullptr), kNoErr);
                const std::vector<uint32_t> spans = canvas.Pixels();
                canvas.info.floatingMask = 1;
                ASSERT_EQ(renderer.RenderRegion(&canvas.display, canvas.info, 1, -1, nullptr), kNoErr);
                ASSERT_EQ(canvas.Pixels(), spans) << "seed " << seed << " layer " << current;
            }
        canvas.info.maskImage = nullptr;
    }
};

} // namespace

TEST(LerpPixelFade, MixesOrFadesTheSideThatHasAlpha)
{
    struct Case
    {
        uint32_t a, b;
        int32_t w;
        uint32_t out;
    } const cases[] = {
        {0xFF000000u, 0xFFFFFFFFu, 128, 0xFF7F7F7Fu}, // both: channel mix
        {0x80102030u, 0x00FFFFFFu, 64, 0x60102030u},  // only a: its alpha × (256 − w) >> 8
        {0x00102030u, 0x80405060u, 64, 0x20405060u},  // only b: its alpha × w >> 8
        {0x00102030u, 0x00405060u, 200, 0x00102030u}, // neither: a
        {0xFF102030u, 0xFF405060u, 256, 0xFF405060u},
    };
    for (const Case& c : cases) {
        CPixel out;
        LerpPixelFade(out, CPixel(c.a), CPixel(c.b), c.w);
        EXPECT_EQ(uint32_t(out), c.out) << std::hex << c.a << " " << c.b << " " << c.w;
    }
}

TEST_F(RendererTest, StandardLightsAndDefaults)
{
    ASSERT_EQ(renderer.GetLights().GetCount(), 2);
    const sLight& one = renderer.GetLights()[0];
    EXPECT_EQ(one.colour, 0xFFFFFFFFu);
    EXPECT_EQ(one.specular, 144u);
    EXPECT_NEAR(one.direction.z, 65.0f / std::sqrt(9225.0f), 1e-6f);
    // The half vector lies between the light and the viewer.
    EXPECT_NEAR(one.half.x * one.half.x + one.half.y * one.half.y + one.half.z * one.half.z, 1.0f, 1e-6f);
    const sLight light;
    EXPECT_EQ(light.colour, 0x80FFFFFFu);
    EXPECT_EQ(light.specular, 128u);
    EXPECT_NEAR(light.direction.x, -1.0f / std::sqrt(3.0f), 1e-6f);
    EXPECT_EQ(renderer.GetLighting(), 1);
    EXPECT_EQ(renderer.IsSuspended(), 0);
    const sLayerTransform t = renderer.GetLayerTransform();
    EXPECT_EQ(t.scale, 1.0f);
    sLayerTransform moved;
    moved.offset = fCRPoint(5.5f, -7.0f);
    moved.flipV = 1;
    moved.rotation = 0.25f;
    renderer.SetLayerTransform(moved);
    EXPECT_EQ(renderer.GetLayerTransform(), moved);
    CVector3 zero;
    zero.Normalise();
    EXPECT_EQ(zero.x, 0.0f);
    const CVector3 flat = NormalFromGradient(0, 0);
    EXPECT_EQ(flat.z, -1.0f);
    const CVector3 slope = NormalFromGradient(112680, 0);
    EXPECT_NEAR(slope.x, std::sqrt(0.5f), 1e-6f);
}

// The flat surface takes 98 % of each channel from the two diffuse terms, the
// highlights add light with the shine, and a highlight beyond full red spills
// into green and blue.
TEST_F(RendererTest, LightPixelOnAFlatSurface)
{
    const CVector3 flat = NormalFromGradient(0, 0);
    struct Case
    {
        uint32_t colour;
        int32_t shine;
        uint32_t lit;
    } const cases[] = {
        {0xFFC8C8C8u, 0, 0xFFC4C4C4u},   {0xFFC8C8C8u, 250, 0xFFCBCBCBu},
        {0x80C8C8C8u, 0, 0x80C4C4C4u}, // alpha kept
        {0x00C8C8C8u, 255, 0x00000000u}, {0xFF000000u, 0, 0xFF000000u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(uint32_t(renderer.LightPixel(flat, CPixel(c.colour), nullptr, c.shine)), c.lit)
            << std::hex << c.colour << " shine " << std::dec << c.shine;
    const CPixel red = renderer.LightPixel(flat, CPixel(0xFFFF0000u), nullptr, 255);
    EXPECT_EQ(red.GetAlpha(), 0xFFu);
    EXPECT_EQ(red.GetRed(), 0xFFu);
    EXPECT_NEAR(int(red.GetGreen()), 0x06, 1);
    EXPECT_NEAR(int(red.GetBlue()), 0x06, 1);
    // Green and blue spill too; a white highlight stays white.
    EXPECT_EQ(uint32_t(renderer.LightPixel(flat, CPixel(0xFFFFFFFFu), nullptr, 255)), 0xFFFFFFFFu);
    const CPixel green = renderer.LightPixel(flat, CPixel(0xFF00FF00u), nullptr, 255);
    EXPECT_EQ(green.GetGreen(), 0xFFu);
    EXPECT_EQ(green.GetRed(), green.GetBlue());
    EXPECT_GT(green.GetRed(), 0x04u);
}

// The row form the renderer lights with gives LightPixel's bytes for the
// normal of each slope: flat, gentle, steep and extreme slopes, every shine.
TEST_F(RendererTest, LightPixelsMatchLightPixel)
{
    Random random(23);
    constexpr int32_t kCount = 3000;
    std::vector<int32_t> gx(kCount), gy(kCount), shine(kCount);
    std::vector<CPixel> pixels(kCount);
    for (int32_t i = 0; i < kCount; ++i) {
        const int32_t scale = 1 << random.Below(31);
        gx[i] = i % 7 == 0 ? 0 : int32_t(random.Next() % uint32_t(scale)) - scale / 2;
        gy[i] = i % 5 == 0 ? 0 : int32_t(random.Next() % uint32_t(scale)) - scale / 2;
        shine[i] = i % 11 == 0 ? 0 : random.Below(256);
        pixels[i] = CPixel(i % 13 == 0 ? random.Next() & 0x00FFFFFFu : random.Next() | 0x01000000u);
    }
    gx[1] = INT32_MAX;
    gy[2] = INT32_MIN;
    std::vector<CPixel> lit = pixels;
    renderer.LightPixels(gx.data(), gy.data(), shine.data(), lit.data(), kCount);
    for (int32_t i = 0; i < kCount; ++i)
        ASSERT_EQ(uint32_t(lit[size_t(i)]),
                  uint32_t(renderer.LightPixel(NormalFromGradient(gx[i], gy[i]), pixels[size_t(i)], nullptr,
                                               shine[i])))
            << i << ": " << gx[i] << "," << gy[i] << " shine " << shine[i];
}

TEST_F(RendererTest, FlatOpaqueLayerRendersAtTheDiffuseLevel)
{
    TestCanvas canvas(40, 30);
    Fill(canvas.AddLayer(), CPaintCell{0xFFC8C8C8u, 300, 0, 0, 0});
    ASSERT_EQ(renderer.RenderRegion(&canvas.display, canvas.info, 1, -1, nullptr), kNoErr);
    for (uint32_t p : canvas.Pixels())
        ASSERT_EQ(p, 0xFFC4C4C4u);
    Fill(canvas.layers[0]->GetKind() == kLayerKindPaint ? static_cast<CLayer*>(canvas.layers[0].get())
                                                        : nullptr,
         CPaintCell{0xFFC8C8C8u, 300, 0, 250, 0});
    ASSERT_EQ(renderer.RenderRegion(&canvas.display, canvas.info, 1, -2, nullptr), kNoErr);
    for (uint32_t p : canvas.Pixels())
        ASSERT_EQ(p, 0xFFCBCBCBu);

    // Suspended: nothing is touched.
    canvas.FillDisplay(0x12345678u);
    renderer.SetSuspended(1);
    EXPECT_EQ(renderer.RenderRegion(&canvas.display, canvas.info, 1, -1, nullptr), kNoErr);
    for (uint32_t p : canvas.Pixels())
        ASSERT_EQ(p, 0x12345678u);
    renderer.SetSuspended(0);

    // Unlit: the composited colour, and the sample takes colour and finish.
    Fill(static_cast<CLayer*>(canvas.layers[0].get()), CPaintCell{0xFFC8C8C8u, 300, 0, 250, 77});
    renderer.SetLighting(0);
    CPaintCell sample{};
    canvas.SetDirty(fCRect(3, 4, 9, 6));
    ASSERT_EQ(renderer.RenderRegion(&canvas.display, canvas.info, 0, -2, &sample), kNoErr);
    EXPECT_EQ(uint32_t(CPixel(sample.colour)), 0xFFC8C8C8u);
    EXPECT_EQ(sample.finish, 77);
    EXPECT_EQ(uint32_t(canvas.At(3, 5)), 0xFFC8C8C8u);
}

TEST_F(RendererTest, CheckerboardAndTransparency)
{
    TestCanvas canvas(37, 29);
    canvas.AddLayer();
    renderer.SetLighting(0);
    ASSERT_EQ(renderer.RenderRegion(&canvas.display, canvas.info, 1, -1, nullptr), kNoErr);
    for (int32_t y = 0; y < canvas.height; ++y)
        for (int32_t x = 0; x < canvas.width; ++x) {
            const uint32_t check = ((x + 37 / 2) ^ (y + 29 / 2)) & 8 ? 0xFFF0F0F0u : 0xFFE0E0E0u;
            ASSERT_EQ(uint32_t(canvas.At(x, y)), check) << x << "," << y;
        }
    ASSERT_EQ(renderer.RenderRegion(&canvas.display, canvas.info, 1, -2, nullptr), kNoErr);
    for (uint32_t p : canvas.Pixels())
        ASSERT_EQ(p, 0u);
    // Lit, the checks are shaded like flat paint.
    renderer.SetLighting(1);
    ASSERT_EQ(renderer.RenderRegion(&canvas.display, canvas.info, 1, -1, nullptr), kNoErr);
    const CPixel check = canvas.At(0, 0);
    const CPixel unlit(((0 + 37 / 2) ^ (0 + 29 / 2)) & 8 ? 0xFFF0F0F0u : 0xFFE0E0E0u);
    EXPECT_EQ(uint32_t(check), uint32_t(renderer.LightPixel(NormalFromGradient(0, 0), unlit, nullptr, 0)));
    // Half-covered paint is laid over the check by its alpha.
    renderer.SetLighting(0);
    Fill(static_cast<CLayer*>(canvas.layers[0].get()), CPaintCell{0x80000000u, 0, 0, 0, 0});
    ASSERT_EQ(renderer.RenderRegion(&canvas.display, canvas.info, 1, -2, nullptr), kNoErr);
    const CPixel paint = canvas.At(0, 0);
    EXPECT_EQ(paint.GetAlpha(), 0x80u);
    ASSERT_EQ(renderer.RenderRegion(&canvas.display, canvas.info, 1, -1, nullptr), kNoErr);
    CPixel expected;
    MixPixelBySourceAlpha(expected, unlit, paint);
    EXPECT_EQ(uint32_t(canvas.At(0, 0)), uint32_t(expected));
}

TEST_F(RendererTest, HiddenLayerIsDrawnOnlyWhenNamed)
{
    TestCanvas canvas(20, 20);
    Fill(canvas.AddLayer(), CPaintCell{0xFF2040C0u, 0, 0, 0, 0});
    CLayer* top = canvas.AddLayer();
    Fill(top, CPaintCell{0x80C04020u, 0, 0, 0, 0});
    CLayerInfo info;
    top->GetInfo(info);
    info.effectiveVisible = 0;
    top->SetInfo(info);
    renderer.SetLighting(0);
    ASSERT_EQ(renderer.RenderRegion(&canvas.display, canvas.info, 1, -2, nullptr), kNoErr);
    EXPECT_EQ(uint32_t(canvas.At(5, 5)), 0xFF2040C0u);
    // Named, it is drawn alone and copied, not blended.
    ASSERT_EQ(renderer.RenderRegion(&canvas.display, canvas.info, 1, 1, nullptr), kNoErr);
    EXPECT_EQ(uint32_t(canvas.At(5, 5)), 0x80C04020u);
    // A layer at opacity 0 is passed over too.
    top->SetOpacity(0.0f);
    top->GetInfo(info);
    info.effectiveVisible = 1;
    info.effectiveOpacity = 0.0f;
    top->SetInfo(info);
    ASSERT_EQ(renderer.RenderRegion(&canvas.display, canvas.info, 1, -2, nullptr), kNoErr);
    EXPECT_EQ(uint32_t(canvas.At(5, 5)), 0xFF2040C0u);
}

// A group that is not pass-through is composited in its own row and laid down
// by its header's opacity; a pass-through group paints straight into the row.
TEST_F(RendererTest, GroupsCompositeThroughTheirRow)
{
    for (int32_t mode : {0, kBlendModePassThrough}) {
        TestCanvas canvas(16, 8);
        Fill(canvas.AddLayer(), CPaintCell{0xFF0000FFu, 0, 0, 0, 0});
        auto end = std::make_unique<CLayerBase>();
        end->SetKind(kLayerKindGroupEnd);
        CLayerInfo info;
        end->GetInfo(info);
        info.groupIndex = 3;
        end->SetInfo(info);
        canvas.layers.push_back(std::move(end));
        Fill(canvas.AddLayer(), CPaintCell{0xFFFF0000u, 0, 0, 0, 0});
        auto header = std::make_unique<CLayerBase>();
        header->SetKind(kLayerKindGroupOpen);
        header->SetSize(16, 8);
        header->SetBlendMode(mode);
        header->SetOpacity(0.5f);
        canvas.layers.push_back(std::move(header));
        renderer.SetLighting(0);
        ASSERT_EQ(renderer.RenderRegion(&canvas.display, canvas.info, 1, -2, nullptr), kNoErr);
        const CPixel p = canvas.At(4, 4);
        if (mode == kBlendModePassThrough) {
            EXPECT_EQ(uint32_t(p), 0xFFFF0000u);
        } else {
            EXPECT_GT(p.GetRed(), 0x40u);
            EXPECT_GT(p.GetBlue(), 0x40u);
            EXPECT_EQ(p.GetAlpha(), 0xFFu);
        }
        EXPECT_EQ(canvas.layers[3]->GetGroupTarget(), nullptr);
    }
}

// A dirty rectangle renders exactly the pixels a whole render gives inside it,
// and leaves the rest alone: paint, paper, grain, floating mask and edges.
// Three layers of random paint, with paper, grain, other blend modes and height
// combines, and floating paint under a random mask on the middle layer.
struct PaintedCanvas : TestCanvas
{
    CImage8 grain, mask;
    PaintedCanvas(int32_t w, int32_t h, uint64_t seed) : TestCanvas(w, h)
    {
        Random random(seed);
        MakeGrain(grain, random, 33, 21);
        info.defaultGrain = &grain;
        Paint(AddLayer(true), random);
        CLayer* middle = AddLayer();
        Paint(middle, random);
        middle->SetBlendMode(5);
        middle->SetHeightCombine(1);
        CLayer* top = AddLayer(true);
        top->SetPaperOpacity(0.4f);
        top->SetGrainValue2(-0.3f);
        top->SetOpacity(0.7f);
        top->SetHeightCombine(2);
        Paint(top, random);
        Paint(&floating, random);
        MakeGrain(mask, random, w, h);
        info.floatingMask = 1;
        info.maskImage = &mask;
        current = 1;
    }
};

TEST_F(RendererTest, DirtyRectangleMatchesWholeRender)
{
    PaintedCanvas canvas(150, 140, 7);

    for (int32_t lighting : {1, 0}) {
        renderer.SetLighting(lighting);
        ASSERT_EQ(renderer.RenderRegion(&canvas.display, canvas.info, 1, -1, nullptr), kNoErr);
        const std::vector<uint32_t> whole = canvas.Pixels();
        for (const fCRect& r : {fCRect(10, 12, 50, 47), fCRect(0, 0, 3, 150), fCRect(120, 100, 150, 140),
                                fCRect(70, 0, 71, 1)}) {
            canvas.FillDisplay(0xDEADBEEFu);
            std::fill(canvas.spanMin.begin(), canvas.spanMin.end(), 0x7FFFFFFF);
            std::fill(canvas.spanMax.begin(), canvas.spanMax.end(), -1);
            const fCRect clipped(r.left, r.top, r.right, std::min(r.bottom, 140));
            canvas.SetDirty(clipped);
            ASSERT_EQ(renderer.RenderRegion(&canvas.display, canvas.info, 0, -1, nullptr), kNoErr);
            const std::vector<uint32_t> part = canvas.Pixels();
            for (int32_t y = 0; y < 140; ++y)
                for (int32_t x = 0; x < 150; ++x) {
                    const bool inside =
                        x >= clipped.left && x < clipped.right && y >= clipped.top && y < clipped.bottom;
                    ASSERT_EQ(part[size_t(y) * 150 + x], inside ? whole[size_t(y) * 150 + x] : 0xDEADBEEFu)
                        << x << "," << y << " lighting " << lighting;
                }
        }
    }
    // The relief shows: the lit picture is not the flat one.
    renderer.SetLighting(1);
    ASSERT_EQ(renderer.RenderRegion(&canvas.display, canvas.info, 1, -2, nullptr), kNoErr);
    const std::vector<uint32_t> lit = canvas.Pixels();
    renderer.SetLighting(0);
    ASSERT_EQ(renderer.RenderRegion(&canvas.display, canvas.info, 1, -2, nullptr), kNoErr);
    EXPECT_NE(lit, canvas.Pixels());
}

// A grain of whole texels is repeated across the row: a grain three texels wide gives
// the pixels of one 2103 wide that holds the same three texels over and over, across
// rows longer than the texels mixed at a time, at usual depths and at a depth
// whose products pass 32 bits.
TEST_F(RendererTest, NarrowGrainRendersAsItsRepeats)
{
    Random random(5);
    CImage8 narrow, wide;
    MakeGrain(narrow, random, 3, 2);
    ASSERT_EQ(wide.Create(2103, 2), kNoErr);
    {
        CImNav8 from(&narrow), to(&wide);
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 2103; ++x)
                to.Row(y)[x] = from.Row(y)[x % 3];
    }
    renderer.SetLighting(1);
    for (float depth : {-0.3f, 1.0f, 20.0f}) {
        TestCanvas canvas(2100, 6);
        CLayer* paper = canvas.AddLayer(true);
        paper->SetGrainValue2(depth);
        CLayer* top = canvas.AddLayer(true);
        top->SetPaperOpacity(0.6f);
        Paint(top, random);
        canvas.info.defaultGrain = &narrow;
        ASSERT_EQ(renderer.RenderRegion(&canvas.display, canvas.info, 1, -1, nullptr), kNoErr);
        const std::vector<uint32_t> repeated = canvas.Pixels();
        canvas.info.defaultGrain = &wide;
        ASSERT_EQ(renderer.RenderRegion(&canvas.display, canvas.info, 1, -1, nullptr), kNoErr);
        EXPECT_EQ(canvas.Pixels(), repeated) << "depth " << depth;
        // The grain shows: the first row is not one colour.
        EXPECT_NE(std::count(repeated.begin(), repeated.begin() + 2100, repeated[0]), 2100) << depth;
    }
}

// Paint taken back leaves clear cells in tiles that exist: they show the bare paper,
// to the byte of paper that never had a tile, lit and unlit, whole and as a region.
TEST_F(RendererTest, ClearCellsShowTheBarePaper)
{
    Random random(3);
    CImage8 grain;
    MakeGrain(grain, random, 37, 29);
    for (int32_t lighting : {1, 0}) {
        renderer.SetLighting(lighting);
        TestCanvas canvas(160, 120);
        canvas.info.defaultGrain = &grain;
        CLayer* paper = canvas.AddLayer(true);
        paper->SetGrainValue4(0.8f);
        ASSERT_EQ(renderer.RenderRegion(&canvas.display, canvas.info, 1, -1, nullptr), kNoErr);
        const std::vector<uint32_t> blank = canvas.Pixels();
        // Paint makes the tiles; clear cells written over it take it back.
        const fCRect stroke(20, 30, 140, 90);
        Fill(paper, CPaintCell{0xFF3050A0u, 900, 0, 200, 40}, &stroke);
        ASSERT_EQ(renderer.RenderRegion(&canvas.display, canvas.info, 1, -1, nullptr), kNoErr);
        ASSERT_NE(canvas.Pixels(), blank);
        Fill(paper, CPaintCell{}, &stroke);
        canvas.SetDirty(fCRect(0, 0, 160, 120));
        ASSERT_EQ(renderer.RenderRegion(&canvas.display, canvas.info, 0, -1, nullptr), kNoErr);
        EXPECT_EQ(canvas.Pixels(), blank) << "region, lighting " << lighting;
        ASSERT_EQ(renderer.RenderRegion(&canvas.display, canvas.info, 1, -1, nullptr), kNoErr);
        EXPECT_EQ(canvas.Pixels(), blank) << "whole, lighting " << lighting;
    }
}

// Random dirty regions, each row its own span inside the region's columns, give the
// bytes of a whole render on grained paper with paint: the grain scaled (a step with
// a fraction) and at whole texels, one band and many.
TEST_F(RendererTest, RandomRegionsMatchWholeRender)
{
    PaintedCanvas canvas(203, 171, 23);
    Random random(5);
    for (float scale : {0.0f, 0.8f}) {
        for (auto& layer : canvas.layers)
            static_cast<CLayer*>(layer.get())->SetGrainValue4(scale);
        for (int32_t threads : {1, 0}) {
            CWorkerPool::SetThreadLimit(threads);
            ASSERT_EQ(renderer.RenderRegion(&canvas.display, canvas.info, 1, -1, nullptr), kNoErr);
            const std::vector<uint32_t> whole = canvas.Pixels();
            for (int32_t round = 0; round < 12; ++round) {
                canvas.FillDisplay(0xDEADBEEFu);
                std::fill(canvas.spanMin.begin(), canvas.spanMin.end(), 0x7FFFFFFF);
                std::fill(canvas.spanMax.begin(), canvas.spanMax.end(), -1);
                const int32_t left = random.Below(canvas.width), top = random.Below(canvas.height);
                const int32_t right = left + random.Below(canvas.width - left),
                              bottom = top + random.Below(canvas.height - top);
                canvas.info.firstRow = top;
                canvas.info.lastRow = bottom;
                canvas.info.firstColumn = left;
                canvas.info.lastColumn = right;
                for (int32_t y = top; y <= bottom; ++y) {
                    if (random.OneIn(5))
                        continue;
                    const int32_t a = left + random.Below(right - left + 1);
                    canvas.spanMin[size_t(y)] = a;
                    canvas.spanMax[size_t(y)] = a + random.Below(right - a + 1);
                }
                ASSERT_EQ(renderer.RenderRegion(&canvas.display, canvas.info, 0, -1, nullptr), kNoErr);
                const std::vector<uint32_t> part = canvas.Pixels();
                for (int32_t y = 0; y < canvas.height; ++y)
                    for (int32_t x = 0; x < canvas.width; ++x) {
                        const bool inside = x >= canvas.spanMin[size_t(y)] && x <= canvas.spanMax[size_t(y)];
                        const size_t i = size_t(y) * size_t(canvas.width) + size_t(x);
                        ASSERT_EQ(part[i], inside ? whole[i] : 0xDEADBEEFu)
                            << x << "," << y << " scale " << scale << " round " << round;
                    }
            }
        }
    }
    CWorkerPool::SetThreadLimit(0);
}

// A destination that holds a band of the canvas gets the rows of a whole render,
// lit with their neighbours outside the band; a dirty region renders only where it
// meets the band. A band narrower than the canvas is refused.
TEST_F(RendererTest, BandDestinationHoldsTheWholeRendersRows)
{
    PaintedCanvas canvas(150, 140, 9);
    for (int32_t lighting : {1, 0}) {
        renderer.SetLighting(lighting);
        ASSERT_EQ(renderer.RenderRegion(&canvas.display, canvas.info, 1, -1, nullptr), kNoErr);
        const std::vector<uint32_t> whole = canvas.Pixels();
        struct Band
        {
            int32_t top, height, whole;
        };
        for (const Band& b :
             {Band{0, 17, 1}, Band{5, 1, 1}, Band{60, 40, 1}, Band{130, 16, 1}, Band{20, 50, 0}}) {
            CImage band;
            ASSERT_EQ(band.Create(150, b.height), kNoErr);
            CImNav(&band).Fill(0xDEADBEEFu);
            sRenderCanvas info = canvas.info;
            info.bandTop = b.top;
            std::vector<int32_t> spanMin(140, 0x7FFFFFFF), spanMax(140, -1);
            if (!b.whole) {
                info.firstRow = 10;
                info.lastRow = 39;
                info.firstColumn = 30;
                info.lastColumn = 99;
                for (int32_t y = 10; y < 40; ++y) {
                    spanMin[size_t(y)] = 30 + y % 7;
                    spanMax[size_t(y)] = 99 - y % 5;
                }
                info.spanMin = spanMin.data();
                info.spanMax = spanMax.data();
            }
            ASSERT_EQ(renderer.RenderRegion(&band, info, b.whole, -1, nullptr), kNoErr);
            CImNav nav(&band);
            for (int32_t y = 0; y < b.height; ++y)
                for (int32_t x = 0; x < 150; ++x) {
                    const int32_t row = b.top + y;
                    const bool inside =
                        row < 140 && (b.whole || (x >= spanMin[size_t(row)] && x <= spanMax[size_t(row)]));
                    ASSERT_EQ(uint32_t(nav.Row(y)[x]), inside ? whole[size_t(row) * 150 + x] : 0xDEADBEEFu)
                        << x << "," << row << " band at " << b.top << " lighting " << lighting;
                }
        }
    }
    CImage narrow;
    ASSERT_EQ(narrow.Create(149, 10), kNoErr);
    sRenderCanvas info = canvas.info;
    info.bandTop = 0;
    EXPECT_EQ(renderer.RenderRegion(&narrow, info, 1, -1, nullptr), kErrBadParam);
}

// Bands of rows on the worker pool give the bytes of one thread, lit and unlit,
// whole and dirty.
TEST_F(RendererTest, WorkerPoolBandsMatchOneThread)
{
    PaintedCanvas canvas(300, 410, 11);
    canvas.SetDirty(fCRect(17, 3, 260, 400));
    for (int32_t lighting : {1, 0})
        for (int32_t whole : {1, 0}) {
            renderer.SetLighting(lighting);
            CWorkerPool::SetThreadLimit(1);
            canvas.FillDisplay(0);
            ASSERT_EQ(renderer.RenderRegion(&canvas.display, canvas.info, whole, -1, nullptr), kNoErr);
            const std::vector<uint32_t> one = canvas.Pixels();
            CWorkerPool::SetThreadLimit(0);
            canvas.FillDisplay(0);
            ASSERT_EQ(renderer.RenderRegion(&canvas.display, canvas.info, whole, -1, nullptr), kNoErr);
            EXPECT_EQ(canvas.Pixels(), one) << "lighting " << lighting << " whole " << whole;
        }
}

TEST_F(RendererTest, FloatingMaskMixesTheFloatingPaint)
{
    TestCanvas canvas(8, 4);
    Fill(canvas.AddLayer(), CPaintCell{0xFF0000FFu, 100, 0, 0, 0});
    Fill(&canvas.floating, CPaintCell{0xFFFF0000u, 300, 0, 0, 0});
    CImage8 mask;
    ASSERT_EQ(mask.Create(8, 4), kNoErr);
    {
        CImNav8 nav(&mask);
        for (int32_t y = 0; y < 4; ++y) {
            nav.Row(y)[0] = 0;
            nav.Row(y)[1] = 255;
            nav.Row(y)[2] = 128;
        }
    }
    canvas.info.floatingMask = 1;
    canvas.info.maskImage = &mask;
    renderer.SetLighting(0);
    ASSERT_EQ(renderer.RenderRegion(&canvas.display, canvas.info, 1, -2, nullptr), kNoErr);
    EXPECT_EQ(uint32_t(canvas.At(0, 1)), 0xFF0000FFu);
    EXPECT_EQ(uint32_t(canvas.At(1, 1)), 0xFF0000FFu); // 255: the layer's own cell
    CPixel half;
    LerpPixelFade(half, CPixel(0xFF0000FFu), CPixel(0xFFFF0000u), 128);
    EXPECT_EQ(uint32_t(canvas.At(2, 1)), uint32_t(half));
    // Without the floating layer the renderer cannot work.
    struct NoFloating : TestCanvas
    {
        using TestCanvas::TestCanvas;
        CLayer* GetFloatingLayer() const override { return nullptr; }
    } broken(8, 4);
    EXPECT_EQ(renderer.RenderRegion(&broken.display, broken.info, 1, -2, nullptr), kErrOutOfMemory);
    // A layer with paper but no grain to sample fails under lighting.
    TestCanvas noGrain(8, 4);
    noGrain.AddLayer(true);
    renderer.SetLighting(1);
    EXPECT_EQ(renderer.RenderRegion(&noGrain.display, noGrain.info, 1, -2, nullptr), kErrOutOfMemory);
}

// Without a floating mask a layer's cells run through span loops (opaque cells
// taken whole, the normal mode and the height combine inlined); under a mask
// that keeps every cell (255) the current layer takes the per-cell path that
// mixes floating paint. Both give the same bytes, lit and unlit, on random
// layers: paper or none, opaque or soft paint, every height combine, normal and
// other modes, partial opacity.
TEST_F(RendererTest, SpanLoopsMatchThePerCellPath)
{
    for (uint64_t seed = 1; seed <= 8; ++seed) {
        Random random(seed);
        TestCanvas canvas(140 + random.Below(150), 40 + random.Below(60));
        CImage8 grain;
        MakeGrain(grain, random, 1 + random.Below(40), 1 + random.Below(40));
        canvas.info.defaultGrain = &grain;
        for (int32_t i = 0; i < 4; ++i) {
            CLayer* layer = canvas.AddLayer(random.OneIn(2));
            DenseCells cells = RandomPainting(random, canvas.width, canvas.height);
            if (random.OneIn(2))
                for (CPaintCell& cell : cells.cells)
                    cell.colour =
                        CPixel(uint32_t(cell.colour) | (cell.colour.GetAlpha() > 100 ? 0xFF000000u : 0));
            WriteAll(*layer->GetCellMap(), cells);
            layer->SetPaperOpacity(float(random.Below(3)) / 2.0f);
            layer->SetGrainValue2(float(random.Below(5)) / 2.0f - 1.0f);
            layer->SetGrainValue4(random.OneIn(2) ? 0.5f : 0.3f);
            layer->SetOpacity(random.OneIn(3) ? 0.6f : 1.0f);
            layer->SetBlendMode(random.OneIn(3) ? 7 : 0);
            layer->SetHeightCombine(random.Below(3));
        }
        ASSERT_NO_FATAL_FAILURE(ExpectSpansAsPerCell(canvas, 4, seed));
    }
}

// The span loops at the edges of their inputs: cells clear, nearly clear, nearly and
// wholly opaque, of no and of the greatest thickness, under layers at the least and
// greatest opacities, in the inline modes and kernel modes, each height combine,
// with and without paper; sums pile the heights high before the mix combine takes
// them. The per-cell path (a floating mask) gives the same bytes.
TEST_F(RendererTest, SpanLoopsMatchThePerCellPathAtTheExtremes)
{
    constexpr uint32_t kAlphas[] = {0, 1, 2, 127, 128, 254, 255};
    constexpr uint16_t kThickness[] = {0, 1, 255, 32768, 65534, 65535};
    constexpr float kOpacities[] = {1.0f / 256.0f, 0.5f, 255.0f / 256.0f, 1.0f};
    constexpr int32_t kModes[] = {0, 1, 7, 25, 26, 30};
    for (uint64_t seed = 1; seed <= 6; ++seed) {
        Random random(seed * 31);
        TestCanvas canvas(67 + random.Below(140), 30 + random.Below(40));
        CImage8 grain;
        MakeGrain(grain, random, 1 + random.Below(30), 1 + random.Below(30));
        canvas.info.defaultGrain = &grain;
        for (int32_t i = 0; i < 7; ++i) {
            CLayer* layer = canvas.AddLayer(i == 0 || random.OneIn(4));
            DenseCells cells(canvas.width, canvas.height);
            for (CPaintCell& cell : cells.cells) {
                if (random.OneIn(5))
                    continue;
                const uint32_t alpha = random.OneIn(3) ? random.Next() & 0xFF : kAlphas[random.Below(7)];
                cell = CPaintCell{(alpha << 24) | (random.Next() & 0xFFFFFF),
                                  random.OneIn(3) ? uint16_t(random.Next()) : kThickness[random.Below(6)], 0,
                                  uint8_t(random.Next()), uint8_t(random.Next())};
            }
            WriteAll(*layer->GetCellMap(), cells);
            layer->SetOpacity(kOpacities[random.Below(4)]);
            layer->SetBlendMode(kModes[random.Below(6)]);
            // The first layers sum, so that the heights reach past what one cell lays.
            layer->SetHeightCombine(i < 3 ? 2 : random.Below(3));
        }
        ASSERT_NO_FATAL_FAILURE(ExpectSpansAsPerCell(canvas, 7, seed));
    }
}

// A whole or dirty render passes over the columns that an opaque cell of a layer above
// lays whole (normal mode, full opacity); the pixels are those of laying every layer,
// which a floating mask (under which no column is passed over) gives. Layers that
// cannot cover (another mode, less opacity, dissolve, hidden) lie between and above
// the covering ones.
TEST_F(RendererTest, CoveredColumnsMatchLayingEveryLayer)
{
    struct Layer
    {
        int32_t mode;
        float opacity;
        bool paper, visible;
    };
    const std::vector<std::vector<Layer>> stacks = {
        {{0, 1.0f, true, true}, {0, 1.0f, false, true}, {0, 1.0f, false, true}},
        {{7, 1.0f, true, true}, {9, 1.0f, false, true}, {0, 1.0f, true, true}, {0, 0.6f, false, true}},
        {{0, 0.6f, true, true},
         {0, 1.0f, false, false},
         {7, 1.0f, false, true},
         {0, 1.0f, false, true},
         {9, 0.6f, false, true}},
        {{0, 1.0f, false, true}, {0, 1.0f, true, true}},
    };
    for (size_t s = 0; s < stacks.size(); ++s) {
        Random random(uint64_t(40 + s));
        TestCanvas canvas(120 + random.Below(100), 50 + random.Below(50));
        CImage8 grain, mask;
        MakeGrain(grain, random, 1 + random.Below(30), 1 + random.Below(30));
        canvas.info.defaultGrain = &grain;
        for (const Layer& made : stacks[s]) {
            CLayer* layer = canvas.AddLayer(made.paper);
            DenseCells cells = RandomPainting(random, canvas.width, canvas.height);
            // Opaque paint beside soft edges and clear cells.
            for (CPaintCell& cell : cells.cells)
                if (cell.colour.GetAlpha() > 90)
                    cell.colour = CPixel(uint32_t(cell.colour) | 0xFF000000u);
            WriteAll(*layer->GetCellMap(), cells);
            layer->SetBlendMode(made.mode);
            layer->SetOpacity(made.opacity);
            layer->SetVisible(made.visible);
            layer->SetHeightCombine(random.Below(3));
        }
        ASSERT_EQ(mask.Create(canvas.width, canvas.height), kNoErr);
        CImNav8(&mask).Fill(255);
        canvas.info.maskImage = &mask;
        canvas.SetDirty(fCRect(7, 3, canvas.width - 11, canvas.height - 2));
        for (int32_t lighting : {1, 0})
            for (int32_t whole : {1, 0}) {
                renderer.SetLighting(lighting);
                canvas.info.floatingMask = 1;
                canvas.FillDisplay(0);
                ASSERT_EQ(renderer.RenderRegion(&canvas.display, canvas.info, whole, -1, nullptr), kNoErr);
                const std::vector<uint32_t> everyLayer = canvas.Pixels();
                canvas.info.floatingMask = 0;
                canvas.FillDisplay(0);
                ASSERT_EQ(renderer.RenderRegion(&canvas.display, canvas.info, whole, -1, nullptr), kNoErr);
                ASSERT_EQ(canvas.Pixels(), everyLayer) << "stack " << s << " lighting " << lighting;
            }
    }
}

TEST_F(RendererTest, SampleCanvasPointLeavesTheDisplayAlone)
{
    TestCanvas canvas(30, 20);
    CLayer* layer = canvas.AddLayer();
    const CPaintCell paint{0xFF806040u, 200, 5, 180, 99};
    Fill(layer, paint);
    canvas.FillDisplay(0x11223344u);
    const std::vector<uint32_t> before = canvas.Pixels();
    struct Case
    {
        int32_t currentOnly, lit;
    } const cases[] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
    for (const Case& c : cases) {
        const CPaintCell cell = renderer.SampleCanvasPoint(&canvas.display, canvas.info,
                                                           fCRPoint{29.6f, -4.0f}, c.currentOnly, c.lit);
        if (c.lit)
            EXPECT_EQ(
                uint32_t(CPixel(cell.colour)),
                uint32_t(renderer.LightPixel(NormalFromGradient(0, 0), CPixel(0xFF806040u), nullptr, 180)));
        else if (c.currentOnly)
            EXPECT_EQ(cell, paint);
        else {
            EXPECT_EQ(uint32_t(CPixel(cell.colour)), 0xFF806040u);
            EXPECT_EQ(cell.finish, 99);
        }
        EXPECT_EQ(canvas.Pixels(), before);
        EXPECT_EQ(renderer.GetLighting(), 1);
    }
}

// With VELMORA_WRITE_PNG naming a folder, writes renderer.png for a person to
// look at: ridges of thick paint, glossy (top) and matte (bottom), over two of
// the shipped papers, lit.
TEST_F(RendererTest, RendersPaintOnRequest)
{
    const char* folder = std::getenv("VELMORA_WRITE_PNG");
    if (!folder)
        GTEST_SKIP() << "VELMORA_WRITE_PNG is not set";
    const std::filesystem::path canvases =
        std::filesystem::path(VELMORA_TEST_DATA).parent_path().parent_path() / "resources" / "Canvases";
    const int32_t w = 320, h = 240;
    CImage sheet;
    ASSERT_EQ(sheet.Create(w * 2, h), kNoErr);
    int32_t panel = 0;
    for (const char* paperFile : {"RoughWatercolour.png", "CanvasWeave.png"}) {
        std::FILE* file = std::fopen((canvases / paperFile).c_str(), "rb");
        ASSERT_NE(file, nullptr) << paperFile;
        std::vector<uint8_t> bytes(1 << 20);
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
        std::fclose(file);
        fCMemFile stream;
        ASSERT_EQ(stream.WriteBytes(bytes.data(), int64_t(bytes.size())), kNoErr);
        ASSERT_EQ(stream.Rewind(), kNoErr);
        CImage8 grain;
        ASSERT_EQ(LoadImage(&stream, &grain), kNoErr);

        TestCanvas canvas(w, h);
        canvas.info.defaultGrain = &grain;
        CLayer* layer = canvas.AddLayer(true);
        // Strokes across the picture: each a ridge of paint thickest along its
        // middle, with brush-hair grooves; glossy above, matte below.
        const CPixel colours[] = {0xFFB02818u, 0xFF1C48A0u, 0xFFE8B820u, 0xFF287840u};
        CPaintCellNav nav(layer->GetCellMap());
        for (int32_t s = 0; s < 4; ++s) {
            const int32_t cy = 30 + s * 55;
            for (int32_t y = cy - 22; y <= cy + 22; ++y) {
                nav.MoveTo(0, y);
                for (int32_t x = 0; x < w; ++x) {
                    const double wave = 8.0 * std::sin(x * 0.03 + s);
                    const double d = std::abs(y - cy - wave);
                    const double edge = 18.0 + 2.0 * std::sin(x * 0.21 + s * 3);
                    if (d > edge || x < 20 + s * 10 || x > w - 20) {
                        nav.NextCell(1);
                        continue;
                    }
                    // A rounded ridge of paint with the grooves of brush hairs along
                    // the stroke; the paint thins out at its edges.
                    const double across = d / edge;
                    const double hairs = 160.0 * std::sin((y - wave) * 1.7 + std::sin(x * 0.02) * 2.0);
                    const int32_t thickness = int32_t(300.0 + 2600.0 * (1.0 - across * across) + hairs);
                    const uint32_t alpha = uint32_t(std::min(255.0, (edge - d) * 90.0));
                    const uint8_t shine = s < 2 ? 240 : 20;
                    const CPaintCell cell{CPixel((alpha << 24) | (uint32_t(colours[s]) & 0xFFFFFF)),
                                          uint16_t(std::max(thickness, 0)), 0, shine, 0};
                    nav.SetCell(&cell);
                }
            }
        }
        nav.Release();
        ASSERT_EQ(renderer.RenderRegion(&canvas.display, canvas.info, 1, -1, nullptr), kNoErr);
        CImNav from(&canvas.display), to(&sheet);
        for (int32_t y = 0; y < h; ++y)
            std::copy(from.Row(y), from.Row(y) + w, to.Row(y) + panel * w);
        ++panel;
    }
    // And a detail, enlarged three times: glossy red above matte yellow.
    CImage detail;
    ASSERT_EQ(detail.Create(480, 540), kNoErr);
    {
        CImNav from(&sheet), to(&detail);
        for (int32_t y = 0; y < 540; ++y)
            for (int32_t x = 0; x < 480; ++x)
                to.Row(y)[x] = from.Row(y / 3)[60 + x / 3];
    }
    for (const auto& [image, name] :
         {std::pair{&sheet, "renderer.png"}, std::pair{&detail, "renderer-detail.png"}}) {
        fCMemFile png;
        sImageSaveSettings settings;
        ASSERT_EQ(SaveImage(&png, image, fCString(u"PNG"), &settings), kNoErr);
        const std::string path = std::string(folder) + "/" + name;
        std::FILE* out = std::fopen(path.c_str(), "wb");
        ASSERT_NE(out, nullptr) << path;
        std::fwrite(png.GetData(), 1, size_t(png.GetSize()), out);
        std::fclose(out);
    }
}

// A stroke's render takes the layers below the current one from the renderer's
// cache. After random strokes, undos, changes to other layers, their properties,
// the current layer and the list, every stroke's region holds the bytes of a whole
// render of the same layers, lit and unlit, on one thread and on the pool. Strokes
// of dabs a few pixels apart read kept tiles partly made, across tile and canvas
// edges, with spans that differ per row.
TEST_F(RendererTest, KeptLayersMatchWholeRenderThroughEdits)
{
    constexpr int32_t kW = 181, kH = 150;
    // aboveMax: every layer above the current one piles heights by the larger.
    struct sCase
    {
        uint64_t seed;
        int32_t lighting, threads, current;
        bool aboveMax;
    };
    for (const sCase& c : {sCase{11, 1, 1, 3, false}, sCase{12, 0, 1, 5, false}, sCase{13, 1, 0, 0, false},
                           sCase{14, 0, 0, 3, false}, sCase{15, 1, 1, 2, true}, sCase{16, 1, 0, 5, true}}) {
        const uint64_t seed = c.seed;
        Random random(seed);
        TestCanvas canvas(kW, kH);
        CImage8 grain;
        MakeGrain(grain, random, 29, 23);
        canvas.info.defaultGrain = &grain;
        Paint(canvas.AddLayer(true), random);
        for (int32_t i = 0; i < 5; ++i) {
            CLayer* layer = canvas.AddLayer(i == 2 && !c.aboveMax);
            Paint(layer, random);
            layer->SetHeightCombine(c.aboveMax ? 0 : i % 3);
        }
        canvas.current = c.current;
        CImage reference;
        ASSERT_EQ(reference.Create(kW, kH), kNoErr);
        CVL3Renderer whole;
        ASSERT_EQ(whole.SetupLights(), kNoErr);
        renderer.SetLayerCacheMinimum(0);
        renderer.SetLighting(c.lighting);
        whole.SetLighting(c.lighting);
        CWorkerPool::SetThreadLimit(c.threads);

        auto paintLayer = [&](CLayer* layer, const fCRect& r) {
            CPaintCellNav nav(layer->GetCellMap());
            for (int32_t y = r.top; y < r.bottom; ++y) {
                nav.MoveTo(r.left, y);
                for (int32_t x = r.left; x < r.right; ++x) {
                    const uint32_t alpha = random.OneIn(4) ? 0xFFu : random.Next() & 0xFF;
                    const CPaintCell cell{(alpha << 24) | (random.Next() & 0xFFFFFF),
                                          uint16_t(random.Below(4000)), 0, uint8_t(random.Next()),
                                          uint8_t(random.Next())};
                    nav.SetCell(&cell);
                }
            }
        };
        auto randomRect = [&] {
            const int32_t left = random.Below(kW - 1), top = random.Below(kH - 1);
            return fCRect(left, top, left + 1 + random.Below(std::min(70, kW - left - 1)),
                          top + 1 + random.Below(std::min(70, kH - top - 1)));
        };
        // Renders the spans set on the rows of r (a stroke's render when stroke is set) and
        // checks them against a whole render.
        auto renderSpans = [&](const fCRect& r, bool stroke, int32_t step) {
            canvas.info.firstRow = r.top;
            canvas.info.lastRow = r.bottom - 1;
            canvas.info.firstColumn = r.left;
            canvas.info.lastColumn = r.right - 1;
            canvas.info.onlyCurrentChanged = stroke ? 1 : 0;
            ASSERT_EQ(renderer.RenderRegion(&canvas.display, canvas.info, 0, -1, nullptr), kNoErr);
            canvas.info.onlyCurrentChanged = 0;
            ASSERT_EQ(whole.RenderRegion(&reference, canvas.info, 1, -1, nullptr), kNoErr);
            CImNav ours(&canvas.display), theirs(&reference);
            for (int32_t y = r.top; y < r.bottom; ++y)
                for (int32_t x = canvas.spanMin[size_t(y)]; x <= canvas.spanMax[size_t(y)]; ++x)
                    ASSERT_EQ(uint32_t(ours.Row(y)[x]), uint32_t(theirs.Row(y)[x]))
                        << x << "," << y << " seed " << seed << " step " << step;
        };
        auto clearSpans = [&] {
            std::fill(canvas.spanMin.begin(), canvas.spanMin.end(), 0x7FFFFFFF);
            std::fill(canvas.spanMax.begin(), canvas.spanMax.end(), -1);
        };
        // Renders r with ragged rows, as a stroke's spans are.
        auto renderAndCheck = [&](const fCRect& r, bool stroke, int32_t step) {
            clearSpans();
            canvas.SetDirty(r);
            for (int32_t y = r.top; y < r.bottom; ++y)
                if (random.OneIn(3))
                    canvas.spanMin[size_t(y)] = r.left + random.Below(r.right - r.left);
            renderSpans(r, stroke, step);
        };
        // A stroke of discs moving a few pixels a dab, each laid and rendered on its own.
        auto dabs = [&](CLayer* layer, int32_t step) {
            int32_t cx = random.Below(kW), cy = random.Below(kH);
            const int32_t radius = 1 + random.Below(16), dx = random.Below(15) - 7, dy = random.Below(15) - 7;
            for (int32_t dab = 0; dab < 10; ++dab, cx += dx, cy += dy) {
                clearSpans();
                fCRect r(kW, kH, 0, 0);
                for (int32_t y = std::max(cy - radius, 0); y <= std::min(cy + radius, kH - 1); ++y) {
                    const int32_t half = int32_t(std::sqrt(double(radius * radius - (y - cy) * (y - cy))));
                    const int32_t x0 = std::max(cx - half, 0), x1 = std::min(cx + half, kW - 1);
                    if (x0 > x1)
                        continue;
                    paintLayer(layer, fCRect(x0, y, x1 + 1, y + 1));
                    canvas.spanMin[size_t(y)] = x0;
                    canvas.spanMax[size_t(y)] = x1;
                    r = fCRect(std::min(r.left, x0), std::min(r.top, y), std::max(r.right, x1 + 1),
                               std::max(r.bottom, y + 1));
                }
                if (r.left < r.right) {
                    ASSERT_NO_FATAL_FAILURE(renderSpans(r, true, step));
                }
            }
        };

        std::unique_ptr<CPaintCellMap> undo;
        bool used = false;
        for (int32_t step = 0; step < 60; ++step) {
            CLayer* current = static_cast<CLayer*>(canvas.layers[size_t(canvas.current)].get());
            const int32_t other =
                (canvas.current + 1 + random.Below(canvas.GetLayerCount() - 1)) % canvas.GetLayerCount();
            CLayer* otherLayer = static_cast<CLayer*>(canvas.layers[size_t(other)].get());
            const fCRect r = randomRect();
            switch (random.Below(10)) {
            case 0: // another layer's paint changes; its render says so
                paintLayer(otherLayer, r);
                ASSERT_NO_FATAL_FAILURE(renderAndCheck(r, false, step));
                break;
            case 1: // undo of the last stroke on the current layer
                if (undo) {
                    ASSERT_EQ(current->GetCellMap()->CopyFrom(*undo), kNoErr);
                }
                ASSERT_NO_FATAL_FAILURE(renderAndCheck(fCRect(0, 0, kW, kH), true, step));
                break;
            case 2: // a property of any layer, the next stroke told nothing
                switch (random.Below(5)) {
                case 0:
                    otherLayer->SetOpacity(float(random.Below(5)) / 4.0f);
                    break;
                case 1:
                    otherLayer->SetBlendMode(random.Below(12));
                    break;
                case 2:
                    otherLayer->SetVisible(random.Below(2));
                    break;
                case 3:
                    otherLayer->SetHeightCombine(random.Below(3));
                    break;
                default:
                    otherLayer->SetPaperOpacity(float(random.Below(3)) / 2.0f);
                    break;
                }
                break;
            case 3: // another current layer
                canvas.current = random.Below(canvas.GetLayerCount());
                undo.reset();
                break;
            case 4: // the list changes: a layer moves, leaves or comes
                if (random.OneIn(2) && canvas.GetLayerCount() > 3) {
                    canvas.layers.erase(canvas.layers.begin() + other);
                } else if (random.OneIn(2)) {
                    Paint(canvas.AddLayer(), random);
                } else {
                    std::swap(canvas.layers[size_t(other)], canvas.layers[size_t(canvas.current)]);
                }
                canvas.current = std::min(canvas.current, canvas.GetLayerCount() - 1);
                undo.reset();
                break;
            case 5: // a stroke of dabs on the current layer
                undo = std::make_unique<CPaintCellMap>();
                ASSERT_EQ(undo->CopyFrom(*current->GetCellMap()), kNoErr);
                ASSERT_NO_FATAL_FAILURE(dabs(current, step));
                used = used || renderer.GetLayerCacheBytes() > 0;
                break;
            default: { // a stroke on the current layer, rendered as the tools render it
                undo = std::make_unique<CPaintCellMap>();
                ASSERT_EQ(undo->CopyFrom(*current->GetCellMap()), kNoErr);
                paintLayer(current, r);
                ASSERT_NO_FATAL_FAILURE(renderAndCheck(r, true, step));
                used = used || renderer.GetLayerCacheBytes() > 0;
                break;
            }
            }
        }
        EXPECT_TRUE(used) << "seed " << seed;
    }
    CWorkerPool::SetThreadLimit(0);
}

// A repaint that keeps the layers (the render before a stroke) makes the kept state
// of the whole canvas and renders through it; a stroke moving across tile edges then
// makes no tile on its way, and every dab's region, and at the end the whole display,
// holds the bytes of a whole render. The same after the current layer changes and the
// shown cells are rendered again to keep the new state: lit and unlit, the current
// layer in the middle and at the top, on one thread and the pool.
TEST_F(RendererTest, KeptStateMadeAheadMatchesWholeRender)
{
    constexpr int32_t kW = 203, kH = 140;
    struct sCase
    {
        uint64_t seed;
        int32_t lighting, threads, current, next;
    };
    for (const sCase& c :
         {sCase{21, 1, 1, 3, 5}, sCase{22, 0, 1, 3, 1}, sCase{23, 1, 0, 2, 4}, sCase{24, 1, 0, 5, 3}}) {
        Random random(c.seed);
        TestCanvas canvas(kW, kH);
        CImage8 grain;
        MakeGrain(grain, random, 29, 23);
        canvas.info.defaultGrain = &grain;
        Paint(canvas.AddLayer(true), random);
        for (int32_t i = 0; i < 5; ++i) {
            CLayer* layer = canvas.AddLayer(i == 1);
            Paint(layer, random);
            layer->SetHeightCombine(i % 3);
            // Opaque squares, shifted per layer, that cover what lies below them.
            CPaintCellNav nav(layer->GetCellMap());
            for (int32_t y = 0; y < kH; ++y)
                for (int32_t x = 0; x < kW; ++x)
                    if (((x + 7 * i) / 12 + (y + 5 * i) / 12) % 3 == 0) {
                        const CPaintCell cell{0xFF000000u | (random.Next() & 0xFFFFFF),
                                              uint16_t(random.Below(4000)), 0, uint8_t(random.Next()), 0};
                        nav.MoveTo(x, y);
                        nav.SetCell(&cell);
                    }
        }
        canvas.current = c.current;
        CImage reference;
        ASSERT_EQ(reference.Create(kW, kH), kNoErr);
        CVL3Renderer whole;
        ASSERT_EQ(whole.SetupLights(), kNoErr);
        renderer.SetLayerCacheMinimum(0);
        renderer.SetLighting(c.lighting);
        whole.SetLighting(c.lighting);
        CWorkerPool::SetThreadLimit(c.threads);

        auto expectWhole = [&](const char* when) {
            canvas.info.onlyCurrentChanged = 0;
            canvas.info.keepLayers = 0;
            ASSERT_EQ(whole.RenderRegion(&reference, canvas.info, 1, -1, nullptr), kNoErr);
            CImNav ours(&canvas.display), theirs(&reference);
            for (int32_t y = 0; y < kH; ++y)
                for (int32_t x = 0; x < kW; ++x)
                    ASSERT_EQ(uint32_t(ours.Row(y)[x]), uint32_t(theirs.Row(y)[x]))
                        << x << "," << y << " seed " << c.seed << " " << when;
        };
        // A stroke of discs 5 pixels apart along a slant, each rendered as the tools render it.
        auto stroke = [&](int32_t cy) {
            CPaintCellMap* cells =
                static_cast<CLayer*>(canvas.layers[size_t(canvas.current)].get())->GetCellMap();
            constexpr int32_t kRadius = 9;
            for (int32_t cx = 4; cx < kW; cx += 5, cy += 1) {
                CPaintCellNav nav(cells);
                std::fill(canvas.spanMin.begin(), canvas.spanMin.end(), 0x7FFFFFFF);
                std::fill(canvas.spanMax.begin(), canvas.spanMax.end(), -1);
                fCRect r(kW, kH, 0, 0);
                // The disc's box, a pixel wider all round: its relief lights its neighbours.
                for (int32_t y = std::max(cy - kRadius - 1, 0); y <= std::min(cy + kRadius + 1, kH - 1);
                     ++y) {
                    const int32_t dy = std::min(std::abs(y - cy), kRadius);
                    const int32_t half = int32_t(std::sqrt(double(kRadius * kRadius - dy * dy)));
                    const int32_t x0 = std::max(cx - kRadius - 1, 0), x1 = std::min(cx + kRadius + 1, kW - 1);
                    if (std::abs(y - cy) <= kRadius) {
                        nav.MoveTo(std::max(cx - half, 0), y);
                        for (int32_t x = std::max(cx - half, 0); x <= std::min(cx + half, kW - 1); ++x) {
                            const CPaintCell cell{0xE0000000u | (random.Next() & 0xFFFFFF),
                                                  uint16_t(random.Below(4000)), 0, uint8_t(random.Next()), 0};
                            nav.SetCell(&cell);
                        }
                    }
                    canvas.spanMin[size_t(y)] = x0;
                    canvas.spanMax[size_t(y)] = x1;
                    r = fCRect(std::min(r.left, x0), std::min(r.top, y), std::max(r.right, x1 + 1),
                               std::max(r.bottom, y + 1));
                }
                canvas.info.firstRow = r.top;
                canvas.info.lastRow = r.bottom - 1;
                canvas.info.firstColumn = r.left;
                canvas.info.lastColumn = r.right - 1;
                nav.Release();
                canvas.info.onlyCurrentChanged = 1;
                ASSERT_EQ(renderer.RenderRegion(&canvas.display, canvas.info, 0, -1, nullptr), kNoErr);
            }
        };

        // The repaint before the stroke.
        canvas.info.keepLayers = 1;
        ASSERT_EQ(renderer.RenderRegion(&canvas.display, canvas.info, 1, -1, nullptr), kNoErr);
        const size_t kept = renderer.GetLayerCacheBytes();
        EXPECT_GT(kept, 0u) << "seed " << c.seed;
        ASSERT_NO_FATAL_FAILURE(expectWhole("repaint"));
        ASSERT_NO_FATAL_FAILURE(stroke(30));
        EXPECT_EQ(renderer.GetLayerCacheBytes(), kept) << "seed " << c.seed;
        ASSERT_NO_FATAL_FAILURE(expectWhole("stroke"));

        // Another current layer: the shown cells rendered again as a dirty region keep its state.
        canvas.current = c.next;
        canvas.SetDirty(fCRect(0, 0, kW, kH));
        canvas.info.onlyCurrentChanged = 1;
        canvas.info.keepLayers = 1;
        ASSERT_EQ(renderer.RenderRegion(&canvas.display, canvas.info, 0, -1, nullptr), kNoErr);
        EXPECT_EQ(renderer.GetLayerCacheBytes(), kept) << "seed " << c.seed;
        ASSERT_NO_FATAL_FAILURE(expectWhole("new current"));
        ASSERT_NO_FATAL_FAILURE(stroke(70));
        EXPECT_EQ(renderer.GetLayerCacheBytes(), kept) << "seed " << c.seed;
        ASSERT_NO_FATAL_FAILURE(expectWhole("second stroke"));
    }
    CWorkerPool::SetThreadLimit(0);
}

// Single pixels of the render, asked at scattered columns and rows (the edges, next
// neighbours, the middle), hold the bytes of a whole render there: lit and unlit, on
// grain scaled and at whole texels, on one thread and the pool, with the floating
// paint under its mask and a blend mode; the same for a list of places. Crossings
// outside the canvas are refused; listed places outside it are clear.
TEST_F(RendererTest, SamplesHoldTheWholeRendersPixels)
{
    PaintedCanvas canvas(203, 171, 31);
    const std::vector<int32_t> columns = {0, 1, 2, 4, 5, 57, 101, 150, 151, 200, 202};
    const std::vector<int32_t> rows = {0, 1, 3, 4, 80, 81, 120, 169, 170};
    std::vector<CPixel> out(columns.size() * rows.size() + 3);
    const int32_t stride = int32_t(columns.size()) + 1;
    out.resize(size_t(stride) * rows.size());
    for (float scale : {0.0f, 0.8f})
        for (int32_t lighting : {1, 0})
            for (int32_t threads : {1, 0})
                for (int32_t layer : {-1, -2}) {
                    for (auto& l : canvas.layers)
                        static_cast<CLayer*>(l.get())->SetGrainValue4(scale);
                    renderer.SetLighting(lighting);
                    CWorkerPool::SetThreadLimit(threads);
                    ASSERT_EQ(renderer.RenderRegion(&canvas.display, canvas.info, 1, layer, nullptr), kNoErr);
                    std::fill(out.begin(), out.end(), CPixel(0xDEADBEEFu));
                    ASSERT_EQ(renderer.RenderSamples(out.data(), stride, canvas.info, layer, columns.data(),
                                                     int32_t(columns.size()), rows.data(),
                                                     int32_t(rows.size())),
                              kNoErr);
                    for (size_t j = 0; j < rows.size(); ++j) {
                        for (size_t i = 0; i < columns.size(); ++i)
                            ASSERT_EQ(out[j * size_t(stride) + i], canvas.At(columns[i], rows[j]))
                                << columns[i] << "," << rows[j] << " scale " << scale << " lighting "
                                << lighting << " threads " << threads << " layer " << layer;
                        EXPECT_EQ(out[j * size_t(stride) + columns.size()], CPixel(0xDEADBEEFu));
                    }
                    // The same places as a list in scattered order (the turned view's),
                    // with places past each edge, which are clear.
                    std::vector<int32_t> xs, ys;
                    for (size_t k = 0; k < columns.size() * rows.size(); ++k) {
                        xs.push_back(columns[(k * 7) % columns.size()]);
                        ys.push_back(rows[(k * 5) % rows.size()]);
                    }
                    for (const auto& [x, y] :
                         {std::pair{-1, 5}, std::pair{203, 5}, std::pair{7, -1}, std::pair{7, 171}}) {
                        xs.push_back(x);
                        ys.push_back(y);
                    }
                    std::vector<CPixel> points(xs.size() + 1, CPixel(0xDEADBEEFu));
                    ASSERT_EQ(renderer.RenderPoints(points.data(), canvas.info, layer, xs.data(), ys.data(),
                                                    int32_t(xs.size())),
                              kNoErr);
                    for (size_t k = 0; k < xs.size(); ++k) {
                        const bool on = xs[k] >= 0 && xs[k] < 203 && ys[k] >= 0 && ys[k] < 171;
                        ASSERT_EQ(points[k], on ? canvas.At(xs[k], ys[k]) : CPixel(0u))
                            << xs[k] << "," << ys[k] << " lighting " << lighting << " threads " << threads;
                    }
                    EXPECT_EQ(points.back(), CPixel(0xDEADBEEFu));
                }
    CWorkerPool::SetThreadLimit(0);
    const int32_t outside[] = {203};
    const int32_t negative[] = {-1};
    EXPECT_EQ(renderer.RenderSamples(out.data(), stride, canvas.info, -1, outside, 1, rows.data(), 1),
              kErrBadParam);
    EXPECT_EQ(renderer.RenderSamples(out.data(), stride, canvas.info, -1, columns.data(), 1, negative, 1),
              kErrBadParam);
}
