// The paper grid and settings of the new-painting dialog and the paper controls:
// paging, choosing, the dials and the invert toggle, saving and deleting paper files
// (with a traversal fixture), and applying a layer's paper.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "Fennik/Files/fCFRef.h"
#include "Fennik/Files/fCFile.h"
#include "Fennik/Files/fCFolderRef.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Widgets/CImWidget.h"
#include "Fennik/Widgets/CTxWidget.h"
#include "painting/canvas/CProjectInfo.h"
#include "painting/layers/CCanvasInfo.h"
#include "painting/layers/LayerMessages.h"
#include "painting/stack/StackMessages.h"
#include "panes/CMenuHost.h"
#include "panes/CNewFile.h"
#include "panes/CPaperEditor.h"
#include "panes/CVL2Control.h"
#include "panes/CVL2PaperControls.h"
#include "panes/CVL3LayerInfo.h"
#include "platform/FileDialog.h"
#include "tests/panes/PromptTestSupport.h"
#include "tests/panes/TextFit.h"

namespace fs = std::filesystem;

namespace {

// Each element is narrowed to a char on its own, with no UTF-8 conversion, so the result matches
// the text just for characters that fit in a char, as the paper names compared here do.
std::string Str(const fCString& text)
{
    std::string out;
    for (int32_t i = 0; i < text.length; ++i)
        out.push_back(char(text.data[i]));
    return out;
}

// The controller as the paper panes see it: the layer's paper (query and perform)
// and the document's changed mark.
class PaperDocument : public fCCmdTarget
{
public:
    // The name and the grain of 0.25 mark this paper as the layer's, so that a pane which copied
    // it on Show can be told from one holding its own start values. Registering as the document
    // target routes the panes' document messages to HandleMessage.
    PaperDocument()
    {
        layerPaper.name = fCString(u"Layer paper");
        layerPaper.grainValue3 = 0.25f;
        SetDocumentTarget(this);
    }
    ~PaperDocument() override { SetDocumentTarget(nullptr); }

    // kMsgPaperSettings works in both directions: with perform 0 the layer's paper is copied out
    // into the sender, otherwise the sender is copied in. The cast comes before the switch, but
    // its result is read in that case alone; for the other messages the sender may be of another
    // type.
    error HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform) override
    {
        auto* paper = static_cast<CCanvasInfo*>(sender);
        switch (id) {
        case kMsgPaperSettings:
            if (!paper)
                return kNoErr;
            if (!perform) {
                Copy(*paper, layerPaper);
                return kNoErr;
            }
            // Counted before the answer is looked at, so a refused apply still shows as one
            // attempt while layerPaper keeps its old values.
            ++performs;
            performedLayer = arg;
            if (applyAnswer)
                return applyAnswer;
            // Sampled in the middle of the message, because the pane lifts the suspension again
            // before its apply returns; afterwards a test could no longer see that drawing was
            // held while the paper changed.
            blitHeld = gPaneHost && gPaneHost->GetBackdrop()->GetBlitSuspend();
            Copy(layerPaper, *paper);
            return kNoErr;
        case kMsgDocumentModified:
            ++modified;
            return kNoErr;
        case kMsgModified:
            // A query expects its answer through the pointer carried in arg; 0 says that the
            // document has no changes.
            if (!perform)
                *MessageArgPointer<int32_t>(arg) = 0;
            return kNoErr;
        default:
            return kNoErr;
        }
    }
    // Copies these seven fields and nothing else of CCanvasInfo. A further paper setting that the
    // tests compare has to be added here as well, or it stays at its old value in both directions.
    static void Copy(CCanvasInfo& to, const CCanvasInfo& from)
    {
        to.name = from.name;
        to.paperName = from.paperName;
        to.paperColour = from.paperColour;
        to.paperOpacity = from.paperOpacity;
        to.grainValue1 = from.grainValue1;
        to.grainValue3 = from.grainValue3;
        to.grainValue5 = from.grainValue5;
    }

    CCanvasInfo layerPaper;
    int32_t performs = 0;
    // No test uses -99 as a layer, so an apply that did not arrive cannot pass for one on a real
    // layer.
    int64_t performedLayer = -99;
    int32_t modified = 0;
    bool blitHeld = false;
    // A value other than kNoErr makes the next applies fail before anything is copied.
    error applyAnswer = kNoErr;
};

