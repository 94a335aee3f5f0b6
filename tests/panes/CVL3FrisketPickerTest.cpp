// The stencil picker (layout 52000) on the program's own layouts, over temporary
// folder trees: an installed tree (read-only to the picker) and the user's tree in
// $XDG_DATA_HOME. A host records what the picker asks of the main window root.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Fennik/Files/fCFRef.h"
#include "Fennik/Files/fCFolderRef.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Widgets/CTxWidget.h"
#include "panes/CFrisketPickerHost.h"
#include "panes/CVL2Control.h"
#include "panes/CVL3FrisketPicker.h"
#include "tests/panes/PaneTestSupport.h"
#include "tests/panes/TextFit.h"
#include "tests/support/CapturedAlerts.h"
#include "tests/support/FakeClock.h"
#include "tests/support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

// The root's side: no stencil is ever made (the painting "has one" or not), and the
// calls are recorded.
class RecordingHost : public CFrisketPickerHost
{
public:
    RecordingHost() { gFrisketPickerHost = this; }
    ~RecordingHost() { gFrisketPickerHost = nullptr; }
    CVL3FrisketManager* GetFrisketManager() override { return nullptr; }
    CFrisketWidget* AddFrisketAt(const fCPoint& place) override
    {
        places.push_back(place);
        return nullptr;
    }
    CFrisketWidget* LoadFrisketImage(const fCFRef*, int32_t mode, const fCPoint& place) override
    {
        imagePlaces.push_back(place);
        modes.push_back(mode);
        return nullptr;
    }
    error ShowAllFriskets(int32_t) override { return kNoErr; }
    error ShowPanes(int32_t show, int32_t, int32_t) override
    {
        panes.push_back(show);
        return kNoErr;
    }
    const fCArray<fCString>& GetStencilPaths() override { return paths; }

    std::vector<fCPoint> places, imagePlaces;
    std::vector<int32_t> modes, panes;
    fCArray<fCString> paths;
};

// The program's resources, with the contents folder moved to a temporary installed
// tree once they are loaded.
class PickerApp : public MenuApp
{
public:
    void UseContents(const fs::path& folder) { mContentsPath = fCString(folder.u16string().c_str()) + u"/"; }
};

std::u16string Text(const fCString& s)
{
    return std::u16string(s.GetText(), size_t(s.GetLength()));
}

fs::path Shipped(const char* name)
{
    return fs::path(VELMORA_BUILT_DATA) / "Resources" / "Stencils" / "Shapes" / name;
}

class FrisketPickerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(app.loaded, kNoErr);
        ASSERT_TRUE(fs::exists(Shipped("Circle.png")));
        app.UseContents(installed.Path());
        fs::create_directories(Installed());
    }

    fs::path Installed() const { return installed.Path() / "Resources" / "Stencils"; }
    fs::path User() const { return data.Path() / "Velmora 2" / "Resources" / "Stencils"; }
    void Put(const fs::path& folder, const char* name, const char* from = "Circle.png")
    {
        fs::create_directories(folder);
        fs::copy_file(Shipped(from), folder / name);
    }
    std::u16string FolderName(int32_t i) { return FolderName(picker, i); }
    static std::u16string FolderName(const CVL3FrisketPicker& picker, int32_t i)
    {
        fs::path p(Text(picker.GetFolder(i)->GetPath()));
        return p.parent_path().filename().u16string();
    }
    std::vector<std::u16string> FileNames() { return FileNames(picker); }
    static std::vector<std::u16string> FileNames(const CVL3FrisketPicker& picker)
    {
        std::vector<std::u16string> names;
        for (int32_t i = 0; i < picker.GetFileCount(); ++i) {
            const fCFRef* file = picker.GetFile(i);
            names.push_back(!file                                   ? u"(info)"
                            : CVL3FrisketPicker::IsRulerEntry(file) ? u"(ruler)"
                                                                    : Text(file->GetFileName()));
        }
        return names;
    }
    void Build()
    {
        ASSERT_EQ(picker.CreateRootWidget(nullptr, nullptr), kNoErr);
        ASSERT_EQ(picker.Show(0, 0, 0, nullptr), kNoErr);
    }
    // The language's strings from the program's resources, then the temporary tree.
    void Speak(const sTestLanguage& language)
    {
        app.UseContents(fs::path(VELMORA_BUILT_DATA));
        ASSERT_EQ(UseLanguage(app, host, language), kNoErr);
        app.UseContents(installed.Path());
    }
    // The label of folder button i as shown.
    static std::u16string FolderLabel(const CVL3FrisketPicker& picker, int32_t i)
    {
        CVL2Control* button = picker.GetFolderButton(i);
        auto* label =
            button ? dynamic_cast<CTxWidget*>(button->GetWidget()->FindWidgetByID(kFrisketFolderLabelID))
                   : nullptr;
        return label ? Text(label->String()) : u"(none)";
    }
    // With VELMORA_WRITE_PNG set to a folder, the pane as drawn is written there for
    // a person to look at.
    void WriteLook(CVL3FrisketPicker& pane, const std::string& name)
    {
        WriteWidgetLook(host, pane.GetRootWidget(), name);
    }
    // A press on entry index while the pointer takes the steps, one a tick.
    void Press(int32_t index, std::vector<fCPoint> steps)
    {
        CVL2Control* control = picker.GetEntryButton(index);
        ASSERT_NE(control, nullptr);
        host.input.pointer = fCPoint(100, 100);
        host.input.heldTicks = int32_t(steps.size()) + 1;
        size_t next = 0;
        host.input.onTick = [&] {
            if (next < steps.size())
                host.input.pointer = steps[next++];
        };
        fCPoint at(5, 5);
        // Handled: the button's own press tracking goes no further.
        EXPECT_EQ(picker.ProcessMessage(kMsgControlPressed, control, MessageArg(&at), 1), kErrHandled);
        host.input.onTick = nullptr;
    }

    PickerApp app;
    FakeClock clock;
    FakePaneHost host;
    RecordingHost root;
    TempFolder installed;
    TempFolder data;
    ScopedEnvironment dataHome{"XDG_DATA_HOME", data.Path().string()};
    CVL3FrisketPicker picker;
};

TEST_F(FrisketPickerTest, SpecialFolderIsMadeInTheUserTreeAndIsTheDefault)
{
    Put(Installed() / "Shapes", "Circle.png");
    Build();
    ASSERT_GE(picker.GetFolderCount(), 3);
    // Made in the user's tree, never in the installed one, and listed first.
    EXPECT_EQ(FolderName(0), u"Rulers");
    EXPECT_TRUE(fs::is_directory(User() / "Rulers"));
    EXPECT_FALSE(fs::exists(Installed() / "Rulers"));
    // With no recent files the special folder is selected: the ruler, then the
    // information entry.
    EXPECT_EQ(picker.GetCurrentFolder(), 0);
    EXPECT_EQ(FileNames(), (std::vector<std::u16string>{u"(ruler)", u"(info)"}));
    EXPECT_EQ(Text(picker.GetFolderName()), u"Rulers");
    EXPECT_EQ(picker.GetEntryButtonCount(), 2);
}

