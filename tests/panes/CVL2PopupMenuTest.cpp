// Popup menus built from text lists over an 800 x 600 window root: the entries'
// markup, the levels a popup builds, the keyboard and the pointer, what the owner
// and the controller hear when a popup closes, and levels kept for the next open.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Fennik/Files/CResourcePool.h"
#include "Fennik/Files/fCResourceServices.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Text/CTextList.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "Fennik/Widgets/CImWidget.h"
#include "Fennik/Widgets/CTxWidget.h"
#include "panes/CVL2Button.h"
#include "panes/CVL2PopupManager.h"
#include "panes/CVL2PopupMenu.h"
#include "tests/panes/PaneTestSupport.h"

namespace {

constexpr int32_t kKeyEscape = 27, kKeyEnter = 13, kKeyLeft = -256, kKeyRight = -255, kKeyUp = -254,
                  kKeyDown = -253;

// The owner of a popup: records each answer it gets and answers what the test set.
class RecordingOwner : public fCCmdTarget
{
public:
    error HandleMessage(MessageID id, void* sender, int64_t arg, int32_t) override
    {
        if (id == 0xFF00102F)
            choices.emplace_back(static_cast<CVL2PopupMenu*>(sender), arg);
        return answer;
    }
    std::vector<std::pair<CVL2PopupMenu*, int64_t>> choices;
    error answer = kNoErr;
};

// The controller: counts the closes it hears of.
class ClosesHeard : public fCCmdTarget
{
public:
    ClosesHeard() { SetDocumentTarget(this); }
    ~ClosesHeard() override { SetDocumentTarget(nullptr); }
    error HandleMessage(MessageID id, void*, int64_t, int32_t) override
    {
        closes += id == 0xFF001047;
        return kNoErr;
    }
    int32_t closes = 0;
};

using Entries = std::vector<std::pair<std::u16string, int32_t>>;

std::u16string Std(const fCString& text)
{
    return std::u16string(text.GetText(), size_t(text.GetLength()));
}

struct PopupFixture : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_EQ(app.loaded, kNoErr);
        ASSERT_EQ(manager.CreateWidget(&host.backdrop), kNoErr);
    }

    // A list in the application's text-list pool, as menus are found.
    void AddList(int32_t id, const char16_t* name, const Entries& entries)
    {
        auto* list = new CTextList;
        list->SetID(id);
        ASSERT_EQ(list->SetName(fCString(name)), kNoErr);
        for (const auto& [text, entry] : entries)
            ASSERT_EQ(list->AddString(fCString(text.c_str()), entry), kNoErr);
        ASSERT_EQ(gResources->GetResourcePool(kTextListResourcePool)->Add(list), kNoErr);
    }

    error Show(int32_t list, fCPoint at = {100, 80}, int32_t corner = 0,
               const fCArray<int32_t>* disabled = nullptr, const fCArray<int32_t>* checked = nullptr)
    {
        return manager.ShowPopup(&owner, list, 77, at, corner, disabled, checked);
    }

    void Keys(std::initializer_list<int32_t> keys)
    {
        for (int32_t key : keys) {
            CWidget* out = nullptr;
            host.backdrop.DispatchKeyDown(out, key);
        }
    }

    // A click at a point of the root, the pointer left there.
    void Click(fCPoint at)
    {
        host.input.pointer = at;
        CWidget* out = nullptr;
        host.backdrop.DispatchLButtonDown(out, at);
    }

    static fCPoint CentreOf(CWidget* widget)
    {
        fCPoint at(widget->Width() / 2, widget->Height() / 2);
        widget->LocalToRoot(at);
        return at;
    }

    static std::u16string TextOf(CWidget* row, int32_t id)
    {
        auto* text = dynamic_cast<CTxWidget*>(row->FindWidgetByID(id));
        return text && text->IsVisible() ? Std(text->String()) : u"";
    }

    MenuApp app;
    FakePaneHost host;
    ClosesHeard controller;
    RecordingOwner owner;
    CVL2PopupManager manager;
};

} // namespace

