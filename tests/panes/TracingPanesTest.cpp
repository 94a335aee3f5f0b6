// The tracing controls (layout 10000) and the tool box (layout 51700) on the
// program's own layouts, in a root of their own, against a canvas side that keeps
// the tracing settings: the scale maths and drags, the placements, the menus, the
// closing roads, the tool box's highlight, menu states, placement and handle.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Fennik/Core/CTimeStep.h"
#include "Fennik/Core/PixelHelpers.h"
#include "Fennik/Core/fEasing.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Widgets/CImWidget.h"
#include "painting/canvas/CProjectInfo.h"
#include "painting/canvas/CanvasMessages.h"
#include "painting/stack/StackMessages.h"
#include "panes/CVL2Control.h"
#include "panes/CVL2PopupMenu.h"
#include "panes/CVL2RadialControl.h"
#include "panes/CVL2TraceControls.h"
#include "panes/CVL3Toolbox.h"
#include "platform/FileDialog.h"
#include "tests/panes/PaneTestSupport.h"
#include "tests/support/FakeClock.h"
#include "tools/ToolMessages.h"

namespace {

// The canvas side: keeps the tracing settings, answers their queries and records
// every command.
class FakeCanvas : public fCCmdTarget
{
public:
    // Registers as the document target for its whole lifetime and clears the target again on
    // destruction, so two of these must not be alive at once: the first to die would clear the
    // other's registration.
    FakeCanvas() { SetDocumentTarget(this); }
    ~FakeCanvas() override { SetDocumentTarget(nullptr); }
    error HandleMessage(MessageID id, void*, int64_t arg, int32_t perform) override
    {
        // Recorded before the switch, so a command without a case of its own is logged too;
        // queries, sent with perform 0, leave no trace.
        if (perform)
            performed.push_back(id);
        switch (id) {
        // The image and the project are handed out as pointers to the fake's own objects, so the
        // receiver must not delete them.
        case kMsgTracingImage:
            if (auto** out = MessageArgPointer<CImage*>(arg))
                *out = image;
            return kNoErr;
        case kMsgProjectInfo:
            if (auto** out = MessageArgPointer<CProjectInfo*>(arg))
                *out = &project;
            return kNoErr;
        case kMsgLayerImageSize:
            if (auto* out = MessageArgPointer<fCPoint>(arg))
                *out = thumbnail;
            return kNoErr;
        case kMsgTracingPlacement:
            return Exchange(placement, arg, perform);
        case kMsgTracingScale:
            return Exchange(scale, arg, perform);
        case kMsgTracingOffset:
            return Exchange(offset, arg, perform);
        case kMsgTracingOpacity:
            return Exchange(opacity, arg, perform);
        case kMsgTracingPickColour:
            return Exchange(pickColour, arg, perform);
        case kMsgTracingShown:
            // A query writes the stored flag, but a command just logs its raw argument and leaves
            // shown at 1. Tests therefore check shownArgs, not the flag.
            if (!perform) {
                if (auto* out = MessageArgPointer<int32_t>(arg))
                    *out = shown;
            } else {
                shownArgs.push_back(arg);
            }
            return kNoErr;
        case kMsgSelectTool:
            // The tool number travels in the argument itself, not behind a pointer as the
            // exchanged settings do.
            tools.push_back(int32_t(arg));
            return kNoErr;
        default:
            return kNoErr;
        }
    }
    // Serves query and command alike: with perform set the field takes the caller's value, without
    // it the caller's variable takes the field's. T must be the exact type the sender points to,
    // since the argument carries no type. A null pointer changes nothing and still reports kNoErr.
    template <typename T>
    error Exchange(T& field, int64_t arg, int32_t perform)
    {
        if (T* value = MessageArgPointer<T>(arg)) {
            if (perform)
                field = *value;
            else
                *value = field;
        }
        return kNoErr;
    }

