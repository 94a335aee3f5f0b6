// The program's menu bar built from its own menu definitions into a real (off-screen)
// window: its items and shortcuts, the commands its items send through the
// application's event path, and the states each menu sets as it opens.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "Fennik/Text/CTextList.h"
#include "panes/COSMenuManager.h"
#include "panes/CVL2MenuBar.h"
#include "tests/panes/MenuTestSupport.h"
#include "tests/support/TempFolder.h"

namespace {

using Item = platform::Window::MenuItemView;

// The controller's side of the menus: it answers the state queries from its fields
// and records every command.
class FakeController : public fCCmdTarget
{
public:
    FakeController() { SetDocumentTarget(this); }
    ~FakeController() override { SetDocumentTarget(nullptr); }

    error HandleMessage(MessageID id, void*, int64_t arg, int32_t perform) override
    {
        if (!perform) {
            auto* word = MessageArgPointer<int32_t>(arg);
            switch (id) {
            case 0xFF001061:
                *word = canUndo;
                break;
            case 0xFF001062:
                // Some receivers answer with a 64-bit word.
                *MessageArgPointer<int64_t>(arg) = canRedo;
                break;
            case 0xFF000036:
                *word = tool;
                break;
            case 0xFF001095:
                *word = int32_t(recent.size());
                break;
            case 0xFF001096: {
                auto* entry = MessageArgPointer<sRecentEntry>(arg);
                size_t index = size_t(entry->index);
                entry->path = index < recent.size() ? fCString(recent[index].c_str()) : fCString();
                break;
            }
            }
            return kNoErr;
        }
        commands.emplace_back(id, arg);
        if (id == 0xFF001094) {
            std::u16string gone(MessageArgPointer<fCString>(arg)->GetText());
            std::erase_if(recent, [&](const std::string& path) {
                return std::u16string(path.begin(), path.end()) == gone;
            });
        }
        return kNoErr;
    }

    int32_t canUndo = 0, canRedo = 0, tool = 0;
    std::vector<std::string> recent;
    std::vector<std::pair<MessageID, int64_t>> commands;
};

// The menu a titled item of a menu opens (0 for none).
int32_t Submenu(platform::Window& window, int32_t menu, const std::u16string& title)
{
    for (const Item& item : window.DescribeMenu(menu)) {
        if (item.title == title)
            return item.submenu;
    }
    return 0;
}

Item Find(platform::Window& window, int32_t menu, const std::u16string& title)
{
    for (const Item& item : window.DescribeMenu(menu)) {
        if (item.title == title)
            return item;
    }
    ADD_FAILURE() << "no item " << Narrow(title);
    return {};
}

int32_t IndexOf(platform::Window& window, int32_t menu, const std::u16string& title)
{
    std::vector<Item> items = window.DescribeMenu(menu);
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].title == title)
            return int32_t(i);
    }
    return -1;
}

std::vector<std::u16string> Titles(platform::Window& window, int32_t menu)
{
    std::vector<std::u16string> titles;
    for (const Item& item : window.DescribeMenu(menu))
        titles.push_back(item.separator ? u"---" : item.title);
    return titles;
}

// The program's bar, built in the test application's main window.
struct MenuBarFixture : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_EQ(app.loaded, kNoErr);
        ASSERT_NE(app.Platform(), nullptr);
        ASSERT_EQ(bar.CreateOSMenu(), kNoErr);
        ASSERT_NE(bar.GetOSMenuManager(), nullptr);
        window = app.Platform();
        root = window->RootMenu();
        ASSERT_NE(root, 0);
        file = Submenu(*window, root, u"File");
        edit = Submenu(*window, root, u"Edit");
        tools = Submenu(*window, root, u"Tools");
        toolList = Submenu(*window, tools, u"Tool");
        recent = Submenu(*window, file, u"Open Recent");
    }

    // Chooses a titled item as the user would.
    void Choose(int32_t menu, const std::u16string& title)
    {
        int32_t index = IndexOf(*window, menu, title);
        ASSERT_GE(index, 0) << Narrow(title);
        ASSERT_TRUE(window->TriggerMenuItem(menu, index)) << Narrow(title);
    }

    MenuApp app;
    FakeController controller;
    RecordingMenuHost host;
    CVL2MenuBar bar;
    platform::Window* window = nullptr;
    int32_t root = 0, file = 0, edit = 0, tools = 0, toolList = 0, recent = 0;
};

} // namespace