// The pane that showed the paper controls.
class RecordingOwner : public fCCmdTarget
{
public:
    // Keeps the argument of kMsgLayerImagesChanged, the index of the changed layer, in order of
    // arrival. Every other message is answered with kNoErr and leaves no trace.
    error HandleMessage(MessageID id, void*, int64_t arg, int32_t) override
    {
        if (id == kMsgLayerImagesChanged)
            applied.push_back(arg);
        return kNoErr;
    }
    std::vector<int64_t> applied;
};

// Answers the save dialog with a name in its folder.
struct NamingDialogs : platform::FileDialogDriver
{
    // The driver is one shared setting, in force for the lifetime of this object. The destructor
    // sets it to null and does not bring back an earlier driver, so two of these must not overlap.
    NamingDialogs() { platform::SetFileDialogDriver(this); }
    ~NamingDialogs() override { platform::SetFileDialogDriver(nullptr); }
    // Keeps the name that the caller proposed for the test to check, then answers with the test's
    // own name in the folder that the caller wanted to start in. The file therefore lands where
    // the code under test pointed.
    platform::DialogResult Save(const platform::SaveDialogSetup& setup, platform::SaveDialogEvents&,
                                std::u16string& folder, std::u16string& chosen) override
    {
        proposed = setup.name;
        // The folder is handed back with a closing slash: a start path of /a/b/c gives /a/b/.
        folder = fs::path(setup.startPath).parent_path().u16string() + u"/";
        chosen = name;
        return platform::DialogResult::kChosen;
    }
    platform::DialogResult Open(const std::u16string&, platform::OpenDialogFilter*, std::u16string&) override
    {
        return platform::DialogResult::kCancelled;
    }
    platform::DialogResult ChooseFolder(const std::u16string&, std::u16string&) override
    {
        return platform::DialogResult::kCancelled;
    }
    std::u16string name;
    std::u16string proposed;
};

// Runs the panes on the program's real shipped papers and on a user folder of its own below the
// temporary directory. Tests add user papers with WritePaper before they show a pane, because the
// list is read when the pane is set up.
class PaperPanesTest : public ::testing::Test, public PromptFixture
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(app.loaded, kNoErr);
        // The process id keeps test processes that run at the same time out of each other's
        // folders.
        data = fs::temp_directory_path() / ("paper_panes_" + std::to_string(::getpid()));
        // Files left by an earlier run with the same id would otherwise be listed as user papers
        // and shift every count.
        fs::remove_all(data);
        user = data / "Velmora 2" / "Papers";
        fs::create_directories(user);
        // Has to be set before a pane or editor loads its papers, since the user's folder is found
        // below this directory. The last argument replaces a value that is already set, and the
        // variable stays set after the test.
        setenv("XDG_DATA_HOME", data.c_str(), 1);
        fCFolderRef shipped;
        ASSERT_EQ(CPaperEditor::GetShippedFolder(shipped), kNoErr);
        shippedFolder = fs::path(Str(shipped.GetPath()));
        shippedCount = 0;
        // Adds 1 for each regular file, so folders inside the shipped folder do not count. The
        // tests build on the total of six: user papers start at index 6.
        for (const auto& entry : fs::directory_iterator(shippedFolder))
            shippedCount += entry.is_regular_file();
        // The grid is full on a first run.
        ASSERT_EQ(shippedCount, 6);
    }
    // The panes go first, while the document, the owner and the window root they refer to still
    // exist.
    void TearDown() override
    {
        newFile.reset();
        controls.reset();
        fs::remove_all(data);
    }

    // A paper file in the user's folder under the file name, with the inner name.
    void WritePaper(const std::string& file, const char16_t* innerName)
    {
        // The inner name goes into the saved data and the file name only into the path, so the two
        // can differ. A failed assertion ends this helper but not the test that called it.
        CCanvasInfo paper;
        paper.name = fCString(innerName);
        ASSERT_EQ(paper.SaveToFile(fCFRef(fCString((user / file).c_str()))), kNoErr);
    }

    // Builds and shows a fresh dialog; a second call destroys the first one, so references taken
    // from it end there. EXPECT is used because the fatal assertions need a function that returns
    // void.
    CNewFile& ShowNewFile()
    {
        newFile = std::make_unique<CNewFile>();
        EXPECT_EQ(newFile->CreateRootWidget(nullptr, nullptr), kNoErr);
        host.backdrop.SetSize(1024, 768, 0);
        EXPECT_EQ(newFile->Show(1, 1, 0, nullptr), kNoErr);
        return *newFile;
    }
    // The window height is set before Show because the pane derives its number of grid rows from
    // it. The layer given here comes back as the argument of the apply message and of the owner's
    // notice.
    CVL2PaperControls& ShowControls(int32_t windowHeight, int32_t layer = 2)
    {
        controls = std::make_unique<CVL2PaperControls>();
        EXPECT_EQ(controls->CreateRootWidget(nullptr, nullptr), kNoErr);
        host.backdrop.SetSize(1024, windowHeight, 0);
        EXPECT_EQ(controls->Show(0, 1, layer, &owner), kNoErr);
        return *controls;
    }
    // A missing slot or widget counts as not shown, so a false result does not tell a hidden
    // widget from an absent one.
    static bool Shown(CWidget* slot, int32_t id)
    {
        CWidget* widget = slot ? slot->FindWidgetByID(id) : nullptr;
        return widget && widget->IsVisible();
    }
    // The slot itself must exist. A name widget that is missing or of another type gives an empty
    // string, which then fails the comparison with a real name.
    static std::string SlotName(CWidget* slot)
    {
        auto* name = dynamic_cast<CTxWidget*>(slot->FindWidgetByID(kPaperSlotNameID));
        return name ? Str(name->String()) : std::string();
    }
    // Asks with perform 0, which makes the dial write its value through the pointer. If nothing
    // answers, -99 stays, a value that no dial shows here. The control must exist, as it is used
    // unchecked.
    static float DialValue(CPaperEditor& editor, int32_t id)
    {
        float value = -99.0f;
        editor.FindControl(id)->ProcessMessage(kMsgControlValue, nullptr, MessageArg(&value), 0);
        return value;
    }

    fs::path data;
    fs::path user;
    fs::path shippedFolder;
    int32_t shippedCount = 0;
    // Declared before the panes: members are destroyed in reverse order, so the document and the
    // owner outlive them even when TearDown did not run.
    PaperDocument document;
    RecordingOwner owner;
    std::unique_ptr<CNewFile> newFile;
    std::unique_ptr<CVL2PaperControls> controls;
};

} // namespace

