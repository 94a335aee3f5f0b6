// The swatch palette on the program's own layouts over a document that keeps the
// swatches as the controller does: the grid and list layouts, reconciling with a
// shorter list, renaming, clicks, scrolling, moving and sizing, docking, and the
// swatch files with the user's folder.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Fennik/Files/TableText.h"
#include "Fennik/Files/fCFile.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Widgets/CImWidget.h"
#include "Fennik/Widgets/CTxEdWidget.h"
#include "Fennik/Widgets/CTxWidget.h"
#include "painting/canvas/CanvasMessages.h"
#include "painting/document/CSwatchList.h"
#include "panes/CVL2Button.h"
#include "panes/CVL2TextEdit.h"
#include "panes/CVL3SwatchFloater.h"
#include "panes/FileFailures.h"
#include "platform/FileDialog.h"
#include "platform/FileIO.h"
#include "tests/panes/PaneTestSupport.h"
#include "tests/support/FakeClock.h"

namespace {

// Reports the option key alone, from a field the test sets; a query for another key code gets 0.
// The field stays as it was left, so a test that sets it has to clear it after the click it was
// meant for.
class KeyInput : public FakePaneInput
{
public:
    int32_t IsKeyDown(int32_t code) override { return code == kKeyOption ? option : 0; }
    int32_t option = 0;
};

// Hands the palette the scripted input above and answers hit tests from the backdrop at the
// scripted pointer, so moving keys.pointer is enough to change what lies under it.
class KeyHost : public FakePaneHost
{
public:
    CViewInputState& GetInput() override { return keys; }
    CWidget* GetWidgetUnderPointer() override
    {
        // The hit test gets a copy, so the scripted pointer stays where the test put it whatever
        // the call does with its argument.
        fCPoint at = keys.pointer;
        return backdrop.GetWidgetAt(at);
    }
    KeyInput keys;
};

// The controller's swatch side: the list, the current colour, the commands passed on
// to the interface (here the pane) once performed, and every message recorded.
class SwatchDocument : public fCCmdTarget
{
public:
    // Cases that break have changed the list, and the same message then goes on to the pane. Cases
    // that return stop here: queries, refusals and the file commands. A message without a case,
    // such as kMsgColour, is recorded and succeeds with no other effect.
    error HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform) override
    {
        // Recorded before the switch, so queries and refused commands are counted too. The
        // messages passed on to the pane below are not.
        sent.push_back({id, arg});
        switch (id) {
        case kMsgSwatchCount:
        case kMsgSwatchesUsed:
            if (auto* out = MessageArgPointer<int32_t>(arg)) {
                int32_t n = 0;
                // Adds 1 or 0 for each swatch: kMsgSwatchCount counts them all, kMsgSwatchesUsed
                // leaves out the colour 0x00FFFFFF. Two filled swatches and one such empty swatch
                // give 3 and 2.
                for (int32_t i = 0; i < list.GetCount(); ++i)
                    n += id == kMsgSwatchCount || list[i]->mColour.value != 0x00FFFFFFu;
                *out = n;
            }
            return kNoErr;
        case kMsgSwatch: {
            auto* record = MessageArgPointer<CSwatchInfo>(arg);
            // Without perform this is a query that fills the caller's record. An index outside the
            // list leaves the record as it came and still returns kNoErr.
            if (!perform) {
                if (record->mIndex >= 0 && record->mIndex < list.GetCount()) {
                    record->mColour = list[record->mIndex]->mColour;
                    record->mName = list[record->mIndex]->mName;
                }
                return kNoErr;
            }
            // Only changes to existing swatches are refused; an addition carries index -1 and goes
            // through. Returning here also keeps the pane from hearing of a change that did not
            // happen.
            if (refuseRename && record->mIndex >= 0)
                return kErrBadParam;
            // Index -1 asks for a new swatch at the end. Any other index that gets this far must
            // already exist, because the branch below uses it without a range check.
            if (record->mIndex == -1) {
                auto* made = new CSwatchInfo(record->mName);
                made->mColour = record->mColour;
                list.Append(made);
            } else {
                list[record->mIndex]->mColour = record->mColour;
                list[record->mIndex]->mName = record->mName;
            }
            break;
        }
        case kMsgRemoveSwatch:
            // Here -1 means the whole list; other values are an index. The list is already shorter
            // when the pane gets the message, so a rebuild there reads the new state.
            if (arg == -1)
                list.DeleteAll();
            else
                list.DeleteAt(int32_t(arg));
            break;
        case kMsgCurrentColour:
            *MessageArgPointer<CPixel>(arg) = current;
            return kNoErr;
        case kMsgSaveSwatches:
            // The system error is noted before the failure is returned, because the returned code
            // alone does not tell a full disk from a missing permission.
            if (failSaveWith) {
                platform::NoteWriteFailure(failSaveWith);
                return kErrStreamReadWrite;
            }
            return SaveSwatchFile(list, MessageArgPointer<fCStream>(arg));
        case kMsgLoadSwatches:
            // A failed load returns before the pane is told, so entries are not rebuilt for it. On
            // success the pane gets kMsgSwatchesLoaded and not the load command itself.
            if (error err = LoadSwatchFile(list, MessageArgPointer<fCStream>(arg)))
                return err;
            if (pane)
                pane->ProcessMessage(kMsgSwatchesLoaded, this, 0, 1);
            return kNoErr;
        default:
            return kNoErr;
        }
        // The pane is null until SetUp has finished and again once TearDown starts, so messages in
        // those phases stop at the list.
        if (pane)
            pane->ProcessMessage(id, sender, arg, perform);
        return kNoErr;
    }
    // Goes straight to the list: no message is recorded and the pane is not told. A test that adds
    // swatches while the palette is showing has to call RebuildEntries itself.
    void Add(uint32_t colour, const char16_t* name)
    {
        auto* made = new CSwatchInfo(fCString(name));
        made->mColour = CPixel(colour);
        list.Append(made);
    }
    int32_t Count(MessageID id) const
    {
        int32_t n = 0;
        for (const auto& m : sent)
            n += m.first == id;
        return n;
    }

    CSwatchList list;
    CPixel current{0xFF336699u};
    CVL2Pane* pane = nullptr;
    int32_t refuseRename = 0;
    // A save fails as a write the system refused with this error number (0: none).
    int failSaveWith = 0;
    // The arguments are kept as raw numbers. For kMsgColour or kMsgRemoveSwatch that is the value
    // itself; where the argument is a pointer it is good only while the message is being handled,
    // so it must not be followed from here later.
    std::vector<std::pair<MessageID, int64_t>> sent;
};

