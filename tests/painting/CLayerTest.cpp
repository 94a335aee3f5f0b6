/*
 * Checks CLayer through its public calls: paint thickness and grain relief, wetting and drying,
 * alpha images, copying, compositing, the exchange of paper settings and the preview image. A test
 * builds a layer, writes cells into its map through the helpers at the top, makes a call and
 * compares the cells, pixels or fields that come out. ReadAll turns the sparse map into a dense
 * array, so a missing tile reads as blank cells. Cells need SetSize first, and a preview needs
 * SetImageSize. Two of the preview tests change gLayerPreviewSettings, which is global, and put it
 * back at the end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>

#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/ImageFiles.h"
#include "LayerTestSupport.h"
#include "PaintCellTestSupport.h"
#include "painting/cells/CPaintCellNav.h"
#include "painting/layers/CCanvasInfo.h"
#include "painting/layers/CLayer.h"

using namespace layertest;
using paintcelltest::DenseCells;
using paintcelltest::ReadAll;

namespace {

// The navigator lives for this one write. A cell without paint creates no tile, so a transparent
// cell is stored only where an earlier write has made the tile.
void SetCell(CLayer& layer, int32_t x, int32_t y, const CPaintCell& cell)
{
    CPaintCellNav nav(layer.GetCellMap());
    nav.MoveTo(x, y);
    nav.SetCell(&cell);
}

// Wetness, shine and finish start at zero, so a value found in them later was put there by the
// layer.
CPaintCell Paint(uint32_t colour, uint16_t thickness = 0)
{
    CPaintCell cell{};
    cell.colour = colour;
    cell.thickness = thickness;
    return cell;
}

// An 8 × 8 grain whose pixel (x, y) is 10 × x + 3 × y.
CImage8* RampGrain()
{
    // The largest value is 10 × 7 + 3 × 7 = 91, so the cast to a byte loses nothing. The caller
    // owns the image and either hands it to a layer or deletes it.
    CImage8* grain = new CImage8(8, 8);
    CImNav8 nav(grain);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x)
            nav.Row(y)[x] = uint8_t(10 * x + 3 * y);
    return grain;
}

void FillLayer(CLayer& layer, uint32_t colour, uint16_t thickness)
{
    // Leaves no cell of the layer blank, which the grain tests need: one transparent cell makes
    // SetPaintThickness with a grain do nothing.
    for (int32_t y = 0; y < layer.GetHeight(); ++y)
        for (int32_t x = 0; x < layer.GetWidth(); ++x)
            SetCell(layer, x, y, Paint(colour, thickness));
}

} // namespace

TEST(Layer, StartsAsAnEmptyPaintLayer)
{
    CLayer layer;
    EXPECT_EQ(layer.GetKind(), kLayerKindPaint);
    EXPECT_EQ(layer.GetWidth(), 0);
    EXPECT_EQ(uint32_t(layer.GetPaperColour()), 0xFFFFFFFAu);
    EXPECT_EQ(layer.GetGrainValue1(), 0.2f);
    EXPECT_EQ(layer.GetGrainImage(), nullptr);
    ASSERT_EQ(layer.SetSize(20, 10), kNoErr);
    EXPECT_EQ(layer.GetSize(), fCPoint(20, 10));
}

TEST(LayerPaintThickness, WithoutGrainLoadsEveryPresentCell)
{
    CLayer layer;
    ASSERT_EQ(layer.SetSize(16, 4), kNoErr);
    SetCell(layer, 1, 1, Paint(0xFF102030u, 40));
    // Already thicker than the 100 asked for, so it must stay at 300: the call raises thin paint
    // and does not lower thick paint.
    SetCell(layer, 2, 1, Paint(0xFF102030u, 300));
    SetCell(layer, 3, 1, Paint(0x80102030u, 40));
    ASSERT_EQ(layer.SetPaintThickness(100), kNoErr);
    DenseCells cells = ReadAll(*layer.GetCellMap());
    EXPECT_EQ(cells.At(1, 1).thickness, 100);
    EXPECT_EQ(cells.At(2, 1).thickness, 300);
    EXPECT_EQ(cells.At(1, 1).shine, 250);
    // A cell below full coverage keeps its thickness and gets shine 128 × 250 / 256.
    EXPECT_EQ(cells.At(3, 1).thickness, 40);
    EXPECT_EQ(cells.At(3, 1).shine, 125);
    // Every cell of a present tile turns wet, the empty ones too.
    EXPECT_EQ(cells.At(0, 0).wetness, 0xFFFF);
    EXPECT_EQ(cells.At(1, 1).wetness, 0xFFFF);
    EXPECT_EQ(cells.At(1, 1).finish, 0);
}

TEST(LayerPaintThickness, WithGrainAndATransparentCellDoesNothing)
{
    CLayer layer;
    ASSERT_EQ(layer.SetSize(8, 8), kNoErr);
    FillLayer(layer, 0xFF808080u, 5);
    // One cell of the 64 with alpha 0 is enough to stop the whole call, which still answers
    // kNoErr. The comparison below therefore covers the whole map and not just this cell.
    SetCell(layer, 3, 3, Paint(0x00808080u, 5));
    layer.SetGrainImage(RampGrain());
    const DenseCells before = ReadAll(*layer.GetCellMap());
    ASSERT_EQ(layer.SetPaintThickness(100), kNoErr);
    EXPECT_TRUE(ReadAll(*layer.GetCellMap()).cells == before.cells);
}

TEST(LayerPaintThickness, WithGrainRaisesPaintAboveTheRelief)
{
    // Grain value 4 of 0.5 steps one grain pixel per cell; depth 0.5 × 512 = 256
    // makes the relief m + r − v, and the inverted grain m + 255 − v.
    for (float depth : {0.5f, -0.5f}) {
        CLayer layer;
        ASSERT_EQ(layer.SetSize(8, 8), kNoErr);
        FillLayer(layer, 0xFF808080u, 5);
        layer.SetGrainImage(RampGrain());
        layer.SetGrainValue4(0.5f);
        layer.SetGrainValue2(depth);
        ASSERT_EQ(layer.SetPaintThickness(100), kNoErr);
        const DenseCells cells = ReadAll(*layer.GetCellMap());
        // This is r, the grain's largest value (91, at its last pixel). With positive depth cell
        // (7, 7) ends at exactly 100 and cell (0, 0) at 191. Cell (2, 1) has v = 23 and gets 100 +
        // 91 − 23 = 168, or 100 + 255 − 23 = 332 with the grain inverted.
        const int32_t largest = 10 * 7 + 3 * 7;
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 8; ++x) {
                const int32_t v = 10 * x + 3 * y;
                const int32_t expected = depth > 0 ? 100 + largest - v : 100 + 255 - v;
                ASSERT_EQ(cells.At(x, y).thickness, expected) << x << "," << y << " depth " << depth;
                ASSERT_EQ(cells.At(x, y).shine, 250);
                ASSERT_EQ(cells.At(x, y).wetness, 0xFFFF);
            }
    }
}

TEST(Layer, MakeAlphaImageCoversThePaintWithItsMargin)
{
    CLayer layer;
    ASSERT_EQ(layer.SetSize(64, 64), kNoErr);
    // Starts at a value the result cannot have, so the later comparison shows that the call wrote
    // it.
    fCPoint origin(-1, -1);
    EXPECT_EQ(layer.MakeAlphaImage(2, origin), nullptr);
    SetCell(layer, 10, 20, Paint(0x7F010203u));
    CImage8* image = layer.MakeAlphaImage(2, origin);
    ASSERT_NE(image, nullptr);
    // The one painted cell (10, 20) is widened by the margin of 2 on each side: the origin moves
    // to (8, 18), the size is 1 + 2 × 2 = 5, and the cell's alpha sits at the centre pixel (2, 2).
    EXPECT_EQ(origin, fCPoint(8, 18));
    EXPECT_EQ(image->GetWidth(), 5);
    EXPECT_EQ(image->GetHeight(), 5);
    {
        CImNav8 nav(image);
        EXPECT_EQ(nav.Row(2)[2], 0x7F);
        EXPECT_EQ(nav.Row(0)[0], 0);
    }
    // The image belongs to the caller. The block above has ended the navigator before the image
    // goes.
    delete image;
}

TEST(Layer, WetAndDryCellsMakeNoTiles)
{
    CLayer layer;
    ASSERT_EQ(layer.SetSize(300, 10), kNoErr);
    SetCell(layer, 1, 1, Paint(0xFF000000u));
    ASSERT_EQ(layer.WetCells(), kNoErr);
    DenseCells cells = ReadAll(*layer.GetCellMap());
    EXPECT_EQ(cells.At(1, 1).wetness, 0xFFFF);
    // Unlike SetPaintThickness, WetCells leaves an empty cell blank even when it shares a tile
    // with paint. The layer is 300 wide so that a second tile slot exists, and that slot must stay
    // empty too.
    EXPECT_TRUE(cells.At(2, 1).IsBlank());
    EXPECT_EQ(layer.GetCellMap()->PeekTile(1), nullptr);
    ASSERT_EQ(layer.DryCells(), kNoErr);
    EXPECT_EQ(ReadAll(*layer.GetCellMap()).At(1, 1).wetness, 0);
}

TEST(Layer, CopyFromTakesCellsPaperAndAGrainOfItsOwn)
{
    CLayer source;
    ASSERT_EQ(source.SetSize(30, 20), kNoErr);
    SetCell(source, 4, 5, Paint(0xFF405060u, 9));
    source.SetPaperColour(0xFF102030u);
    source.SetGrainValue5(0.75f);
    source.SetOpacity(0.5f);
    source.SetGrainImage(RampGrain());
    CLayer copy;
    ASSERT_EQ(copy.CopyFrom(&source), kNoErr);
    EXPECT_EQ(copy.GetSize(), fCPoint(30, 20));
    EXPECT_TRUE(ReadAll(*copy.GetCellMap()).cells == ReadAll(*source.GetCellMap()).cells);
    EXPECT_EQ(uint32_t(copy.GetPaperColour()), 0xFF102030u);
    EXPECT_EQ(copy.GetGrainValue5(), 0.75f);
    EXPECT_EQ(copy.GetOpacity(), 0.5f);
    // Without a document pool the copy must not share the image it would delete.
    ASSERT_NE(copy.GetGrainImage(), nullptr);
    EXPECT_NE(copy.GetGrainImage(), source.GetGrainImage());

    // With a pool both refer to the pool's image.
    DocumentTarget document;
    CLayer pooled;
    pooled.SetGrainImage(RampGrain());
    CLayer shared;
    ASSERT_EQ(shared.CopyFrom(&pooled), kNoErr);
    EXPECT_EQ(shared.GetGrainImage(), pooled.GetGrainImage());

    // A layer of another kind, reachable through the base class that CopyFrom accepts. It has no
    // cells to give, so the copy is refused and the size set by the earlier copy must survive.
    struct Header : CLayerBase
    {
        Header() { SetKind(kLayerKindGroupOpen); }
    } header;
    EXPECT_EQ(copy.CopyFrom(&header), kErrBadParam);
    EXPECT_EQ(copy.GetSize(), fCPoint(30, 20));
}

TEST(Layer, CompositeRowScalesByOpacityAndFactor)
{
    CLayer layer;
    ASSERT_EQ(layer.SetSize(4, 2), kNoErr);
    // With the paper switched off, pixel 0 shows that blank cells add nothing, and pixel 1 holds
    // the cell's contribution alone.
    layer.SetPaperOpacity(0.0f);
    SetCell(layer, 1, 0, Paint(0xFF102030u));
    CPixel row[4] = {0u, 0u, 0u, 0u};
    layer.CompositeRow(0.5f, 0, 0, row);
    // a = 128: the paper (opacity 0) lays nothing, the cell lays alpha 0x7F.
    EXPECT_EQ(uint32_t(row[0]), 0u);
    // 255 × 128 / 256 is 127.5, cut down to 0x7F. The colour bytes stay as they were, so the row
    // is not premultiplied.
    EXPECT_EQ(uint32_t(row[1]), 0x7F102030u);
    CPixel hidden[4] = {0u, 0u, 0u, 0u};
    layer.SetVisible(0);
    layer.CompositeRow(1.0f, 0, 0, hidden);
    EXPECT_EQ(uint32_t(hidden[1]), 0u);
}

TEST(Layer, PaperExchangeFillsAndAppliesTheDescription)
{
    DocumentTarget document;
    CLayer layer;
    ASSERT_EQ(layer.SetSize(10, 10), kNoErr);
    CCanvasInfo info;
    info.paperColour = 0xFFEEDDCCu;
    info.paperOpacity = 51;
    info.grainValue2 = -0.25f;
    CImage8* grain = RampGrain();
    info.grainImage = grain;
    // The last argument gives the direction, as in ExchangePaperInfo: 1 applies the description to
    // the layer, 0 fills the description from it.
    ASSERT_EQ(layer.HandleMessage(kMsgPaperSettings, &info, -1, 1), kNoErr);
    EXPECT_EQ(uint32_t(layer.GetPaperColour()), 0xFFEEDDCCu);
    // The description counts opacity in 255ths: 51 / 255 = 0.2. Filling it again below must give
    // back 51, so the conversion has to round trip.
    EXPECT_FLOAT_EQ(layer.GetPaperOpacity(), 0.2f);
    EXPECT_EQ(layer.GetGrainValue2(), -0.25f);
    ASSERT_NE(layer.GetGrainImage(), nullptr);
    EXPECT_NE(layer.GetGrainImage(), grain); // a map of its own, adopted by the pool
    EXPECT_EQ(layer.GetGrainImage()->GetPooled(), 1);
    // Applying several settings at once must render the document once, not once per setting.
    EXPECT_EQ(document.renders, 1);

    CCanvasInfo out;
    ASSERT_EQ(layer.ExchangePaperInfo(&out, 0), kNoErr);
    EXPECT_EQ(out.paperOpacity, 51);
    EXPECT_EQ(uint32_t(out.paperColour), 0xFFEEDDCCu);
    // Filling hands out the layer's own grain pointer and makes no copy.
    EXPECT_EQ(out.grainImage, layer.GetGrainImage());
    EXPECT_EQ(layer.ExchangePaperInfo(nullptr, 1), kNoErr);
    // The layer made its own image from this one, so the test still owns it.
    delete grain;
}

TEST(LayerPreview, UpdateThumbnailWithAnEmptyMapDoesNothing)
{
    CLayer layer;
    // The preview has a size but the layer has none, and the sizes passed below are zero as well.
    // No scale can be formed from them, so the call must succeed without touching the target.
    ASSERT_EQ(layer.SetImageSize(16, 16), kNoErr);
    CImage target(16, 16);
    sPreviewRequest request;
    request.target = &target;
    EXPECT_EQ(layer.UpdateThumbnail(request, 0.0f, 0.0f), kNoErr);
    EXPECT_TRUE(request.updated.IsEmpty());
}

// A whole request (a new thumbnail) gets all of the preview, with the part still
// waiting for its refresh drawn first; elsewhere the preview is copied as it is.
TEST(LayerPreview, WholeRequestDrawsWhatIsPendingAndCopiesThePreview)
{
    const sLayerPreviewSettings saved = gLayerPreviewSettings;
    gLayerPreviewSettings.layersChanged = 0;
    CLayer layer;
    ASSERT_EQ(layer.SetSize(32, 32), kNoErr);
    ASSERT_EQ(layer.SetImageSize(8, 8), kNoErr);
    CImage target(8, 8);
    sPreviewRequest request;
    request.target = &target;
    // This first update uses up whatever SetSize and SetImageSize left waiting, so the rectangle
    // added below is the only pending part.
    ASSERT_EQ(layer.UpdateThumbnail(request, 32.0f, 32.0f), kNoErr);
    ASSERT_TRUE(layer.GetRefreshRect().IsEmpty());
    {
        CImNav nav(layer.GetImage());
        // Green is a marker: the layer holds no paint and its paper is nearly white, so a green
        // pixel in the target must have been copied from the preview and not drawn.
        nav.Fill(0xFF00FF00u);
    }
    // The rectangle is in layer cells. The preview is four times smaller (32 to 8), so just its
    // first 2 × 2 pixels are redrawn: pixel (0, 0) loses its green and pixel (7, 7) keeps it.
    layer.AddRefreshRect(fCRect(0, 0, 8, 8));
    CImNav(&target).Fill(0xFFFFFFFFu);
    request.whole = 1;
    ASSERT_EQ(layer.UpdateThumbnail(request, 32.0f, 32.0f), kNoErr);
    EXPECT_EQ(request.updated, fCRect(0, 0, 8, 8));
    CImNav nav(&target);
    EXPECT_NE(uint32_t(nav.Row(0)[0]), 0xFF00FF00u) << "the pending part was not drawn";
    EXPECT_EQ(uint32_t(nav.Row(7)[7]), 0xFF00FF00u) << "the rest was not copied";
    EXPECT_TRUE(layer.GetRefreshRect().IsEmpty());
    gLayerPreviewSettings = saved;
}

// A painting to preview: soft stripes of colour, a disc, and paper showing
// through at the edges.
void PaintPreviewFixture(CLayer& layer)
{
    for (int32_t y = 0; y < layer.GetHeight(); ++y)
        for (int32_t x = 0; x < layer.GetWidth(); ++x) {
            const int32_t dx = x - 40, dy = y - 30;
            uint32_t alpha = 0;
            uint32_t colour = 0;
            // The disc has radius 20 around (40, 30) and wins over the stripes. Cells in neither
            // keep alpha 0 and are not written, so the paper shows there.
            if (dx * dx + dy * dy < 400) {
                alpha = 255;
                colour = 0x2050C0;
            } else if ((x / 6) % 2 == 0 && y > 8 && y < 52) {
                // Rows 9 to 51 give alpha 87 to 213, so the mask cuts nothing off. Stripes are 6
                // cells wide with gaps of 6.
                alpha = uint32_t(60 + 3 * y) & 0xFF;
                colour = 0xC04010;
            }
            if (alpha)
                SetCell(layer, x, y, Paint(alpha << 24 | colour));
        }
}

TEST(LayerPreview, GoldenPreviewsShrunkAndEnlarged)
{
    const sLayerPreviewSettings saved = gLayerPreviewSettings;
    // The stored images depend on the preview settings, so the test starts from the defaults and
    // not from what an earlier test left.
    gLayerPreviewSettings = sLayerPreviewSettings{};
    struct Case
    {
        int32_t width, height;
        const char* file;
    };
    const Case cases[] = {{32, 24, "preview_shrunk.png"}, {160, 120, "preview_enlarged.png"}};
    for (const Case& c : cases) {
        CLayer layer;
        ASSERT_EQ(layer.SetSize(80, 60), kNoErr);
        layer.SetPaperColour(0xFFF5EBD7u);
        layer.SetPaperOpacity(0.5f);
        PaintPreviewFixture(layer);
        ASSERT_EQ(layer.SetImageSize(c.width, c.height), kNoErr);
        ASSERT_EQ(layer.RenderImageAll(80.0f, 60.0f), kNoErr);
        const std::string golden = std::string(VELMORA_TEST_DATA) + "/layers/" + c.file;
        // With this variable set the stored images are replaced and no pixel is compared. A second
        // run without it does the checking.
        if (std::getenv("VELMORA_WRITE_GOLDEN")) {
            ASSERT_EQ(SaveImage(Text(golden), layer.GetImage(), fCString(u"PNG"), nullptr), kNoErr);
            continue;
        }
        CImage expected;
        ASSERT_EQ(LoadImage(fCFRef(Text(golden)), &expected), kNoErr) << golden;
        ASSERT_EQ(expected.GetWidth(), c.width);
        ASSERT_EQ(expected.GetHeight(), c.height);
        CImNav a(layer.GetImage()), b(&expected);
        // The comparison is exact, so a change of rounding anywhere in the rendering needs new
        // stored images.
        for (int32_t y = 0; y < c.height; ++y)
            for (int32_t x = 0; x < c.width; ++x)
                ASSERT_EQ(uint32_t(a.Row(y)[x]), uint32_t(b.Row(y)[x])) << c.file << " " << x << "," << y;
    }
    gLayerPreviewSettings = saved;
}

// Paper settings come from documents: any float, however far out, keeps the
// arithmetic defined (the sanitizers of the test build would stop on overflow).
TEST(Layer, ExtremePaperSettingsStayDefined)
{
    // Converting a float beyond the integer range is undefined in C++, and NaN fails every ordered
    // comparison, so a clamp built from such comparisons can let it through.
    for (float value : {1e30f, -1e30f, std::numeric_limits<float>::quiet_NaN()}) {
        CLayer layer;
        ASSERT_EQ(layer.SetSize(8, 8), kNoErr);
        // All cells are opaque, so SetPaintThickness does not stop early and really computes with
        // the extreme grain values.
        FillLayer(layer, 0xFF808080u, 5);
        layer.SetGrainImage(RampGrain());
        layer.SetGrainValue2(value);
        layer.SetGrainValue4(value);
        layer.SetPaperOpacity(value);
        layer.SetOpacity(value);
        EXPECT_EQ(layer.SetPaintThickness(100), kNoErr);
        CPixel row[8] = {};
        layer.CompositeRow(1.0f, 0, 0, row);
        ASSERT_EQ(layer.SetImageSize(16, 16), kNoErr);
        EXPECT_EQ(layer.RenderImageAll(8.0f, 8.0f), kNoErr);
    }
}