// Pages hold six papers and paper indices run through the whole list, so slot s of page p shows
// paper 6p + s. Zeta, the only user paper, has index 6 and stands alone in slot 0 of page 1.
TEST_F(PaperPanesTest, SevenPapersMakeTwoPagesAndDeletingTheLastLeavesEmptySlots)
{
    WritePaper("Zeta.paper", u"Zeta");
    CPaperEditor& grid = ShowNewFile().GetPaperEditor();
    ASSERT_EQ(grid.GetPaperCount(), 7);
    ASSERT_EQ(grid.GetSlotCount(), 6);
    auto* previous = grid.FindControl(kPaperPreviousID);
    auto* next = grid.FindControl(kPaperNextID);
    ASSERT_TRUE(previous && next);
    EXPECT_FALSE(previous->IsEnabled());
    EXPECT_TRUE(next->IsEnabled());
    // The program's papers come first, then the user's.
    EXPECT_EQ(SlotName(grid.GetSlot(0)), "Canvas Weave");

    // A first argument of 1 turns forward, 0 turns back.
    ASSERT_EQ(newFile->TurnPaperPage(1, 1), kNoErr);
    EXPECT_EQ(grid.GetPage(), 1);
    EXPECT_TRUE(previous->IsEnabled());
    EXPECT_FALSE(next->IsEnabled());
    EXPECT_TRUE(Shown(grid.GetSlot(0), kPaperSlotButtonID));
    EXPECT_TRUE(Shown(grid.GetSlot(0), kPaperSlotNameID));
    EXPECT_EQ(SlotName(grid.GetSlot(0)), "Zeta");
    for (int32_t i = 1; i < 6; ++i) {
        EXPECT_FALSE(Shown(grid.GetSlot(i), kPaperSlotButtonID)) << i;
        EXPECT_FALSE(Shown(grid.GetSlot(i), kPaperSlotNameID)) << i;
    }
    // Next stays put on the last page.
    ASSERT_EQ(newFile->TurnPaperPage(1, 1), kNoErr);
    EXPECT_EQ(grid.GetPage(), 1);

    // Takes the index in the whole list, not the slot on the page.
    ASSERT_EQ(newFile->DeletePaper(6), kNoErr);
    EXPECT_FALSE(fs::exists(user / "Zeta.paper"));
    EXPECT_EQ(grid.GetPaperCount(), 6);
    // The page is not pulled back when it runs empty. Page 1 now starts at index 6 while the last
    // paper has index 5, so all six slots hide their buttons until the user turns back.
    EXPECT_EQ(grid.GetPage(), 1);
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_FALSE(Shown(grid.GetSlot(i), kPaperSlotButtonID)) << i;
    EXPECT_TRUE(previous->IsEnabled());
    ASSERT_EQ(newFile->TurnPaperPage(0, 1), kNoErr);
    EXPECT_EQ(grid.GetPage(), 0);
    EXPECT_TRUE(Shown(grid.GetSlot(5), kPaperSlotButtonID));
    EXPECT_TRUE(app.alerts.empty());
}

