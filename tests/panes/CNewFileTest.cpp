/*
 * Drives the dialog for a new painting through its own methods and through simulated presses and
 * keys, then checks the fields, the stored pixel size and the project sent to the controller. The
 * fixture puts a recording document and a flag store in place before the pane is made, so the
 * dialog's questions and requests land in members that a test can preset and read back. The size
 * is held in pixels and the fields show it converted, so many cases change the unit or resolution
 * and compare both sides. Typed text takes effect when a field is validated or the painting is
 * created. Saved presets are looked up in a temporary data folder that belongs to the test
 * process.
 */
#include "panes/CNewFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "Fennik/Files/fCMemFile.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Text/CTextList.h"
#include "Fennik/Widgets/CTxEdWidget.h"
#include "Fennik/Widgets/CTxWidget.h"
#include "painting/canvas/CCanvas.h"
#include "painting/canvas/CProjectInfo.h"
#include "painting/layers/LayerMessages.h"
#include "panes/CMenuHost.h"
#include "panes/CVL2PopupManager.h"
#include "panes/CVL2PopupMenu.h"
#include "panes/CVL3SizePreset.h"
#include "tests/panes/PromptTestSupport.h"
#include "tests/panes/TextFit.h"
#include "tests/support/FakeClock.h"

namespace {

// The text in 8-bit form for comparisons (the texts here are ASCII).
std::string Str(const fCString& text)
{
    std::string out;
    for (int32_t i = 0; i < text.length; ++i)
        out.push_back(char(text.data[i]));
    return out;
}

// The controller as the dialog sees it: the modified flag, the project, and the
// new projects it is asked to make.
class RecordingDocument : public fCCmdTarget
{
public:
    RecordingDocument() { SetDocumentTarget(this); }
    ~RecordingDocument() override { SetDocumentTarget(nullptr); }

    // A perform of 0 asks and the answer is written through the pointer in arg; any other value is
    // an order. The modified flag follows this both ways, so a test can change it behind the
    // dialog's back and see what the dialog writes later.
    error HandleMessage(MessageID id, void*, int64_t arg, int32_t perform) override
    {
        switch (id) {
        case kMsgModified:
            if (perform) {
                modified = *MessageArgPointer<int32_t>(arg);
                ++modifiedSets;
            } else {
                *MessageArgPointer<int32_t>(arg) = modified;
            }
            return kNoErr;
        case kMsgProjectInfo:
            if (!perform)
                *MessageArgPointer<CProjectInfo*>(arg) = &project;
            return kNoErr;
        case kMsgNewProject:
            // The project is copied before the answer is given, so a request that is refused
            // through newAnswer is recorded as well.
            made.push_back(*MessageArgPointer<CProjectInfo>(arg));
            return newAnswer;
        default:
            return kNoErr;
        }
    }