    CImage* image = nullptr;
    CProjectInfo project;
    // The placement test's rectangles are written for this size: a stretched picture, for
    // instance, is expected at (0, 0, 128, 96).
    fCPoint thumbnail{128, 96};
    int32_t placement = 1;
    // Stored scales are not zoom factors: 0.5 stands for factor 1, as the first test below checks.
    float scale = 0.5f;
    fCPoint offset{0, 0};
    float opacity = 0.4f;
    int32_t pickColour = 1;
    int32_t shown = 1;
    std::vector<MessageID> performed;
    std::vector<int64_t> shownArgs;
    std::vector<int32_t> tools;
};

// The interface root: records the pane closing and opening and the sounds.
class FakeInterface : public fCCmdTarget
{
public:
    FakeInterface() { SetInterfaceTarget(this); }
    ~FakeInterface() override { SetInterfaceTarget(nullptr); }
    error HandleMessage(MessageID id, void*, int64_t arg, int32_t) override
    {
        // The pane flag arrives through a pointer, the sound number by value. Both lists keep the
        // order of arrival, which lets a test tell a 0 for opening from a later 1 for closing.
        if (id == kMsgShowPanes)
            if (const auto* show = MessageArgPointer<const int32_t>(arg))
                showPanes.push_back(*show);
        if (id == kMsgPlaySound)
            sounds.push_back(int32_t(arg));
        return kNoErr;
    }
    std::vector<int32_t> showPanes;
    std::vector<int32_t> sounds;
};

// Counts the open dialogs and cancels them.
struct CountingDialogs : platform::FileDialogDriver
{
    // Installed as the dialog driver until destruction, so a test must create it before the click
    // that may open a dialog.
    CountingDialogs() { platform::SetFileDialogDriver(this); }
    ~CountingDialogs() override { platform::SetFileDialogDriver(nullptr); }
    platform::DialogResult Save(const platform::SaveDialogSetup&, platform::SaveDialogEvents&,
                                std::u16string&, std::u16string&) override
    {
        return platform::DialogResult::kCancelled;
    }
    platform::DialogResult Open(const std::u16string&, platform::OpenDialogFilter*, std::u16string&) override
    {
        // Cancelling means the caller gets no file name, while the counter still proves that the
        // dialog was asked for.
        ++opened;
        return platform::DialogResult::kCancelled;
    }
    platform::DialogResult ChooseFolder(const std::u16string&, std::u16string&) override
    {
        return platform::DialogResult::kCancelled;
    }
    int32_t opened = 0;
};

// The host with side panes of known widths.
class SideHost : public FakePaneHost
{
public:
    void GetSidePaneWidths(int32_t& l, int32_t& r) override
    {
        l = left;
        r = right;
    }
    // With these widths the tool box tests expect a left edge of 100 beside the left pane and, in
    // a window 800 wide, a right limit of 600.
    int32_t left = 100;
    int32_t right = 200;
};

// A picture of w x h whose pixels differ from each other.
CImage* Pattern(int32_t w, int32_t h)
{
    // The caller owns the result: it either goes into canvas.image, which TearDown deletes, or is
    // deleted by the test itself.
    auto* image = new CImage(w, h);
    CImNav nav(image);
    // At x = 2, y = 1 the pixel is 0xFF503C0E: 80, 60 and 14 under full alpha. From x = 7 on, x *
    // 40 no longer fits eight bits and spills upwards, but the alpha bits are already set by the
    // OR, so the picture stays opaque at any size.
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            nav.Row(y)[x] =
                CPixel(0xFF000000u | uint32_t(x * 40) << 16 | uint32_t(y * 60) << 8 | uint32_t(x * y * 7));
    return image;
}

// Holds the fakes that the panes talk to. Panes are locals of the test bodies, so they are
// destroyed while the targets registered here still exist.
class TracingPanesTest : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running, so no test builds a pane on layouts
    // that failed to load.
    void SetUp() override { ASSERT_EQ(app.loaded, kNoErr); }
    // Runs after the test body, when the local panes are gone, so the image is not deleted under a
    // pane still showing it. Without an image the pointer is null and the delete does nothing.
    void TearDown() override { delete canvas.image; }

    // Takes the middle in the widget's own coordinates and converts it in place to root
    // coordinates, which is what the scripted pointer uses. The point goes stale once the widget
    // moves.
    fCPoint CentreOf(CWidget* widget)
    {
        fCPoint p(widget->Width() / 2, widget->Height() / 2);
        widget->LocalToRoot(p);
        return p;
    }
    // Gives null if the ID is missing or belongs to another kind of widget.
    CImWidget* Picture(CVL2TraceControls& pane)
    {
        return dynamic_cast<CImWidget*>(pane.GetRootWidget()->FindWidgetByID(kTracePictureID));
    }

    // Members are built from top to bottom and destroyed in reverse, so the app exists before the
    // canvas and interface register as targets and outlasts them.
    MenuApp app;
    FakeClock clock;
    SideHost host;
    FakeCanvas canvas;
    FakeInterface interface;
};

// ---- the tracing controls -------------------------------------------------------------