TEST_F(FrisketPickerTest, UserFoldersMergeIgnoringCaseInstalledFilesFirst)
{
    Put(Installed() / "Rulers", "a.png");
    Put(Installed() / "Rulers", "z.png");
    Put(User() / "RULERS", "b.png", "Ellipse.png");
    Put(User() / "Extra", "c.png", "Triangle.png");
    // Not pictures, or broken ones: left out silently.
    std::ofstream(User() / "RULERS" / "notes.txt") << "not a picture";
    std::ofstream(Installed() / "Rulers" / "broken.png") << "\x89PNG but no more";
    Build();
    const int32_t rulers = picker.FindFolderByName(fCString(u"rulers"));
    ASSERT_EQ(rulers, 0);
    ASSERT_NE(picker.GetUserFolderOf(0), nullptr);
    ASSERT_EQ(picker.SelectFolder(0, 0), kNoErr);
    EXPECT_EQ(FileNames(),
              (std::vector<std::u16string>{u"(ruler)", u"a.png", u"z.png", u"b.png", u"(info)"}));
    // A user folder with no namesake comes last, alone.
    const int32_t extra = picker.FindFolderByName(fCString(u"Extra"));
    EXPECT_EQ(extra, picker.GetFolderCount() - 1);
    EXPECT_EQ(picker.GetUserFolderOf(extra), nullptr);
    ASSERT_EQ(picker.SelectFolder(extra, 0), kNoErr);
    EXPECT_EQ(FileNames(), (std::vector<std::u16string>{u"c.png", u"(info)"}));
    // The files of a real folder get thumbnails sized to the picture's shape.
    ASSERT_EQ(picker.GetEntryButtonCount(), 2);
    CWidget* thumb = picker.GetEntryButton(0)->GetWidget()->FindWidgetByID(kFrisketEntryThumbID);
    ASSERT_NE(thumb, nullptr);
    EXPECT_TRUE(thumb->IsVisible());
    EXPECT_EQ(thumb->Width(), 64);
    EXPECT_EQ(thumb->Height(), 64);
}

TEST_F(FrisketPickerTest, AClickPlacesARulerAndMakesItRecentOnce)
{
    Build();
    ASSERT_TRUE(CVL3FrisketPicker::IsRulerEntry(picker.GetFile(0)));
    // Moves of at most 4 pixels on both axes are a click.
    Press(0, {fCPoint(104, 96), fCPoint(100, 104)});
    ASSERT_EQ(root.places.size(), 1u);
    EXPECT_EQ(root.places[0], fCPoint(-1, -1));
    EXPECT_TRUE(root.panes.empty());
    ASSERT_EQ(picker.GetRecentCount(), 1);
    EXPECT_TRUE(CVL3FrisketPicker::IsRulerEntry(picker.GetRecent(0)));
    Press(0, {});
    EXPECT_EQ(root.places.size(), 2u);
    EXPECT_EQ(picker.GetRecentCount(), 1);
}

TEST_F(FrisketPickerTest, ADragWithAStencilPresentHidesAndShowsThePanesAndStillRecords)
{
    Build();
    Press(0, {fCPoint(103, 100), fCPoint(105, 100), fCPoint(140, 160)});
    // Hidden, a stencil asked for under the pointer (none comes), shown again.
    EXPECT_EQ(root.panes, (std::vector<int32_t>{0, 1}));
    ASSERT_EQ(root.places.size(), 1u);
    EXPECT_EQ(root.places[0], fCPoint(-2, -2));
    EXPECT_EQ(picker.GetRecentCount(), 1);
}

TEST_F(FrisketPickerTest, RecentKeepsTenDropsTheOldestAndComparesExactly)
{
    Build();
    for (int32_t i = 0; i < 11; ++i)
        picker.AddRecentFrisket(fCFRef(fCString(u"/stencils/s") + fCString(std::to_string(i).c_str())));
    picker.AddRecentFrisket(fCFRef(fCString(u"/stencils/s5")));
    picker.AddRecentFrisket(fCFRef(fCString(u"/stencils/S5")));
    fCArray<fCString> names;
    ASSERT_EQ(picker.GetFrisketNames(names), kNoErr);
    ASSERT_EQ(names.count, 10);
    EXPECT_EQ(Text(names[0]), u"/stencils/s2");
    EXPECT_EQ(Text(names[8]), u"/stencils/s10");
    EXPECT_EQ(Text(names[9]), u"/stencils/S5");
}

