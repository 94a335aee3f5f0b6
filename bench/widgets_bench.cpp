// A full window redraw of 1280 x 800 with 300 widgets, against pixman OVER of the
// same layers. 60 % of the widgets are colour widgets (a third of them translucent),
// 40 % are image widgets showing an image with alpha (twelve images, shared through
// the pool flag). No shadow effect kind exists yet: ten widgets carry a
// soft rectangle in their layer-0 effects, 8 pixels beyond them, in its place. The
// frames: everything dirty, and one dirty rectangle of a tenth of the window.
#include <benchmark/benchmark.h>

#include <memory>
#include <pixman.h>
#include <random>
#include <vector>

#include "Fennik/Compositing/WidgetMixHooks.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "Fennik/Widgets/CCoWidget.h"
#include "Fennik/Widgets/CImWidget.h"
#include "Fennik/Widgets/CWidgetEffectBase.h"

namespace {

// Draws one random scene in two ways, as a widget tree and as pixman composites, and measures how
// many pixels a second each way achieves. Scene rolls a back-to-front list of layers; BuildTree
// turns that list into widgets under one root, while BuildPixman prepares the target and
// premultiplied copies of the images for DrawPixman. The four benchmarks share a single Scene, so
// they time the same layers. A change to a layer's look has to be made on both sides, and for the
// soft rectangle in SoftRectEffect and DrawPixman alike, or the timings no longer compare equal
// work.
constexpr int32_t kWidth = 1280, kHeight = 800, kWidgets = 300;
// A tenth of the window: 405 x 253 pixels.
const fCRect kDirty(400, 300, 805, 553);

// The layer-0 stand-in for a shadow: the owner's rectangle grown by 8 pixels, filled
// with a translucent black.
class SoftRectEffect : public CWidgetEffectBase
{
public:
    // Mixes black into each pixel of the rectangle by a weight that follows the owner's opacity.
    // DrawPixman repeats the weight formula for its own shadow, so the two must change together.
    error Draw(const fCRect& rect, CImage* target, int32_t opacity) override
    {
        CImNav nav(target, rect);
        // Without a lock there are no rows to write to, so the failure is returned before any
        // pixel is touched.
        if (!nav.IsLocked())
            return kErrOutOfMemory;
        // 90 is the strength at full opacity, scaled down by the owner's: opacity 255 gives 255 *
        // 90 >> 8 = 89, and opacity 128 gives 45.
        const uint32_t weight = (uint32_t(opacity) * 90) >> 8;
        for (int32_t y = 0; y < nav.mHeight; ++y) {
            CPixel* row = nav.Row(y);
            for (int32_t x = 0; x < nav.mWidth; ++x)
                MixPixelWeighted(row[x], weight, CPixel(0xFF000000u));
        }
        return kNoErr;
    }
    error Rebuild() override
    {
        // The extent is relative to the owner's top left corner, hence the -8, and follows its
        // size. DrawPixman grows the layer's rectangle by the same 8 pixels.
        mExtent = fCRect(-8, -8, mOwner->Width() + 8, mOwner->Height() + 8);
        return kNoErr;
    }
    error RebuildFromImage(CImage*) override { return Rebuild(); }
};

// One layer as both sides draw it.
struct Layer
{
    fCRect rect;
    uint32_t colour = 0; // colour widgets
    // -1 marks a colour widget; BuildTree and DrawPixman both choose their branch by testing for
    // image >= 0.
    int32_t image = -1;  // image widgets: index into the images
    int32_t opacity = 255;
    bool shadow = false;
};

// Owns everything both sides draw with. The widgets point at the images and the pixman images
// point into the pixel vectors, so the pointed-to members must outlive their users and their
// buffers must not be reallocated after the build.
struct Scene
{
    std::vector<Layer> layers; // back to front
    std::vector<std::unique_ptr<CImage>> images;
    CBackdrop* root = nullptr;
    pixman_image_t* target = nullptr;
    std::vector<uint32_t> targetPixels;
    std::vector<pixman_image_t*> sources; // premultiplied, one per image
    std::vector<std::vector<uint32_t>> sourcePixels;

