// The in-window menu bar as a pane over an 800 x 600 window root: its zoom field,
// its handle, its place in a resized window, the menus it opens and the commands and
// states of every menu, against a recording controller and root.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Fennik/Files/TableText.h"
#include "Fennik/Files/fCResourceServices.h"
#include "Fennik/Files/fCStringTable.h"
#include "Fennik/Text/CTextList.h"
#include "Fennik/Widgets/CTxEdWidget.h"
#include "Fennik/Widgets/CTxWidget.h"
#include "painting/canvas/CProjectInfo.h"
#include "painting/layers/CLayerBase.h"
#include "painting/stack/CLayerManager.h"
#include "panes/CVL2Button.h"
#include "panes/CVL2MenuBar.h"
#include "panes/CVL2PopupManager.h"
#include "panes/CVL2PopupMenu.h"
#include "tests/panes/PaneTestSupport.h"
#include "tests/support/TempFolder.h"

namespace {

// The controller: answers the queries from its fields and records every command
// with its argument read as the message carries it.
class Controller : public fCCmdTarget
{
public:
    // Registers this object as the document target, so the bar's document messages arrive here for
    // as long as the fixture holds it.
    Controller() { SetDocumentTarget(this); }
    ~Controller() override { SetDocumentTarget(nullptr); }

    error HandleMessage(MessageID id, void*, int64_t arg, int32_t perform) override
    {
        // With perform at 0 the message is a query and arg points at the place for the answer.
        // Queries are not recorded, so the sent list holds performed messages alone.
        if (!perform)
            return Answer(id, arg);
        std::string value = std::to_string(arg);
        // The id decides what arg is: for the ids listed here a pointer to a float, a pair, a
        // layer value, a point, a word or a path, and otherwise the number itself. An id missing
        // from this chain that carries a pointer would be recorded as an address, which no test
        // could compare.
        if (id == 0xFF001048 || id == 0xFF001049)
            value = std::to_string(*MessageArgPointer<float>(arg));
        else if (id == 0xFF001013)
            value = std::to_string(MessageArgPointer<int32_t>(arg)[0]) + "," +
                    std::to_string(MessageArgPointer<int32_t>(arg)[1]);
        else if (id == 0xFF001019 || id == 0xFF00101A)
            value = std::to_string(MessageArgPointer<sLayerLong>(arg)->index) + "," +
                    std::to_string(MessageArgPointer<sLayerLong>(arg)->value - 3000000000);
        else if (id == 0xFF003023)
            value = std::to_string(MessageArgPointer<fCPoint>(arg)->x) + "," +
                    std::to_string(MessageArgPointer<fCPoint>(arg)->y);
        else if (id == 0xFF00002C || id == 0xFF001054 || id == 0xFF00109A)
            value = std::to_string(words[id] = *MessageArgPointer<int32_t>(arg));
        else if (id == 0xFF001094) {
            // Drops the path from the recent list, as the bar's next query must no longer find it.
            // The comparison widens char by char, so it matches ASCII paths. The record keeps the
            // raw pointer value for this id and is not fit for comparing.
            std::u16string gone(MessageArgPointer<fCString>(arg)->GetText());
            std::erase_if(recent,
                          [&](const std::string& p) { return std::u16string(p.begin(), p.end()) == gone; });
        }
        // A record is eight hex digits, a space and the value. Floats come from std::to_string
        // with six decimals, hence "FF001048 1.500000".
        sent.push_back(Hex(id) + " " + value);
        return kNoErr;
    }

    error Answer(MessageID id, int64_t arg)
    {
        // Only a cast at this point. It is read as a word solely by the cases that use it, since
        // other ids pass a float or a struct in the same argument.
        auto* word = MessageArgPointer<int32_t>(arg);
        switch (id) {
        case 0xFF001048:
            *MessageArgPointer<float>(arg) = zoom;
            return kNoErr;
        case 0xFF000005:
            *MessageArgPointer<CProjectInfo*>(arg) = &project;
            return kNoErr;
        case 0xFF00100B: {
            // The layer asked about comes in through spare. A layer without an entry answers kind
            // 0 and group -1, that is, outside any group; count is checked first so that a query
            // does not add entries to the maps.
            auto* info = MessageArgPointer<CLayerInfo>(arg);
            info->kind = kinds.count(info->spare) ? kinds[info->spare] : 0;
            info->groupIndex = groups.count(info->spare) ? groups[info->spare] : -1;
            return kNoErr;
        }
        case 0xFF001019:
            // The same blend value answers for every layer index. Its default, 3000000210, is what
            // makes entry 210 the checked one in the rules test.
            MessageArgPointer<sLayerLong>(arg)->value = blend;
            return kNoErr;
        case 0xFF00101A:
            MessageArgPointer<sLayerLong>(arg)->value = 3000000372;
            return kNoErr;
        case 0xFF001022:
            MessageArgPointer<sLayerLong>(arg)->value = removable;
            return kNoErr;
        case 0xFF00002D:
            *MessageArgPointer<void*>(arg) = tracing ? this : nullptr;
            return kNoErr;
        case 0xFF001095:
            *word = int32_t(recent.size());
            return kNoErr;
        case 0xFF001096: {
            auto* entry = MessageArgPointer<sRecentEntry>(arg);
            // As a size_t a negative index becomes huge, so it gets the empty path just like an
            // index past the end.
            size_t index = size_t(entry->index);
            entry->path = index < recent.size() ? fCString(recent[index].c_str()) : fCString();
            return kNoErr;
        }
        default:
            break;
        }
        // An id without a preset word leaves the caller's variable as it was and still returns
        // kNoErr. A test that depends on a particular answer must set the word first.
        if (words.count(id))
            *word = words[id];
        return kNoErr;
    }