TEST_F(FrisketPickerTest, RecentPathsFromThePreferencesMustExistExceptTheRuler)
{
    Put(Installed() / "Shapes", "Circle.png");
    const fs::path real = Installed() / "Shapes" / "Circle.png";
    root.paths.Add(fCString(u"/nowhere/gone.png"));
    root.paths.Add(fCString(real.u16string().c_str()));
    root.paths.Add(fCString(u"Ruler"));
    root.paths.Add(fCString(u"ruler"));
    Build();
    ASSERT_EQ(picker.GetRecentCount(), 2);
    EXPECT_EQ(Text(picker.GetRecent(0)->GetPath()), real.u16string());
    EXPECT_TRUE(CVL3FrisketPicker::IsRulerEntry(picker.GetRecent(1)));
    // With recent files the default is the recent view.
    EXPECT_EQ(picker.GetCurrentFolder(), kFrisketFolderRecent);
    EXPECT_EQ(picker.GetFileCount(), 2);
}

TEST_F(FrisketPickerTest, FolderLabelHeightsFollowTheirSize)
{
    const struct
    {
        float size;
        int32_t y;
    } cases[] = {{10, 9}, {11, 8}, {12, 8}, {13, 7}, {14, 7}, {15, 7}, {16, 6}, {17, 5}, {18, 4}, {12.5f, 7}};
    for (const auto& c : cases)
        EXPECT_EQ(FrisketPicker::LabelY(c.size), c.y) << c.size;
}

TEST_F(FrisketPickerTest, DragAndGripLimits)
{
    using FrisketPicker::DragPosition;
    const fCPoint size(440, 380), window(800, 600);
    EXPECT_EQ(DragPosition(fCPoint(100, 100), fCPoint(50, 30), size, window), fCPoint(150, 130));
    // The top stays 20 pixels above the window's bottom, the left at 0 or more.
    EXPECT_EQ(DragPosition(fCPoint(100, 100), fCPoint(0, 900), size, window), fCPoint(100, 580));
    EXPECT_EQ(DragPosition(fCPoint(100, 100), fCPoint(-500, -100), size, window), fCPoint(0, 0));
    EXPECT_EQ(DragPosition(fCPoint(100, 100), fCPoint(0, -99), size, window), fCPoint(100, 1));
    EXPECT_EQ(DragPosition(fCPoint(100, 100), fCPoint(900, 0), size, window), fCPoint(360, 100));
    // A grip keeps the height at least 200 and inside the window.
    EXPECT_EQ(FrisketPicker::GripHeight(380, -300, 50, 600), 200);
    EXPECT_EQ(FrisketPicker::GripHeight(380, 400, 50, 600), 550);
    EXPECT_EQ(FrisketPicker::GripHeight(380, 10, 50, 600), 390);
}

// The Close label takes a click anywhere on it (the handle along the top lies
// behind it) and the click closes the picker.
TEST_F(FrisketPickerTest, TheCloseButtonClosesThePicker)
{
    Build();
    CWidget* close = picker.GetRootWidget()->FindWidgetByID(kFrisketPickerCloseID);
    ASSERT_NE(close, nullptr);
    CWidget* face = close->GetChild(0);
    ASSERT_NE(face, nullptr);
    // Its left edge, between letters, and its middle.
    for (fCPoint local : {fCPoint(1, face->Height() / 2), fCPoint(face->Width() / 2, face->Height() / 2)}) {
        fCPoint at = local;
        face->LocalToRoot(at);
        EXPECT_EQ(host.backdrop.GetWidgetAt(at), face) << local.x;
    }
    fCPoint at(face->Width() / 2, face->Height() / 2);
    face->LocalToRoot(at);
    host.input.pointer = at;
    host.input.heldTicks = 1;
    CWidget* out = nullptr;
    host.backdrop.DispatchLButtonDown(out, at);
    EXPECT_EQ(out, face);
    EXPECT_FALSE(picker.IsVisible());
}