TEST_F(PopupFixture, EntriesShowTheirTextShortcutAndSubmenuByTheMarkup)
{
    AddList(70010, u"PopupSub", {{u"Inner", 1}});
    AddList(70011, u"PopupMarkup",
            {
                {u"Open~CO", 11},
                {u"~Tidy~CT", 12},
                {u">A>PopupSub", 13},
                {u"", 14},
                {u"%hidden", 15},
                {u"-", 16},
                {u"Size~SK", 17},
                {u"Alt~AX", 18},
                {u"Both~CSS", 19},
                {u"Key~Q", 20},
                {u"Odd~XK", 21},
                {u"More~CM>PopupSub", 22},
                {u"*-", 23},
                {u"Again>PopupSub", 24},
            });
    ASSERT_EQ(Show(70011), kNoErr);
    CVL2PopupMenu* level = manager.GetOpenLevel(0);
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->GetListID(), 70011);
    EXPECT_EQ(Std(level->GetTitle()), u"PopupMarkup");
    const struct Row
    {
        int32_t id;
        const char16_t* text;
        const char16_t* shortcut;
        const char16_t* submenu;
    } rows[] = {
        {11, u"Open", u"Ctrl + O", u""},
        // Markup at the first unit is text, and so is a later one of its kind.
        {12, u"~Tidy~CT", u"", u""},
        {13, u">A>PopupSub", u"", u""},
        {17, u"Size", u"Shift + K", u""},
        {18, u"Alt", u"Alt + X", u""},
        {19, u"Both", u"Ctrl + Shift + S", u""},
        // A one-unit code is the key; an unknown modifier shows only the key.
        {20, u"Key", u"Q", u""},
        {21, u"Odd", u"K", u""},
        {22, u"More", u"Ctrl + M", u"PopupSub"},
        {23, u"-", u"", u""},
        {24, u"Again", u"", u"PopupSub"},
    };
    ASSERT_EQ(level->GetItemCount(), int32_t(std::size(rows)));
    int32_t previousTop = -1, width = 0;
    for (int32_t i = 0; i < level->GetItemCount(); ++i) {
        SCOPED_TRACE(i);
        CVL2Button* item = level->GetItem(i);
        CWidget* row = item->GetWidget();
        EXPECT_EQ(CVL2PopupMenu::EntryID(item), rows[i].id);
        EXPECT_EQ(TextOf(row, kPopupItemTextID), rows[i].text);
        EXPECT_EQ(TextOf(row, kPopupShortcutID), rows[i].shortcut);
        EXPECT_EQ(Std(level->SubmenuName(item)), rows[i].submenu);
        EXPECT_EQ(row->FindWidgetByID(kPopupArrowRightID)->IsVisible(), rows[i].submenu[0] ? 1 : 0);
        EXPECT_GT(row->GetRect().top, previousTop);
        previousTop = row->GetRect().top;
        width = row->Width();
    }
    // Every row is the level's width; the separator row lies between 18 and 17.
    CWidget* levelWidget = level->GetMenuWidget();
    EXPECT_EQ(width, levelWidget->Width());
    EXPECT_GE(width, 100);
    EXPECT_EQ(levelWidget->GetChildCount(), level->GetItemCount() + 1);
    EXPECT_EQ(levelWidget->GetRect().left, 100);
    EXPECT_EQ(levelWidget->GetRect().top, 80);
    EXPECT_EQ(levelWidget->Height(),
              level->GetItem(level->GetItemCount() - 1)->GetWidget()->GetRect().bottom + 10);
    // Two entries name the same submenu: two levels, and both open the first.
    ASSERT_EQ(manager.GetLevelCount(), 3);
    for (int32_t item : {8, 10, 8}) {
        level->ChooseItem(level->GetItem(item));
        ASSERT_EQ(manager.GetOpenCount(), 2);
        EXPECT_EQ(manager.GetOpenLevel(1), manager.GetLevel(1));
        EXPECT_EQ(manager.GetOpenLevel(1)->GetListID(), 70010);
        EXPECT_EQ(level->GetOpenItem(), level->GetItem(item));
    }
}