// Follows one paper from the stored list through a click into the dialog's working copy and on to
// the settings widgets.
TEST_F(PaperPanesTest, ChoosingASlotCopiesItsPaperIntoTheDialog)
{
    CNewFile& dialog = ShowNewFile();
    CPaperEditor& grid = dialog.GetPaperEditor();
    // The dialog starts from the layer's paper with the fine paper at full level.
    EXPECT_EQ(Str(dialog.GetPaper()->paperName), "PP_FinePaper");
    // That name is a paper the program has: the fine watercolour's grain.
    {
        // GetGrainImage and NewFromRes hand over images that the caller has to delete, hence the
        // owning pointers.
        std::unique_ptr<CImage> grain(dialog.GetPaper()->GetGrainImage());
        std::unique_ptr<CImage> fine(CImage::NewFromRes(fCString(u"FineWatercolour")));
        ASSERT_TRUE(grain && fine);
        ASSERT_EQ(grain->GetWidth(), fine->GetWidth());
        ASSERT_EQ(grain->GetHeight(), fine->GetHeight());
        CImNav a(grain.get(), nullptr), b(fine.get(), nullptr);
        // Compares row by row and just mWidth pixels of each, so bytes between the rows of an
        // image play no part.
        for (int32_t y = 0; y < a.mHeight; ++y)
            ASSERT_EQ(std::memcmp(a.Row(y), b.Row(y), size_t(a.mWidth) * sizeof(CPixel)), 0) << y;
    }
    // A click on the slot's button.
    const fCPoint at = Inside(grid.GetSlot(3)->FindWidgetByID(kPaperSlotButtonID), 40, 40);
    Press(at, at);
    // The first page is showing, so slot 3 holds paper 3.
    const CCanvasInfo* stored = grid.GetStoredPaper(3);
    EXPECT_EQ(Str(dialog.GetPaper()->name), Str(stored->name));
    EXPECT_EQ(Str(dialog.GetPaper()->paperName), Str(stored->paperName));
    EXPECT_EQ(uint32_t(dialog.GetPaper()->paperColour), uint32_t(stored->paperColour));
    EXPECT_FLOAT_EQ(dialog.GetPaper()->grainValue3, stored->grainValue3);
    // The settings show it: the relief dial its size, the toggle its sign.
    EXPECT_FLOAT_EQ(DialValue(grid, kPaperRelief3DialID), std::fabs(stored->grainValue3));
    auto* state = dynamic_cast<CImWidget*>(grid.GetSettingsPanel()->FindWidgetByID(kPaperInvertStateID));
    ASSERT_TRUE(state);
    EXPECT_EQ(state->ImageIndex(), stored->grainValue3 < 0.0f ? 1 : 0);
}

TEST_F(PaperPanesTest, PaperFileNamesTakeTheExtensionOnce)
{
    // The extension is added unless the name already ends in it. "Linen.paperx" contains ".paper"
    // but does not end there, so it gets one more; an empty name gives the bare extension.
    const std::pair<const char16_t*, const char*> cases[] = {
        {u"Linen", "Linen.paper"},
        {u"Linen.paper", "Linen.paper"},
        {u"Linen.paperx", "Linen.paperx.paper"},
        {u"", ".paper"},
    };
    for (auto [name, expected] : cases)
        EXPECT_EQ(Str(CPaperEditor::PaperFileName(fCString(name))), expected);
}

