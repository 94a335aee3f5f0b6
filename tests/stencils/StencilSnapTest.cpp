// Strokes guided along stencil edges: the start search and the edge walk on
// synthetic guide masks and on the masks of real rulers, the refine table, and a
// pencil stroke through the stroke pipeline that slides along a turned ruler.
// With VELMORA_WRITE_PNG naming a folder the stroke is written there as a PNG.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "Fennik/Images/ImageFiles.h"
#include "painting/canvas/CStencilHost.h"
#include "painting/cells/CPaintCellNav.h"
#include "painting/layers/CLayer.h"
#include "painting/view/CCanvasView.h"
#include "tests/stencils/StencilTestSupport.h"
#include "tests/support/FakeClock.h"
#include "tests/tools/replay/StrokeReplay.h"
#include "tools/CPencilNew.h"

using namespace stenciltest;

namespace {

constexpr float kTwoPi = 6.2831855f;

// The controller's part: the canvas's stencil hooks go to the manager.
class SnapHost : public canvastest::FakeHost, public CStencilHost
{
public:
    void SnapStrokeStart(fCRPoint& position) override { stencils->SnapStrokeStart(position); }
    bool SnapStrokeSegment(const fCRPoint& position, fCArray<fCRPoint>& path) override
    {
        const int32_t before = path.count;
        stencils->SnapStrokeSegment(position, path);
        return path.count > before;
    }
    int32_t GetStencilCount() override { return stencils->GetFrisketCount(); }
    uint32_t GetStencilID(int32_t) override { return 0; }
    error SaveStencil(uint32_t, fCStream*, int32_t) override { return kErrBadParam; }
    error LoadStencil(uint32_t, fCStream*, int64_t) override { return kErrBadParam; }
    error BuildStencil(fCStream*, int64_t, uint32_t) override { return kErrBadParam; }
    error RemoveStencil(uint32_t) override { return kErrBadParam; }
    error AddStencilFromSource(int32_t, uint32_t) override { return kErrBadParam; }

    CVL3FrisketManager* stencils = nullptr;
};

struct SnapTest : StencilFixture
{
    CImage8 guide;

    void SetUp() override
    {
        Make(600, 400, 400, 300);
        ASSERT_EQ(guide.Create(600, 400), kNoErr);
        Fill(&guide, 0);
        manager.SetGuideMask(&guide);
    }

    // The window point of a canvas point and back (the pixel-centre convention).
    fCRPoint ToWindow(const fCRPoint& p) const
    {
        fCRPoint q = p;
        cview.CanvasToView(q);
        return {q.x + 0.5f, q.y + 0.5f};
    }
    fCRPoint ToCanvas(const fCRPoint& w) const
    {
        fCRPoint p(w.x - 0.5f, w.y - 0.5f);
        cview.ViewToCanvas(p);
        return p;
    }

    void Square(int32_t left, int32_t top, int32_t right, int32_t bottom, uint8_t value = 255)
    {
        const fCRect r(left, top, right, bottom);
        CImNav8 nav(&guide, r);
        nav.Fill(value);
    }

    // The start snapped from window point w; the window point it landed on.
    fCRPoint SnapFrom(const fCRPoint& w)
    {
        fCRPoint p = ToCanvas(w);
        manager.SnapStrokeStart(p);
        EXPECT_NEAR(ToWindow(p).x, manager.GetLastSnapped().x, 1e-3f);
        EXPECT_NEAR(ToWindow(p).y, manager.GetLastSnapped().y, 1e-3f);
        return manager.GetLastSnapped();
    }

    // A guiding ruler centred on a window point (length and thickness in window pixels
    // at zoom 1), beside any others.
    CFrisketWidget* RulerAt(const fCRPoint& w, float length, float turns, float scale = 1.0f)
    {
        auto* s = new CFrisketWidget;
        s->SetManager(&manager);
        s->SetKind(kFrisketKindRuler);
        s->SetMode(kFrisketGuides, 0);
        s->SetLength(length / scale, 0);
        const fCRPoint centre = manager.ViewToCanvasPoint(w) -
                                fCRPoint(float(canvas.GetWidth()) / 2.0f, float(canvas.GetHeight()) / 2.0f);
        EXPECT_EQ(manager.SetupFrisket(s, scale, turns, centre), kNoErr);
        return s;
    }

