// The ruler's picture: where its labels and marks go, the thresholds that drop them,
// the scale's step, the glyph sampler, and (with VELMORA_WRITE_PNG naming a folder) a
// contact sheet of rulers at several angles, zooms and tints over a checkerboard.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "Fennik/Images/ImageFiles.h"
#include "painting/view/CCanvasView.h"
#include "tests/stencils/StencilTestSupport.h"

using namespace stenciltest;

namespace {

// A ruler that notes its labels and marks before drawing them.
class SpyRuler : public CFrisketWidget
{
public:
    struct Label
    {
        std::u16string text;
        fCRPoint centre, direction;
    };
    struct Mark
    {
        CImageBase* image;
        fCRPoint centre, direction;
    };

    error DrawLabel(const fCString& text, const fCRPoint& centre, const fCRPoint& direction,
                    CImNav& target) override
    {
        labels.push_back({std::u16string(text.GetText()), centre, direction});
        return CFrisketWidget::DrawLabel(text, centre, direction, target);
    }
    error DrawMark(CImNav& target, CImageBase* image, const fCRPoint& centre,
                   const fCRPoint& direction) override
    {
        marks.push_back({image, centre, direction});
        return CFrisketWidget::DrawMark(target, image, centre, direction);
    }
    CImage* EndMarker() override { return marker; }

    // The labels along the top edge (drawn left to right) or the bottom one.
    std::vector<std::u16string> Along(bool top) const
    {
        std::vector<std::u16string> out;
        for (const Label& l : labels)
            if ((l.direction.x > 0.5f) == top)
                out.push_back(l.text);
        return out;
    }

    std::vector<Label> labels;
    std::vector<Mark> marks;
    CImage* marker = nullptr;
};

struct RulerDrawingTest : StencilFixture
{
    void SetUp() override { Make(600, 400, 400, 300); }
    void TearDown() override
    {
        manager.HandleMessage(kMsgCanvasReplacing, nullptr, 0, 1);
        StencilFixture::TearDown();
    }