TEST_F(PaperPanesTest, DialsAndTheInvertToggle)
{
    CNewFile& dialog = ShowNewFile();
    CPaperEditor& grid = dialog.GetPaperEditor();
    CCanvasInfo* paper = dialog.GetPaper();
    CVL2Control* level = grid.FindControl(kPaperLevelDialID);
    CVL2Control* relief = grid.FindControl(kPaperRelief3DialID);
    ASSERT_TRUE(level && relief);
    // The level is stored as 0 to 255 and rounded: 0.5 × 255 = 127.5 becomes 128 and 0.002 × 255 =
    // 0.51 becomes 1, where cutting off would give 127 and 0.
    const std::pair<float, int32_t> levels[] = {{0.5f, 128}, {0.0f, 0}, {1.0f, 255}, {0.002f, 1}};
    for (auto [value, stored] : levels) {
        ASSERT_EQ(dialog.OnDialChanged(level, value), kNoErr);
        EXPECT_EQ(paper->paperOpacity, stored) << value;
    }

    paper->grainValue3 = 0.4f;
    // The grain was changed behind the widgets' back, so they have to be filled from the paper
    // again before the toggle is read.
    ASSERT_EQ(dialog.ShowPaperSettings(0), kNoErr);
    auto* state = dynamic_cast<CImWidget*>(grid.GetSettingsPanel()->FindWidgetByID(kPaperInvertStateID));
    ASSERT_TRUE(state);
    EXPECT_EQ(state->ImageIndex(), 0);
    // The toggle is the sign of grainValue3: it negates the dialog's paper and switches the state
    // picture in the same step.
    ASSERT_EQ(grid.ToggleInvert(), kNoErr);
    EXPECT_EQ(state->ImageIndex(), 1);
    EXPECT_FLOAT_EQ(paper->grainValue3, -0.4f);
    ASSERT_EQ(dialog.ShowPaperSettings(0), kNoErr);
    EXPECT_FLOAT_EQ(DialValue(grid, kPaperRelief3DialID), 0.4f);
    // A turn of the dial keeps the toggle's sign.
    ASSERT_EQ(dialog.OnDialChanged(relief, 0.3f), kNoErr);
    EXPECT_FLOAT_EQ(paper->grainValue3, -0.3f);
    ASSERT_EQ(grid.ToggleInvert(), kNoErr);
    EXPECT_FLOAT_EQ(paper->grainValue3, 0.3f);
    // Zero stays zero either way.
    paper->grainValue3 = 0.0f;
    ASSERT_EQ(grid.ToggleInvert(), kNoErr);
    EXPECT_EQ(paper->grainValue3, 0.0f);
    // The comparison above also accepts negative zero, since -0.0 equals 0.0. A plain negation of
    // 0 would leave the sign bit set, which only this check sees.
    EXPECT_FALSE(std::signbit(paper->grainValue3));
}

// The saved paper takes the whole round: from the dialog into a file, and from the file back into
// a list that is read anew.
TEST_F(PaperPanesTest, SavingReadsTheListAgainInListingOrder)
{
    WritePaper("Zeta.paper", u"Zeta");
    NamingDialogs dialogs;
    dialogs.name = u"Aardvark.paper";
    CNewFile& dialog = ShowNewFile();
    CPaperEditor& grid = dialog.GetPaperEditor();
    // An unusual value marks the dialog's paper, so that finding it in the list proves that the
    // dialog's settings were written.
    dialog.GetPaper()->grainValue1 = 0.77f;
    ASSERT_EQ(dialog.SavePaper(), kNoErr);
    EXPECT_EQ(dialogs.proposed, u"My Paper.paper");
    ASSERT_TRUE(fs::exists(user / "Aardvark.paper"));
    // Six shipped papers, Zeta and the new one. The user's papers start at index 6, where Aardvark
    // now pushes Zeta to 7; its inner name is the chosen file name without the extension.
    ASSERT_EQ(grid.GetPaperCount(), 8);
    // The new file sorts before Zeta: it is not simply appended.
    EXPECT_EQ(Str(grid.GetStoredPaper(6)->name), "Aardvark");
    EXPECT_FLOAT_EQ(grid.GetStoredPaper(6)->grainValue1, 0.77f);
    EXPECT_EQ(Str(grid.GetStoredPaper(7)->name), "Zeta");
    EXPECT_TRUE(app.alerts.empty());
}