    int32_t modified = 0;
    int32_t modifiedSets = 0;
    CProjectInfo project;
    std::vector<CProjectInfo> made;
    // What a request for a new project returns; set it to an error to see how the dialog handles a
    // refusal.
    error newAnswer = kNoErr;
};

// The root's flags the dialog keeps there.
class FlagsHost : public CMenuHost
{
public:
    // The dialog reaches its host through the global pointer, so this object has to exist for as
    // long as a pane may use it.
    FlagsHost() { gMenuHost = this; }
    ~FlagsHost() override { gMenuHost = nullptr; }
    error NewPainting(int32_t) override { return kNoErr; }
    error OpenPainting(const fCFRef*, int32_t) override { return kNoErr; }
    error SavePainting(int32_t) override { return kNoErr; }
    error ExportImage() override { return kNoErr; }
    error OpenImageAsPainting(int32_t) override { return kNoErr; }
    int32_t CanNewPainting() override { return 1; }
    error ShowLayerTransformPanel(int32_t) override { return kNoErr; }
    error ShowAbout() override { return kNoErr; }
    error ShowUpdatePane() override { return kNoErr; }
    error OpenWebLink() override { return kNoErr; }
    int32_t GetRootFlag(int32_t which) override { return flags[which]; }
    void SetRootFlag(int32_t which, int32_t value) override { flags[which] = value; }
    // Indexed directly by the flag's number, which must stay below 16. The values start at 0 and
    // last for one test, across several showings of the dialog.
    int32_t flags[16] = {};
};

class NewFileTest : public ::testing::Test, public PromptFixture
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test works with a
        // missing pane.
        ASSERT_EQ(app.loaded, kNoErr);
        // The process id in the name keeps test processes that run at the same time out of each
        // other's presets; a folder left over under the same name is removed first.
        data = std::filesystem::temp_directory_path() / ("newfile_test_" + std::to_string(::getpid()));
        std::filesystem::remove_all(data);
        std::filesystem::create_directories(data);
        // The data folder is redirected before the pane is made and before presets are loaded, so
        // the user's real preset folder is neither read nor written.
        setenv("XDG_DATA_HOME", data.c_str(), 1);
        pane = std::make_unique<CNewFile>();
        ASSERT_EQ(pane->CreateRootWidget(nullptr, nullptr), kNoErr);
    }
    void TearDown() override
    {
        pane.reset();
        std::filesystem::remove_all(data);
    }
    void ShowIn(int32_t w, int32_t h)
    {
        // The window gets its size before the dialog is shown, because the layout depends on it. A
        // failed assertion here leaves this helper but not the test that called it.
        host.backdrop.SetSize(w, h, 0);
        ASSERT_EQ(pane->Show(1, 1, 0, nullptr), kNoErr);
    }
    std::string Field(int32_t id) { return Str(pane->GetFieldText(id)); }
    void Set(int32_t id, const char16_t* text) { pane->SetFieldText(id, fCString(text)); }
    CWidget* Widget(int32_t id) { return pane->GetRootWidget()->FindWidgetByID(id); }
    // The id must belong to a CTxWidget inside the pane, since the result of the cast is used
    // directly.
    std::string Label(int32_t id) { return Str(dynamic_cast<CTxWidget*>(Widget(id))->String()); }

    std::filesystem::path data;
    RecordingDocument document;
    FlagsHost flags;
    std::unique_ptr<CNewFile> pane;
};

TEST_F(NewFileTest, FieldsShowTheSizeInEachUnit)
{
    struct Case
    {
        int32_t unit;
        float pixels;
        const char* shown;
    };
    // At 72 pixels per inch, 800 pixels are 800 / 72 = 11.11 inches, times 25.4 gives 282.22 mm.
    // Two decimals are kept and trailing zeros dropped, so 720 pixels show as "10" and not
    // "10.00".
    const Case cases[] = {
        {kUnitPixels, 800, "800"},        {kUnitInches, 800, "11.11"}, {kUnitMillimetres, 800, "282.22"},
        {kUnitCentimetres, 800, "28.22"}, {kUnitInches, 720, "10"},    {kUnitCentimetres, 72, "2.54"},
    };
    ShowIn(1024, 768);
    for (const Case& c : cases) {
        pane->SetResolution(72.0f);
        pane->SetSize(fCRPoint(c.pixels, c.pixels));
        // The unit is set last, so the text checked below is made from the pixels and resolution
        // just stored.
        ASSERT_EQ(pane->SetUnit(c.unit), kNoErr);
        EXPECT_EQ(Field(kNewWidthFieldID), c.shown) << c.unit << " " << c.pixels;
        EXPECT_EQ(Field(kNewHeightFieldID), c.shown);
        // Switching the unit never changes the pixels.
        EXPECT_EQ(pane->GetSize().x, c.pixels);
        // The chosen unit is also kept in the root's flags, outside the pane.
        EXPECT_EQ(flags.flags[kRootFlagSizeUnit], c.unit);
    }
}

