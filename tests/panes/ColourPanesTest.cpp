// The floating colour and the grain picker on the program's own layouts 100600 and
// 100950, in a root of their own: the opening drag's 10-pixel threshold, patch
// drags, cancel and confirm by key and bar; the grain picker's keys, close press,
// choice and place.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Images/ImageFiles.h"
#include "Fennik/Images/ImageUtilities.h"
#include "Fennik/Widgets/CCoWidget.h"
#include "Fennik/Widgets/CImWidget.h"
#include "Fennik/Widgets/CWidgetEffectBase.h"
#include "panes/CVL2Control.h"
#include "panes/CVL2FloatingColour.h"
#include "panes/CVL2GrainPicker.h"
#include "tests/panes/PaneTestSupport.h"
#include "tests/support/FakeClock.h"
#include "tests/support/TempFolder.h"

namespace {

// An owner pane that records what it is told.
class OwnerPane : public CVL2Pane
{
public:
    error HandleMessage(MessageID id, void* sender, int64_t arg, int32_t) override
    {
        if (id == kMsgColourSample)
            colours.push_back(uint32_t(uint64_t(arg)));
        if (id == kMsgGrainChosen) {
            const auto* name = MessageArgPointer<const fCString>(arg);
            grains.push_back(name ? std::u16string(name->GetText(), size_t(name->GetLength())) : u"?");
        }
        (void)sender;
        return kNoErr;
    }
    std::vector<uint32_t> colours;
    std::vector<std::u16string> grains;
};

// Counts the interface sounds asked of the interface root.
class SoundRoot : public fCCmdTarget
{
public:
    SoundRoot() { SetInterfaceTarget(this); }
    ~SoundRoot() override { SetInterfaceTarget(nullptr); }
    error HandleMessage(MessageID id, void*, int64_t arg, int32_t) override
    {
        if (id == kMsgPlaySound)
            sounds.push_back(int32_t(arg));
        return kNoErr;
    }
    std::vector<int32_t> sounds;
};

class ColourPanesTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(app.loaded, kNoErr); }
    // The opening gesture: pressed at start, moved by (dx, dy) on the ticks, released.
    void Open(CVL2FloatingColour& pane, fCPoint start, fCPoint offset, CPixel colour)
    {
        ASSERT_EQ(pane.Show(0, 1, int64_t(uint32_t(colour)), &owner), kNoErr);
        host.input.pointer = start;
        host.input.heldTicks = 3;
        host.input.onTick = [&] { host.input.pointer = fCPoint(start.x + offset.x, start.y + offset.y); };
        pane.TrackColourDrag();
        host.input.onTick = nullptr;
    }
    // With VELMORA_WRITE_PNG set to a folder, the widget as drawn in the root is
    // written there for a person to look at.
    void WriteLook(CWidget* widget, const char* name) { WriteWidgetLook(host, widget, name); }
    fCPoint CentreOf(CWidget* widget)
    {
        fCPoint p(widget->Width() / 2, widget->Height() / 2);
        widget->LocalToRoot(p);
        return p;
    }

    MenuApp app;
    FakeClock clock;
    FakePaneHost host;
    OwnerPane owner;
    SoundRoot sounds;
};

TEST_F(ColourPanesTest, TenPixelsIsAClickElevenSamplesAndCloses)
{
    CVL2FloatingColour pane;
    ASSERT_EQ(pane.CreateRootWidget(nullptr, nullptr), kNoErr);
    const fCPoint start = CentreOf(pane.GetRootWidget());

    Open(pane, start, fCPoint(10, -10), CPixel(0xFF112233u));
    EXPECT_TRUE(pane.IsVisible());
    EXPECT_EQ(pane.StaysOpen(), 1);
    ASSERT_NE(pane.GetBar(), nullptr);
    EXPECT_TRUE(pane.GetBar()->IsVisible());
    EXPECT_TRUE(owner.colours.empty());
    WriteLook(pane.GetRootWidget(), "floating-colour.png");
    pane.Hide(0, 0, 1);

    Open(pane, start, fCPoint(0, 11), CPixel(0xFF112233u));
    EXPECT_FALSE(pane.IsVisible());
    EXPECT_EQ(pane.StaysOpen(), 0);
    // Over the plate, away from the patches: the starting colour.
    ASSERT_FALSE(owner.colours.empty());
    EXPECT_EQ(owner.colours.back(), 0xFF112233u);
}