    // Where a window point lies in a ruler's frame: along its length and across it.
    static fCRPoint InRuler(const fCRPoint& w, const fCRPoint& centre, float turns)
    {
        fCRPoint v(w.x - centre.x, w.y - centre.y);
        v.Rotate(-turns * kTwoPi);
        return v;
    }
};

// Offsets of the refine table, one row each, computed by hand from the bytes.
TEST(RefineEdgePoint, EveryRowOfTheTable)
{
    struct Case
    {
        const char* row;
        std::vector<uint8_t> bytes; // one row of the mask
        int32_t x;
        float fx;
    };
    const Case cases[] = {
        {"no neighbours", {0}, 0, 0.5f},
        {"right only, darker", {100, 40}, 0, 0.5f + 60.0f / 256.0f},
        {"right only, brighter", {10, 250}, 0, 1.0f - 112.0f / 256.0f},
        {"left only, brighter", {250, 10}, 1, 112.0f / 256.0f},
        {"both brighter", {200, 10, 200}, 1, 0.5f},
        {"left brighter, right darker", {255, 50, 20}, 1, 0.30078125f + 0.69921875f * 30.0f / 128.0f},
        {"left only, darker", {20, 100}, 1, 0.5f - 80.0f / 256.0f},
        {"left darker, right darker", {40, 100, 20}, 1, 0.5f + 20.0f / 128.0f},
        {"left darker, right brighter", {40, 100, 255}, 1, 0.89453125f * (1.0f - 60.0f / 128.0f)},
    };
    for (const Case& c : cases) {
        // As a row (fx) and as a column (fy); the other axis has no neighbours.
        CImage8 row(int32_t(c.bytes.size()), 1), column(1, int32_t(c.bytes.size()));
        {
            CImNav8 r(&row), k(&column);
            for (size_t i = 0; i < c.bytes.size(); ++i) {
                r.Row(0)[i] = c.bytes[i];
                k.Row(int32_t(i))[0] = c.bytes[i];
            }
        }
        CImNav8 r(&row), k(&column);
        fCRPoint p(float(c.x) + 0.7f, 0.2f), q(0.9f, float(c.x) + 0.3f);
        CVL3FrisketManager::RefineEdgePoint(p, r);
        CVL3FrisketManager::RefineEdgePoint(q, k);
        EXPECT_FLOAT_EQ(p.x, float(c.x) + c.fx) << c.row;
        EXPECT_FLOAT_EQ(p.y, 0.5f) << c.row;
        EXPECT_FLOAT_EQ(q.x, 0.5f) << c.row;
        EXPECT_FLOAT_EQ(q.y, float(c.x) + c.fx) << c.row;
    }
    // Inside pixels and points off the mask stay where they are.
    CImage8 inside(2, 1);
    Fill(&inside, 200);
    CImNav8 nav(&inside);
    for (fCRPoint p :
         {fCRPoint(0.3f, 0.3f), fCRPoint(-1.5f, 0.0f), fCRPoint(2.0f, 0.0f), fCRPoint(NAN, 0.0f)}) {
        const fCRPoint before = p;
        CVL3FrisketManager::RefineEdgePoint(p, nav);
        EXPECT_TRUE(p.x == before.x || (std::isnan(p.x) && std::isnan(before.x)));
        EXPECT_EQ(p.y, before.y);
    }
}

TEST_F(SnapTest, AStrokeAwayFromEveryStencilIsLeftAlone)
{
    Square(200, 100, 300, 200);
    const fCRPoint start = ToCanvas({150.5f, 150.5f});
    fCRPoint p = start;
    manager.SnapStrokeStart(p);
    EXPECT_EQ(p, start);
    // Its segments come back as the pointer's points.
    fCArray<fCRPoint> path;
    const fCRPoint next = ToCanvas({160.5f, 140.5f});
    ASSERT_EQ(manager.SnapStrokeSegment(next, path), kNoErr);
    ASSERT_EQ(path.count, 1);
    EXPECT_EQ(path[0], next);
    EXPECT_NEAR(manager.GetLastSnapped().x, 160.5f, 1e-3f);
}

TEST_F(SnapTest, AStartInsideASquareLandsOnTheNearestOutsideEdge)
{
    struct Case
    {
        const char* name;
        uint8_t softColumn; // the byte of the column just left of the square
        fCRPoint expected;
    };
    // Hard edge: Far(255 - 0) = 0.50390625 across, 0.5 down. Soft edge (96 left of the
    // square): Far(255 - 96) × (1 - 96 / 128) = 0.2197265625.
    const Case cases[] = {{"hard", 0, {199.50390625f, 150.5f}}, {"soft", 96, {199.2197265625f, 150.5f}}};
    for (const Case& c : cases) {
        Fill(&guide, 0);
        Square(200, 100, 300, 200);
        Square(199, 100, 200, 200, c.softColumn);
        const fCRPoint at = SnapFrom({210.5f, 150.5f});
        EXPECT_FLOAT_EQ(at.x, c.expected.x) << c.name;
        EXPECT_FLOAT_EQ(at.y, c.expected.y) << c.name;
    }
}

TEST_F(SnapTest, ANoOutsideMaskGivesTheSentinelAndTheLastColumnItsLeftNeighbour)
{
    Fill(&guide, 255);
    fCRPoint p = ToCanvas({300.5f, 200.5f});
    manager.SnapStrokeStart(p);
    EXPECT_EQ(manager.GetLastSnapped(), fCRPoint(-10000.0f, -10000.0f));
    EXPECT_LT(p.x, -5000.0f); // far off the canvas: the stroke leaves no paint
    EXPECT_LT(p.y, -5000.0f);

    // Only the window's right column and bottom row are outside.
    Square(599, 0, 600, 400, 0);
    fCRPoint right = SnapFrom({590.5f, 100.5f});
    EXPECT_FLOAT_EQ(right.x, 599.0f + 127.0f / 256.0f); // Near(255)
    EXPECT_FLOAT_EQ(right.y, 100.5f);
    Fill(&guide, 255);
    Square(0, 399, 600, 400, 0);
    fCRPoint bottom = SnapFrom({100.5f, 396.5f});
    EXPECT_FLOAT_EQ(bottom.x, 100.5f);
    EXPECT_FLOAT_EQ(bottom.y, 399.0f + 127.0f / 256.0f);
}

// The start search as written: square rings, every pixel of each, the first nearest
// outside pixel, stopping once the best distance is below the ring number squared.
fCRPoint ReferenceStart(const CImNav8& mask, const fCRPoint& q)
{
    const int32_t w = mask.mWidth, h = mask.mHeight, ix = int32_t(q.x), iy = int32_t(q.y);
    fCRPoint best(-10000.0f, -10000.0f);
    if (mask.Row(iy)[ix] < 128)
        return q;
    float bestD = 1e20f;
    bool found = false;
    auto consider = [&](int32_t x, int32_t y) {
        if (mask.Row(y)[x] >= 128)
            return;
        found = true;
        const float dx = q.x - float(x), dy = q.y - float(y), d = dx * dx + dy * dy;
        if (d < bestD) {
            bestD = d;
            best = fCRPoint(float(x), float(y));
        }
    };
    for (int32_t k = 0;; ++k) {
        const int32_t x0 = ix - 1 - k, x1 = ix + 1 + k, y0 = iy - 1 - k, y1 = iy + 1 + k;
        for (int32_t pass = 0; pass < 2; ++pass) {
            const int32_t y = pass ? y1 : y0, x = pass ? x1 : x0;
            for (int32_t xx = std::max(x0, 0); y >= 0 && y < h && xx <= std::min(x1, w - 1); ++xx)
                consider(xx, y);
            for (int32_t yy = std::max(y0, 0); x >= 0 && x < w && yy <= std::min(y1, h - 1); ++yy)
                consider(x, yy);
        }
        if ((x0 - 1 < 0 && y0 - 1 < 0 && x1 + 1 >= w && y1 + 1 >= h) || (found && bestD < float(k * k)))
            break;
    }
    if (found)
        CVL3FrisketManager::RefineEdgePoint(best, mask);
    return best;
}

// Random blobs of soft and hard inside bytes, random starts inside them: the search
// lands where the plain ring search lands (it passes over inside runs and blocks).
TEST_F(SnapTest, TheStartSearchAgreesWithThePlainRingSearch)
{
    uint32_t seed = 12345;
    auto next = [&seed](int32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return int32_t((seed >> 8) % uint32_t(n));
    };
    for (int32_t round = 0; round < 40; ++round) {
        Fill(&guide, round % 4 == 0 ? 255 : 0);
        for (int32_t i = 0; i < 12; ++i) {
            const int32_t x = next(560), y = next(360), size = 20 + next(220);
            Square(x, y, std::min(x + size, 600), std::min(y + size / 2 + 10, 400),
                   uint8_t(round % 4 == 0 ? next(128) : 128 + next(128)));
        }
        CImNav8 nav(&guide);
        for (int32_t i = 0; i < 10; ++i) {
            const fCRPoint w(float(next(600)) + 0.5f, float(next(400)) + 0.5f);
            const fCRPoint expected = ReferenceStart(nav, w);
            fCRPoint p = ToCanvas(w);
            manager.SnapStrokeStart(p);
            ASSERT_EQ(manager.GetLastSnapped(), expected) << round << " " << w.x << "," << w.y;
        }
    }
}

TEST_F(SnapTest, SegmentsSlideAlongTheEdgeAndStopWhenThePointerLeavesIt)
{
    Square(200, 100, 300, 200);
    SnapFrom({210.5f, 150.5f});
    // Down along the left edge, the pointer inside the square: one point per pixel
    // step, each on the outside column.
    fCArray<fCRPoint> path;
    ASSERT_EQ(manager.SnapStrokeSegment(ToCanvas({205.5f, 170.5f}), path), kNoErr);
    ASSERT_EQ(path.count, 20);
    for (int32_t i = 0; i < path.count; ++i) {
        const fCRPoint w = ToWindow(path[i]);
        EXPECT_NEAR(w.x, 199.50390625f, 1e-3f) << i;
        EXPECT_NEAR(w.y, 151.5f + float(i), 1e-3f) << i;
    }
    // The pointer moves away into the square: the stroke stays where it was.
    const fCRPoint last = manager.GetLastSnapped();
    path.RemoveAll();
    ASSERT_EQ(manager.SnapStrokeSegment(ToCanvas({280.5f, 170.5f}), path), kNoErr);
    ASSERT_EQ(path.count, 1);
    EXPECT_EQ(manager.GetLastSnapped(), last);
    EXPECT_NEAR(ToWindow(path[0]).x, last.x, 1e-3f);
    EXPECT_NEAR(ToWindow(path[0]).y, last.y, 1e-3f);

    // The square moved under the last point: the segment starts again from its edge.
    Square(150, 100, 300, 240);
    path.RemoveAll();
    ASSERT_EQ(manager.SnapStrokeSegment(ToCanvas({150.5f, 150.5f}), path), kNoErr);
    ASSERT_EQ(path.count, 1);
    EXPECT_NEAR(ToWindow(path[0]).x, 149.50390625f, 1e-3f);
}

TEST_F(SnapTest, WithoutAMaskOrOutsideTheWindowNothingIsGuided)
{
    Square(200, 100, 300, 200);
    SnapFrom({210.5f, 150.5f});
    fCArray<fCRPoint> path;
    manager.SetGuideMask(nullptr);
    fCRPoint p = ToCanvas({210.5f, 150.5f});
    const fCRPoint before = p;
    manager.SnapStrokeStart(p);
    EXPECT_EQ(p, before);
    ASSERT_EQ(manager.SnapStrokeSegment(p, path), kNoErr);
    EXPECT_EQ(path.count, 0);

    // The canvas then keeps the pointer's point.
    SnapHost host;
    host.stencils = &manager;
    gStencilHost = &host;
    canvas.SetStencilsOn(1);
    ASSERT_EQ(canvas.ApplyFrisketToPath(before, path), kNoErr);
    ASSERT_EQ(path.count, 1);
    EXPECT_EQ(path[0], before);
    gStencilHost = nullptr;

    // A last point outside the window appends nothing.
    manager.SetGuideMask(&guide);
    fCRPoint off = ToCanvas({-40.5f, 10.5f});
    manager.SnapStrokeStart(off);
    path.RemoveAll();
    ASSERT_EQ(manager.SnapStrokeSegment(ToCanvas({100.5f, 10.5f}), path), kNoErr);
    EXPECT_EQ(path.count, 0);
}

TEST_F(SnapTest, AStartInsideARulerLandsOnALongEdgeNeverAnEnd)
{
    // A ruler 200 × 65 turned by 0.1; starts 2 pixels from an end and 25 from a long
    // edge: the band beyond the end is skipped well past the ruler's own rectangle.
    const fCRPoint centre(300.0f, 200.0f);
    RulerAt(centre, 200.0f, 0.1f);
    for (float side : {-1.0f, 1.0f}) {
        fCRPoint local(side * 98.0f, side * 7.5f);
        local.Rotate(0.1f * kTwoPi);
        const fCRPoint at = SnapFrom(centre + local);
        const fCRPoint v = InRuler(at, centre, 0.1f);
        // Half the thickness across (within the anti-aliased edge), the same long edge.
        EXPECT_NEAR(std::fabs(v.y), 32.5f, 1.5f) << side;
        EXPECT_GT(v.y * side, 0.0f) << side;
        EXPECT_LE(std::fabs(v.x), 100.0f) << side;
    }
}

TEST_F(SnapTest, OfTwoRulersTheNearerLongEdgeDecidesAndTheEarlierOnATie)
{
    // A at y 200 and B at y 215, both 100 long, B 10 to the right: A's band beyond its
    // right end runs over x > 350, y 167.5 … 232.5.
    RulerAt({300.0f, 200.0f}, 100.0f, 0.0f);
    RulerAt({310.0f, 215.0f}, 100.0f, 0.0f);
    struct Case
    {
        const char* name;
        fCRPoint start;
        float left, right, top, bottom; // where the landing lies
    };
    const Case cases[] = {
        // B's top edge is 2.5 away, A's 17.5: B decides, A's band is searched and holds
        // the nearest outside pixel, at its corner with B (about (351, 182)). Had A
        // decided, its band would be skipped and the landing would be past B's end.
        {"B nearer", {346.0f, 185.0f}, 349.0f, 355.0f, 178.0f, 184.0f},
        // 25 from A's bottom and from B's top: A, the earlier, decides; its band is
        // skipped, so the corner at (351, 182) is not taken and the stroke goes to
        // the corner of A's bottom edge and B's end (had B decided: (351, 182)).
        {"tie", {346.0f, 207.5f}, 358.0f, 363.0f, 231.0f, 236.0f},
    };
    for (const Case& c : cases) {
        const fCRPoint at = SnapFrom(c.start);
        EXPECT_GT(at.x, c.left) << c.name << " " << at.x << "," << at.y;
        EXPECT_LT(at.x, c.right) << c.name << " " << at.x << "," << at.y;
        EXPECT_GT(at.y, c.top) << c.name << " " << at.x << "," << at.y;
        EXPECT_LT(at.y, c.bottom) << c.name << " " << at.x << "," << at.y;
    }
    // With A alone the start near its end goes to its top edge.
    manager.HandleMessage(kMsgCanvasReplacing, nullptr, 0, 1);
    Fill(&guide, 0);
    RulerAt({300.0f, 200.0f}, 100.0f, 0.0f);
    const fCRPoint alone = SnapFrom({346.0f, 185.0f});
    EXPECT_LE(alone.x, 350.0f);
    EXPECT_NEAR(alone.y, 167.5f, 1.5f);
}

// ---- a pencil stroke along a turned ruler ----

struct StrokeTest : SnapTest
{
    SnapHost snapHost;
    CReplayToolHost toolHost;
    FakeClock clock;

