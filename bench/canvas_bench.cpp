// Drawing the canvas into its view: a 1920 × 1080 view of a 2400 × 1600 painting at
// zoom 0.7, turned by 0.1 turn, beside pixman's affine bilinear transform and
// QPainter's smooth transform of the same image into the same frame.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QTransform>
#include <cmath>
#include <cstdlib>
#include <pixman.h>

#include "Fennik/Images/ImageFiles.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "bench/BenchSupport.h"
#include "painting/canvas/CCanvas.h"
#include "painting/canvas/CProjectInfo.h"
#include "painting/view/CCanvasView.h"

namespace {

// The view and canvas sizes here feed the scene, all three benchmarks and their items-processed
// counts, so every contender fills a frame of the same 1920 × 1080 pixels.
constexpr int32_t kViewWidth = 1920;
constexpr int32_t kViewHeight = 1080;
constexpr int32_t kCanvasWidth = 2400;
constexpr int32_t kCanvasHeight = 1600;
// At zoom 0.7 the canvas covers 1680 × 1120 view pixels, and 0.1 turn is 36 degrees, so the
// corners of the view fall outside the painting and each contender also meets uncovered pixels.
constexpr float kZoom = 0.7f;
constexpr float kAngle = 0.1f; // turns

// A window with the view widget and a canvas placed in it, its display image
// holding opaque content with detail.
struct sScene
{
    CBackdrop* root = nullptr;
    CWidget* view = nullptr;
    CCanvas canvas;
    // Built from canvas, so it must stay declared after it: members are constructed in declaration
    // order.
    CCanvasView cview{canvas};