// The file dialogs answered by the test: a name chosen in the start folder, or cancel.
struct Dialogs : platform::FileDialogDriver
{
    // Installs itself for as long as it lives and leaves no driver behind. A test has to declare
    // it before the first call that may open a dialog, and hold one at a time.
    Dialogs() { platform::SetFileDialogDriver(this); }
    ~Dialogs() override { platform::SetFileDialogDriver(nullptr); }
    platform::DialogResult Save(const platform::SaveDialogSetup& setup, platform::SaveDialogEvents&,
                                std::u16string& folder, std::u16string& name) override
    {
        // Counted and noted before the outcome is chosen, so cancelled and failed dialogs count as
        // well. The fail flag is looked at before the answer, which lets an empty answer stand for
        // a failure when the flag is set.
        ++saves;
        start = setup.startPath;
        if (fail)
            return platform::DialogResult::kFailed;
        if (answer.empty())
            return platform::DialogResult::kCancelled;
        folder = std::u16string(answer.begin(), answer.end() - 0);
        // Splits at the last slash: "/tmp/a/mine.txt" gives the name "mine.txt" and the folder
        // "/tmp/a/", slash included. The name is taken first because the next line shortens the
        // string it comes from. Without a slash, npos + 1 wraps to 0, so the whole answer is the
        // name and the folder is empty.
        const size_t slash = folder.rfind(u'/');
        name = folder.substr(slash + 1);
        folder = folder.substr(0, slash + 1);
        return platform::DialogResult::kChosen;
    }
    platform::DialogResult Open(const std::u16string& startPath, platform::OpenDialogFilter*,
                                std::u16string& chosen) override
    {
        ++opens;
        start = startPath;
        if (fail)
            return platform::DialogResult::kFailed;
        if (answer.empty())
            return platform::DialogResult::kCancelled;
        // Unlike Save, the answer goes back whole and unsplit.
        chosen = answer;
        return platform::DialogResult::kChosen;
    }
    platform::DialogResult ChooseFolder(const std::u16string&, std::u16string&) override
    {
        return platform::DialogResult::kCancelled;
    }
    std::u16string answer; // empty: cancel
    bool fail = false;     // the dialog cannot be shown
    std::u16string start;
    int32_t saves = 0, opens = 0;
};

// Widens byte by byte, which gives the right text for plain ASCII paths; the test folders have to
// keep to that.
std::u16string U16(const std::filesystem::path& path)
{
    const std::string text = path.string();
    return std::u16string(text.begin(), text.end());
}

class SwatchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(app.loaded, kNoErr);
        // The process id keeps test processes running at the same time out of each other's files.
        // What an earlier process with the same id may have left is removed before the folder is
        // made anew.
        data = std::filesystem::temp_directory_path() / ("swatches-" + std::to_string(::getpid()));
        std::filesystem::remove_all(data);
        // The folder must exist before the environment variable points to it. The palette's own
        // folder then ends up below it, as "Velmora 2/Swatches", and the real user's files are not
        // touched.
        std::filesystem::create_directories(data);
        ::setenv("XDG_DATA_HOME", data.c_str(), 1);
        // The document becomes the target before the pane is created, so whatever the pane asks
        // while it is being built finds an answer.
        fCCmdTarget::SetDocumentTarget(&document);
        ASSERT_EQ(popups.CreateWidget(&host.backdrop), kNoErr);
        host.popups = &popups;
        ASSERT_EQ(pane.CreateRootWidget(&host.backdrop, nullptr), kNoErr);
        // Linked last, once the root widget exists, so the document does not pass messages to a
        // half-built pane.
        document.pane = &pane;
    }
    void TearDown() override
    {
        // The fixture's members are destroyed after this returns. Cutting both links first means
        // that no message can reach the pane or the document while they go.
        document.pane = nullptr;
        fCCmdTarget::SetDocumentTarget(nullptr);
        std::filesystem::remove_all(data);
    }
    void Fill(int32_t n)
    {
        // Colours repeat after eight, and the index starts from 0 in each call. The second swatch
        // of a call is "Leaf" and the others carry the unnamed marker "%%", so Fill(2) followed by
        // Fill(30) gives a "Leaf" at 1 and another at 3.
        const uint32_t colours[] = {0xFFCC2200u, 0xFF22AA44u, 0xFF2244CCu, 0xFFEEDD00u,
                                    0xFF884422u, 0xFF000000u, 0xFFFFFFFFu, 0xFF808080u};
        for (int32_t i = 0; i < n; ++i)
            document.Add(colours[i % 8], i == 1 ? u"Leaf" : u"%%");
    }
    // A failed ASSERT leaves just this helper, not the test that called it; the same goes for
    // Click.
    void ShowPalette() { ASSERT_EQ(pane.Show(0, 0, 0, nullptr), kNoErr); }
    fCPoint CentreOf(CWidget* widget)
    {
        // The centre is taken in the widget's own coordinates and then converted in place, so it
        // follows the palette and the scrolled list wherever they are.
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
        // The press is dispatched at the same point the scripted pointer reports, so a hit test
        // made while the button is held finds the same widget.
        fCPoint at = host.keys.pointer;
        host.backdrop.DispatchLButtonDown(out, at);
    }
    CWidget* Part(int32_t id) { return pane.GetRootWidget()->FindWidgetByID(id); }
    CTxWidget* Label(int32_t entry)
    {
        // Works in the list view, for an entry that has a row at the moment: GetEntry gives null
        // for a swatch scrolled well out of view, and that is not checked here.
        return dynamic_cast<CTxWidget*>(pane.GetEntry(entry)->GetWidget()->FindWidgetByID(kSwatchNameID));
    }
    static std::u16string Text(const fCString& text)
    {
        return std::u16string(text.GetText(), size_t(text.GetLength()));
    }
    std::u16string Text(CTxWidget* label)
    {
        // The string is held in a local, so the pointer from GetText stays good until the copy is
        // made.
        const fCString text = label->String();
        return std::u16string(text.GetText(), size_t(text.GetLength()));
    }
    // The name as stored, which is "%%" for an unnamed swatch, whereas the label shows "Unnamed"
    // for it.
    std::u16string NameOf(int32_t i)
    {
        const fCString& name = document.list[i]->mName;
        return std::u16string(name.GetText(), size_t(name.GetLength()));
    }

    // Members are destroyed in reverse order: the pane goes before the document, popups and host
    // it uses, and the application goes last. Keep that order when adding one.
    MenuApp app;
    FakeClock clock;
    KeyHost host;
    CVL2PopupManager popups;
    SwatchDocument document;
    CVL3SwatchFloater pane;
    std::filesystem::path data;
};

} // namespace