TEST_F(FrisketPickerTest, PaneDragAndGripInThePane)
{
    Build();
    CWidget* rootWidget = picker.GetRootWidget();
    CWidget* handle = picker.GetHandleWidget();
    ASSERT_NE(handle, nullptr);
    host.input.pointer = fCPoint(200, 200);
    host.input.heldTicks = 2;
    host.input.onTick = [&] { host.input.pointer = fCPoint(200, 2000); };
    CWidget* out = nullptr;
    fCPoint at(10, 10);
    CVL3FrisketPicker::DragPane(&picker, handle, out, at);
    EXPECT_EQ(rootWidget->GetRect().top, 600 - 20);
    host.input.onTick = nullptr;

    rootWidget->SetPosition(0, 100, 0);
    CVL2Control* grip = picker.GetFixedButton(kFrisketPickerGripRightID);
    ASSERT_NE(grip, nullptr);
    host.input.pointer = fCPoint(10, 400);
    host.input.heldTicks = 2;
    host.input.onTick = [&] { host.input.pointer = fCPoint(10, -500); };
    EXPECT_EQ(picker.ProcessMessage(kMsgControlPressed, grip, MessageArg(&at), 1), kErrHandled);
    EXPECT_EQ(rootWidget->Height(), CVL3FrisketPicker::kMinHeight);
    host.input.onTick = nullptr;
}

TEST_F(FrisketPickerTest, ATallListGetsAThumbOfTwentyPixels)
{
    for (int32_t i = 0; i < 400; ++i)
        fs::create_directories(Installed() / ("Folder " + std::to_string(100 + i)));
    Build();
    CWidget* thumb = picker.GetFolderThumb();
    ASSERT_NE(thumb, nullptr);
    EXPECT_TRUE(thumb->IsVisible());
    EXPECT_EQ(thumb->Height(), CVL3FrisketPicker::kMinThumb);
    // Selecting the last folder scrolls it into the view.
    ASSERT_EQ(picker.SelectFolder(picker.GetFolderCount() - 1, 0), kNoErr);
    EXPECT_LT(picker.GetFolderList()->GetRect().top, 0);
    const int32_t top = picker.GetFolderList()->GetRect().top;
    // A temporary close and open keeps the scroll position and the selection.
    ASSERT_EQ(picker.Close(0, 0, 0), kNoErr);
    ASSERT_EQ(picker.Open(0, 0, 0, nullptr), kNoErr);
    EXPECT_EQ(picker.GetFolderList()->GetRect().top, top);
    EXPECT_EQ(picker.GetCurrentFolder(), picker.GetFolderCount() - 1);
    // A hide through the command drops the lists; the next show reads them again
    // and selects the remembered folder.
    ASSERT_EQ(picker.Hide(0, 0, 0), kNoErr);
    EXPECT_EQ(picker.GetFolderCount(), 0);
    ASSERT_EQ(picker.Show(0, 0, 0, nullptr), kNoErr);
    EXPECT_EQ(picker.GetCurrentFolder(), picker.GetFolderCount() - 1);
}

TEST_F(FrisketPickerTest, NewFolderTakesOneNameAndMakesItInTheUserTreeOnly)
{
    Build();
    CapturedAlerts alerts;
    const int32_t before = picker.GetFolderCount();
    for (const char16_t* bad : {u"../x", u"a/b", u"", u"..", u".", u"a:b"}) {
        EXPECT_NE(picker.NewFolder(fCString(bad)), kNoErr) << std::u16string(bad).size();
        EXPECT_EQ(picker.GetFolderCount(), before);
    }
    EXPECT_TRUE(alerts.count.load() >= 1);
    EXPECT_FALSE(fs::exists(User().parent_path() / "x"));
    ASSERT_EQ(picker.NewFolder(fCString(u"Curves")), kNoErr);
    EXPECT_TRUE(fs::is_directory(User() / "Curves"));
    EXPECT_FALSE(fs::exists(Installed() / "Curves"));
    EXPECT_EQ(picker.GetFolderCount(), before + 1);
    EXPECT_EQ(picker.GetCurrentFolder(), before);
    EXPECT_EQ(Text(picker.GetFolderName()), u"Curves");
}