TEST_F(ColourPanesTest, PatchesPostTheirColourAndTheBackgroundTheStartingOne)
{
    CVL2FloatingColour pane;
    ASSERT_EQ(pane.CreateRootWidget(nullptr, nullptr), kNoErr);
    ASSERT_EQ(pane.Show(0, 1, 0xFF445566, &owner), kNoErr);
    auto* black = dynamic_cast<CCoWidget*>(pane.GetRootWidget()->FindWidgetByID(kFloatingFirstPatchID + 3));
    ASSERT_NE(black, nullptr);
    host.backdrop.Invalidate(0);
    host.backdrop.RedrawDirty();
    // Pressed on the black patch, dragged onto the plate between the patches, then
    // back onto the white patch.
    const fCPoint onBlack = CentreOf(black);
    const fCPoint onPlate(onBlack.x, onBlack.y - 16);
    const fCPoint onWhite = CentreOf(pane.GetRootWidget()->FindWidgetByID(kFloatingFirstPatchID + 1));
    std::vector<fCPoint> path = {onPlate, onWhite};
    size_t next = 0;
    host.input.pointer = onBlack;
    host.input.heldTicks = 3;
    host.input.onTick = [&] {
        if (next < path.size())
            host.input.pointer = path[next++];
    };
    fCPoint local(2, 2);
    CWidget* out = nullptr;
    CVL2FloatingColour::OnPatchDown(&pane, black, out, local);
    host.input.onTick = nullptr;
    EXPECT_EQ(out, black);
    ASSERT_EQ(owner.colours.size(), 3u);
    EXPECT_EQ(owner.colours[0], uint32_t(black->GetColour()));
    EXPECT_EQ(owner.colours[1], 0xFF445566u);
    EXPECT_EQ(owner.colours[2] & 0xFFFFFF, host.backdrop.GetPixel(onWhite) & 0xFFFFFF);
    EXPECT_EQ(owner.colours[2] & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(ColourPanesTest, CancelPostsTheStartingColourOnceConfirmPostsNothing)
{
    CVL2FloatingColour pane;
    ASSERT_EQ(pane.CreateRootWidget(nullptr, nullptr), kNoErr);
    struct sCase
    {
        int32_t key;
        bool cancels;
    };
    const sCase cases[] = {{27, true}, {'n', true}, {'C', true}, {13, false}, {'y', false}, {'o', false}};
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.key);
        owner.colours.clear();
        ASSERT_EQ(pane.Show(0, 1, 0xFF0A0B0C, &owner), kNoErr);
        CWidget* out = nullptr;
        CVL2FloatingColour::OnKeyDown(&pane, pane.GetRootWidget(), out, c.key);
        EXPECT_FALSE(pane.IsVisible());
        EXPECT_EQ(owner.colours, c.cancels ? std::vector<uint32_t>{0xFF0A0B0Cu} : std::vector<uint32_t>{});
        // A second key on the hidden pane posts nothing more.
        CVL2FloatingColour::OnKeyDown(&pane, pane.GetRootWidget(), out, c.key);
        EXPECT_EQ(owner.colours.size(), c.cancels ? 1u : 0u);
    }
    // The bar: its left half cancels, its right half confirms.
    for (bool left : {true, false}) {
        owner.colours.clear();
        ASSERT_EQ(pane.Show(0, 1, 0xFF0D0E0F, &owner), kNoErr);
        CWidget* bar = pane.GetBar();
        bar->SetVisible(1, 0);
        fCPoint at(left ? 10 : bar->Width() - 10, bar->Height() / 2);
        bar->LocalToRoot(at);
        host.input.pointer = at;
        host.input.heldTicks = 1;
        CWidget* out = nullptr;
        fCPoint local;
        CVL2FloatingColour::OnBarDown(&pane, bar, out, local);
        EXPECT_FALSE(pane.IsVisible());
        EXPECT_EQ(owner.colours.size(), left ? 1u : 0u);
        EXPECT_FALSE(bar->IsVisible());
    }
}