    // Static, so that Interface can write its records in the same form. Eight digits and the
    // ending null fit well within 16 chars.
    static std::string Hex(MessageID id)
    {
        char text[16];
        std::snprintf(text, sizeof text, "%08X", id);
        return text;
    }

    float zoom = 1.0f;
    CProjectInfo project;
    // Answers by message id. Tests preset them, and HandleMessage overwrites those whose performed
    // message it stores.
    std::map<MessageID, int32_t> words;
    std::map<int32_t, int32_t> kinds, groups;
    int64_t blend = 3000000210;
    int64_t removable = 1;
    bool tracing = false;
    std::vector<std::string> recent;
    std::vector<std::string> sent;
};

// The interface root's answers: the pointer queries and the stencil count.
class Interface : public fCCmdTarget
{
public:
    Interface() { SetInterfaceTarget(this); }
    ~Interface() override { SetInterfaceTarget(nullptr); }
    error HandleMessage(MessageID id, void*, int64_t arg, int32_t perform) override
    {
        // As with the controller, a query without a preset word leaves the caller's value
        // untouched.
        if (!perform && words.count(id))
            *MessageArgPointer<int32_t>(arg) = words[id];
        // Keeps the value of these two settings, so that a command which inverts one of them finds
        // its new state on the next query.
        if (perform && (id == 0xFF001040 || id == 0xFF001041))
            words[id] = *MessageArgPointer<int32_t>(arg);
        if (perform)
            sent.push_back(Controller::Hex(id));
        return kNoErr;
    }
    std::map<MessageID, int32_t> words;
    std::vector<std::string> sent;
};

// Adds root flags and settable answers to the recording host. Calls go through Note and are
// compared as texts in the calls list, such as "picker 2". A flag that was not set reads as 0,
// because operator[] creates it so. ShowTracingControls records nothing and returns tracingAnswer,
// through which a test can make it fail.
class FlagHost : public RecordingMenuHost
{
public:
    int32_t GetRootFlag(int32_t which) override { return flags[which]; }
    void SetRootFlag(int32_t which, int32_t value) override { flags[which] = value; }
    int32_t GetColourPickerView() override { return view; }
    error SetColourPickerView(int32_t v) override { return Note("picker " + std::to_string(v)); }
    error SetLanguage(int32_t entry) override { return Note("language " + std::to_string(entry)); }
    error ShowPaperControls(int32_t layer) override { return Note("paper " + std::to_string(layer)); }
    error ShowTracingControls() override { return tracingAnswer; }
    std::map<int32_t, int32_t> flags;
    int32_t view = -1;
    error tracingAnswer = kNoErr;
};

bool Has(const fCArray<int32_t>& ids, int32_t n)
{
    // Lets the tests write short numbers. 4900 to 4915 are ids as they stand, so 4903 is looked up
    // unchanged, while 210 is looked up as MenuCommand(210).
    const int32_t id = n < 100000 && n >= 4900 && n <= 4915 ? n : MenuCommand(n);
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Member order matters. The app, the host and the message targets are built before the popups and
// the bar, and C++ destroys members in reverse, so the bar goes while the targets it talks to are
// still registered.
struct BarFixture : ::testing::Test
{
    void SetUp() override
    {
        // A failed ASSERT in SetUp keeps gtest from running the test body, so no test works on a
        // bar that was not created.
        ASSERT_EQ(app.loaded, kNoErr);
        host.popups = &popups;
        ASSERT_EQ(popups.CreateWidget(&host.backdrop), kNoErr);
        ASSERT_EQ(bar.CreateRootWidget(&host.backdrop, nullptr), kNoErr);
        root = bar.GetRootWidget();
    }

    // The key enters at the backdrop and not at a widget, so its way to the modal zoom field or to
    // the open menu is tested too.
    void Key(int32_t key)
    {
        CWidget* out = nullptr;
        host.backdrop.DispatchKeyDown(out, key);
    }

    fCPoint CentreOf(CWidget* widget)
    {
        // The centre is taken in the widget's own coordinates and converted in place to the
        // root's. It holds for the present position only, so the tests ask again before every
        // press on a bar that may have moved.
        fCPoint at(widget->Width() / 2, widget->Height() / 2);
        widget->LocalToRoot(at);
        return at;
    }

    // A press at a point of the root held for some ticks while the pointer moves by
    // step each tick.
    void Press(fCPoint at, int32_t ticks, fCPoint step)
    {
        host.input.pointer = at;
        host.input.heldTicks = ticks;
        // Runs once per tick while the button is held, so the total movement is ticks times step:
        // 5 ticks of {1, 0} move the pointer 5 pixels right.
        host.input.onTick = [this, step] {
            host.input.pointer.x += step.x;
            host.input.pointer.y += step.y;
        };
        CWidget* out = nullptr;
        host.backdrop.DispatchLButtonDown(out, at);
        // The press is over when the dispatch returns. Without the reset, the old step would also
        // move the pointer in a later press.
        host.input.onTick = nullptr;
    }

    MenuApp app;
    FakePaneHost host;
    Controller controller;
    Interface interface;
    FlagHost menuHost;
    CVL2PopupManager popups;
    CVL2MenuBar bar;
    CWidget* root = nullptr;
};

} // namespace

TEST_F(BarFixture, SetUpBuildsTheBarCentredWithItsControls)
{
    // The root is 800 wide, so a centred bar has its middle at 400. Left plus half the width is
    // tested because the width itself depends on the content.
    EXPECT_EQ(root->GetRect().left + root->Width() / 2, 400);
    EXPECT_EQ(root->GetRect().top, -6);
    EXPECT_GE(root->Width(), 250);
    for (int32_t id : {8040, 8041, 8042, 8045, 8051, 8052, 8053, 8062, 8063, 8070, 8083, 8084})
        EXPECT_NE(bar.FindControl(id), nullptr) << id;
    EXPECT_EQ(Narrow(std::u16string(static_cast<CTxWidget*>(bar.GetZoomText())->String().GetText())), "100%");
    // Nothing to undo or redo: both dimmed.
    EXPECT_EQ(bar.FindControl(8083)->GetWidget()->GetOpacity(), 48);
    EXPECT_FALSE(bar.FindControl(8084)->IsEnabled());
    // Setting the word alone changes nothing on screen. The message makes the bar ask again, and
    // 8083 then becomes enabled and loses its dimmed opacity of 48.
    controller.words[0xFF001061] = 1;
    bar.ProcessMessage(0xFF001063, nullptr, 0, 1);
    EXPECT_TRUE(bar.FindControl(8083)->IsEnabled());
    EXPECT_NE(bar.FindControl(8083)->GetWidget()->GetOpacity(), 48);
    // Page Setup follows Print and Quit still ends File; the preferences list is filled.
    CTextList* file = CTextList::CreateFromRes(8040);
    ASSERT_NE(file, nullptr);
    // Positions are counted from the end, so entries added at the top of File do not disturb the
    // check: 103, then 104, one more entry, and 105 last.
    EXPECT_EQ(file->GetID(file->GetCount() - 1), MenuCommand(105));
    EXPECT_EQ(file->GetID(file->GetCount() - 3), MenuCommand(104));
    EXPECT_EQ(file->GetID(file->GetCount() - 4), MenuCommand(103));
    CTextList* prefs = CTextList::CreateFromResName(fCString(u"MBPrefs_Preferences"));
    ASSERT_NE(prefs, nullptr);
    EXPECT_EQ(prefs->GetID(0), MenuCommand(111));
}

TEST_F(BarFixture, TheZoomFieldAppliesNumbersOnly)
{
    // The typed number is a percentage, so 150 is sent as 1.5 and 12.5 as 0.125. The result is
    // held between 0.05 and 8, which turns 0 into 0.05 and 900 into 8. Text that does not read as
    // one number, the empty text included, ends the edit without a message.
    const struct Case
    {
        const char16_t* typed;
        const char* sent; // the zoom sent, or null for nothing
    } cases[] = {
        {u"150", "1.500000"}, {u"0", "0.050000"}, {u"900", "8.000000"}, {u"12.5", "0.125000"},
        {u"abc", nullptr},    {u"", nullptr},     {u"1.2.3", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.typed));
        controller.sent.clear();
        ASSERT_EQ(bar.StartZoomEdit(), kNoErr);
        EXPECT_TRUE(bar.GetZoomField()->IsVisible());
        // Starting the edit raises the modal count from 0 to 1, and ending it must bring the count
        // back, whether or not a zoom is sent.
        EXPECT_EQ(host.modalCount, 1);
        EXPECT_EQ(host.backdrop.GetTopModal(), bar.GetZoomField());
        // What typing could leave there: the field takes numbers only as it is set.
        bar.GetZoomField()->SetNumeric(0, 0);
        bar.GetZoomField()->SetString(fCString(c.typed), 0, 0);
        bar.GetZoomField()->SetNumeric(1, 1);
        Key(13);
        EXPECT_FALSE(bar.IsEditingZoom());
        EXPECT_FALSE(bar.GetZoomField()->IsVisible());
        EXPECT_EQ(host.modalCount, 0);
        // A zoom is sent between FF00107A 0 and FF00107A 1, and the order is checked too. For
        // rejected text even this pair must be missing.
        if (c.sent)
            EXPECT_EQ(controller.sent, (std::vector<std::string>{
                                           "FF00107A 0", std::string("FF001048 ") + c.sent, "FF00107A 1"}));
        else
            EXPECT_TRUE(controller.sent.empty());
    }
    // Tab ends the edit as Enter does.
    controller.sent.clear();
    bar.StartZoomEdit();
    Key(9);
    // Nothing is typed here, yet the full three records arrive. The edit therefore starts from a
    // readable number and not from the "1.2.3" of the last case.
    EXPECT_EQ(controller.sent.size(), 3u);
    // Escape changes nothing and gives the menus back, also when a failed show left
    // the count below 0.
    controller.sent.clear();
    // The edit raises this to 0 and Escape lowers it to -1 again. The menus must come back enabled
    // even though the count does not end at 0.
    host.modalCount = -1;
    bar.StartZoomEdit();
    Key(27);
    EXPECT_TRUE(controller.sent.empty());
    EXPECT_EQ(host.modalCount, -1);
    ASSERT_NE(bar.GetOSMenuManager(), nullptr);
    const int32_t file = app.Platform()->RootMenu();
    EXPECT_TRUE(app.Platform()->IsMenuEnabled(file));
    // The read-out follows the zoom the controller announces.
    float zoom = 1.5f;
    // Calls the bar directly with the address of the new zoom, as an announcement would. 1.5 is
    // shown as "150%".
    bar.ProcessMessage(0xFF001048, nullptr, MessageArg(&zoom), 1);
    EXPECT_EQ(Narrow(std::u16string(static_cast<CTxWidget*>(bar.GetZoomText())->String().GetText())), "150%");
}