// Paper files whose inner names point elsewhere: deleting them removes the chosen
// user file and nothing else; a paper of the program is never deleted.
TEST_F(PaperPanesTest, DeletingRemovesOnlyTheChosenUserFile)
{
    // The two files lie exactly where a path built from an inner name plus the extension would
    // lead: "../x" from the user folder to x.paper one level up, and the absolute name to
    // victim.paper.
    const fs::path outside = data / "victim.paper";
    std::ofstream(outside) << "keep";
    const fs::path parentFile = data / "Velmora 2" / "x.paper";
    std::ofstream(parentFile) << "keep";
    const std::u16string absolute = (data / "victim").u16string();
    WritePaper("a-dotdot.paper", u"../x");
    WritePaper("b-absolute.paper", absolute.c_str());
    // The same inner name as a shipped paper, so a deletion that searched by name could hit the
    // wrong file.
    WritePaper("c-shipped.paper", u"Linen");
    WritePaper("e-real.paper", u"Real");
    // A link in the user folder to a file outside (not a paper: never listed).
    fs::create_symlink(outside, user / "d-link.paper");

    CNewFile& dialog = ShowNewFile();
    CPaperEditor& grid = dialog.GetPaperEditor();
    // Six shipped and four user papers; an eleventh would mean that the link was listed.
    ASSERT_EQ(grid.GetPaperCount(), 10);

    const int32_t shippedLinen = 2;
    ASSERT_EQ(Str(grid.GetStoredPaper(shippedLinen)->name), "Linen");
    const std::string files[] = {"a-dotdot.paper", "b-absolute.paper", "c-shipped.paper", "e-real.paper"};
    for (const std::string& file : files) {
        int32_t index = -1;
        // The index is looked up again for each file, since every deletion shifts the papers
        // behind it. The search goes by stored path because inner names are not unique: "Linen"
        // occurs twice.
        for (int32_t i = 0; i < grid.GetPaperCount(); ++i)
            if (fs::path(Str(grid.GetStoredPath(i))).filename() == file)
                index = i;
        ASSERT_GE(index, 0) << file;
        const int32_t before = grid.GetPaperCount();
        ASSERT_EQ(dialog.DeletePaper(index), kNoErr);
        EXPECT_FALSE(fs::exists(user / file)) << file;
        EXPECT_EQ(grid.GetPaperCount(), before - 1);
    }
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_TRUE(fs::exists(parentFile));
    EXPECT_TRUE(fs::exists(shippedFolder / "Linen.paper"));
    // Asks about the link itself; exists() would follow it to its target.
    EXPECT_TRUE(fs::is_symlink(user / "d-link.paper"));
    EXPECT_TRUE(app.alerts.empty());

    // A paper of the program: error 16 with the failure text and its path; kept.
    ASSERT_EQ(dialog.DeletePaper(shippedLinen), kNoErr);
    // The refusal reaches the user as an alert while the call still answers kNoErr, so the return
    // value alone does not tell whether a paper was deleted.
    ASSERT_EQ(app.alerts.size(), 1u);
    EXPECT_EQ(app.alerts[0].first, kErrStreamReadWrite);
    const std::u16string text = app.alerts[0].second;
    // A reverse search limited to position 0 is a test for how the text starts.
    EXPECT_EQ(text.rfind(u"The paper could not be deleted: ", 0), 0u);
    EXPECT_NE(text.find(u"Linen.paper"), std::u16string::npos);
    EXPECT_TRUE(fs::exists(shippedFolder / "Linen.paper"));
    EXPECT_EQ(Str(grid.GetStoredPaper(shippedLinen)->name), "Linen");
    // Outside the list: nothing.
    EXPECT_EQ(dialog.DeletePaper(99), kNoErr);
    EXPECT_EQ(app.alerts.size(), 1u);
}

TEST_F(PaperPanesTest, GridRowsFollowTheWindowAndNeverDropBelowOne)
{
    const std::tuple<int32_t, int32_t> cases[] = {{300, 1}, {600, 1}, {700, 2}, {1000, 4}};
    for (auto [height, rows] : cases)
        EXPECT_EQ(CVL2PaperControls::GridRows(height, 140, 40), rows) << height;
    // At this height a single row of three slots fits. The layer is the helper's default of 2.
    CVL2PaperControls& pane = ShowControls(400);
    EXPECT_EQ(pane.GetRows(), 1);
    EXPECT_EQ(pane.GetEditor().GetSlotCount(), 3);
    EXPECT_EQ(pane.GetEditor().GetGridPanel()->Height(), 108 + 153);
    EXPECT_EQ(pane.GetLayerIndex(), 2);
    // The working paper is the layer's.
    EXPECT_EQ(Str(pane.GetPaper()->name), "Layer paper");
}