    void SetUp() override
    {
        SnapTest::SetUp();
        snapHost.stencils = &manager;
        gStencilHost = &snapHost;
    }
    void TearDown() override
    {
        gStencilHost = nullptr;
        SnapTest::TearDown();
    }

    // One stroke through window points, 20 ms apart, with the pencil.
    void Stroke(CToolBase& tool, const std::vector<fCRPoint>& points)
    {
        std::vector<fCRPoint> onCanvas;
        for (const fCRPoint& point : points)
            onCanvas.push_back(ToCanvas(point));
        stenciltest::PaintStroke(canvas, tool, clock, onCanvas);
    }

    // Painted cells by how deep they lie inside the ruler (canvas pixels; negative
    // outside), counted as deep (> limit) or on the edge band.
    void CountPaint(const fCRPoint& centre, float turns, float halfLength, float limit, int32_t& deep,
                    int32_t& edge)
    {
        deep = edge = 0;
        auto* layer = static_cast<CLayer*>(canvas.GetLayerManager()->GetLayer(0));
        CPaintCellNav nav(layer->GetCellMap());
        for (int32_t y = 0; y < canvas.GetHeight(); ++y) {
            nav.MoveTo(0, y);
            for (int32_t x = 0; x < canvas.GetWidth(); ++x) {
                const CPaintCell* cell = nav.NextCell(1);
                if (!cell || !cell->colour.GetAlpha())
                    continue;
                const fCRPoint v = InRuler(fCRPoint(float(x) + 0.5f, float(y) + 0.5f), centre, turns);
                if (std::fabs(v.x) > halfLength)
                    continue;
                const float depth = 32.5f - std::fabs(v.y);
                deep += depth > limit;
                edge += std::fabs(depth) <= 3.0f;
            }
        }
    }
};

TEST_F(StrokeTest, APencilStrokeStartedInsideARulerRunsAlongItsEdge)
{
    // Mode 2 over the middle of the canvas, turned by 0.1; the drag starts 5 pixels
    // inside the upper long edge and wanders 20 pixels into the ruler.
    const fCRPoint centre(300.0f, 200.0f);
    CFrisketWidget* ruler = RulerAt(centre, 300.0f, 0.1f);
    ASSERT_TRUE(canvas.GetStencilsOn());
    std::vector<fCRPoint> drag;
    for (int32_t i = 0; i <= 24; ++i) {
        const float along = -110.0f + 9.0f * float(i);
        const float depth = 5.0f + 15.0f * std::sin(float(i) / 24.0f * 3.14159f);
        fCRPoint local(along, -32.5f + depth);
        local.Rotate(0.1f * kTwoPi);
        drag.push_back(centre + local);
    }
    CPencilNew pencil;
    pencil.ResetSettings();
    Stroke(pencil, drag);

    // In canvas pixels (zoom 1): the ruler's centre and frame.
    const fCRPoint c = ToCanvas(centre + fCRPoint(0.5f, 0.5f));
    int32_t deep = 0, edge = 0;
    CountPaint(c, 0.1f, 140.0f, 4.0f, deep, edge);
    EXPECT_EQ(deep, 0);
    EXPECT_GT(edge, 150);

    if (const char* folder = std::getenv("VELMORA_WRITE_PNG")) {
        // The painting with the ruler's guide mask tinted blue and the pointer's path in red.
        ASSERT_EQ(canvas.RenderLayer(kRenderAllLayers, 0), kNoErr);
        CImage sheet;
        CImage* display = canvas.GetDisplayImage();
        ASSERT_EQ(sheet.Create(display->GetWidth(), display->GetHeight()), kNoErr);
        {
            CImNav in(display), out(&sheet);
            CImNav8 mask(&guide);
            for (int32_t y = 0; y < out.mHeight; ++y)
                for (int32_t x = 0; x < out.mWidth; ++x) {
                    const fCRPoint w = ToWindow(fCRPoint(float(x) + 0.5f, float(y) + 0.5f));
                    const uint32_t a = mask.Row(int32_t(w.y))[int32_t(w.x)] / 3;
                    const uint32_t p = uint32_t(in.Row(y)[x]);
                    const uint32_t r = (((p >> 16) & 255) * (255 - a) + 90 * a) / 255;
                    const uint32_t g = (((p >> 8) & 255) * (255 - a) + 150 * a) / 255;
                    const uint32_t b = ((p & 255) * (255 - a) + 255 * a) / 255;
                    out.Row(y)[x] = CPixel(0xFF000000u | (r << 16) | (g << 8) | b);
                }
            for (const fCRPoint& w : drag) {
                const fCRPoint c = ToCanvas(w);
                out.Row(int32_t(c.y))[int32_t(c.x)] = CPixel(0xFFE02020u);
            }
        }
        sImageSaveSettings settings;
        const std::string path = std::string(folder) + "/stencil_guided_stroke.png";
        EXPECT_EQ(SaveImage(fCString(path.c_str()), &sheet, fCString(u"PNG"), &settings), kNoErr);
    }

    // The same drag with the ruler hidden paints deep where the ruler was.
    ruler->SetVisible(0, 0);
    ASSERT_EQ(manager.UpdateMasksFor(ruler), kNoErr);
    ASSERT_FALSE(canvas.GetStencilsOn());
    Stroke(pencil, drag);
    CountPaint(c, 0.1f, 140.0f, 4.0f, deep, edge);
    EXPECT_GT(deep, 100);
}

} // namespace