TEST_F(BarFixture, TheHandleTogglesOrDragsAndTheBarKeepsItsPlace)
{
    CWidget* handle = bar.GetHandleWidget();
    const int32_t left = root->GetRect().left;
    // A press and release: the slide state toggles, the bar stays.
    Press(CentreOf(handle), 3, {0, 0});
    EXPECT_EQ(bar.GetSlideState(), 1);
    EXPECT_EQ(root->GetRect().left, left);
    // Back to 0, so that the next check can tell a toggle from a state left over.
    bar.SetSlideState(0, 0);
    // A drag of 5 pixels moves the bar and leaves the state.
    Press(CentreOf(handle), 5, {1, 0});
    EXPECT_EQ(bar.GetSlideState(), 0);
    EXPECT_EQ(root->GetRect().left, left + 5);
    // 4 pixels are still a click, and never beyond the window's edge.
    Press(CentreOf(handle), 4, {1, 0});
    // The limit lies between 4 and 5 pixels: 4 still toggle the state, while the 5 above moved the
    // bar.
    EXPECT_EQ(bar.GetSlideState(), 1);
    bar.SetSlideState(0, 0);
    // 20 ticks of -100 ask for 2000 pixels to the left, far more than there is room for, so the
    // bar must stop at 0.
    Press(CentreOf(handle), 20, {-100, 0});
    EXPECT_EQ(root->GetRect().left, 0);

    // The window grows from 800 to 1600: the centre keeps its fraction.
    Press(CentreOf(handle), 20, {100, 0});
    const int32_t centre = 400;
    // The layout's x is the left edge, hence half the width is taken off the wanted centre.
    // RecalcLayout is needed for the rect to follow.
    root->GetLayoutInfo().x = float(centre - root->Width() / 2);
    root->RecalcLayout(0);
    host.backdrop.SetSize(1600, 600, 0);
    // The message brings the old size while the backdrop already has the new one. The centre was
    // at 400 / 800 = 0.5 of the width, and 0.5 x 1600 gives 800.
    fCPoint previous(800, 600);
    bar.ProcessMessage(0xFF00103E, nullptr, MessageArg(&previous), 1);
    EXPECT_EQ(root->GetRect().left + root->Width() / 2, 800);
}