TEST_F(MenuBarFixture, TheBarHoldsTheProgramsMenusWithTheirShortcuts)
{
    EXPECT_EQ(Titles(*window, root), (std::vector<std::u16string>{u"File", u"Edit", u"Tools", u"Help"}));
    EXPECT_EQ(Titles(*window, file),
              (std::vector<std::u16string>{u"New…", u"Open…", u"Open Recent", u"---", u"Save", u"Save As…",
                                           u"Export…", u"---", u"Open Image as Painting…", u"---", u"Print…",
                                           u"---", u"Quit"}));
    EXPECT_EQ(Find(*window, file, u"New…").shortcut, u"Ctrl+N");
    EXPECT_EQ(Find(*window, file, u"Save As…").shortcut, u"Ctrl+Shift+S");
    EXPECT_EQ(Find(*window, file, u"Save As…").command, uint32_t(MenuCommand(100)));
    EXPECT_EQ(Find(*window, edit, u"Redo").shortcut, u"Ctrl+Shift+Z");
    EXPECT_EQ(Find(*window, Submenu(*window, root, u"Help"), u"Velmora Help").shortcut, u"F1");
    // The recent paintings before File first opens: the separator and the clearing item.
    EXPECT_EQ(Titles(*window, recent), (std::vector<std::u16string>{u"---", u"Clear Menu"}));
    // The tools by their ids, without the smudge base.
    std::vector<Item> toolItems = window->DescribeMenu(toolList);
    ASSERT_EQ(toolItems.size(), 15u);
    EXPECT_EQ(toolItems[1].title, u"Pencil");
    EXPECT_EQ(toolItems[1].command, 4901u);
    EXPECT_TRUE(
        std::none_of(toolItems.begin(), toolItems.end(), [](const Item& i) { return i.command == 4907; }));
    EXPECT_TRUE(app.alerts.empty());
}

TEST_F(MenuBarFixture, ChosenItemsCarryOutTheirCommands)
{
    Choose(file, u"Save");
    Choose(file, u"Save As…");
    Choose(file, u"Export…");
    Choose(file, u"Open Image as Painting…");
    EXPECT_EQ(host.calls, (std::vector<std::string>{"save 0", "save 1", "export", "open image 0"}));

    Choose(edit, u"Undo");
    Choose(edit, u"Redo");
    Choose(toolList, u"Pencil");
    Choose(toolList, u"Paint Roller");
    EXPECT_EQ(controller.commands,
              (std::vector<std::pair<MessageID, int64_t>>{
                  {0xFF000007, 0}, {0xFF000008, 0}, {0xFF000034, 4901}, {0xFF000034, 4915}}));

    Choose(file, u"Quit");
    EXPECT_EQ(app.quits, 1);
    // A separator sends nothing.
    EXPECT_FALSE(window->TriggerMenuItem(file, 3));
}

