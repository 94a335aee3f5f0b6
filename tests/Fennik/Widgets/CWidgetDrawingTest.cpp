/*
 * Checks how a widget tree is drawn into an image: clipping, origin, opacity, effects, front to
 * back order and dirty areas. RenderLog is attached as a render procedure and records the
 * rectangle, opacity and origin a widget draws with, while FixedEffect records the same kind of
 * calls for effects. Two ways of drawing are compared: Draw, the ordinary one, and DrawWidgetInto
 * with DrawOpaque, which skip what opaque widgets hide. A random test requires both to give equal
 * pixels. The last test covers the pixel mixing hooks and the scope that swaps them.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <stdexcept>
#include <vector>

#include "Fennik/Compositing/WidgetMixHooks.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Widgets/CCoWidget.h"
#include "tests/Fennik/Widgets/WidgetTestSupport.h"

namespace {

// Records what reaches the content step: the rectangle, the opacity and the image
// origin at the time.
struct RenderLog
{
    struct Call
    {
        CWidget* widget;
        fCRect rect;
        int32_t opacity;
        fCPoint origin;
    };
    std::vector<Call> calls;
    // Proc returns this for each call, so a test makes the content step fail by setting it.
    error result = kNoErr;

    // A plain function with a user pointer, which must be the RenderLog that was registered with
    // it and must outlive the drawing.
    static error Proc(void* user, CWidget* widget, const fCRect& rect, CImage* image, int32_t opacity)
    {
        auto* log = static_cast<RenderLog*>(user);
        // The origin is copied now because drawing puts the image's old origin back before it
        // returns.
        log->calls.push_back({widget, rect, opacity, image->GetOrigin()});
        return log->result;
    }
    int CountFor(const CWidget* w) const
    {
        int n = 0;
        for (const Call& c : calls)
            n += c.widget == w;
        return n;
    }
};

// Flattens the image row by row, so that two images of one size can be compared as vectors.
std::vector<uint32_t> Pixels(CImage& image)
{
    CImNav nav(&image, nullptr);
    std::vector<uint32_t> out;
    for (int32_t y = 0; y < nav.mHeight; ++y)
        for (int32_t x = 0; x < nav.mWidth; ++x)
            out.push_back(nav.Row(y)[x]);
    return out;
}

uint32_t PixelAt(CImage& image, int32_t x, int32_t y)
{
    CImNav nav(&image, nullptr);
    return nav.Row(y)[x];
}

class CWidgetDrawing : public ::testing::Test
{
protected:
    WidgetTestApp app;
};

} // namespace

TEST_F(CWidgetDrawing, OpacityMultipliesDownTheTree)
{
    struct Case
    {
        int32_t opacity, incoming, expected;
    };
    // The result is ((opacity + 1) * incoming) >> 8. For 128 under 255 that is 129 * 255 = 32895,
    // shifted to 128; the + 1 lets 255 pass the incoming value unchanged. At 0 the content step is
    // still called, with opacity 0.
    const Case cases[] = {{128, 255, 128}, {0, 255, 0}, {255, 200, 200}, {255, 255, 255}, {127, 128, 64}};
    for (const Case& c : cases) {
        TestWidget w;
        w.SetSize(4, 4, 0);
        w.SetOpacity(c.opacity, 0);
        RenderLog log;
        w.SetRenderProc(&RenderLog::Proc, &log);
        CImage image(4, 4);
        ASSERT_EQ(w.Draw(fCRect(0, 0, 4, 4), &image, c.incoming), kNoErr);
        ASSERT_EQ(log.calls.size(), 1u);
        EXPECT_EQ(log.calls[0].opacity, c.expected) << c.opacity << " under " << c.incoming;
    }

    // A translucent parent draws its children at 255 unless it propagates its opacity.
    TestWidget parent;
    parent.SetSize(10, 10, 0);
    parent.SetOpacity(100, 0);
    auto* child = AddAt(&parent, new TestWidget("c"), {0, 0, 5, 5});
    RenderLog log;
    child->SetRenderProc(&RenderLog::Proc, &log);
    CImage image(10, 10);
    parent.SetPropagateOpacity(0, 0);
    parent.Draw(fCRect(0, 0, 10, 10), &image, 255);
    parent.SetPropagateOpacity(1, 0);
    parent.Draw(fCRect(0, 0, 10, 10), &image, 255);
    ASSERT_EQ(log.calls.size(), 2u);
    EXPECT_EQ(log.calls[0].opacity, 255);
    // With propagation the parent's own result, 25755 >> 8 = 100, reaches the child, whose opacity
    // of 255 leaves it as it is.
    EXPECT_EQ(log.calls[1].opacity, (101 * 255) >> 8);
}

TEST_F(CWidgetDrawing, DrawClipsMovesTheOriginAndLayersEffects)
{
    TestWidget parent;
    parent.SetSize(40, 40, 0);
    auto* w = AddAt(&parent, new TestWidget("w"), {10, 20, 20, 30});
    RenderLog log;
    w->SetRenderProc(&RenderLog::Proc, &log);
    auto* under = new FixedEffect({-5, -5, 15, 15});
    auto* over = new FixedEffect({0, 0, 10, 10});
    w->AttachEffect(under, 0, 0);
    w->AttachEffectLayer2(over, 0, 0);
    // The union of both effects, (-5, -5, 15, 15) in local coordinates, moved by the widget's
    // corner (10, 20).
    ASSERT_EQ(w->GetDrawnBounds(), fCRect(5, 15, 25, 35));
    CImage image(40, 40);

    // Clipped to the widget and shifted into its local coordinates, origin at its corner.
    ASSERT_EQ(parent.Draw(fCRect(0, 0, 15, 25), &image, 255), kNoErr);
    ASSERT_EQ(log.calls.size(), 1u);
    // The widget keeps (10, 20, 15, 25) of the drawn rectangle, which is (0, 0, 5, 5) from its
    // corner. The effect is clipped to its own extent instead, so its rectangle starts at -5.
    EXPECT_EQ(log.calls[0].rect, fCRect(0, 0, 5, 5));
    EXPECT_EQ(log.calls[0].origin, fCPoint(10, 20));
    EXPECT_EQ(image.GetOrigin(), fCPoint(0, 0));
    ASSERT_EQ(under->draws.size(), 1u);
    EXPECT_EQ(under->draws[0].rect, fCRect(-5, -5, 5, 5));

    // A rectangle beside the widget but on an effect draws only the effect.
    log.calls.clear();
    under->draws.clear();
    // This area ends at x 9 and y 19, short of the widget's corner at (10, 20) but within the
    // lower effect's margin.
    ASSERT_EQ(parent.Draw(fCRect(5, 15, 9, 19), &image, 255), kNoErr);
    EXPECT_TRUE(log.calls.empty());
    EXPECT_EQ(under->draws.size(), 1u);

    // Hidden, or a rectangle off the drawn bounds: nothing, and 0.
    under->draws.clear();
    EXPECT_EQ(parent.Draw(fCRect(30, 0, 40, 10), &image, 255), kNoErr);
    w->SetVisible(0, 0);
    EXPECT_EQ(parent.Draw(fCRect(0, 0, 40, 40), &image, 255), kNoErr);
    EXPECT_TRUE(log.calls.empty());
    EXPECT_TRUE(under->draws.empty());
}

TEST_F(CWidgetDrawing, EffectOpacityHiddenBandsAndRefresh)
{
    TestWidget w;
    w.SetSize(40, 80, 0);
    auto* effect = new FixedEffect({0, 0, 40, 80});
    w.AttachEffect(effect, 0, 0);
    CImage image(40, 80);

    struct Case
    {
        int32_t owner, effect, expected;
    };
    // The owner's resulting opacity scales the effect's: 127 with 200 gives (128 * 200) >> 8 =
    // 100. An effect with opacity 0 is still called.
    for (const Case& c : {Case{255, 255, 255}, Case{127, 200, 100}, Case{255, 0, 0}}) {
        effect->draws.clear();
        w.SetOpacity(c.owner, 0);
        effect->SetOpacity(c.effect, 0);
        w.Draw(fCRect(0, 0, 40, 80), &image, 255);
        ASSERT_EQ(effect->draws.size(), 1u);
        EXPECT_EQ(effect->draws[0].opacity, c.expected);
    }
    w.SetOpacity(255, 0);
    effect->SetOpacity(255, 0);

    // Hiding two bands leaves the effect visible only in rows 26 to 57.
    ASSERT_EQ(effect->InvalidateRect(fCRect(0, 0, 40, 26), 0), kNoErr);
    ASSERT_EQ(effect->InvalidateRect(fCRect(0, 58, 40, 80), 0), kNoErr);
    effect->draws.clear();
    w.Draw(fCRect(0, 0, 40, 80), &image, 255);
    ASSERT_EQ(effect->draws.size(), 1u);
    EXPECT_EQ(effect->draws[0].rect, fCRect(0, 26, 40, 58));

    // A hidden region over the whole extent draws nothing; Refresh shows it all again.
    effect->InvalidateRect(fCRect(0, 0, 40, 80), 0);
    effect->draws.clear();
    w.Draw(fCRect(0, 0, 40, 80), &image, 255);
    EXPECT_TRUE(effect->draws.empty());
    effect->Refresh(0);
    w.Draw(fCRect(0, 0, 40, 80), &image, 255);
    ASSERT_EQ(effect->draws.size(), 1u);
    EXPECT_EQ(effect->draws[0].rect, fCRect(0, 0, 40, 80));

    // Without an owner the effect only changes its data.
    FixedEffect loose({0, 0, 5, 5});
    EXPECT_EQ(loose.GetOpacity(), 255);
    EXPECT_EQ(loose.InvalidateRect(fCRect(0, 0, 2, 2), 1), kNoErr);
    EXPECT_EQ(loose.GetHiddenRegion().GetCount(), 1);
    // Revealing the left column of the hidden 2 by 2 square leaves x from 1 to 2.
    EXPECT_EQ(loose.RevealRect(fCRect(0, 0, 1, 2), 1), kNoErr);
    EXPECT_EQ(loose.GetHiddenRegion().GetBounds(), fCRect(1, 0, 2, 2));
}

TEST_F(CWidgetDrawing, EffectHidingInvalidatesTheOwnerInTheRoot)
{
    CBackdrop* root = MakeRoot(100, 100);
    auto* w = AddAt(root, new TestWidget("w"), {10, 20, 50, 60});
    auto* effect = new FixedEffect({0, 0, 40, 40});
    w->AttachEffect(effect, 0, 0);
    // Adding the widget and its effect may already have marked areas dirty; clearing them leaves
    // only what the next call adds.
    const_cast<CRegion&>(root->GetDirtyRegion()).Clear();
    effect->InvalidateRect(fCRect(-100, 0, 5, 5), 0);
    // The part left of 0 is cut off, and the remaining (0, 0, 5, 5) is moved by the widget's
    // corner (10, 20).
    EXPECT_EQ(root->GetDirtyRegion().GetBounds(), fCRect(10, 20, 15, 25));
    delete root;
}

TEST_F(CWidgetDrawing, FrontChildLandsOnTopAndAnOpaqueOneEndsTheWalk)
{
    CBackdrop* root = MakeRoot(20, 20);
    CCoWidget* b = AddColour(root, {0, 0, 12, 12}, 0xFF0000FF);
    // The widget added last takes index 0 and lies in front. Point (6, 6) is in both, so it shows
    // red; (2, 2) is in b alone.
    CCoWidget* a = AddColour(root, {4, 4, 16, 16}, 0xFFFF0000); // index 0
    ASSERT_EQ(root->GetChild(0), a);
    CImage image(20, 20);
    ASSERT_EQ(root->Draw(fCRect(0, 0, 20, 20), &image, 255), kNoErr);
    EXPECT_EQ(PixelAt(image, 6, 6), 0xFFFF0000u);
    EXPECT_EQ(PixelAt(image, 2, 2), 0xFF0000FFu);

    // The occluding road: the opaque A ends the walk over its own area.
    a->SetOpaqueBlit(1);
    RenderLog log;
    b->SetRenderProc(&RenderLog::Proc, &log);
    fCRect covered;
    // The rectangle overlaps b up to x 12, so b would be logged if the walk went on behind a.
    ASSERT_EQ(root->DrawOpaque(fCRect(5, 5, 15, 15), &image, 255, covered), kNoErr);
    EXPECT_EQ(covered, fCRect(5, 5, 15, 15));
    EXPECT_TRUE(log.calls.empty());

    // An opaque-blit widget covers the whole clipped rectangle without its layer-0 effects.
    auto* effect = new FixedEffect({-2, -2, 14, 14});
    a->AttachEffect(effect, 0, 0);
    covered = fCRect();
    fCRect local;
    ASSERT_EQ(a->DrawOpaque(fCRect(0, 0, 20, 20), &image, 255, local), kNoErr);
    // The covered area is reported in a's own coordinates and reaches out to the effect's extent,
    // though the effect itself was not drawn.
    EXPECT_EQ(local, fCRect(-2, -2, 14, 14));
    EXPECT_TRUE(effect->draws.empty());
    delete root;
}

TEST_F(CWidgetDrawing, OpaqueRectangleDrawsOnceAndTheBandsTheOrdinaryWay)
{
    CBackdrop* root = MakeRoot(30, 30);
    CCoWidget* pane = AddColour(root, {5, 5, 25, 25}, 0xFF336699);
    // Only the upper half of the 20 by 20 pane is declared opaque, so the lower half is left over
    // as the band.
    ASSERT_EQ(pane->AddOpaqueRect(fCRect(0, 0, 20, 10)), kNoErr);
    RenderLog log;
    pane->SetRenderProc(&RenderLog::Proc, &log);
    CImage image(30, 30);
    fCRect covered;
    ASSERT_EQ(root->DrawWidgetInto(fCRect(0, 0, 30, 30), root, &image), kNoErr);
    // The opaque rectangle at 255, then the band below it by the ordinary road.
    ASSERT_GE(log.calls.size(), 2u);
    EXPECT_EQ(log.calls[0].rect, fCRect(0, 0, 20, 10));
    EXPECT_EQ(log.calls[0].opacity, 255);
    EXPECT_EQ(log.calls[1].rect, fCRect(0, 10, 20, 20));
    EXPECT_EQ(log.calls[1].origin, fCPoint(5, 5));
    // After the draw the pane's opaque-blit flag must read 0, and the image origin must be back at
    // (0, 0).
    EXPECT_EQ(pane->GetOpaqueBlit(), 0);
    EXPECT_EQ(image.GetOrigin(), fCPoint(0, 0));
    delete root;
}

TEST_F(CWidgetDrawing, ErrorsEndTheDrawAndRestoreTheOrigin)
{
    CBackdrop* root = MakeRoot(30, 30);
    auto* outer = AddAt(root, new TestWidget("o"), {3, 4, 28, 28});
    auto* inner = AddAt(outer, new TestWidget("i"), {2, 2, 10, 10});
    inner->AddOpaqueRect(fCRect(0, 0, 8, 8));
    RenderLog log;
    log.result = kErrBadParam;
    inner->SetRenderProc(&RenderLog::Proc, &log);
    CImage image(30, 30);
    // A starting origin other than (0, 0) tells a true restore from a reset to zero.
    image.SetOrigin(fCPoint(1, 1));
    EXPECT_EQ(root->Draw(fCRect(0, 0, 30, 30), &image, 255), kErrBadParam);
    EXPECT_EQ(image.GetOrigin(), fCPoint(1, 1));
    // The same failure is sent through each way of drawing. The error has to pass up from two
    // levels down, with each level undoing its shift of the origin on the way.
    EXPECT_EQ(root->DrawWidgetInto(fCRect(0, 0, 30, 30), root, &image), kErrBadParam);
    EXPECT_EQ(image.GetOrigin(), fCPoint(1, 1));
    EXPECT_EQ(inner->GetOpaqueBlit(), 0);
    fCRect covered;
    EXPECT_EQ(inner->DrawOpaque(fCRect(0, 0, 30, 30), &image, 255, covered), kErrBadParam);
    EXPECT_EQ(image.GetOrigin(), fCPoint(1, 1));
    delete root;
}

TEST_F(CWidgetDrawing, PreDrawPassWalksLikeDraw)
{
    TestWidget parent;
    parent.SetSize(50, 50, 0);
    auto* w = AddAt(&parent, new TestWidget("w"), {10, 10, 30, 30});
    w->SetOpacity(127, 0);
    auto* effect = new FixedEffect({-5, 0, 10, 10});
    effect->SetOpacity(200, 0);
    w->AttachEffectLayer1(effect, 2, 0);
    CImage image(50, 50);
    ASSERT_EQ(parent.PreDrawPass(fCRect(0, 0, 12, 12), &image, 255), kNoErr);
    ASSERT_EQ(effect->prepares.size(), 1u);
    // The effect lies at (5, 10, 20, 20) in the parent. Clipped to the 12 by 12 area that leaves
    // (5, 10, 12, 12), which is (-5, 0, 2, 2) from the widget's corner. The opacity is (128 * 200)
    // >> 8 = 100, as in drawing.
    EXPECT_EQ(effect->prepares[0].rect, fCRect(-5, 0, 2, 2));
    EXPECT_EQ(effect->prepares[0].opacity, 100);
    EXPECT_TRUE(effect->draws.empty());
}

// Random trees drawn by the occluding road and by the ordinary one give the same bytes.
// Opaque-blit widgets and opaque regions only sit where both roads agree: under
// ancestors that all draw at full opacity.
TEST_F(CWidgetDrawing, RandomTreesDrawTheSameByBothRoads)
{
    // The fixed seed makes a run repeatable, so the tree and pass numbers in a failure message
    // lead back to the same case.
    std::mt19937 rng(20261214);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const int32_t W = 64, H = 48;
    for (int tree = 0; tree < 300; ++tree) {
        CBackdrop* root = MakeRoot(W, H);
        root->SetBackgroundColour(CPixel(0xFF202830u), 0);
        struct Node
        {
            CWidget* widget;
            int32_t incoming; // the opacity the ordinary road hands it
            bool clean;       // it and every ancestor are handed 255
        };
        std::vector<Node> nodes{{root, 255, true}};
        const int count = pick(1, 50);
        for (int i = 0; i < count; ++i) {
            const Node parent = nodes[size_t(pick(0, int(nodes.size()) - 1))];
            // Tiny parents count as 4 wide and high here, so children can be larger than their
            // parent. Positions start at -4 to make some of them hang over the edge and need
            // clipping.
            const int32_t pw = std::max(parent.widget->Width(), 4), ph = std::max(parent.widget->Height(), 4);
            const int32_t x = pick(-4, pw - 2), y = pick(-4, ph - 2);
            const fCRect r(x, y, x + pick(1, pw), y + pick(1, ph));
            const int32_t opacity = pick(0, 3) == 0 ? pick(0, 255) : 255;
            CWidget* w;
            if (pick(0, 3) == 0) {
                w = AddAt(parent.widget, new CWidget, r);
                w->SetVisible(1, 0);
            } else {
                const uint32_t alpha = pick(0, 2) == 0 ? uint32_t(pick(0, 255)) : 255u;
                w = AddColour(parent.widget, r, (alpha << 24) | (uint32_t(rng()) & 0x00FFFFFF));
            }
            w->SetOpacity(opacity, 0);
            w->SetPropagateOpacity(pick(0, 1), 0);
            if (pick(0, 9) == 0)
                w->SetVisible(0, 0);
            // Repeats the widget's own opacity rule, so the test knows what the widget will draw
            // with before it decides what may be marked opaque.
            const int32_t o = int32_t(((uint32_t(opacity) + 1) * uint32_t(parent.incoming)) >> 8);
            const bool clean = parent.clean && parent.incoming == 255;
            // An opaque-blit widget needs a clean path and a resulting opacity of at least 1. An
            // opaque rectangle is drawn at 255, so it also needs full opacity and a fully opaque
            // colour, or the two ways would mix differently. The rectangle's random bottom may lie
            // above its top, which tries empty ones as well.
            auto* colour = dynamic_cast<CCoWidget*>(w);
            if (colour && clean && o >= 1 && pick(0, 4) == 0)
                w->SetOpaqueBlit(1);
            else if (colour && clean && opacity == 255 && colour->GetColour().GetAlpha() == 255 &&
                     pick(0, 3) == 0)
                w->AddOpaqueRect(
                    fCRect(pick(0, r.Width() / 2), pick(0, r.Height() / 2), r.Width(), pick(1, r.Height())));
            // The stored opacity is what this widget hands on to its children: its own result if
            // it propagates, otherwise 255.
            nodes.push_back({w, w->GetPropagateOpacity() ? o : 255, clean});
        }

        // Both images are kept through the three passes, so the partial redraws start from equal
        // pixels left by the full one.
        CImage ordinary(W, H), occluding(W, H);
        for (int pass = 0; pass < 3; ++pass) {
            fCRect rect(0, 0, W, H);
            if (pass > 0) {
                // The width is at most W - x, so the rectangle stays inside the image: at x = 62
                // it is 1 or 2 wide.
                const int32_t x = pick(0, W - 2), y = pick(0, H - 2);
                rect = fCRect(x, y, x + pick(1, W - x), y + pick(1, H - y));
            }
            ASSERT_EQ(root->Draw(rect, &ordinary, 255), kNoErr);
            ASSERT_EQ(root->DrawWidgetInto(rect, root, &occluding), kNoErr);
            const auto po = Pixels(ordinary), pc = Pixels(occluding);
            ASSERT_EQ(po, pc) << "tree " << tree << " pass " << pass;
        }
        delete root;
    }
}

TEST_F(CWidgetDrawing, InvalidateLocalRectOfAPlainWidgetReachesTheParentArea)
{
    CBackdrop* root = MakeRoot(100, 100);
    auto* plain = AddAt(root, new CWidget, {10, 20, 60, 70});
    plain->SetVisible(1, 0);
    AddAt(plain, new TestWidget("c"), {0, 0, 30, 30});
    const_cast<CRegion&>(root->GetDirtyRegion()).Clear();
    plain->InvalidateLocalRect(fCRect(0, 0, 5, 5), 0);
    // Only the given rectangle, moved by the widget's corner, becomes dirty, not the widget's
    // whole area or its child's.
    EXPECT_EQ(root->GetDirtyRegion().GetBounds(), fCRect(10, 20, 15, 25));
    delete root;
}

TEST_F(CWidgetDrawing, BlitRegionQueuesACopyBeforeTheOneItWouldOverwrite)
{
    CBackdrop* root = MakeRoot(100, 100);
    auto* w = AddAt(root, new TestWidget("w"), {0, 0, 50, 50});
    CRegion region;
    region.AddRect(fCRect(0, 0, 10, 10));
    region.AddRect(fCRect(10, 0, 20, 10));
    // Moving the left square by 10 puts it onto the right square's source, so the right one has to
    // be queued first or its pixels would be lost.
    ASSERT_EQ(w->BlitRegion(region, fCPoint(10, 0)), kNoErr);
    ASSERT_EQ(root->GetCopyRequests().count, 2);
    EXPECT_EQ(root->GetCopyRequests()[0].rect, fCRect(10, 0, 20, 10));
    EXPECT_EQ(root->GetCopyRequests()[1].rect, fCRect(0, 0, 10, 10));
    delete root;
}

TEST(WidgetMixHooks, DefaultsAccumulatingFormsAndTheScope)
{
    // Default over: colour moves by the source alpha, the destination keeps its alpha.
    CPixel d(0x80204060u);
    MixPixelOver(d, CPixel(0x80FFFFFFu));
    // One colour channel: 0x20 towards 0xFF at 0x80 gives 32 + ((128 * 224) >> 8) = 144. It is
    // unsigned, so it suits these cases, where the source is not below the destination.
    const auto lane = [](uint32_t dc, uint32_t sc, uint32_t a) { return dc + ((a * (sc - dc + 1)) >> 8); };
    EXPECT_EQ(uint32_t(d), (0x80u << 24) | (lane(0x20, 0xFF, 0x80) << 16) | (lane(0x40, 0xFF, 0x80) << 8) |
                               lane(0x60, 0xFF, 0x80));
    d = CPixel(0x11223344u);
    // A weight of 255 copies the source with its alpha, and 0 leaves the destination as it is.
    MixPixelWeighted(d, 255, CPixel(0x55667788u));
    EXPECT_EQ(uint32_t(d), 0x55667788u);
    MixPixelWeighted(d, 0, CPixel(0xFFFFFFFFu));
    EXPECT_EQ(uint32_t(d), 0x55667788u);

    // Accumulating: a transparent destination takes the source with its alpha; a
    // half-transparent one gets the 16-bit over.
    CPixel t(0u);
    MixPixelOverAccumulate(t, CPixel(0x80FF0000u));
    EXPECT_EQ(uint32_t(t), 0x80FF0000u);
    MixPixelWeightedAccumulate(t, 0x80, CPixel(0xFF0000FFu));
    // Multiplying by 257 widens 8 bits to 16, so 255 becomes 65535. Here a is the weighted source
    // alpha and b the destination's. They give A = 49280, an alpha of 192, with 170 of blue from
    // the source and 84 of red left from the destination.
    const uint32_t a = 0x80 * 257, b = 0x80 * 257;
    const uint32_t A = 65535 - (((65535 - b) * (65535 - a)) >> 16);
    const uint32_t wd = (b * (65535 - a)) >> 16;
    EXPECT_EQ(t.GetAlpha(), A >> 8);
    EXPECT_EQ(uint32_t(t) & 0xFF, (a * 0xFF) / A);
    EXPECT_EQ((uint32_t(t) >> 16) & 0xFF, (wd * 0xFF) / A);

    // The scope swaps both hooks in and puts them back, also when an exception passes.
    ASSERT_TRUE(MixHooksAreDefault());
    try {
        CAccumulatingMixScope scope;
        EXPECT_FALSE(MixHooksAreDefault());
        CPixel clear(0u);
        MixPixelOver(clear, CPixel(0x40102030u));
        // The default hook would have kept the destination's alpha of 0, so taking over 0x40 shows
        // that the accumulating one is in place.
        EXPECT_EQ(uint32_t(clear), 0x40102030u);
        // Leaves the block by an exception, so only the scope's destructor can put the hooks back.
        throw std::runtime_error("drawing failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(MixHooksAreDefault());
}
