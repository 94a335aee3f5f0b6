// The stencil coverage rasteriser beside cairo: a ruler 1000 canvas units long at
// scale 4 (4000 × 260) in the middle of an 8000 × 6000 mask, at 200 angles, drawn by
// RasteriseTurnedRect (what CFrisketWidget::RasteriseMask runs) and filled as the same
// turned rectangle by cairo's anti-aliased fill into an A8 surface. Each draw first
// clears the shape's bounding rows in both, so both pay the same clearing.
// The largest byte difference between the two masks over all angles is printed.
//
// Also: a 1920-pixel ruler drawn 60 times at each of five angles (DrawRuler: body,
// outline, ticks, numbers, end markers) beside cairo filling the same turned
// rectangle and stroking the same ticks into an image of the same size (no text).
// The ruler's shadow is lifted, as while it is dragged, when redraws follow each other.
//
// And the stencil shadow of a 1300 × 300 owner: the lifted rebuild with the draw of its
// whole extent, as each drag frame does, beside the resting build of the same owner.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include <benchmark/benchmark.h>
#include <cairo.h>

#include "Fennik/Files/CResourceIndex.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "Fennik/Widgets/CImWidget.h"
#include "bench/BenchSupport.h"
#include "painting/canvas/CCanvas.h"
#include "painting/canvas/CProjectInfo.h"
#include "painting/view/CCanvasView.h"
#include "platform/FontLibrary.h"
#include "stencils/CFrisketWidget.h"
#include "stencils/CVL3FrisketManager.h"
#include "stencils/CWidgetEffectFrisketShadow.h"
#include "stencils/StencilMessages.h"
#include "tests/support/FakeResources.h"
#include "tests/support/ResourceBytes.h"
#include "tests/support/TestStreams.h"

