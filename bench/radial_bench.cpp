// The radial controls' discs drawn again as on a hover heartbeat: the dial's 50 x 50
// pie at a new value, and the selector's disc with 5 and with 999 segments at a new
// highlight, each against cairo filling the same anti-aliased arcs (the filled arc,
// the rest and the gap; or every segment, the selection, the dividers and the dot)
// into a 50 x 50 ARGB surface.

#include <benchmark/benchmark.h>

#include <cairo.h>

#include <cmath>

#include "Fennik/Core/fSinCos.h"
#include "bench/BenchSupport.h"
#include "panes/CVL2PieWidget.h"
#include "panes/CVL3RadWidget.h"

namespace {

// Times two widget image builds and a cairo counterpart for each, both stepping through the same
// run of values or highlights so that a pair does comparable work. Setup stays ahead of each timed
// loop, so only the state change and the redraw are measured. The cairo side builds its shapes
// from wedges measured in turns, on one surface that is wiped at the start of each pass. At the
// end the benchmarks are paired by their registered names.
constexpr int32_t kSize = 50;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kCentre = kSize / 2.0, kRadius = kSize / 2.0 - 2.0;

void Ours_PieBuild(benchmark::State& state)
{
    CVL2PieWidget pie;
    pie.SetSize(kSize, kSize, 0);
    float value = 0.0f;
    for (auto _ : state) {
        value = value >= 1.0f ? 0.0f : value + 0.01f;
        pie.SetValue(value, 0);
        benchmark::DoNotOptimize(pie.BuildImage());
    }
}

// A wedge from turn a to turn b (clockwise from the top) of the disc.
void Wedge(cairo_t* cr, double a, double b)
{
    cairo_move_to(cr, kCentre, kCentre);
    // Cairo measures angles from the positive x axis, clockwise on screen because y grows
    // downwards, so taking off a quarter turn puts turn 0 at the top. The current point at the
    // centre makes cairo_arc add the first straight edge itself.
    cairo_arc(cr, kCentre, kCentre, kRadius, (a - 0.25) * kTwoPi, (b - 0.25) * kTwoPi);
    cairo_close_path(cr);
}

struct CairoSurface
{
    CairoSurface()
    {
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSize, kSize);
        cr = cairo_create(surface);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    }
    ~CairoSurface()
    {
        // The context holds its own reference to the surface, so it goes first and the surface's
        // last reference is dropped after it.
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    void Clear()
    {
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        // The operator stays set on the context, so without this the fills that follow would erase
        // instead of paint.
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    }
    cairo_surface_t* surface;
    cairo_t* cr;
};

void Cairo_PieBuild(benchmark::State& state)
{
    CairoSurface s;
    double value = 0.0;
    for (auto _ : state) {
        value = value >= 1.0 ? 0.0 : value + 0.01;
        // The dial leaves a gap of 0.08 turn centred on the top, so values spread over the other
        // 0.92: 0.5 ends at 0.5 * 0.92 + 0.04 = 0.5, straight down.
        const double end = value * 0.92 + 0.04;
        s.Clear();
        cairo_set_source_rgb(s.cr, 0.6, 0.6, 0.6);
        Wedge(s.cr, 0.04, end);
        cairo_fill(s.cr);
        cairo_set_source_rgb(s.cr, 1, 1, 1);
        Wedge(s.cr, end, 0.96);
        cairo_fill(s.cr);
        cairo_set_source_rgb(s.cr, 0.87, 0.87, 0.87);
        Wedge(s.cr, -0.04, 0.04);
        cairo_fill(s.cr);
        // Cairo requires a flush before the pixels are read directly, and it puts any pending
        // drawing inside the timed pass.
        cairo_surface_flush(s.surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(s.surface));
    }
}

void Ours_SelectorBuild(benchmark::State& state)
{
    const auto count = int32_t(state.range(0));
    CVL3RadWidget disc;
    disc.SetSize(kSize, kSize, 0);
    disc.SetSegmentCount(count, 0);
    disc.SetSelection(2, 0);
    int32_t highlight = 0;
    for (auto _ : state) {
        // With 5 segments the highlight runs 1, 2, 3, 4, 0 and round again; count must not be
        // zero.
        highlight = (highlight + 1) % count;
        disc.SetHighlight(highlight, 0);
        benchmark::DoNotOptimize(disc.BuildImage());
    }
}

void Cairo_SelectorBuild(benchmark::State& state)
{
    const auto count = int32_t(state.range(0));
    CairoSurface s;
    int32_t highlight = 0;
    for (auto _ : state) {
        highlight = (highlight + 1) % count;
        s.Clear();
        for (int32_t k = 0; k < count; ++k) {
            // The same segment that Ours_SelectorBuild selects, so count must be above 2 for it to
            // exist.
            if (k == 2)
                cairo_set_source_rgb(s.cr, 0.87, 0.87, 0.87);
            else
                cairo_set_source_rgb(s.cr, 1, 1, 1);
            Wedge(s.cr, double(k) / count, double(k + 1) / count);
            cairo_fill(s.cr);
        }
        // Drawn after the segments because its 0.8 alpha blends with the colour already there.
        cairo_set_source_rgba(s.cr, 0.66, 0.76, 0.25, 0.8);
        Wedge(s.cr, double(highlight) / count, double(highlight + 1) / count);
        cairo_fill(s.cr);
        cairo_set_source_rgb(s.cr, 0.6, 0.6, 0.6);
        cairo_set_line_width(s.cr, 1.0);
        // The dividers gather in one path and are stroked once; the stroke also empties the path,
        // so the dot's arc starts without a line leading to it.
        for (int32_t k = 0; k < count; ++k) {
            const double a = double(k) / count * kTwoPi;
            cairo_move_to(s.cr, kCentre, kCentre);
            cairo_line_to(s.cr, kCentre + kRadius * std::sin(a), kCentre - kRadius * std::cos(a));
        }
        cairo_stroke(s.cr);
        // The middle of segment 2, clockwise from the top: with 5 segments it is half a turn,
        // which puts the dot at (25, 44), 4 pixels inside the rim.
        const double middle = (2.5 / count) * kTwoPi;
        cairo_set_source_rgb(s.cr, 0.5, 0.5, 0.5);
        cairo_arc(s.cr, kCentre + (kRadius - 4) * std::sin(middle),
                  kCentre - (kRadius - 4) * std::cos(middle), 1.5, 0, kTwoPi);
        cairo_fill(s.cr);
        cairo_surface_flush(s.surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(s.surface));
    }
}

} // namespace

BENCHMARK(Ours_PieBuild)->Unit(benchmark::kMicrosecond);
BENCHMARK(Cairo_PieBuild)->Unit(benchmark::kMicrosecond);
// The argument becomes part of the registered name, as in Ours_SelectorBuild/5, and the pairs in
// main must spell it the same way.
BENCHMARK(Ours_SelectorBuild)->Arg(5)->Arg(999)->Unit(benchmark::kMicrosecond);
BENCHMARK(Cairo_SelectorBuild)->Arg(5)->Arg(999)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    // Built once before the benchmarks run, so its cost falls in none of the timings.
    BuildSinCosTable();
    return RunBenchmarksWithRatios(argc, argv,
                                   {{"Ours_PieBuild", "Cairo_PieBuild"},
                                    {"Ours_SelectorBuild/5", "Cairo_SelectorBuild/5"},
                                    {"Ours_SelectorBuild/999", "Cairo_SelectorBuild/999"}});
}
