/*
 * Checks how the stencil manager creates, finds, adjusts and deletes stencils in answer to
 * messages, and how it turns them into masks. The fixture supplies the view, the canvas, the
 * manager and a recorder of the messages sent out. For the mask tests, MaskTest adds a guide mask
 * and a way to have several stencils. There a stencil's pose and mode pass through the manager
 * into the canvas's stroke mask, the guide mask and two canvas flags. The last test follows the
 * stroke mask further, into the cells of a layer.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>

#include "Fennik/Images/CImNav.h"
#include "painting/cells/CPaintCell.h"
#include "painting/layers/CLayer.h"
#include "painting/view/CCanvasView.h"
#include "tests/stencils/StencilTestSupport.h"

using namespace stenciltest;

namespace {

using ManagerTest = StencilFixture;

TEST_F(ManagerTest, OneStencilAtMostAndNoneFromAnImage)
{
    Make(600, 400, 400, 300);
    // Starts at a wrong value, so the handler has to write the 0 itself.
    int32_t count = 7;
    manager.HandleMessage(kMsgCountStencils, nullptr, MessageArg(&count), 0);
    EXPECT_EQ(count, 0);

    CImage8 image(40, 40);
    EXPECT_EQ(manager.CreateFrisket(&image, 0, fCPoint(100, 100)), nullptr);
    EXPECT_TRUE(recorder.sent.empty());

    CFrisketWidget* s = Ruler(kFrisketMasksAndGuides);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(recorder.Count(kMsgStencilCreated), 1);
    EXPECT_EQ(recorder.Count(kMsgDocumentModified), 1);
    EXPECT_EQ(s->GetParent(), view);
    EXPECT_EQ(s->GetKind(), kFrisketKindRuler);
    EXPECT_EQ(s->GetMode(), kFrisketMasksAndGuides);

    recorder.sent.clear();
    // With one stencil listed, a second is refused both by the direct call and by the message, and
    // nothing is sent out.
    EXPECT_EQ(manager.CreateFrisket(nullptr, 0, fCPoint(100, 100)), nullptr);
    manager.HandleMessage(kMsgCreateStencil, nullptr, 0, 1);
    EXPECT_TRUE(recorder.sent.empty());
    manager.HandleMessage(kMsgCountStencils, nullptr, MessageArg(&count), 0);
    EXPECT_EQ(count, 1);

    // The last query starts with a stencil in its result field, so the null found afterwards shows
    // that a failed search clears the field.
    sFrisketQuery first, byId{s->GetIdentifier(), nullptr}, missing{s->GetIdentifier() + 1000, s};
    manager.HandleMessage(kMsgFirstStencil, nullptr, MessageArg(&first), 0);
    manager.HandleMessage(kMsgStencilById, nullptr, MessageArg(&byId), 0);
    manager.HandleMessage(kMsgStencilById, nullptr, MessageArg(&missing), 0);
    EXPECT_EQ(first.stencil, s);
    EXPECT_EQ(byId.stencil, s);
    EXPECT_EQ(missing.stencil, nullptr);
    // Queries without a record are ignored.
    for (MessageID id : std::initializer_list<MessageID>{kMsgCountStencils, kMsgFirstStencil, kMsgStencilById,
                                                         kMsgStencilMode, kMsgStencilRotation})
        EXPECT_EQ(manager.HandleMessage(id, nullptr, 0, 0), kNoErr);

    // Deleting through the message unlists it before the widget goes.
    manager.HandleMessage(kMsgDeleteStencil, nullptr, MessageArg(s), 1);
    EXPECT_EQ(manager.GetFrisketCount(), 0);
    EXPECT_EQ(recorder.Count(kMsgRecordAllStencils), 1);
    // The recorder was cleared after the creation, so this one comes from the deletion.
    EXPECT_EQ(recorder.Count(kMsgDocumentModified), 1);
    manager.HandleMessage(kMsgCountStencils, nullptr, MessageArg(&count), 0);
    EXPECT_EQ(count, 0);
}

TEST_F(ManagerTest, DeletingAnUnlistedStencilAsksForUndoOnly)
{
    Make(600, 400, 400, 300);
    Ruler();
    // Lives on the stack and was never given to the manager, so a deletion that went ahead
    // regardless would free memory that is not on the heap.
    CFrisketWidget stray;
    recorder.sent.clear();
    manager.HandleMessage(kMsgDeleteStencil, nullptr, MessageArg(&stray), 1);
    // The undo request goes out even for a stencil that is not listed, but the document does not
    // count as modified and the listed ruler stays.
    EXPECT_EQ(recorder.Count(kMsgRecordAllStencils), 1);
    EXPECT_EQ(recorder.Count(kMsgDocumentModified), 0);
    EXPECT_EQ(manager.GetFrisketCount(), 1);
}

TEST_F(ManagerTest, RulerLengthFollowsTheViewWithinBounds)
{
    struct Case
    {
        int32_t w, h;
        float zoom, length;
    };
    // (1200 + 600) / 6 × 1.219 is 365.7, truncated to 365. Zoomed in to 16 the length stops at its
    // lower bound of 100, and zoomed out to 0.05 at its upper bound of 1000.
    const Case cases[] = {{1200, 600, 1.0f, 365.0f}, {1200, 600, 16.0f, 100.0f}, {1200, 600, 0.05f, 1000.0f}};
    Make(1200, 600, 400, 300);
    for (const Case& c : cases) {
        view->SetSize(c.w, c.h, 0);
        cview.SetZoom(c.zoom, 0);
        CFrisketWidget* s = Ruler();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->GetLength(), c.length) << c.zoom;
        EXPECT_FLOAT_EQ(s->GetScale(), 1.0f / c.zoom);
        // This message removes the stencil. Without it the next round's Ruler call would be
        // refused, since one is the limit.
        manager.HandleMessage(kMsgCanvasReplacing, nullptr, 0, 1);
        ASSERT_EQ(manager.GetFrisketCount(), 0);
    }
}

TEST_F(ManagerTest, StencilsFollowACanvasResize)
{
    Make(1000, 800, 800, 600);
    CFrisketWidget* s = Ruler();
    s->SetCentre({40.0f, -30.0f}, 0);
    s->SetPivotOffset({10.0f, 6.0f}, 0);
    s->SetScale(2.0f, 0, 0);

    sCanvasResizeNotice half;
    // Half of the 800 by 600 canvas with resampling, so scale, pivot offset and centre are all
    // halved.
    half.size = {400, 300};
    half.resample = 1;
    ASSERT_EQ(manager.HandleMessage(kMsgCanvasSizeChanging, nullptr, MessageArg(&half), 1), kNoErr);
    EXPECT_EQ(s->GetScale(), 1.0f);
    EXPECT_EQ(s->GetPivotOffset(), fCRPoint(5.0f, 3.0f));
    EXPECT_EQ(s->GetCentre(), fCRPoint(20.0f, -15.0f));

    sCanvasResizeNotice wider;
    // Without resampling the picture keeps its size and the stencil shifts. The canvas itself is
    // still 800 wide, as the notice does not resize it, so its middle moves by (1000 - 800) / 2 =
    // 100 and the centre goes from 20 to -80.
    wider.size = {1000, 600};
    ASSERT_EQ(manager.HandleMessage(kMsgCanvasSizeChanging, nullptr, MessageArg(&wider), 1), kNoErr);
    EXPECT_EQ(s->GetCentre(), fCRPoint(-80.0f, -15.0f));
    wider.offset = {30, 10};
    // The offset is added to the same shift: -80 - 100 + 30 = -150 across, and -15 + 10 = -5 down.
    ASSERT_EQ(manager.OnCanvasResize(wider), kNoErr);
    EXPECT_EQ(s->GetCentre(), fCRPoint(-150.0f, -5.0f));
}

TEST_F(ManagerTest, RandomPlacementKeepsAwayFromThePicker)
{
    Make(1000, 600, 400, 300);
    CWidget* picker = new CWidget;
    picker->SetID(kStencilPickerID);
    picker->SetVisible(1, 0);
    root->AddChild(picker, 0);
    picker->SetPosition(800, 0, 0);
    picker->SetSize(200, 600, 0);
    for (uint32_t seed = 1; seed < 40; ++seed) {
        // Fixed seeds make the placements the same in each run, so a failure can be repeated from
        // the seed it prints.
        manager.GetRandomState() = CRandomState(int32_t(seed * 7919), int32_t(seed));
        // The point (-1, -1) asks for a random place. The picker covers the view from 800
        // rightwards, and the ruler's middle must fall within 100 to 300 across and 300 to 480
        // down, give or take a pixel.
        CFrisketWidget* s = Ruler(0, fCPoint(-1, -1));
        ASSERT_NE(s, nullptr);
        const fCRPoint at = manager.CanvasToViewPoint(fCRPoint(200.0f, 150.0f) + s->GetCentre());
        EXPECT_GE(at.x, 100.0f - 1.0f) << seed;
        EXPECT_LE(at.x, 300.0f + 1.0f) << seed;
        EXPECT_GE(at.y, 300.0f - 1.0f) << seed;
        EXPECT_LE(at.y, 480.0f + 1.0f) << seed;
        manager.HandleMessage(kMsgCanvasReplacing, nullptr, 0, 1);
    }
}

TEST_F(ManagerTest, RotationMessageKeepsOneTurnAndAsksForUndoOnChange)
{
    Make(600, 400, 400, 300);
    CFrisketWidget* s = Ruler();
    recorder.sent.clear();
    sFrisketRotation r{s, 1.25f};
    manager.HandleMessage(kMsgStencilRotation, nullptr, MessageArg(&r), 1);
    EXPECT_FLOAT_EQ(s->GetRotation(), 0.25f);
    r.rotation = -0.25f;
    manager.HandleMessage(kMsgStencilRotation, nullptr, MessageArg(&r), 1);
    EXPECT_FLOAT_EQ(s->GetRotation(), 0.75f);
    EXPECT_EQ(recorder.Count(kMsgRecordStencils), 2);
    // The same record again comes to the stored 0.75, so nothing changes and no further undo step
    // is asked for.
    manager.HandleMessage(kMsgStencilRotation, nullptr, MessageArg(&r), 1);
    EXPECT_EQ(recorder.Count(kMsgRecordStencils), 2);
    sFrisketRotation query{s, 0.0f};
    // With 0 as the last argument the message reads the rotation into the record instead of
    // setting it.
    manager.HandleMessage(kMsgStencilRotation, nullptr, MessageArg(&query), 0);
    EXPECT_FLOAT_EQ(query.rotation, 0.75f);
    sFrisketRotation none{nullptr, 0.5f};
    EXPECT_EQ(manager.HandleMessage(kMsgStencilRotation, nullptr, MessageArg(&none), 1), kNoErr);
}

TEST_F(ManagerTest, ResettingThePivotShowsThePinAgainMovedOrNot)
{
    Make(600, 400, 400, 300);
    CFrisketWidget* s = Ruler();
    // The first round has an offset to clear, the second has none. The fade must restart in both,
    // but an undo step is asked for in the first alone.
    for (const fCRPoint offset : {fCRPoint(12.0f, -5.0f), fCRPoint(0.0f, 0.0f)}) {
        SCOPED_TRACE(offset.x);
        s->SetPivotOffset(offset, 0);
        // The pin faded out: its fade held at 0.
        CTimeStep& fade = s->GetPinFade();
        fade.mCurrent = fade.mStartValue = fade.mTarget = 0.0f;
        fade.mRunning = 0;
        recorder.sent.clear();
        EXPECT_EQ(manager.HandleMessage(kMsgResetStencilPivot, nullptr, MessageArg(s), 1), kNoErr);
        EXPECT_EQ(s->GetPivotOffset(), fCRPoint(0.0f, 0.0f));
        EXPECT_EQ(recorder.Count(kMsgRecordStencils), offset.x != 0.0f ? 1 : 0);
        // The fade starts over: opaque (above 255) and on its way to 0.
        EXPECT_NE(fade.mRunning, 0);
        EXPECT_GT(fade.Evaluate(), 255.0f);
        EXPECT_EQ(fade.mTarget, 0.0f);
    }
}

// ---- masks ----

struct MaskTest : StencilFixture
{
    // As large as the view, while the stroke mask has the size of the canvas.
    CImage8 guide;

    // Returns void because the ASSERT macros need it. A failed one leaves this helper but does not
    // end the test that called it. Both masks start at zero, so any sum above that comes from a
    // stencil.
    void MakeWithMasks(int32_t viewW, int32_t viewH, int32_t canvasW, int32_t canvasH)
    {
        Make(viewW, viewH, canvasW, canvasH);
        ASSERT_EQ(guide.Create(viewW, viewH), kNoErr);
        Fill(&guide, 0);
        manager.SetGuideMask(&guide);
        ASSERT_NE(canvas.GetStrokeMask(), nullptr);
        Fill(canvas.GetStrokeMask(), 0);
    }

    // A second stencil beside the manager's own, which CreateFrisket would refuse.
    CFrisketWidget* Another(int32_t mode, const fCRPoint& centre, float rotation)
    {
        // Kind, mode and length are set before SetupFrisket because that call already draws the
        // masks from them. It also lists the stencil with the manager.
        auto* s = new CFrisketWidget;
        s->SetManager(&manager);
        s->SetKind(kFrisketKindRuler);
        s->SetMode(mode, 0);
        s->SetLength(200.0f, 0);
        EXPECT_EQ(manager.SetupFrisket(s, 1.0f, rotation, centre), kNoErr);
        return s;
    }

    static int32_t Sum(CImage8* image)
    {
        // Large enough: 600 × 400 bytes of 255 add up to 61.2 million.
        int32_t sum = 0;
        for (uint8_t b : MaskBytes(image))
            sum += b;
        return sum;
    }
};

TEST_F(MaskTest, EachModeReachesItsOwnMasks)
{
    MakeWithMasks(600, 400, 400, 300);
    struct Case
    {
        int32_t mode;
        bool paint, guides;
    };
    // Mode 0 goes to the paint mask, mode 2 to the guide mask and mode 1 to both. The scratch
    // layer flag goes with the first mask and the stencils flag with the second.
    for (const Case& c : {Case{0, true, false}, Case{1, true, true}, Case{2, false, true}}) {
        Fill(canvas.GetStrokeMask(), 0);
        Fill(&guide, 0);
        CFrisketWidget* s = Another(c.mode, {0.0f, 0.0f}, 0.1f);
        EXPECT_EQ(Sum(canvas.GetStrokeMask()) > 0, c.paint) << c.mode;
        EXPECT_EQ(Sum(&guide) > 0, c.guides) << c.mode;
        EXPECT_EQ(canvas.GetUseScratchLayer() != 0, c.paint) << c.mode;
        EXPECT_EQ(canvas.GetStencilsOn() != 0, c.guides) << c.mode;
        // Gone, it leaves both masks empty and both flags clear.
        view->DeleteChild(s, 0);
        // The stencil was removed through its parent view and not through a message, and the
        // manager's list and masks must still follow.
        EXPECT_EQ(manager.GetFrisketCount(), 0);
        EXPECT_EQ(Sum(canvas.GetStrokeMask()), 0);
        EXPECT_EQ(Sum(&guide), 0);
        EXPECT_FALSE(canvas.GetUseScratchLayer());
        EXPECT_FALSE(canvas.GetStencilsOn());
    }
}

TEST_F(MaskTest, OverlappingStencilsKeepTheLargerCoverage)
{
    MakeWithMasks(600, 400, 400, 300);
    cview.SetAngle(0.05f, 0); // a turned view: the paint mask is rasterised
    CFrisketWidget* a = Another(0, {0.0f, 0.0f}, 0.1f);
    const std::vector<uint8_t> onlyA = MaskBytes(canvas.GetStrokeMask());
    // Hidden so that the other stencil can be drawn without it. The rebuild message below then
    // combines the two once both are visible.
    a->SetVisible(0, 0);
    CFrisketWidget* b = Another(0, {20.0f, 10.0f}, 0.3f);
    const std::vector<uint8_t> onlyB = MaskBytes(canvas.GetStrokeMask());
    a->SetVisible(1, 0);
    ASSERT_EQ(manager.HandleMessage(kMsgRebuildStencilMasks, nullptr, 0, 1), kNoErr);
    const std::vector<uint8_t> both = MaskBytes(canvas.GetStrokeMask());
    int32_t overlap = 0;
    for (size_t i = 0; i < both.size(); ++i) {
        ASSERT_EQ(both[i], std::max(onlyA[i], onlyB[i])) << i;
        overlap += onlyA[i] > 0 && onlyB[i] > 0;
    }
    EXPECT_GT(overlap, 50);
    (void)b;
}

TEST_F(MaskTest, HiddenOrOffCanvasStencilsSetNoFlag)
{
    MakeWithMasks(600, 400, 400, 300);
    CFrisketWidget* s = Another(1, {0.0f, 0.0f}, 0.0f);
    ASSERT_TRUE(canvas.GetUseScratchLayer());
    ASSERT_TRUE(canvas.GetStencilsOn());
    // The third argument of this message hides the stencils when 0 and shows them when 1.
    manager.HandleMessage(kMsgViewChanging, nullptr, 0, 1);
    EXPECT_FALSE(s->IsVisible());
    ASSERT_EQ(manager.UpdateMasksFor(s), kNoErr);
    EXPECT_FALSE(canvas.GetUseScratchLayer());
    EXPECT_FALSE(canvas.GetStencilsOn());
    EXPECT_EQ(Sum(&guide), 0);
    manager.HandleMessage(kMsgViewChanging, nullptr, 1, 1);
    EXPECT_TRUE(s->IsVisible());
    // Showing the stencils sets the flag again without a call to UpdateMasksFor.
    EXPECT_TRUE(canvas.GetUseScratchLayer());

    // Far off the canvas, though still partly in the view.
    s->SetCentre({-480.0f, 0.0f}, 1);
    // The ruler is 200 long around -480 and so ends near -380, while the canvas begins at -200.
    ASSERT_EQ(manager.UpdateMasksFor(s), kNoErr);
    EXPECT_FALSE(canvas.GetUseScratchLayer());
    EXPECT_FALSE(canvas.GetStencilsOn());
}

TEST_F(MaskTest, AResizeThenShowRebuildsThePaintMask)
{
    MakeWithMasks(600, 400, 400, 300);
    Another(0, {0.0f, 0.0f}, 0.0f);
    manager.HandleMessage(kMsgViewChanging, nullptr, 0, 1);
    // The canvas remakes its stroke mask empty when it changes size.
    Fill(canvas.GetStrokeMask(), 0);
    // The mask was emptied while the stencil was hidden, so showing it has to draw the coverage
    // anew instead of trusting what was there.
    manager.HandleMessage(kMsgViewChanging, nullptr, 1, 1);
    EXPECT_GT(Sum(canvas.GetStrokeMask()), 0);
}

TEST_F(MaskTest, AMoveWithinTheNewAreaRebuildsOnlyTheNewArea)
{
    MakeWithMasks(600, 400, 400, 300);
    CFrisketWidget* s = Another(0, {0.0f, 0.0f}, 0.0f);
    fCRect oldBounds;
    s->GetCanvasBounds(oldBounds);
    // A mark outside both areas survives; the rebuild covers the new area only.
    CImNav8 nav(canvas.GetStrokeMask());
    // Row 2, column 2 lies far from the ruler in the middle, and 99 is a value that a clearing of
    // the whole mask would wipe out.
    nav.Row(2)[2] = 99;
    nav.Release();
    s->SetLength(260.0f, 1);
    fCRect newBounds;
    s->GetCanvasBounds(newBounds);
    ASSERT_TRUE(newBounds.Contains(oldBounds));
    ASSERT_EQ(manager.UpdatePaintMask(oldBounds, newBounds), kNoErr);
    CImNav8 after(canvas.GetStrokeMask());
    EXPECT_EQ(after.Row(2)[2], 99);
    // Centred on column 200, the ruler reached from 100 at its old length of 200 and reaches from
    // 70 at 260. Column 71 is therefore covered by the longer ruler alone.
    EXPECT_EQ(after.Row(150)[200 - 129], 255);
}

TEST_F(MaskTest, TheIdentityViewAndATurnedViewGiveTheSameMask)
{
    MakeWithMasks(600, 400, 400, 300);
    CFrisketWidget* s = Another(0, {10.0f, -5.0f}, 0.1f);
    const std::vector<uint8_t> identity = MaskBytes(canvas.GetStrokeMask());
    // A view turned by a whole turn is the same view, but not the identity.
    cview.SetAngle(0.999999f, 0);
    ASSERT_NE(cview.GetAngle(), 0.0f);
    // The stencil has to take in the changed view before its masks are updated from it.
    s->Refresh(0);
    ASSERT_EQ(manager.UpdateMasksFor(s), kNoErr);
    const std::vector<uint8_t> turned = MaskBytes(canvas.GetStrokeMask());
    int32_t body = 0;
    for (size_t i = 0; i < identity.size(); ++i) {
        // Compared where either mask is solid, with one level of tolerance. Pixels that are partly
        // covered in both masks are left out. The count below makes sure that enough pixels were
        // compared.
        if (identity[i] == 255 || turned[i] == 255) {
            ++body;
            EXPECT_LE(std::abs(int32_t(identity[i]) - int32_t(turned[i])), 1) << i % 400 << "," << i / 400;
        }
    }
    EXPECT_GT(body, 5000);
}

TEST_F(MaskTest, TheMergeRestoresBufferedCellsThroughTheMask)
{
    MakeWithMasks(600, 400, 256, 128);
    CLayerManager* layers = canvas.GetLayerManager();
    // The floating layer is the buffer whose cells the merge brings back into the current layer.
    ASSERT_EQ(layers->PrepareFloatingLayer(256, 128), kNoErr);
    CLayer* buffer = layers->GetFloatingLayer();
    auto* current = static_cast<CLayer*>(layers->GetCurrentLayer());
    ASSERT_EQ(current->GetKind(), 0);

    CPaintCell painted{}, kept{};
    painted.colour = CPackedPixel(0xFF2040C0u);
    painted.thickness = 900;
    kept.colour = CPackedPixel(0x80FFFFFFu);
    kept.thickness = 100;
    CPaintCell* layerCells = current->GetCellMap()->GetTile(0, 0)->GetCells();
    CPaintCell* bufferCells = buffer->GetCellMap()->GetTile(0, 0)->GetCells();
    ASSERT_TRUE(layerCells && bufferCells);
    for (int32_t x = 0; x < 3; ++x) {
        layerCells[x] = painted;
        bufferCells[x] = kept;
    }
    CImNav8 mask(canvas.GetStrokeMask());
    // Three neighbouring cells cover the cases: 255 takes the buffered cell, 128 mixes the two,
    // and 0 keeps what was painted.
    mask.Row(0)[0] = 255;
    mask.Row(0)[1] = 128;
    mask.Row(0)[2] = 0;
    mask.Release();

    // Not a paint layer: nothing moves.
    canvas.SetUseScratchLayer(1);
    // This test has no stencil to switch the scratch layer on, so the flag was set by hand. The
    // new layer is made current to show that the merge passes it by and leaves the buffer filled.
    CLayerBase* group = canvas.InsertLayer(1, 1);
    ASSERT_NE(group, nullptr);
    canvas.SetCurrentLayer(1);
    ASSERT_EQ(manager.HandleMessage(kMsgLayersChanging, nullptr, 0, 1), kNoErr);
    EXPECT_NE(buffer->GetCellMap()->GetTile(0, 1), nullptr);
    EXPECT_EQ(layerCells[0].thickness, 900);

    canvas.SetCurrentLayer(0);
    ASSERT_EQ(manager.HandleMessage(kMsgLayersChanging, nullptr, 0, 1), kNoErr);
    // The expected mix comes from the same function with the mask's weight of 128. The checks
    // against 100 and 900 below make sure that it really lies between the two cells.
    CPaintCell half = painted;
    MixPaintCell(half, kept, 128);
    EXPECT_EQ(layerCells[0].thickness, 100);
    EXPECT_EQ(uint32_t(CPixel(layerCells[0].colour)), 0x80FFFFFFu);
    EXPECT_EQ(layerCells[1].thickness, half.thickness);
    EXPECT_GT(layerCells[1].thickness, 100);
    EXPECT_LT(layerCells[1].thickness, 900);
    EXPECT_EQ(layerCells[2].thickness, 900);
    // After the merge the buffer has given up its tiles, so the same cells cannot be merged twice.
    EXPECT_EQ(buffer->GetCellMap()->GetTile(0, 1), nullptr);
}

} // namespace