TEST(SwatchMaths, MovingSizingAndKeepingThePlace)
{
    using namespace SwatchPalette;
    // The expected points follow 8 + column * (width + 10) and 5 + row * (height + 10) with four
    // columns. Chip 3 is at 8 + 3 * 42 = 134 in the first row, and chip 4 starts the second at 5 +
    // 42 = 47.
    EXPECT_EQ(ChipPosition(0, 32, 32), fCPoint(8, 5));
    EXPECT_EQ(ChipPosition(3, 32, 32), fCPoint(134, 5));
    EXPECT_EQ(ChipPosition(4, 32, 32), fCPoint(8, 47));
    // Rows are rounded up and take 42 each, so a fifth chip costs a full second row: 84.
    EXPECT_EQ(GridHeight(0, 32), 0);
    EXPECT_EQ(GridHeight(4, 32), 42);
    EXPECT_EQ(GridHeight(5, 32), 84);
    // The alpha comes from the image's pixel and the rest from the colour, whose own alpha is
    // dropped.
    EXPECT_EQ(TintPixel(0x80FFFFFFu, 0xFF123456u), 0x80123456u);
    EXPECT_EQ(TintPixel(0x00000000u, 0xFF123456u), 0x00123456u);

    // The grips: at least 180, at most the window's bottom.
    EXPECT_EQ(ResizeHeight(200, -50, 100, 600), 180);
    // The arguments are the height, the change, the top and the window's height. Here 200 + 30
    // fits; above, 150 is raised to 180; below, 520 is cut to 600 - 100 = 500.
    EXPECT_EQ(ResizeHeight(200, 30, 100, 600), 230);
    EXPECT_EQ(ResizeHeight(480, 40, 100, 600), 500);

    // The handle: inside the window, never lower than 20 above its bottom.
    const fCPoint size(200, 280), window(800, 600);
    // The left edge ends within 0 to 800 - 200 = 600 and the top within 0 to 600 - 20 = 580. The
    // palette's height plays no part in that, so its lower end may leave the window while the
    // handle stays in reach.
    const struct
    {
        fCPoint in, out;
    } drags[] = {{{-30, 10}, {0, 10}},   {{700, 10}, {600, 10}}, {{50, -8}, {50, 0}},
                 {{50, 595}, {50, 580}}, {{50, 580}, {50, 580}}, {{120, 200}, {120, 200}}};
    for (const auto& d : drags)
        EXPECT_EQ(ClampDrag(d.in, size, window), d.out) << d.in.x << "," << d.in.y;

    // A resized window keeps the centre's fraction; the result stays inside.
    EXPECT_EQ(KeepPlace(fCRect(100, 100, 300, 380), fCPoint(800, 600), fCPoint(1600, 1200)),
              fCPoint(300, 340));
    // Across, the centre 700 of 800 becomes 350 of 400. Half the width back gives a left edge of
    // 250, which is held at 400 - 200 = 200.
    EXPECT_EQ(KeepPlace(fCRect(600, 300, 800, 580), fCPoint(800, 600), fCPoint(400, 300)), fCPoint(200, 40));
    // The palette is 280 high and the window just 200, so there is no room for it and the top
    // settles at 0.
    EXPECT_EQ(KeepPlace(fCRect(600, 300, 800, 580), fCPoint(800, 600), fCPoint(400, 200)), fCPoint(200, 0));
}

TEST(SwatchMaths, DockingBetweenThePickersAndTheToolBox)
{
    // Tool picker 0-100, tool box 300-500, colour picker 700-800.
    const fCRect P(0, 500, 100, 600), T(300, 0, 500, 40), C(700, 400, 800, 600);
    // Both gaps are 200 wide: 100 to 300, centre 200, and 500 to 700, centre 600. A width of 100
    // fits, giving 200 - 50 = 150 or 600 - 50 = 550. A width of 210 fits neither and goes to the
    // middle of the other gap, 600 - 105 = 495 or 200 - 105 = 95, reaching 5 over each side.
    const struct
    {
        const char* what;
        int32_t left, right, x;
    } cases[] = {
        {"already in the left gap", 120, 280, 120},
        {"already in the right gap", 520, 680, 520},
        {"left of the tool box: centred in the left gap", 50, 150, 150},
        {"left, too wide for the left gap: the right gap", 50, 260, 495},
        {"right of the tool box: centred in the right gap", 450, 550, 550},
        {"right, too wide for the right gap: the left gap", 450, 660, 95},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SwatchPalette::DockX(P, T, C, c.left, c.right), c.x) << c.what;
}

TEST_F(SwatchTest, GridRowsOfFourAndTheListHeight)
{
    // Five is the smallest count that needs a second row.
    Fill(5);
    ShowPalette();
    ASSERT_EQ(pane.SetViewMode(0, 0), kNoErr);
    ASSERT_EQ(pane.GetEntryCount(), 5);
    // The chip's height is read from the built widget, so the checks follow the layout file and
    // not a fixed size.
    const int32_t h = pane.GetEntry(0)->GetWidget()->Height();
    // Each pass ends with a rebuild, so the second one checks its result: the same five children
    // in the same places, none doubled and none shifted.
    for (int32_t pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass ? "after a rebuild that adds nothing" : "first build");
        EXPECT_EQ(pane.GetEntryCount(), 5);
        EXPECT_EQ(pane.GetList()->GetChildCount(), 5);
        for (int32_t k = 0; k < 5; ++k) {
            const fCRect r = pane.GetEntry(k)->GetWidget()->GetRect();
            EXPECT_EQ(fCPoint(r.left, r.top), SwatchPalette::ChipPosition(k, r.Width(), h)) << k;
            EXPECT_EQ(pane.GetEntry(k)->GetID(), k);
        }
        // Entries 3 and 4 lie on either side of the row break.
        EXPECT_EQ(pane.GetEntry(3)->GetWidget()->GetRect().top, pane.GetEntry(0)->GetWidget()->GetRect().top);
        EXPECT_GT(pane.GetEntry(4)->GetWidget()->GetRect().top, pane.GetEntry(3)->GetWidget()->GetRect().top);
        EXPECT_EQ(pane.GetList()->Height(), 2 * (h + 10));
        ASSERT_EQ(pane.RebuildEntries(0), kNoErr);
    }
    // Each chip takes its swatch's colour and keeps the base image's shape.
    auto* chip = dynamic_cast<CImWidget*>(pane.GetEntry(1)->GetWidget());
    ASSERT_NE(chip, nullptr);
    // User data 1 holds the colour and user data 0 the swatch's index.
    EXPECT_EQ(uint32_t(chip->GetUserData(1)), 0xFF22AA44u);
    EXPECT_EQ(chip->GetUserData(0), 1);
    // A second copy of the untinted image, to compare the chip's alpha with.
    CImage* base = CImage::CreateFromRes(kSwatchChipImageID);
    ASSERT_NE(base, nullptr);
    void* chipPixels = nullptr;
    void* basePixels = nullptr;
    ASSERT_EQ(chip->Image()->Lock(&chipPixels), kNoErr);
    ASSERT_EQ(base->Lock(&basePixels), kNoErr);
    // The pixel 16 down and 16 across. Row bytes divided by 4 is the number of 32-bit pixels in a
    // row.
    const uint32_t centre = static_cast<uint32_t*>(chipPixels)[16 * chip->Image()->GetRowBytes() / 4 + 16];
    const uint32_t corner = static_cast<uint32_t*>(chipPixels)[0];
    EXPECT_EQ(centre, 0xFF22AA44u);
    // Just the alpha is compared at the corner, since tinting replaces the colour there and keeps
    // the image's transparency.
    EXPECT_EQ(corner >> 24, static_cast<uint32_t*>(basePixels)[0] >> 24);
    chip->Image()->Unlock();
    base->Unlock();
}