// The pane edits a working copy, and the layer changes only when that copy is performed. Escape
// and a click on the left half of the bar drop it; both ways hide the pane.
TEST_F(PaperPanesTest, OnlyReturnOrTheRightHalfAppliesThePaper)
{
    struct Case
    {
        const char* how;
        bool applies;
    };
    // The order matters: the layer's grain is not reset between the rounds. Once "return" has
    // stored 0.66, a later round that must not apply would fail its inequality check.
    const Case cases[] = {{"escape", false}, {"left", false}, {"return", true}, {"right", true}};
    for (const Case& c : cases) {
        document.performs = 0;
        document.modified = 0;
        owner.applied.clear();
        CVL2PaperControls& pane = ShowControls(768, 1);
        pane.GetPaper()->grainValue1 = 0.66f;
        CWidget* bar = pane.GetRootWidget()->FindWidgetByID(kPaperControlsBarID);
        ASSERT_TRUE(bar);
        const std::string how = c.how;
        if (how == "escape" || how == "return") {
            // 27 is Escape and 13 is Return.
            Key(how == "escape" ? 27 : 13);
        } else {
            const fCPoint at = Inside(bar, how == "left" ? 10 : bar->Width() - 10, 10);
            Press(at, at);
        }
        EXPECT_FALSE(pane.GetRootWidget()->IsVisible()) << c.how;
        EXPECT_EQ(document.performs, c.applies ? 1 : 0) << c.how;
        EXPECT_EQ(document.modified, c.applies ? 1 : 0) << c.how;
        if (c.applies) {
            EXPECT_FLOAT_EQ(document.layerPaper.grainValue1, 0.66f);
            EXPECT_EQ(document.performedLayer, 1);
            EXPECT_TRUE(document.blitHeld);
            EXPECT_EQ(owner.applied, std::vector<int64_t>{1});
        } else {
            EXPECT_NE(document.layerPaper.grainValue1, 0.66f);
            EXPECT_TRUE(owner.applied.empty());
        }
        // Destroyed here because ShowControls builds the new pane before its assignment frees the
        // old one, and two panes would then hang in the window at once.
        controls.reset();
    }
}

// An error from the document must stop the steps that follow the apply, that is the changed mark
// and the owner's notice, but not the one that lets the window draw again.
TEST_F(PaperPanesTest, AFailedApplyTellsNobodyAndTheWindowStillDraws)
{
    document.applyAnswer = kErrOutOfMemory;
    CVL2PaperControls& pane = ShowControls(768, 0);
    EXPECT_EQ(pane.ApplyPaper(), kErrOutOfMemory);
    EXPECT_EQ(document.performs, 1);
    EXPECT_EQ(document.modified, 0);
    EXPECT_TRUE(owner.applied.empty());
    // The suspension has to be lifted on the failing path too, or the window would stay frozen.
    EXPECT_EQ(host.backdrop.GetBlitSuspend(), 0);
    // Return still hides the pane.
    Key(13);
    EXPECT_FALSE(pane.GetRootWidget()->IsVisible());
    EXPECT_EQ(host.backdrop.GetBlitSuspend(), 0);
}

TEST_F(PaperPanesTest, ShippedPapersReadBackWithTheirNames)
{
    // Loading the list needs no widgets: the editor is used here without a pane around it.
    CPaperEditor editor(nullptr, CPaperEditor::kGrainGrey);
    ASSERT_EQ(editor.LoadPapers(), kNoErr);
    ASSERT_EQ(editor.GetPaperCount(), 6);
    const char* names[] = {"Canvas Weave", "Fine Watercolour",  "Linen",
                           "Rough Pastel", "Rough Watercolour", "Smooth Watercolour"};
    for (int32_t i = 0; i < 6; ++i) {
        const CCanvasInfo* paper = editor.GetStoredPaper(i);
        EXPECT_EQ(Str(paper->name), names[i]);
        // Each names a grain the program has.
        CImage* grain = paper->GetGrainImage();
        EXPECT_NE(grain, nullptr) << names[i];
        // The grain image belongs to the caller. Deleting null is allowed, so a missing grain
        // fails the expectation without a crash.
        delete grain;
    }
}