TEST_F(PopupFixture, AListNamingAMissingSubmenuShowsNothing)
{
    AddList(70020, u"PopupBroken", {{u"Fine", 1}, {u"Gone>NoSuchPopupList", 2}});
    EXPECT_EQ(Show(70020), kErrResourceNotFound);
    EXPECT_EQ(Show(70999), kErrResourceNotFound);
    EXPECT_FALSE(manager.IsOpen());
    EXPECT_EQ(manager.GetLevelCount(), 0);
    EXPECT_FALSE(manager.GetLayer()->IsVisible());
    EXPECT_EQ(host.backdrop.GetTopModal(), nullptr);
    EXPECT_EQ(manager.ShowPopup(nullptr, 70020, 1, {0, 0}, 0), kErrObjectCreation);
    // A list that names itself builds once.
    AddList(70021, u"PopupSelf", {{u"Again>PopupSelf", 1}});
    EXPECT_EQ(Show(70021), kNoErr);
    EXPECT_EQ(manager.GetLevelCount(), 1);
}

TEST_F(PopupFixture, EnterSkipsADisabledEntryThatTheArrowsReach)
{
    AddList(70030, u"PopupKeys", {{u"A", 1}, {u"B", 2}, {u"-", 0}, {u"C", 3}});
    fCArray<int32_t> disabled, checked;
    ASSERT_EQ(disabled.Add(2), kNoErr);
    ASSERT_EQ(checked.Add(3), kNoErr);
    ASSERT_EQ(Show(70030, {100, 80}, 0, &disabled, &checked), kNoErr);
    CVL2PopupMenu* level = manager.GetOpenLevel(0);
    EXPECT_EQ(host.backdrop.GetTopModal(), manager.GetLayer());
    EXPECT_FALSE(level->IsItemEnabled(level->GetItem(1)));
    EXPECT_TRUE(level->GetItem(2)->GetWidget()->FindWidgetByID(kPopupCheckID)->IsVisible());
    EXPECT_FALSE(level->GetItem(0)->GetWidget()->FindWidgetByID(kPopupCheckID)->IsVisible());

    // Up from nothing takes the last item and wraps to the first.
    Keys({kKeyUp});
    EXPECT_EQ(level->GetKeyboardItem(), level->GetItem(2));
    Keys({kKeyDown, kKeyDown});
    EXPECT_EQ(level->GetKeyboardItem(), level->GetItem(1));
    EXPECT_EQ(level->GetItem(1)->GetHighlightState(), 1);
    EXPECT_NE(level->GetItem(0)->GetHighlightState(), 1);
    Keys({kKeyEnter});
    EXPECT_TRUE(manager.IsOpen());
    EXPECT_TRUE(owner.choices.empty());
    // Other keys do nothing.
    Keys({u'x'});
    EXPECT_TRUE(manager.IsOpen());
    Keys({kKeyDown, kKeyEnter});
    ASSERT_EQ(owner.choices.size(), 1u);
    EXPECT_EQ(owner.choices[0], std::make_pair(level, int64_t(3)));
    EXPECT_FALSE(manager.IsOpen());
    EXPECT_FALSE(manager.GetLayer()->IsVisible());
    EXPECT_EQ(host.backdrop.GetTopModal(), nullptr);
    EXPECT_EQ(controller.closes, 1);
    // The owner answered 0: the levels went.
    EXPECT_EQ(manager.GetLevelCount(), 0);
}

