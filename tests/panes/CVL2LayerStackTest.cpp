// The layer stack on the program's own layouts over a real layer manager: the
// thumbnail size, the list's layout with groups, names, blend marks, the buttons'
// requests, the scroll bar, the slide handle and the group drag's arithmetic.

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "Fennik/Core/fCProgress.h"
#include "Fennik/Text/CTextList.h"
#include "Fennik/Widgets/CImWidget.h"
#include "Fennik/Widgets/CTxWidget.h"
#include "painting/canvas/CProjectInfo.h"
#include "painting/canvas/CanvasMessages.h"
#include "painting/stack/CLayerManager.h"
#include "panes/CVL2Button.h"
#include "panes/CVL2LayerStack.h"
#include "panes/CVL2PopupMenu.h"
#include "tests/panes/PaneTestSupport.h"
#include "tests/panes/TextFit.h"
#include "tests/support/FakeClock.h"
#include "tests/support/TestText.h"

namespace {

// The pointer with the Option key held or not.
class KeyInput : public FakePaneInput
{
public:
    int32_t IsKeyDown(int32_t code) override { return code == kKeyOption ? option : 0; }
    int32_t option = 0;
};

// The menu tests' application, with the titles of the progress reports begun.
class ProgressApp : public MenuApp
{
public:
    int32_t SendMessage(MessageID id, void* sender, int64_t arg) override
    {
        if (id == eProgressBegin && sender)
            titles.push_back(Text(static_cast<fCProgress*>(sender)->GetName()));
        return MenuApp::SendMessage(id, sender, arg);
    }
    std::vector<std::u16string> titles;
};

class KeyHost : public FakePaneHost
{
public:
    CViewInputState& GetInput() override { return keys; }
    CWidget* GetWidgetUnderPointer() override
    {
        fCPoint at = keys.pointer;
        return backdrop.GetWidgetAt(at);
    }
    KeyInput keys;
};

// The document side as the controller is: the layer manager answers, and a command
// it answers with 0 passes on to the interface root (here the pane). Requests are
// recorded with their records' values.
class Document : public fCCmdTarget
{
public:
    error HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform) override
    {
        if (perform) {
            if (id == kMsgLayerVisible)
                visibility.push_back(MessageArgPointer<sLayerFloat>(arg)->value);
            if (id == kMsgMoveGroup || id == kMsgMoveLayer || id == kMsgMergeDown) {
                const int32_t* pair = MessageArgPointer<int32_t>(arg);
                moves.emplace_back(pair[0], pair[1]);
            }
        }
        const error result = layers.HandleMessage(id, sender, arg, perform);
        if (perform && result == kNoErr && pane)
            pane->ProcessMessage(id, sender, arg, perform);
        return result;
    }
    CLayerManager layers;
    CVL2Pane* pane = nullptr;
    std::vector<float> visibility;
    std::vector<std::pair<int32_t, int32_t>> moves;
};

class LayerStackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(app.loaded, kNoErr);
        fCCmdTarget::SetDocumentTarget(&document);
        ASSERT_EQ(document.layers.ResetLayers(nullptr, fCPoint(800, 600)), kNoErr);
        ASSERT_EQ(popups.CreateWidget(&host.backdrop), kNoErr);
        host.popups = &popups;
        ASSERT_EQ(pane.CreateRootWidget(&host.backdrop, nullptr), kNoErr);
        document.pane = &pane;
    }
    void TearDown() override
    {
        document.pane = nullptr;
        fCCmdTarget::SetDocumentTarget(nullptr);
    }
    // The painting's size reaches the pane as a new project does.
    error NewProject(int32_t width, int32_t height)
    {
        CProjectInfo project;
        project.width = width;
        project.height = height;
        return pane.ProcessMessage(kMsgNewProject, nullptr, MessageArg(&project), 1);
    }
    // The list the layout test reads, 30 entries (index: kind): 0-3 paint, 4 the end
    // of the open group whose header is 9, 5-8 paint, 10-14 paint, 15 the end of the
    // closed group whose header is 20, 16-19 paint, 21-29 paint.
    void BuildThirty()
    {
        for (int32_t i = 1; i < 30; ++i) {
            const int32_t kind = i == 4 || i == 15 ? kLayerKindGroupEnd
                                 : i == 9          ? kLayerKindGroupOpen
                                 : i == 20         ? kLayerKindGroupClosed
                                                   : kLayerKindPaint;
            ASSERT_NE(document.layers.InsertEntry(i, kind), nullptr);
        }
        document.layers.UpdateLayerGroups();
        ASSERT_EQ(NewProject(800, 600), kNoErr);
        ASSERT_EQ(pane.RebuildList(0), kNoErr);
    }
    fCPoint CentreOf(CWidget* widget)
    {
        fCPoint p(widget->Width() / 2, widget->Height() / 2);
        widget->LocalToRoot(p);
        return p;
    }
    // A click as the window root delivers it: pressed and released over the widget.
    void Click(CWidget* widget)
    {
        ASSERT_NE(widget, nullptr);
        host.keys.pointer = CentreOf(widget);
        host.keys.heldTicks = 1;
        CWidget* out = nullptr;
        fCPoint at = host.keys.pointer;
        host.backdrop.DispatchLButtonDown(out, at);
    }
    CWidget* Part(int32_t index, int32_t id)
    {
        CWidget* entry = pane.FindEntry(index);
        return entry ? entry->FindWidgetByID(id) : nullptr;
    }

    ProgressApp app;
    FakeClock clock;
    KeyHost host;
    CVL2PopupManager popups;
    Document document;
    CVL2LayerStack pane;
};

TEST(LayerStackMaths, ThumbnailSizeFollowsTheShapeWithinItsLimits)
{
    const struct
    {
        int32_t width, height, tw, th;
    } cases[] = {{800, 600, 80, 60}, {4000, 100, 400, 60}, {100, 800, 60, 60},
                 {600, 600, 60, 60}, {1000, 600, 100, 60}, {800, 0, -1, -1}};
    for (const auto& c : cases) {
        const fCPoint size = LayerStack::ThumbnailSize(c.width, c.height);
        EXPECT_EQ(size.x, c.tw) << c.width << " x " << c.height;
        EXPECT_EQ(size.y, c.th) << c.width << " x " << c.height;
    }
}

TEST(LayerStackMaths, GroupDropDestinations)
{
    // Header h = 10, end marker j = 6: the group spans 6..10.
    const struct
    {
        int32_t d, to;
    } cases[] = {
        {6, -1},  {8, -1},  {10, -1}, {11, -1}, // inside its span, its place, just above: no move
        {12, 11}, {20, 19},                     // up the list: d - 1
        {5, 9},   {0, 4},                       // down: d grows by the group's extent
    };
    for (const auto& c : cases)
        EXPECT_EQ(LayerStack::GroupDestination(c.d, 10, 6), c.to) << "d = " << c.d;
}

TEST(LayerStackMaths, AutoScrollStepsGrowEveryFifthStepEveryTwentyMilliseconds)
{
    LayerStack::CAutoScroll scroll;
    uint64_t now = 5000;
    std::vector<int32_t> steps;
    for (int32_t i = 0; i < 90; ++i, now += 20)
        steps.push_back(scroll.Step(now));
    const std::vector<int32_t> first(steps.begin(), steps.begin() + 11);
    EXPECT_EQ(first, (std::vector<int32_t>{4, 4, 4, 4, 6, 6, 6, 6, 6, 8, 8}));
    EXPECT_EQ(steps.back(), 40);
    EXPECT_EQ(*std::max_element(steps.begin(), steps.end()), 40);
    // Under 20 ms after a step: no step.
    EXPECT_EQ(scroll.Step(now - 20 + 19), 0);
    EXPECT_EQ(scroll.Step(now), 40);
}

