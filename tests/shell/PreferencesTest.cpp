// The settings file of the main window root: the bytes written from a known state,
// reading in any order, partial and hostile files, and a write that fails.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Fennik/Files/fCMemFile.h"
#include "Fennik/TabletIO/PressureCurve.h"
#include "Fennik/Widgets/CCoWidget.h"
#include "painting/canvas/CanvasMessages.h"
#include "painting/document/DocumentMessages.h"
#include "panes/CPaneHost.h"
#include "panes/CVL2Pane.h"
#include "panes/PaneMessages.h"
#include "shell/CQLRApp.h"
#include "shell/CQLRBackbone.h"
#include "shell/CQLRBackdrop.h"
#include "shell/ShellMessages.h"
#include "tests/shell/PanesWithLayouts.h"
#include "tests/support/CapturedAlerts.h"
#include "tests/support/TempFolder.h"
#include "tools/CToolBase.h"
#include "tools/ToolMessages.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Items built by hand, little-endian, as the file holds them.
struct ItemBuilder
{
    // The items follow each other with nothing between them: 4 bytes of tag, 8 bytes of length,
    // then the payload. Calls only append, so a builder used for a second file has to be replaced
    // by a new one first.
    Bytes bytes;
    // Lowest byte first, so the tag 0xFF003013 becomes 13 30 00 FF. Tests that look at raw items
    // rely on this, such as the path check that compares the first two bytes with 01 and 39.
    void Raw32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(v >> (8 * i)));
    }
    // Writes the length as given, without a payload and without checking it, which lets a test
    // claim a length that doesn't match what follows. The cast to unsigned keeps the shifts well
    // defined for negative lengths: -12 is written as F4 followed by seven FF.
    void Header(uint32_t tag, int64_t length)
    {
        Raw32(tag);
        for (int i = 0; i < 8; ++i)
            bytes.push_back(uint8_t(uint64_t(length) >> (8 * i)));
    }
    // One whole item of 16 bytes: 12 of header and 4 of value. Returning the builder lets calls be
    // chained in file order.
    ItemBuilder& Long(uint32_t tag, uint32_t v)
    {
        Header(tag, 4);
        Raw32(v);
        return *this;
    }
    // The value travels as its bit pattern, not converted to an integer: 0.75f is stored as
    // 0x3F400000, so the payload bytes are 00 00 40 3F.
    ItemBuilder& Float(uint32_t tag, float v)
    {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return Long(tag, bits);
    }
    // The length is taken from the data, so items made here are always consistent. Damaged ones
    // are put together from Header and Raw32 instead.
    ItemBuilder& Data(uint32_t tag, const Bytes& data)
    {
        Header(tag, int64_t(data.size()));
        bytes.insert(bytes.end(), data.begin(), data.end());
        return *this;
    }
    // The payload is the UTF-16 text, low byte first, closed by a line feed and a carriage return
    // that count towards the length. "/a.vlm" has 6 units, 8 with the ending, so its payload is 16
    // bytes and the item 28.
    ItemBuilder& Text(uint32_t tag, const std::u16string& text)
    {
        Bytes data;
        for (char16_t unit : text + u"\n\r") {
            data.push_back(uint8_t(unit));
            data.push_back(uint8_t(unit >> 8));
        }
        return Data(tag, data);
    }
};