TEST_F(SwatchTest, FewerSwatchesThanEntriesRebuildsThemAll)
{
    Fill(6);
    ShowPalette();
    ASSERT_EQ(pane.GetViewMode(), 1);
    ASSERT_EQ(pane.GetEntryCount(), 6);
    EXPECT_EQ(Text(Label(1)), u"Leaf");
    // The opacity tells the two kinds of label apart: 180 for a name the user gave, 50 for the
    // placeholder.
    EXPECT_EQ(Label(1)->GetOpacity(), 180);
    EXPECT_EQ(Text(Label(0)), u"Unnamed");
    EXPECT_EQ(Label(0)->GetOpacity(), 50);
    // Two deletions pass on to the pane, which rebuilds from the shorter list.
    ASSERT_EQ(fCCmdTarget::SendToDocumentTarget(kMsgRemoveSwatch, nullptr, 0), kNoErr);
    // The index counts in the list as already shortened. With the first swatch gone, 3 is the one
    // that was filled in at 4, and "Leaf" has moved up to 0.
    ASSERT_EQ(fCCmdTarget::SendToDocumentTarget(kMsgRemoveSwatch, nullptr, 3), kNoErr);
    ASSERT_EQ(pane.GetEntryCount(), 4);
    EXPECT_EQ(pane.GetList()->GetChildCount(), 4);
    EXPECT_EQ(Text(Label(0)), u"Leaf");
    // Rows stack without gaps: each top must equal the bottom of the row before, and y ends as the
    // bottom of the last one.
    int32_t y = 0;
    for (int32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(pane.GetEntry(k)->GetWidget()->GetRect().top, y) << k;
        y = pane.GetEntry(k)->GetWidget()->GetRect().bottom;
    }
    EXPECT_EQ(pane.GetList()->Height(), y + 5);
    // Delete all leaves an empty list of height 5 and no thumb.
    ASSERT_EQ(pane.OnMenuChoice(int32_t(kStrSwatchDeleteAll)), kNoErr);
    EXPECT_EQ(pane.GetEntryCount(), 0);
    EXPECT_EQ(pane.GetList()->Height(), 5);
    EXPECT_FALSE(pane.GetThumb()->IsVisible());
}

TEST_F(SwatchTest, RenamingStoresTheUnnamedMarkerForTheDefaultOrAnEmptyName)
{
    Fill(3);
    ShowPalette();
    // An empty field and the placeholder typed out both store the marker and not the visible word,
    // so such a swatch goes on counting as unnamed.
    const struct
    {
        const char16_t* typed;
        const char16_t* stored;
        const char16_t* shown;
        int32_t opacity;
    } cases[] = {
        {u"Sky", u"Sky", u"Sky", 180}, {u"", u"%%", u"Unnamed", 50}, {u"Unnamed", u"%%", u"Unnamed", 50}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.typed, c.typed + std::char_traits<char16_t>::length(c.typed)));
        ASSERT_EQ(pane.StartRename(2, 0), kNoErr);
        CTxEdWidget* edit = pane.GetRenameField()->GetEditWidget();
        ASSERT_TRUE(pane.GetRenameField()->GetWidget()->IsVisible());
        // The edit field is the modal widget while a rename is open, and the check after the key
        // shows that it is released again.
        EXPECT_EQ(host.backdrop.GetTopModal(), edit);
        edit->SetString(fCString(c.typed), 0, 0);
        CWidget* out = nullptr;
        // Key 13 is Enter, which takes the typed text; 27 further down is Escape.
        ASSERT_EQ(CVL3SwatchFloater::RenameFieldKeyDown(&pane, edit, out, 13), kNoErr);
        EXPECT_EQ(NameOf(2), c.stored);
        EXPECT_EQ(Text(Label(2)), c.shown);
        EXPECT_EQ(Label(2)->GetOpacity(), c.opacity);
        EXPECT_FALSE(pane.GetRenameField()->GetWidget()->IsVisible());
        EXPECT_EQ(host.backdrop.GetTopModal(), nullptr);
    }
    // The rename passes through the pane without a rebuild of its own.
    const CWidget* row = pane.GetEntry(2)->GetWidget();
    ASSERT_EQ(pane.StartRename(2, 0), kNoErr);
    pane.GetRenameField()->GetEditWidget()->SetString(fCString(u"Dusk"), 0, 0);
    ASSERT_EQ(pane.EndRename(1, 0), kNoErr);
    // The same row widget as before the rename, so only its label was refreshed.
    EXPECT_EQ(pane.GetEntry(2)->GetWidget(), row);

    // Escape keeps the name.
    ASSERT_EQ(pane.StartRename(1, 0), kNoErr);
    CTxEdWidget* edit = pane.GetRenameField()->GetEditWidget();
    edit->SetString(fCString(u"Moss"), 0, 0);
    CWidget* out = nullptr;
    ASSERT_EQ(CVL3SwatchFloater::RenameFieldKeyDown(&pane, edit, out, 27), kNoErr);
    // The stored name and the label are checked separately, because either could take the typed
    // text without the other.
    EXPECT_EQ(NameOf(1), u"Leaf");
    EXPECT_EQ(Text(Label(1)), u"Leaf");

    // A refused rename is reported and the label keeps its text.
    document.refuseRename = 1;
    ASSERT_EQ(pane.StartRename(1, 0), kNoErr);
    edit->SetString(fCString(u"Moss"), 0, 0);
    // The refusal is told by an alert and not by the result, which stays kNoErr. The shown name
    // must come from what the document holds, not from the field.
    ASSERT_EQ(pane.EndRename(1, 0), kNoErr);
    EXPECT_EQ(Text(Label(1)), u"Leaf");
    ASSERT_FALSE(app.alerts.empty());
    EXPECT_EQ(app.alerts.back().second, u"The swatch could not be renamed.");
}

// The open field is modal, so one press has two jobs: it ends the rename and stores the name, and
// then still reaches the button that was hit.
TEST_F(SwatchTest, APressOutsideTheFieldCommitsAndStillActs)
{
    Fill(3);
    ShowPalette();
    ASSERT_EQ(pane.StartRename(0, 0), kNoErr);
    pane.GetRenameField()->GetEditWidget()->SetString(fCString(u"Brick"), 0, 0);
    // The grid-view button, outside the field: the name is kept and the view changes.
    Click(Part(kSwatchGridButtonID));
    EXPECT_EQ(NameOf(0), u"Brick");
    EXPECT_FALSE(pane.IsRenaming());
    EXPECT_EQ(pane.GetViewMode(), 0);
    // The change of view rebuilds the entries as chips, and no swatch is lost on the way.
    EXPECT_EQ(pane.GetEntryCount(), 3);
}