TEST_F(LayerStackTest, NewProjectSetsTheThumbnailSizeAndNeedsItsArgument)
{
    EXPECT_EQ(pane.ProcessMessage(kMsgNewProject, nullptr, 0, 1), kErrBadParam);
    EXPECT_EQ(pane.GetThumbnailSize(), fCPoint(-1, -1));
    ASSERT_EQ(NewProject(4000, 100), kNoErr);
    EXPECT_EQ(pane.GetThumbnailSize(), fCPoint(400, 60));
    fCPoint asked(0, 0);
    document.layers.HandleMessage(kMsgLayerImageSize, nullptr, MessageArg(&asked), 0);
    EXPECT_EQ(asked, fCPoint(400, 60));
    // The visible pane rebuilt its list at the new size.
    ASSERT_NE(pane.FindEntry(0), nullptr);
    EXPECT_EQ(pane.FindEntry(0)->Width(), 460);
    EXPECT_EQ(Part(0, kLayerThumbnailID)->Width(), 400);
}

TEST_F(LayerStackTest, EntriesOfThirtyLayersWithAnOpenAndAClosedGroup)
{
    BuildThirty();
    // Painted 72 high unnamed, headers 22 + 6, ends 8 + 4; the closed group's
    // layers have no visible entry.
    const struct
    {
        int32_t index, y;
    } shown[] = {{29, 0},   {21, 576}, {20, 648}, {15, 676}, {14, 688}, {10, 976},
                 {9, 1048}, {8, 1076}, {5, 1292}, {4, 1364}, {3, 1376}, {0, 1592}};
    for (const auto& s : shown) {
        CWidget* entry = pane.FindEntry(s.index);
        ASSERT_NE(entry, nullptr) << s.index;
        EXPECT_TRUE(entry->IsVisible()) << s.index;
        EXPECT_EQ(entry->GetRect().top, s.y) << s.index;
    }
    for (int32_t i = 16; i <= 19; ++i)
        EXPECT_FALSE(pane.FindEntry(i)->IsVisible()) << i;
    EXPECT_EQ(pane.GetList()->Height(), 1664);
    // Group headers show their state: open (image 1) and closed (image 0).
    EXPECT_EQ(static_cast<CImWidget*>(Part(9, kGroupIndicatorID))->ImageIndex(), 1);
    EXPECT_EQ(static_cast<CImWidget*>(Part(20, kGroupIndicatorID))->ImageIndex(), 0);

    // Scrolling to a layer of the closed group without expanding shows its header.
    const int32_t view = pane.GetList()->GetParent()->Height();
    ASSERT_EQ(pane.ScrollToEntry(17, 0, 0), kNoErr);
    const int32_t top = pane.GetList()->GetRect().top;
    EXPECT_LT(top, 0);
    EXPECT_GE(648 + top, 0);
    EXPECT_LE(676 + top, view);
    EXPECT_FALSE(pane.FindEntry(17)->IsVisible());
    // With expansion the group opens and the layer itself comes into view.
    ASSERT_EQ(pane.ScrollToEntry(17, 1, 0), kNoErr);
    ASSERT_TRUE(pane.FindEntry(17)->IsVisible());
    const fCRect& r = pane.FindEntry(17)->GetRect();
    EXPECT_GE(r.top + pane.GetList()->GetRect().top, 0);
    EXPECT_LE(r.bottom + pane.GetList()->GetRect().top, view);
}

