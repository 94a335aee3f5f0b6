/*
 * Checks one stencil's pose, window rectangle, change notices and the coverage it draws into an
 * 8-bit mask. Tests first call Make with the sizes of the view and the canvas, and in all but the
 * scale test take their stencil from Ruler. Centres are offsets from the middle of the canvas, and
 * rotations are counted in turns. Setters change the pose, and the outcome is read from getters,
 * from the messages the recorder collected, or from the bytes that Rasterise returns.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <span>
#include <string>

#include "Fennik/Images/ImageFiles.h"
#include "painting/view/CCanvasView.h"
#include "tests/stencils/StencilTestSupport.h"

using namespace stenciltest;

namespace {

using ShapeTest = StencilFixture;

// Whole turns are dropped and the rest lands in 0 up to 1, so -0.25 is stored as 0.75 and -3 as 0.
// A flip differs: it stores the negated rotation without bringing it into this range.
TEST_F(ShapeTest, RotationIsKeptWithinOneTurnAndAnEqualValueChangesNothing)
{
    Make(600, 400, 400, 300);
    CFrisketWidget* s = Ruler();
    struct Case
    {
        float in, stored;
    };
    for (const Case& c : {Case{1.25f, 0.25f}, Case{-0.25f, 0.75f}, Case{0.5f, 0.5f}, Case{-3.0f, 0.0f}}) {
        ASSERT_EQ(s->SetRotation(c.in, 0, 1), kNoErr);
        EXPECT_FLOAT_EQ(s->GetRotation(), c.stored) << c.in;
        EXPECT_FALSE(s->IsDirty());
        // The first call ends with 1 and leaves the stencil clean. This one ends with 0, so a
        // value wrongly taken as new would not be hidden by a redraw.
        ASSERT_EQ(s->SetRotation(c.stored, 0, 0), kNoErr);
        EXPECT_FALSE(s->IsDirty()) << "the same rotation again";
    }
}

// The bound depends on the kind: 0.001 for a ruler and 0.05 for this 400 by 100 image. Values
// above it are stored as given.
TEST_F(ShapeTest, ScaleHasALowerBoundFromTheSource)
{
    Make(600, 400, 400, 300);
    CFrisketWidget ruler;
    ruler.SetKind(kFrisketKindRuler);
    ruler.SetScale(0.0001f, 0, 0);
    EXPECT_FLOAT_EQ(ruler.GetScale(), 0.001f);

    CFrisketWidget image;
    CImage8 source(400, 100);
    image.SetImage(&source);
    EXPECT_EQ(image.GetKind(), kFrisketKindImage);
    image.SetScale(0.0001f, 0, 0);
    EXPECT_FLOAT_EQ(image.GetScale(), 0.05f);
    image.SetScale(2.0f, 0, 0);
    EXPECT_FLOAT_EQ(image.GetScale(), 2.0f);
    // A ruler can be turned into neither of these kinds through SetKind, and the refusal leaves it
    // a ruler. The other stencil became an image stencil through SetImage.
    EXPECT_EQ(ruler.SetKind(kFrisketKindNone), kErrBadParam);
    EXPECT_EQ(ruler.SetKind(kFrisketKindImage), kErrBadParam);
    EXPECT_EQ(ruler.GetKind(), kFrisketKindRuler);
}

TEST_F(ShapeTest, KeepingThePivotScalesAndTurnsAboutIt)
{
    Make(600, 400, 400, 300);
    CFrisketWidget* s = Ruler();
    s->SetCentre({10.0f, 20.0f}, 0);
    s->SetPivotOffset({30.0f, 0.0f}, 0);
    // The pivot point is centre plus offset, here (40, 20). Doubling the scale doubles the offset
    // to 60, so the centre has to move to 40 - 60 = -20 to hold the point still.
    s->SetScale(2.0f, 1, 0);
    EXPECT_FLOAT_EQ(s->GetCentre().x, -20.0f);
    EXPECT_FLOAT_EQ(s->GetPivotOffset().x, 60.0f);
    s->SetRotation(0.25f, 1, 0);
    // The pivot point (40, 20) stays; the centre swings a quarter turn about it.
    EXPECT_NEAR(s->GetCentre().x + s->GetPivotOffset().x, 40.0f, 1e-4);
    EXPECT_NEAR(s->GetCentre().y + s->GetPivotOffset().y, 20.0f, 1e-4);
    // A quarter turn takes the offset (60, 0) to (0, 60), which puts the centre at (40, 20 - 60).
    EXPECT_NEAR(s->GetCentre().x, 40.0f, 1e-4);
    EXPECT_NEAR(s->GetCentre().y, -40.0f, 1e-4);
}

TEST_F(ShapeTest, AFlipOnThenOffRestoresThePoseExactly)
{
    Make(600, 400, 400, 300);
    CFrisketWidget* s = Ruler();
    // Exact sums, and offsets whose double added to the centre rounds in floats.
    const fCRPoint poses[][2] = {
        {{12.375f, -7.25f}, {3.5f, -8.125f}},
        {{12.375f, -7.25f}, {3.3f, -8.1f}},
        {{0.1f, 1000.7f}, {123.456f, 0.003f}},
    };
    for (const auto& pose : poses) {
        s->SetCentre(pose[0], 0);
        s->SetPivotOffset(pose[1], 0);
        s->SetRotation(0.1f, 0, 0);
        const fCRPoint centre = s->GetCentre(), pivot = s->GetPivotOffset();
        const float rotation = s->GetRotation();
        // The vertical round starts from what the horizontal one left, so it also depends on the
        // first flip having been undone completely.
        for (int32_t vertical : {0, 1}) {
            SCOPED_TRACE(testing::Message()
                         << pose[0].x << "," << pose[1].x << (vertical ? " vertical" : ""));
            auto flip = [&](int32_t on) {
                return vertical ? s->SetFlipVertical(on, 1) : s->SetFlipHorizontal(on, 1);
            };
            ASSERT_EQ(flip(1), kNoErr);
            // The pivot point stays where it was (to the float sum's rounding).
            EXPECT_NEAR(s->GetCentre().x + s->GetPivotOffset().x, centre.x + pivot.x, 1e-3);
            EXPECT_NEAR(s->GetCentre().y + s->GetPivotOffset().y, centre.y + pivot.y, 1e-3);
            EXPECT_EQ(s->GetRotation(), -rotation);
            ASSERT_EQ(flip(0), kNoErr);
            // Compared for equality, not nearness: working the centre back out of rounded sums
            // could miss it by the last bit.
            EXPECT_EQ(s->GetCentre(), centre);
            EXPECT_EQ(s->GetPivotOffset(), pivot);
            EXPECT_EQ(s->GetRotation(), rotation);
        }
    }
    // A flip back after the stencil moved follows the pivot from where it now is.
    s->SetCentre({10.0f, 0.0f}, 0);
    s->SetPivotOffset({4.0f, 0.0f}, 0);
    // The pivot is at 10 + 4 = 14, so the flip puts the centre at 10 + 2 × 4 = 18 and the offset
    // at -4. Moved to 20, the pivot is at 16, and flipping back gives 20 - 2 × 4 = 12, not the 10
    // from before the first flip.
    s->SetFlipHorizontal(1, 0);
    EXPECT_EQ(s->GetCentre().x, 18.0f);
    s->SetCentre({20.0f, 0.0f}, 0);
    s->SetFlipHorizontal(0, 0);
    EXPECT_EQ(s->GetCentre().x, 12.0f);
    EXPECT_EQ(s->GetPivotOffset().x, 4.0f);
}

TEST_F(ShapeTest, RulerEndsHitWithin19PixelsOfTheAxis)
{
    Make(600, 400, 400, 300);
    CFrisketWidget* s = Ruler();
    ASSERT_EQ(s->GetLength(), 203.0f); // (600 + 400) / 6 × 1.219, truncated
    s->SetLength(300.0f, 0);
    // Upright, the pixels lie exactly 19 and 20 off the axis; turned, window pixels
    // round to the grid, so the turned cases keep a pixel away from the boundary.
    struct Case
    {
        // Pixels from the ruler's middle, along its axis and across it. The expected hit is 0 for
        // the end on the negative side, 1 for the other and -1 for none. At length 300 the ends
        // lie at 150 either way, so a point 130 or 135 along is already too far inside.
        float along, off;
        int32_t hit;
    };
    const Case upright[] = {
        {-139.0f, 19.0f, 0},  {139.0f, -19.0f, 1},  {-139.0f, -19.0f, 0}, {139.0f, 19.0f, 1},
        {-139.0f, 20.0f, -1}, {139.0f, -20.0f, -1}, {0.0f, 0.0f, -1},     {-130.0f, 0.0f, -1},
    };
    const Case turned[] = {
        {-139.0f, 18.0f, 0},  {139.0f, -18.0f, 1}, {-139.0f, 21.0f, -1},
        {139.0f, -21.0f, -1}, {-135.0f, 0.0f, -1},
    };
    for (float rotation : {0.0f, 0.125f, 0.3f}) {
        ASSERT_EQ(s->SetRotation(rotation, 0, 1), kNoErr);
        // The middle of the 400 by 300 canvas, in view pixels. The ruler's centre has not been
        // moved, so this is the ruler's middle too.
        const fCRPoint at = manager.CanvasToViewPoint(fCRPoint(200.0f, 150.0f));
        for (const Case& c :
             rotation == 0.0f ? std::span<const Case>(upright) : std::span<const Case>(turned)) {
            fCRPoint v(c.along, c.off);
            // Rotate takes radians, so the turns are multiplied by two pi. The hit test wants a
            // point relative to the stencil's own rectangle, hence the subtraction of its corner
            // below.
            v.Rotate(rotation * 6.2831855f);
            const fCPoint local = fCPoint(at + v) - fCPoint(s->GetRect().left, s->GetRect().top);
            EXPECT_EQ(s->HitTestRulerEnd(local), c.hit) << rotation << " " << c.along << "," << c.off;
        }
    }
    // Off the drawn body nothing hits.
    EXPECT_EQ(s->HitTestRulerEnd(fCPoint(0, 0)), -1);
}

TEST_F(ShapeTest, ARulerOutsideTheViewShrinksToTheAllowedCorner)
{
    Make(600, 400, 400, 300);
    CFrisketWidget* s = Ruler();
    s->SetCentre({5000.0f, 5000.0f}, 1);
    // Nothing of the ruler lies within the view grown by 200 pixels, so its rectangle becomes 2 by
    // 2 pixels at that area's top left corner instead of an empty one.
    EXPECT_EQ(s->GetRect(), fCRect(-200, -200, -198, -198));
    // Partly outside: clipped to the view grown by 200 pixels.
    s->SetLength(2000.0f, 0);
    s->SetCentre({0.0f, 0.0f}, 1);
    EXPECT_EQ(s->GetRect().left, -200);
    // The view is 600 wide, so the grown area runs from -200 to 600 + 200, and a ruler 2000 long
    // overruns it on both sides.
    EXPECT_EQ(s->GetRect().right, 800);
    EXPECT_TRUE(s->IsVisible());
}

TEST_F(ShapeTest, ARulerKeepsTenPixelsWhenZoomedFarOut)
{
    Make(600, 400, 400, 300);
    CFrisketWidget* s = Ruler();
    // At this zoom the ruler's 203 units would be about 2 pixels long, well below the minimum.
    cview.SetZoom(0.01f, 0);
    ASSERT_EQ(s->Refresh(0), kNoErr);
    // 10 pixels long and 2 thick, plus the 2-pixel margins.
    EXPECT_EQ(s->GetRect().Width(), 14);
    EXPECT_EQ(s->GetRect().Height(), 6);
    fCRect bounds;
    s->GetCanvasBounds(bounds);
    // One window pixel covers 100 canvas units here, so the minimum size gives 10 × 100 + 4 by 2 ×
    // 100 + 4.
    EXPECT_EQ(bounds.Width(), 1004);
    EXPECT_EQ(bounds.Height(), 204);
}

TEST_F(ShapeTest, TheChangeNoticeWaitsForTheEndOfAnInteraction)
{
    Make(600, 400, 400, 300);
    CFrisketWidget* s = Ruler();
    // Making the ruler has already sent messages, and the counts below must not include them.
    recorder.sent.clear();
    s->SetLength(200.0f, 1);
    EXPECT_EQ(recorder.Count(kMsgStencilChanged), 1);
    // While the interaction lasts, neither the new length nor the new rotation is announced. Its
    // end sends one notice for both.
    s->SetInteracting(1, 0);
    s->SetLength(220.0f, 1);
    s->SetRotation(0.2f, 0, 1);
    EXPECT_EQ(recorder.Count(kMsgStencilChanged), 1);
    s->SetInteracting(0, 0);
    EXPECT_EQ(recorder.Count(kMsgStencilChanged), 2);
    // Moving only repositions: nothing is redrawn or announced.
    s->SetCentre({4.0f, 4.0f}, 1);
    EXPECT_EQ(recorder.Count(kMsgStencilChanged), 2);

    // A refused notice leaves the stencil dirty and visible.
    recorder.changedAnswer = kErrGeneric;
    // The recorder now answers the notice with an error, and that error comes back out of the
    // setter that caused it.
    EXPECT_EQ(s->SetLength(240.0f, 1), kErrGeneric);
    EXPECT_TRUE(s->IsDirty());
    EXPECT_TRUE(s->IsVisible());
}

// ---- coverage ----

std::vector<uint8_t> Rasterise(CFrisketWidget* s, int32_t w, int32_t h, fCRect area, uint8_t fill = 0)
{
    CImage8 mask(w, h);
    // The fill stands for coverage that is already there. RasteriseMask adds to the mask and does
    // not clear it.
    Fill(&mask, fill);
    EXPECT_EQ(s->RasteriseMask(&mask, area), kNoErr);
    return MaskBytes(&mask);
}

TEST_F(ShapeTest, CoverageNeverLowersAByte)
{
    Make(600, 400, 160, 120);
    CFrisketWidget* a = Ruler();
    a->SetScale(0.5f, 0, 0);
    a->SetRotation(0.1f, 0, 0);
    const std::vector<uint8_t> onlyA = Rasterise(a, 160, 120, fCRect(0, 0, 160, 120));
    a->SetRotation(0.3f, 0, 0);
    a->SetCentre({10.0f, 5.0f}, 0);
    const std::vector<uint8_t> onlyB = Rasterise(a, 160, 120, fCRect(0, 0, 160, 120));

    CImage8 both(160, 120);
    Fill(&both, 0);
    fCRect area(0, 0, 160, 120);
    // The second pose is drawn first and the first pose over it, so each has a chance to damage
    // the other where they cross.
    ASSERT_EQ(a->RasteriseMask(&both, area), kNoErr);
    a->SetRotation(0.1f, 0, 0);
    a->SetCentre({0.0f, 0.0f}, 0);
    // Set again so that the second call covers the whole mask, whatever the first one did to the
    // rectangle it was given.
    area = fCRect(0, 0, 160, 120);
    ASSERT_EQ(a->RasteriseMask(&both, area), kNoErr);
    const std::vector<uint8_t> got = MaskBytes(&both);
    int32_t overlap = 0;
    // The overlap is counted because without shared pixels the maximum would be met by any way of
    // combining the two.
    for (size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i], std::max(onlyA[i], onlyB[i])) << i;
        overlap += onlyA[i] && onlyB[i];
    }
    EXPECT_GT(overlap, 100);

    // Over a mask already at 100, only larger coverage lands.
    const std::vector<uint8_t> over = Rasterise(a, 160, 120, fCRect(0, 0, 160, 120), 100);
    // The stencil is still in the first pose, so onlyA remains the right thing to compare with.
    for (size_t i = 0; i < over.size(); ++i)
        ASSERT_EQ(over[i], std::max<uint8_t>(100, onlyA[i])) << i;
}

TEST_F(ShapeTest, CoverageStaysInsideTheArea)
{
    Make(600, 400, 160, 120);
    CFrisketWidget* s = Ruler();
    s->SetScale(0.5f, 0, 0);
    struct Case
    {
        float rotation;
        fCRPoint centre;
        fCRect area;
    };
    // The body runs past the area's right edge (and the mask's): a solid run must stop at
    // the last column rather than spill into the next row.
    const Case cases[] = {
        {0.0f, {60.0f, 0.0f}, {0, 0, 160, 120}},     {0.0f, {0.0f, 0.0f}, {70, 40, 90, 80}},
        {0.05f, {50.0f, 10.0f}, {0, 0, 160, 120}},   {0.3f, {0.0f, 0.0f}, {60, 50, 100, 70}},
        {0.45f, {-60.0f, -40.0f}, {0, 0, 160, 120}},
    };
    for (const Case& c : cases) {
        s->SetRotation(c.rotation, 0, 0);
        s->SetCentre(c.centre, 0);
        fCRect area = c.area;
        // A fill of 7 tells an untouched byte from one overwritten with 0.
        const std::vector<uint8_t> got = Rasterise(s, 160, 120, area, 7);
        int32_t inside = 0;
        for (int32_t y = 0; y < 120; ++y)
            for (int32_t x = 0; x < 160; ++x) {
                const uint8_t v = got[size_t(y) * 160 + size_t(x)];
                // The area's right and bottom edges are exclusive, so a pixel is tested as a
                // rectangle of one by one. The count of solid pixels inside guards against a pass
                // in which nothing was drawn.
                if (!c.area.Contains(fCRect(x, y, x + 1, y + 1)))
                    ASSERT_EQ(v, 7) << c.rotation << " at " << x << "," << y;
                else
                    inside += v == 255;
            }
        EXPECT_GT(inside, 0) << c.rotation;
    }
}

// The coverage at four angles and two zooms against reviewed pictures; at zoom 0.5
// the ruler is short enough for the 10-pixel minimum to set its length.
TEST_F(ShapeTest, CoverageMatchesTheGoldens)
{
    Make(600, 400, 160, 120);
    CFrisketWidget* s = Ruler();
    s->SetLength(120.0f, 0);
    s->SetCentre({3.25f, -2.5f}, 0);
    // When the variable is set, whatever its value, the pictures are written in place of being
    // compared, so such a run says nothing about the coverage.
    const bool write = std::getenv("VELMORA_WRITE_GOLDEN") != nullptr;
    for (float zoom : {1.0f, 0.5f}) {
        cview.SetZoom(zoom, 0);
        // At zoom 1 the ruler is 120 × 0.5 = 60 pixels long. At zoom 0.5 it would be 120 × 0.15 ×
        // 0.5 = 9, just under the minimum of 10.
        s->SetScale(zoom == 1.0f ? 0.5f : 0.15f, 0, 0);
        for (float rotation : {0.0f, 0.1f, 0.25f, 0.4f}) {
            s->SetRotation(rotation, 0, 0);
            CImage8 mask(160, 120);
            Fill(&mask, 0);
            fCRect area(0, 0, 160, 120);
            ASSERT_EQ(s->RasteriseMask(&mask, area), kNoErr);
            char name[64];
            // Zoom and rotation go into the name as hundredths: zoom 0.5 at a quarter turn is
            // ruler_z050_r025.png.
            std::snprintf(name, sizeof name, "/stencils/ruler_z%03d_r%03d.png", int(zoom * 100),
                          int(rotation * 100));
            const fCString path((std::string(VELMORA_TEST_DATA) + name).c_str());
            if (write) {
                ASSERT_EQ(SaveImage(path, &mask, fCString("PNG"), nullptr), kNoErr);
                continue;
            }
            CImage8 expected;
            // PNG is lossless, so the comparison below needs no tolerance, and one pixel off by
            // one level fails it.
            ASSERT_EQ(LoadImage(path, &expected), kNoErr) << name;
            EXPECT_EQ(MaskBytes(&mask), MaskBytes(&expected)) << name;
        }
    }
}

} // namespace