TEST_F(TracingPanesTest, ScaleFactorAndScaleDragValues)
{
    // The middle of the stored range is factor 1 and its upper end factor 4, while the lower end,
    // 0.001, comes out just above one half.
    EXPECT_FLOAT_EQ(CVL2TraceControls::ScaleFactor(0.5f), 1.0f);
    EXPECT_FLOAT_EQ(CVL2TraceControls::ScaleFactor(1.0f), 4.0f);
    const float smallest = CVL2TraceControls::ScaleFactor(0.001f);
    EXPECT_GT(smallest, 0.5f);
    EXPECT_LT(smallest, 0.5001f);
    // Both branches meet at w = 0.25.
    EXPECT_NEAR(CVL2TraceControls::ScaleFactor(0.49999f), CVL2TraceControls::ScaleFactor(0.5f), 1e-4f);
    // A thousand pixels of drag are worth 1.0, so 100 pixels take 0.5 to 0.6. Results are held to
    // 0.001 up to 1: 0.5 plus 1.0 gives 1, and 0.002 less 0.005 would be negative and gives 0.001.
    struct Case
    {
        float start;
        int32_t dx;
        float value;
    };
    for (const Case& c : {Case{0.5f, 1000, 1.0f}, Case{0.5f, -1000, 0.001f}, Case{0.5f, 100, 0.6f},
                          Case{0.5f, 0, 0.5f}, Case{0.002f, -5, 0.001f}})
        EXPECT_NEAR(CVL2TraceControls::ScaleDragValue(c.start, c.dx), c.value, 1e-6f)
            << c.start << " " << c.dx;
}

TEST_F(TracingPanesTest, FitAndFillOfAWideImage)
{
    // 256 x 96 is twice as wide as the 128 x 96 preview's proportion.
    EXPECT_EQ(CVL2TraceControls::ProportionalRect(128, 96, 256, 96, kTracingFit), fCRect(0, 24, 128, 72));
    // Filling takes the full height, so the width is 256 and 128 columns hang over, 64 on each
    // side; hence the negative left edge.
    EXPECT_EQ(CVL2TraceControls::ProportionalRect(128, 96, 256, 96, kTracingFill), fCRect(-64, 0, 192, 96));
    // A tall image fits by its height.
    EXPECT_EQ(CVL2TraceControls::ProportionalRect(128, 96, 50, 100, kTracingFit), fCRect(40, 0, 88, 96));
    // A source without width has no proportion to keep; the answer is an empty rectangle instead
    // of a division by zero.
    EXPECT_EQ(CVL2TraceControls::ProportionalRect(128, 96, 0, 100, kTracingFit), fCRect(0, 0, 0, 0));
}

TEST_F(TracingPanesTest, TiledPlacementMatchesAWrappedBilinearReference)
{
    CImage* image = Pattern(5, 3);
    CImage picture(17, 11);
    // At this factor a tile of 5 x 3 covers 8.5 x 5.1 output pixels, so the 17 x 11 picture
    // crosses tile seams in both directions.
    const float f = 1.7f;
    // Fractional on both axes and of different sign, so the sampling starts inside a tile on x and
    // before the first tile on y: row 0 samples v = -2.5 / 1.7, about -1.47.
    const fCRPoint origin(-3.25f, 2.5f);
    ASSERT_EQ(CVL2TraceControls::RenderTiled(&picture, image, f, origin), kNoErr);
    int32_t worst = 0;
    {
        // Both navigators end with this block, before the image is deleted below.
        CImNav src(image), out(&picture);
        for (int32_t y = 0; y < 11; ++y) {
            for (int32_t x = 0; x < 17; ++x) {
                // The reference: the same sample in doubles, wrapped by floor.
                const double u = (x - origin.x) / f, v = (y - origin.y) / f;
                // Floor keeps the result from 0 up to n for negative input as well: -1.47 with n =
                // 3 becomes 1.53. Truncation would leave it negative and the row index would fall
                // outside the image.
                const auto wrap = [](double a, int32_t n) { return a - std::floor(a / n) * n; };
                const double wu = wrap(u, 5), wv = wrap(v, 3);
                const int32_t ix = int32_t(wu), iy = int32_t(wv);
                // The fractions become weights from 0 to 255, cut off rather than rounded.
                const uint32_t fx = uint32_t((wu - ix) * 256.0), fy = uint32_t((wv - iy) * 256.0);
                // The right and lower neighbours wrap too, so the last column blends into the
                // first and the last row into the top one, which is what makes the seams smooth.
                const CPixel expected =
                    BilinearPixelAlpha(src.Row(iy)[ix], src.Row(iy)[(ix + 1) % 5], src.Row((iy + 1) % 3)[ix],
                                       src.Row((iy + 1) % 3)[(ix + 1) % 5], fx, fy);
                const uint32_t a = expected, b = out.Row(y)[x];
                // Compares the four channels one by one; a difference of the whole 32-bit values
                // would let a small change in a high channel look huge.
                for (int32_t shift = 0; shift < 32; shift += 8)
                    worst = std::max(worst,
                                     std::abs(int32_t((a >> shift) & 0xFF) - int32_t((b >> shift) & 0xFF)));
            }
        }
    }
    // 16.16 steps against doubles: at most a step of the 8-bit weight apart.
    EXPECT_LE(worst, 3);
    // This image was not given to the canvas, so TearDown does not know of it.
    delete image;
}