TEST_F(NewFileTest, UnitNamesTakeTheFormThatFits)
{
    struct Case
    {
        float value;
        int32_t room; // characters that fit
        const char* expected;
    };
    // The long form is tried first, singular for exactly 1 and plural for 1.5. "Inches" has 6
    // characters and fails a room of 4, "Inch" has 4 and fails a room of 3, so both fall back to
    // "in"; with room for 1 nothing fits and the label is empty.
    const Case cases[] = {
        {1.0f, 20, "Inch"}, {1.5f, 20, "Inches"}, {1.5f, 4, "in"}, {1.0f, 3, "in"}, {1.5f, 1, ""},
    };
    for (const Case& c : cases) {
        const fCString text = CNewFile::UnitLabelText(
            kUnitInches, c.value, [&](const fCString& form) { return form.length <= c.room; });
        EXPECT_EQ(Str(text), c.expected) << c.value << " " << c.room;
    }
    // In the dialog: one inch at 72 pixels per inch, then one and a half.
    ShowIn(1024, 768);
    pane->SetResolution(72.0f);
    // 72 and 108 pixels at 72 per inch are 1 and 1.5 inches, so the two labels need different
    // forms at the same time.
    pane->SetSize(fCRPoint(72.0f, 108.0f));
    pane->SetUnit(kUnitInches);
    EXPECT_EQ(Label(kNewWidthUnitID), "Inch");
    EXPECT_EQ(Label(kNewHeightUnitID), "Inches");
    // Millimetres do not fit the column: the short form.
    pane->SetUnit(kUnitMillimetres);
    EXPECT_EQ(Label(kNewWidthUnitID), "mm");
}

TEST_F(NewFileTest, LeavingAFieldLimitsItsValue)
{
    ShowIn(1024, 768);
    pane->SetUnit(kUnitPixels);
    struct Case
    {
        int32_t field;
        const char16_t* typed;
        const char* shown;
        float pixels;
    };
    // In pixels a side is held between 50 and 32000: a value outside is moved to the nearer limit,
    // and both the field's text and the stored size take it.
    const Case cases[] = {
        {kNewWidthFieldID, u"10", "50", 50},
        {kNewWidthFieldID, u"40000", "32000", 32000},
        {kNewHeightFieldID, u"640", "640", 640},
    };
    for (const Case& c : cases) {
        Set(c.field, c.typed);
        ASSERT_EQ(pane->ValidateSizeField(c.field, 0), kNoErr);
        EXPECT_EQ(Field(c.field), c.shown);
        EXPECT_EQ(c.field == kNewWidthFieldID ? pane->GetSize().x : pane->GetSize().y, c.pixels);
    }

    struct Resolution
    {
        const char16_t* typed;
        const char* shown;
        float resolution;
    };
    // The resolution is held between 10 and 6000. 6001 and 6000 stand side by side to show that
    // the upper limit itself is accepted.
    const Resolution resolutions[] = {
        {u"6001", "6000", 6000},
        {u"6000", "6000", 6000},
        {u"5", "10", 10},
        {u"300", "300", 300},
    };
    // The fields take digits only; text that is no number reads as nothing at all.
    EXPECT_EQ(CNewFile::LimitedPixels(fCString(u"abc").ToFloat(), kUnitPixels, 72.0f), 50);
    for (const Resolution& r : resolutions) {
        Set(kNewResolutionFieldID, r.typed);
        ASSERT_EQ(pane->ValidateResolution(0), kNoErr);
        EXPECT_EQ(Field(kNewResolutionFieldID), r.shown) << r.shown;
        EXPECT_EQ(pane->GetResolution(), r.resolution);
    }
    // A field emptied by the user reads as 0: 50 pixels, 10 pixels per inch.
    for (int32_t id : {kNewHeightFieldID, kNewResolutionFieldID}) {
        // The field is emptied through the keyboard, as a user would do it: with the whole text
        // selected, one backspace leaves an empty string. The field stays empty until it is
        // validated.
        pane->GetEditWidget(id)->SetFocus(0);
        pane->GetEditWidget(id)->SelectAll(0);
        Key(8);
        EXPECT_EQ(Field(id), "");
    }
    pane->ValidateSizeField(kNewHeightFieldID, 0);
    pane->ValidateResolution(0);
    EXPECT_EQ(Field(kNewHeightFieldID), "50");
    EXPECT_EQ(Field(kNewResolutionFieldID), "10");
}