TEST_F(BarFixture, ATitlePressOpensItsMenuBelowIt)
{
    CVL2Button* title = bar.FindControl(8040);
    // With 0 ticks the button is not held at all: the menu must open from the press and stay open
    // afterwards.
    Press(CentreOf(title->GetWidget()), 0, {0, 0});
    ASSERT_TRUE(popups.IsOpen());
    EXPECT_EQ(popups.GetPopupID(), 8040);
    // The title's lower left corner in root coordinates. The menu keeps its left edge and starts 5
    // pixels further down.
    fCPoint corner(0, title->GetWidget()->Height());
    title->GetWidget()->LocalToRoot(corner);
    const fCRect& shown = popups.GetOpenLevel(0)->GetMenuWidget()->GetRect();
    EXPECT_EQ(shown.left, corner.x);
    EXPECT_EQ(shown.top, corner.y + 5);
    // No recent paintings: the recent menu holds the separator and 320, disabled.
    CVL2PopupMenu* recent = nullptr;
    // The recent menu is a submenu of File, so it is looked for among all the levels by its list
    // id and not at a fixed place.
    for (int32_t i = 0; i < popups.GetLevelCount(); ++i) {
        if (popups.GetLevel(i)->GetListID() == 9034)
            recent = popups.GetLevel(i);
    }
    ASSERT_NE(recent, nullptr);
    // The popup's item count leaves the separator out, so the two entries give 1. CTextList does
    // count separators, as the recent paintings test shows.
    ASSERT_EQ(recent->GetItemCount(), 1);
    EXPECT_EQ(CVL2PopupMenu::EntryID(recent->GetItem(0)), MenuCommand(320));
    EXPECT_FALSE(recent->IsItemEnabled(recent->GetItem(0)));
    // Choosing Save As goes through the dispatcher with the File list.
    Key(-253);
    // With the key before the loop this makes five steps to reach Save As. The number follows from
    // the order of the File list and has to change with it.
    for (int i = 0; i < 4; ++i)
        Key(-253);
    Key(13);
    EXPECT_EQ(menuHost.calls, std::vector<std::string>{"save 1"});
    EXPECT_FALSE(popups.IsOpen());
    // Other controls open nothing.
    EXPECT_EQ(bar.OpenMenu(bar.FindControl(8083)), kNoErr);
}