    Scene()
    {
        // The fixed seed gives the same scene on each run of a build. Adding, removing or
        // reordering a draw from rng shifts the values after it and so changes the scene, which
        // makes earlier timings incomparable.
        std::mt19937 rng(1280800);
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        for (int i = 0; i < 12; ++i) {
            auto image = std::make_unique<CImage>(pick(48, 220), pick(48, 160));
            CImNav nav(image.get(), nullptr);
            for (int32_t y = 0; y < nav.mHeight; ++y)
                for (int32_t x = 0; x < nav.mWidth; ++x) {
                    // A soft round shape with a transparent surround.
                    const int32_t dx = 2 * x - nav.mWidth, dy = 2 * y - nav.mHeight;
                    // The squared distance from the centre, scaled so that 1 lies on the ellipse
                    // touching the image's edges. Below 0.6 the alpha is full and from there it
                    // falls in a line to 0: d = 0.9 gives 0.1 / 0.4 * 255, about 63. The images
                    // thus mix opaque, translucent and empty pixels.
                    const float d = float(dx * dx) / float(nav.mWidth * nav.mWidth) +
                                    float(dy * dy) / float(nav.mHeight * nav.mHeight);
                    const uint32_t a = d >= 1.0f  ? 0u
                                       : d < 0.6f ? 255u
                                                  : uint32_t((1.0f - d) / 0.4f * 255.0f);
                    nav.Row(y)[x] =
                        CPixel((a << 24) | (uint32_t(x * 3) << 16) | (uint32_t(y * 5) & 0xFF) << 8 | 0x60);
                }
            image->SetPooled(1); // held by the scene, shown by many widgets
            images.push_back(std::move(image));
        }
        for (int i = 0; i < kWidgets; ++i) {
            Layer layer;
            const bool isImage = i % 5 < 2; // 40 %
            if (isImage) {
                layer.image = pick(0, int(images.size()) - 1);
                const CImage& image = *images[size_t(layer.image)];
                // Left edges from -40 to 1240 and top edges from -40 to 760 let layers hang over
                // the window's edges, so clipping is part of the work.
                const int32_t x = pick(-40, kWidth - 40), y = pick(-40, kHeight - 40);
                layer.rect = fCRect(x, y, x + image.GetWidth(), y + image.GetHeight());
            } else {
                const int32_t x = pick(-40, kWidth - 40), y = pick(-40, kHeight - 40);
                layer.rect = fCRect(x, y, x + pick(40, 260), y + pick(30, 180));
                // Among the colour widgets i % 3 == 0 picks three of each fifteen indices (3, 9
                // and 12), which makes 60 of the 180 translucent.
                const uint32_t alpha = i % 3 == 0 ? uint32_t(pick(60, 220)) : 255u;
                layer.colour = (alpha << 24) | (uint32_t(rng()) & 0x00FFFFFF);
            }
            layer.opacity = i % 7 == 0 ? pick(90, 230) : 255;
            // Indices 7, 37 and so on to 277 leave remainder 2 by 5 and 1 by 3, so the shadows
            // fall on colour widgets with full alpha; of these just 7 and 217 also have a lowered
            // opacity.
            layer.shadow = i % 30 == 7; // ten widgets
            layers.push_back(layer);
        }
        BuildTree();
        BuildPixman();
    }

    ~Scene()
    {
        // The tree goes first because its widgets refer to the images, which are destroyed as
        // members after this body. The pixman images are released here for the same reason, while
        // their pixel vectors still exist.
        delete root;
        for (pixman_image_t* s : sources)
            pixman_image_unref(s);
        pixman_image_unref(target);
    }