namespace {

// At one byte a pixel, a mask of this size takes 48,000,000 bytes. The 4000-long shape fits inside
// it at every angle, so neither rasteriser's work is cut short by an edge.
constexpr int32_t kWidth = 8000;
constexpr int32_t kHeight = 6000;
constexpr int32_t kAngles = 200;
constexpr float kLength = 1000.0f * 4.0f;
constexpr float kThickness = 65.0f * 4.0f;
const fCRPoint kCentre(4000.0f, 3000.0f);
constexpr float kTwoPi = 6.2831855f;

// Angles are fractions of a full turn, from 0 to 0.995 in steps of 1.8 degrees; i = 50 gives 0.25,
// the rectangle standing upright. A value of 1 is left out because it would repeat angle 0.
float Turns(int32_t i)
{
    return float(i) / float(kAngles);
}

// The rows the shape can touch, with a margin.
void ClearRows(uint8_t* base, int32_t stride)
{
    // Half the diagonal bounds the shape at any angle: hypot(4000, 260) is about 4008.4, half of
    // it rounds up to 2005, and the margin makes 2009. With the centre at row 3000, rows 991 up to
    // but not including 5009 are cleared, whatever angle was drawn before.
    const int32_t half = int32_t(std::ceil(std::hypot(kLength, kThickness) / 2.0f)) + 4;
    const int32_t top = std::max(0, int32_t(kCentre.y) - half),
                  bottom = std::min(kHeight, int32_t(kCentre.y) + half);
    // One memset covers the whole band, so base must be row 0 and the rows must follow each other
    // in memory, stride bytes apart.
    std::memset(base + ptrdiff_t(top) * stride, 0, size_t(bottom - top) * size_t(stride));
}

void RasteriseOurs(CImage8& mask, int32_t i)
{
    fCRect area(0, 0, kWidth, kHeight);
    RasteriseTurnedRect(&mask, area, kCentre, kLength, kThickness, Turns(i));
}

void FillCairo(cairo_t* cr, int32_t i)
{
    // Translate and rotate change the context's matrix for good. Without the save and restore
    // around them, each angle would be added to the ones before it.
    cairo_save(cr);
    // Moving the origin to the centre before rotating makes the rectangle, laid out around (0, 0),
    // turn about its own middle.
    cairo_translate(cr, kCentre.x, kCentre.y);
    // cairo takes radians, so the fraction of a turn is scaled by two pi: 0.25 becomes about 1.57.
    cairo_rotate(cr, double(Turns(i) * kTwoPi));
    cairo_rectangle(cr, -kLength / 2.0, -kThickness / 2.0, kLength, kThickness);
    cairo_fill(cr);
    cairo_restore(cr);
}

void Ours_RasteriseMask(benchmark::State& state)
{
    // The mask is made once, ahead of the loop, so its allocation isn't timed.
    CImage8 mask(kWidth, kHeight);
    CImNav8 nav(&mask);
    for (auto _ : state) {
        for (int32_t i = 0; i < kAngles; ++i) {
            ClearRows(nav.RowAddress(0), nav.mRowBytes);
            RasteriseOurs(mask, i);
        }
        benchmark::ClobberMemory();
    }
    // One iteration draws 200 rectangles, so the item rate reads as rectangles per second, the
    // same unit as cairo's benchmark.
    state.SetItemsProcessed(state.iterations() * kAngles);
}

void Cairo_FillA8(benchmark::State& state)
{
    // cairo sets its own row alignment, and a surface over the caller's memory must be given a
    // stride that follows it.
    const int32_t stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, kWidth);
    std::vector<uint8_t> pixels(size_t(stride) * kHeight, 0);
    // The surface draws straight into the vector without copying it, so the vector must neither be
    // resized nor go away before the surface is destroyed.
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(pixels.data(), CAIRO_FORMAT_A8, kWidth, kHeight, stride);
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    // An A8 surface keeps only alpha, so an alpha of 1 makes a fully covered pixel 255.
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    for (auto _ : state) {
        for (int32_t i = 0; i < kAngles; ++i) {
            // The rows are cleared behind cairo's back. It has to finish pending drawing before
            // the memory is written, and be told afterwards that the pixels changed.
            cairo_surface_flush(surface);
            ClearRows(pixels.data(), stride);
            cairo_surface_mark_dirty(surface);
            FillCairo(cr, i);
        }
        // Flushing inside the timed loop charges any drawing cairo has put off to the iteration
        // that asked for it.
        cairo_surface_flush(surface);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kAngles);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

// The largest difference between the two masks, over every angle.
void PrintLargestDifference()
{
    CImage8 mask(kWidth, kHeight);
    CImNav8 nav(&mask);
    const int32_t stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, kWidth);
    std::vector<uint8_t> pixels(size_t(stride) * kHeight, 0);
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(pixels.data(), CAIRO_FORMAT_A8, kWidth, kHeight, stride);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    int32_t largest = 0;
    // Counted over 200 angles of 48 million pixels, 9.6 billion comparisons in all, which a 32-bit
    // count could not be sure to hold.
    int64_t over8 = 0;
    for (int32_t i = 0; i < kAngles; ++i) {
        ClearRows(nav.RowAddress(0), nav.mRowBytes);
        RasteriseOurs(mask, i);
        cairo_surface_flush(surface);
        ClearRows(pixels.data(), stride);
        cairo_surface_mark_dirty(surface);
        FillCairo(cr, i);
        // The bytes are read directly below, so cairo must have finished writing them.
        cairo_surface_flush(surface);
        for (int32_t y = 0; y < kHeight; ++y) {
            const uint8_t* a = nav.Row(y);
            const uint8_t* b = pixels.data() + ptrdiff_t(y) * stride;
            for (int32_t x = 0; x < kWidth; ++x) {
                const int32_t d = std::abs(int32_t(a[x]) - int32_t(b[x]));
                largest = std::max(largest, d);
                // The comparison adds 1 or 0; a difference of exactly 8 is not counted.
                over8 += d > 8;
            }
        }
    }
    std::printf(
        "largest byte difference against cairo over %d angles: %d (%lld bytes differ by more than 8)\n",
        kAngles, largest, static_cast<long long>(over8));
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

// ---- drawing a ruler ----

constexpr float kRulerAngles[5] = {0.0f, 0.03f, 0.1f, 0.25f, 0.4f};
// With five angles this makes 300 draws an iteration, 60 in a row at an unchanged angle.
constexpr int32_t kRedraws = 60;

// The font library running with the digits' font as resource 4050.
class RulerFonts : public FakeResources
{
public:
    RulerFonts() : FakeResources(Bytes(), false)
    {
        platform::StartFontLibrary();
        std::ifstream in("/usr/share/fonts/opentype/urw-base35/NimbusSansNarrow-Regular.otf",
                         std::ios::binary);
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration. If the font can't be opened, the result is simply empty.
        const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        Bytes payload;
        // The payload is the font's length followed by its bytes.
        AppendLong(payload, uint32_t(file.size()));
        payload.insert(payload.end(), file.begin(), file.end());
        Load(mFonts, Join({VersionChunk(3), Chunk(FourCC("font"), 4050, u"Helvetica Narrow", payload)}));
        ReadResourceIndex(&mFontIndex, &mFonts);
        // Building the index reads from the stream, so it is put back to its start for the next
        // reader.
        mFonts.Rewind();
    }
    // Both getters lend out members of this object, so it must outlive whoever uses the fonts.
    fCStream* GetFontResourceStream() override { return &mFonts; }
    CResourceIndex* GetFontResourceIndex() override { return &mFontIndex; }

private:
    LineMemStream mFonts;
    CResourceIndex mFontIndex;
};

// The using declaration makes DrawRuler public here, so the benchmark can time the drawing alone
// without going through Refresh.
class BenchRuler : public CFrisketWidget
{
public:
    using CFrisketWidget::DrawRuler;
};

struct sRulerScene
{
    // Members are built in the order they are declared: the fonts come first, so the library is
    // running and the font stream loaded before any widget exists, and the canvas comes before the
    // view that refers to it.
    RulerFonts fonts;
    CBackdrop* root = new CBackdrop;
    CWidget* view = new CWidget;
    CCanvas canvas;
    CCanvasView cview{canvas};
    CVL3FrisketManager manager;
    BenchRuler* ruler = new BenchRuler;