TEST_F(NewFileTest, ANewResolutionKeepsThePhysicalSizeExceptInPixels)
{
    ShowIn(1024, 768);
    pane->SetResolution(72.0f);
    pane->SetSize(fCRPoint(283.0f, 567.0f));
    pane->SetUnit(kUnitCentimetres);
    // The typed sizes differ slightly from the stored pixels: 283 pixels at 72 per inch are 9.98
    // cm. This shows which of the two the new resolution is applied to.
    Set(kNewWidthFieldID, u"10");
    Set(kNewHeightFieldID, u"20");
    Set(kNewResolutionFieldID, u"144");
    ASSERT_EQ(pane->ValidateResolution(0), kNoErr);
    EXPECT_EQ(Field(kNewWidthFieldID), "10");
    EXPECT_EQ(Field(kNewHeightFieldID), "20");
    // 10 / 2.54 * 144 = 566.93, rounded to 567. Doubling the stored 283 would give 566, so the
    // result has to come from the 10 in the field. The height follows in the same way: 20 / 2.54 *
    // 144 = 1133.86, giving 1134.
    EXPECT_EQ(pane->GetSize().x, 567.0f); // 10 cm at 144 ppi
    EXPECT_EQ(pane->GetSize().y, 1134.0f);

    // With pixels as the unit the size has no physical meaning to preserve, so going from 144 to
    // 300 leaves the 567 pixels as they are.
    pane->SetUnit(kUnitPixels);
    Set(kNewResolutionFieldID, u"300");
    ASSERT_EQ(pane->ValidateResolution(0), kNoErr);
    EXPECT_EQ(pane->GetSize().x, 567.0f);
    EXPECT_EQ(Field(kNewWidthFieldID), "567");
}

TEST_F(NewFileTest, StandardSizesAndTheMenuWithoutPresets)
{
    ShowIn(1024, 768);
    ASSERT_EQ(pane->LoadSizePresets(), kNoErr);
    CTextList* menu = CTextList::CreateFromRes(kNewSizeMenuID);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->GetCount(), 6); // four sizes, a separator, the save item
    // Index 4 is the separator and is skipped. The id looked for belongs to the second separator,
    // which comes before saved presets, so finding it here would mean that an empty preset section
    // had been added.
    for (int32_t i = 0; i < menu->GetCount(); ++i)
        if (i != 4) {
            EXPECT_NE(menu->GetID(i), int32_t(3000000083u)) << i;
        }
    // The user's preset folder is made; nothing is listed from it.
    EXPECT_TRUE(std::filesystem::is_directory(data / "Velmora 2" / "Canvas Sizes"));

    // Inches and 300 are set first so that the standard size has something to override: it brings
    // its own unit and resolution, pixels at 72, along with the width and height.
    pane->SetUnit(kUnitInches);
    Set(kNewResolutionFieldID, u"300");
    pane->ValidateResolution(0);
    ASSERT_EQ(pane->ApplyStandardSize(3000000380), kNoErr);
    EXPECT_EQ(pane->GetUnit(), kUnitPixels);
    EXPECT_EQ(pane->GetResolution(), 72.0f);
    EXPECT_EQ(Field(kNewResolutionFieldID), "72");
    EXPECT_EQ(Field(kNewWidthFieldID), "800");
    EXPECT_EQ(Field(kNewHeightFieldID), "600");
    ASSERT_EQ(pane->ApplyStandardSize(3000000381), kNoErr);
    EXPECT_EQ(Field(kNewWidthFieldID), "1024");
}

