// The layer information pane and the layer transform panel on the program's own
// layouts, over a real layer manager and renderer: the enable table, the opacity
// prompt and drag, the name commit, the group commands, and the transform history,
// keys and ending.

#include <gtest/gtest.h>

#include <vector>

#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Widgets/CImWidget.h"
#include "Fennik/Widgets/CTxEdWidget.h"
#include "Fennik/Widgets/CTxWidget.h"
#include "painting/canvas/CCanvasHost.h"
#include "painting/canvas/CanvasMessages.h"
#include "painting/render/CVL3Renderer.h"
#include "painting/stack/CLayerManager.h"
#include "panes/CStringPrompt.h"
#include "panes/CVL2Button.h"
#include "panes/CVL2LayerStack.h"
#include "panes/CVL2PopupManager.h"
#include "panes/CVL2PopupMenu.h"
#include "panes/CVL2TextEdit.h"
#include "panes/CVL3LayerInfo.h"
#include "panes/CVL3LayerTransformPanel.h"
#include "stencils/StencilMessages.h"
#include "tests/panes/PaneTestSupport.h"
#include "tests/panes/TextFit.h"
#include "tests/support/FakeClock.h"
#include "tools/CToolBase.h"
#include "tools/ToolMessages.h"

namespace {

class RendererHost : public CCanvasHost
{
public:
    CVL3Renderer* GetRenderer() override { return &renderer; }
    CVL3Renderer renderer;
};

class InfoHost : public FakePaneHost
{
public:
    CStringPrompt* GetStringPrompt() override { return prompt; }
    CCanvasHost* GetCanvasHost() override { return &canvas; }
    CStringPrompt* prompt = nullptr;
    RendererHost canvas;
};

// The document side: the layer manager answers; commands are recorded.
class Document : public fCCmdTarget
{
public:
    struct sSent
    {
        MessageID id;
        int64_t arg;
        float value;
        std::vector<int32_t> pair;
        fCString text;
    };
    error HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform) override
    {
        if (!perform && id == kMsgCurrentToolID) {
            *MessageArgPointer<int32_t>(arg) = tool;
            return kNoErr;
        }
        if (perform) {
            sSent sent{id, arg, 0.0f, {}, {}};
            if (id == kMsgLayerOpacity || id == kMsgLayerVisible)
                sent.value = MessageArgPointer<sLayerFloat>(arg)->value;
            if (id == kMsgMoveLayer || id == kMsgMergeDown) {
                const int32_t* pair = MessageArgPointer<int32_t>(arg);
                sent.pair = {pair[0], pair[1]};
                sentList.push_back(sent);
                return kNoErr;
            }
            if (id == kMsgLayerName)
                sent.text = *MessageArgPointer<sLayerString>(arg)->text;
            if (id == kMsgToolProperty)
                sent.value = MessageArgPointer<sToolPropertyValue>(arg)->value;
            if (id == kMsgSelectTool)
                tool = int32_t(arg);
            sentList.push_back(sent);
        }
        return layers.HandleMessage(id, sender, arg, perform);
    }
    int32_t Count(MessageID id) const
    {
        int32_t n = 0;
        for (const sSent& s : sentList)
            n += s.id == id;
        return n;
    }
    const sSent* Last(MessageID id) const
    {
        for (auto it = sentList.rbegin(); it != sentList.rend(); ++it)
            if (it->id == id)
                return &*it;
        return nullptr;
    }
    CLayerManager layers;
    std::vector<sSent> sentList;
    int32_t tool = 4901;
};

// The interface root: the pane-hiding message answers what the test sets.
class Interface : public fCCmdTarget
{
public:
    error HandleMessage(MessageID id, void*, int64_t arg, int32_t perform) override
    {
        if (id == kMsgShowPanes && perform) {
            shows.push_back(*MessageArgPointer<int32_t>(arg));
            return answer;
        }
        return kNoErr;
    }
    std::vector<int32_t> shows;
    error answer = kNoErr;
};

class LayerPanesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(app.loaded, kNoErr);
        fCCmdTarget::SetDocumentTarget(&document);
        fCCmdTarget::SetInterfaceTarget(&root);
        ASSERT_EQ(document.layers.ResetLayers(nullptr, fCPoint(200, 100)), kNoErr);
        ASSERT_EQ(prompt.CreateRootWidget(&host.backdrop, nullptr), kNoErr);
        host.prompt = &prompt;
    }
    void TearDown() override
    {
        fCCmdTarget::SetDocumentTarget(nullptr);
        fCCmdTarget::SetInterfaceTarget(nullptr);
    }
    void AddPaintLayers(int32_t n)
    {
        for (int32_t i = 0; i < n; ++i)
            ASSERT_NE(document.layers.InsertEntry(document.layers.GetLayerCount(), kLayerKindPaint), nullptr);
        document.layers.UpdateLayerGroups();
    }
    bool RowActive(CVL3LayerInfo& pane, uint32_t id)
    {
        CVL2Control* control = pane.FindControl(int32_t(id));
        return control && control->GetWidget() && control->GetWidget()->IsActive();
    }
    void Build(CVL3LayerInfo& pane, int32_t group)
    {
        pane.SetGroupFlag(group);
        ASSERT_EQ(pane.CreateRootWidget(&host.backdrop, nullptr), kNoErr);
    }
    error Click(CVL3LayerInfo& pane, int32_t id)
    {
        return pane.ProcessMessage(kMsgControlClicked, pane.FindControl(id), 0, 1);
    }

    MenuApp app;
    FakeClock clock;
    InfoHost host;
    Document document;
    Interface root;
    CStringPrompt prompt;
};

TEST_F(LayerPanesTest, EnableTableOfPaintedLayers)
{
    CVL3LayerInfo pane;
    Build(pane, 0);
    ASSERT_NE(pane.FindControl(int32_t(kCmdDeleteLayer)), nullptr);
    ASSERT_NE(pane.FindControl(int32_t(kCmdFlatten)), nullptr);
    // One layer: nothing to delete or flatten, nothing below to merge into, nothing
    // above to move past.
    ASSERT_EQ(pane.Show(0, 0, 0, nullptr), kNoErr);
    EXPECT_FALSE(RowActive(pane, kCmdDeleteLayer));
    EXPECT_FALSE(RowActive(pane, kCmdFlatten));
    EXPECT_FALSE(RowActive(pane, kCmdMergeDown));
    EXPECT_FALSE(RowActive(pane, kCmdMoveLayerUp));
    EXPECT_TRUE(RowActive(pane, kCmdClearLayer));
    // Each row looks as its state says: the rows the table leaves alone (Paper)
    // look like the ones it enables (Clear Layer).
    for (int32_t i = 0; i < pane.GetControlCount(); ++i) {
        CWidget* row = pane.GetControl(i)->GetWidget();
        const int32_t id = pane.GetControl(i)->GetID();
        // The command ids (3000000xxx) are the negative ones; the field and bars not.
        if (!row || id > 0)
            continue;
        CWidget* label = row->FindWidgetByID(kLayerInfoRowLabelID);
        ASSERT_NE(label, nullptr) << id;
        EXPECT_EQ(label->GetOpacity(), row->IsActive() ? 180 : 80) << uint32_t(id);
    }
    // The bottom layer's merge does nothing and the pane stays open.
    const size_t before = document.sentList.size();
    EXPECT_EQ(Click(pane, int32_t(kCmdMergeDown)), kNoErr);
    EXPECT_EQ(document.sentList.size(), before);
    EXPECT_TRUE(pane.IsVisible());
    pane.Hide(0, 0, 0);

    // Two layers: the bottom one moves up, the top one does not.
    AddPaintLayers(1);
    ASSERT_EQ(pane.Show(0, 0, 0, nullptr), kNoErr);
    EXPECT_TRUE(RowActive(pane, kCmdMoveLayerUp));
    pane.Hide(0, 0, 0);
    ASSERT_EQ(pane.Show(0, 0, 1, nullptr), kNoErr);
    EXPECT_FALSE(RowActive(pane, kCmdMoveLayerUp));
    EXPECT_TRUE(RowActive(pane, kCmdDeleteLayer));
    EXPECT_TRUE(RowActive(pane, kCmdFlatten));
    EXPECT_TRUE(RowActive(pane, kCmdMergeDown));
    EXPECT_EQ(Click(pane, int32_t(kCmdMergeDown)), kNoErr);
    EXPECT_FALSE(pane.IsVisible());
}

// In English and in German every label of the layer's and the group's pane shows
// whole: none wider than its box, none under the field or a bar beside it.
TEST_F(LayerPanesTest, EveryLabelShowsWholeInEachLanguage)
{
    AddPaintLayers(1);
    for (const sTestLanguage& language : kTestLanguages) {
        ASSERT_EQ(UseLanguage(app, host, language), kNoErr);
        for (int32_t group : {0, 1}) {
            SCOPED_TRACE(std::string(language.code, language.code + 2) + (group ? " group" : " layer"));
            CVL3LayerInfo pane;
            Build(pane, group);
            ASSERT_EQ(pane.Show(0, 0, 1, nullptr), kNoErr);
            EXPECT_EQ(HiddenTexts(pane.GetRootWidget()), std::vector<std::string>{});
            pane.Hide(0, 0, 0);
        }
    }
}