// A file that can't be opened gives an empty result and no error, so callers that need content
// compare it or check its size.
Bytes ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Replaces what the file held. The stream is a temporary that closes at the end of the statement,
// so the bytes are written out before a loader opens the file.
void WriteFile(const std::filesystem::path& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Widens each char to one UTF-16 unit, which is exact for ASCII paths only.
fCString Path(const std::filesystem::path& path)
{
    const std::string text = path.string();
    return fCString(std::u16string(text.begin(), text.end()).c_str());
}

// Takes the units by the stored length rather than up to a terminator, so a stray zero or line
// ending inside the text would show up in a comparison.
std::u16string Text(const fCString& text)
{
    return std::u16string(text.GetText(), size_t(text.length));
}

// A controller and a main window root without a window or resources, published as the
// document and interface targets while the world lives.
// A pane whose root is a 40 x 30 widget of the window root.
class SidePane : public CVL2Pane
{
public:
    static CVL2Pane* Allocate() { return new SidePane; }
    // Falls back to the window root when no parent is given. The 30 units of height matter to the
    // test that pushes a pane past the window's bottom.
    static error Build(CVL2Pane* pane, CWidget* parent, fCCmdTarget* owner)
    {
        auto* widget = new CWidget;
        widget->SetSize(40, 30, 0);
        (parent ? parent : PaneHost::Backdrop())->AddChild(widget, 0);
        static_cast<SidePane*>(pane)->mRootWidget = widget;
        static_cast<SidePane*>(pane)->mOwner = owner;
        return kNoErr;
    }
};
// All four are also in kPanesWithLayouts, so their factories have to be set after that list has
// been cleared.
constexpr ePaneSlot kSidePanes[] = {kPaneToolPicker, kPaneToolControls, kPaneLayerStack, kPaneToolbox};

struct World
{
    // The set-up comes last because the canvas view, the notices, the size, both targets and the
    // factories have to be in place when it runs. With sidePanes the four slots of kSidePanes get
    // a factory again after the clearing loop; without it they stay empty.
    explicit World(bool sidePanes = false)
    {
        auto* view = new CCoWidget;
        view->SetID(kCanvasViewID);
        root.AddChild(view, 0);
        for (int32_t id : {kHideNoticeID, kLayerNoticeID}) {
            auto* notice = new CWidget;
            notice->SetID(id);
            notice->SetVisible(0, 0);
            root.AddChild(notice, 0);
        }
        root.SetSize(320, 240, 0);
        // The targets are shared by the whole process. A World built while another is alive takes
        // them over, so a test with several has to build the one it is about to read into last.
        fCCmdTarget::SetDocumentTarget(&backbone);
        fCCmdTarget::SetInterfaceTarget(&root);
        for (ePaneSlot slot : kPanesWithLayouts)
            root.SetPaneFactory(slot, {});
        if (sidePanes)
            for (ePaneSlot slot : kSidePanes)
                root.SetPaneFactory(slot, {SidePane::Allocate, SidePane::Build});
        // Kept in a member because a fatal gtest assertion can't be used in a constructor; tests
        // check it themselves where it matters.
        setupResult = root.SetupInterface();
    }
    // Runs before the members are destroyed, so the targets don't point at a dying controller or
    // root. They are set to null, not handed back to an older World that is still alive.
    ~World()
    {
        fCCmdTarget::SetDocumentTarget(nullptr);
        fCCmdTarget::SetInterfaceTarget(nullptr);
    }
    // Asks this World's own controller instead of the published target, so it finds the right tool
    // even while a newer World holds the targets. Gives null when there is no list.
    CToolBase* Tool(int32_t id)
    {
        const fCArray<CToolBase*>* tools = nullptr;
        backbone.HandleMessage(kMsgToolList, nullptr, MessageArg(&tools), 0);
        return tools ? FindToolByID(*tools, id) : nullptr;
    }
    // The bytes a tool writes about itself, which are the payload of its 0xFF003082 item. The tool
    // must exist, as the lookup isn't checked here.
    Bytes Record(int32_t id)
    {
        fCMemFile record;
        Tool(id)->WriteSettings(&record);
        return Bytes(record.GetData(), record.GetData() + record.GetSize());
    }
    // Starts at -1 so that a query nobody answers can't pass for a real 0 or 1. In Recent that
    // value also makes the loop run zero times.
    int32_t Word(MessageID id)
    {
        int32_t value = -1;
        fCCmdTarget::QueryDocumentTarget(id, nullptr, MessageArg(&value));
        return value;
    }
    // Reads the list through the published target by rising index. Index 0 is the newest path, the
    // reverse of the order in the file.
    std::vector<std::u16string> Recent()
    {
        std::vector<std::u16string> paths;
        for (int32_t i = 0; i < Word(kMsgRecentCount); ++i) {
            sRecentEntry entry;
            entry.index = i;
            fCCmdTarget::QueryDocumentTarget(kMsgRecentEntry, nullptr, MessageArg(&entry));
            paths.push_back(Text(entry.path));
        }
        return paths;
    }
    void Recent(const fCString& path)
    {
        // The message carries a pointer to a string, so it gets a copy and the caller's const path
        // can't be altered through it.
        fCString copy = path;
        fCCmdTarget::SendToDocumentTarget(kMsgRecentDocument, nullptr, MessageArg(&copy));
    }
    // Goes through a real file, so the loader's own opening and reading are tested too. Each call
    // overwrites the same read.prs, and the result is the loader's error.
    error Read(const Bytes& bytes, const TempFolder& folder)
    {
        WriteFile(folder / "read.prs", bytes);
        return root.LoadPreferencesFrom(Path(folder / "read.prs"));
    }

    // Declared before the root, so it is built first and destroyed last: the root goes away while
    // the controller still exists.
    CQLRBackbone backbone;
    CQLRBackdrop root;
    error setupResult = 0;
};

struct PreferencesTest : ::testing::Test
{
    void SetUp() override { ASSERT_FALSE(gQLRApp.IsClosing()) << "run these before ProgramRun"; }
    // The curve strength is a global that outlives each World, and these tests leave it at 0.3 or
    // 1.0. Resetting it keeps one test's value out of the next.
    void TearDown() override { gPressureCurveStrength = 0.5f; }
    CapturedAlerts alerts;
    TempFolder folder;
};

// The known state every test that writes starts from.
void SetKnownState(World& world)
{
    // These values are repeated as file items in KnownItems and as expectations in the
    // shuffled-order test, so a change here has to be made there as well.
    CQLRBackdrop& root = world.root;
    root.SetSoundsEnabled(0);
    root.SetTransitionsEnabled(1);
    fCCmdTarget::SendToDocumentTarget(kMsgSelectTool, nullptr, kToolPencil);
    // Differs from the 0.5 a fresh pencil has, so a reader that skips the tool's record is
    // noticed.
    world.Tool(kToolPencil)->SetSize(0.25f);
    // The alpha of 0x80 is deliberate: the file is expected to hold 0xFF336699, the same colour
    // made opaque.
    fCCmdTarget::SendToDocumentTarget(kMsgColour, nullptr, 0x80336699);
    float value = 0.75f;
    fCCmdTarget::SendToDocumentTarget(kMsgColourValue, nullptr, MessageArg(&value));
    float curve = 0.3f;
    fCCmdTarget::SendToDocumentTarget(kMsgPressureCurve, nullptr, MessageArg(&curve));
    int32_t option = 1;
    fCCmdTarget::SendToDocumentTarget(kMsgGlobalOption, nullptr, MessageArg(&option));
    root.GetCursorManager().SetPointerMode(1);
    root.GetCursorManager().SetPointerStyle(0);
    int32_t maximum = 7;
    fCCmdTarget::SendToDocumentTarget(kMsgRecentMaximum, nullptr, MessageArg(&maximum));
    // Empties the list first, so that only the paths added below can end up in the file.
    fCCmdTarget::SendToDocumentTarget(kMsgClearRecent, nullptr, 0);
    world.Recent(fCString(u"/paintings/old.vlm"));
    // A path of nothing but white space must leave no entry; KnownItems lists only the two real
    // ones.
    world.Recent(fCString(u" \t"));
    world.Recent(fCString(u"/paintings/new.vlm"));
    root.SetBackgroundColour(CPixel(0xFF102030u), 0);
    root.SetSizeUnit(2);
    root.SetCanvasViewOption(1);
    root.HandleMessage(kMsgTabletInput, nullptr, MessageArg(&option), 1);
    root.SetRootOption(1);
    root.GetStencilPaths().RemoveAll();
    root.GetStencilPaths().Add(fCString(u"/stencils/curve.png"));
}

// Every item of the known state, in the writer's order.
Bytes KnownItems(World& world)
{
    // Needs a World already in the known state, because the tool records are taken from its live
    // tools. A comparison with the written file therefore checks that each record is there, framed
    // and in its place, not what the bytes inside it mean.
    ItemBuilder items;
    items.Long(0xFF003013, 0).Long(0xFF003094, 1).Long(0xFF003004, kToolPencil);
    const fCArray<CToolBase*>* tools = nullptr;
    world.backbone.HandleMessage(kMsgToolList, nullptr, MessageArg(&tools), 0);
    for (int32_t i = 0; i < tools->count; ++i)
        items.Data(0xFF003082, world.Record((*tools)[i]->GetToolID()));
    items.Long(0xFF00301B, 0xFF336699).Float(0xFF00308E, 0.75f);
    items.Long(0xFF003022, 0).Long(0xFF003021, 0).Float(0xFF00301F, 0.3f).Long(0xFF0030A0, 1);
    items.Long(0xFF003020, 0).Long(0xFF003095, 1).Long(0xFF003202, 0);
    items.Long(0xFF003900, 7);
    // Oldest first. A reader that puts each path at the front of the list then ends with the
    // newest on top.
    items.Text(0xFF003901, u"/paintings/old.vlm").Text(0xFF003901, u"/paintings/new.vlm");
    items.Long(0xFF0030A1, 0xFF102030).Long(0xFF003403, 2).Long(0xFF003A02, 1).Long(0xFF003A01, 1);
    items.Long(0xFF003A03, 1).Text(0xFF003700, u"/stencils/curve.png");
    return items.bytes;
}

// The items of a file, each whole, in the file's order.
std::vector<Bytes> SplitItems(const Bytes& file)
{
    std::vector<Bytes> items;
    // Stops when fewer than the 12 bytes of a header remain. Adding to the position, rather than
    // subtracting from the size, avoids an unsigned wrap on files shorter than a header. The
    // length itself is taken as it stands, so the input has to be well formed, as KnownItems makes
    // it.
    for (size_t at = 0; at + 12 <= file.size();) {
        uint64_t length = 0;
        // Goes from the highest byte down because the length is stored lowest byte first: 04
        // followed by seven zeros gives 4, and the item is 16 bytes long.
        for (int i = 7; i >= 0; --i)
            length = (length << 8) | file[at + 4 + size_t(i)];
        items.emplace_back(file.begin() + std::ptrdiff_t(at),
                           file.begin() + std::ptrdiff_t(at + 12 + length));
        at += 12 + length;
    }
    return items;
}

} // namespace