TEST_F(TracingPanesTest, WithoutImageThePictureHidesTheButtonsFollowAndAClickOpensTheDialog)
{
    CountingDialogs dialogs;
    CVL2TraceControls pane;
    ASSERT_EQ(pane.CreateRootWidget(nullptr, nullptr), kNoErr);
    // Set before Show, so that the pane starts in a placement where moving and scaling are
    // possible.
    canvas.placement = kTracingFree;
    ASSERT_EQ(pane.Show(0, 1, 0, nullptr), kNoErr);
    EXPECT_EQ(interface.showPanes, std::vector<int32_t>{0});
    EXPECT_FALSE(Picture(pane)->IsVisible());
    CVL2Control* move = pane.FindControl(kTraceMoveButtonID);
    CVL2Control* scale = pane.FindControl(kTraceScaleButtonID);
    ASSERT_TRUE(move && scale);
    EXPECT_TRUE(move->IsEnabled());
    EXPECT_EQ(pane.GetDragMode(), 1);
    // The placement changes to stretch: the buttons follow, still without a picture.
    int32_t stretch = kTracingStretch;
    // The fake canvas stores a command without telling anyone. The test therefore changes the
    // stored value first and then hands the pane the same message, so that whatever the pane asks
    // back agrees with it.
    canvas.HandleMessage(kMsgTracingPlacement, nullptr, MessageArg(&stretch), 1);
    pane.ProcessMessage(kMsgTracingPlacement, &canvas, MessageArg(&stretch), 1);
    EXPECT_FALSE(move->IsEnabled());
    EXPECT_FALSE(scale->IsEnabled());
    EXPECT_FALSE(Picture(pane)->IsVisible());

    // A click on the empty preview opens the open dialog.
    CWidget* preview = pane.GetRootWidget()->FindWidgetByID(kTracePreviewID);
    // The press is followed to its end inside the call below, so the pointer and the hold have to
    // be scripted beforehand.
    host.input.pointer = CentreOf(preview);
    host.input.heldTicks = 1;
    CWidget* out = nullptr;
    fCPoint local;
    CVL2TraceControls::OnPreviewDown(&pane, preview, out, local);
    EXPECT_EQ(dialogs.opened, 1);
    // With an image the click does nothing.
    canvas.image = Pattern(4, 4);
    // Scripted afresh for the second press; an unchanged counter then shows that the image, not a
    // missing press, kept the dialog shut.
    host.input.heldTicks = 1;
    CVL2TraceControls::OnPreviewDown(&pane, preview, out, local);
    EXPECT_EQ(dialogs.opened, 1);
}

TEST_F(TracingPanesTest, PlacementsSizeThePicture)
{
    canvas.image = Pattern(256, 96);
    // Ten times the preview's width of 128, which the free placement check at the end relies on.
    canvas.project.width = 1280;
    CVL2TraceControls pane;
    ASSERT_EQ(pane.CreateRootWidget(nullptr, nullptr), kNoErr);
    ASSERT_EQ(pane.Show(0, 1, 0, nullptr), kNoErr);
    CImWidget* picture = Picture(pane);
    struct Case
    {
        int32_t mode;
        fCRect rect;
    };
    // Stretch, fit and fill are expressed by the widget's rectangle. Free and tiled keep the full
    // preview rectangle, so their placement shows in the pixels instead.
    for (const Case& c :
         {Case{kTracingStretch, fCRect(0, 0, 128, 96)}, Case{kTracingFit, fCRect(0, 24, 128, 72)},
          Case{kTracingFill, fCRect(-64, 0, 192, 96)}, Case{kTracingFree, fCRect(0, 0, 128, 96)},
          Case{kTracingTiled, fCRect(0, 0, 128, 96)}}) {
        canvas.placement = c.mode;
        // The placement was written straight into the fake and no message went out, so the pane
        // has to be told to read it again.
        ASSERT_EQ(pane.RefreshPreview(0), kNoErr);
        EXPECT_TRUE(picture->IsVisible());
        EXPECT_EQ(picture->GetRect(), c.rect) << c.mode;
    }
    // Free at scale 1 on a canvas ten times the preview: the image is a tenth, centred.
    canvas.placement = kTracingFree;
    ASSERT_EQ(pane.RefreshPreview(0), kNoErr);
    CImNav nav(picture->Image());
    // The stored scale 0.5 is factor 1, so a tenth of 256 x 96 is about 26 x 10 pixels around (64,
    // 48). Column 2 lies well outside and must be transparent; column 64 is in the middle and must
    // be opaque.
    EXPECT_EQ(nav.Row(48)[2] >> 24, 0u);
    EXPECT_EQ(nav.Row(48)[64] >> 24, 0xFFu);
}