    sScene()
    {
        root = new CBackdrop;
        root->SetSize(kViewWidth, kViewHeight, 0);
        root->SetVisible(1, 0);
        view = new CWidget;
        view->SetID(5);
        view->SetVisible(1, 0);
        root->AddChild(view, 0);
        view->SetSize(kViewWidth, kViewHeight, 0);
        // The canvas gets its size before the view is attached and before its display image is
        // fetched for painting.
        canvas.Initialise();
        CProjectInfo info;
        info.width = kCanvasWidth;
        info.height = kCanvasHeight;
        canvas.NewCanvas(info);
        cview.AttachView(view);
        // PaintLayer gives every pixel a random colour and shapes the discs by alpha alone. The
        // loop below then forces alpha to 255, so the discs vanish and opaque noise remains.
        // Opaque pixels are also valid premultiplied ones, which pixman and the QImage format
        // expect.
        PaintLayer(*canvas.GetDisplayImage(), 17);
        CImNav nav(canvas.GetDisplayImage());
        for (int32_t y = 0; y < nav.mHeight; ++y)
            for (int32_t x = 0; x < nav.mWidth; ++x)
                nav.Row(y)[x] = CPixel(uint32_t(nav.Row(y)[x]) | 0xFF000000u);
        cview.SetZoom(kZoom, 0);
        cview.SetAngle(kAngle, 0);
    }
    ~sScene() { delete root; }
};

sScene& Scene()
{
    // Built on the first call, which each benchmark makes before its timed loop, then shared by
    // all of them. It is never deleted, so ~sScene does not run here.
    static sScene* scene = new sScene;
    return *scene;
}

// The view transform as a destination-to-source map: about the placement's
// centre, turned back by the angle, scaled by 1 / zoom, onto the image's centre.
void SourceTransform(double matrix[6])
{
    // The centre comes from the view's own placement, so the peers turn about the same point as
    // DrawView. The shift halves in whole pixels: an odd sum such as 1921 gives 960.
    const fCRect& v = Scene().cview.GetViewRect();
    const double cx = (v.left + v.right) >> 1, cy = (v.top + v.bottom) >> 1;
    const double a = -double(kAngle) * 2.0 * M_PI, c = std::cos(a), s = std::sin(a);
    // source = centre_image + R(−a) · (dest − centre_view) / zoom
    matrix[0] = c / kZoom, matrix[1] = -s / kZoom;
    // Elements 0 to 3 are the 2 × 2 part, row by row; 4 and 5 are the x and y offsets.
    matrix[2] = s / kZoom, matrix[3] = c / kZoom;
    // The offsets make the view centre land on the canvas centre (1200, 800). With a view centre
    // of (960, 540), matrix[4] is 1200 − (1.156 · 960 + 0.840 · 540), about −363, and matrix[5] is
    // about 982.
    matrix[4] = kCanvasWidth / 2.0 - (matrix[0] * cx + matrix[1] * cy);
    matrix[5] = kCanvasHeight / 2.0 - (matrix[2] * cx + matrix[3] * cy);
}

void Ours_DrawRotatedView(benchmark::State& state)
{
    // Holds for this run only; its destructor sets the limit back to 0, all cores, for whatever
    // runs next.
    const ScopedThreadLimit threads(int32_t(state.range(0)));
    sScene& scene = Scene();
    CImage target(kViewWidth, kViewHeight);
    const fCRect rect(0, 0, kViewWidth, kViewHeight);
    for (auto _ : state) {
        scene.cview.DrawView(&target, rect);
        benchmark::ClobberMemory();
    }
    // Written after the loop, so saving is not timed. Each run overwrites the file, so the last
    // one stays.
    if (std::getenv("VELMORA_WRITE_PNG"))
        SaveImage(fCString(u"/tmp/canvas-bench-ours.png"), &target, fCString(u"png"), &gImageSaveSettings);
    state.SetItemsProcessed(state.iterations() * int64_t(kViewWidth) * kViewHeight);
}

void Pixman_AffineBilinear(benchmark::State& state)
{
    CImage* display = Scene().canvas.GetDisplayImage();
    CImage target(kViewWidth, kViewHeight);
    // pixman wraps these pixels without copying them, so both navigators stay in scope until the
    // images are released.
    CImNav src(display), dst(&target);
    pixman_image_t* source = pixman_image_create_bits(
        PIXMAN_a8r8g8b8, src.mWidth, src.mHeight, reinterpret_cast<uint32_t*>(src.GetBase()), src.mRowBytes);
    pixman_image_t* destination = pixman_image_create_bits(
        PIXMAN_a8r8g8b8, dst.mWidth, dst.mHeight, reinterpret_cast<uint32_t*>(dst.GetBase()), dst.mRowBytes);
    double m[6];
    SourceTransform(m);
    pixman_f_transform_t f;
    pixman_f_transform_init_identity(&f);
    // pixman wants the offsets in the third column, hence m[4] and m[5] there. It maps destination
    // to source, as SourceTransform does, so no inverse is needed.
    f.m[0][0] = m[0], f.m[0][1] = m[1], f.m[0][2] = m[4];
    f.m[1][0] = m[2], f.m[1][1] = m[3], f.m[1][2] = m[5];
    pixman_transform_t transform;
    pixman_transform_from_pixman_f_transform(&transform, &f);
    pixman_image_set_transform(source, &transform);
    pixman_image_set_filter(source, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    for (auto _ : state) {
        // With SRC and no repeat mode set, pixels that map outside the painting are written as
        // transparent, so the target needs no clearing between iterations.
        pixman_image_composite32(PIXMAN_OP_SRC, source, nullptr, destination, 0, 0, 0, 0, 0, 0, kViewWidth,
                                 kViewHeight);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kViewWidth) * kViewHeight);
    if (std::getenv("VELMORA_WRITE_PNG"))
        SaveImage(fCString(u"/tmp/canvas-bench-pixman.png"), &target, fCString(u"png"), &gImageSaveSettings);
    pixman_image_unref(source);
    pixman_image_unref(destination);
}

void QPainter_SmoothTransform(benchmark::State& state)
{
    CImage* display = Scene().canvas.GetDisplayImage();
    CImNav src(display);
    const QImage source(reinterpret_cast<const uchar*>(src.GetBase()), src.mWidth, src.mHeight, src.mRowBytes,
                        QImage::Format_ARGB32_Premultiplied);
    QImage target(kViewWidth, kViewHeight, QImage::Format_ARGB32_Premultiplied);
    double m[6];
    SourceTransform(m);
    // QPainter takes the source-to-destination map: the inverse.
    const QTransform toSource(m[0], m[2], m[1], m[3], m[4], m[5]);
    // QTransform multiplies row vectors, x' = m11 · x + m21 · y + dx, which is why m[2] stands
    // before m[1] in the constructor call above.
    const QTransform toView = toSource.inverted();
    for (auto _ : state) {
        // drawImage touches only the pixels the turned image covers and blends its edges, so
        // without this fill they would mix with the previous frame. The fill is part of the
        // measured time.
        target.fill(0xFF303050u);
        QPainter painter(&target);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setTransform(toView);
        painter.drawImage(0, 0, source);
        painter.end();
        benchmark::ClobberMemory();
    }
    if (std::getenv("VELMORA_WRITE_PNG"))
        target.save("/tmp/canvas-bench-qpainter.png");
    state.SetItemsProcessed(state.iterations() * int64_t(kViewWidth) * kViewHeight);
}

} // namespace

// Argument 1 is one core, 0 all cores. Real time is measured because the main thread's CPU time
// would leave out the pool's workers.
BENCHMARK(Ours_DrawRotatedView)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Pixman_AffineBilinear)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(QPainter_SmoothTransform)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    // Names must match the registered ones, with the argument but without the "/real_time" suffix,
    // which the reporter strips. A pair with a name that did not run is left out of the table.
    return RunBenchmarksWithRatios(argc, argv,
                                   {{"Ours_DrawRotatedView/1", "Pixman_AffineBilinear"},
                                    {"Ours_DrawRotatedView/1", "QPainter_SmoothTransform"},
                                    {"Ours_DrawRotatedView/0", "Pixman_AffineBilinear"},
                                    {"Ours_DrawRotatedView/0", "QPainter_SmoothTransform"}});
}