TEST_F(ColourPanesTest, ShowingAgainResetsTheBarAndTakesTheNewColour)
{
    CVL2FloatingColour pane;
    ASSERT_EQ(pane.CreateRootWidget(nullptr, nullptr), kNoErr);
    ASSERT_NE(pane.GetBarEffect(1), nullptr);
    ASSERT_NE(pane.GetBarEffect(2), nullptr);
    ASSERT_EQ(pane.Show(0, 1, 0xFF010203, &owner), kNoErr);
    pane.GetBarEffect(1)->SetOpacity(80, 0);
    pane.Hide(0, 0, 1);
    ASSERT_EQ(pane.Show(0, 1, 0xFF040506, &owner), kNoErr);
    EXPECT_EQ(pane.GetBarEffect(1)->GetOpacity(), 0);
    EXPECT_EQ(uint32_t(pane.GetStartingColour()), 0xFF040506u);
    EXPECT_EQ(uint32_t(pane.GetCurrentColour()), 0xFF040506u);
}

TEST_F(ColourPanesTest, JapaneseBarLabelsSitSevenPixelsLowerAndStayThere)
{
    // Each label's top in English and in Japanese, after set-up and after showing.
    std::map<int32_t, std::vector<int32_t>> tops;
    for (int32_t language : {kLanguageEnglish, kLanguageJapanese}) {
        host.language = language;
        CVL2FloatingColour pane;
        ASSERT_EQ(pane.CreateRootWidget(nullptr, nullptr), kNoErr);
        for (int32_t id : {kFloatingCancelLabelID, kFloatingConfirmLabelID}) {
            CWidget* label = pane.GetRootWidget()->FindWidgetByID(id);
            ASSERT_NE(label, nullptr);
            tops[id].push_back(label->GetRect().top);
        }
        ASSERT_EQ(pane.Show(0, 1, 0xFF010203, &owner), kNoErr);
        pane.GetBar()->RecalcLayout(0);
        for (int32_t id : {kFloatingCancelLabelID, kFloatingConfirmLabelID})
            tops[id].push_back(pane.GetRootWidget()->FindWidgetByID(id)->GetRect().top);
        pane.Hide(0, 0, 1);
    }
    for (auto& [id, top] : tops) {
        SCOPED_TRACE(id);
        ASSERT_EQ(top.size(), 4u);
        EXPECT_EQ(top[1], top[0]);
        EXPECT_EQ(top[2], top[0] + 7);
        EXPECT_EQ(top[3], top[0] + 7);
    }
}

TEST_F(ColourPanesTest, GrainPickerKeysCloseWithoutChoiceOrClosingSound)
{
    CVL2GrainPicker picker;
    ASSERT_EQ(picker.CreateRootWidget(nullptr, nullptr), kNoErr);
    EXPECT_EQ(picker.GetControlCount(), 3);
    for (int32_t key : {13, 27}) {
        sounds.sounds.clear();
        ASSERT_EQ(picker.Show(0, 1, 0, &owner), kNoErr);
        EXPECT_EQ(sounds.sounds, std::vector<int32_t>{2});
        CWidget* out = nullptr;
        CVL2GrainPicker::OnKeyDown(&picker, picker.GetRootWidget(), out, key);
        EXPECT_FALSE(picker.IsVisible());
        EXPECT_TRUE(owner.grains.empty());
        EXPECT_EQ(sounds.sounds, std::vector<int32_t>{2});
    }
}

TEST_F(ColourPanesTest, GrainPickerCloseAndChoice)
{
    CVL2GrainPicker picker;
    ASSERT_EQ(picker.CreateRootWidget(nullptr, nullptr), kNoErr);
    CWidget* root = picker.GetRootWidget();
    const fCRect laidOut = root->GetRect();
    ASSERT_EQ(picker.Show(0, 1, 0, &owner), kNoErr);
    // Argument 0: where the layout put it.
    EXPECT_EQ(root->GetRect(), laidOut);

    CWidget* close = root->FindWidgetByID(kGrainPickerCloseID);
    ASSERT_NE(close, nullptr);
    // Pressed on the close band, released elsewhere: still open, no sound.
    sounds.sounds.clear();
    host.input.pointer = fCPoint(5, 5);
    host.input.heldTicks = 1;
    CWidget* out = nullptr;
    fCPoint local;
    CVL2GrainPicker::OnCloseDown(&picker, close, out, local);
    EXPECT_TRUE(picker.IsVisible());
    EXPECT_TRUE(sounds.sounds.empty());
    // Released over it: closed with sound 0 and no choice.
    host.input.pointer = CentreOf(close);
    host.input.heldTicks = 1;
    CVL2GrainPicker::OnCloseDown(&picker, close, out, local);
    EXPECT_FALSE(picker.IsVisible());
    EXPECT_EQ(sounds.sounds, std::vector<int32_t>{0});
    EXPECT_TRUE(owner.grains.empty());

    // Shown at a point, a click on the second grain hands its name over.
    fCPoint place(40, 50);
    ASSERT_EQ(picker.Show(0, 1, MessageArg(&place), &owner), kNoErr);
    EXPECT_EQ(root->GetRect().left, 40);
    EXPECT_EQ(root->GetRect().top, 50);
    WriteLook(root, "grain-picker.png");
    CWidget* entry = root->FindWidgetByID(kGrainPickerFirstEntryID + 1);
    ASSERT_NE(entry, nullptr);
    CWidget* button = entry->FindWidgetByID(kGrainButtonID);
    ASSERT_NE(button, nullptr);
    // A press and release on the grain's button: a click.
    host.input.pointer = CentreOf(button);
    host.input.heldTicks = 1;
    fCPoint inside(button->Width() / 2, button->Height() / 2);
    button->DispatchLButtonDown(out, inside);
    EXPECT_EQ(owner.grains, std::vector<std::u16string>{u"RoughPastel"});
    EXPECT_FALSE(picker.IsVisible());
}