TEST_F(TracingPanesTest, ResetItemAndPlacementItems)
{
    CVL2TraceControls pane;
    ASSERT_EQ(pane.CreateRootWidget(nullptr, nullptr), kNoErr);
    CVL2PopupMenu menu;
    // The ID given with the title tells DoMenuCommand which menu the chosen item came from.
    menu.SetTitle(fCString(u"PlacementMenu"), kTracePlacementMenuID);
    canvas.scale = 0.9f;
    canvas.offset = fCPoint(30, -7);
    // Item IDs of this size exceed int32_t and wrap to negative numbers, 3000000155 to
    // -1294967141. A negative ID is thus a valid choice, and a dismissed menu has to be recognised
    // by -1 itself, not by its sign.
    EXPECT_EQ(pane.DoMenuCommand(&menu, int32_t(3000000155)), kErrHandled);
    EXPECT_FLOAT_EQ(canvas.scale, 0.5f);
    EXPECT_EQ(canvas.offset, fCPoint(0, 0));
    EXPECT_EQ(pane.DoMenuCommand(&menu, int32_t(3000000154)), kErrHandled);
    EXPECT_EQ(canvas.placement, kTracingTiled);
    // A dismissed menu does nothing.
    canvas.performed.clear();
    // The log was emptied first because the commands above are in it; both a missing menu and a
    // menu with -1 must add nothing.
    EXPECT_EQ(pane.DoMenuCommand(nullptr, -1), kNoErr);
    EXPECT_EQ(pane.DoMenuCommand(&menu, -1), kNoErr);
    EXPECT_TRUE(canvas.performed.empty());
    // The tracing menu's colour item inverts the flag.
    CVL2PopupMenu tracing;
    tracing.SetTitle(fCString(u"TracingMenu"), kTraceMenuID);
    EXPECT_EQ(pane.DoMenuCommand(&tracing, int32_t(3000000148)), kErrHandled);
    EXPECT_EQ(canvas.pickColour, 0);
    EXPECT_EQ(pane.DoMenuCommand(&tracing, int32_t(3000000147)), kErrHandled);
    // The item sends the plain number 2 as its argument, not a pointer to a value.
    EXPECT_EQ(canvas.shownArgs, std::vector<int64_t>{2});
}

TEST_F(TracingPanesTest, ResetIsDisabledInTheFirstThreePlacements)
{
    CVL2PopupManager popups;
    ASSERT_EQ(popups.CreateWidget(&host.backdrop), kNoErr);
    // The host outlives this local manager, so the pointer is taken back at the end of the test.
    host.popups = &popups;
    CVL2TraceControls pane;
    ASSERT_EQ(pane.CreateRootWidget(nullptr, nullptr), kNoErr);
    ASSERT_EQ(pane.Show(0, 1, 0, nullptr), kNoErr);
    for (int32_t mode = 0; mode <= 4; ++mode) {
        canvas.placement = mode;
        ASSERT_EQ(pane.ShowPlacementMenu(), kNoErr);
        CVL2PopupMenu* level = popups.GetOpenLevel(0);
        ASSERT_NE(level, nullptr);
        bool resetEnabled = false;
        // Looks the reset item up by its ID, not its position. If it were missing, the flag would
        // stay false and modes 3 and 4 would fail.
        for (int32_t i = 0; i < level->GetItemCount(); ++i)
            if (CVL2PopupMenu::EntryID(level->GetItem(i)) == int32_t(3000000155))
                resetEnabled = level->IsItemEnabled(level->GetItem(i)) != 0;
        EXPECT_EQ(resetEnabled, mode >= 3) << mode;
        // Ends the menu without a choice, so the next pass opens a new one whose states are built
        // for its own mode.
        popups.Finish(nullptr, -1);
    }
    host.popups = nullptr;
}

TEST_F(TracingPanesTest, EveryWayOfClosingReopensThePanes)
{
    CVL2TraceControls pane;
    ASSERT_EQ(pane.CreateRootWidget(nullptr, nullptr), kNoErr);
    CWidget* root = pane.GetRootWidget();
    // 13 is Return and 27 is Escape. The expected pair is the 0 sent by Show followed by the 1
    // sent on closing.
    for (int32_t key : {13, 27}) {
        interface.showPanes.clear();
        ASSERT_EQ(pane.Show(0, 1, 0, nullptr), kNoErr);
        CWidget* out = nullptr;
        CVL2TraceControls::OnRootKeyDown(&pane, root, out, key);
        EXPECT_FALSE(pane.IsVisible());
        EXPECT_EQ(interface.showPanes, (std::vector<int32_t>{0, 1})) << key;
    }
    // Other keys pass.
    ASSERT_EQ(pane.Show(0, 1, 0, nullptr), kNoErr);
    CWidget* out = nullptr;
    CVL2TraceControls::OnRootKeyDown(&pane, root, out, 'a');
    EXPECT_TRUE(pane.IsVisible());
    // The out pointer stays null, so the key is not claimed by the pane.
    EXPECT_EQ(out, nullptr);
    // The close band: released over it, closed with sound 0.
    interface.showPanes.clear();
    CWidget* close = root->FindWidgetByID(kTraceCloseID);
    host.input.pointer = CentreOf(close);
    host.input.heldTicks = 1;
    fCPoint local;
    CVL2TraceControls::OnCloseDown(&pane, close, out, local);
    EXPECT_FALSE(pane.IsVisible());
    // The list was cleared after the pane had been shown, so just the 1 of the closing remains.
    EXPECT_EQ(interface.showPanes, std::vector<int32_t>{1});
    // The sounds are not cleared during the test, so this single entry also shows that closing by
    // key made none.
    EXPECT_EQ(interface.sounds, std::vector<int32_t>{0});
}