TEST_F(BarFixture, EveryCommandOfTheTable)
{
    // The current layer is 2, which is why so many rows expect a 2 in their record. The three
    // words below start at 1, 0 and 1, and their commands must send the opposite.
    controller.words[0xFF001004] = 2;
    controller.words[0xFF00002C] = 1;
    controller.words[0xFF001054] = 0;
    controller.words[0xFF00109A] = 1;
    controller.project.width = 400;
    controller.project.height = 300;
    // The controller records a sent zoom but does not store it. The row for 158 therefore still
    // computes with 0.5, although the row for 157 has just sent 1.0.
    controller.zoom = 0.5f;
    interface.words[0xFF001040] = 1;
    // Layer 2 lies in the group whose header is at index 4, which gives the "2,4" expected for
    // entry 397.
    controller.groups[2] = 4;
    const struct Row
    {
        int32_t list, entry;
        const char* sent;   // the controller's record, or ""
        const char* called; // the root's record, or ""
    } rows[] = {
        {8040, 103, "FF000009 0", ""},
        {8040, 104, "FF000009 1", ""},
        {8041, 106, "FF000007 0", ""},
        {8041, 207, "FF001010 2", ""},
        {9035, 207, "FF001010 2", ""},
        {8041, 318, "", "transform 2"},
        {8041, 363, "FF00101C 2", ""},
        {8041, 364, "FF00101D 0", ""},
        {8042, 118, "FF001052 0|FF001038 0", ""},
        {8042, 156, "FF00107A 0|FF001049 0.000000|FF00107A 1", ""},
        {8042, 157, "FF00107A 0|FF001048 1.000000|FF00107A 1", ""},
        // (800 - 400 x 0.5) / 2, (600 - 300 x 0.5) / 2
        {8042, 158, "FF00107A 0|FF003023 300,225|FF00107A 1", ""},
        {8043, 4905, "FF000034 4905", ""},
        {8045, 123, "", "about"},
        {8045, 124, "", "update"},
        {8045, 522, "", "web link"},
        {8091, 314, "FF001054 1", ""},
        {8091, 517, "FF00109A 0", ""},
        {9035, 205, "", "paper 2"},
        // Move Out of Group: the current layer (2) goes above its group's header.
        {9035, 397, "FF001013 2,4", ""},
        {9037, 215, "FF001019 2,215", ""},
        {9039, 372, "FF00101A 2,372", ""},
        {50296, 352, "FF00107C 0", ""},
        {50510, 89, "", "picker 2"},
        {50510, 148, "FF00002C 0", ""},
        {51790, 146, "FF00002E 0", ""},
        {51790, 147, "FF00002B 2", ""},
        {51790, 263, "FF000038 0", ""},
        {54200, 3, "", "language 3"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.list) + " " + std::to_string(r.entry));
        controller.sent.clear();
        menuHost.calls.clear();
        // The entries of lists 8043 and 54200 are passed as they stand; the others go through
        // MenuCommand.
        const int32_t entry = r.list == 8043 || r.list == 54200 ? r.entry : MenuCommand(r.entry);
        const error result = bar.DoMenuCommand(r.list, entry);
        // kErrHandled is the normal result of a command that was carried out. List 50296 is the
        // exception: its message is sent, yet the result is kNoErr.
        EXPECT_EQ(result, r.list == 50296 ? kNoErr : kErrHandled);
        // Joins the records with "|", so one string checks their number, order and values at once.
        std::string sent;
        for (const std::string& s : controller.sent)
            sent += (sent.empty() ? "" : "|") + s;
        EXPECT_EQ(sent, r.sent);
        EXPECT_EQ(menuHost.calls,
                  *r.called ? std::vector<std::string>{r.called} : std::vector<std::string>{});
    }
    // The flags of the preferences invert; the pointer mode goes to the root.
    bar.DoMenuCommand(8091, MenuCommand(111));
    bar.DoMenuCommand(8091, MenuCommand(516));
    // Both flags were unset and so read as 0; one command each makes them 1.
    EXPECT_EQ(menuHost.flags[kRootFlagSounds], 1);
    EXPECT_EQ(menuHost.flags[kRootFlagTablet], 1);
    bar.DoMenuCommand(8091, MenuCommand(113));
    // This list is not cleared between the rows, so a single record also shows that no row above
    // performed anything on the interface root.
    EXPECT_EQ(interface.sent, std::vector<std::string>{"FF001040"});
    // The bottom layer takes no blend mode; failures are shown with their texts.
    controller.words[0xFF001004] = 0;
    controller.sent.clear();
    // The command still counts as handled on the bottom layer, though nothing is sent.
    EXPECT_EQ(bar.DoMenuCommand(9037, MenuCommand(215)), kErrHandled);
    EXPECT_TRUE(controller.sent.empty());
    menuHost.tracingAnswer = kErrOutOfMemory;
    // The host's own error comes back unchanged, and one alert is raised beside it.
    EXPECT_EQ(bar.DoMenuCommand(51790, MenuCommand(261)), kErrOutOfMemory);
    ASSERT_EQ(app.alerts.size(), 1u);
    EXPECT_EQ(app.alerts[0].second, u"The tracing controls could not be shown.");
    // Pairs outside the table.
    EXPECT_EQ(bar.DoMenuCommand(9035, MenuCommand(999)), kNoErr);
    EXPECT_EQ(bar.DoMenuCommand(8042, MenuCommand(999)), kNoErr);
}