TEST_F(NewFileTest, SavedPresetsFollowTheBuiltInSizes)
{
    std::filesystem::create_directories(data / "Velmora 2" / "Canvas Sizes");
    // A preset stores its size in its own unit. 10 cm at 254 pixels per inch are 10 / 2.54 * 254 =
    // 1000 pixels, a round number that needs no tolerance below.
    CVL3SizePreset preset;
    preset.mWidth = 10.0f;
    preset.mHeight = 15.0f;
    preset.mResolution = 254.0f;
    preset.mUnit = kUnitCentimetres;
    fCMemFile bytes;
    ASSERT_EQ(preset.WriteTo(bytes), kNoErr);
    // Writes the first size bytes of the same serialized preset, so one buffer yields both the
    // whole file and the one cut short.
    auto write = [&](const char* name, int64_t size) {
        FILE* f = fopen((data / "Velmora 2" / "Canvas Sizes" / name).c_str(), "wb");
        fwrite(bytes.GetData(), 1, size_t(size), f);
        fclose(f);
    };
    write("Postcard.vsize", bytes.GetSize());
    // The damaged file must be passed over without making the whole load fail or leaving an entry
    // in the menu.
    write("Broken.vsize", 30); // cut inside the header's items

    ShowIn(1024, 768);
    ASSERT_EQ(pane->LoadSizePresets(), kNoErr);
    CTextList* menu = CTextList::CreateFromRes(kNewSizeMenuID);
    // The six built-in entries, then a separator at index 6 and the one readable preset at index
    // 7.
    ASSERT_EQ(menu->GetCount(), 8);
    EXPECT_EQ(menu->GetID(6), int32_t(3000000083u));
    EXPECT_EQ(Str(menu->GetString(7)), "Postcard");
    EXPECT_EQ(menu->GetID(7), 0);

    // The argument counts presets from 0 and is not the menu index: Postcard is entry 7 of the
    // menu but preset 0.
    ASSERT_EQ(pane->ApplySizePreset(0), kNoErr);
    EXPECT_EQ(pane->GetUnit(), kUnitCentimetres);
    EXPECT_EQ(pane->GetResolution(), 254.0f);
    EXPECT_EQ(pane->GetSize().x, 1000.0f);
    EXPECT_EQ(Field(kNewWidthFieldID), "10");
    EXPECT_EQ(Field(kNewHeightFieldID), "15");
    // An index outside the presets changes nothing.
    ASSERT_EQ(pane->ApplySizePreset(5), kNoErr);
    EXPECT_EQ(pane->GetSize().x, 1000.0f);
}

TEST_F(NewFileTest, CreatingTakesTheFieldsAsTheyStand)
{
    document.project.width = 640;
    document.project.height = 480;
    ShowIn(1024, 768);
    EXPECT_EQ(Field(kNewWidthFieldID), "640");
    pane->SetUnit(kUnitPixels);
    Set(kNewWidthFieldID, u"10");
    Set(kNewHeightFieldID, u"40000");
    // Not yet validated: passed on as typed.
    Set(kNewResolutionFieldID, u"5");
    ASSERT_EQ(pane->CreatePainting(), kNoErr);
    ASSERT_EQ(document.made.size(), 1u);
    // The sizes are limited on the way out even though neither field was left, so 10 becomes 50
    // and 40000 becomes 32000. The resolution gets no such treatment here and keeps the typed 5.
    EXPECT_EQ(document.made[0].width, 50);
    EXPECT_EQ(document.made[0].height, 32000);
    EXPECT_EQ(document.made[0].resolution, 5.0f);
    EXPECT_EQ(document.made[0].unit, kUnitPixels);
    EXPECT_EQ(document.made[0].paper, pane->GetPaper());
    EXPECT_FALSE(pane->IsVisible());
    EXPECT_EQ(root.Sounds(), std::vector<int64_t>{3});

    // A failure is shown and the dialog stays.
    document.newAnswer = kErrOutOfMemory;
    ShowIn(1024, 768);
    // The controller's error comes back to the caller unchanged and is also shown once as an
    // alert, while the dialog stays open.
    ASSERT_EQ(pane->CreatePainting(), kErrOutOfMemory);
    EXPECT_TRUE(pane->IsVisible());
    ASSERT_EQ(app.alerts.size(), 1u);
    EXPECT_EQ(app.alerts[0].first, kErrOutOfMemory);
}