    SpyRuler* Spy(float length, float scale, float rotation = 0.0f, int32_t mode = kFrisketMasksAndGuides)
    {
        auto* s = new SpyRuler;
        s->SetManager(&manager);
        s->SetKind(kFrisketKindRuler);
        s->SetMode(mode, 0);
        s->SetLength(length, 0);
        s->SetUnits(0, 1);
        EXPECT_EQ(manager.SetupFrisket(s, scale, rotation, {0.0f, 0.0f}), kNoErr);
        // One drawing of the final pose only.
        s->labels.clear();
        s->marks.clear();
        s->SetLength(length + 1.0f, 0);
        EXPECT_EQ(s->SetLength(length, 1), kNoErr);
        return s;
    }
};

TEST_F(RulerDrawingTest, LabelsOfA350RulerAtZoomOne)
{
    SpyRuler* s = Spy(350.0f, 1.0f);
    ASSERT_GE(CFrisketWidget::GetDigitGlyphs().count, 15);
    // S = 310, step 20, half = 10: crowded, so only every other major tick is labelled.
    const std::vector<std::u16string> expected = {u"0", u"40", u"80", u"120", u"160", u"200", u"240", u"280"};
    EXPECT_EQ(s->Along(true), expected);
    // Labels sit a digit's half height inside the top edge, 40 pixels apart.
    const auto& first = s->labels.front();
    const auto& second = s->labels[1];
    EXPECT_NEAR(second.centre.x - first.centre.x, 40.0f, 0.01f);
    EXPECT_NEAR(first.centre.x, float(s->GetRect().Width()) / 2.0f - 175.0f + 20.0f, 1.0f);
    // The unit labels of both edges: entries 11 (pixels) and 12 (inches).
    ASSERT_EQ(s->marks.size(), 2u);
    EXPECT_EQ(s->marks[0].image, CFrisketWidget::GetDigitGlyphs()[11]);
    EXPECT_EQ(s->marks[1].image, CFrisketWidget::GetDigitGlyphs()[12]);
    EXPECT_FALSE(s->Along(false).empty());
}

TEST_F(RulerDrawingTest, ThicknessAndLengthDropScalesNumbersAndUnitLabels)
{
    struct Case
    {
        float length, scale;
        bool bottom, numbers;
        size_t unitLabels;
    };
    const Case cases[] = {
        {350.0f, 1.0f, true, true, 2},    // T 65
        {350.0f, 0.7f, false, true, 1},   // T 45.5: the top scale only
        {350.0f, 0.5f, false, true, 0},   // T 32.5: numbers, no unit label
        {350.0f, 0.35f, false, false, 0}, // T 22.75: no numbers
        {110.0f, 0.8f, true, true, 0},    // T 52, L 88: no unit label
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        SpyRuler* s = Spy(c.length, c.scale);
        EXPECT_EQ(!s->Along(false).empty(), c.bottom);
        EXPECT_EQ(!s->labels.empty(), c.numbers);
        EXPECT_EQ(s->marks.size(), c.unitLabels);
        manager.HandleMessage(kMsgCanvasReplacing, nullptr, 0, 1);
    }
}

TEST_F(RulerDrawingTest, EndMarkersLieAcrossBothEnds)
{
    CImage marker(9, 20);
    {
        CImNav nav(&marker);
        nav.Fill(CPixel(0xFF000000u));
    }
    auto* s = new SpyRuler;
    s->marker = &marker;
    s->SetManager(&manager);
    s->SetKind(kFrisketKindRuler);
    s->SetMode(kFrisketMasksAndGuides, 0);
    s->SetLength(350.0f, 0);
    ASSERT_EQ(manager.SetupFrisket(s, 1.0f, 0.0f, {0.0f, 0.0f}), kNoErr);
    std::vector<SpyRuler::Mark> ends;
    for (const auto& m : s->marks)
        if (m.image == &marker)
            ends.push_back(m);
    ASSERT_EQ(ends.size(), 2u);
    // Turned a quarter from the ruler, half a marker in from each end, centred across.
    EXPECT_NEAR(ends[0].direction.y, 1.0f, 1e-4f);
    EXPECT_NEAR(ends[1].direction.y, -1.0f, 1e-4f);
    EXPECT_NEAR(ends[1].centre.x - ends[0].centre.x, 350.0f - 20.0f, 0.01f);
    EXPECT_NEAR(ends[0].centre.y, ends[1].centre.y, 0.01f);
}

TEST_F(RulerDrawingTest, TheGlyphTableHoldsDigitsPointAndUnitLabels)
{
    ASSERT_EQ(CFrisketWidget::BuildDigitGlyphs(), kNoErr);
    const fCArray<CImage8*>& glyphs = CFrisketWidget::GetDigitGlyphs();
    ASSERT_EQ(glyphs.count, 15);
    for (int32_t i = 0; i < 15; ++i) {
        ASSERT_NE(glyphs[i], nullptr) << i;
        EXPECT_GT(glyphs[i]->GetWidth(), 0) << i;
        EXPECT_LE(glyphs[i]->GetHeight(), 20) << i;
    }
    CFrisketWidget::FreeDigitGlyphs();
    EXPECT_EQ(glyphs.count, 0);
}

TEST(RulerScale, StepsAndLongLabels)
{
    struct Case
    {
        float m, step;
    };
    for (const Case& c : {Case{0.0004f, 0.001f}, Case{0.3f, 0.5f}, Case{1.0f, 1.0f}, Case{3.0f, 4.0f},
                          Case{20.0f, 20.0f}, Case{600.0f, 1000.0f}})
        EXPECT_FLOAT_EQ(CFrisketWidget::ScaleStep(c.m), c.step) << c.m;
    EXPECT_TRUE(CFrisketWidget::IsLongLabel(fCString(u"1000")));
    EXPECT_TRUE(CFrisketWidget::IsLongLabel(fCString(u"1.125")));
    EXPECT_FALSE(CFrisketWidget::IsLongLabel(fCString(u"0.25")));
    EXPECT_FALSE(CFrisketWidget::IsLongLabel(fCString(u"250")));
}

TEST(RulerGlyphs, BilinearSamplesAndTurnedGlyphs)
{
    // A 3 × 3 glyph with ink right of its centre.
    CImage8 glyph(3, 3);
    {
        CImNav8 nav(&glyph);
        nav.Fill(0);
        nav.Row(1)[2] = 255;
        nav.Row(1)[1] = 100;
    }
    CImNav8 g(&glyph);
    struct Sample
    {
        int32_t x, y, value;
    };
    // Whole pixels, halfway between 100 and 255 across, a quarter below, and outside.
    for (const Sample& s : {Sample{1 << 16, 1 << 16, 100}, Sample{(1 << 16) + (128 << 8), 1 << 16, 177},
                            Sample{2 << 16, (1 << 16) + (64 << 8), 191}, Sample{-2 << 16, 1 << 16, 0},
                            Sample{-(1 << 15), 1 << 16, 0}, Sample{3 << 16, 1 << 16, 0}})
        EXPECT_EQ(CFrisketWidget::SampleImage8Bilinear(g, s.x, s.y), s.value) << s.x << "," << s.y;

    // Drawn at (5, 5) along x the ink lies right of the centre; along y, below it.
    struct Turn
    {
        fCRPoint direction;
        int32_t inkX, inkY, midX, midY;
    };
    for (const Turn& t : {Turn{{1.0f, 0.0f}, 6, 5, 5, 5}, Turn{{0.0f, 1.0f}, 5, 6, 5, 5}}) {
        CImage target(10, 10);
        CImNav nav(&target);
        nav.Fill(CPixel(0xFFFFFFFFu));
        ASSERT_EQ(CFrisketWidget::DrawGlyphRotated(nav, &glyph, {5.0f, 5.0f}, t.direction), kNoErr);
        // 255 + floor(-255 × 255 / 256) = 0; 255 + floor(-255 × 100 / 256) = 155.
        EXPECT_EQ(uint32_t(nav.Row(t.inkY)[t.inkX]), 0xFF000000u);
        EXPECT_EQ(uint32_t(nav.Row(t.midY)[t.midX]), 0xFF9B9B9Bu);
        int32_t changed = 0;
        for (int32_t y = 0; y < 10; ++y)
            for (int32_t x = 0; x < 10; ++x)
                changed += uint32_t(nav.Row(y)[x]) != 0xFFFFFFFFu;
        EXPECT_EQ(changed, 2);
    }
}

// ---- pictures ----

void Checkerboard(CImNav& nav)
{
    for (int32_t y = 0; y < nav.mHeight; ++y)
        for (int32_t x = 0; x < nav.mWidth; ++x)
            nav.Row(y)[x] = CPixel(((x / 16 + y / 16) & 1) ? 0xFFB8B8B8u : 0xFFE8E8E8u);
}

// Draws the stencil, through its shadow, over the sheet with the view's (0, 0) at
// (left, top).
void DrawOver(CImage& sheet, CFrisketWidget& s, int32_t left, int32_t top, int32_t size)
{
    const fCPoint saved = sheet.GetOrigin();
    sheet.SetOrigin(fCPoint(left, top));
    EXPECT_EQ(s.Draw(fCRect(0, 0, size, size), &sheet, 255), kNoErr);
    sheet.SetOrigin(saved);
}

TEST_F(RulerDrawingTest, ContactSheet)
{
    const char* folder = std::getenv("VELMORA_WRITE_PNG");
    if (!folder)
        GTEST_SKIP() << "VELMORA_WRITE_PNG names no folder";
    constexpr int32_t kTile = 440;
    const float angles[] = {0.0f, 0.1f, 0.25f, 0.5f};
    const float zooms[] = {0.25f, 1.0f, 4.0f};
    // Each angle resting, then lifted.
    CImage sheet(kTile * 8, kTile * 3 * 3);
    CImNav out(&sheet);
    Checkerboard(out);
    out.Release();
    view->SetSize(kTile, kTile, 0);
    for (int32_t tint = 0; tint < 3; ++tint)
        for (int32_t z = 0; z < 3; ++z)
            for (int32_t a = 0; a < 4; ++a) {
                cview.SetZoom(zooms[z], 0);
                // Half the turn from the view, half from the ruler.
                cview.SetAngle(angles[a] / 2.0f, 0);
                auto* s = new CFrisketWidget;
                s->SetManager(&manager);
                s->SetKind(kFrisketKindRuler);
                s->SetMode(tint, 0);
                s->SetLength(350.0f, 0);
                s->SetUnits(0, tint == 1 ? 2 : 1);
                const fCRPoint centre =
                    manager.ViewToCanvasPoint(fCRPoint(kTile / 2.0f, kTile / 2.0f)) -
                    fCRPoint(float(canvas.GetWidth()) / 2.0f, float(canvas.GetHeight()) / 2.0f);
                ASSERT_EQ(manager.SetupFrisket(s, 1.0f / zooms[z], angles[a] / 2.0f, centre), kNoErr);
                DrawOver(sheet, *s, 2 * a * kTile, (tint * 3 + z) * kTile, kTile);
                ASSERT_EQ(s->SetLifted(1, 0), kNoErr);
                DrawOver(sheet, *s, (2 * a + 1) * kTile, (tint * 3 + z) * kTile, kTile);
                manager.HandleMessage(kMsgCanvasReplacing, nullptr, 0, 1);
            }
    sImageSaveSettings settings;
    const std::string path = std::string(folder) + "/ruler_sheet.png";
    EXPECT_EQ(SaveImage(fCString(path.c_str()), &sheet, fCString(u"PNG"), &settings), kNoErr);
}

} // namespace