TEST_F(PreferencesTest, TheWriterPutsEveryItemOfAKnownStateInItsOrder)
{
    World world;
    ASSERT_EQ(world.setupResult, kNoErr);
    SetKnownState(world);
    const auto file = folder / "Velmora.prs";
    ASSERT_EQ(world.root.SavePreferencesTo(Path(file)), kNoErr);
    const Bytes written = ReadFile(file);
    // This World has no side panes, so the expected bytes contain no pane items. Comparing whole
    // files also catches an extra, missing or moved item.
    EXPECT_EQ(written, KnownItems(world));
    // Only the file itself is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);
}

TEST_F(PreferencesTest, ItemsInAnyOrderComeBackToTheSameState)
{
    Bytes shuffled;
    {
        World written;
        SetKnownState(written);
        std::vector<Bytes> items = SplitItems(KnownItems(written));
        ASSERT_GT(items.size(), 20u);
        // Reversed, with the first half rotated in: every item moves.
        // The recent paths are a list: they keep their order among themselves.
        auto isPath = [](const Bytes& item) { return item[0] == 0x01 && item[1] == 0x39; };
        std::vector<Bytes> paths;
        // Walking backwards collects the paths newest first: new, old. Taking them from the back
        // below puts old into the first path position of the shuffled file and new into the
        // second, whichever way the rotation has turned them.
        std::copy_if(items.rbegin(), items.rend(), std::back_inserter(paths), isPath);
        std::reverse(items.begin(), items.end());
        std::rotate(items.begin(), items.begin() + std::ptrdiff_t(items.size() / 2), items.end());
        for (Bytes& item : items)
            if (isPath(item)) {
                item = paths.back();
                paths.pop_back();
            }
        for (const Bytes& item : items)
            shuffled.insert(shuffled.end(), item.begin(), item.end());
    }
    World world;
    // Shows the default before reading, so the 0.25 found afterwards must have come from the file.
    EXPECT_EQ(world.Tool(kToolPencil)->GetSize(), 0.5f);
    ASSERT_EQ(world.Read(shuffled, folder), kNoErr);
    CQLRBackdrop& root = world.root;
    EXPECT_EQ(root.AreSoundsEnabled(), 0);
    EXPECT_EQ(root.AreTransitionsEnabled(), 1);
    EXPECT_EQ(root.GetStartToolID(), kToolPencil);
    EXPECT_FLOAT_EQ(world.Tool(kToolPencil)->GetSize(), 0.25f);
    CPixel colour;
    fCCmdTarget::QueryDocumentTarget(kMsgCurrentColour, nullptr, MessageArg(&colour));
    EXPECT_EQ(uint32_t(colour), 0xFF336699u);
    EXPECT_FLOAT_EQ(gPressureCurveStrength, 0.3f);
    EXPECT_EQ(world.Word(kMsgGlobalOption), 1);
    EXPECT_EQ(root.GetCursorManager().GetPointerMode(), 1);
    EXPECT_EQ(world.Word(kMsgRecentMaximum), 7);
    EXPECT_EQ(world.Recent(), (std::vector<std::u16string>{u"/paintings/new.vlm", u"/paintings/old.vlm"}));
    EXPECT_EQ(uint32_t(root.GetBackgroundColour()), 0xFF102030u);
    EXPECT_EQ(root.GetSizeUnit(), 2);
    EXPECT_EQ(root.GetCanvasViewOption(), 1);
    EXPECT_EQ(root.GetTabletInput(), 1);
    EXPECT_EQ(root.GetRootOption(), 1);
    ASSERT_EQ(root.GetStencilPaths().count, 1);
    EXPECT_EQ(Text(root.GetStencilPaths()[0]), u"/stencils/curve.png");
    EXPECT_EQ(alerts.count, 0);
}