TEST_F(SwatchTest, AddingStoresThePaintColourAndRenamesTheNewRow)
{
    Fill(2);
    ShowPalette();
    Click(Part(kSwatchAddID));
    ASSERT_EQ(document.list.GetCount(), 3);
    // The document's current colour, which the pane has to ask for; the palette was not given it
    // in any other way.
    EXPECT_EQ(document.list[2]->mColour.value, 0xFF336699u);
    EXPECT_EQ(NameOf(2), u"%%");
    ASSERT_EQ(pane.GetEntryCount(), 3);
    EXPECT_TRUE(pane.IsRenaming());
    // The rename field's user data 0 holds the index of the swatch being renamed, here the new
    // last one.
    EXPECT_EQ(pane.GetRenameField()->GetWidget()->GetUserData(0), 2);
    // The open field is closed before the view changes, so the check after the next addition
    // cannot be met by a rename left over from this one.
    ASSERT_EQ(pane.EndRename(0, 0), kNoErr);
    // In the grid an addition renames nothing.
    ASSERT_EQ(pane.SetViewMode(0, 0), kNoErr);
    Click(Part(kSwatchAddID));
    EXPECT_EQ(pane.GetEntryCount(), 4);
    EXPECT_FALSE(pane.IsRenaming());
}

TEST_F(SwatchTest, ClicksPickOptionClicksDeleteEmptySwatchesDoNothing)
{
    Fill(2);
    // This colour marks an empty swatch. It still has an entry in the grid, so there is something
    // to click on that must send nothing.
    document.Add(0x00FFFFFFu, u"%%");
    ShowPalette();
    ASSERT_EQ(pane.SetViewMode(0, 0), kNoErr);

    Click(pane.GetEntry(2)->GetWidget());
    EXPECT_EQ(document.Count(kMsgColour), 0);
    Click(pane.GetEntry(1)->GetWidget());
    ASSERT_EQ(document.Count(kMsgColour), 1);
    // Compared with the last message recorded, so this also shows that the pane sends nothing
    // after the colour. The argument is the colour itself; the cast brings it back to 32 bits.
    EXPECT_EQ(uint32_t(document.sent.back().second), 0xFF22AA44u);

    // Held for one click, and released before anything else is checked.
    host.keys.option = 1;
    Click(pane.GetEntry(0)->GetWidget());
    host.keys.option = 0;
    ASSERT_EQ(document.Count(kMsgRemoveSwatch), 1);
    EXPECT_EQ(document.list.GetCount(), 2);
    EXPECT_EQ(pane.GetEntryCount(), 2);
    // The swatch that was second has moved to the front, so the right one went.
    EXPECT_EQ(uint32_t(document.list[0]->mColour.value), 0xFF22AA44u);
}

TEST_F(SwatchTest, AListThatFitsHidesTheThumbAndIgnoresListDrags)
{
    Fill(2);
    ShowPalette();
    EXPECT_FALSE(pane.GetThumb()->IsVisible());
    // No button is reported as held here, and the list is shorter than its view, so there is
    // nothing to scroll.
    host.keys.secondary = 0;
    CWidget* out = nullptr;
    fCPoint at(0, 0);
    ASSERT_EQ(CVL3SwatchFloater::ListDrag(&pane, pane.GetList(), out, at), kNoErr);
    EXPECT_EQ(pane.GetList()->GetRect().top, 0);

    // Makes 32 swatches. Fill does not tell the pane, hence the rebuild on the next line.
    Fill(30);
    ASSERT_EQ(pane.RebuildEntries(0), kNoErr);
    const int32_t view = pane.GetList()->GetParent()->Height();
    ASSERT_GT(pane.GetList()->Height(), view);
    EXPECT_TRUE(pane.GetThumb()->IsVisible());
    // The thumb would shrink with the length of the list, but 20 is the least it may have, so that
    // it can still be grabbed.
    EXPECT_GE(pane.GetThumb()->Height(), 20);
    // A secondary-button drag far up stops at the list's end; the thumb follows.
    int32_t ticks = 0;
    host.keys.pointer = fCPoint(100, 300);
    host.keys.secondary = 1;
    // The pointer goes up 400 on each tick and the button is released on the third, since the drag
    // runs inside the call below and can be ended only from here.
    host.keys.onTick = [&] {
        host.keys.pointer.y -= 400;
        if (++ticks == 3)
            host.keys.secondary = 0;
    };
    ASSERT_EQ(CVL3SwatchFloater::ListDrag(&pane, pane.GetList(), out, at), kNoErr);
    // The callback refers to a local counter and would move the pointer on later ticks, so it is
    // taken out as soon as the drag is over.
    host.keys.onTick = nullptr;
    // At the end of its travel the list's bottom lies on the view's bottom, which makes the top
    // negative.
    EXPECT_EQ(pane.GetList()->GetRect().top, view - pane.GetList()->Height());
    // The thumb travels from 5 at the top to the track length plus 5 at the bottom.
    EXPECT_EQ(pane.GetThumb()->GetRect().bottom, pane.GetTrackLength() + 5);
    // Scrolling a swatch into view brings the first row back to the top.
    ASSERT_EQ(pane.ScrollSwatchIntoView(0, nullptr, 0), kNoErr);
    EXPECT_EQ(pane.GetList()->GetRect().top, 0);
    EXPECT_EQ(pane.GetThumb()->GetRect().top, 5);
}