TEST_F(PopupFixture, ArrowsWalkSubmenusAndEscapeDismissesAll)
{
    AddList(70040, u"PopupInner", {{u"One", 41}, {u"Two", 42}});
    AddList(70041, u"PopupOuter", {{u"Sub>PopupInner", 40}, {u"Plain", 43}});
    owner.answer = kErrHandled;
    ASSERT_EQ(Show(70041), kNoErr);
    CVL2PopupMenu* outer = manager.GetOpenLevel(0);
    // Right on an item without a submenu, and Left on the root level, do nothing.
    Keys({kKeyDown, kKeyDown, kKeyRight, kKeyLeft});
    EXPECT_EQ(manager.GetOpenCount(), 1);
    EXPECT_TRUE(manager.IsOpen());
    Keys({kKeyDown, kKeyRight});
    ASSERT_EQ(manager.GetOpenCount(), 2);
    CVL2PopupMenu* inner = manager.GetOpenLevel(1);
    // The submenu sits beside its item: 5 to the right, 10 above its top.
    CWidget* item = outer->GetItem(0)->GetWidget();
    fCPoint itemAt(item->Width(), 0);
    item->LocalToRoot(itemAt);
    EXPECT_EQ(inner->GetMenuWidget()->GetRect().left, itemAt.x + 5);
    EXPECT_EQ(inner->GetMenuWidget()->GetRect().top, itemAt.y - 10);
    // Left closes only the submenu; the parent keeps its keyboard item.
    Keys({kKeyDown, kKeyLeft});
    EXPECT_EQ(manager.GetOpenCount(), 1);
    EXPECT_FALSE(inner->GetMenuWidget()->IsVisible());
    EXPECT_EQ(manager.GetActiveLevel(), outer);
    EXPECT_EQ(outer->GetKeyboardItem(), outer->GetItem(0));
    // Into it again and choose its second entry: the owner learns the list by the level.
    Keys({kKeyRight, kKeyDown, kKeyDown, kKeyEnter});
    ASSERT_EQ(owner.choices.size(), 1u);
    EXPECT_EQ(owner.choices[0].first, inner);
    EXPECT_EQ(owner.choices[0].first->GetListID(), 70040);
    EXPECT_EQ(owner.choices[0].second, 42);
    // The owner answered non-zero: the levels stay built until the next open.
    EXPECT_EQ(manager.GetLevelCount(), 2);

    ASSERT_EQ(Show(70041), kNoErr);
    Keys({kKeyDown, kKeyRight});
    ASSERT_EQ(manager.GetOpenCount(), 2);
    Keys({kKeyEscape});
    EXPECT_FALSE(manager.IsOpen());
    ASSERT_EQ(owner.choices.size(), 2u);
    EXPECT_EQ(owner.choices[1], std::make_pair(static_cast<CVL2PopupMenu*>(nullptr), int64_t(-1)));
    EXPECT_EQ(controller.closes, 2);
    EXPECT_EQ(host.backdrop.GetTopModal(), nullptr);
}

TEST_F(PopupFixture, ThePointerChoosesOpensAndDismisses)
{
    AddList(70050, u"PopupPointerInner", {{u"Deep", 51}});
    AddList(70051, u"PopupPointer", {{u"Sub>PopupPointerInner", 50}, {u"-", 0}, {u"Plain", 52}});
    ASSERT_EQ(Show(70051, {200, 100}), kNoErr);
    CVL2PopupMenu* level = manager.GetOpenLevel(0);
    // A press on the separator is inside the level: nothing happens.
    Click(CentreOf(level->GetMenuWidget()->GetChild(1)));
    EXPECT_TRUE(manager.IsOpen());
    // A click on an item with a submenu opens it; moving to another row closes it.
    Click(CentreOf(level->GetItem(0)->GetWidget()));
    ASSERT_EQ(manager.GetOpenCount(), 2);
    host.input.pointer = CentreOf(level->GetItem(1)->GetWidget());
    CVL2PopupMenu::HeartbeatHandler(level, level->GetMenuWidget());
    EXPECT_EQ(manager.GetOpenCount(), 1);
    // A click on an item chooses it; the owner answered 0 and the levels go, though
    // only once the click has been handled.
    Click(CentreOf(level->GetItem(1)->GetWidget()));
    ASSERT_EQ(owner.choices.size(), 1u);
    EXPECT_EQ(owner.choices[0], std::make_pair(level, int64_t(52)));
    EXPECT_EQ(manager.GetLevelCount(), 0);

    // A click outside every level dismisses.
    ASSERT_EQ(Show(70051, {200, 100}), kNoErr);
    Click({20, 500});
    EXPECT_FALSE(manager.IsOpen());
    ASSERT_EQ(owner.choices.size(), 2u);
    EXPECT_EQ(owner.choices[1].second, -1);
}

