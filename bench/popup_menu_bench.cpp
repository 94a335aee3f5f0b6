// Opening the largest in-window popup menu beside the toolkit's own menu.
//
// Ours: the Tools menu of the menu bar (its list and, built with it, every submenu:
// tools, layer, blend modes, paint height, tracing, colour picker, stencils), with
// the states the bar's rules give it, opened over an 800 x 600 window root, drawn
// once into the window's image, then dismissed and the uncovered place drawn again.
// The peer: the same entries (texts, shortcut labels, separators, disabled and
// checked items, the submenus) built as the toolkit's menus, the first shown
// offscreen and painted once, then closed and deleted. The goal: at most twice the
// peer's time (a ratio of at least 0.5), and under one 16 ms frame. A closed menu's
// levels are kept for its next open; the first open, which builds them, is measured
// on its own.

#include <string>
#include <vector>

#include "BenchSupport.h"
#include "Fennik/Widgets/CImWidget.h"
#include "Fennik/Widgets/CTxWidget.h"
#include "panes/CVL2Button.h"
#include "panes/CVL2MenuBar.h"
#include "panes/CVL2PopupManager.h"
#include "panes/CVL2PopupMenu.h"
#include "platform/OffscreenMenu.h"
#include "tests/panes/PaneTestSupport.h"

namespace {

constexpr fCPoint kMenuPoint(300, 31);

// The owner of the popups: every answer is 0 (the levels go at the close).
class Owner : public fCCmdTarget
{
public:
    error HandleMessage(MessageID, void*, int64_t, int32_t) override { return kNoErr; }
};

// The program's menus over a window root of their own.
struct MenuBench
{
    MenuBench()
    {
        host.popups = &popups;
        ok = app.loaded == kNoErr && popups.CreateWidget(&host.backdrop) == kNoErr;
        host.backdrop.EnableBlit();
        CVL2MenuBar bar;
        bar.BuildMenuStates(kToolsMenuList, 1, states);
    }

    // Opens the Tools menu, draws it, dismisses it and draws the place it left.
    bool OpenDrawAndClose()
    {
        if (popups.ShowPopup(&owner, kToolsMenuList, kToolsMenuList, kMenuPoint, 0, &states.disable,
                             &states.check) != kNoErr)
            return false;
        host.backdrop.Update();
        popups.Finish(nullptr, -1);
        host.backdrop.Update();
        return true;
    }

    MenuApp app;
    FakePaneHost host;
    CVL2PopupManager popups;
    Owner owner;
    sMenuStates states;
    bool ok = false;
};

std::u16string Shown(CWidget* row, int32_t id)
{
    auto* text = dynamic_cast<CTxWidget*>(row->FindWidgetByID(id));
    if (!text || !text->IsVisible())
        return {};
    return std::u16string(text->String().GetText(), size_t(text->String().GetLength()));
}

// The entries of every level of the open popup as the toolkit's menus take them.
std::vector<platform::OffscreenMenu> EntriesOf(const CVL2PopupManager& popups)
{
    std::vector<platform::OffscreenMenu> menus;
    for (int32_t i = 0; i < popups.GetLevelCount(); ++i) {
        CVL2PopupMenu* level = popups.GetLevel(i);
        platform::OffscreenMenu menu;
        CWidget* widget = level->GetMenuWidget();
        for (int32_t r = 0; widget && r < widget->GetChildCount(); ++r) {
            CWidget* row = widget->GetChild(r);
            platform::OffscreenMenuEntry entry;
            if (row->GetID() == kPopupSeparatorID) {
                entry.separator = true;
                menu.push_back(entry);
                continue;
            }
            entry.title = Shown(row, kPopupItemTextID);
            entry.shortcut = Shown(row, kPopupShortcutID);
            entry.enabled = row->IsActive() != 0;
            CWidget* check = row->FindWidgetByID(kPopupCheckID);
            entry.checked = check && check->IsVisible();
            for (int32_t k = 0; k < level->GetItemCount(); ++k) {
                CVL2Button* item = level->GetItem(k);
                if (item->GetWidget() != row || level->SubmenuName(item).IsEmpty())
                    continue;
                for (int32_t s = 1; s < popups.GetLevelCount(); ++s) {
                    if (popups.GetLevel(s)->GetTitle() == level->SubmenuName(item)) {
                        entry.submenu = s;
                        break;
                    }
                }
            }
            menu.push_back(entry);
        }
        menus.push_back(std::move(menu));
    }
    return menus;
}

MenuBench* gBench = nullptr;
std::vector<platform::OffscreenMenu> gPeerMenus;

void BM_InWindowPopupMenu(benchmark::State& state)
{
    for (auto _ : state) {
        if (!gBench->OpenDrawAndClose()) {
            state.SkipWithError("the menu did not open");
            return;
        }
    }
}
BENCHMARK(BM_InWindowPopupMenu)->Unit(benchmark::kMillisecond);

// The first open of the menu: its levels made anew (the kept ones dropped first);
// the submenus' rows wait until they open.
void BM_InWindowPopupMenuFirstOpen(benchmark::State& state)
{
    for (auto _ : state) {
        gBench->popups.DestroyMenus();
        if (!gBench->OpenDrawAndClose()) {
            state.SkipWithError("the menu did not open");
            return;
        }
    }
}
BENCHMARK(BM_InWindowPopupMenuFirstOpen)->Unit(benchmark::kMillisecond);

void BM_ToolkitMenuOffscreen(benchmark::State& state)
{
    for (auto _ : state) {
        if (!platform::ShowMenuOnceOffscreen(gPeerMenus, kMenuPoint.x, kMenuPoint.y)) {
            state.SkipWithError("the toolkit's menu did not paint");
            return;
        }
    }
}
BENCHMARK(BM_ToolkitMenuOffscreen)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    MenuBench bench;
    if (!bench.ok || bench.popups.ShowPopup(&bench.owner, kToolsMenuList, kToolsMenuList, kMenuPoint, 0,
                                            &bench.states.disable, &bench.states.check) != kNoErr) {
        std::fprintf(stderr, "the program's menus did not load\n");
        return 1;
    }
    gPeerMenus = EntriesOf(bench.popups);
    bench.popups.Finish(nullptr, -1);
    size_t entries = 0;
    for (const auto& menu : gPeerMenus)
        entries += menu.size();
    std::printf("Tools menu: %zu levels, %zu rows\n", gPeerMenus.size(), entries);
    gBench = &bench;
    return RunBenchmarksWithRatios(argc, argv,
                                   {{"BM_InWindowPopupMenu", "BM_ToolkitMenuOffscreen"},
                                    {"BM_InWindowPopupMenuFirstOpen", "BM_ToolkitMenuOffscreen"}});
}