    void BuildTree()
    {
        root = new CBackdrop;
        root->SetSize(kWidth, kHeight, 0);
        root->SetBackgroundColour(CPixel(0xFF303050u), 0);
        root->EnableBlit();
        for (const Layer& layer : layers) {
            CWidget* w;
            if (layer.image >= 0) {
                auto* picture = new CImWidget;
                picture->SetImage(images[size_t(layer.image)].get(), 0, 0);
                w = picture;
            } else {
                auto* colour = new CCoWidget;
                colour->SetColour(CPixel(layer.colour), 0);
                // Opaque only if neither the colour's alpha nor the widget's opacity lets lower
                // layers show through; an alpha of 255 with opacity 200 does not qualify.
                colour->SetOpaqueBlit(layer.colour >> 24 == 255 && layer.opacity == 255);
                w = colour;
            }
            w->SetVisible(1, 0);
            w->SetOpacity(layer.opacity, 0);
            root->AddChild(w, 0); // later layers in front
            w->SetPosition(layer.rect.left, layer.rect.top, 0);
            w->SetSize(layer.rect.Width(), layer.rect.Height(), 0);
            if (layer.shadow)
                w->AttachEffect(new SoftRectEffect, 0, 0);
        }
        root->Update();
    }

    // Scales the alpha by the opacity and the channels by the resulting alpha, as pixman's OVER
    // expects. Using opacity + 1 keeps 255 exact: alpha 200 stays 200 at opacity 255 and becomes
    // 200 * 128 >> 8 = 100 at 127. Adding 127 before the division rounds to nearest, so a channel
    // of 255 then becomes 100 and never exceeds the alpha.
    static uint32_t Premultiply(uint32_t p, uint32_t opacity)
    {
        const uint32_t a = (((p >> 24) * (opacity + 1)) >> 8);
        auto channel = [&](int shift) { return ((((p >> shift) & 0xFF) * a + 127) / 255) << shift; };
        return (a << 24) | channel(16) | channel(8) | channel(0);
    }

    void BuildPixman()
    {
        targetPixels.assign(size_t(kWidth) * kHeight, 0);
        // pixman draws straight into this buffer and does not copy it, so targetPixels must keep
        // its size from here on.
        target = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, targetPixels.data(), kWidth * 4);
        for (const auto& image : images) {
            CImNav nav(image.get(), nullptr);
            std::vector<uint32_t> pixels;
            for (int32_t y = 0; y < nav.mHeight; ++y)
                for (int32_t x = 0; x < nav.mWidth; ++x)
                    pixels.push_back(Premultiply(nav.Row(y)[x], 255));
            // The pixels move into sourcePixels before pixman gets their address. When the outer
            // vector grows later, it moves the inner vectors, whose heap buffers stay where they
            // are, so the earlier addresses remain valid.
            sourcePixels.push_back(std::move(pixels));
            sources.push_back(pixman_image_create_bits(PIXMAN_a8r8g8b8, nav.mWidth, nav.mHeight,
                                                       sourcePixels.back().data(), nav.mWidth * 4));
        }
    }