TEST_F(TracingPanesTest, DialReportsAtTheEndOnlyAndDrivesTheCanvas)
{
    CVL2TraceControls pane;
    ASSERT_EQ(pane.CreateRootWidget(nullptr, nullptr), kNoErr);
    auto* dial = dynamic_cast<CVL2RadialControl*>(pane.FindControl(kTraceDialID));
    ASSERT_NE(dial, nullptr);
    EXPECT_EQ(dial->GetLive(), 0);
    float value = 0.75f;
    // Plays the dial's part: the pane gets the change with the dial as sender and must pass the
    // value on to the canvas as the opacity.
    pane.ProcessMessage(kMsgValueChanged, dial, MessageArg(&value), 1);
    EXPECT_FLOAT_EQ(canvas.opacity, 0.75f);
    // Shown, the dial takes the canvas's value.
    canvas.opacity = 0.25f;
    ASSERT_EQ(pane.Show(0, 1, 0, nullptr), kNoErr);
    // An impossible opacity to start from, so a query that goes unanswered fails the comparison.
    float shown = -1.0f;
    dial->ProcessMessage(kMsgControlValue, &pane, MessageArg(&shown), 0);
    EXPECT_FLOAT_EQ(shown, 0.25f);
}

TEST_F(TracingPanesTest, ScaleDragStopsAtItsEnds)
{
    CVL2TraceControls pane;
    ASSERT_EQ(pane.CreateRootWidget(nullptr, nullptr), kNoErr);
    for (int32_t dx : {1000, -1000}) {
        // The drag starts from the canvas's value, so the end reached in the previous pass has to
        // be undone.
        canvas.scale = 0.5f;
        host.input.pointer = fCPoint(400, 300);
        host.input.heldTicks = 3;
        // Each tick moves by 500 pixels, worth 0.5, so the first one already reaches an end and
        // the later ones push beyond it.
        host.input.onTick = [&] { host.input.pointer.x += dx / 2; };
        EXPECT_EQ(pane.ScaleDrag(), kNoErr);
        EXPECT_FLOAT_EQ(canvas.scale, dx > 0 ? 1.0f : 0.001f);
    }
    // The callback refers to variables of the loop that no longer exist, while the host lives on.
    host.input.onTick = nullptr;
}

TEST_F(TracingPanesTest, CanvasCursorAndPressOutsideFollowTheDragMode)
{
    CVL2TraceControls pane;
    ASSERT_EQ(pane.CreateRootWidget(nullptr, nullptr), kNoErr);
    // Stands for a widget outside the pane, since the cursor answer depends on who asks.
    auto* view = new CWidget;
    view->SetID(5);
    ASSERT_EQ(host.backdrop.AddChild(view, 0), kNoErr);
    canvas.placement = kTracingFree;
    ASSERT_EQ(pane.Show(0, 1, 0, nullptr), kNoErr);
    // The answer starts at -1, so getting -1 back means that the pane left the query alone.
    const auto cursor = [&](void* sender) {
        int32_t answer = -1;
        pane.ProcessMessage(kMsgCursorQuery, sender, MessageArg(&answer), 0);
        return answer;
    };
    EXPECT_EQ(cursor(view), 36);
    EXPECT_EQ(cursor(pane.GetRootWidget()), -1);
    // A press outside the pane moves the image by the pointer's way.
    host.input.pointer = fCPoint(500, 400);
    host.input.heldTicks = 2;
    // Sets a fixed position instead of adding to it, so the distance is (30, -20) however many
    // ticks run.
    host.input.onTick = [&] { host.input.pointer = fCPoint(530, 380); };
    // The result 1 marks the press as used; in the fitted placement below it is 0.
    EXPECT_EQ(
        CVL2TraceControls::OnRootMessage(&pane, pane.GetRootWidget(), kMsgModalLButtonOutside, nullptr, 0),
        1);
    EXPECT_EQ(canvas.offset, fCPoint(30, -20));
    // Scaling: the other cursor; a press outside scales.
    pane.SetDragMode(2);
    EXPECT_EQ(cursor(view), 38);
    host.input.pointer = fCPoint(500, 400);
    host.input.heldTicks = 2;
    host.input.onTick = [&] { host.input.pointer = fCPoint(600, 400); };
    CVL2TraceControls::OnRootMessage(&pane, pane.GetRootWidget(), kMsgModalLButtonOutside, nullptr, 0);
    // 100 pixels to the right of the stored 0.5 add 0.1.
    EXPECT_NEAR(canvas.scale, 0.6f, 1e-6f);
    host.input.onTick = nullptr;
    // Fitted, the canvas keeps its own cursor and a press outside does nothing.
    canvas.placement = kTracingFit;
    // No message told the pane of the new placement, so this holds only if it asks the canvas at
    // the time of the query.
    EXPECT_EQ(cursor(view), -1);
    EXPECT_EQ(
        CVL2TraceControls::OnRootMessage(&pane, pane.GetRootWidget(), kMsgModalLButtonOutside, nullptr, 0),
        0);
}