TEST_F(MenuBarFixture, DispatchByListAndEntry)
{
    // The same entry id means different things in different lists; pairs outside
    // the table are not recognised.
    const struct Case
    {
        int32_t list, command;
        error result;
        const char* call;
    } cases[] = {
        {kFileMenuList, MenuCommand(97), kErrHandled, "new 0"},
        {kFileMenuList, MenuCommand(98), kErrHandled, "open 0"},
        {kFileMenuList, MenuCommand(362), kErrHandled, nullptr},
        {kEditMenuList, MenuCommand(97), kNoErr, nullptr},
        {kEditMenuList, MenuCommand(108), kErrHandled, nullptr},
        {kEditMenuList, MenuCommand(319), kErrHandled, "transform -1"},
        {kHelpMenuList, MenuCommand(123), kErrHandled, "about"},
        {kHelpMenuList, MenuCommand(522), kErrHandled, "web link"},
        {kRecentMenuList, MenuCommand(299), kErrHandled, nullptr},
        {kToolsMenuList, 4901, kNoErr, nullptr},
        {kToolsMenuList, MenuCommand(335), kErrHandled, "ruler"},
        {1234, MenuCommand(97), kNoErr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        host.calls.clear();
        EXPECT_EQ(bar.DoMenuCommand(c.list, c.command), c.result);
        EXPECT_EQ(host.calls, c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{});
    }
    EXPECT_TRUE(controller.commands.empty());
    // A command's own failure is passed on, its success becomes handled.
    host.answer = kErrCancelled;
    EXPECT_EQ(bar.DoMenuCommand(kFileMenuList, MenuCommand(99)), kErrCancelled);
    EXPECT_EQ(bar.DoMenuCommand(kRecentMenuList, MenuCommand(320)), kErrHandled);
    EXPECT_EQ(controller.commands.back().first, 0xFF001098u);
}

TEST_F(MenuBarFixture, OpeningAMenuSetsItsItemsStates)
{
    controller.canUndo = 0;
    controller.canRedo = 1;
    ASSERT_TRUE(window->AnnounceMenuOpening(edit));
    EXPECT_FALSE(Find(*window, edit, u"Undo").enabled);
    EXPECT_TRUE(Find(*window, edit, u"Redo").enabled);
    controller.canUndo = 1;
    controller.canRedo = 0;
    ASSERT_TRUE(window->AnnounceMenuOpening(edit));
    EXPECT_TRUE(Find(*window, edit, u"Undo").enabled);
    EXPECT_FALSE(Find(*window, edit, u"Redo").enabled);

    // The current tool carries the check mark, in the tool list below Tools.
    auto checked = [&] {
        std::vector<uint32_t> ids;
        for (const Item& item : window->DescribeMenu(toolList)) {
            if (item.checked)
                ids.push_back(item.command);
        }
        return ids;
    };
    controller.tool = 4901;
    ASSERT_TRUE(window->AnnounceMenuOpening(tools));
    EXPECT_EQ(checked(), std::vector<uint32_t>{4901});
    controller.tool = 4914;
    ASSERT_TRUE(window->AnnounceMenuOpening(tools));
    EXPECT_EQ(checked(), std::vector<uint32_t>{4914});
    controller.tool = 0;
    ASSERT_TRUE(window->AnnounceMenuOpening(tools));
    EXPECT_TRUE(checked().empty());

    // New stays disabled until the root has a new-painting pane.
    ASSERT_TRUE(window->AnnounceMenuOpening(file));
    EXPECT_FALSE(Find(*window, file, u"New…").enabled);
    host.canNew = 1;
    ASSERT_TRUE(window->AnnounceMenuOpening(file));
    EXPECT_TRUE(Find(*window, file, u"New…").enabled);
}

TEST_F(MenuBarFixture, RecentPaintingsFollowTheControllersList)
{
    // With no recent paintings the menu holds the separator and a disabled clearing item.
    ASSERT_TRUE(window->AnnounceMenuOpening(file));
    recent = Submenu(*window, file, u"Open Recent");
    EXPECT_EQ(Titles(*window, recent), (std::vector<std::u16string>{u"---", u"Clear Menu"}));
    EXPECT_FALSE(Find(*window, recent, u"Clear Menu").enabled);

    TempFolder folder;
    const std::string kept = (folder / "Harbour.vlm").string();
    std::ofstream(kept) << "x";
    // A name is shown as it stands: its menu markup is no markup.
    const std::string marked = (folder / "a>b~C.vlm").string();
    std::ofstream(marked) << "x";
    const std::string gone = (folder / "Gone.vlm").string();
    controller.recent = {kept, gone, marked, " "};
    ASSERT_TRUE(window->AnnounceMenuOpening(file));
    recent = Submenu(*window, file, u"Open Recent");
    EXPECT_EQ(Titles(*window, recent),
              (std::vector<std::u16string>{u"Harbour.vlm", u"Gone.vlm", u"a\u203Ab\u223CC.vlm", u"---",
                                           u"Clear Menu"}));
    EXPECT_TRUE(Find(*window, recent, u"Clear Menu").enabled);
    EXPECT_EQ(Find(*window, recent, u"a\u203Ab\u223CC.vlm").shortcut, u"");

    Choose(recent, u"Harbour.vlm");
    EXPECT_EQ(host.calls, std::vector<std::string>{"open file 0"});
    // A painting that is gone: the alert that it was not found, and the controller
    // drops it from its list.
    Choose(recent, u"Gone.vlm");
    ASSERT_EQ(app.alerts.size(), 1u);
    EXPECT_EQ(app.alerts[0].first, kErrBadParam);
    EXPECT_EQ(app.alerts[0].second, u"The painting could not be found.");
    EXPECT_EQ(controller.commands.back().first, 0xFF001094u);
    ASSERT_TRUE(window->AnnounceMenuOpening(file));
    recent = Submenu(*window, file, u"Open Recent");
    EXPECT_EQ(IndexOf(*window, recent, u"Gone.vlm"), -1);
    EXPECT_EQ(window->DescribeMenu(recent).size(), 4u);
}

TEST_F(MenuBarFixture, EnablingAndCheckingCommandsNoMenuHolds)
{
    COSMenuManager* manager = bar.GetOSMenuManager();
    EXPECT_EQ(manager->EnableCommand(0, 12345, 0), kNoErr);
    EXPECT_EQ(manager->CheckCommand(1, 12345, 0), kNoErr);
    fCArray<int32_t> ids;
    ASSERT_EQ(ids.Add(12345), kNoErr);
    ASSERT_EQ(ids.Add(MenuCommand(106)), kNoErr);
    EXPECT_EQ(manager->EnableCommands(0, ids, 0), kNoErr);
    EXPECT_FALSE(Find(*window, edit, u"Undo").enabled);
    // A menu that was never made is an error.
    EXPECT_EQ(manager->EnableCommand(1, MenuCommand(106), 99999), kErrResourceNotFound);
    EXPECT_EQ(manager->CheckCommands(1, ids, 99999), kErrResourceNotFound);

    // Rebuilding a list that was never built changes nothing.
    const int32_t menus = manager->CountMenus();
    CTextList list;
    list.SetID(7777);
    ASSERT_EQ(list.AddString(fCString(u"Stray"), 1), kNoErr);
    EXPECT_EQ(manager->RebuildMenu(&list), kNoErr);
    EXPECT_EQ(manager->CountMenus(), menus);
}

TEST_F(MenuBarFixture, AModalPaneDisablesEveryMenu)
{
    COSMenuManager* manager = bar.GetOSMenuManager();
    manager->DisableAllMenus();
    EXPECT_FALSE(window->IsMenuEnabled(file));
    EXPECT_FALSE(window->IsMenuEnabled(toolList));
    EXPECT_FALSE(window->TriggerMenuItem(file, IndexOf(*window, file, u"Save")));
    EXPECT_TRUE(host.calls.empty());
    manager->EnableAllMenus();
    Choose(file, u"Save");
    EXPECT_EQ(host.calls, std::vector<std::string>{"save 0"});
}

TEST_F(MenuBarFixture, ItemTextsShowAsTheyStand)
{
    // A list built into the bar as a menu of its own: "&" is no mnemonic, and the
    // prefix keeps the separator text an item.
    CTextList list;
    list.SetID(7001);
    ASSERT_EQ(list.AddString(fCString(u"Paint & Draw~CSD"), 1), kNoErr);
    ASSERT_EQ(list.AddString(fCString(u"*-"), 2), kNoErr);
    ASSERT_EQ(list.AddString(fCString(u"-"), 3), kNoErr);
    int32_t menu = bar.GetOSMenuManager()->BuildMenu(&list, 0, 0, 0);
    ASSERT_NE(menu, 0);
    std::vector<Item> items = window->DescribeMenu(menu);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].title, u"Paint & Draw");
    EXPECT_EQ(items[0].shortcut, u"Ctrl+Shift+D");
    EXPECT_EQ(items[1].title, u"-");
    EXPECT_FALSE(items[1].separator);
    EXPECT_TRUE(items[2].separator);
    // A submenu that names no list fails the build and leaves no menu behind, nor
    // the submenus built before it.
    const int32_t menus = bar.GetOSMenuManager()->CountMenus();
    ASSERT_EQ(list.AddString(fCString(u"Recent>MBRecent"), 4), kNoErr);
    ASSERT_EQ(list.AddString(fCString(u"Nowhere>NoSuchList"), 5), kNoErr);
    EXPECT_EQ(bar.GetOSMenuManager()->BuildMenu(&list, 0, 0, 0), 0);
    EXPECT_EQ(bar.GetOSMenuManager()->CountMenus(), menus);
}