TEST_F(BarFixture, TheRulesEnableAndCheck)
{
    // One layer, the bottom one current.
    controller.words[0xFF001002] = 1;
    controller.words[0xFF001004] = 0;
    controller.words[0xFF000036] = 4903;
    sMenuStates os, popup;
    // The second argument picks the menu the states are for: 0 for the system's menu, 1 for the
    // popup.
    bar.BuildMenuStates(8042, 0, os);
    bar.BuildMenuStates(8042, 1, popup);
    for (int32_t n : {200, 203, 202, 204}) {
        EXPECT_TRUE(Has(os.disable, n)) << n;
        EXPECT_TRUE(Has(popup.disable, n)) << n;
    }
    EXPECT_TRUE(Has(os.disable, 210) && Has(os.disable, 235) && Has(os.disable, 371) && Has(os.disable, 373));
    // For the popup, 210 appears in neither list, whereas the system menu has it disabled. A
    // missing id is thus a result of its own.
    EXPECT_FALSE(Has(popup.disable, 210) || Has(popup.enable, 210));
    // The checks follow the controller's answers: blend 3000000210 checks 210, the fixed answer
    // 3000000372 checks 372, and the word 4903 checks itself.
    EXPECT_TRUE(Has(os.check, 210) && Has(os.check, 372) && Has(os.check, 4903));
    EXPECT_TRUE(Has(os.uncheck, 4901) && !Has(os.uncheck, 4907) && !Has(os.check, 4907));
    // No tracing image, no stencils.
    for (int32_t n : {146, 147, 261, 347, 348, 352})
        EXPECT_TRUE(Has(os.disable, n)) << n;

    // Three layers, the second current; the one below is a group's end.
    controller.words[0xFF001002] = 3;
    controller.words[0xFF001004] = 1;
    // Kind 3 at index 0, just below the current layer, keeps 202 disabled while 200, 203 and 204
    // become enabled.
    controller.kinds[0] = 3;
    controller.tracing = true;
    interface.words[0xFF001084] = 1;
    // A new object for each build, so that ids from an earlier one cannot satisfy the checks.
    sMenuStates second;
    bar.BuildMenuStates(8042, 1, second);
    EXPECT_TRUE(Has(second.enable, 200) && Has(second.enable, 203) && Has(second.enable, 204));
    EXPECT_TRUE(Has(second.disable, 202));
    EXPECT_TRUE(Has(second.enable, 146) && Has(second.enable, 347));
    // A paint layer outside any group: 397 disabled; inside an open group: enabled.
    EXPECT_TRUE(Has(second.disable, 397));
    // Layer 1 now names index 2 as its group's header, and kind 1 makes that an open group.
    // Without an entry the group was -1 and 397 stayed disabled.
    controller.groups[1] = 2;
    controller.kinds[2] = 1;
    sMenuStates grouped;
    bar.BuildMenuStates(8042, 1, grouped);
    EXPECT_TRUE(Has(grouped.enable, 397));
    // Three layers would allow 200; the controller's answer that the layer cannot be removed
    // overrides that.
    controller.removable = 0;
    sMenuStates fixed;
    bar.BuildMenuStates(8042, 0, fixed);
    EXPECT_TRUE(Has(fixed.disable, 200));

    // The colour picker's view, the preferences, the language.
    menuHost.view = 2;
    menuHost.flags[kRootFlagSounds] = 1;
    controller.words[0xFF001054] = 0;
    sMenuStates picker, edit, help;
    bar.BuildMenuStates(8042, 1, picker);
    // View 2 checks 89, the same pairing as in the command table, where choosing 89 sends "picker
    // 2".
    EXPECT_TRUE(Has(picker.check, 89) && Has(picker.uncheck, 87));
    bar.BuildMenuStates(8041, 1, edit);
    // 314 is checked while its word is 0, the reverse of 111, which is checked while its flag is
    // 1.
    EXPECT_TRUE(Has(edit.check, 111) && Has(edit.uncheck, 112) && Has(edit.check, 314));
    EXPECT_TRUE(Has(edit.disable, 106) && Has(edit.disable, 107) && Has(edit.disable, 364));
    host.language = 3000000044;
    bar.BuildMenuStates(8045, 1, help);
    EXPECT_TRUE(Has(help.check, 416) && Has(help.uncheck, 408) && Has(help.uncheck, 407));
}