TEST_F(PreferencesTest, APartialFileKeepsTheOtherDefaultsAndValuesAreHeldToTheirRanges)
{
    struct Case
    {
        int32_t maximum, expected;
    };
    // Each case gets a fresh World, so its defaults aren't those left by the case before. The
    // maximum is held to 0 to 100: 250 becomes 100, -3 becomes 0 and 40 stays. The -3 is stored as
    // 0xFFFFFFFD and has to be read back as a signed number.
    for (Case c : {Case{250, 100}, Case{-3, 0}, Case{40, 40}}) {
        World world;
        ItemBuilder items;
        items.Long(0xFF003013, 0).Long(0xFF003900, uint32_t(c.maximum)).Long(0xFF003403, 9);
        items.Float(0xFF00301F, 4.0f).Long(0xFF003094, 7);
        ASSERT_EQ(world.Read(items.bytes, folder), kNoErr);
        EXPECT_EQ(world.Word(kMsgRecentMaximum), c.expected) << c.maximum;
        EXPECT_EQ(world.root.AreSoundsEnabled(), 0);
        // Only 1 switches a flag on.
        EXPECT_EQ(world.root.AreTransitionsEnabled(), 0);
        // The file said 9, and 3 is the highest unit accepted. Likewise the curve strength of 4.0
        // below is held to 1.0.
        EXPECT_EQ(world.root.GetSizeUnit(), 3);
        EXPECT_EQ(gPressureCurveStrength, 1.0f);
        // Untouched: the start tool, the tools, the colour's default, the options.
        EXPECT_EQ(world.root.GetStartToolID(), CQLRBackdrop::kStartToolID);
        EXPECT_EQ(world.Tool(kToolPencil)->GetSize(), 0.5f);
        EXPECT_EQ(world.root.GetRootOption(), 0);
    }
}