// The list makes rows only around its view: wherever it is scrolled, each point of
// the view hits the row of the swatch drawn there, with that swatch's name and
// colour, and clicks, renames and additions reach swatches that were out of view.
TEST_F(SwatchTest, AScrolledLongListShowsEachSwatchInItsRow)
{
    const int32_t n = 300;
    // Scatters the index over 24 bits, so neighbouring swatches differ strongly and a row showing
    // the wrong swatch is caught. The unsigned product may wrap. Index 1 gives 0xFF9E3779, and the
    // fixed full alpha keeps clear of the empty colour.
    const auto colourOf = [](int32_t i) { return 0xFF000000u | uint32_t(i * 2654435761u >> 8); };
    for (int32_t i = 0; i < n; ++i) {
        // The two letters are the remainder and the quotient by 26, so no two names are alike: 123
        // gives "Swatch Te". Every fifth swatch is unnamed, to mix placeholder labels in with the
        // others when rows are reused.
        const std::u16string name = i % 5 ? u"Swatch " + std::u16string(1, char16_t(u'A' + i % 26)) +
                                                std::u16string(1, char16_t(u'a' + i / 26))
                                          : u"%%";
        document.Add(colourOf(i), name.c_str());
    }
    ShowPalette();
    // Counts swatches and not rows: GetEntryCount is 300 although GetEntry gives null for those
    // out of view.
    ASSERT_EQ(pane.GetEntryCount(), n);
    CWidget* list = pane.GetList();
    CWidget* view = list->GetParent();
    ASSERT_NE(pane.GetEntry(0), nullptr);
    const int32_t h = pane.GetEntry(0)->GetWidget()->Height();
    ASSERT_GT(h, 0);
    // The list has its full height from the start, which lets scrolling work before the rows
    // exist.
    EXPECT_EQ(list->Height(), n * h + 5);

    // Every few pixels down the view: the row hit is swatch (y - top) / h's.
    const auto checkView = [&](const char* where) {
        SCOPED_TRACE(where);
        // Steps of 7 keep the probe from always landing at the same place within a row.
        for (int32_t y = 0; y < view->Height(); y += 7) {
            fCPoint at(12, y);
            view->LocalToRoot(at);
            CWidget* hit = host.backdrop.GetWidgetAt(at);
            // The hit may be a label or a chip inside the row, so it climbs to the row, or to null
            // when the point is on no row.
            while (hit && hit->GetID() != kSwatchRowID)
                hit = hit->GetParent();
            // The list's top is zero or negative once scrolled. With rows 20 high and the top at
            // -137, y = 7 would lie in row 144 / 20 = 7.
            const int32_t k = (y - list->GetRect().top) / h;
            // Past the last row lies the 5 pixel margin at the list's end, where no row may be
            // hit.
            if (k >= pane.GetEntryCount()) {
                EXPECT_EQ(hit, nullptr) << y;
                continue;
            }
            CVL2Button* entry = pane.GetEntry(k);
            ASSERT_NE(entry, nullptr) << "row " << k << " at " << y;
            // A row may exist and still lie in the wrong place, so the widget hit must be the very
            // one the pane gives for k. A failure here leaves the lambda and not the test.
            ASSERT_EQ(hit, entry->GetWidget()) << "row " << k << " at " << y;
            EXPECT_EQ(entry->GetID(), k);
            EXPECT_EQ(hit->GetRect().top, k * h);
            // Read against the document, so a reused row that kept the text of the swatch it
            // showed before fails here.
            EXPECT_EQ(Text(Label(k)), NameOf(k) == u"%%" ? u"Unnamed" : NameOf(k)) << k;
            auto* chip = dynamic_cast<CImWidget*>(hit->FindWidgetByID(kSwatchChipID));
            ASSERT_NE(chip, nullptr);
            EXPECT_EQ(uint32_t(chip->GetUserData(1)), document.list[k]->mColour.value) << k;
        }
    };
    checkView("top");
    CWidget* out = nullptr;
    fCPoint at(0, 0);
    // A part of a row, a long way down, a long way back, a single pixel, then past the top and
    // past the end. The list keeps its place between drags, so each step starts from where the
    // last one stopped.
    for (int32_t step : {-137, -4000, 1555, -1, 9000, -100000}) {
        host.keys.pointer = fCPoint(100, 300);
        host.keys.secondary = 1;
        // One tick per drag: it moves the pointer by the step and releases the button at once.
        host.keys.onTick = [&] {
            host.keys.pointer.y += step;
            host.keys.secondary = 0;
        };
        ASSERT_EQ(CVL3SwatchFloater::ListDrag(&pane, list, out, at), kNoErr);
        host.keys.onTick = nullptr;
        checkView(("dragged " + std::to_string(step)).c_str());
    }
    EXPECT_EQ(list->GetRect().top, view->Height() - list->Height());
    // A taller palette shows more rows.
    host.keys.pointer = fCPoint(10, 300);
    host.keys.heldTicks = 2;
    host.keys.onTick = [&] { host.keys.pointer.y += 150; };
    // kErrHandled is the result of a grip drag that was carried out, not a failure.
    ASSERT_EQ(pane.ResizeDrag(pane.FindControl(kSwatchBottomGripID)), kErrHandled);
    host.keys.onTick = nullptr;
    checkView("taller");
    ASSERT_EQ(pane.ScrollSwatchIntoView(123, nullptr, 0), kNoErr);
    checkView("swatch 123 scrolled into view");

    // A click on a row that came into view picks its swatch's colour.
    ASSERT_NE(pane.GetEntry(123), nullptr);
    Click(pane.GetEntry(123)->GetWidget());
    ASSERT_EQ(document.Count(kMsgColour), 1);
    // Colours do not repeat in this list, so the match proves that swatch 123 was picked and not a
    // neighbour.
    EXPECT_EQ(uint32_t(document.sent.back().second), colourOf(123));

    // Renaming a swatch out of view scrolls it in; the name stays when it comes back.
    ASSERT_EQ(pane.GetEntry(7), nullptr);
    ASSERT_EQ(pane.StartRename(7, 0), kNoErr);
    // The row did not exist a moment ago; starting the rename had to scroll it in and have it made
    // before the field could be placed on it.
    ASSERT_NE(pane.GetEntry(7), nullptr);
    // Both origins are converted to window coordinates, because the field and the row need not
    // share a parent.
    fCPoint field(0, 0), row(0, 0);
    pane.GetRenameField()->GetWidget()->LocalToRoot(field);
    pane.GetEntry(7)->GetWidget()->LocalToRoot(row);
    // The field sits in the vertical middle of its row, which shows that it was placed after the
    // scrolling and not before.
    EXPECT_EQ(field.y, row.y + (h - pane.GetRenameField()->GetWidget()->Height()) / 2);
    pane.GetRenameField()->GetEditWidget()->SetString(fCString(u"Ochre"), 0, 0);
    ASSERT_EQ(pane.EndRename(1, 0), kNoErr);
    // Going to the far end gives up row 7, so the label read after coming back is made from the
    // stored name.
    ASSERT_EQ(pane.ScrollSwatchIntoView(n - 1, nullptr, 0), kNoErr);
    EXPECT_EQ(pane.GetEntry(7), nullptr);
    ASSERT_EQ(pane.ScrollSwatchIntoView(7, nullptr, 0), kNoErr);
    EXPECT_EQ(Text(Label(7)), u"Ochre");
    checkView("after the rename");

    // An addition rebuilds from the top and then renames the new last row.
    Click(Part(kSwatchAddID));
    ASSERT_EQ(pane.GetEntryCount(), n + 1);
    EXPECT_TRUE(pane.IsRenaming());
    // The new swatch's index equals the old count.
    EXPECT_EQ(pane.GetRenameField()->GetWidget()->GetUserData(0), n);
    ASSERT_NE(pane.GetEntry(n), nullptr);
    ASSERT_EQ(pane.EndRename(0, 0), kNoErr);
    EXPECT_EQ(list->Height(), (n + 1) * h + 5);
    checkView("after the addition");
}

