/*
 * Checks the geometry that lays a tracing image over a canvas, and then the canvas features built
 * on it: sampling, colour picking, state messages, loading, the overlay in the view, and export.
 * The first tests call MakeImagePlacement and Locate directly with worked numbers; the fixture
 * tests go through a canvas made by NewCanvas. Settings travel as messages whose argument carries
 * either a plain value or the address of one, with the last parameter 1 to write and 0 to read.
 * Gradient supplies images whose colours reveal which pixel was read. Unit conversion and the
 * shipped tracing images are covered at the end.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "Fennik/Compositing/PixelCompositing.h"
#include "Fennik/Core/PixelHelpers.h"
#include "Fennik/Files/fCFTypeList.h"
#include "Fennik/Files/fCMemFile.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/ImageFiles.h"
#include "painting/layers/ImagePlacement.h"
#include "tests/Fennik/Core/FakeApp.h"
#include "tests/painting/CanvasTestSupport.h"
#include "tests/support/TempFolder.h"

using namespace canvastest;

namespace {

using TracingTest = CanvasFixture;

// An image whose pixel (x, y) is opaque with red x and green y.
CImage* Gradient(int32_t w, int32_t h)
{
    // Each step adds 20 to a channel, so a coordinate can be read back from the colour up to 12
    // (240); at 13 the mask wraps 260 to 4. The image comes from a plain new: tests that keep it
    // wrap it in a unique_ptr, while those that hand it to the canvas do not delete it.
    auto* image = new CImage(w, h);
    CImNav nav(image);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            nav.Row(y)[x] =
                CPixel(0xFF000000u | uint32_t(x * 20 & 0xFF) << 16 | uint32_t(y * 20 & 0xFF) << 8);
    return image;
}

// The controller's side of the colour pick: it records the colours it is sent.
class ColourTarget : public fCCmdTarget
{
public:
    // The object registers itself as the document target for its own lifetime. The destructor must
    // clear the registration, or later messages would go to a destroyed object.
    ColourTarget() { SetDocumentTarget(this); }
    ~ColourTarget() override { SetDocumentTarget(nullptr); }
    error HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform) override
    {
        // The colour arrives in the integer argument itself, not behind a pointer. There is no
        // return here, so a colour message is recorded and then forwarded too.
        if (id == kMsgColour)
            colours.push_back(uint32_t(arg));
        // Everything else goes on to the canvas, as the controller passes it.
        return canvas ? canvas->HandleMessage(id, sender, arg, perform) : kNoErr;
    }
    // Stays null until a test sets it; with null, messages are still recorded and answered with
    // kNoErr.
    CCanvas* canvas = nullptr;
    std::vector<uint32_t> colours;
};

} // namespace

TEST(ImagePlacement, ScaleControlGivesTheStep)
{
    // Steps are 16.16 fixed point: image pixels advanced per canvas pixel. 65536 shows the image
    // at its own size, 131072 at half size and 16384 at four times, so the control runs from 0.5x
    // through 1x to 4x.
    for (auto [scale, step] : {std::pair{0.0f, 131072}, {0.5f, 65536}, {1.0f, 16384}})
        for (int32_t placement : {3, 4}) {
            // Fitting 50 x 40 into 100 x 80 would give the step 32768, which is not among the
            // expected values, so a placement that ignored the scale control would fail.
            const sImagePlacement p = MakeImagePlacement(placement, 50, 40, 100, 80, fCPoint(0, 0), scale);
            EXPECT_EQ(p.stepX, step) << scale;
            EXPECT_EQ(p.stepY, step) << scale;
        }
}

// Fit takes the larger of 200/400 and 100/400, so the step is 0.5 (32768) on both axes. The
// picture is then 200 rows high with 100 empty rows above it, and the origin is -100 x 32768 =
// -3276800, or -50 image pixels.
TEST(ImagePlacement, FitInsideCoversTheRowsAndColumnsOfTheImage)
{
    const sImagePlacement p = MakeImagePlacement(1, 200, 100, 400, 400, fCPoint(0, 0), 0.5f);
    EXPECT_EQ(p.stepX, 32768);
    EXPECT_EQ(p.stepY, 32768);
    EXPECT_EQ(p.originX, 0);
    EXPECT_EQ(p.originY, -3276800);
    // The bounds start inverted, so the first hit sets them; with no hit at all the expectations
    // below fail.
    int32_t top = 400, bottom = -1, left = 400, right = -1;
    for (int32_t y = 0; y < 400; ++y)
        for (int32_t x = 0; x < 400; ++x) {
            int32_t ix, iy;
            uint32_t wx, wy;
            if (p.Locate(float(x), float(y), ix, iy, wx, wy)) {
                top = std::min(top, y), bottom = std::max(bottom, y);
                left = std::min(left, x), right = std::max(right, x);
                // Bilinear sampling also reads ix + 1 and iy + 1, so the last start pixel is 198
                // across and 98 down. Row 297 gives 297 x 0.5 - 50 = 98.5 and is accepted; row 298
                // gives 99 and is refused.
                ASSERT_LT(ix, 199);
                ASSERT_LT(iy, 99);
            }
        }
    EXPECT_EQ(top, 100);
    EXPECT_EQ(bottom, 297);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(right, 397);
    // Fill is the smaller step, stretch one per axis.
    EXPECT_EQ(MakeImagePlacement(2, 200, 100, 400, 400, fCPoint(), 0.5f).stepX, 16384);
    // Across, 200/400 of 65536 is 32768; down, 100/400 is 16384. Fit uses the first for both axes
    // and fill the second.
    const sImagePlacement stretch = MakeImagePlacement(0, 200, 100, 400, 400, fCPoint(), 0.5f);
    EXPECT_EQ(stretch.stepX, 32768);
    EXPECT_EQ(stretch.stepY, 16384);
}

// The origin agrees with a centred tile moved by the offset: it starts at ((30 - 10)/2 - 3, (20 -
// 8)/2 - 5) = (7, 1), and the other tiles repeat from there in both directions.
TEST(ImagePlacement, TiledRepeatsBothWaysAtNegativeOffsets)
{
    // Step 65536, origin (−7, −1): cell (x, y) shows pixel ((x − 7) mod 10, (y − 1) mod 8).
    const sImagePlacement p = MakeImagePlacement(4, 10, 8, 30, 20, fCPoint(-3, -5), 0.5f);
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 30; ++x) {
            // C++ keeps the sign of the dividend in %, so the size is added before a second %. For
            // x = 0, -7 % 10 is -7, which becomes 3.
            const int32_t cx = ((x - 7) % 10 + 10) % 10, cy = ((y - 1) % 8 + 8) % 8;
            int32_t ix = -1, iy = -1;
            uint32_t wx, wy;
            const bool on = p.Locate(float(x), float(y), ix, iy, wx, wy);
            // The last column and row of the image are never sampled.
            EXPECT_EQ(on, cx < 9 && cy < 7) << x << "," << y;
            if (on) {
                EXPECT_EQ(ix, cx);
                EXPECT_EQ(iy, cy);
            }
        }
}

// The step is image size over canvas size, so an empty canvas side would be a zero divisor and an
// empty image has no pixel to show. Such placements are marked invalid instead.
TEST(ImagePlacement, EmptySidesAndHugeImagesAreSafe)
{
    EXPECT_FALSE(MakeImagePlacement(0, 100, 100, 0, 50, fCPoint(), 0.5f).valid);
    EXPECT_FALSE(MakeImagePlacement(1, 100, 100, 50, 0, fCPoint(), 0.5f).valid);
    EXPECT_FALSE(MakeImagePlacement(2, 0, 100, 50, 50, fCPoint(), 0.5f).valid);
    // 40000 << 16 passes 32 bits.
    const sImagePlacement big = MakeImagePlacement(0, 40000, 32767, 1, 1, fCPoint(), 0.5f);
    // The cast comes before the shift because 40000 x 65536 = 2621440000 does not fit a signed
    // 32-bit integer. Half a canvas pixel at this step lands on column 20000.
    EXPECT_EQ(big.stepX, int64_t(40000) << 16);
    int32_t ix, iy;
    uint32_t wx, wy;
    EXPECT_TRUE(big.Locate(0.5f, 0.5f, ix, iy, wx, wy));
    EXPECT_EQ(ix, 20000);
}

TEST_F(TracingTest, SamplingIsBilinearAndNeverReadsTheLastColumnOrRow)
{
    ASSERT_EQ(canvas.NewCanvas(Project(8, 8)), kNoErr);
    CImage* image = Gradient(8, 8);
    ASSERT_EQ(canvas.SetTracingImage(image), kNoErr);
    // Placement 0 stretches the 8 x 8 image over the 8 x 8 canvas, so canvas and image coordinates
    // coincide and the expected pixels can be read straight from the image.
    int32_t stretch = 0;
    canvas.HandleMessage(kMsgTracingPlacement, nullptr, MessageArg(&stretch), 1);
    EXPECT_EQ(canvas.SampleTracingAt(fCRPoint(1, 2)), PixelAt(image, 1, 2));
    CImNav nav(image);
    // x = 1.5 lies halfway between columns 1 and 2, giving the weight 128 across and 0 down. The
    // four pixels are passed as the upper pair and then the lower pair.
    EXPECT_EQ(canvas.SampleTracingAt(fCRPoint(1.5f, 2)),
              BilinearPixelAlpha(nav.Row(2)[1], nav.Row(2)[2], nav.Row(3)[1], nav.Row(3)[2], 128, 0));
    // At 7 the right or lower neighbour would be index 8, outside the image. Such points, like
    // negative ones, answer the zero pixel, which stands for no colour.
    EXPECT_EQ(canvas.SampleTracingAt(fCRPoint(7, 1)), CPixel(0u));
    EXPECT_EQ(canvas.SampleTracingAt(fCRPoint(1, 7)), CPixel(0u));
    EXPECT_EQ(canvas.SampleTracingAt(fCRPoint(-1, 1)), CPixel(0u));
    // With colour picking off strokes keep the current colour.
    int32_t off = 0;
    canvas.HandleMessage(kMsgTracingPickColour, nullptr, MessageArg(&off), 1);
    EXPECT_EQ(canvas.SampleTracingAt(fCRPoint(1, 2)), CPixel(0u));
}

// Sends a pick through the document target and checks what arrives. Pixel (2, 3) has red 40 and
// green 60, so one colour 0xFF283C00 is expected.
TEST_F(TracingTest, PickColourSendsTheColourUnderThePointer)
{
    ColourTarget target;
    target.canvas = &canvas;
    ASSERT_EQ(canvas.NewCanvas(Project(8, 8)), kNoErr);
    CImage* image = Gradient(8, 8);
    // For setting, the argument is the image pointer itself; reading it back through
    // kMsgTracingImage takes the address of a pointer instead.
    canvas.HandleMessage(kMsgSetTracingImage, nullptr, MessageArg(image), 1);
    ASSERT_EQ(canvas.GetTracingImage(), image);
    int32_t stretch = 0;
    canvas.HandleMessage(kMsgTracingPlacement, nullptr, MessageArg(&stretch), 1);
    EXPECT_EQ(canvas.PickColourFromTracing(fCPoint(2, 3)), kNoErr);
    // A miss still answers kNoErr but sends no colour, which is why the target holds exactly one
    // entry afterwards.
    EXPECT_EQ(canvas.PickColourFromTracing(fCPoint(7, 7)), kNoErr); // off the image
    ASSERT_EQ(target.colours.size(), 1u);
    EXPECT_EQ(target.colours[0], uint32_t(PixelAt(image, 2, 3)));
}

TEST_F(TracingTest, MessagesKeepTheTracingState)
{
    ASSERT_EQ(canvas.NewCanvas(Project(20, 20)), kNoErr);
    CImage* image = Gradient(8, 8);
    canvas.HandleMessage(kMsgSetTracingImage, nullptr, MessageArg(image), 1);
    CImage* read = nullptr;
    canvas.HandleMessage(kMsgTracingImage, nullptr, MessageArg(&read), 0);
    EXPECT_EQ(read, image);

    // Toggling twice gives the state back.
    const int32_t shown = canvas.IsTracingShown();
    // The shown message takes a plain integer: 2 toggles, while 1, used by the overlay test,
    // switches the image on.
    canvas.HandleMessage(kMsgTracingShown, nullptr, 2, 1);
    EXPECT_NE(canvas.IsTracingShown(), shown);
    canvas.HandleMessage(kMsgTracingShown, nullptr, 2, 1);
    EXPECT_EQ(canvas.IsTracingShown(), shown);

    // All five settings are written before any is read back, so a message that stored into another
    // setting's field would be noticed.
    float opacity = 0.75f, scale = 0.25f, extra = 0.35f;
    fCPoint offset(-4, 9);
    int32_t placement = 3;
    canvas.HandleMessage(kMsgTracingOpacity, nullptr, MessageArg(&opacity), 1);
    canvas.HandleMessage(kMsgTracingScale, nullptr, MessageArg(&scale), 1);
    canvas.HandleMessage(kMsgTracingExtra, nullptr, MessageArg(&extra), 1);
    canvas.HandleMessage(kMsgTracingOffset, nullptr, MessageArg(&offset), 1);
    canvas.HandleMessage(kMsgTracingPlacement, nullptr, MessageArg(&placement), 1);
    float f = 0;
    canvas.HandleMessage(kMsgTracingOpacity, nullptr, MessageArg(&f), 0);
    EXPECT_EQ(f, 0.75f);
    // f still holds 0.75 from the read above, so this read must really write through the pointer
    // to pass.
    canvas.HandleMessage(kMsgTracingExtra, nullptr, MessageArg(&f), 0);
    EXPECT_EQ(f, 0.35f);
    fCPoint p;
    canvas.HandleMessage(kMsgTracingOffset, nullptr, MessageArg(&p), 0);
    EXPECT_EQ(p, offset);
    EXPECT_EQ(canvas.GetTracingScale(), 0.25f);
    EXPECT_EQ(canvas.GetTracingPlacement(), 3);

    canvas.HandleMessage(kMsgClearTracingImage, nullptr, 0, 1);
    EXPECT_EQ(canvas.GetTracingImage(), nullptr);
}

// One good load is followed by five failing ones, each with its own cause. A load may replace the
// current image only once the new one is complete, so the pointer must be unchanged at the end.
TEST_F(TracingTest, LoadingKeepsThePreviousImageOnEveryFailure)
{
    TempFolder folder;
    ASSERT_TRUE(folder.IsMade());
    std::unique_ptr<CImage> picture(Gradient(12, 7));
    const std::string good = (folder / "trace.png").string();
    ASSERT_EQ(SaveImage(fCString(good.c_str()), picture.get(), fCString(u"png"), &gImageSaveSettings),
              kNoErr);
    // The extension promises a PNG but the content is plain text, so the failure has to come from
    // decoding. The file is closed before loading so that its buffered text is on disk.
    const std::string bad = (folder / "bad.png").string();
    {
        FILE* f = std::fopen(bad.c_str(), "wb");
        std::fputs("not a picture", f);
        std::fclose(f);
    }
    ASSERT_EQ(canvas.NewCanvas(Project(20, 20)), kNoErr);
    ASSERT_EQ(canvas.LoadTracingImage(fCString(good.c_str())), kNoErr);
    CImage* loaded = canvas.GetTracingImage();
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetWidth(), 12);
    EXPECT_EQ(PixelAt(loaded, 5, 3), PixelAt(picture.get(), 5, 3));

    // Each failure answers the code of its cause.
    EXPECT_EQ(canvas.LoadTracingImage(fCString(bad.c_str())), kErrInvalidFile);
    EXPECT_EQ(canvas.LoadTracingImage(fCString((folder / "missing.png").string().c_str())), kErrFileNotFound);
    // The folder exists but cannot be opened as a file, which is told apart from a missing path.
    EXPECT_EQ(canvas.LoadTracingImage(fCString(folder.Path().string().c_str())), kErrFileOpen);
    EXPECT_EQ(canvas.LoadTracingImage(fCString(u"no such tracing image")), kErrFileNotFound);
    // Too large is told apart from unreadable.
    SetImagePixelLimit(50);
    // The picture has 12 x 7 = 84 pixels, more than the limit of 50. The limit is shared state and
    // is put back to 0 so later loads are not refused.
    EXPECT_EQ(canvas.LoadTracingImage(fCString(good.c_str())), kErrOutOfMemory);
    SetImagePixelLimit(0);
    EXPECT_EQ(canvas.GetTracingImage(), loaded);
}

// A project's tracing path is loaded as part of NewCanvas, shown at once and fitted inside
// (placement 1). The next project, given no path here, drops the image again.
TEST_F(TracingTest, NewCanvasLoadsTheProjectsTracingImage)
{
    TempFolder folder;
    std::unique_ptr<CImage> picture(Gradient(6, 6));
    const std::string path = (folder / "trace.png").string();
    ASSERT_EQ(SaveImage(fCString(path.c_str()), picture.get(), fCString(u"png"), &gImageSaveSettings),
              kNoErr);
    CProjectInfo info = Project(30, 20);
    info.tracingPath = fCString(path.c_str());
    ASSERT_EQ(canvas.NewCanvas(info), kNoErr);
    ASSERT_NE(canvas.GetTracingImage(), nullptr);
    EXPECT_EQ(canvas.IsTracingShown(), 1);
    EXPECT_EQ(canvas.GetTracingPlacement(), 1);
    ASSERT_EQ(canvas.NewCanvas(Project(30, 20)), kNoErr);
    EXPECT_EQ(canvas.GetTracingImage(), nullptr);
    // A preview canvas leaves its tracing image alone.
    canvas.SetTracingImage(Gradient(3, 3));
    canvas.SetPreviewKind(2);
    ASSERT_EQ(canvas.NewCanvas(Project(30, 20)), kNoErr);
    EXPECT_NE(canvas.GetTracingImage(), nullptr);
}

// Stretch placement makes view pixel (3, 2) show image pixel (3, 2), so the mix can be recomputed
// by hand.
TEST_F(TracingTest, TheOverlayIsMixedOverWhiteByTheOpacity)
{
    ASSERT_EQ(canvas.NewCanvas(Project(8, 8)), kNoErr);
    CImage* image = Gradient(8, 8);
    canvas.SetTracingImage(image);
    int32_t stretch = 0;
    canvas.HandleMessage(kMsgTracingPlacement, nullptr, MessageArg(&stretch), 1);
    canvas.HandleMessage(kMsgTracingShown, nullptr, 1, 1);
    float opacity = 1.0f;
    canvas.HandleMessage(kMsgTracingOpacity, nullptr, MessageArg(&opacity), 1);
    CImage target(8, 8);
    ASSERT_EQ(canvasView.DrawView(&target, fCRect(0, 0, 8, 8)), kNoErr);
    // The expected value starts from the display image, which does not contain the overlay; the
    // tracing image is mixed in only while the view is drawn.
    CPixel expected = PixelAt(canvas.GetDisplayImage(), 3, 2);
    CPixel over(0xFFFFFFFFu);
    BlendPixelOver(over, PixelAt(image, 3, 2));
    // At full opacity the expected mixing weight is 220, so part of the display stays visible
    // under the tracing image.
    LerpPixelColour(expected, 220, over);
    EXPECT_EQ(PixelAt(&target, 3, 2), expected);
}

TEST_F(TracingTest, ExportWritesTheDisplayOrTheTransparentPicture)
{
    // The export types are the platform's formats, listed on first use: a test run
    // alone has had none yet.
    EnsureImageFormatLists();
    const eFileType png = fCFTypeList::FindExportTypeByExtension(fCString(u"png"));
    const eFileType jpeg = fCFTypeList::FindExportTypeByExtension(fCString(u"jpg"));
    ASSERT_NE(png, 0);
    ASSERT_NE(jpeg, 0);
    ASSERT_EQ(canvas.NewCanvas(Project(24, 16)), kNoErr);
    const std::vector<uint32_t> shown = Pixels(canvas.GetDisplayImage());

    // An opaque paper: the display as shown.
    fCMemFile opaque;
    ASSERT_EQ(canvas.Export(&opaque, png), kNoErr);
    // Writing leaves the position at the end of the memory file, so it has to be rewound before
    // LoadImage can read it.
    opaque.Rewind();
    CImage back;
    ASSERT_EQ(LoadImage(&opaque, &back), kNoErr);
    EXPECT_EQ(Pixels(&back), shown);

    // A transparent paper keeps its transparency in PNG; the display is shown again.
    auto* layer = static_cast<CLayer*>(canvas.GetLayerManager()->GetLayer(0));
    layer->SetPaperOpacity(0.0f);
    // Changing the paper's opacity alone does not redraw the display image; the layers are
    // rendered again before the reference copy is taken.
    ASSERT_EQ(canvas.RenderLayer(kRenderAllLayers, 0), kNoErr);
    const std::vector<uint32_t> view = Pixels(canvas.GetDisplayImage());
    fCMemFile clear;
    ASSERT_EQ(canvas.Export(&clear, png), kNoErr);
    clear.Rewind();
    ASSERT_EQ(LoadImage(&clear, &back), kNoErr);
    EXPECT_EQ(PixelAt(&back, 5, 5).GetAlpha(), 0u);
    EXPECT_EQ(Pixels(canvas.GetDisplayImage()), view);

    // JPEG has none: the bottom layer's paper is made opaque for the export only.
    fCMemFile flat;
    ASSERT_EQ(canvas.Export(&flat, jpeg), kNoErr);
    EXPECT_GT(flat.GetSize(), 0);
    // Both the layer's setting and the display must be back as they were, or an export would alter
    // the open painting.
    EXPECT_EQ(layer->GetPaperOpacity(), 0.0f);
    EXPECT_EQ(Pixels(canvas.GetDisplayImage()), view);
}

// Units are pixels over resolution, times 25.4 for millimetres or 2.54 for centimetres: 300 pixels
// at 254 per inch are 30 mm. The unknown unit 7 gives 0 in both directions.
TEST(CanvasUnits, PixelsAndUnitsConvertAtTheResolution)
{
    struct Case
    {
        int32_t unit;
        int32_t pixels;
        float resolution;
        float units;
    } cases[] = {{kUnitPixels, 300, 72.0f, 300.0f},
                 {kUnitInches, 300, 150.0f, 2.0f},
                 {kUnitMillimetres, 300, 254.0f, 30.0f},
                 {kUnitCentimetres, 300, 254.0f, 3.0f},
                 {7, 300, 72.0f, 0.0f}};
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(PixelsToUnits(c.pixels, c.unit, c.resolution), c.units) << c.unit;
        EXPECT_EQ(UnitsToPixels(c.units, c.unit, c.resolution), c.unit == 7 ? 0 : c.pixels) << c.unit;
    }
    // Halves round away from zero on both sides: 2.5 gives 3 and -2.5 gives -3.
    EXPECT_EQ(UnitsToPixels(2.5f, kUnitPixels, 72.0f), 3);
    EXPECT_EQ(UnitsToPixels(-2.5f, kUnitPixels, 72.0f), -3);
    // A resolution of 0 answers 0 instead of dividing by it, and a result beyond the integer range
    // is clamped to the largest value, as the cast alone would be undefined.
    EXPECT_EQ(PixelsToUnits(300, kUnitInches, 0.0f), 0.0f);
    EXPECT_EQ(UnitsToPixels(1e30f, kUnitInches, 72.0f), 2147483647);
}

// The tracing images shipped with the program load by their name alone.
TEST_F(TracingTest, ShippedTracingImagesLoadByName)
{
    namespace fs = std::filesystem;
    // The resources folder is reached by going two levels up from the test data path.
    const fs::path resources = fs::path(VELMORA_TEST_DATA).parent_path().parent_path() / "resources";
    FakeApp app;
    app.contents = PathText(resources, true);
    ASSERT_EQ(canvas.NewCanvas(Project(300, 200)), kNoErr);
    int32_t count = 0;
    for (const auto& entry : fs::directory_iterator(resources / "Tracing Images")) {
        const std::string name = entry.path().filename().native();
        // The trace adds the file name to a failure message, since the assertions are the same for
        // each entry.
        SCOPED_TRACE(name);
        ASSERT_EQ(canvas.LoadTracingImage(fCString(name.c_str())), kNoErr);
        ASSERT_NE(canvas.GetTracingImage(), nullptr);
        EXPECT_EQ(canvas.GetTracingImage()->GetWidth(), 1200);
        EXPECT_EQ(canvas.GetTracingImage()->GetHeight(), 900);
        ++count;
    }
    // Without a lower bound, an empty folder would pass with nothing checked.
    EXPECT_GE(count, 3);
    // A name never climbs out of the folder.
    EXPECT_EQ(canvas.LoadTracingImage(fCString(u"..")), kErrFileNotFound);
}