TEST_F(PreferencesTest, RecentPathsOldestFirstComeBackNewestFirst)
{
    World world;
    fCCmdTarget::SendToDocumentTarget(kMsgClearRecent, nullptr, 0);
    ItemBuilder items;
    // The middle item has only line endings, so no path is left once they are removed. It must
    // neither add an entry nor disturb its neighbours.
    items.Text(0xFF003901, u"/a.vlm").Text(0xFF003901, u"\r\n").Text(0xFF003901, u"/b.vlm");
    items.Text(0xFF003901, u"/c.vlm");
    ASSERT_EQ(world.Read(items.bytes, folder), kNoErr);
    EXPECT_EQ(world.Recent(), (std::vector<std::u16string>{u"/c.vlm", u"/b.vlm", u"/a.vlm"}));
}

TEST_F(PreferencesTest, UnknownTagsAndToolsAreSteppedOver)
{
    World written;
    // 0.125 is exact in binary and differs from the default 0.5, so the same record serves to show
    // both an accepted and a refused reading.
    written.Tool(kToolPencil)->SetSize(0.125f);
    Bytes pencil = written.Record(kToolPencil);
    Bytes stranger = pencil;
    stranger[0] = 0x77; // an id no tool has
    ItemBuilder items;
    // The unknown item has 37 bytes of payload, not a multiple of 4, so the reader has to step by
    // the stated length: 12 + 37 = 49 bytes. The sounds item and the pencil's record behind the
    // two strangers show that it stayed in step.
    items.Data(0xFF003FFF, Bytes(37, 0xAB)).Data(0xFF003082, stranger).Long(0xFF003013, 0);
    items.Data(0xFF003082, pencil);
    World world;
    ASSERT_EQ(world.Read(items.bytes, folder), kNoErr);
    EXPECT_EQ(world.root.AreSoundsEnabled(), 0);
    EXPECT_FLOAT_EQ(world.Tool(kToolPencil)->GetSize(), 0.125f);

    // A record that claims more than its item holds is refused as a whole by the tool.
    Bytes greedy = pencil;
    greedy[32] = 0xFF;
    items = ItemBuilder();
    items.Data(0xFF003082, greedy).Long(0xFF003404, 1);
    World other;
    ASSERT_EQ(other.Read(items.bytes, folder), kNoErr);
    // The damaged record still carries the size 0.125, so finding the default 0.5 shows that no
    // part of it was applied.
    EXPECT_EQ(other.Tool(kToolPencil)->GetSize(), 0.5f);
}