// The previews and names come with the first showing (start-up does not read the
// grains): each preview is its grain tiled over the layout's picture, each button
// carries its grain's name, and a second showing keeps the same pictures.
TEST_F(ColourPanesTest, GrainPickerPreviewsComeWithFirstShowing)
{
    CVL2GrainPicker picker;
    ASSERT_EQ(picker.CreateRootWidget(nullptr, nullptr), kNoErr);
    CWidget* root = picker.GetRootWidget();
    auto pixels = [](CImage* image) {
        std::vector<uint32_t> out;
        CImNav nav(image, nullptr);
        for (int32_t y = 0; nav.IsLocked() && y < image->GetHeight(); ++y)
            for (int32_t x = 0; x < image->GetWidth(); ++x)
                out.push_back(uint32_t(nav.Row(y)[x]));
        return out;
    };
    // The expected pictures: the layout's, tiled with the grain.
    std::vector<std::vector<uint32_t>> expected;
    std::vector<std::u16string> names;
    for (int32_t n = 0; n < 3; ++n) {
        CWidget* entry = root->FindWidgetByID(kGrainPickerFirstEntryID + n);
        ASSERT_NE(entry, nullptr);
        auto* preview = dynamic_cast<CImWidget*>(entry->FindWidgetByID(kGrainPreviewID));
        ASSERT_TRUE(preview && preview->Image());
        preview->Decompress();
        CImage* layout = preview->Image();
        CImage copy(layout->GetWidth(), layout->GetHeight());
        {
            CImNav from(layout, nullptr), to(&copy, nullptr);
            ASSERT_TRUE(from.IsLocked() && to.IsLocked());
            for (int32_t y = 0; y < layout->GetHeight(); ++y)
                std::copy(from.Row(y), from.Row(y) + layout->GetWidth(), to.Row(y));
        }
        std::unique_ptr<CImage> grain(CImage::NewFromRes(kGrainPickerFirstEntryID + n - kGrainImageOffset));
        ASSERT_NE(grain, nullptr);
        ASSERT_EQ(TileImage(&copy, grain.get(), 0), kNoErr);
        expected.push_back(pixels(&copy));
        names.emplace_back(grain->GetName().GetText(), size_t(grain->GetName().GetLength()));
    }
    for (int32_t showing = 0; showing < 2; ++showing) {
        ASSERT_EQ(picker.Show(0, 1, 0, &owner), kNoErr);
        for (int32_t n = 0; n < 3; ++n) {
            CWidget* entry = root->FindWidgetByID(kGrainPickerFirstEntryID + n);
            auto* preview = dynamic_cast<CImWidget*>(entry->FindWidgetByID(kGrainPreviewID));
            EXPECT_EQ(pixels(preview->Image()), expected[size_t(n)]) << "entry " << n;
            const fCString& name = entry->FindWidgetByID(kGrainButtonID)->GetName();
            EXPECT_EQ(std::u16string(name.GetText(), size_t(name.GetLength())), names[size_t(n)]);
        }
        CWidget* out = nullptr;
        CVL2GrainPicker::OnKeyDown(&picker, root, out, 27);
        ASSERT_FALSE(picker.IsVisible());
    }
}

} // namespace