TEST_F(PopupFixture, TheCornerSitsOnThePoint)
{
    AddList(70060, u"PopupCornerInner", {{u"Deep", 61}});
    AddList(70061, u"PopupCorner", {{u"Sub>PopupCornerInner", 60}});
    const struct Case
    {
        int32_t corner;
        bool right, bottom;
    } cases[] = {{0, false, false}, {1, true, false}, {2, false, true}, {3, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.corner);
        ASSERT_EQ(Show(70061, {400, 300}, c.corner), kNoErr);
        CVL2PopupMenu* level = manager.GetOpenLevel(0);
        const fCRect& rect = level->GetMenuWidget()->GetRect();
        EXPECT_EQ(c.right ? rect.right : rect.left, 400);
        EXPECT_EQ(c.bottom ? rect.bottom : rect.top, 300);
        CVL2Button* item = level->GetItem(0);
        EXPECT_EQ(
            item->GetWidget()->FindWidgetByID(c.right ? kPopupArrowLeftID : kPopupArrowRightID)->IsVisible(),
            1);
        // The arrow toward the submenu opens it.
        Keys({kKeyDown, c.right ? kKeyLeft : kKeyRight});
        ASSERT_EQ(manager.GetOpenCount(), 2);
        const fCRect& sub = manager.GetOpenLevel(1)->GetMenuWidget()->GetRect();
        if (c.right)
            EXPECT_EQ(sub.right, rect.left - 5);
        else
            EXPECT_EQ(sub.left, rect.right + 5);
        Keys({kKeyEscape});
    }
}

// Near the window's edge a level moves in so that all of it shows, and a submenu
// without room beside its item opens on the item's other side.
TEST_F(PopupFixture, LevelsStayInsideTheWindow)
{
    AddList(70070, u"PopupEdgeInner", {{u"Deep", 71}, {u"Deeper", 72}});
    AddList(70071, u"PopupEdge", {{u"First", 73}, {u"Sub>PopupEdgeInner", 70}});
    const fCRect window(0, 0, host.backdrop.Width(), host.backdrop.Height());
    ASSERT_EQ(Show(70071, {window.right - 10, window.bottom - 10}, 0), kNoErr);
    const fCRect& rect = manager.GetOpenLevel(0)->GetMenuWidget()->GetRect();
    EXPECT_TRUE(window.Contains(rect))
        << rect.left << "," << rect.top << " " << rect.right << "," << rect.bottom;
    EXPECT_EQ(rect.right, window.right);
    EXPECT_EQ(rect.bottom, window.bottom);
    Keys({kKeyDown, kKeyDown, kKeyRight});
    ASSERT_EQ(manager.GetOpenCount(), 2);
    const fCRect& sub = manager.GetOpenLevel(1)->GetMenuWidget()->GetRect();
    EXPECT_TRUE(window.Contains(sub)) << sub.left << "," << sub.top << " " << sub.right << "," << sub.bottom;
    EXPECT_EQ(sub.right, rect.left - 5);
    Keys({kKeyEscape});
}