TEST_F(PreferencesTest, DamagedLengthsEndTheReadingQuietly)
{
    struct Case
    {
        const char* name;
        int64_t length;
        size_t cut; // bytes cut from the end
    };
    // The uncut file is three items of 16 bytes, 48 in all, with the length under test in the
    // middle one. A length of -12 would cancel the 12 bytes of the header and leave a careless
    // reader at the same item for ever. Cutting 2 bytes leaves half of the last payload, and
    // cutting 10 leaves 6 bytes of the last header.
    for (Case c : {Case{"negative length", -12, 0}, Case{"length past the end", 1000, 0},
                   Case{"last item cut short", 4, 2}, Case{"header cut short", 4, 10}}) {
        World world;
        ItemBuilder items;
        items.Long(0xFF003013, 0);
        items.Header(0xFF003A03, c.length);
        items.Raw32(1);
        items.Long(0xFF003403, 2);
        items.bytes.resize(items.bytes.size() - c.cut);
        ASSERT_EQ(world.Read(items.bytes, folder), kNoErr) << c.name;
        EXPECT_EQ(world.root.AreSoundsEnabled(), 0) << c.name;
        // The middle item is whole only where its length is 4, so only then is its value taken.
        // What was read before the damage is kept in every case, and the last item is never
        // reached or never whole.
        EXPECT_EQ(world.root.GetRootOption(), c.length == 4 ? 1 : 0) << c.name;
        EXPECT_EQ(world.root.GetSizeUnit(), 0) << c.name;
    }
    EXPECT_EQ(alerts.count, 0);
    World world;
    // Unlike a damaged file, a missing one is reported to the caller.
    EXPECT_EQ(world.root.LoadPreferencesFrom(Path(folder / "missing.prs")), 2);
}

