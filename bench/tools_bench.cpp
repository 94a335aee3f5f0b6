// The quadrilateral rasteriser of the tools beside cairo: 100,000 swept quads of
// about 40 × 12 cells (a brush 40 cells wide moving 12 cells), at random places
// and angles on a 1024 × 1024 layer, painted through RasterizeQuad with a PaintCell
// that only adds the coverage to the cell's thickness, and the same quads filled
// as anti-aliased polygons by cairo into an 8-bit and a 32-bit surface.
#include <cmath>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>
#include <cairo.h>

#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "bench/BenchSupport.h"
#include "painting/cells/CPaintCellMap.h"
#include "painting/cells/CPaintCellNav.h"
#include "tools/CToolBase.h"

namespace {

constexpr int32_t kSize = 1024;
constexpr int32_t kQuads = 100000;
constexpr float kWidth = 40.0f;
constexpr float kStep = 12.0f;

struct sQuad
{
    // The order is not the outline's: a to c is the left side and b to d the right, so a path
    // round the quad must go a, c, d, b.
    fCRPoint a, b, c, d; // previous left, previous right, current left, current right
};

// Built on the first call and kept for the run. The fixed seed gives every benchmark the same
// quads in the same order, so their times can be compared.
const std::vector<sQuad>& Quads()
{
    static const std::vector<sQuad> quads = [] {
        std::vector<sQuad> list(kQuads);
        uint64_t seed = 29;
        for (sQuad& q : list) {
            // Centres fall in 30..993 on both axes. A corner lies at most sqrt(20² + 6²), about
            // 20.9 cells, from the centre, so each quad stays inside the layer at any angle and
            // none is clipped.
            const float cx = 30.0f + float(Next(seed) % (kSize - 60));
            const float cy = 30.0f + float(Next(seed) % (kSize - 60));
            const float angle = float(Next(seed) % 6283) / 1000.0f;
            // The normal is dir turned a quarter turn. At angle 0 with the centre at (100, 100),
            // dir is (1, 0) and half is (0, 20), which gives a (94, 80), b (94, 120), c (106, 80)
            // and d (106, 120).
            const fCRPoint dir(std::cos(angle), std::sin(angle)), normal(-dir.y, dir.x);
            const fCRPoint back(cx - dir.x * kStep / 2, cy - dir.y * kStep / 2);
            const fCRPoint ahead(cx + dir.x * kStep / 2, cy + dir.y * kStep / 2);
            const fCRPoint half(normal.x * kWidth / 2, normal.y * kWidth / 2);
            q = {back - half, back + half, ahead - half, ahead + half};
        }
        return list;
    }();
    return quads;
}

// The least a tool can do with a cell.
class CTrivialTool : public CToolBase
{
public:
    void RebuildBrush() override {}
    float GetMinSize() override { return 1.0f; }
    float GetMaxSize() override { return 100.0f; }
    float GetDabSpacing(float width) override { return width; }
    void PaintCell(CPaintCell* cell, int32_t, const fCRPoint&, int32_t coverage, float) override
    {
        // The sum wraps at 65536 instead of saturating. The cells are not cleared between
        // iterations, so thickness keeps growing through a run and its value means nothing.
        cell->thickness = uint16_t(cell->thickness + coverage);
    }
    // Call before each RasterizeQuad, which takes no quad argument and works from the edges held
    // in the tool.
    void SetQuad(const sQuad& q)
    {
        mPreviousEdge.left = q.a;
        mPreviousEdge.right = q.b;
        mCurrentEdge.left = q.c;
        mCurrentEdge.right = q.d;
    }
};

void Ours_RasterizeQuad(benchmark::State& state)
{
    CPaintCellMap map(kSize, kSize);
    CPaintCellNav nav(&map);
    CImage8 grainImage(64, 64);
    CImNav8 grain(&grainImage);
    uint64_t seed = 3;
    for (int32_t y = 0; y < grain.mHeight; ++y)
        for (int32_t x = 0; x < grain.mWidth; ++x)
            grain.Row(y)[x] = uint8_t(Next(seed));
    CStrokeContext target;
    // The context holds plain pointers to nav and grain, so both must outlive the loop.
    target.layerCells = &nav;
    target.grain = &grain;
    target.grainDepth = 256;
    target.grainStep = 1 << 16;
    CTrivialTool tool;
    const std::vector<sQuad>& quads = Quads();
    for (auto _ : state) {
        for (const sQuad& q : quads) {
            tool.SetQuad(q);
            tool.RasterizeQuad(&target, -1, fCRPoint());
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kQuads);
}

void CairoFill(benchmark::State& state, cairo_format_t format)
{
    cairo_surface_t* surface = cairo_image_surface_create(format, kSize, kSize);
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    cairo_set_source_rgba(cr, 0.2, 0.3, 0.4, 0.1);
    const std::vector<sQuad>& quads = Quads();
    for (auto _ : state) {
        for (const sQuad& q : quads) {
            // Follows the outline a, c, d, b; going a, b, c, d would cross itself and fill two
            // triangles.
            cairo_move_to(cr, q.a.x, q.a.y);
            cairo_line_to(cr, q.c.x, q.c.y);
            cairo_line_to(cr, q.d.x, q.d.y);
            cairo_line_to(cr, q.b.x, q.b.y);
            cairo_close_path(cr);
            // cairo_fill also clears the path, so the next quad starts from an empty one.
            cairo_fill(cr);
        }
        cairo_surface_flush(surface);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kQuads);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

void Cairo_FillA8(benchmark::State& state)
{
    CairoFill(state, CAIRO_FORMAT_A8);
}

void Cairo_FillARGB32(benchmark::State& state)
{
    CairoFill(state, CAIRO_FORMAT_ARGB32);
}

} // namespace

BENCHMARK(Ours_RasterizeQuad)->Unit(benchmark::kMillisecond);
BENCHMARK(Cairo_FillA8)->Unit(benchmark::kMillisecond);
BENCHMARK(Cairo_FillARGB32)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Each pair names our benchmark first and its peer second, spelled as registered above.
    return RunBenchmarksWithRatios(
        argc, argv, {{"Ours_RasterizeQuad", "Cairo_FillA8"}, {"Ours_RasterizeQuad", "Cairo_FillARGB32"}});
}
