// The swatch palette's rebuild beside tinting the same chips with pixman.
//
// Ours: RebuildEntries of 2000 swatches from no entries (as a view switch or a
// shorter list makes it), in the grid view and in the list view, over the program's
// layouts: every chip made from its layout, placed, bound to a button, its base
// image copied and tinted, the rows' names set (the list view makes the rows in
// and beside its view only, as scrolling makes the others). The peer: pixman
// filling 2000 32 x 32 chips with a colour through the chip base's alpha (the tint
// alone). The goal: a rebuild within one 16 ms frame, the second peer (its ratio
// 1.00x or more).

#include <pixman.h>

#include <vector>

#include "BenchSupport.h"
#include "painting/document/CSwatchList.h"
#include "panes/CVL3SwatchFloater.h"
#include "tests/panes/PaneTestSupport.h"

namespace {

constexpr int32_t kSwatches = 2000;

// The controller's swatch queries over a list of its own.
class Swatches : public fCCmdTarget
{
public:
    error HandleMessage(MessageID id, void*, int64_t arg, int32_t perform) override
    {
        if (id == kMsgSwatchCount && !perform) {
            *MessageArgPointer<int32_t>(arg) = list.GetCount();
        } else if (id == kMsgSwatch && !perform) {
            auto* record = MessageArgPointer<CSwatchInfo>(arg);
            if (record->mIndex >= 0 && record->mIndex < list.GetCount()) {
                record->mColour = list[record->mIndex]->mColour;
                record->mName = list[record->mIndex]->mName;
            }
        }
        return kNoErr;
    }
    CSwatchList list;
};

struct SwatchBench
{
    SwatchBench()
    {
        fCCmdTarget::SetDocumentTarget(&swatches);
        for (int32_t i = 0; i < kSwatches; ++i) {
            auto* record = new CSwatchInfo(fCString(i % 3 ? u"Cadmium Red" : u"%%"));
            record->mColour = CPixel(0xFF000000u | uint32_t(i * 2654435761u >> 8));
            swatches.list.Append(record);
        }
        ok = app.loaded == kNoErr && pane.CreateRootWidget(&host.backdrop, nullptr) == kNoErr &&
             pane.Show(0, 0, 1, nullptr) == kNoErr;
    }
    ~SwatchBench() { fCCmdTarget::SetDocumentTarget(nullptr); }

    MenuApp app;
    FakePaneHost host;
    Swatches swatches;
    CVL3SwatchFloater pane;
    bool ok = false;
};

SwatchBench* gBench = nullptr;

void Rebuild(benchmark::State& state, int32_t mode)
{
    gBench->pane.SetViewMode(mode, 0);
    for (auto _ : state) {
        state.PauseTiming();
        gBench->pane.RemoveAllEntries(0);
        state.ResumeTiming();
        if (gBench->pane.RebuildEntries(0) != kNoErr || gBench->pane.GetEntryCount() != kSwatches) {
            state.SkipWithError("the swatches were not built");
            return;
        }
    }
}

void BM_RebuildGrid2000(benchmark::State& state)
{
    Rebuild(state, 0);
}
BENCHMARK(BM_RebuildGrid2000)->Unit(benchmark::kMillisecond);

void BM_RebuildList2000(benchmark::State& state)
{
    Rebuild(state, 1);
}
BENCHMARK(BM_RebuildList2000)->Unit(benchmark::kMillisecond);

// One 16 ms frame, the goal: the ratio against it is how many rebuilds fit in one.
void BM_Frame16ms(benchmark::State& state)
{
    for (auto _ : state)
        state.SetIterationTime(0.016);
}
BENCHMARK(BM_Frame16ms)->UseManualTime()->Unit(benchmark::kMillisecond);

// pixman: 2000 chips, each a colour through the 32 x 32 base's alpha.
void BM_PixmanTint2000(benchmark::State& state)
{
    std::vector<uint32_t> base(32 * 32);
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 32; ++x)
            base[size_t(y * 32 + x)] = (x == 0 || y == 0 || x == 31 || y == 31) ? 0x96FFFFFFu : 0xFFFFFFFFu;
    std::vector<uint32_t> chips(size_t(kSwatches) * 32 * 32);
    pixman_image_t* mask = pixman_image_create_bits(PIXMAN_a8r8g8b8, 32, 32, base.data(), 32 * 4);
    std::vector<pixman_image_t*> targets;
    for (int32_t i = 0; i < kSwatches; ++i)
        targets.push_back(
            pixman_image_create_bits(PIXMAN_a8r8g8b8, 32, 32, chips.data() + size_t(i) * 32 * 32, 32 * 4));
    for (auto _ : state) {
        for (int32_t i = 0; i < kSwatches; ++i) {
            const uint32_t c = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
            pixman_color_t colour{uint16_t((c >> 16 & 0xFF) * 257), uint16_t((c >> 8 & 0xFF) * 257),
                                  uint16_t((c & 0xFF) * 257), 0xFFFF};
            pixman_image_t* solid = pixman_image_create_solid_fill(&colour);
            pixman_image_composite32(PIXMAN_OP_SRC, solid, mask, targets[size_t(i)], 0, 0, 0, 0, 0, 0, 32,
                                     32);
            pixman_image_unref(solid);
        }
        benchmark::DoNotOptimize(chips.data());
    }
    for (pixman_image_t* target : targets)
        pixman_image_unref(target);
    pixman_image_unref(mask);
}
BENCHMARK(BM_PixmanTint2000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    SwatchBench bench;
    if (!bench.ok) {
        std::fprintf(stderr, "the swatch palette did not load\n");
        return 1;
    }
    gBench = &bench;
    return RunBenchmarksWithRatios(argc, argv,
                                   {{"BM_RebuildGrid2000", "BM_PixmanTint2000"},
                                    {"BM_RebuildList2000", "BM_PixmanTint2000"},
                                    {"BM_RebuildGrid2000", "BM_Frame16ms/manual_time"},
                                    {"BM_RebuildList2000", "BM_Frame16ms/manual_time"}});
}