TEST_F(LayerStackTest, NamesBlendMarksAndTheBottomLayer)
{
    ASSERT_EQ(NewProject(800, 600), kNoErr);
    ASSERT_EQ(document.layers.NewLayer(1, 0, kLayerKindPaint, 1), kNoErr);
    ASSERT_EQ(pane.RebuildList(0), kNoErr);
    EXPECT_EQ(pane.FindEntry(1)->Height(), 72);
    fCString name(u"Sky");
    sLayerString rename{1, &name};
    ASSERT_EQ(fCCmdTarget::SendToDocumentTarget(kMsgLayerName, nullptr, MessageArg(&rename)), kNoErr);
    // An unnamed entry is 11 pixels shorter; the entries below move with it.
    EXPECT_EQ(pane.FindEntry(1)->Height(), 83);
    EXPECT_EQ(pane.FindEntry(0)->GetRect().top, 83);
    EXPECT_TRUE(Part(1, kLayerNameID)->IsVisible());

    // The first mode hides the mark; the classic multiply shows mark 2.
    EXPECT_FALSE(Part(1, kLayerBlendButtonID)->IsVisible());
    sLayerLong multiply{1, 3000000235};
    ASSERT_EQ(fCCmdTarget::SendToDocumentTarget(kMsgBlendModeName, nullptr, MessageArg(&multiply)), kNoErr);
    EXPECT_TRUE(Part(1, kLayerBlendButtonID)->IsVisible());
    EXPECT_EQ(static_cast<CImWidget*>(Part(1, kLayerBlendButtonID)->GetChild(0))->ImageIndex(), 2);

    // The bottom layer never shows a mark, whatever its mode, and opens no popup.
    sLayerLong bottom{0, 3000000217};
    ASSERT_EQ(fCCmdTarget::SendToDocumentTarget(kMsgBlendModeName, nullptr, MessageArg(&bottom)), kNoErr);
    ASSERT_EQ(pane.RebuildList(0), kNoErr);
    CWidget* blend0 = Part(0, kLayerBlendButtonID);
    ASSERT_NE(blend0, nullptr);
    EXPECT_FALSE(blend0->IsVisible());
    CVL2Button probe;
    ASSERT_EQ(probe.Attach(blend0, &pane, nullptr, 0), kNoErr);
    EXPECT_EQ(pane.OnSubButtonClicked(&probe), kNoErr);
    EXPECT_FALSE(popups.IsOpen());
    // Layer 1's mark opens the blend popup with its mode checked.
    Click(Part(1, kLayerBlendButtonID));
    ASSERT_TRUE(popups.IsOpen());
    EXPECT_EQ(popups.GetPopupID(), 1);
    EXPECT_EQ(popups.GetOpenLevel(0)->GetListID(), kBlendMenuListID);
}

TEST_F(LayerStackTest, VisibilityClicksAndTheOptionKey)
{
    ASSERT_EQ(NewProject(800, 600), kNoErr);
    ASSERT_EQ(document.layers.NewLayer(1, 0, kLayerKindPaint, 1), kNoErr);
    ASSERT_EQ(pane.RebuildList(0), kNoErr);
    Click(Part(1, kLayerVisibilityID));
    host.keys.option = 1;
    Click(Part(1, kLayerVisibilityID)); // hidden: shown again, the key changes nothing
    Click(Part(1, kLayerVisibilityID)); // shown: hiding with Option asks for -1
    EXPECT_EQ(document.visibility, (std::vector<float>{0.0f, 1.0f, -1.0f}));
    // The icons follow: layer 1 shown, layer 0 hidden by the solo request.
    EXPECT_EQ(static_cast<CImWidget*>(Part(1, kLayerVisibilityID))->ImageIndex(), 0);
    EXPECT_EQ(static_cast<CImWidget*>(Part(0, kLayerVisibilityID))->ImageIndex(), 1);
}

TEST_F(LayerStackTest, PaneMenuDisablesFlatteningWithOneLayer)
{
    ASSERT_EQ(NewProject(800, 600), kNoErr);
    ASSERT_EQ(pane.RebuildList(0), kNoErr);
    CWidget* button = pane.GetRootWidget()->FindWidgetByID(kLayerMenuButtonID);
    auto flattenEnabled = [&] {
        CVL2PopupMenu* level = popups.GetOpenLevel(0);
        for (int32_t i = 0; level && i < level->GetItemCount(); ++i)
            if (uint32_t(CVL2PopupMenu::EntryID(level->GetItem(i))) == 3000000203u)
                return level->IsItemEnabled(level->GetItem(i));
        return -1;
    };
    Click(button);
    ASSERT_TRUE(popups.IsOpen());
    EXPECT_EQ(flattenEnabled(), 0);
    popups.Finish(nullptr, -1);
    ASSERT_EQ(document.layers.NewLayer(1, 0, kLayerKindPaint, 1), kNoErr);
    Click(button);
    EXPECT_EQ(flattenEnabled(), 1);
}

// Flatten reads as one command in each language: the pane menu's item, the layer
// submenu's and the layer pane's (both list 9035), and the title of the progress
// that choosing it begins. Each language in an application of its own, as the
// program loads one: its text lists are kept in the application's pool.
class FlattenTextTest : public LayerStackTest, public ::testing::WithParamInterface<size_t>
{
};