    // The same layers by pixman: the background, then each layer OVER inside clip.
    void DrawPixman(const fCRect& clip)
    {
        // The root's background colour 0xFF303050 with each channel widened to 16 bits: 0x30 * 257
        // = 0x3030. SRC overwrites the previous frame instead of blending with it.
        const pixman_color_t bg = {0x3030, 0x3030, 0x5050, 0xFFFF};
        pixman_image_t* fill = pixman_image_create_solid_fill(&bg);
        pixman_image_composite32(PIXMAN_OP_SRC, fill, nullptr, target, 0, 0, 0, 0, clip.left, clip.top,
                                 clip.Width(), clip.Height());
        pixman_image_unref(fill);
        for (const Layer& layer : layers) {
            // The shadow comes before its layer, so the layer covers it, and before the layer's
            // own clip test: a layer ending at x = 395 misses a clip starting at 400, yet its
            // shadow reaches 403.
            if (layer.shadow) {
                fCRect s(layer.rect.left - 8, layer.rect.top - 8, layer.rect.right + 8,
                         layer.rect.bottom + 8);
                if (s.Intersect(clip)) {
                    const pixman_color_t black = {0, 0, 0,
                                                  uint16_t(((uint32_t(layer.opacity) * 90) >> 8) * 257)};
                    pixman_image_t* solid = pixman_image_create_solid_fill(&black);
                    pixman_image_composite32(PIXMAN_OP_OVER, solid, nullptr, target, 0, 0, 0, 0, s.left,
                                             s.top, s.Width(), s.Height());
                    pixman_image_unref(solid);
                }
            }
            fCRect r = layer.rect;
            if (!r.Intersect(clip))
                continue;
            if (layer.image >= 0) {
                pixman_image_t* mask = nullptr;
                // At full opacity the mask is left out, which spares pixman a multiplication per
                // pixel; otherwise a solid mask carries the opacity in its alpha, 128 becoming 128
                // * 257 = 32896.
                if (layer.opacity != 255) {
                    const pixman_color_t m = {0, 0, 0, uint16_t(layer.opacity * 257)};
                    mask = pixman_image_create_solid_fill(&m);
                }
                // The source offset is what the clip cut off at the left and top: a layer at x =
                // 380 clipped at 400 starts at column 20 of its image.
                pixman_image_composite32(PIXMAN_OP_OVER, sources[size_t(layer.image)], mask, target,
                                         r.left - layer.rect.left, r.top - layer.rect.top, 0, 0, r.left,
                                         r.top, r.Width(), r.Height());
                if (mask)
                    pixman_image_unref(mask);
            } else {
                const uint32_t p = Premultiply(layer.colour, uint32_t(layer.opacity));
                const pixman_color_t c = {uint16_t(((p >> 16) & 0xFF) * 257),
                                          uint16_t(((p >> 8) & 0xFF) * 257), uint16_t((p & 0xFF) * 257),
                                          uint16_t((p >> 24) * 257)};
                pixman_image_t* solid = pixman_image_create_solid_fill(&c);
                pixman_image_composite32(PIXMAN_OP_OVER, solid, nullptr, target, 0, 0, 0, 0, r.left, r.top,
                                         r.Width(), r.Height());
                pixman_image_unref(solid);
            }
        }
    }
};

Scene& TheScene()
{
    // Built on the first call, which the benchmarks make ahead of their timed loop, so the setup
    // is not measured.
    static Scene scene;
    return scene;
}

void BM_WidgetsFullFrame(benchmark::State& state)
{
    Scene& scene = TheScene();
    for (auto _ : state) {
        // The loop never calls Update, so the time covers what InvalidateRect does itself when
        // given 1 as its second argument.
        scene.root->InvalidateRect(fCRect(0, 0, kWidth, kHeight), 1);
        benchmark::DoNotOptimize(scene.root->GetUpdateCount());
    }
    // Items are pixels, which lets the full and the partial frames be compared by rate. The 64-bit
    // factor matters: 1024000 pixels overflow a signed 32-bit product after 2097 iterations.
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

void BM_WidgetsDirtyTenth(benchmark::State& state)
{
    Scene& scene = TheScene();
    for (auto _ : state) {
        scene.root->InvalidateRect(kDirty, 1);
        benchmark::DoNotOptimize(scene.root->GetUpdateCount());
    }
    // Counts just the dirty rectangle, 405 * 253 = 102465 pixels a frame, since the layers outside
    // it should cost little.
    state.SetItemsProcessed(state.iterations() * int64_t(kDirty.Width()) * kDirty.Height());
}

void BM_PixmanFullFrame(benchmark::State& state)
{
    Scene& scene = TheScene();
    for (auto _ : state) {
        scene.DrawPixman(fCRect(0, 0, kWidth, kHeight));
        benchmark::DoNotOptimize(scene.targetPixels.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

void BM_PixmanDirtyTenth(benchmark::State& state)
{
    Scene& scene = TheScene();
    for (auto _ : state) {
        scene.DrawPixman(kDirty);
        benchmark::DoNotOptimize(scene.targetPixels.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kDirty.Width()) * kDirty.Height());
}

} // namespace

BENCHMARK(BM_WidgetsFullFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PixmanFullFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WidgetsDirtyTenth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PixmanDirtyTenth)->Unit(benchmark::kMillisecond);
