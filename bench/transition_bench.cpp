// Transition frames at 800 x 600 with two captured pictures: the dissolve and the
// burn, each for a first frame (the noise map is made) and for steady frames (the
// map is reused), against pixman cross-fading the same two pictures (OVER through a
// constant mask), the least a frame of a two-picture transition can cost. The
// frames run on one core (threads:1) and on the whole worker pool (threads:0).
#include <benchmark/benchmark.h>

#include <pixman.h>

#include "BenchSupport.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "Fennik/Widgets/CCoWidget.h"
#include "Fennik/Widgets/CTransitionWidget.h"

namespace {

constexpr int32_t kWidth = 800, kHeight = 600;

CCoWidget* AddColour(CWidget* parent, uint32_t colour, const fCRect& r)
{
    auto* w = new CCoWidget;
    w->SetVisible(1, 0);
    w->SetColour(CPixel(colour), 0);
    parent->AddChild(w, 0);
    w->SetPosition(r.left, r.top, 0);
    w->SetSize(r.Width(), r.Height(), 0);
    return w;
}

// A window root with two panes of translucent boxes, and a transition widget over
// the window that holds both panes' pictures.
struct sScene
{
    CBackdrop root;
    CTransitionWidget* transition = nullptr;

    sScene()
    {
        root.SetSize(kWidth, kHeight, 0);
        root.SetVisible(1, 0);
        CWidget* panes[2];
        for (int32_t i = 0; i < 2; ++i) {
            panes[i] = AddColour(&root, i ? 0xFF2A3F66u : 0xFFE8E4DCu, {0, 0, kWidth, kHeight});
            for (int32_t k = 0; k < 40; ++k)
                AddColour(panes[i], 0x90000000u | (0x3C5A78u * uint32_t(k + i * 7)),
                          {(k * 97) % 700, (k * 61) % 520, (k * 97) % 700 + 100, (k * 61) % 520 + 80});
        }
        transition = new CTransitionWidget;
        root.AddChild(transition, 0);
        transition->SetSize(kWidth, kHeight, 0);
        transition->CaptureWidget(panes[0], 0);
        transition->CaptureWidget(panes[1], 1);
    }
};

void Frames(benchmark::State& state, TransitionProc proc, bool first)
{
    const ScopedThreadLimit threads(int32_t(state.range(0)));
    sScene scene;
    scene.transition->SetTransitionProc(proc, nullptr);
    scene.transition->SetProgress(0.5f, 0);
    float p = 0.3f;
    for (auto _ : state) {
        if (first) {
            // A size change makes the next frame remake the work image and the map.
            state.PauseTiming();
            scene.transition->SetSize(kWidth - 1, kHeight, 0);
            scene.transition->SetProgress(0.5f, 0);
            scene.transition->SetSize(kWidth, kHeight, 0);
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(scene.transition->SetProgress(p, 0));
        p = p > 0.7f ? 0.3f : p + 0.01f;
    }
}

void BM_DissolveFirstFrame(benchmark::State& state)
{
    Frames(state, &CTransitionWidget::TransitionDissolve, true);
}
void BM_DissolveSteadyFrame(benchmark::State& state)
{
    Frames(state, &CTransitionWidget::TransitionDissolve, false);
}
void BM_BurnFirstFrame(benchmark::State& state)
{
    Frames(state, &CTransitionWidget::TransitionBurn, true);
}
void BM_BurnSteadyFrame(benchmark::State& state)
{
    Frames(state, &CTransitionWidget::TransitionBurn, false);
}

void BM_PixmanCrossFade(benchmark::State& state)
{
    sScene scene;
    CImNav a(scene.transition->GetCapturedImage(0), nullptr),
        b(scene.transition->GetCapturedImage(1), nullptr);
    CImage work(kWidth, kHeight);
    CImNav out(&work, nullptr);
    auto wrap = [](const CImNav& nav) {
        return pixman_image_create_bits(PIXMAN_a8r8g8b8, nav.mWidth, nav.mHeight,
                                        reinterpret_cast<uint32_t*>(nav.GetBase()), nav.mRowBytes);
    };
    pixman_image_t *pa = wrap(a), *pb = wrap(b), *po = wrap(out);
    pixman_color_t half{0, 0, 0, 0x8000};
    pixman_image_t* mask = pixman_image_create_solid_fill(&half);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, pa, nullptr, po, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
        pixman_image_composite32(PIXMAN_OP_OVER, pb, mask, po, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
        benchmark::ClobberMemory();
    }
    for (pixman_image_t* i : {pa, pb, po, mask})
        pixman_image_unref(i);
}

} // namespace

BENCHMARK(BM_DissolveFirstFrame)->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DissolveSteadyFrame)->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BurnFirstFrame)->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BurnSteadyFrame)->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PixmanCrossFade)->Unit(benchmark::kMillisecond);