TEST_F(NewFileTest, TheBarCancelsOnItsLeftHalfAndCreatesOnItsRight)
{
    document.modified = 1;
    ShowIn(1024, 768);
    CWidget* bar = Widget(kNewButtonsID);
    const int32_t half = bar->Width() / 2;
    // The release is read in screen coordinates: the root's window lies somewhere.
    fCPoint screen(0, 0), root(0, 0);
    // The same point, 0,0, is converted from the screen and from the root. The bar's own position
    // is in both results and drops out of the difference, which leaves the offset between the two
    // coordinate systems.
    bar->ScreenToLocal(screen);
    bar->RootToLocal(root);
    host.input.screenOffset = fCPoint(root.x - screen.x, root.y - screen.y);
    // Released outside the bar: nothing.
    Press(Inside(bar, 10, 10), fCPoint(2, 2));
    EXPECT_TRUE(pane->IsVisible());
    EXPECT_TRUE(document.made.empty());

    // The painting changed meanwhile; cancelling puts the flag back as it was.
    document.modified = 0;
    Press(Inside(bar, 10, 10), Inside(bar, half, 10));
    EXPECT_FALSE(pane->IsVisible());
    EXPECT_TRUE(document.made.empty());
    // The flag was 1 when the dialog opened and 0 just before the cancel. A cancel that left it
    // alone would give 0 here.
    EXPECT_EQ(document.modified, 1);
    EXPECT_EQ(flags.flags[kRootFlagCommandPending], 0);

    ShowIn(1024, 768);
    // The press starts on the cancel half again but is released one pixel right of the middle. The
    // release point decides, and the middle itself still counts as cancel, as the press before
    // showed.
    Press(Inside(bar, 10, 10), Inside(bar, half + 1, 10));
    EXPECT_FALSE(pane->IsVisible());
    EXPECT_EQ(document.made.size(), 1u);
}

namespace {

// The window's pixel at a point of the root, as the window draws it.
uint32_t DrawnAt(CBackdrop& root, fCPoint at)
{
    // Draws the whole root and then reads one pixel from its backing image. The check is an EXPECT
    // because gtest's ASSERT macros return without a value and cannot be used in a function that
    // returns one. An image that cannot be locked reads as 0.
    EXPECT_EQ(root.DrawInto(fCRect(0, 0, root.Width(), root.Height())), kNoErr);
    CImNav nav(root.GetBackingImage(), nullptr);
    return nav.IsLocked() ? uint32_t(nav.Row(at.y)[at.x]) : 0;
}

} // namespace

TEST_F(NewFileTest, TheHalfUnderThePointerLightsGreenToCreateRedToCancel)
{
    FakeClock clock;
    ShowIn(1024, 768);
    CWidget* bar = Widget(kNewButtonsID);
    fCPoint screen(0, 0), root(0, 0);
    bar->ScreenToLocal(screen);
    bar->RootToLocal(root);
    host.input.screenOffset = fCPoint(root.x - screen.x, root.y - screen.y);
    // Points of each half away from the labels.
    const fCPoint cancelAt = Inside(bar, 20, bar->Height() / 2);
    const fCPoint createAt = Inside(bar, bar->Width() - 20, bar->Height() / 2);
    // Both halves are sampled before the first heartbeat, as the unlit state that the later pixels
    // are compared with.
    const uint32_t cancelDark = DrawnAt(host.backdrop, cancelAt);
    const uint32_t createDark = DrawnAt(host.backdrop, createAt);
    // Two heartbeats with a second between them: the first sees the pointer at its new place, and
    // the second has enough time behind it to finish the fade, so the pixels can be compared
    // exactly.
    auto hover = [&](fCPoint at) {
        host.input.pointer = at;
        CNewFile::ButtonsHeartbeatProc(pane.get(), bar);
        clock.AdvanceMs(1000);
        CNewFile::ButtonsHeartbeatProc(pane.get(), bar);
    };
    // The channels are turned into signed numbers so that a difference below zero stays negative
    // and does not wrap round.
    auto red = [](uint32_t p) { return int32_t((p >> 16) & 0xFF); };
    auto green = [](uint32_t p) { return int32_t((p >> 8) & 0xFF); };

    hover(createAt);
    uint32_t lit = DrawnAt(host.backdrop, createAt);
    EXPECT_NE(lit, createDark);
    EXPECT_EQ(DrawnAt(host.backdrop, cancelAt), cancelDark);
    // The multiplied glow takes more red than green away: green.
    EXPECT_GT(red(createDark) - red(lit), green(createDark) - green(lit));

    hover(cancelAt);
    lit = DrawnAt(host.backdrop, cancelAt);
    EXPECT_NE(lit, cancelDark);
    // Moving to the other half must also put out the first one, which is back at exactly its unlit
    // colour.
    EXPECT_EQ(DrawnAt(host.backdrop, createAt), createDark);
    EXPECT_LT(red(cancelDark) - red(lit), green(cancelDark) - green(lit));

    // Away from the bar both fade out.
    hover(fCPoint(2, 2));
    EXPECT_EQ(DrawnAt(host.backdrop, cancelAt), cancelDark);
    EXPECT_EQ(DrawnAt(host.backdrop, createAt), createDark);
}