TEST_F(LayerPanesTest, GroupPaneBlendAndMoveUp)
{
    // 0 end marker, 1-2 paint, 3 the group's header, 4 paint: the group reaches the
    // bottom of the stack.
    ASSERT_NE(document.layers.InsertEntry(0, kLayerKindGroupEnd), nullptr);
    ASSERT_NE(document.layers.InsertEntry(2, kLayerKindPaint), nullptr);
    ASSERT_NE(document.layers.InsertEntry(3, kLayerKindGroupOpen), nullptr);
    ASSERT_NE(document.layers.InsertEntry(4, kLayerKindPaint), nullptr);
    document.layers.UpdateLayerGroups();
    ASSERT_EQ(document.layers.GetLayer(0)->GetKind(), kLayerKindGroupEnd);
    ASSERT_EQ(document.layers.GetLayer(3)->GetKind(), kLayerKindGroupOpen);

    CVL3LayerInfo pane;
    Build(pane, 1);
    ASSERT_EQ(pane.Show(0, 0, 3, nullptr), kNoErr);
    EXPECT_FALSE(RowActive(pane, uint32_t(kLayerInfoBlendButtonID)));
    EXPECT_TRUE(RowActive(pane, kCmdHideGroup));
    EXPECT_FALSE(RowActive(pane, kCmdShowGroup));
    EXPECT_TRUE(RowActive(pane, kCmdMergeGroup));
    EXPECT_TRUE(RowActive(pane, kCmdMoveGroupUp));

    // Move Group Up with the end marker at 0: to = 3 + (3 - 0) + 1.
    EXPECT_EQ(Click(pane, int32_t(kCmdMoveGroupUp)), kNoErr);
    const Document::sSent* move = document.Last(kMsgMoveLayer);
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(move->pair, (std::vector<int32_t>{3, 7}));
    EXPECT_EQ(CVL3LayerInfo::GroupMoveUpDestination(5, 3), 8);
    EXPECT_EQ(CVL3LayerInfo::GroupMoveUpDestination(5, -1), 5);

    // With a paint layer under the end marker the group shows its blend mode.
    ASSERT_NE(document.layers.InsertEntry(0, kLayerKindPaint), nullptr);
    document.layers.UpdateLayerGroups();
    ASSERT_EQ(pane.Show(0, 0, 4, nullptr), kNoErr);
    EXPECT_TRUE(RowActive(pane, uint32_t(kLayerInfoBlendButtonID)));

    // The hide and show rows read as commands, not as the stencils' state labels
    // that share their ids.
    auto rowText = [&](uint32_t id) {
        CVL2Control* row = pane.FindControl(int32_t(id));
        auto* label =
            row ? dynamic_cast<CTxWidget*>(row->GetWidget()->FindWidgetByID(kLayerInfoRowLabelID)) : nullptr;
        return label ? label->String() : fCString();
    };
    EXPECT_EQ(rowText(kCmdHideGroup), fCString(u"Hide Group"));
    EXPECT_EQ(rowText(kCmdShowGroup), fCString(u"Show Group"));

    // The blend popup's last entry opens the classic modes (54054); a choice there
    // sets the group's mode.
    CVL2PopupManager popups;
    ASSERT_EQ(popups.CreateWidget(&host.backdrop), kNoErr);
    host.popups = &popups;
    EXPECT_EQ(Click(pane, kLayerInfoBlendButtonID), kNoErr);
    ASSERT_TRUE(popups.IsOpen());
    CVL2PopupMenu* classic = nullptr;
    for (int32_t i = 0; i < popups.GetLevelCount(); ++i)
        if (popups.GetLevel(i)->GetListID() == kLayerInfoGroupBlendAltID)
            classic = popups.GetLevel(i);
    ASSERT_NE(classic, nullptr);
    popups.Finish(classic, int32_t(kStrBlendModeNames + 25));
    EXPECT_EQ(document.layers.GetLayer(4)->GetBlendMode(), 25);
    EXPECT_TRUE(pane.IsVisible());
    host.popups = nullptr;
}