// The shipped categories read in the interface's language, a painter's own keeps its
// name; every text, the help over an empty view included, shows whole.
TEST_F(FrisketPickerTest, ShippedCategoriesAndTheHelpReadInEachLanguage)
{
    Put(Installed() / "Shapes", "Circle.png");
    Put(User() / "Shapes", "mine.png", "Ellipse.png");
    Put(User() / u8"Äpfel gypsy", "own.png", "Triangle.png");
    const std::u16string shipped[][4] = {{u"Lineale", u"Schablonen", u"Formen", u"Äpfel gypsy"},
                                         {u"Rulers", u"Stencils", u"Shapes", u"Äpfel gypsy"}};
    for (size_t k = 0; k < std::size(kTestLanguages); ++k) {
        const sTestLanguage& language = kTestLanguages[k];
        SCOPED_TRACE(std::string(language.code, language.code + 2));
        Speak(language);
        CVL3FrisketPicker shown;
        ASSERT_EQ(shown.CreateRootWidget(nullptr, nullptr), kNoErr);
        ASSERT_EQ(shown.Show(0, 0, 0, nullptr), kNoErr);
        ASSERT_EQ(shown.GetFolderCount(), 4);
        std::vector<std::u16string> labels;
        for (int32_t i = 0; i < shown.GetFolderCount(); ++i) {
            labels.push_back(FolderLabel(shown, i));
            // Descenders stay inside the button.
            CWidget* button = shown.GetFolderButton(i)->GetWidget();
            EXPECT_LE(button->FindWidgetByID(kFrisketFolderLabelID)->GetRect().bottom, button->Height());
        }
        EXPECT_EQ(labels, std::vector<std::u16string>(shipped[k], shipped[k] + 4));
        // The headings, the pseudo-folders' and the shipped folders', are set in one
        // size, the largest at which each leaves room at its button's ends.
        std::vector<float> sizes;
        for (CVL2Control* button :
             {shown.GetPseudoButton(0), shown.GetPseudoButton(1), shown.GetFolderButton(0),
              shown.GetFolderButton(1), shown.GetFolderButton(2)}) {
            auto* label =
                dynamic_cast<CTxWidget*>(button->GetWidget()->FindWidgetByID(kFrisketFolderLabelID));
            ASSERT_NE(label, nullptr);
            sizes.push_back(label->FontPointHeight());
            EXPECT_GE(label->GetRect().left, CVL3FrisketPicker::kLabelMargin) << Text(label->String()).size();
        }
        EXPECT_EQ(sizes, std::vector<float>(5, sizes[0]));
        EXPECT_EQ(sizes[0], language.code[0] == u'E' ? 18.0f : 17.0f);
        // A painter's own folder is never set larger.
        EXPECT_LE(dynamic_cast<CTxWidget*>(
                      shown.GetFolderButton(3)->GetWidget()->FindWidgetByID(kFrisketFolderLabelID))
                      ->FontPointHeight(),
                  sizes[0]);
        // The folders themselves keep their names: the user's "Shapes" still merges.
        EXPECT_EQ(FolderName(shown, 2), u"Shapes");
        ASSERT_EQ(shown.SelectFolder(2, 0), kNoErr);
        EXPECT_EQ(FileNames(shown), (std::vector<std::u16string>{u"Circle.png", u"mine.png", u"(info)"}));
        EXPECT_EQ(HiddenTexts(shown.GetRootWidget()), std::vector<std::string>{});
        WriteLook(shown,
                  std::string("stencil-picker-") + char(language.code[0]) + char(language.code[1]) + ".png");

        ASSERT_EQ(shown.SelectFolder(kFrisketFolderPainting, 0), kNoErr);
        CWidget* help = shown.GetRootWidget()->FindWidgetByID(kFrisketHelpID);
        ASSERT_NE(help, nullptr);
        EXPECT_TRUE(help->IsVisible());
        EXPECT_EQ(HiddenTexts(shown.GetRootWidget()), std::vector<std::string>{});
        WriteLook(shown, std::string("stencil-picker-help-") + char(language.code[0]) +
                             char(language.code[1]) + ".png");
        // The next language makes its own special folder.
        fs::remove_all(User() / fs::path(shipped[k][0]));
    }
}

} // namespace
