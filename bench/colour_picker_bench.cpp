// The colour picker's images at the real widget sizes (the 160 x 160 shade area, the
// 16 x 160 strip) in each view, built through the picker on the program's layout
// (view 2 rebuilds the shade area on every drag step), against a loop of Qt's
// QColor::fromHslF over the same pixels (a bench-only use of Qt).

#include <benchmark/benchmark.h>

#include <QColor>
#include <cmath>
#include <cstdio>
#include <memory>

#include "Fennik/App/CApp.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "Fennik/Widgets/CImWidget.h"
#include "panes/CColPick.h"
#include "panes/CPaneHost.h"
#include "tests/Fennik/App/AppTestSupport.h"

namespace {

// The program's resources, and a window root for the picker.
class BenchApp : public CApp
{
public:
    PlatformApp platformApp; // made first: the fonts and images need it
    BenchApp()
    {
        mContentsPath = fCString(VELMORA_BUILT_DATA "/");
        SetStringFileName(fCString(u"Languages:EN:system.fsf"));
        loaded = LoadResourceFiles();
    }
    error loaded = kNoErr;
};

struct Fixture
{
    Fixture()
    {
        if (app.loaded)
            std::fprintf(stderr, "the program's resources did not load: %d\n", int(app.loaded));
        backdrop.SetSize(800, 600, 0);
        picker->CreateRootWidget(&backdrop, nullptr);
    }
    // The picker's controls go while their widgets live.
    ~Fixture()
    {
        picker.reset();
        backdrop.DestroyChildren();
    }
    BenchApp app;
    CBackdrop backdrop;
    std::unique_ptr<CColPick> picker = std::make_unique<CColPick>();
};

void BM_ShadeImage(benchmark::State& state)
{
    Fixture f;
    f.picker->SetMode(int32_t(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(f.picker->BuildShadeImage());
    state.SetItemsProcessed(state.iterations() * 160 * 160);
}

void BM_StripImage(benchmark::State& state)
{
    Fixture f;
    f.picker->SetMode(int32_t(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(f.picker->BuildStripImage());
    state.SetItemsProcessed(state.iterations() * 16 * 160);
}

// The peer: the same shade geometry and the same pixels through QColor's HSL.
void BM_QColorShade(benchmark::State& state)
{
    CImage image(160, 160);
    for (auto _ : state) {
        CImNav nav(&image);
        for (int32_t y = 0; y < 160; ++y) {
            CPixel* row = nav.Row(y);
            const int32_t dy = 159 - y;
            for (int32_t x = 0; x < 160; ++x) {
                const int32_t dx = 159 - x;
                const int32_t d2 = dx * dx + dy * dy;
                if (d2 > 160 * 160)
                    continue;
                const float r = std::max(0.0f, (std::sqrt(float(d2)) - 24.0f) / 136.0f);
                const float a = 2.0f * std::atan2(float(dy), float(dx)) / 3.14159265f;
                row[x] = CPixel(QColor::fromHslF(std::min(a, 0.9999f), r, 0.5f).rgba());
            }
        }
        benchmark::DoNotOptimize(nav.Row(0));
    }
    state.SetItemsProcessed(state.iterations() * 160 * 160);
}

void BM_QColorStrip(benchmark::State& state)
{
    CImage image(16, 160);
    for (auto _ : state) {
        CImNav nav(&image);
        for (int32_t y = 0; y < 160; ++y) {
            const uint32_t colour = QColor::fromHslF(0.6f, 1.0f - float(y) / 160.0f, 0.5f).rgba();
            CPixel* row = nav.Row(y);
            for (int32_t x = 0; x < 16; ++x)
                row[x] = CPixel(colour);
        }
        benchmark::DoNotOptimize(nav.Row(0));
    }
    state.SetItemsProcessed(state.iterations() * 16 * 160);
}

} // namespace

BENCHMARK(BM_ShadeImage)->DenseRange(0, 5);
BENCHMARK(BM_StripImage)->DenseRange(0, 5);
BENCHMARK(BM_QColorShade);
BENCHMARK(BM_QColorStrip);