TEST_F(LayerPanesTest, MoveOutOfGroup)
{
    // 0 paint, 1 end marker, 2 paint inside the group, 3 the group's header.
    ASSERT_NE(document.layers.InsertEntry(1, kLayerKindGroupEnd), nullptr);
    ASSERT_NE(document.layers.InsertEntry(2, kLayerKindPaint), nullptr);
    ASSERT_NE(document.layers.InsertEntry(3, kLayerKindGroupOpen), nullptr);
    document.layers.UpdateLayerGroups();
    CVL3LayerInfo pane;
    Build(pane, 0);
    ASSERT_NE(pane.FindControl(int32_t(kCmdOutOfGroup)), nullptr);

    ASSERT_EQ(pane.Show(0, 0, 0, nullptr), kNoErr);
    EXPECT_FALSE(RowActive(pane, kCmdOutOfGroup));
    pane.Hide(0, 0, 0);

    ASSERT_EQ(pane.Show(0, 0, 2, nullptr), kNoErr);
    EXPECT_TRUE(RowActive(pane, kCmdOutOfGroup));
    EXPECT_EQ(Click(pane, int32_t(kCmdOutOfGroup)), kNoErr);
    EXPECT_FALSE(pane.IsVisible());
    const Document::sSent* move = document.Last(kMsgMoveLayer);
    ASSERT_NE(move, nullptr);
    ASSERT_EQ(move->pair, (std::vector<int32_t>{2, 3}));
    // The layer manager takes the move: the layer lies above the header, in no group.
    int32_t pair[2] = {move->pair[0], move->pair[1]};
    ASSERT_EQ(document.layers.HandleMessage(kMsgMoveLayer, nullptr, MessageArg(pair), 1), kNoErr);
    CLayerInfo info;
    info.spare = 3;
    ASSERT_EQ(document.layers.HandleMessage(kMsgLayerInfo, nullptr, MessageArg(&info), 0), kNoErr);
    EXPECT_EQ(info.kind, kLayerKindPaint);
    EXPECT_EQ(info.groupIndex, -1);
    ASSERT_EQ(pane.Show(0, 0, 3, nullptr), kNoErr);
    EXPECT_FALSE(RowActive(pane, kCmdOutOfGroup));
}