TEST_F(SwatchTest, DraggingAndSizingStayInsideTheWindow)
{
    ShowPalette();
    CWidget* root = pane.GetRootWidget();
    // The first showing put the palette beside the colour picker's place; without a
    // picker (its rectangle empty at the origin) it still lands inside the window.
    EXPECT_EQ(root->GetUserData(3), 1);
    EXPECT_EQ(root->GetRect().left, 0);
    EXPECT_EQ(root->GetRect().top, 0);

    // The handle dragged far to the bottom right: inside, 20 above the bottom.
    CWidget* out = nullptr;
    fCPoint at(0, 0);
    // The drag goes by how far the pointer moves, so the starting point matters little; each tick
    // then adds 900 both ways, far beyond the window.
    host.keys.pointer = fCPoint(10, 10);
    host.keys.heldTicks = 3;
    host.keys.onTick = [&] {
        host.keys.pointer = fCPoint(host.keys.pointer.x + 900, host.keys.pointer.y + 900);
    };
    ASSERT_EQ(CVL3SwatchFloater::HandleDrag(&pane, pane.GetHandleWidget(), out, at), kNoErr);
    EXPECT_EQ(root->GetRect().left, 800 - root->Width());
    // The top stops 20 above the bottom of the 600 high window.
    EXPECT_EQ(root->GetRect().top, 580);

    // Back up to the top: the grip makes it taller up to the window's bottom, and
    // not shorter than 180.
    host.keys.pointer = fCPoint(10, 10);
    host.keys.heldTicks = 3;
    host.keys.onTick = [&] { host.keys.pointer.y -= 900; };
    ASSERT_EQ(CVL3SwatchFloater::HandleDrag(&pane, pane.GetHandleWidget(), out, at), kNoErr);
    EXPECT_EQ(root->GetRect().top, 0);
    CVL2Control* grip = pane.FindControl(kSwatchBottomGripID);
    ASSERT_NE(grip, nullptr);
    // With the palette's top at 0, the tallest it can get is the window's full 600. The second
    // step then starts from that height and ends at the least, 180.
    for (const auto& [step, height] : {std::pair{2000, 600}, std::pair{-2000, 180}}) {
        host.keys.pointer = fCPoint(10, 300);
        host.keys.heldTicks = 2;
        // The step is copied into the capture because a structured binding cannot be captured by
        // reference in C++17.
        host.keys.onTick = [&, step = step] { host.keys.pointer.y += step; };
        EXPECT_EQ(pane.ResizeDrag(grip), kErrHandled);
        EXPECT_EQ(root->Height(), height);
    }
    host.keys.onTick = nullptr;

    // A resized window keeps the centre's fraction; a hidden palette stays, and a
    // previous size of 0 asks nothing.
    root->SetPosition(100, 100, 0);
    ASSERT_EQ(pane.SetPosition(fCPoint(0, 600), 0), kNoErr);
    // The previous width was 0, so there is no fraction to work out and the palette stays where it
    // was put.
    EXPECT_EQ(root->GetRect().left, 100);
    host.backdrop.SetSize(1600, 1200, 0);
    ASSERT_EQ(pane.SetPosition(fCPoint(800, 600), 0), kNoErr);
    // The bottom is 280 because the last grip drag left the palette 180 high, starting at 100.
    // Only the left edge is compared.
    EXPECT_EQ(root->GetRect().left, SwatchPalette::KeepPlace(fCRect(100, 100, 100 + root->Width(), 280),
                                                             fCPoint(800, 600), fCPoint(1600, 1200))
                                        .x);
    // Taken while the palette is still showing; hiding it and then shrinking the window must leave
    // this rectangle alone.
    const fCRect placed = root->GetRect();
    ASSERT_EQ(pane.Hide(0, 0, 0), kNoErr);
    host.backdrop.SetSize(800, 600, 0);
    ASSERT_EQ(pane.SetPosition(fCPoint(1600, 1200), 0), kNoErr);
    EXPECT_EQ(root->GetRect(), placed);
}

// ---- files -------------------------------------------------------------------------------------

TEST_F(SwatchTest, SavingAndLoadingThroughTheDialogs)
{
    // In this test SaveLoadSwatchFile gets 0 to save and 1 to load. It returns kNoErr even when
    // the file operation fails; the alerts tell the outcome.
    Dialogs dialogs;
    // No swatches: no dialog, nothing written.
    ASSERT_EQ(pane.SaveLoadSwatchFile(0), kNoErr);
    EXPECT_EQ(dialogs.saves, 0);

    Fill(4);
    document.list[2]->mName = fCString(u"%%");
    ShowPalette();
    // Cancelled: 0 and no report.
    ASSERT_EQ(pane.SaveLoadSwatchFile(0), kNoErr);
    ASSERT_EQ(pane.SaveLoadSwatchFile(1), kNoErr);
    // Each dialog was really opened once, so the missing alerts come from the cancelling and not
    // from a dialog that was left out.
    EXPECT_EQ(dialogs.saves, 1);
    EXPECT_EQ(dialogs.opens, 1);
    EXPECT_TRUE(app.alerts.empty());
    const std::filesystem::path folder = data / "Velmora 2" / "Swatches";
    EXPECT_NE(dialogs.start.find(U16(folder)), std::u16string::npos)
        << std::string(dialogs.start.begin(), dialogs.start.end());

    // A chosen name gets the swatch extension in place of its own.
    dialogs.answer = U16(folder / "mine.txt");
    ASSERT_EQ(pane.SaveLoadSwatchFile(0), kNoErr);
    // Both names are checked, as a file under the typed name would mean that the extension was
    // added to the wrong path.
    ASSERT_TRUE(std::filesystem::exists(folder / "mine.vsw"));
    EXPECT_FALSE(std::filesystem::exists(folder / "mine.txt"));

    // Cleared, then loaded: the colours and the names come back, "%%" included. A
    // loaded file keeps the name it was chosen by.
    std::filesystem::copy_file(folder / "mine.vsw", folder / "copy.data");
    ASSERT_EQ(pane.OnMenuChoice(int32_t(kStrSwatchDeleteAll)), kNoErr);
    ASSERT_EQ(document.list.GetCount(), 0);
    // An extension the palette does not write itself. Loading must take the path as chosen, since
    // a replaced extension would point to another file.
    dialogs.answer = U16(folder / "copy.data");
    ASSERT_EQ(pane.SaveLoadSwatchFile(1), kNoErr);
    EXPECT_TRUE(app.alerts.empty());
    ASSERT_EQ(document.list.GetCount(), 4);
    EXPECT_EQ(document.list[0]->mColour.value, 0xFFCC2200u);
    EXPECT_EQ(NameOf(1), u"Leaf");
    EXPECT_EQ(NameOf(2), u"%%");
    EXPECT_EQ(pane.GetEntryCount(), 4);

    // Another header: 17 reported, the list unchanged.
    {
        // The inner scope closes the stream, so its text is on disk before the palette reads the
        // file.
        std::ofstream other(folder / "other.vsw", std::ios::binary);
        other << "not a swatch file at all";
    }
    dialogs.answer = U16(folder / "other.vsw");
    ASSERT_EQ(pane.SaveLoadSwatchFile(1), kNoErr);
    ASSERT_EQ(app.alerts.size(), 1u);
    EXPECT_EQ(app.alerts[0].first, kErrInvalidFile);
    EXPECT_EQ(app.alerts[0].second, u"The swatch file could not be loaded.");
    // The header is refused before the list is touched, so the four swatches loaded above are
    // still there.
    EXPECT_EQ(document.list.GetCount(), 4);

    // A save into a folder that is gone is reported and leaves nothing.
    dialogs.answer = U16(data / "gone" / "x.vsw");
    ASSERT_EQ(pane.SaveLoadSwatchFile(0), kNoErr);
    ASSERT_EQ(app.alerts.size(), 2u);
    EXPECT_EQ(app.alerts[1].first, kErrPathName);
    EXPECT_EQ(app.alerts[1].second, u"The swatches could not be saved. The folder is not there any more.");
}