TEST_F(PreferencesTest, AFailedWriteKeepsThePreviousFile)
{
    World world;
    SetKnownState(world);
    const auto file = folder / "Velmora.prs";
    ASSERT_EQ(world.root.SavePreferencesTo(Path(file)), kNoErr);
    const Bytes before = ReadFile(file);
    // Makes sure that the limit of 100 bytes set below falls inside the file; a shorter file would
    // be written whole and nothing would fail.
    ASSERT_GT(before.size(), 200u);

    // A file-size limit stops the write half-way.
    world.root.SetSoundsEnabled(1);
    // Going over the file-size limit raises SIGXFSZ, which ends the process by default. With the
    // signal ignored, the write returns an error that the program has to handle.
    struct sigaction ignore = {}, previous = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    rlimit limit{}, saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // Only the soft limit is lowered. An ordinary process can't raise a hard limit again, so
    // touching that one would make the restoring call fail.
    limit = saved;
    limit.rlim_cur = 100;
    setrlimit(RLIMIT_FSIZE, &limit);
    const error err = world.root.SavePreferencesTo(Path(file));
    // The limit holds for the whole process, so it is lifted before any expectation can print or
    // write. That is why the result is kept in err and checked afterwards.
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &previous, nullptr);
    EXPECT_NE(err, kNoErr);
    EXPECT_EQ(ReadFile(file), before);

    // A folder in the file's place, and a missing folder, make no file and keep nothing half-written.
    std::filesystem::create_directory(folder / "taken.prs");
    EXPECT_NE(world.root.SavePreferencesTo(Path(folder / "taken.prs")), kNoErr);
    EXPECT_NE(world.root.SavePreferencesTo(Path(folder / "none" / "Velmora.prs")), kNoErr);
    // The two entries are the first settings file and the folder taken.prs, so none of the failed
    // saves left a working file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 2);
}

// Another copy of the program saves the same file while this one runs: this copy's
// save keeps that copy's change and writes back only its own.
TEST_F(PreferencesTest, ASaveKeepsWhatAnotherCopyChangedMeanwhile)
{
    World world;
    SetKnownState(world);
    const auto file = folder / "Velmora.prs";
    ASSERT_EQ(world.root.SavePreferencesTo(Path(file)), kNoErr);
    ASSERT_EQ(world.root.LoadPreferencesFrom(Path(file)), kNoErr);
    // The other copy: another size unit.
    Bytes other = ReadFile(file);
    // Searching for the whole item, tag and length included, avoids hitting another value of 2.
    // Both items are 16 bytes long, so one can be copied over the other in place.
    const Bytes unit2 = ItemBuilder().Long(0xFF003403, 2).bytes;
    const Bytes unit1 = ItemBuilder().Long(0xFF003403, 1).bytes;
    auto found = std::search(other.begin(), other.end(), unit2.begin(), unit2.end());
    ASSERT_NE(found, other.end());
    std::copy(unit1.begin(), unit1.end(), found);
    WriteFile(file, other);

    // This copy: sounds on.
    world.root.SetSoundsEnabled(1);
    ASSERT_EQ(world.root.SavePreferencesTo(Path(file)), kNoErr);
    // The expected file keeps the other copy's unit 1, though this copy still holds 2 in memory,
    // and differs from it only in the sounds item. That item is the first the writer puts out, so
    // it is checked and replaced at the start.
    Bytes expected = other;
    const Bytes soundsOff = ItemBuilder().Long(0xFF003013, 0).bytes;
    const Bytes soundsOn = ItemBuilder().Long(0xFF003013, 1).bytes;
    ASSERT_TRUE(std::equal(soundsOff.begin(), soundsOff.end(), expected.begin()));
    std::copy(soundsOn.begin(), soundsOn.end(), expected.begin());
    EXPECT_EQ(ReadFile(file), expected);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);
}