TEST_F(BarFixture, EveryPreferenceTogglesAndShowsItsStateInBothMenus)
{
    // The items of Edit > Preferences, each with the state it starts in.
    const struct Item
    {
        int32_t entry;
        bool on;
    } items[] = {{111, true},  {112, true},  {516, false}, {113, false}, {114, false},
                 {518, false}, {115, false}, {517, true},  {314, true}};
    menuHost.flags[kRootFlagSounds] = 1;
    menuHost.flags[kRootFlagTransitions] = 1;
    menuHost.flags[kRootFlagCanvasView] = 1;
    controller.words[0xFF00109A] = 1;
    controller.words[0xFF001054] = 0;
    // Checked or unchecked, never both or neither, and the same in both menus.
    auto shown = [this](int32_t entry) {
        sMenuStates os, popup;
        bar.BuildMenuStates(8041, 0, os);
        bar.BuildMenuStates(8041, 1, popup);
        // On two bools EXPECT_NE is an exclusive or: it fails when an entry is in both lists and
        // also when it is in neither.
        EXPECT_NE(Has(os.check, entry), Has(os.uncheck, entry)) << entry;
        EXPECT_EQ(Has(os.check, entry), Has(popup.check, entry)) << entry;
        EXPECT_NE(Has(popup.check, entry), Has(popup.uncheck, entry)) << entry;
        return Has(os.check, entry);
    };
    for (const Item& item : items) {
        SCOPED_TRACE(item.entry);
        EXPECT_EQ(shown(item.entry), item.on);
        EXPECT_EQ(bar.DoMenuCommand(8091, MenuCommand(item.entry)), kErrHandled);
        EXPECT_EQ(shown(item.entry), !item.on);
        // The second command restores the starting state, so the items do not influence one
        // another. It works because flags and words are stored by the fakes when a command changes
        // them.
        EXPECT_EQ(bar.DoMenuCommand(8091, MenuCommand(item.entry)), kErrHandled);
        EXPECT_EQ(shown(item.entry), item.on);
    }
}

