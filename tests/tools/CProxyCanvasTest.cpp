/*
 * Checks the small canvas that shows a tool's effect as a preview: the background prepared for
 * each tool, the demonstration stroke painted over it, which tool it follows, and how a widget's
 * picture masks the result. The fixture connects the canvas to a host and sends it a 120 × 140
 * project, which gives it the layer that the tests read cells from. A tool is chosen by setting it
 * on the host and then sending the select message, in that order. Two tests work without the
 * fixture, to see the canvas with no layer at all and with its size taken from a widget.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Fennik/Compositing/PixelCompositing.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/ImageFiles.h"
#include "Fennik/Widgets/CImWidget.h"
#include "painting/cells/CPaintCellNav.h"
#include "tests/painting/CanvasTestSupport.h"
#include "tools/CCrayonNew.h"
#include "tools/CEraserNew.h"
#include "tools/COilPaintNew.h"
#include "tools/CPaletteKnifeNew.h"
#include "tools/CPencilNew.h"
#include "tools/CProxyCanvas.h"
#include "tools/CToolProperty.h"

namespace {

struct ToolHost : canvastest::FakeHost
{
    CToolBase* GetCurrentTool() override { return tool; }
    CToolBase* tool = nullptr;
};

struct ProxyFixture : ::testing::Test
{
    void SetUp() override
    {
        // The host comes first, then Initialise, then the project that brings the layer. A failed
        // ASSERT in SetUp keeps the test body from running, so Cells never meets a canvas without
        // its layer.
        proxy.SetHost(&host);
        ASSERT_EQ(proxy.Initialise(), kNoErr);
        CProjectInfo info = canvastest::Project(120, 140);
        ASSERT_EQ(proxy.HandleMessage(kMsgNewProject, nullptr, MessageArg(&info), 1), kNoErr);
    }
    void Choose(CToolBase* tool)
    {
        host.tool = tool;
        // The message carries no tool; the canvas asks the host for it. The host's pointer must
        // therefore be set before sending.
        proxy.HandleMessage(kMsgSelectTool, nullptr, 0, 1);
    }
    CPaintCellMap* Cells()
    {
        return static_cast<CLayer*>(proxy.GetLayerManager()->GetLayer(0))->GetCellMap();
    }
    CPaintCell CellAt(int32_t x, int32_t y)
    {
        // A missing cell comes back as an empty one, so absent and unpainted look the same to the
        // tests. The result is a copy and stays valid after the navigator is gone.
        CPaintCellNav nav(Cells());
        nav.MoveTo(x, y);
        const CPaintCell* cell = nav.GetCell();
        return cell ? *cell : CPaintCell{};
    }

    // Members are destroyed in reverse order, so the canvas goes before the host it points to.
    ToolHost host;
    CProxyCanvas proxy;
};

} // namespace

TEST_F(ProxyFixture, EraserStartsFromATranslucentDarkLayer)
{
    CEraserNew eraser;
    Choose(&eraser);
    ASSERT_EQ(proxy.PrepareBackground(), kNoErr);
    // Dark paint of alpha 0xA0 over the opaque base colour leaves roughly 95/255 of each channel,
    // 0x60 becoming about 36. Going through BlendPixelOver gives the expected value the same
    // rounding as the library.
    CPixel c(0xFF6070A0u);
    BlendPixelOver(c, CPixel(0xA0000000u));
    // The blended colour is kept, but its alpha is replaced by 0x6E (110 of 255), which makes the
    // layer translucent.
    const uint32_t expected = (uint32_t(c) & 0x00FFFFFFu) | 0x6E000000u;
    // Two opposite corners and a cell inside show that the background covers the whole layer.
    for (auto [x, y] : {std::pair{0, 0}, {119, 139}, {60, 70}}) {
        const CPaintCell cell = CellAt(x, y);
        EXPECT_EQ(uint32_t(cell.colour), expected);
        EXPECT_EQ(cell.thickness, 0);
        EXPECT_EQ(cell.wetness, 0);
    }
}

TEST_F(ProxyFixture, KnifeStartsFromAWetOrADryBand)
{
    CPaletteKnifeNew knife;
    Choose(&knife);
    ASSERT_EQ(knife.SetProperty(kPropKnifeMode, 0.0f), kNoErr);
    ASSERT_EQ(proxy.PrepareBackground(), kNoErr);
    // The wet band fills rows 0 to 29 and is thickest in the middle: 0 at the top row, 16 at row
    // 15 and 2 at row 29. Row 30 is already bare.
    EXPECT_EQ(CellAt(5, 0).thickness, 0);
    EXPECT_EQ(CellAt(5, 15).thickness, 16);
    EXPECT_EQ(CellAt(119, 29).thickness, 2);
    EXPECT_EQ(CellAt(5, 15).wetness, 0xFFFF);
    EXPECT_EQ(uint32_t(CellAt(5, 15).colour), 0xFF6070A0u);
    EXPECT_FALSE(CellAt(5, 30).CarriesPaint());

    ASSERT_EQ(knife.SetProperty(kPropKnifeMode, 2.0f), kNoErr);
    ASSERT_EQ(proxy.PrepareBackground(), kNoErr);
    // Row 15 was painted by the first mode, so finding it bare shows that preparing again clears
    // the old background. The dry band lies in rows 20 to 39, with half alpha on its border rows
    // and no thickness.
    EXPECT_FALSE(CellAt(5, 15).CarriesPaint());
    EXPECT_EQ(uint32_t(CellAt(5, 20).colour), 0x806070A0u);
    EXPECT_EQ(uint32_t(CellAt(5, 30).colour), 0xFF6070A0u);
    EXPECT_EQ(uint32_t(CellAt(119, 39).colour), 0x806070A0u);
    EXPECT_EQ(CellAt(5, 30).thickness, 0);
    EXPECT_FALSE(CellAt(5, 40).CarriesPaint());
}

TEST_F(ProxyFixture, TwoToolDemonstrationsPaintTheSameImage)
{
    CPencilNew pencil;
    Choose(&pencil);
    ASSERT_EQ(proxy.PaintToolDemo(0), kNoErr);
    // Pixels returns its own vector, so the first image survives the second demonstration, which
    // paints into the same display image.
    const std::vector<uint32_t> first = canvastest::Pixels(proxy.GetDisplayImage());
    ASSERT_EQ(proxy.PaintToolDemo(0), kNoErr);
    EXPECT_EQ(canvastest::Pixels(proxy.GetDisplayImage()), first);
    // The demonstration painted: the pencil's black lies on the path.
    int32_t painted = 0;
    CPaintCellNav nav(Cells());
    for (int32_t y = 0; y < 140; ++y) {
        nav.MoveTo(0, y);
        for (int32_t x = 0; x < 120; ++x)
            if (const CPaintCell* cell = nav.NextCell(1); cell && cell->colour.GetAlpha())
                ++painted;
    }
    // A low bar against 16800 cells: it proves that something was painted, not what shape it has.
    // Without it two blank images would pass the comparison above.
    EXPECT_GT(painted, 50);
    EXPECT_EQ(pencil.GetMirrored(), 0);
}

TEST_F(ProxyFixture, EachToolsDemonstrationRepeatsExactly)
{
    COilPaintNew oil;
    CPaletteKnifeNew knife;
    CCrayonNew crayon;
    CEraserNew eraser;
    for (CToolBase* tool : std::initializer_list<CToolBase*>{&oil, &knife, &crayon, &eraser}) {
        // Default settings before the first run give both runs the same start; the second must
        // then match without another reset.
        tool->ResetSettings();
        Choose(tool);
        ASSERT_EQ(proxy.PaintToolDemo(0), kNoErr);
        const std::vector<uint32_t> first = canvastest::Pixels(proxy.GetDisplayImage());
        ASSERT_EQ(proxy.PaintToolDemo(0), kNoErr);
        EXPECT_EQ(canvastest::Pixels(proxy.GetDisplayImage()), first) << tool->GetToolID();
        // With VELMORA_CONTACT_SHEETS set to a folder each demonstration is kept as a
        // PNG for a person to look at.
        if (const char* folder = std::getenv("VELMORA_CONTACT_SHEETS"); folder && *folder) {
            const std::string path =
                std::string(folder) + "/demo_" + std::to_string(tool->GetToolID()) + ".png";
            sImageSaveSettings settings;
            EXPECT_EQ(SaveImage(fCString(path.c_str()), proxy.GetDisplayImage(), fCString(u"PNG"), &settings),
                      kNoErr);
        }
    }
}

TEST_F(ProxyFixture, CrayonDemonstrationCopiesIntoTheTarget)
{
    // No tool is chosen here, since the crayon demonstration does not need the host to have one.
    // The target has the canvas's size, so the two pixel lists can be compared one to one.
    CImage target;
    ASSERT_EQ(target.Create(120, 140), kNoErr);
    const CPixel colour(0xFF2050C0u);
    ASSERT_EQ(proxy.PaintCrayonDemo(fCRPoint(100, 5), &target, &colour), kNoErr);
    ASSERT_EQ(target.GetWidth(), 120);
    EXPECT_EQ(canvastest::Pixels(&target), canvastest::Pixels(proxy.GetDisplayImage()));
}

TEST(CProxyCanvas, NoLayerPaintsNothing)
{
    // With no host, no Initialise and no project there is no layer. Painting then counts as
    // success with nothing done, while a null widget is still refused.
    CProxyCanvas proxy;
    CPencilNew pencil;
    proxy.SetCurrentTool(&pencil);
    EXPECT_EQ(proxy.PrepareBackground(), kNoErr);
    EXPECT_EQ(proxy.PaintToolDemo(1), kNoErr);
    CImage target;
    EXPECT_EQ(proxy.PaintCrayonDemo(fCRPoint(0, 0), &target, nullptr), kNoErr);
    EXPECT_EQ(proxy.AttachToWidget(nullptr), kErrBadParam);
}

TEST_F(ProxyFixture, PaperPreviewKeepsItsToolOnToolMessages)
{
    CPencilNew pencil, other;
    proxy.SetPreviewKind(2);
    proxy.SetCurrentTool(&pencil);
    // The host now offers a different tool from the one set directly, so a canvas that followed
    // the message would be caught holding the other.
    host.tool = &other;
    proxy.HandleMessage(kMsgSelectTool, nullptr, 0, 1);
    EXPECT_EQ(proxy.GetCurrentTool(), &pencil);
    proxy.HandleMessage(kMsgToolCleared, nullptr, 0, 1);
    EXPECT_EQ(proxy.GetCurrentTool(), &pencil);
    // The same two messages take effect with kind 1, which shows that the preview kind made the
    // difference and not the messages.
    proxy.SetPreviewKind(1);
    proxy.HandleMessage(kMsgSelectTool, nullptr, 0, 1);
    EXPECT_EQ(proxy.GetCurrentTool(), &other);
    proxy.HandleMessage(kMsgToolCleared, nullptr, 0, 1);
    EXPECT_EQ(proxy.GetCurrentTool(), nullptr);
    // Messages it does not know go nowhere.
    EXPECT_EQ(proxy.HandleMessage(0xFF00002D, nullptr, 0, 1), kNoErr);
}

TEST(CProxyCanvas, TheWidgetsPictureMasksThePreview)
{
    ToolHost host;
    CProxyCanvas proxy;
    proxy.SetHost(&host);
    ASSERT_EQ(proxy.Initialise(), kNoErr);
    // The picture: opaque on the left half, transparent on the right.
    auto* picture = new CImage;
    ASSERT_EQ(picture->Create(40, 30), kNoErr);
    {
        CImNav nav(picture);
        for (int32_t y = 0; y < 30; ++y)
            for (int32_t x = 0; x < 40; ++x)
                nav.Row(y)[x] = x < 20 ? CPixel(0xFF000000u) : CPixel(0u);
    }
    CImWidget widget;
    ASSERT_EQ(widget.SetImage(picture, 1, 0), kNoErr);
    // Attaching gives the canvas the picture's size, 40 × 30; no project message was sent that
    // could have set it.
    ASSERT_EQ(proxy.AttachToWidget(&widget), kNoErr);
    ASSERT_EQ(proxy.GetWidth(), 40);
    ASSERT_EQ(proxy.GetHeight(), 30);
    CImage destination;
    ASSERT_EQ(destination.Create(40, 30), kNoErr);
    {
        CImNav nav(&destination);
        for (int32_t y = 0; y < 30; ++y)
            for (int32_t x = 0; x < 40; ++x)
                nav.Row(y)[x] = CPixel(0xFF112233u);
    }
    ASSERT_EQ(CProxyCanvas::PreviewRenderProc(&proxy, &widget, fCRect(0, 0, 40, 30), &destination, 255),
              kNoErr);
    // Column 19 is the last opaque one and column 20 the first transparent one, so the points on
    // either side pin the mask's edge exactly. Under the transparent half the destination must
    // keep the colour it was filled with.
    for (auto [x, y] : {std::pair{0, 0}, {19, 29}, {10, 15}})
        EXPECT_EQ(uint32_t(canvastest::PixelAt(&destination, x, y)),
                  uint32_t(canvastest::PixelAt(proxy.GetDisplayImage(), x, y)));
    for (auto [x, y] : {std::pair{20, 0}, {39, 29}})
        EXPECT_EQ(uint32_t(canvastest::PixelAt(&destination, x, y)), 0xFF112233u);
}