// The program's papers are named in the interface's language, in the new-painting
// dialog's grid and in the paper controls', and each name shows whole in its slot;
// a paper of the user's keeps its own name.
TEST_F(PaperPanesTest, ThePapersNamesComeFromTheStringTableAndFitTheirSlots)
{
    // The user's paper carries the name of a shipped one on purpose. If papers were translated by
    // their name and not by the folder they come from, this one would turn into "Feines Aquarell"
    // in the German round.
    WritePaper("Zeta.paper", u"Fine Watercolour");
    // The shipped papers' names, in the order of kTestLanguages.
    const std::vector<std::string> names[] = {
        {"Leinwand", "Feines Aquarell", "Leinen", "Raues Pastell", "Raues Aquarell", "Glattes Aquarell"},
        {"Canvas Weave", "Fine Watercolour", "Linen", "Rough Pastel", "Rough Watercolour",
         "Smooth Watercolour"},
    };
    for (size_t l = 0; l < std::size(kTestLanguages); ++l) {
        const sTestLanguage& language = kTestLanguages[l];
        SCOPED_TRACE(std::string(language.code, language.code + 2));
        ASSERT_EQ(UseLanguage(app, host, language), kNoErr);
        // Both panes are built before the loop body runs and live in separate members, so both
        // pointers hold through it. They are made after the language is switched, which is when
        // the names are looked up.
        for (CPaperEditor* grid : {&ShowNewFile().GetPaperEditor(), &ShowControls(900).GetEditor()}) {
            ASSERT_EQ(grid->GetPaperCount(), 7);
            ASSERT_GE(grid->GetSlotCount(), 6);
            for (int32_t i = 0; i < 6; ++i) {
                // The grid's slot and the paper a click copies into the dialog.
                EXPECT_EQ(SlotName(grid->GetSlot(i)), names[l][size_t(i)]) << i;
                EXPECT_EQ(Str(grid->GetStoredPaper(i)->name), names[l][size_t(i)]) << i;
                EXPECT_EQ(HiddenTexts(grid->GetSlot(i)), std::vector<std::string>{}) << i;
            }
            EXPECT_EQ(Str(grid->GetStoredPaper(6)->name), "Fine Watercolour");
        }
    }
}

TEST_F(PaperPanesTest, TheLayerInformationsPaperCommandAnswersTheLayerStack)
{
    // The root shows the paper controls with the owner it is given.
    host.showPaperControls = [this](int32_t layer, fCCmdTarget* paperOwner) {
        // Kept in the fixture's member, as the pane has to outlive this callback.
        controls = std::make_unique<CVL2PaperControls>();
        if (error err = controls->CreateRootWidget(nullptr, nullptr))
            return err;
        const error err = controls->Show(0, 1, layer, paperOwner);
        // kErrHandled means that the message was dealt with, so the caller sees it as success.
        return err == kErrHandled ? kNoErr : err;
    };
    // The information pane of layer 1, shown for the layer stack (owner).
    CVL3LayerInfo info;
    ASSERT_EQ(info.CreateRootWidget(&host.backdrop, nullptr), kNoErr);
    ASSERT_EQ(info.Show(0, 0, 1, &owner), kNoErr);
    CVL2Control* paper = info.FindControl(int32_t(kCmdPaperControls));
    ASSERT_NE(paper, nullptr);
    // Sends the message of a clicked button straight to the pane, with the control as its sender,
    // in place of a press through the window.
    ASSERT_EQ(info.ProcessMessage(kMsgControlClicked, paper, 0, 1), kNoErr);
    EXPECT_FALSE(info.IsVisible());
    ASSERT_NE(controls, nullptr);
    ASSERT_TRUE(controls->GetRootWidget()->IsVisible());
    // Return applies the paper: the layer stack hears that layer 1 changed.
    Key(13);
    EXPECT_FALSE(controls->GetRootWidget()->IsVisible());
    EXPECT_EQ(document.performedLayer, 1);
    // The information pane passed on both its layer and its own owner, so the notice goes to the
    // layer stack although that pane is hidden by now.
    EXPECT_EQ(owner.applied, std::vector<int64_t>{1});
}