// Every way a swatch file fails to save or load, in English and German: the alert is
// titled by the code of what happened and says what failed, and why where the title
// cannot.
TEST_F(SwatchTest, EveryFailureOfTheSwatchFilesIsToldByItsCode)
{
    Dialogs dialogs;
    Fill(3);
    ShowPalette();
    const std::filesystem::path folder = data / "Velmora 2" / "Swatches";
    dialogs.answer = U16(folder / "mine.vsw");
    // This good file is also what the damaged copy below is made from.
    ASSERT_EQ(pane.SaveLoadSwatchFile(0), kNoErr);
    ASSERT_TRUE(app.alerts.empty());
    // Cut short inside the swatch section's count, and a file of another kind.
    std::filesystem::copy_file(folder / "mine.vsw", folder / "cut.vsw");
    {
        std::ifstream in(folder / "mine.vsw", std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The length is given because the bytes contain a zero, at which a plain string literal
        // would end.
        const size_t tag = bytes.find(std::string("\x8F\x30\x00\xFF", 4));
        ASSERT_NE(tag, std::string::npos);
        // Keeps 14 bytes from the start of the tag, so the file ends two bytes into the count and
        // the read runs out in the middle of a value.
        std::filesystem::resize_file(folder / "cut.vsw", tag + 12 + 2);
    }
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // for the cases that follow.
    std::ofstream(folder / "other.vsw") << "not a swatch file at all";
    std::filesystem::create_directories(folder / "folder.vsw");

    // The causes are given as string ids and not as text, so one table serves both languages. A
    // system error other than 0 makes the document refuse the save with it.
    const struct
    {
        int32_t mode; // 0 save, 1 load
        const char* situation;
        std::u16string answer; // empty: the dialog fails
        int systemError;
        error code;
        uint32_t cause; // the sentence after what failed (0: none)
    } cases[] = {
        {0, "the dialog fails", u"", 0, kErrObjectCreation, kStrCauseDialog},
        {0, "the folder is gone", U16(data / "gone" / "x.vsw"), 0, kErrPathName, kStrCauseFolderGone},
        {0, "the disk is full", U16(folder / "full.vsw"), ENOSPC, kErrStreamReadWrite, kStrCauseDiskFull},
        {0, "a folder not ours", U16(folder / "full.vsw"), EACCES, kErrStreamReadWrite,
         kStrCauseNoPermission},
        {1, "the dialog fails", u"", 0, kErrObjectCreation, kStrCauseDialog},
        {1, "no such file", U16(folder / "missing.vsw"), 0, kErrFileNotFound, 0},
        {1, "a folder", U16(folder / "folder.vsw"), 0, kErrFileOpen, 0},
        {1, "another kind of file", U16(folder / "other.vsw"), 0, kErrInvalidFile, 0},
        {1, "cut short", U16(folder / "cut.vsw"), 0, kErrInvalidFile, 0},
    };
    for (const char16_t* language : {u"Languages:EN:system.fsf", u"Languages:DE:system.fsf"}) {
        // The name alone changes nothing that is already loaded; the strings follow with the next
        // line.
        app.SetStringFileName(fCString(language));
        ASSERT_EQ(app.LoadResourceFiles(), kNoErr);
        for (const auto& c : cases) {
            // Character 10 is the first letter after "Languages:", E or D.
            SCOPED_TRACE(std::string(language[10] == u'E' ? "EN, " : "DE, ") +
                         (c.mode ? "load, " : "save, ") + c.situation);
            dialogs.answer = c.answer;
            // A case without an answer has to fail and not count as cancelled, since cancelling
            // raises no alert.
            dialogs.fail = c.answer.empty();
            document.failSaveWith = c.systemError;
            // Cleared for each case, so the size of 1 below means exactly one alert from this one.
            app.alerts.clear();
            ASSERT_EQ(pane.SaveLoadSwatchFile(c.mode), kNoErr);
            ASSERT_EQ(app.alerts.size(), 1u);
            // The expected text is put together from the loaded table: what failed, then a space
            // and the cause if there is one. This way it follows the language.
            std::u16string detail = Text(TableText(c.mode ? kStrSwatchLoadFailed : kStrSwatchSaveFailed));
            if (c.cause)
                detail += u" " + Text(TableText(c.cause));
            EXPECT_EQ(app.alerts[0].first, c.code);
            EXPECT_EQ(app.alerts[0].second, detail);
        }
    }
    document.failSaveWith = 0;
    dialogs.fail = false;
    // Back to the English strings, so the German ones do not stay loaded when the test ends.
    app.SetStringFileName(fCString(u"Languages:EN:system.fsf"));
    ASSERT_EQ(app.LoadResourceFiles(), kNoErr);
}

TEST_F(SwatchTest, ShippedFilesAreCopiedOnceAndLoadInEveryLanguage)
{
    fCFolderRef folder;
    // The first call finds no folder in the fresh data directory, so it has to make it and copy
    // the shipped files in.
    ASSERT_EQ(CVL3SwatchFloater::PrepareSwatchFolder(folder), kNoErr);
    const std::filesystem::path user = data / "Velmora 2" / "Swatches";
    std::vector<std::filesystem::path> shipped;
    // The order of a directory listing is not fixed, so either file may come first; the deletion
    // below works with both.
    for (const auto& entry : std::filesystem::directory_iterator(user))
        shipped.push_back(entry.path());
    ASSERT_EQ(shipped.size(), 2u);
    // A deleted one does not come back while the folder exists.
    std::filesystem::remove(shipped[0]);
    // The second call finds the folder and leaves its contents as they are, including what the
    // user deleted.
    ASSERT_EQ(CVL3SwatchFloater::PrepareSwatchFolder(folder), kNoErr);
    EXPECT_FALSE(std::filesystem::exists(shipped[0]));

    for (const char16_t* language : {u"Languages:EN:system.fsf", u"Languages:DE:system.fsf"}) {
        app.SetStringFileName(fCString(language));
        ASSERT_EQ(app.LoadResourceFiles(), kNoErr);
        // Goes over the built program's own files and not the user's copies, one of which was just
        // removed.
        for (const auto& path : std::filesystem::directory_iterator(
                 std::filesystem::path(VELMORA_BUILT_DATA) / "Resources" / "Swatches")) {
            CSwatchList list;
            const std::u16string text = U16(path.path());
            ASSERT_EQ(LoadSwatchFile(list, fCString(text.c_str())), kNoErr) << path.path();
            EXPECT_GE(list.GetCount(), 6) << path.path();
            // The first swatch of a shipped file must carry a real name and not the unnamed
            // marker, whichever language is loaded.
            EXPECT_FALSE(list[0]->mName == fCString(kNoSwatchName));
        }
    }
    app.SetStringFileName(fCString(u"Languages:EN:system.fsf"));
    ASSERT_EQ(app.LoadResourceFiles(), kNoErr);
}