// New Layer in Group over every shape of group: the layer lands inside the group
// whose pane it came from, at its top, current, and hiding that group hides it.
TEST_F(LayerPanesTest, NewLayerInGroupLandsInsideTheGroup)
{
    const int32_t P = kLayerKindPaint, E = kLayerKindGroupEnd, H = kLayerKindGroupOpen,
                  C = kLayerKindGroupClosed;
    const struct
    {
        const char* name;
        std::vector<int32_t> kinds; // above the bottom paint layer, bottom first
        int32_t header;             // the group whose pane is used
    } cases[] = {
        {"empty group", {E, H}, 2},
        {"empty closed group", {E, C}, 2},
        {"group holding layers", {E, P, P, H}, 4},
        {"group whose top entry is a group", {E, P, E, H, H}, 5},
        {"empty group nested in another", {E, P, E, H, H}, 4},
        {"group nested in another holding a layer", {E, E, P, H, P, H}, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(document.layers.ResetLayers(nullptr, fCPoint(200, 100)), kNoErr);
        for (size_t i = 0; i < c.kinds.size(); ++i)
            ASSERT_NE(document.layers.InsertEntry(int32_t(i) + 1, c.kinds[i]), nullptr);
        document.layers.UpdateLayerGroups();
        ASSERT_TRUE(document.layers.GroupsBalanced());
        const int32_t count = document.layers.GetLayerCount();
        const CLayerBase* header = document.layers.GetLayer(c.header);

        CVL3LayerInfo pane;
        Build(pane, 1);
        ASSERT_EQ(pane.Show(0, 0, c.header, nullptr), kNoErr);
        EXPECT_EQ(Click(pane, int32_t(kCmdGroupNewLayer)), kNoErr);
        EXPECT_FALSE(pane.IsVisible());
        ASSERT_EQ(document.layers.GetLayerCount(), count + 1);
        // The header moved up by one; the new layer stands just under it.
        ASSERT_EQ(document.layers.GetLayer(c.header + 1), header);
        const int32_t added = document.layers.GetCurrentLayerIndex();
        EXPECT_EQ(added, c.header);
        CLayerInfo info;
        document.layers.GetLayer(added)->GetInfo(info);
        EXPECT_EQ(info.kind, kLayerKindPaint);
        EXPECT_EQ(info.groupIndex, c.header + 1);
        EXPECT_EQ(info.effectiveVisible, 1u);

        sLayerFloat hide{c.header + 1, 0.0f};
        ASSERT_EQ(document.layers.HandleMessage(kMsgLayerVisible, nullptr, MessageArg(&hide), 1), kNoErr);
        EXPECT_EQ(document.layers.GetLayer(added)->IsShownInTree(), 0);
    }
}

TEST_F(LayerPanesTest, BlendChoiceShowsOnTheBar)
{
    CVL3LayerInfo pane;
    Build(pane, 0);
    ASSERT_EQ(pane.Show(0, 0, 0, nullptr), kNoErr);
    const fCString before = pane.GetBarText(kLayerInfoBlendBarID);
    CVL2PopupMenu menu;
    menu.SetTitle(fCString(u"MBBlend"), kBlendMenuListID);
    pane.ProcessMessage(kMsgPopupChoice, &menu, int64_t(kStrBlendModeNames + 1), 1);
    EXPECT_EQ(document.layers.GetLayer(0)->GetBlendMode(), 1);
    EXPECT_NE(pane.GetBarText(kLayerInfoBlendBarID), before);
    EXPECT_FALSE(pane.GetBarText(kLayerInfoBlendBarID).IsEmpty());
}

TEST_F(LayerPanesTest, TypedOpacities)
{
    const struct
    {
        const char16_t* text;
        float opacity;
    } cases[] = {{u"150", 1.0f}, {u"0", 0.0f}, {u"abc", 0.0f}, {u"-5", 0.0f}, {u"42", 0.42f}, {u"100", 1.0f}};
    CVL3LayerInfo pane;
    Build(pane, 0);
    ASSERT_EQ(pane.Show(0, 0, 0, nullptr), kNoErr);
    for (const auto& c : cases) {
        fCString text(c.text);
        ASSERT_EQ(pane.ProcessMessage(kMsgStringEntered, &prompt, MessageArg(&text), 1), kNoErr);
        const Document::sSent* sent = document.Last(kMsgLayerOpacity);
        ASSERT_NE(sent, nullptr);
        EXPECT_FLOAT_EQ(sent->value, c.opacity) << fCString(c.text).ToSystemText();
    }
    // The bar shows the layer's opacity as the manager passes it on.
    sLayerFloat shown{0, 0.42f};
    pane.ProcessMessage(kMsgLayerOpacity, nullptr, MessageArg(&shown), 1);
    EXPECT_EQ(pane.GetBarText(kLayerInfoOpacityBarID), fCString(u"42%"));
}

TEST_F(LayerPanesTest, OpacityBarClickAndDrag)
{
    CVL3LayerInfo pane;
    Build(pane, 0);
    ASSERT_EQ(pane.Show(0, 0, 0, nullptr), kNoErr);
    CVL2Control* bar = pane.FindControl(kLayerInfoOpacityButtonID);
    ASSERT_NE(bar, nullptr);
    CWidget* widget = bar->GetWidget();
    fCPoint start(10, widget->Height() / 2);
    widget->LocalToRoot(start);

    // A press without sideways movement: the click opens the prompt.
    host.input.pointer = start;
    host.input.heldTicks = 2;
    EXPECT_EQ(pane.DragOpacity(bar), kNoErr);
    EXPECT_EQ(document.Count(kMsgLayerOpacity), 0);
    EXPECT_EQ(Click(pane, kLayerInfoOpacityButtonID), kNoErr);
    EXPECT_TRUE(prompt.IsVisible());
    EXPECT_TRUE(pane.IsVisible());
    prompt.Hide(0, 0, 0);
    document.sentList.clear();

    // 5 pixels to the right: a drag, sent once at release.
    const int32_t x = widget->Width() / 2;
    int32_t sentBefore = 0;
    host.input.heldTicks = 3;
    host.input.onTick = [&] {
        host.input.pointer = fCPoint(start.x - 10 + x, start.y);
        EXPECT_EQ(document.Count(kMsgLayerOpacity), sentBefore);
    };
    EXPECT_EQ(pane.DragOpacity(bar), kErrHandled);
    ASSERT_EQ(document.Count(kMsgLayerOpacity), 1);
    EXPECT_NEAR(document.Last(kMsgLayerOpacity)->value, float(x) / float(widget->Width()), 1e-6f);
    // The same drag again changes nothing: nothing is sent.
    sentBefore = 1;
    host.input.pointer = start;
    host.input.heldTicks = 3;
    EXPECT_EQ(pane.DragOpacity(bar), kErrHandled);
    EXPECT_EQ(document.Count(kMsgLayerOpacity), 1);
    host.input.onTick = nullptr;
}

TEST_F(LayerPanesTest, NameCommitOnce)
{
    CVL3LayerInfo pane;
    Build(pane, 0);
    fCString empty;
    sLayerString unnamed{0, &empty};
    ASSERT_EQ(document.layers.HandleMessage(kMsgLayerName, nullptr, MessageArg(&unnamed), 1), kNoErr);
    document.sentList.clear();

    // No name: the placeholder shows, and leaving it sends nothing.
    ASSERT_EQ(pane.Show(0, 0, 0, nullptr), kNoErr);
    const fCString placeholder = pane.GetFieldText();
    EXPECT_FALSE(placeholder.IsEmpty());
    pane.Hide(0, 0, 0);
    EXPECT_EQ(document.Count(kMsgLayerName), 0);

    // Return renames once and closes (the hide commits nothing more).
    ASSERT_EQ(pane.Show(0, 0, 0, nullptr), kNoErr);
    pane.SetFieldText(fCString(u"Sky"));
    auto* edit = dynamic_cast<CVL2TextEdit*>(pane.FindControl(kLayerInfoNameFieldID));
    ASSERT_NE(edit, nullptr);
    CWidget* out = nullptr;
    CVL3LayerInfo::OnNameKey(&pane, edit->GetEditWidget(), out, 13);
    EXPECT_FALSE(pane.IsVisible());
    ASSERT_EQ(document.Count(kMsgLayerName), 1);
    EXPECT_EQ(document.Last(kMsgLayerName)->text, fCString(u"Sky"));

    // Escape closes without renaming.
    ASSERT_EQ(pane.Show(0, 0, 0, nullptr), kNoErr);
    EXPECT_EQ(pane.GetFieldText(), fCString(u"Sky"));
    pane.SetFieldText(fCString(u"Sea"));
    CVL3LayerInfo::OnNameKey(&pane, edit->GetEditWidget(), out, 27);
    EXPECT_FALSE(pane.IsVisible());
    EXPECT_EQ(document.Count(kMsgLayerName), 1);

    // The placeholder typed over a name is the empty name.
    ASSERT_EQ(pane.Show(0, 0, 0, nullptr), kNoErr);
    pane.SetFieldText(placeholder);
    pane.Hide(0, 0, 0);
    ASSERT_EQ(document.Count(kMsgLayerName), 2);
    EXPECT_TRUE(document.Last(kMsgLayerName)->text.IsEmpty());
}

TEST_F(LayerPanesTest, KeysAndPressesReachTheFieldAndBarsThroughTheTree)
{
    // As the program delivers them: from the main window root, down the layout.
    ASSERT_NE(app.window, nullptr);
    fCWindowRoot* made = app.window->GetRootWidget();
    app.window->SetRootWidget(&host.backdrop, 0);
    delete made;
    host.backdrop.SetVisible(1, 0);
    struct sRelease
    {
        CAppWindow* window;
        ~sRelease() { window->SetRootWidget(nullptr, 0); }
    } release{app.window};
    CVL3LayerInfo pane;
    Build(pane, 0);
    ASSERT_EQ(pane.Show(0, 1, 0, nullptr), kNoErr);
    ASSERT_EQ(host.backdrop.GetTopModal(), pane.GetRootWidget());
    for (int32_t key : {int32_t('S'), int32_t('k'), int32_t('y')}) {
        CWidget* out = nullptr;
        ASSERT_EQ(host.backdrop.DispatchKeyDown(out, key), kNoErr);
    }
    EXPECT_EQ(pane.GetFieldText(), fCString(u"Sky"));

    // The bars' buttons cover their bars: a drag reads the pointer against that width.
    for (int32_t id : {int32_t(kLayerInfoOpacityButtonID), int32_t(kLayerInfoBlendButtonID)}) {
        CWidget* button = pane.FindControl(id)->GetWidget();
        EXPECT_EQ(button->Width(), button->GetParent()->Width()) << id;
    }
    // A press on the opacity bar reaches its button: the click opens the prompt.
    CWidget* bar = pane.FindControl(kLayerInfoOpacityButtonID)->GetWidget();
    fCPoint at(20, bar->Height() / 2);
    bar->LocalToRoot(at);
    host.input.pointer = at;
    CWidget* out = nullptr;
    ASSERT_EQ(host.backdrop.DispatchLButtonDown(out, at), kNoErr);
    EXPECT_NE(out, nullptr);
    EXPECT_TRUE(prompt.IsVisible());
    prompt.Hide(0, 0, 0);

    CWidget* key = nullptr;
    ASSERT_EQ(host.backdrop.DispatchKeyDown(key, 13), kNoErr);
    EXPECT_FALSE(pane.IsVisible());
    ASSERT_EQ(document.Count(kMsgLayerName), 1);
    EXPECT_EQ(document.Last(kMsgLayerName)->text, fCString(u"Sky"));
}

// ---- the transform panel ----

class TransformPanelTest : public LayerPanesTest
{
protected:
    void SetUp() override
    {
        LayerPanesTest::SetUp();
        ASSERT_EQ(panel.CreateRootWidget(&host.backdrop, nullptr), kNoErr);
    }
    CVL3Renderer& Renderer() { return host.canvas.renderer; }
    void Move(float x)
    {
        sLayerTransform t = Renderer().GetLayerTransform();
        t.offset.x = x;
        Renderer().SetLayerTransform(t);
        panel.PushTransform(0);
    }
    int32_t LabelOpacity(uint32_t id)
    {
        CVL2Control* control = panel.FindControl(int32_t(id));
        CWidget* widget = control ? control->GetWidget() : nullptr;
        return widget && widget->GetChildCount() > 0 ? widget->GetChild(0)->GetOpacity() : -1;
    }
    CVL3LayerTransformPanel panel;
};

TEST_F(TransformPanelTest, HistoryStepsAndLooks)
{
    ASSERT_EQ(panel.Show(0, 0, 0, nullptr), kNoErr);
    EXPECT_EQ(panel.GetHistory().count, 1);
    EXPECT_EQ(LabelOpacity(kCmdTransformUndo), 75);
    EXPECT_EQ(LabelOpacity(kCmdTransformRedo), 75);
    // At either end a step does nothing.
    EXPECT_EQ(panel.StepHistory(1), kNoErr);
    EXPECT_EQ(panel.StepHistory(0), kNoErr);
    EXPECT_EQ(panel.GetCurrent(), 0);

    Move(10.0f);
    Move(20.0f);
    Move(30.0f);
    EXPECT_EQ(LabelOpacity(kCmdTransformUndo), 150);
    ASSERT_EQ(panel.StepHistory(1), kNoErr);
    ASSERT_EQ(panel.StepHistory(1), kNoErr);
    EXPECT_EQ(Renderer().GetLayerTransform().offset.x, 10.0f);
    EXPECT_EQ(LabelOpacity(kCmdTransformRedo), 150);
    Move(15.0f);
    EXPECT_EQ(panel.GetHistory().count, 3);
    EXPECT_EQ(panel.GetCurrent(), 2);
    EXPECT_EQ(panel.GetHistory()[2].offset.x, 15.0f);
    EXPECT_EQ(LabelOpacity(kCmdTransformRedo), 75);
}

TEST_F(TransformPanelTest, EndingKeysAndTools)
{
    // A hidden layer is shown; the move tool is aimed at the layer.
    sLayerFloat hidden{0, 0.0f};
    ASSERT_EQ(document.layers.HandleMessage(kMsgLayerVisible, nullptr, MessageArg(&hidden), 1), kNoErr);
    ASSERT_EQ(panel.Show(0, 0, 0, nullptr), kNoErr);
    ASSERT_NE(document.Last(kMsgLayerVisible), nullptr);
    EXPECT_EQ(document.Last(kMsgLayerVisible)->value, 1.0f);
    EXPECT_EQ(document.tool, 4910);
    EXPECT_EQ(document.Last(kMsgToolProperty)->value, 0.0f);
    EXPECT_EQ(root.shows, std::vector<int32_t>{0});
    EXPECT_EQ(host.modalCount, 1);

    // Z alone selects the zoom tool; Y alone does nothing.
    const size_t before = document.sentList.size();
    EXPECT_EQ(panel.HandleKey('y', 0), kNoErr);
    EXPECT_EQ(document.sentList.size(), before);
    EXPECT_EQ(panel.HandleKey('z', 0), kNoErr);
    EXPECT_EQ(document.tool, 4912);

    // Escape: the first record's transform is back and the end carries 0.
    Move(40.0f);
    EXPECT_EQ(panel.HandleKey(27, 0), kNoErr);
    EXPECT_FALSE(panel.IsVisible());
    ASSERT_NE(document.Last(kMsgLayerTransformEnded), nullptr);
    EXPECT_EQ(document.Last(kMsgLayerTransformEnded)->arg, 0);
    EXPECT_EQ(Renderer().GetLayerTransform().offset.x, 0.0f);
    EXPECT_EQ(document.tool, 4901);
    EXPECT_EQ(document.Last(kMsgToolProperty)->value, -2.0f);
    EXPECT_EQ(host.modalCount, 0);

    // Return keeps: the end carries 1.
    ASSERT_EQ(panel.Show(0, 0, 0, nullptr), kNoErr);
    Move(25.0f);
    EXPECT_EQ(panel.HandleKey(13, 0), kNoErr);
    EXPECT_EQ(document.Last(kMsgLayerTransformEnded)->arg, 1);
    EXPECT_EQ(Renderer().GetLayerTransform().offset.x, 25.0f);
}

TEST_F(TransformPanelTest, AnimatedShowAppearsAndHoldsTheInput)
{
    // As the program shows it: with the transition, which plays on heartbeats while
    // the panel is already the top of the modal stack.
    host.transitions = 1;
    ASSERT_EQ(panel.Show(1, 1, 0, nullptr), kNoErr);
    for (int32_t i = 0; i < 4 && !panel.IsVisible(); ++i) {
        clock.AdvanceMs(300);
        host.backdrop.PassHeartbeat();
    }
    EXPECT_TRUE(panel.IsVisible());
    EXPECT_EQ(host.backdrop.GetTopModal(), panel.GetRootWidget());
    ASSERT_EQ(panel.HandleKey(27, 0), kNoErr);
    for (int32_t i = 0; i < 4; ++i) {
        clock.AdvanceMs(300);
        host.backdrop.PassHeartbeat();
    }
    EXPECT_FALSE(panel.IsVisible());
    EXPECT_EQ(host.backdrop.GetTopModal(), nullptr);
    EXPECT_EQ(host.modalCount, 0);
}

TEST_F(TransformPanelTest, PressOutsideReachesTheCanvasViewsProcedure)
{
    // The canvas view (widget 5) takes its presses through its procedure, as the
    // canvas input installs it; the press here moves the layer by 12.
    auto* view = new CWidget;
    view->SetID(5);
    view->SetEventMask(0xFFFF, 0);
    view->SetOpaqueThreshold(1);
    view->SetVisible(1, 0);
    ASSERT_EQ(host.backdrop.AddChild(view, 0), kNoErr);
    view->SetPosition(10, 20, 0);
    view->SetSize(700, 400, 0);
    struct sPress
    {
        CVL3Renderer* renderer;
        fCPoint at{-1, -1};
    } press{&Renderer()};
    view->SetLButtonDownProc(
        [](void* user, CWidget* widget, CWidget*& out, fCPoint& point) -> error {
            auto* p = static_cast<sPress*>(user);
            p->at = point;
            out = widget;
            sLayerTransform t = p->renderer->GetLayerTransform();
            t.offset.x += 12.0f;
            p->renderer->SetLayerTransform(t);
            return kNoErr;
        },
        &press);
    view->SendToBack(0);
    ASSERT_EQ(panel.Show(0, 1, 0, nullptr), kNoErr);
    ASSERT_EQ(host.backdrop.GetTopModal(), panel.GetRootWidget());

    fCPoint at(110, 70);
    CWidget* out = nullptr;
    ASSERT_EQ(host.backdrop.DispatchLButtonDown(out, at), kNoErr);
    EXPECT_EQ(press.at, fCPoint(100, 50));
    ASSERT_EQ(panel.GetHistory().count, 2);
    EXPECT_EQ(panel.GetHistory()[1].offset.x, 12.0f);
    panel.HandleKey(27, 0);
    EXPECT_EQ(Renderer().GetLayerTransform().offset.x, 0.0f);
}

TEST_F(TransformPanelTest, FailedShowRollsBackAndButtonWidths)
{
    root.answer = kErrBadParam;
    EXPECT_NE(panel.Show(0, 0, 0, nullptr), kNoErr);
    EXPECT_FALSE(panel.IsVisible());
    EXPECT_EQ(document.tool, 4901);
    EXPECT_EQ(document.Last(kMsgToolProperty)->value, -2.0f);
    EXPECT_EQ(host.modalCount, 0);

    // "OK" is a short label: its button is still 60 wide.
    CVL2Control* ok = panel.FindControl(int32_t(kCmdTransformOK));
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->GetWidget()->Width(), 60);
    EXPECT_EQ(CVL3LayerTransformPanel::TextButtonWidth(12), 60);
    EXPECT_EQ(CVL3LayerTransformPanel::TextButtonWidth(70), 80);
}