// ---- the tool box --------------------------------------------------------------------

TEST_F(TracingPanesTest, LiftFollowsTheBiasCurve)
{
    EXPECT_FLOAT_EQ(EaseTime(kEaseBias, 0.75f, 0.5f), 0.75f);
    // The caller owns the animator and deletes it at the end.
    CTimeStep* lift = CVL3Toolbox::MakeLiftAnimator(20.0f);
    ASSERT_NE(lift, nullptr);
    CVL2Control::Retarget(lift, 10.0f);
    clock.AdvanceMs(50);
    // Halfway linearly (5 of 10 pixels): three quarters of the way.
    EXPECT_FLOAT_EQ(lift->Evaluate(), 20.0f - 10.0f * 0.75f);
    // 110 ms in total is past the 100 ms that 10 pixels take, and the value must rest on the
    // target without overshooting.
    clock.AdvanceMs(60);
    EXPECT_FLOAT_EQ(lift->Evaluate(), 10.0f);
    delete lift;
}

TEST_F(TracingPanesTest, ToolboxLayoutHighlightAndClicks)
{
    CVL3Toolbox box;
    ASSERT_EQ(box.CreateRootWidget(nullptr, nullptr), kNoErr);
    CWidget* root = box.GetRootWidget();
    EXPECT_EQ(box.GetControlCount(), 5);
    // Beside the tool picker; groups at least 60 wide.
    EXPECT_EQ(root->GetRect().left, 100);
    for (int32_t id : {int32_t(kToolboxStencilGroupID), int32_t(kToolboxTracingGroupID)})
        EXPECT_GE(root->FindWidgetByID(id)->Width(), 60);
    // A width of 70 becomes 80, ten more; 12 would become 22 and is raised to the minimum of 60.
    EXPECT_EQ(CVL3Toolbox::GroupWidth(12), 60);
    EXPECT_EQ(CVL3Toolbox::GroupWidth(70), 80);

    struct Case
    {
        int32_t tool;
        int32_t button;
    };
    // The last tool belongs to none of the buttons, so it must also clear the highlight left by
    // the one before.
    for (const Case& c : {Case{4910, kToolboxMoveButtonID}, Case{4912, kToolboxZoomButtonID},
                          Case{4911, kToolboxRotateButtonID}, Case{4900, -1}}) {
        box.ProcessMessage(kMsgSelectTool, nullptr, c.tool, 1);
        for (int32_t i = 0; i < box.GetControlCount(); ++i) {
            CVL2Control* control = box.GetControl(i);
            // Compares two truths, so it fails both when the right button is dark and when a wrong
            // one is still lit.
            EXPECT_EQ(control->GetHighlightState() == 1, control->GetID() == c.button) << c.tool;
        }
    }
    // The tool buttons select their tools.
    for (int32_t i = 0; i < 3; ++i)
        box.OnControlClicked(box.GetControl(i));
    EXPECT_EQ(canvas.tools, (std::vector<int32_t>{4910, 4912, 4911}));
}

TEST_F(TracingPanesTest, TracingMenuStatesAndCommands)
{
    fCArray<int32_t> disabled, checked;
    // With the first argument 0 these five items are disabled; the same call with 1 disables none
    // and ticks the two flag items.
    CVL3Toolbox::TracingMenuStates(0, 1, 1, disabled, checked);
    ASSERT_EQ(disabled.count, 5);
    const int32_t expected[] = {int32_t(3000000146), int32_t(3000000147), int32_t(3000000148),
                                int32_t(3000000261), int32_t(3000000263)};
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(disabled[i], expected[i]);
    fCArray<int32_t> none, both;
    CVL3Toolbox::TracingMenuStates(1, 1, 1, none, both);
    EXPECT_EQ(none.count, 0);
    ASSERT_EQ(both.count, 2);
    EXPECT_EQ(both[0], int32_t(3000000148));
    EXPECT_EQ(both[1], int32_t(3000000147));

    CVL3Toolbox box;
    ASSERT_EQ(box.CreateRootWidget(nullptr, nullptr), kNoErr);
    EXPECT_EQ(box.DoMenuCommand(nullptr, int32_t(3000000146)), kNoErr);
    CVL2PopupMenu other;
    other.SetTitle(fCString(u"Other"), 8040);
    canvas.performed.clear();
    // An item from a menu with a foreign ID is reported as handled, yet no command may reach the
    // canvas.
    EXPECT_EQ(box.DoMenuCommand(&other, int32_t(3000000146)), kErrHandled);
    EXPECT_TRUE(canvas.performed.empty());
    CVL2PopupMenu menu;
    menu.SetTitle(fCString(u"ToolboxTracingMenu"), kToolboxTracingMenuID);
    EXPECT_EQ(box.DoMenuCommand(&menu, int32_t(3000000148)), kErrHandled);
    EXPECT_EQ(canvas.pickColour, 0);
    EXPECT_EQ(box.DoMenuCommand(&menu, int32_t(3000000147)), kErrHandled);
    EXPECT_EQ(canvas.shownArgs, std::vector<int64_t>{2});
}

