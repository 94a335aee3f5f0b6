/*
 * Tests the widget that draws transitions between captured pictures of other widgets. The fixture
 * puts a plain coloured pane and the transition widget under one root; a test captures the pane
 * into index 0 or 1, sets a transition procedure, then calls SetProgress, which draws the frame.
 * Results are read from the work image, the last drawn rectangle and the noise map. The noise maps
 * take their seeds from the global gTransitionRandomState, so it is reset before each test and
 * expected values hold in whatever order the tests run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Fennik/Compositing/WidgetMixHooks.h"
#include "Fennik/Core/CWorkerPool.h"
#include "Fennik/Core/fStaticObjects.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Widgets/CCoWidget.h"
#include "Fennik/Widgets/CTransitionWidget.h"
#include "Fennik/Widgets/WidgetImagePixels.h"
#include "tests/Fennik/Widgets/GeneratedWidgetTestSupport.h"
#include "tests/Fennik/Widgets/WidgetTestSupport.h"

namespace {

// The pane covers columns 10 to 49 and rows 20 to 49 of the root. The transition widget starts at
// the root's origin, so until a test moves it, root coordinates and work image coordinates are the
// same.
class CTransitionWidgetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Without this reset the seeds would carry on from an earlier test, and the exact seed
        // values expected below would not match.
        gTransitionRandomState = CRandomState();
        root = MakeRoot(120, 80);
        pane = MakeColourWidget(0xFFC03020, 40, 30);
        AddAt(root, pane, {10, 20, 50, 50});
        transition = new CTransitionWidget;
        AddAt(root, transition, {0, 0, 100, 80});
    }
    // Runs before the fixture's members are destroyed, so the widgets go while app still exists.
    void TearDown() override { delete root; }

    // Reads one pixel of the work image, in the transition widget's own coordinates.
    uint32_t Work(int32_t x, int32_t y) { return PixelAt(transition->Image(), x, y); }

    WidgetTestApp app;
    CBackdrop* root = nullptr;
    CCoWidget* pane = nullptr;
    CTransitionWidget* transition = nullptr;
};

// Stands in for a widget whose drawing fails: it leaves the image untouched and returns an error
// that the capture has to pass on.
error FailingRender(void*, CWidget*, const fCRect&, CImage*, int32_t)
{
    return kErrDamagedObject;
}

// The dissolve's map entry at 16.16 position (x, y), written from the formulas.
uint32_t ReferenceNoise(uint32_t seed, uint32_t x, uint32_t y)
{
    // Hashes the lattice point (i, j) to a 16-bit value. The arithmetic is unsigned, so it wraps
    // modulo 2^32, and that wrapping is part of the formula.
    auto lattice = [seed](uint32_t i, uint32_t j) {
        const uint32_t g = ((seed + i * 0x343FDu) * 0xD5B132B9u + 0x41C618B1u) * (i + 0x9E3779B9u);
        const uint32_t h = g ^ (g * (j + 0x9E3779B9u) * (j * 0x343FDu + 0x9E3779B9u));
        return (h ^ (h >> 16)) & 0xFFFFu;
    };
    // Smoothstep, 3f² - 2f³, on a 16-bit fraction; 196608 is 3 × 65536. For f = 32768 the square
    // gives 16384, times 131072 and shifted by 16 gives 32768, so the half stays the half. The
    // 64-bit parameter keeps the products from overflowing.
    auto smooth = [](uint64_t f) { return uint32_t((((f * f) >> 16) * (196608 - 2 * f)) >> 16); };
    // Rounds down for falling slopes too: with b - a = -1 and s = 32768 the step is -0.5 and
    // becomes -1, where integer division would give 0. The products stay below 2^32, so the double
    // holds them exactly.
    auto lerp = [](int64_t a, int64_t b, int64_t s) {
        return uint32_t(a + int64_t(std::floor(double(s * (b - a)) / 65536.0))) & 0xFFFFu;
    };
    uint32_t o[3];
    // Each octave doubles the cell size: the shift by 16 + k picks the cell and the shift by k its
    // fraction. Interpolation goes along y first, then x; as each step rounds down, swapping them
    // could change the low bit.
    for (int k = 0; k < 3; ++k) {
        const uint32_t i = x >> (16 + k), j = y >> (16 + k);
        const uint32_t sx = smooth((x >> k) & 0xFFFF), sy = smooth((y >> k) & 0xFFFF);
        o[k] = lerp(lerp(lattice(i, j), lattice(i, j + 1), sy),
                    lerp(lattice(i + 1, j), lattice(i + 1, j + 1), sy), sx);
    }
    // The coarsest octave weighs most. The largest result is (7 × 65535 × 17) >> 7 = 60927, so an
    // entry fits in 16 bits.
    return ((4 * o[2] + 2 * o[1] + o[0]) * 17) >> 7;
}

} // namespace

TEST_F(CTransitionWidgetTest, Defaults)
{
    EXPECT_EQ(transition->TypeID(), FourCC("xnwg"));
    // -1 lies outside the 0 to 1 range of real progress, so it can't be mistaken for a drawn
    // frame.
    EXPECT_EQ(transition->GetProgress(), -1.0f);
    EXPECT_EQ(transition->GetWipeAngle(), 0.25f);
    EXPECT_EQ(transition->GetWipeEdgeWidth(), 0.04f);
    EXPECT_TRUE(transition->GetLastDrawnRect().IsEmpty());
    EXPECT_EQ(transition->FillImageWithColour(), kNoErr);
}

// The seed pair steps by (S1 & 0xFFFF) × 36969 + (S1 >> 16) + 0x343FD and
// (S2 & 0xFFFF) × 18000 + (S2 >> 16) + 0x9E3779B9 from (0, 0); each noise map takes two.
TEST_F(CTransitionWidgetTest, NoiseMapsAdvanceTheSeedPairTwice)
{
    ASSERT_EQ(transition->CaptureWidget(pane, 0), kNoErr);
    transition->SetTransitionProc(&CTransitionWidget::TransitionDissolve, nullptr);
    // The first step gives mX = 0x343FD. The second gives 0x43FD × 36969 + 3 + 0x343FD =
    // 0x265D76C5, the value expected next.
    ASSERT_EQ(transition->SetProgress(0.5f, 0), kNoErr);
    EXPECT_EQ(gTransitionRandomState.mX, 0x265D76C5u);
    EXPECT_EQ(gTransitionRandomState.mY, 0xBFA6B7C0u);
    // The same size keeps the map and the seeds; a new size makes a new map.
    ASSERT_EQ(transition->SetProgress(0.6f, 0), kNoErr);
    EXPECT_EQ(gTransitionRandomState.mX, 0x265D76C5u);
    transition->SetSize(90, 70, 0);
    // The progress is the same as before, yet the frame is drawn again: the new size needs a new
    // map, which takes the third and fourth steps.
    ASSERT_EQ(transition->SetProgress(0.6f, 0), kNoErr);
    EXPECT_EQ(gTransitionRandomState.mX, 0x880C5FFEu);
    EXPECT_EQ(gTransitionRandomState.mY, 0xA87BF219u);
    // Its third step was (0x4302F127, 0xD0B0255F).
    CRandomState check;
    check.Step();
    check.Step();
    check.Step();
    EXPECT_EQ(check.mX, 0x4302F127u);
    EXPECT_EQ(check.mY, 0xD0B0255Fu);
}

// The entries at even rows and columns from the seeds of the two steps; the others
// floors of means of their neighbours.
TEST_F(CTransitionWidgetTest, DissolveNoiseMapFollowsTheFormulas)
{
    // With odd sizes the last column, 40, and the last row, 22, are even, so they come straight
    // from the formula and each odd entry has a neighbour on both sides.
    transition->SetSize(41, 23, 0);
    ASSERT_EQ(transition->CaptureWidget(pane, 0), kNoErr);
    transition->SetTransitionProc(&CTransitionWidget::TransitionDissolve, nullptr);
    ASSERT_EQ(transition->SetProgress(0.5f, 0), kNoErr);
    CRandomState steps;
    // The declarators are evaluated from left to right, so r1 is the first step and offsets x, and
    // r2 is the second and offsets y. The hash seed is mX as it stands after both steps.
    const uint32_t r1 = steps.Step(), r2 = steps.Step();
    CImNav16 map(transition->GetNoiseMap(), nullptr);
    ASSERT_EQ(map.mWidth, 41);
    ASSERT_EQ(map.mHeight, 23);
    auto n = [&](int32_t x, int32_t y) { return uint32_t(map.Row(y)[x]); };
    for (int32_t y = 0; y < 23; y += 2)
        for (int32_t x = 0; x < 41; x += 2)
            ASSERT_EQ(n(x, y),
                      ReferenceNoise(steps.mX, (r1 + uint32_t(x)) * 3096u, (r2 + uint32_t(y)) * 3096u))
                << x << "," << y;
    EXPECT_EQ(n(1, 0), (n(0, 0) + n(2, 0)) / 2);
    EXPECT_EQ(n(4, 1), (n(4, 0) + n(4, 2)) / 2);
    EXPECT_EQ(n(3, 2), (n(2, 2) + n(4, 2)) / 2);
    // An odd row averages the rows above and below after these were filled along x. The order
    // shows in the rounding: corners 0, 1 above and 1, 2 below give 0 and 1, then 0, while the
    // mean of all four would be 1.
    EXPECT_EQ(n(3, 1), (n(3, 0) + n(3, 2)) / 2);
    EXPECT_EQ(n(40, 1), (n(40, 0) + n(40, 2)) / 2);
}

TEST_F(CTransitionWidgetTest, CaptureTakesTheDrawnPictureAndItsOffset)
{
    transition->SetPosition(4, 6, 0);
    ASSERT_EQ(transition->CaptureWidget(pane, 0), kNoErr);
    CImage* picture = transition->GetCapturedImage(0);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->GetWidth(), 40);
    EXPECT_EQ(picture->GetHeight(), 30);
    // The offset is relative to the transition widget: 10 - 4 = 6 and 20 - 6 = 14.
    EXPECT_EQ(transition->GetCapturedOffset(0), fCPoint(6, 14));
    EXPECT_EQ(PixelAt(picture, 0, 0), 0xFFC03020u);
    EXPECT_EQ(PixelAt(picture, 39, 29), 0xFFC03020u);
    EXPECT_EQ(picture->GetOrigin(), fCPoint(0, 0));
    EXPECT_EQ(pane->GetParent(), root);

    // A translucent widget keeps its alpha in the picture (accumulating mixes).
    pane->SetColour(CPixel(0x80C03020u), 0);
    ASSERT_EQ(transition->CaptureWidget(pane, 1), kNoErr);
    EXPECT_EQ(PixelAt(transition->GetCapturedImage(1), 5, 5) >> 24, 0x80u);

    // A null widget frees only that index.
    ASSERT_EQ(transition->CaptureWidget(nullptr, 0), kNoErr);
    EXPECT_EQ(transition->GetCapturedImage(0), nullptr);
    EXPECT_NE(transition->GetCapturedImage(1), nullptr);
}

TEST_F(CTransitionWidgetTest, HiddenWidgetComesBackHiddenWithItsParent)
{
    pane->SetVisible(0, 0);
    ASSERT_EQ(transition->CaptureWidget(pane, 0), kNoErr);
    // The picture is drawn in full although the pane is hidden; the capture must not leave it
    // visible afterwards.
    EXPECT_EQ(PixelAt(transition->GetCapturedImage(0), 20, 15), 0xFFC03020u);
    EXPECT_EQ(pane->IsVisible(), 0);
    EXPECT_EQ(pane->GetParent(), root);
}

// A drawing that fails is reported, and the hooks, the parent and the visibility
// are back as they were.
TEST_F(CTransitionWidgetTest, FailedDrawingIsReportedAndRestoresEverything)
{
    pane->SetVisible(0, 0);
    pane->SetRenderProc(&FailingRender, nullptr);
    transition->SetTransitionProc(&CTransitionWidget::TransitionFade, nullptr);
    // Sets a progress other than -1 first. A successful capture puts it back to -1, so finding 0.5
    // at the end shows that the failed one left it alone.
    ASSERT_EQ(transition->SetProgress(0.5f, 0), kNoErr);
    EXPECT_EQ(transition->CaptureWidget(pane, 0), kErrDamagedObject);
    EXPECT_TRUE(MixHooksAreDefault());
    EXPECT_EQ(pane->IsVisible(), 0);
    EXPECT_EQ(pane->GetParent(), root);
    EXPECT_EQ(transition->GetProgress(), 0.5f);
}

TEST_F(CTransitionWidgetTest, ProgressWithoutPictureOrProcedureTouchesNothing)
{
    // With nothing to draw, the progress is still recorded and the work image is still made at the
    // widget's size, but it stays clear.
    ASSERT_EQ(transition->SetProgress(0.3f, 1), kNoErr);
    EXPECT_EQ(transition->GetProgress(), 0.3f);
    ASSERT_NE(transition->Image(), nullptr);
    EXPECT_EQ(transition->Image()->GetWidth(), 100);
    EXPECT_EQ(Work(50, 40), 0u);
    ASSERT_EQ(transition->CaptureWidget(pane, 0), kNoErr);
    EXPECT_EQ(transition->GetProgress(), -1.0f);
    ASSERT_EQ(transition->SetProgress(0.4f, 0), kNoErr); // no procedure yet
    EXPECT_EQ(Work(20, 20), 0u);
}

TEST_F(CTransitionWidgetTest, FailingProcedureKeepsTheProgress)
{
    ASSERT_EQ(transition->CaptureWidget(pane, 0), kNoErr);
    // A lambda without captures converts to the plain function pointer that a transition procedure
    // is.
    transition->SetTransitionProc([](void*, CTransitionWidget*, float) -> error { return kErrBadParam; },
                                  nullptr);
    EXPECT_EQ(transition->SetProgress(0.5f, 0), kErrBadParam);
    // This is the -1 left by the capture: progress is stored only when the procedure succeeds.
    EXPECT_EQ(transition->GetProgress(), -1.0f);
}

TEST_F(CTransitionWidgetTest, FadeOfTheFirstPicture)
{
    ASSERT_EQ(transition->CaptureWidget(pane, 0), kNoErr);
    transition->SetTransitionProc(&CTransitionWidget::TransitionFade, nullptr);
    ASSERT_EQ(transition->SetProgress(0.0f, 0), kNoErr);
    EXPECT_EQ(Work(10, 20), 0xFFC03020u); // offset (10, 20)
    EXPECT_EQ(Work(49, 49), 0xFFC03020u);
    EXPECT_EQ(Work(9, 20), 0u);
    EXPECT_EQ(transition->GetLastDrawnRect(), fCRect(10, 20, 50, 50));
    // The visibility 0.5 × 255 = 127.5 rounds to 128, and adding 1 gives the factor 129 out of
    // 256.
    ASSERT_EQ(transition->SetProgress(0.5f, 0), kNoErr); // factor 129
    EXPECT_EQ(Work(30, 30), ScaleAlpha(0xFFC03020u, 129));
    ASSERT_EQ(transition->SetProgress(1.0f, 0), kNoErr);
    EXPECT_EQ(Work(30, 30) >> 24, 0u);
    EXPECT_EQ(Work(10, 20) >> 24, 0u);
}

TEST_F(CTransitionWidgetTest, FadeOfTwoPicturesBlends)
{
    ASSERT_EQ(transition->CaptureWidget(pane, 0), kNoErr);
    pane->SetColour(CPixel(0xFF2040E0u), 0);
    pane->SetPosition(30, 20, 0);
    ASSERT_EQ(transition->CaptureWidget(pane, 1), kNoErr);
    transition->SetTransitionProc(&CTransitionWidget::TransitionFade, nullptr);
    ASSERT_EQ(transition->SetProgress(0.25f, 0), kNoErr);
    // 0.75 × 255 = 191.25 rounds to 191, so m = 64. Where a picture lies alone, the first is
    // scaled by 192 and the second by 65; columns 30 to 49 hold both and are mixed with m.
    const int32_t m = 255 - 191; // 255 - nearest(0.75 × 255)
    EXPECT_EQ(Work(15, 25), ScaleAlpha(0xFFC03020u, uint32_t(256 - m)));
    EXPECT_EQ(Work(60, 25), ScaleAlpha(0xFF2040E0u, uint32_t(m + 1)));
    EXPECT_EQ(Work(40, 25), MixPremultiplied(0xFFC03020u, 0xFF2040E0u, m));
    EXPECT_EQ(transition->GetLastDrawnRect(), fCRect(10, 20, 70, 50));
    EXPECT_EQ(Work(40, 55), 0u); // outside both pictures and the area
}

TEST_F(CTransitionWidgetTest, SpinAtTheEndLeavesNothing)
{
    ASSERT_EQ(transition->CaptureWidget(pane, 0), kNoErr);
    transition->SetTransitionProc(&CTransitionWidget::TransitionSpin, nullptr);
    ASSERT_EQ(transition->SetProgress(0.25f, 0), kNoErr);
    EXPECT_FALSE(transition->GetLastDrawnRect().IsEmpty());
    // Column 50 is just outside the pane's resting place, so an opaque pixel here shows that the
    // picture has moved.
    EXPECT_EQ(Work(50, 40) >> 24, 0xFFu); // the picture turned about the centre
    ASSERT_EQ(transition->SetProgress(1.0f, 0), kNoErr);
    EXPECT_TRUE(transition->GetLastDrawnRect().IsEmpty());
    EXPECT_EQ(CountVisible(transition->Image()), 0);
    // Two pictures at the middle: both drawn, neither failing.
    ASSERT_EQ(transition->CaptureWidget(pane, 1), kNoErr);
    ASSERT_EQ(transition->SetProgress(0.5f, 0), kNoErr);
    EXPECT_GT(CountVisible(transition->Image()), 0);
}

// Relies on the default wipe angle of 0.25. Each column must have one colour over all the
// picture's rows.
TEST_F(CTransitionWidgetTest, WipeEdgeIsVerticalAtTheDefaultAngle)
{
    ASSERT_EQ(transition->CaptureWidget(pane, 0), kNoErr);
    transition->SetTransitionProc(&CTransitionWidget::TransitionWipe, nullptr);
    ASSERT_EQ(transition->SetProgress(0.5f, 0), kNoErr);
    int32_t levels = 0;
    uint32_t previous = 0xDEADBEEF;
    for (int32_t x = 10; x < 50; ++x) {
        const uint32_t top = Work(x, 20);
        for (int32_t y = 21; y < 50; ++y)
            ASSERT_EQ(Work(x, y), top) << x << "," << y;
        // Counts colour changes from column to column. The start value can account for one of
        // them, so more than 2 means at least two changes inside the picture.
        levels += top != previous;
        previous = top;
    }
    EXPECT_GT(levels, 2); // the soft edge crosses the picture
    const fCRect band = transition->GetLastDrawnRect();
    // The drawn area may begin one pixel before the picture, here row 19 for a picture that starts
    // at row 20, but it ends with the picture.
    EXPECT_EQ(band.top, 19);
    EXPECT_EQ(band.bottom, 50);
    EXPECT_GE(band.left, 9);
    EXPECT_LE(band.right, 50);
    EXPECT_FALSE(band.IsEmpty());
    // The whole first picture shows at 0 (untinted: weight (256 - 255) × 255 / 256 = 0).
    ASSERT_EQ(transition->SetProgress(0.0f, 0), kNoErr);
    EXPECT_EQ(Work(30, 30), 0xFFC03020u);
}

TEST_F(CTransitionWidgetTest, DissolveAtFullVisibilityShowsThePictureUndisplaced)
{
    ASSERT_EQ(transition->CaptureWidget(pane, 0), kNoErr);
    transition->SetTransitionProc(&CTransitionWidget::TransitionDissolve, nullptr);
    ASSERT_EQ(transition->SetProgress(0.0f, 0), kNoErr);
    for (int32_t y = 20; y < 50; ++y)
        for (int32_t x = 10; x < 50; ++x)
            ASSERT_EQ(Work(x, y), 0xFFC03020u) << x << "," << y;
    EXPECT_EQ(Work(9, 30) >> 24, 0u);
    // Visibility 0.8 or more keeps every sample's alpha.
    ASSERT_EQ(transition->SetProgress(0.15f, 0), kNoErr);
    // Samples the picture's centre, which leaves room on all sides for the displacement by the
    // noise.
    EXPECT_EQ(Work(30, 35) >> 24, 0xFFu);
    ASSERT_EQ(transition->SetProgress(1.0f, 0), kNoErr);
    EXPECT_EQ(CountVisible(transition->Image()), 0);
    // The dissolve reports the whole widget as drawn even when nothing is visible, unlike the
    // spin, whose rectangle is empty at the end.
    EXPECT_EQ(transition->GetLastDrawnRect(), fCRect(0, 0, 100, 80));
}

TEST_F(CTransitionWidgetTest, BurnOfTheFirstPictureEndsTransparent)
{
    ASSERT_EQ(transition->CaptureWidget(pane, 0), kNoErr);
    transition->SetTransitionProc(&CTransitionWidget::TransitionBurn, nullptr);
    ASSERT_EQ(transition->SetProgress(0.0f, 0), kNoErr);
    EXPECT_EQ(CountVisible(transition->Image()), 40 * 30);
    ASSERT_EQ(transition->SetProgress(1.0f, 0), kNoErr);
    EXPECT_EQ(CountVisible(transition->Image()), 0);
    // The burn's map holds the whole 16-bit range after normalising.
    CImNav16 map(transition->GetNoiseMap(), nullptr);
    // The limits start reversed so that the first entry sets both. Only even rows and columns are
    // read, as means of neighbours can't go beyond them.
    uint32_t low = 65535, high = 0;
    for (int32_t y = 0; y < map.mHeight; y += 2)
        for (int32_t x = 0; x < map.mWidth; x += 2)
            low = std::min<uint32_t>(low, map.Row(y)[x]), high = std::max<uint32_t>(high, map.Row(y)[x]);
    EXPECT_EQ(low, 0u);
    EXPECT_GE(high, 65534u);
}

TEST_F(CTransitionWidgetTest, ZoomOfTheFirstPictureShrinksAboutItsCentre)
{
    ASSERT_EQ(transition->CaptureWidget(pane, 0), kNoErr);
    transition->SetTransitionProc(&CTransitionWidget::TransitionZoom, nullptr);
    ASSERT_EQ(transition->SetProgress(0.0f, 0), kNoErr);
    // At 0 the same formula gives the full size: 20 - (-20) = 40 wide and 15 - (-15) = 30 high.
    EXPECT_EQ(transition->GetLastDrawnRect(), fCRect(10, 20, 50, 50));
    ASSERT_EQ(transition->SetProgress(0.5f, 0), kNoErr);
    // sw = nearest(0.5 × 20) - nearest(-0.5 × 20) = 20, sh = 8 - (-8) = 16, centre (30, 35).
    EXPECT_EQ(transition->GetLastDrawnRect(), fCRect(20, 27, 40, 43));
    EXPECT_EQ(Work(10, 20), 0u); // the previous frame's area was cleared
    EXPECT_EQ(Work(30, 35), 0xFFC03020u);
}

// Every procedure on pictures partly outside the work image and on a widget of zero size.
TEST_F(CTransitionWidgetTest, ProceduresKeepToTheWorkImage)
{
    const TransitionProc procs[] = {
        &CTransitionWidget::TransitionSpin,     &CTransitionWidget::TransitionZoom,
        &CTransitionWidget::TransitionWipe,     &CTransitionWidget::TransitionFade,
        &CTransitionWidget::TransitionDissolve, &CTransitionWidget::TransitionBurn};
    // The first picture now lies at (-20, -10), over the left and top edges. The second, at (70,
    // 30) and 40 wide, runs past the right edge at 100.
    transition->SetPosition(30, 30, 0);
    ASSERT_EQ(transition->CaptureWidget(pane, 0), kNoErr);
    pane->SetPosition(100, 60, 0);
    ASSERT_EQ(transition->CaptureWidget(pane, 1), kNoErr);
    for (TransitionProc proc : procs)
        for (float p : {0.0f, 0.1f, 0.5f, 0.9f, 1.0f}) {
            transition->SetTransitionProc(proc, nullptr);
            ASSERT_EQ(transition->SetProgress(p, 0), kNoErr);
        }
    // With a size of zero there are no pixels to draw, and each procedure must still return
    // kNoErr.
    transition->SetSize(0, 0, 0);
    for (TransitionProc proc : procs) {
        transition->SetTransitionProc(proc, nullptr);
        EXPECT_EQ(transition->SetProgress(0.5f, 0), kNoErr);
    }
}

// The dissolve, the burn and the fade cut their rows, and the noise maps theirs,
// into bands on the worker pool: every frame and map holds the bytes of one thread,
// with one picture and with two, the second translucent and partly outside.
TEST_F(CTransitionWidgetTest, PoolFramesMatchOneThread)
{
    std::unique_ptr<CBackdrop> scene(MakeRoot(320, 260));
    CCoWidget* panes[2] = {AddColour(scene.get(), {6, 4, 250, 230}, 0xFFE8E4DCu),
                           AddColour(scene.get(), {60, 50, 340, 250}, 0xC02A3F66u)};
    // Twelve overlapping children make each picture uneven, so rows drawn in the wrong place would
    // change the result.
    for (int32_t i = 0; i < 2; ++i)
        for (int32_t k = 0; k < 12; ++k)
            AddColour(panes[i], {(k * 37) % 200, (k * 53) % 180, (k * 37) % 200 + 50, (k * 53) % 180 + 40},
                      0x90000000u | (0x3C5A78u * uint32_t(k + 7 * i)));
    auto run = [&](TransitionProc proc, int32_t pictures) {
        // Both runs must start from the same seeds, or their noise maps would differ whatever the
        // number of threads.
        gTransitionRandomState = CRandomState();
        auto* t =
            static_cast<CTransitionWidget*>(AddAt(scene.get(), new CTransitionWidget, {0, 0, 300, 251}));
        t->SetColour(CPixel(0xFFFF9020u), 0);
        for (int32_t i = 0; i < pictures; ++i)
            EXPECT_EQ(t->CaptureWidget(panes[i], i), kNoErr);
        t->SetTransitionProc(proc, nullptr);
        std::vector<uint32_t> words;
        for (float p : {0.1f, 0.3f, 0.5f, 0.7f, 0.9f}) {
            // EXPECT is used here because the lambda returns a value, and the ASSERT macros only
            // work in functions returning void.
            EXPECT_EQ(t->SetProgress(p, 0), kNoErr);
            CImNav work(t->Image(), nullptr);
            for (int32_t y = 0; y < work.mHeight; ++y)
                words.insert(words.end(), work.Row(y), work.Row(y) + work.mWidth);
        }
        if (CImage16* map = t->GetNoiseMap()) {
            CImNav16 nav(map, nullptr);
            for (int32_t y = 0; y < nav.mHeight; ++y)
                words.insert(words.end(), nav.Row(y), nav.Row(y) + nav.mWidth);
        }
        // Removes the widget so that the next run starts with the same scene and with a new widget
        // that has no noise map yet.
        scene->DeleteChild(t, 0);
        return words;
    };
    const TransitionProc procs[] = {&CTransitionWidget::TransitionDissolve,
                                    &CTransitionWidget::TransitionBurn, &CTransitionWidget::TransitionFade};
    for (TransitionProc proc : procs)
        for (int32_t pictures : {1, 2}) {
            CWorkerPool::SetThreadLimit(1);
            const std::vector<uint32_t> alone = run(proc, pictures);
            CWorkerPool::SetThreadLimit(0);
            // Compares five frames of 300 × 251 pixels, 376,500 words, followed by the noise map
            // where there is one.
            ASSERT_TRUE(run(proc, pictures) == alone) << pictures;
        }
}