namespace {

// The whole window root as drawn.
std::vector<uint32_t> Drawn(CBackdrop& root)
{
    EXPECT_EQ(root.DrawInto(fCRect(0, 0, root.Width(), root.Height())), kNoErr);
    CImNav nav(root.GetBackingImage(), nullptr);
    std::vector<uint32_t> out;
    for (int32_t y = 0; y < nav.mHeight; ++y)
        for (int32_t x = 0; x < nav.mWidth; ++x)
            out.push_back(nav.Row(y)[x]);
    return out;
}

} // namespace

TEST_F(PopupFixture, APopupOpenedAgainLooksAsOneBuiltAnew)
{
    AddList(70070, u"PopupKeptInner", {{u"Deep", 71}, {u"Deeper~CD", 72}});
    AddList(70071, u"PopupKept",
            {{u"First~CF", 73}, {u"Sub>PopupKeptInner", 74}, {u"-", 0}, {u"Second", 75}, {u"Third", 76}});
    host.backdrop.EnableBlit();
    fCArray<int32_t> disabledA, checkedA, disabledB, checkedB;
    ASSERT_EQ(disabledA.Add(75), kNoErr);
    ASSERT_EQ(checkedA.Add(76), kNoErr);
    ASSERT_EQ(checkedA.Add(72), kNoErr);
    ASSERT_EQ(disabledB.Add(73), kNoErr);
    ASSERT_EQ(disabledB.Add(71), kNoErr);
    ASSERT_EQ(checkedB.Add(75), kNoErr);
    const fCPoint at(120, 90);
    // What each set of states looks like built anew, the submenu open.
    auto fresh = [&](const fCArray<int32_t>* disabled, const fCArray<int32_t>* checked) {
        manager.DestroyMenus();
        EXPECT_EQ(Show(70071, at, 0, disabled, checked), kNoErr);
        Keys({kKeyDown, kKeyDown, kKeyRight});
        EXPECT_EQ(manager.GetOpenCount(), 2);
        std::vector<uint32_t> drawn = Drawn(host.backdrop);
        Keys({kKeyEscape});
        return drawn;
    };
    const std::vector<uint32_t> freshA = fresh(&disabledA, &checkedA);
    const std::vector<uint32_t> freshB = fresh(&disabledB, &checkedB);
    const std::vector<uint32_t> closed = Drawn(host.backdrop);
    ASSERT_NE(freshA, freshB);

    // Opened again with the other states, after highlights and a submenu: the same
    // levels, drawn as built anew; nothing of them shows once closed.
    CVL2PopupMenu* kept = nullptr;
    for (int32_t round = 0; round < 2; ++round) {
        for (bool a : {true, false}) {
            SCOPED_TRACE(a ? "A" : "B");
            ASSERT_EQ(Show(70071, at, 0, a ? &disabledA : &disabledB, a ? &checkedA : &checkedB), kNoErr);
            if (kept) {
                EXPECT_EQ(manager.GetOpenLevel(0), kept);
            }
            kept = manager.GetOpenLevel(0);
            Keys({kKeyDown, kKeyDown, kKeyRight});
            EXPECT_EQ(Drawn(host.backdrop), a ? freshA : freshB);
            Keys({kKeyDown, kKeyEscape});
            EXPECT_EQ(Drawn(host.backdrop), closed);
        }
    }

    // Another corner builds its own levels; a list whose texts changed is built anew.
    ASSERT_EQ(Show(70071, {400, 300}, 1), kNoErr);
    EXPECT_NE(manager.GetOpenLevel(0), kept);
    Keys({kKeyEscape});
    auto* list = static_cast<CTextList*>(gResources->FindResourceByID(kTextListResourcePool, 70071));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->AddString(fCString(u"Fourth"), 77), kNoErr);
    ASSERT_EQ(Show(70071, at), kNoErr);
    EXPECT_EQ(manager.GetOpenLevel(0)->GetItemCount(), 5);
    Keys({kKeyEscape});
}