TEST_P(FlattenTextTest, OneTextInItsMenusAndItsProgress)
{
    const std::u16string expected[] = {u"Auf eine Ebene reduzieren", u"Flatten Layers"};
    static_assert(std::size(expected) == std::size(kTestLanguages));
    ASSERT_EQ(UseLanguage(app, host, kTestLanguages[GetParam()]), kNoErr);
    ASSERT_EQ(NewProject(800, 600), kNoErr);
    ASSERT_EQ(document.layers.NewLayer(1, 0, kLayerKindPaint, 1), kNoErr);
    ASSERT_EQ(pane.RebuildList(0), kNoErr);

    Click(pane.GetRootWidget()->FindWidgetByID(kLayerMenuButtonID));
    ASSERT_TRUE(popups.IsOpen());
    CVL2PopupMenu* level = popups.GetOpenLevel(0);
    std::u16string item;
    for (int32_t i = 0; i < level->GetItemCount(); ++i)
        if (uint32_t(CVL2PopupMenu::EntryID(level->GetItem(i))) == kStrFlattenLayers)
            if (auto* text = dynamic_cast<CTxWidget*>(
                    level->GetItem(i)->GetWidget()->FindWidgetByID(kPopupItemTextID)))
                item = Text(text->String());
    EXPECT_EQ(item, expected[GetParam()]);
    CTextList* layerMenu = CTextList::CreateFromRes(9035);
    ASSERT_NE(layerMenu, nullptr);
    EXPECT_EQ(Text(layerMenu->GetStringByID(int32_t(kStrFlattenLayers))), item);

    popups.Finish(level, int32_t(kStrFlattenLayers));
    EXPECT_EQ(document.layers.GetLayerCount(), 1);
    EXPECT_EQ(app.titles, std::vector<std::u16string>{item});
}

INSTANTIATE_TEST_SUITE_P(Languages, FlattenTextTest, ::testing::Range(size_t(0), std::size(kTestLanguages)),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             return Narrow(kTestLanguages[info.param].code);
                         });

TEST_F(LayerStackTest, ScrollThumbFollowsTheList)
{
    ASSERT_EQ(NewProject(800, 600), kNoErr);
    ASSERT_EQ(pane.RebuildList(0), kNoErr);
    // A list shorter than its view: no thumb, the list at the top.
    EXPECT_FALSE(pane.GetThumb()->IsVisible());
    EXPECT_EQ(pane.GetList()->GetRect().top, 0);

    BuildThirty();
    CWidget* thumb = pane.GetThumb();
    ASSERT_TRUE(thumb->IsVisible());
    EXPECT_GE(thumb->Height(), 20);
    EXPECT_EQ(thumb->GetRect().top, 5);
    ASSERT_EQ(pane.ScrollToEntry(0, 0, 0), kNoErr);
    const int32_t view = pane.GetList()->GetParent()->Height();
    EXPECT_EQ(pane.GetList()->GetRect().bottom, view);
    EXPECT_EQ(thumb->GetRect().bottom, thumb->GetParent()->Height() - 5);
}

TEST_F(LayerStackTest, HandleReleasedNearItTogglesTheSlide)
{
    CWidget* handle = pane.GetHandleWidget();
    ASSERT_NE(handle, nullptr);
    auto press = [&](int32_t dy) {
        const fCPoint start = CentreOf(handle);
        host.keys.pointer = start;
        host.keys.heldTicks = 3;
        host.keys.onTick = [&, start, dy] { host.keys.pointer = fCPoint(start.x, start.y + dy); };
        CWidget* out = nullptr;
        fCPoint at(0, 0);
        CVL2LayerStack::TrackHandlePress(&pane, handle, out, at);
        host.keys.onTick = nullptr;
    };
    const int32_t top = pane.GetRootWidget()->GetRect().top;
    press(4);
    EXPECT_EQ(pane.GetSlideState(), 1);
    EXPECT_EQ(pane.GetRootWidget()->GetRect().top, top);
    // Five pixels is a drag: the pane moves and keeps its state.
    press(-5);
    EXPECT_EQ(pane.GetSlideState(), 1);
    EXPECT_EQ(pane.GetRootWidget()->GetRect().top, top - 5);
}