    sRulerScene()
    {
        // The window is wide enough for the 1920 × 65 ruler at any angle, as its diagonal is about
        // 1921.
        root->SetSize(2400, 2400, 0);
        root->SetVisible(1, 0);
        view->SetID(5);
        view->SetVisible(1, 0);
        root->AddChild(view, 0);
        view->SetSize(2400, 2400, 0);
        canvas.Initialise();
        CProjectInfo info;
        info.width = 2400;
        info.height = 2400;
        canvas.NewCanvas(info);
        cview.AttachView(view);
        manager.SetCanvas(&canvas);
        manager.SetView(view);
        ruler->SetManager(&manager);
        ruler->SetKind(kFrisketKindRuler);
        ruler->SetMode(kFrisketMasksAndGuides, 0);
        ruler->SetLength(1920.0f, 0);
        manager.SetupFrisket(ruler, 1.0f, 0.0f, {0.0f, 0.0f});
        ruler->SetLifted(1, 0);
    }
};

sRulerScene& RulerScene()
{
    // Built on first use and never deleted. Both ruler benchmarks share it, so the angle one
    // leaves behind is still set when the other starts; each sets its own before drawing.
    static sRulerScene* scene = new sRulerScene;
    return *scene;
}

void Ours_DrawRuler(benchmark::State& state)
{
    sRulerScene& s = RulerScene();
    for (auto _ : state) {
        for (float angle : kRulerAngles) {
            // Turning the ruler stays off the clock, so only the redraws at the new angle are
            // measured.
            state.PauseTiming();
            s.ruler->SetRotation(angle, 0, 1);
            state.ResumeTiming();
            for (int32_t i = 0; i < kRedraws; ++i)
                s.ruler->DrawRuler();
        }
        benchmark::ClobberMemory();
    }
    // The 5 is the length of kRulerAngles and has to change with it.
    state.SetItemsProcessed(state.iterations() * 5 * kRedraws);
}

void Cairo_DrawRuler(benchmark::State& state)
{
    sRulerScene& s = RulerScene();
    for (auto _ : state) {
        for (float angle : kRulerAngles) {
            state.PauseTiming();
            s.ruler->SetRotation(angle, 0, 1);
            // The size is read after the turn, because the ruler's picture has different bounds at
            // each angle and cairo must fill an image just as large.
            const int32_t w = s.ruler->Width(), h = s.ruler->Height();
            cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
            cairo_t* cr = cairo_create(surface);
            state.ResumeTiming();
            for (int32_t i = 0; i < kRedraws; ++i) {
                cairo_save(cr);
                // The previous redraw is still in the surface, so it is wiped first. The operator
                // then has to go back to OVER, or the shapes would erase instead of paint.
                cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
                cairo_paint(cr);
                cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
                cairo_translate(cr, w / 2.0, h / 2.0);
                cairo_rotate(cr, double(angle) * 6.283185307179586);
                // These numbers repeat the scene's ruler, 1920 long and 65 thick, centred on the
                // origin; a new length there needs new numbers here.
                cairo_rectangle(cr, -960.0, -32.5, 1920.0, 65.0);
                cairo_set_source_rgba(cr, 1.0, 0.3, 0.3, 0.8);
                // Filling with preserve keeps the rectangle as the current path, which the
                // outline's stroke then uses and clears, leaving an empty path for the ticks.
                cairo_fill_preserve(cr);
                cairo_set_source_rgb(cr, 0.59, 0.59, 0.59);
                cairo_set_line_width(cr, 1.5);
                cairo_stroke(cr);
                // Both scales: 1880 pixels, a tick every 10 (major every 20).
                cairo_set_source_rgb(cr, 0.125, 0.125, 0.125);
                cairo_set_line_width(cr, 1.0);
                for (int32_t t = 0; t <= 188; ++t) {
                    // t = 0 gives x = -940 and t = 188 gives 940. Odd ticks are 4 long and even
                    // ones 7.
                    const double x = -940.0 + 10.0 * t, len = (t & 1) ? 4.0 : 7.0;
                    cairo_move_to(cr, x, -32.5);
                    cairo_line_to(cr, x, -32.5 + len);
                    // The second scale is the first turned by half a turn: it starts at the other
                    // end and points inwards from the opposite edge.
                    cairo_move_to(cr, -x, 32.5);
                    cairo_line_to(cr, -x, 32.5 - len);
                }
                // The 378 ticks are gathered into one path and stroked together.
                cairo_stroke(cr);
                cairo_restore(cr);
            }
            cairo_surface_flush(surface);
            // Freeing the surface isn't timed. The clock is started again before the next angle,
            // which pauses it itself.
            state.PauseTiming();
            cairo_destroy(cr);
            cairo_surface_destroy(surface);
            state.ResumeTiming();
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 5 * kRedraws);
}

// A 1300 × 300 image widget, opaque inside a clear pixel border, with the manager's
// shadow settings, and a target the size of the lifted extent.
struct sShadowScene
{
    CWidget parent;
    CImWidget* owner = new CImWidget;
    CWidgetEffectFrisketShadow* shadow = new CWidgetEffectFrisketShadow;
    // The owner's 1300 × 300 plus 50 pixels on every side, matching the origin of (50, 50) set
    // below.
    CImage target{1400, 400};

    sShadowScene()
    {
        parent.SetSize(1600, 600, 0);
        auto* image = new CImage(1300, 300);
        CImNav nav(image);
        // The loops below skip the outermost pixels, so this fill is what leaves them clear.
        nav.Fill(CPixel(0u));
        for (int32_t y = 1; y < 299; ++y)
            for (int32_t x = 1; x < 1299; ++x)
                nav.Row(y)[x] = CPixel(0xFFE0E0E0u);
        nav.Release();
        parent.AddChild(owner, 0);
        owner->SetImage(image, 1, 0);
        shadow->SetRestingBlur(1.5f, 0);
        shadow->SetRestingOffset(fCPoint(1, 1), 0);
        shadow->SetLiftedBlur(4.0f, 0);
        shadow->SetLiftedOffset(fCPoint(3, 3), 0);
        shadow->SetOpacity(148, 0);
        owner->AttachEffect(shadow, 0, 0);
        CImNav t(&target);
        t.Fill(CPixel(0xFF808080u));
        target.SetOrigin(fCPoint(50, 50));
    }
};

void Ours_ShadowLiftedFrame(benchmark::State& state)
{
    // Each run builds its own scene, so the lifted state set here can't carry over into the
    // resting benchmark.
    sShadowScene s;
    s.shadow->SetLifted(1, 0);
    for (auto _ : state) {
        s.shadow->RebuildFromImage(s.owner->Image());
        // The target isn't refilled between frames; each draw lands on what the last one left.
        s.shadow->Draw(s.shadow->GetExtent(), &s.target, 148);
        benchmark::ClobberMemory();
    }
}

// The same rebuild as the lifted frame without the draw, so the gap between the two is the cost of
// drawing.
void Ours_ShadowLiftedBuild(benchmark::State& state)
{
    sShadowScene s;
    s.shadow->SetLifted(1, 0);
    for (auto _ : state) {
        s.shadow->RebuildFromImage(s.owner->Image());
        benchmark::ClobberMemory();
    }
}

void Ours_ShadowRestingBuild(benchmark::State& state)
{
    // SetLifted isn't called here, so the shadow stays in its initial state.
    sShadowScene s;
    for (auto _ : state) {
        s.shadow->RebuildFromImage(s.owner->Image());
        benchmark::ClobberMemory();
    }
}

} // namespace

BENCHMARK(Ours_ShadowLiftedFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(Ours_ShadowLiftedBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(Ours_ShadowRestingBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(Ours_RasteriseMask)->Unit(benchmark::kMillisecond);
BENCHMARK(Cairo_FillA8)->Unit(benchmark::kMillisecond);
BENCHMARK(Ours_DrawRuler)->Unit(benchmark::kMillisecond);
BENCHMARK(Cairo_DrawRuler)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // This runs before the arguments are looked at, so the comparison is printed even when a
    // filter picks other benchmarks.
    PrintLargestDifference();
    // Pairs are given by name, so renaming a benchmark function means changing its string here
    // too. The resting build serves as the yardstick for both lifted ones.
    return RunBenchmarksWithRatios(argc, argv,
                                   {{"Ours_RasteriseMask", "Cairo_FillA8"},
                                    {"Ours_DrawRuler", "Cairo_DrawRuler"},
                                    {"Ours_ShadowLiftedFrame", "Ours_ShadowRestingBuild"},
                                    {"Ours_ShadowLiftedBuild", "Ours_ShadowRestingBuild"}});
}