TEST_F(PopupFixture, ASubmenuBuiltAtItsOpenLooksAsOneBuiltAtOnce)
{
    // A missing list deep down still fails the open, though no submenu is built.
    AddList(70080, u"PopupLazyMid", {{u"Gone>NoSuchPopupList", 1}});
    AddList(70081, u"PopupLazyBroken", {{u"Fine", 2}, {u"Sub>PopupLazyMid", 3}});
    EXPECT_EQ(Show(70081), kErrResourceNotFound);
    EXPECT_FALSE(manager.IsOpen());
    EXPECT_EQ(manager.GetLevelCount(), 0);

    AddList(70082, u"PopupLazyInner", {{u"Deep", 81}, {u"Deeper~CD", 82}, {u"-", 0}, {u"Deepest", 83}});
    AddList(70083, u"PopupLazyOuter", {{u"First~CF", 84}, {u"Sub>PopupLazyInner", 85}, {u"Second", 86}});
    host.backdrop.EnableBlit();
    const fCPoint at(140, 70);
    fCArray<int32_t> disabledA, checkedA, disabledB, checkedB;
    ASSERT_EQ(disabledA.Add(81), kNoErr);
    ASSERT_EQ(checkedA.Add(82), kNoErr);
    ASSERT_EQ(checkedA.Add(86), kNoErr);
    ASSERT_EQ(disabledB.Add(83), kNoErr);
    ASSERT_EQ(checkedB.Add(81), kNoErr);
    // Every level built before the submenu opens (its rows asked for).
    auto atOnce = [&](const fCArray<int32_t>* disabled, const fCArray<int32_t>* checked) {
        manager.DestroyMenus();
        EXPECT_EQ(Show(70083, at, 0, disabled, checked), kNoErr);
        EXPECT_EQ(manager.GetLevelCount(), 2);
        EXPECT_FALSE(manager.GetLevel(1)->IsBuilt());
        EXPECT_EQ(manager.GetLevel(1)->GetItemCount(), 3);
        EXPECT_TRUE(manager.GetLevel(1)->IsBuilt());
        Keys({kKeyDown, kKeyDown, kKeyRight});
        EXPECT_EQ(manager.GetOpenCount(), 2);
        std::vector<uint32_t> drawn = Drawn(host.backdrop);
        Keys({kKeyEscape});
        return drawn;
    };
    const std::vector<uint32_t> builtA = atOnce(&disabledA, &checkedA);
    const std::vector<uint32_t> builtB = atOnce(&disabledB, &checkedB);
    ASSERT_NE(builtA, builtB);

    // Built when it opens, with the states of the open even when the caller's arrays
    // have changed since; a level kept unbuilt takes the states of its next open.
    for (bool a : {true, false}) {
        SCOPED_TRACE(a ? "A" : "B");
        manager.DestroyMenus();
        {
            fCArray<int32_t> disabled, checked;
            for (int32_t id : a ? disabledA : disabledB)
                ASSERT_EQ(disabled.Add(id), kNoErr);
            for (int32_t id : a ? checkedA : checkedB)
                ASSERT_EQ(checked.Add(id), kNoErr);
            ASSERT_EQ(Show(70083, at, 0, &disabled, &checked), kNoErr);
        }
        EXPECT_FALSE(manager.GetLevel(1)->IsBuilt());
        Keys({kKeyDown, kKeyDown, kKeyRight});
        ASSERT_EQ(manager.GetOpenCount(), 2);
        EXPECT_EQ(Drawn(host.backdrop), a ? builtA : builtB);
        Keys({kKeyEscape});

        ASSERT_EQ(Show(70083, at, 0, a ? &disabledB : &disabledA, a ? &checkedB : &checkedA), kNoErr);
        Keys({kKeyEscape});
        ASSERT_EQ(Show(70083, at, 0, a ? &disabledA : &disabledB, a ? &checkedA : &checkedB), kNoErr);
        Keys({kKeyDown, kKeyDown, kKeyRight});
        EXPECT_EQ(Drawn(host.backdrop), a ? builtA : builtB);
        Keys({kKeyEscape});
    }
}