TEST_F(TracingPanesTest, ToolboxPlacementBetweenTheSidePanes)
{
    struct Case
    {
        int32_t centre, previous, window, pane, left, right, x;
    };
    // Same fraction; the right bound; the left bound; bounds crossed: the left wins.
    for (const Case& c : {Case{400, 800, 1000, 200, 100, 600, 400}, Case{700, 800, 1000, 200, 100, 500, 500},
                          Case{100, 800, 1000, 200, 150, 600, 150}, Case{400, 800, 300, 200, 100, 0, 100}})
        EXPECT_EQ(CVL3Toolbox::PlaceBetween(c.centre, c.previous, c.window, c.pane, c.left, c.right), c.x);

    CVL3Toolbox box;
    ASSERT_EQ(box.CreateRootWidget(nullptr, nullptr), kNoErr);
    CWidget* root = box.GetRootWidget();
    const int32_t before = root->GetRect().left;
    // A former width of 0 leaves the pane where it is.
    EXPECT_EQ(box.SetPosition(fCPoint(0, 600), 0), kNoErr);
    EXPECT_EQ(root->GetRect().left, before);
    // A window too narrow for both bounds: the tool picker's width.
    host.backdrop.SetSize(250, 600, 0);
    EXPECT_EQ(box.SetPosition(fCPoint(800, 600), 0), kNoErr);
    EXPECT_EQ(root->GetRect().left, 100);
}

TEST_F(TracingPanesTest, HandleClickTogglesAndDragStopsAtTheBounds)
{
    CVL3Toolbox box;
    ASSERT_EQ(box.CreateRootWidget(nullptr, nullptr), kNoErr);
    CWidget* root = box.GetRootWidget();
    CWidget* handle = box.GetHandleWidget();
    ASSERT_NE(handle, nullptr);
    const fCPoint centre = CentreOf(handle);
    const int32_t top = root->GetRect().top;
    CWidget* out = nullptr;
    fCPoint local;
    // Within 4 pixels: a click.
    host.input.pointer = centre;
    host.input.heldTicks = 2;
    // The way is 4 across and 3 down, the largest horizontal move still taken as a click, and a
    // click switches the slide state to 1.
    host.input.onTick = [&] { host.input.pointer = fCPoint(centre.x + 4, centre.y + 3); };
    CVL3Toolbox::TrackHandlePress(&box, handle, out, local);
    EXPECT_EQ(box.GetSlideState(), 1);
    // Slid back before the drags, so that a state of 0 after them shows that dragging does not
    // toggle.
    box.SetSlideState(0, 0);

    // Dragged far left and far right: held 15 pixels beyond the side panes.
    for (int32_t dx : {-2000, 2000}) {
        // The point is the handle's place before any drag and is not taken anew for the second
        // pass; 2000 pixels lead far past either bound, so the small difference does not matter.
        host.input.pointer = centre;
        host.input.heldTicks = 4;
        int32_t step = 0;
        // The first step of 10 pixels leaves the click range and starts the drag, and the next
        // ones jump the full way. The pointer also sinks 20 pixels a step, which must not change
        // the pane's top.
        host.input.onTick = [&] {
            ++step;
            host.input.pointer =
                fCPoint(centre.x + (step == 1 ? (dx > 0 ? 10 : -10) : dx), centre.y + 20 * step);
        };
        CVL3Toolbox::TrackHandlePress(&box, handle, out, local);
        EXPECT_EQ(box.GetSlideState(), 0);
        EXPECT_EQ(root->GetRect().top, top);
        // On the left 100 - 15 = 85. On the right the window's 800 less the pane's 200 leaves 600
        // for the right edge, and 15 more are allowed.
        EXPECT_EQ(root->GetRect().left, dx < 0 ? 100 - 15 : 800 - 200 - root->Width() + 15);
    }
    host.input.onTick = nullptr;
}

} // namespace