TEST_F(NewFileTest, ReturnLeavesAFieldThenCreatesTabCycles)
{
    ShowIn(1024, 768);
    CTxEdWidget* width = pane->GetEditWidget(kNewWidthFieldID);
    ASSERT_EQ(host.backdrop.GetFocusWidget(), width);
    Key(u'\b');
    Type(u"12");
    // Tab: width, height, resolution, width; Shift+Tab the other way.
    Key(9);
    EXPECT_EQ(host.backdrop.GetFocusWidget(), pane->GetEditWidget(kNewHeightFieldID));
    Key(9);
    EXPECT_EQ(host.backdrop.GetFocusWidget(), pane->GetEditWidget(kNewResolutionFieldID));
    Key(9);
    EXPECT_EQ(host.backdrop.GetFocusWidget(), width);
    // Shift stays down for both tabs: the first wraps from width back to resolution, the second
    // goes on to height. It has to be released before the Return keys below.
    host.input.shiftDown = 1;
    Key(9);
    EXPECT_EQ(host.backdrop.GetFocusWidget(), pane->GetEditWidget(kNewResolutionFieldID));
    Key(9);
    host.input.shiftDown = 0;
    EXPECT_EQ(host.backdrop.GetFocusWidget(), pane->GetEditWidget(kNewHeightFieldID));

    // Return in the field leaves it, which validates it; no painting yet.
    Set(kNewHeightFieldID, u"7");
    // The first Return goes to the field, limits 7 to 50 and gives up the focus. The second finds
    // no field being edited and creates the painting, which is why it takes two.
    Key(13);
    EXPECT_TRUE(document.made.empty());
    EXPECT_EQ(Field(kNewHeightFieldID), "50");
    EXPECT_TRUE(pane->IsVisible());
    Key(13);
    ASSERT_EQ(document.made.size(), 1u);
    EXPECT_EQ(document.made[0].height, 50);
}

// In English and in German the size panel's texts show whole, the resolution's unit
// name at the size of the other unit names and clear of the size buttons.
TEST_F(NewFileTest, TheSizePanelsTextsShowWholeInEachLanguage)
{
    for (const sTestLanguage& language : kTestLanguages) {
        SCOPED_TRACE(std::string(language.code, language.code + 2));
        // The language is switched before the new pane is made, because the pane takes its texts
        // when its widgets are created. The pane from SetUp or from the previous turn is replaced.
        ASSERT_EQ(UseLanguage(app, host, language), kNoErr);
        pane = std::make_unique<CNewFile>();
        ASSERT_EQ(pane->CreateRootWidget(nullptr, nullptr), kNoErr);
        ShowIn(1024, 768);
        // An empty list means that no text in the size panel is cut off; if one is, the failure
        // prints which.
        EXPECT_EQ(HiddenTexts(Widget(kNewSizePanelID)), std::vector<std::string>{});
        auto* unit = dynamic_cast<CTxWidget*>(Widget(kNewResolutionUnitID));
        auto* width = dynamic_cast<CTxWidget*>(Widget(kNewWidthUnitID));
        ASSERT_TRUE(unit && width);
        EXPECT_EQ(unit->FontPointHeight(), width->FontPointHeight());
        // At least 10 pixels stay free between the end of the unit name and the size buttons, in
        // the longer language too.
        EXPECT_GE(Widget(kNewWindowSizeID)->GetRect().left, unit->GetRect().right + 10);
        pane->Hide(0, 0, 0);
    }
}