TEST_F(TransformPanelTest, ToolIconsAndMenuButtonAreDarkOnTheLightStrip)
{
    // The tool box's icons are white; on this panel the tools and the menu button
    // show dark ink, so every opaque pixel of their pictures is dark.
    CWidget* menu = panel.GetRootWidget()->FindWidgetByID(kTransformPanelMenuButtonID);
    ASSERT_NE(menu, nullptr);
    ASSERT_GT(menu->GetChildCount(), 0);
    CWidget* pictures[] = {panel.GetRootWidget()->FindWidgetByID(kTransformPanelFirstIconID),
                           panel.GetRootWidget()->FindWidgetByID(kTransformPanelFirstIconID + 1),
                           panel.GetRootWidget()->FindWidgetByID(kTransformPanelFirstIconID + 2),
                           menu->GetChild(0)};
    for (CWidget* widget : pictures) {
        auto* picture = dynamic_cast<CImWidget*>(widget);
        ASSERT_NE(picture, nullptr);
        CImage* image = picture->Image();
        ASSERT_NE(image, nullptr);
        image->Decompress();
        CImNav nav(image, nullptr);
        ASSERT_TRUE(nav.IsLocked());
        int32_t ink = 0, light = 0;
        for (int32_t y = 0; y < image->GetHeight(); ++y)
            for (int32_t x = 0; x < image->GetWidth(); ++x) {
                const CPixel p = nav.Row(y)[x];
                if (p.GetAlpha() < 200)
                    continue;
                const bool dark = p.GetRed() < 0x60 && p.GetGreen() < 0x60 && p.GetBlue() < 0x60;
                ink += dark;
                light += p.GetRed() > 0xF0 && p.GetGreen() > 0xF0 && p.GetBlue() > 0xF0;
            }
        EXPECT_GT(ink, 20) << widget->GetID();
        EXPECT_EQ(light, 0) << widget->GetID();
    }
}

} // namespace