// The settings files of the fuzzer's seed corpus, written by the program's own writer:
// the known state, and the state a fresh start has.
TEST_F(PreferencesTest, WritesFuzzSeedsOnRequest)
{
    const char* seeds = std::getenv("VELMORA_WRITE_FUZZ_SEEDS");
    if (!seeds)
        GTEST_SKIP() << "VELMORA_WRITE_FUZZ_SEEDS is not set";
    {
        // Saved before the known state is set, because that state also changes the global curve
        // strength, which a later fresh World might still carry.
        World fresh;
        ASSERT_EQ(fresh.root.SavePreferencesTo(Path(std::filesystem::path(seeds) / "fresh-start")), kNoErr);
    }
    World world;
    SetKnownState(world);
    ASSERT_EQ(world.root.SavePreferencesTo(Path(std::filesystem::path(seeds) / "known-state")), kNoErr);
}

TEST_F(PreferencesTest, SidePanesKeepTheirSlideAndPlaceOnlyWhenTheyExist)
{
    Bytes file;
    {
        World written(true);
        ASSERT_EQ(written.setupResult, kNoErr);
        // Every side pane gets a state that the loaded World below must show again.
        for (ePaneSlot slot : kSidePanes)
            ASSERT_EQ(written.root.GetPane(slot)->SetSlideState(1, 0), kNoErr);
        written.root.GetPane(kPaneToolControls)->GetRootWidget()->SetYPosition(60, 0);
        ASSERT_EQ(written.root.SavePreferencesTo(Path(folder / "panes.prs")), kNoErr);
        file = ReadFile(folder / "panes.prs");
    }
    {
        // Six more items: tool picker, tool settings and its place, layer stack and its
        // bottom edge, tool box. Without the panes the same items change nothing.
        World plain;
        // Saved before the file with the pane items is read, so its size is that of a World
        // without panes. The difference of 6 x 16 = 96 bytes is the six pane items.
        ASSERT_EQ(plain.root.SavePreferencesTo(Path(folder / "plain.prs")), kNoErr);
        EXPECT_EQ(file.size(), ReadFile(folder / "plain.prs").size() + 6 * 16);
        ASSERT_EQ(plain.Read(file, folder), kNoErr);
    }

    World world(true);
    ASSERT_EQ(world.Read(file, folder), kNoErr);
    for (ePaneSlot slot : kSidePanes)
        EXPECT_EQ(world.root.GetPane(slot)->GetSlideState(), 1) << slot;
    CWidget* controls = world.root.GetPane(kPaneToolControls)->GetRootWidget();
    EXPECT_EQ(controls->GetRect().top, 60);

    // A place below the window's bottom is held inside it.
    ItemBuilder items;
    items.Float(0xFF00309E, 0.99f);
    ASSERT_EQ(world.Read(items.bytes, folder), kNoErr);
    // With a pane 30 high in a window 240 high, the lowest top that keeps it inside is 240 - 30 =
    // 210. A negative place is held at 0 in the same way below.
    EXPECT_EQ(controls->GetRect().top, world.root.Height() - controls->Height());
    items = ItemBuilder();
    items.Float(0xFF00309E, -5.0f);
    ASSERT_EQ(world.Read(items.bytes, folder), kNoErr);
    EXPECT_EQ(controls->GetRect().top, 0);
    EXPECT_EQ(alerts.count, 0);
}

TEST_F(PreferencesTest, TheTabletItemSetsTheRootAndTheApplicationsFlag)
{
    // The application's flag is global and outlives each World. Reading 0 and then 1 means that
    // the second round has to change the flag, not merely find it already set.
    for (uint32_t word : {0u, 1u}) {
        World world;
        ItemBuilder items;
        items.Long(0xFF003A01, word);
        ASSERT_EQ(world.Read(items.bytes, folder), kNoErr);
        EXPECT_EQ(world.root.GetTabletInput(), int32_t(word));
        EXPECT_EQ(gQLRApp.GetTabletFlag(), int32_t(word));
    }
}