TEST_F(NewFileTest, EscapeCancelsFromAFieldAsFromTheRoot)
{
    // The dialog opens with the focus in the width field; Escape there closes it as
    // Cancel does, whatever was typed, and so does Escape with the focus elsewhere.
    document.modified = 1;
    ShowIn(1024, 768);
    ASSERT_EQ(host.backdrop.GetFocusWidget(), pane->GetEditWidget(kNewWidthFieldID));
    Type(u"77");
    // Changed while the dialog is open, so that the 1 expected below can only come from the cancel
    // restoring the value found at opening.
    document.modified = 0;
    Key(27);
    EXPECT_FALSE(pane->IsVisible());
    EXPECT_TRUE(document.made.empty());
    EXPECT_EQ(document.modified, 1);

    ShowIn(1024, 768);
    pane->GetEditWidget(kNewHeightFieldID)->SetFocus(0);
    Key(27);
    EXPECT_FALSE(pane->IsVisible());

    ShowIn(1024, 768);
    // The focus is on the dialog's root and in no field, so the key takes the other path to the
    // same cancel.
    pane->GetRootWidget()->SetFocus(0);
    Key(27);
    EXPECT_FALSE(pane->IsVisible());
    EXPECT_TRUE(document.made.empty());
}

TEST_F(NewFileTest, TheWindowsHeightDecidesThePaperList)
{
    // 699 and 700 lie on either side of the limit: the paper list needs a window at least 700
    // pixels high.
    for (auto [height, shown] : {std::pair{699, false}, std::pair{700, true}}) {
        ShowIn(1024, height);
        CWidget* list = Widget(kNewPaperListID);
        EXPECT_EQ(list->IsVisible() != 0, shown) << height;
        // The panels sit one under the other, centred.
        CWidget* size = Widget(kNewSizePanelID);
        CWidget* bar = Widget(kNewButtonsID);
        EXPECT_EQ(size->GetRect().left, 1024 / 2 - size->Width() / 2);
        const int32_t top = size->GetRect().top;
        const int32_t bottom = bar->GetRect().bottom;
        // The space above the panels is compared with the space below. One pixel of difference is
        // allowed because an odd remainder cannot be halved evenly.
        EXPECT_LE(std::abs((height - bottom) - top), 1) << height;
        pane->Hide(0, 0, 0);
    }
}

} // namespace

namespace {

TEST_F(NewFileTest, TheMenusApplyTheirChoices)
{
    CVL2PopupManager popups;
    ASSERT_EQ(popups.CreateWidget(&host.backdrop), kNoErr);
    // The manager must be known to the host before a button is pressed, since the press opens its
    // menu through it.
    host.popups = &popups;
    ShowIn(1024, 768);
    pane->SetUnit(kUnitInches);

    // The size button opens the size menu; its items' string ids are above 2^31.
    CWidget* sizes = Widget(kNewSizeMenuButtonID);
    Press(Inside(sizes), Inside(sizes));
    ASSERT_NE(popups.GetLevel(0), nullptr);
    EXPECT_EQ(popups.GetLevel(0)->GetListID(), kNewSizeMenuID);
    // Finishing the level with an id stands for the user choosing that item. As a signed 32-bit
    // number 3000000380 becomes -1294966916, so this checks that the dialog still recognises an id
    // that arrives negative.
    popups.Finish(popups.GetLevel(0), int32_t(3000000380u));
    EXPECT_EQ(pane->GetUnit(), kUnitPixels);
    EXPECT_EQ(Field(kNewWidthFieldID), "800");
    EXPECT_EQ(Field(kNewHeightFieldID), "600");

    // The units column opens the units menu; centimetres keep the pixels.
    CWidget* units = Widget(kNewUnitsButtonID);
    Press(Inside(units), Inside(units));
    ASSERT_NE(popups.GetLevel(0), nullptr);
    EXPECT_EQ(popups.GetLevel(0)->GetListID(), kNewUnitsMenuID);
    popups.Finish(popups.GetLevel(0), int32_t(3000000300u));
    EXPECT_EQ(pane->GetUnit(), kUnitCentimetres);
    EXPECT_EQ(flags.flags[kRootFlagSizeUnit], kUnitCentimetres);
    // The pixels stay at 800 and the resolution at the 72 set by the standard size, so the field
    // shows 800 / 72 * 2.54 = 28.22.
    EXPECT_EQ(Field(kNewWidthFieldID), "28.22");
    EXPECT_EQ(pane->GetSize().x, 800.0f);
    // The manager is local to this test and is gone before TearDown destroys the pane, so the host
    // must not keep pointing to it.
    host.popups = nullptr;
}

} // namespace