TEST_F(LayerStackTest, BottomEdgeAndResizeKeepClearOfTheColourPicker)
{
    // A colour picker 200 high along the bottom of the 800 x 600 root: its top is 400.
    auto* picker = new CWidget;
    picker->SetID(5000);
    picker->SetSize(226, 200, 0);
    ASSERT_EQ(host.backdrop.AddChild(picker, 0), kNoErr);
    ASSERT_EQ(NewProject(800, 600), kNoErr);
    ASSERT_EQ(pane.RebuildList(0), kNoErr);
    CWidget* root = pane.GetRootWidget();
    const int32_t h = root->Height();
    ASSERT_LT(h, 300);
    pane.SetBottomEdge(350);
    EXPECT_EQ(root->GetRect().bottom, 350);
    pane.SetBottomEdge(580); // below the picker's top: on it
    EXPECT_EQ(root->GetRect().bottom, 400);
    pane.SetBottomEdge(h / 2); // too high for the pane: at the top
    EXPECT_EQ(root->GetRect().top, 0);

    // A window resize keeps the pane's centre at its share of the height, clear of
    // the picker; an old height of 0 changes nothing.
    pane.SetBottomEdge(300);
    const int32_t centre = (root->GetRect().top + root->GetRect().bottom) / 2;
    ASSERT_EQ(pane.SetPosition(fCPoint(800, 0), 0), kNoErr);
    EXPECT_EQ(root->GetRect().bottom, 300);
    ASSERT_EQ(pane.SetPosition(fCPoint(800, 300), 0), kNoErr);
    EXPECT_EQ((root->GetRect().top + root->GetRect().bottom) / 2, std::min(centre * 2, 400 - h / 2));
    EXPECT_LE(root->GetRect().bottom, 400);
}

TEST_F(LayerStackTest, GroupPressOfFourPixelsIsAClick)
{
    ASSERT_EQ(document.layers.NewLayer(1, 0, kLayerKindPaint, 1), kNoErr);
    ASSERT_EQ(document.layers.AddGroup(2, kLayerKindGroupOpen), kNoErr);
    ASSERT_EQ(NewProject(800, 600), kNoErr);
    ASSERT_EQ(pane.RebuildList(0), kNoErr);
    CWidget* bar = Part(3, kGroupBarID);
    ASSERT_NE(bar, nullptr);
    const fCPoint start = CentreOf(bar);
    host.keys.pointer = start;
    host.keys.heldTicks = 3;
    host.keys.onTick = [&] { host.keys.pointer = fCPoint(start.x, start.y + 4); };
    CWidget* out = nullptr;
    fCPoint at = start;
    host.backdrop.DispatchLButtonDown(out, at);
    host.keys.onTick = nullptr;
    EXPECT_TRUE(document.moves.empty());
    sLayerLong state{3, 0};
    document.layers.HandleMessage(kMsgGroupKind, nullptr, MessageArg(&state), 0);
    EXPECT_EQ(state.value, kLayerKindGroupClosed);

    // Dragged 40 pixels down, below the bottom layer: one move to the bottom.
    ASSERT_EQ(pane.RebuildList(0), kNoErr);
    bar = Part(3, kGroupBarID);
    host.keys.pointer = CentreOf(bar);
    host.keys.heldTicks = 30;
    host.keys.onTick = [&] { host.keys.pointer.y += 8; };
    out = nullptr;
    at = host.keys.pointer;
    host.backdrop.DispatchLButtonDown(out, at);
    host.keys.onTick = nullptr;
    ASSERT_EQ(document.moves.size(), 1u);
    EXPECT_EQ(document.moves[0], std::make_pair(3, 1));
    CLayerInfo info;
    info.spare = 1;
    document.layers.HandleMessage(kMsgLayerInfo, nullptr, MessageArg(&info), 0);
    EXPECT_EQ(info.kind, kLayerKindGroupClosed);
}

} // namespace