TEST(CVL2MenuBar, OutlivesTheMainWindow)
{
    auto* bar = new CVL2MenuBar;
    {
        MenuApp app;
        ASSERT_EQ(bar->CreateOSMenu(), kNoErr);
        ASSERT_NE(app.Platform()->RootMenu(), 0);
        app.GetMainWindow()->Close();
        EXPECT_EQ(app.GetMainWindow(), nullptr);
        // The menus went with the window; the bar lets go of nothing it still reaches.
        delete bar;
    }
}

TEST(COSMenuManager, TheApplicationHandsOnlyMenuEventsToTheBar)
{
    const sAppEvent quit{kEventClassCommand, kEventCommandProcess, kCommandQuit};
    const sAppEvent chosen{kEventClassCommand, kEventCommandProcess, uint32_t(MenuCommand(99)),
                           kCommandFromMenu, uint32_t(kFileMenuList)};
    const sAppEvent opening{kEventClassMenu, kEventMenuOpening, 0, 0, uint32_t(kEditMenuList)};
    // Without a menu bar a menu's event is taken and goes nowhere; others go on.
    EXPECT_EQ(COSMenuManager::RouteAppEvent(quit), 0);
    EXPECT_EQ(COSMenuManager::RouteAppEvent(chosen), kErrHandled);
    EXPECT_EQ(COSMenuManager::RouteAppEvent(opening), kErrHandled);

    MenuApp app;
    RecordingMenuHost host;
    CVL2MenuBar bar;
    ASSERT_EQ(bar.CreateOSMenu(), kNoErr);
    // With one, the event reaches the bar and the application's own handling goes on.
    EXPECT_EQ(COSMenuManager::RouteAppEvent(chosen), 0);
    EXPECT_EQ(host.calls, std::vector<std::string>{"save 0"});
    EXPECT_EQ(COSMenuManager::RouteAppEvent(quit), 0);
}