TEST_F(BarFixture, RecentPaintingsShowTenAndADeletedOneGoes)
{
    TempFolder folder;
    for (int i = 0; i < 12; ++i) {
        const std::string path = (folder / ("P" + std::to_string(i) + ".vlm")).string();
        // The file must exist, because choosing a missing one raises an alert; its content does
        // not matter.
        std::ofstream(path) << "x";
        controller.recent.push_back(path);
    }
    // The result counts the controller's paintings, not the entries shown. Both are 12 here by
    // coincidence: the list holds ten paintings, the separator and 320.
    EXPECT_EQ(bar.RebuildRecentMenu(), 12);
    CTextList* list = CTextList::CreateFromRes(9034);
    ASSERT_EQ(list->GetCount(), 12);
    // Paintings take the ids from 289 on, so the tenth, at index 9, is 298.
    EXPECT_EQ(list->GetID(9), MenuCommand(298));
    EXPECT_EQ(list->GetID(11), MenuCommand(320));
    // A painting deleted meanwhile: one alert, and the next opening lists it no more.
    std::remove(controller.recent[0].c_str());
    // The command counts as handled although the file is gone. The bar tells the controller to
    // drop the path, which is why the next rebuild returns 11.
    EXPECT_EQ(bar.DoMenuCommand(9034, MenuCommand(289)), kErrHandled);
    ASSERT_EQ(app.alerts.size(), 1u);
    EXPECT_EQ(app.alerts[0].first, kErrBadParam);
    EXPECT_EQ(bar.RebuildRecentMenu(), 11);
    // The pointer fetched before the rebuild is used again, as the list is refilled in place. With
    // P0 gone, P1 has moved up to the first row.
    EXPECT_EQ(Narrow(std::u16string(list->GetString(0).GetText())), "*P1.vlm");
    // After the shift 290 means the second painting left, P2, whose file still exists.
    bar.DoMenuCommand(9034, MenuCommand(290));
    EXPECT_EQ(menuHost.calls, std::vector<std::string>{"open file 0"});
}

namespace {

// A string-table file: each record the id, a word, an empty name line and the text
// line, UTF-16LE with LF CR line ends.
void WriteTable(const std::filesystem::path& path,
                const std::vector<std::pair<uint32_t, std::u16string>>& rows)
{
    Bytes bytes;
    auto word = [&](uint32_t v) {
        // Lowest byte first, so 8040, which is 0x1F68, is written as 68 1F 00 00.
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(v >> (8 * i)));
    };
    auto line = [&](const std::u16string& text) {
        for (char16_t unit : text + u"\n\r") {
            bytes.push_back(uint8_t(unit));
            bytes.push_back(uint8_t(unit >> 8));
        }
    };
    for (const auto& [id, text] : rows) {
        word(id);
        word(0);
        line(u"");
        line(text);
    }
    WriteFileBytes(path, bytes);
}

std::string Table(uint32_t id)
{
    return Narrow(std::u16string(TableText(id).GetText()));
}

// Writes straight into the shared string table. The text is widened char by char, which suits the
// ASCII texts used here.
void PutTable(uint32_t id, const std::string& text)
{
    gResources->GetStringTable()->SetString(id, fCString(std::u16string(text.begin(), text.end()).c_str()));
}

} // namespace

TEST_F(BarFixture, MenuTextsComeAgainFromTheLanguagesSystemFile)
{
    // The last id is the one that must not be reloaded; the others are two menu titles and three
    // entries.
    const std::vector<uint32_t> ids = {8040,
                                       8045,
                                       uint32_t(MenuCommand(79)),
                                       uint32_t(MenuCommand(133)),
                                       uint32_t(MenuCommand(204)),
                                       uint32_t(MenuCommand(83))};
    std::map<uint32_t, std::string> before;
    for (uint32_t id : ids)
        before[id] = Table(id);

    // No language folder, or one without the file: nothing changes.
    EXPECT_EQ(bar.ReloadMenuStrings(), kNoErr);
    TempFolder folder;
    // The folder is set but still empty, so the second call tests a missing file, where the first
    // one had no folder.
    host.languageFolder = PathText(folder.Path());
    EXPECT_EQ(bar.ReloadMenuStrings(), kNoErr);
    for (uint32_t id : ids)
        EXPECT_EQ(Table(id), before[id]) << id;

    // The listed ids take the file's texts; a separator's text (83) is not listed.
    std::vector<std::pair<uint32_t, std::u16string>> rows;
    for (uint32_t id : ids) {
        const std::string text = "RU " + std::to_string(id);
        rows.push_back({id, std::u16string(text.begin(), text.end())});
    }
    // The file holds a text for 83 too. That its old text survives shows that the bar leaves it
    // out, not that the file lacks it.
    WriteTable(folder / "system.fsf", rows);
    EXPECT_EQ(bar.ReloadMenuStrings(), kNoErr);
    for (uint32_t id : ids) {
        const std::string expected =
            id == uint32_t(MenuCommand(83)) ? before[id] : "RU " + std::to_string(id);
        EXPECT_EQ(Table(id), expected) << id;
    }

    // The Russian interface reloads them as the bar is set up.
    for (uint32_t id : ids)
        PutTable(id, before[id]);
    // 3000000045 does not fit an int32_t and wraps to -1294967251, keeping the same 32 bits.
    host.language = int32_t(3000000045);
    // A second bar on the same backdrop. The old texts were put back just before, so "RU 8040" can
    // come only from this bar's own set-up.
    CVL2MenuBar russian;
    ASSERT_EQ(russian.CreateRootWidget(&host.backdrop, nullptr), kNoErr);
    EXPECT_EQ(Table(8040), "RU 8040");
    for (uint32_t id : ids)
        PutTable(id, before[id]);
}
