#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <vector>

#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "Fennik/Widgets/CCoWidget.h"
#include "Fennik/Widgets/CWidgetEffectBorder.h"
#include "Fennik/Widgets/CWidgetEffectCutout.h"
#include "Fennik/Widgets/CWidgetEffectGradient.h"
#include "Fennik/Widgets/CWidgetEffectLayerShadow.h"
#include "Fennik/Widgets/CWidgetEffectShadow.h"
#include "Fennik/Widgets/CWidgetEffectTexture.h"
#include "platform/ImageCodecs.h"
#include "tests/Fennik/Widgets/EffectTestSupport.h"

namespace {

CCoWidget* Colour(uint32_t colour, int32_t id = 0)
{
    auto* w = new CCoWidget;
    w->SetVisible(1, 0);
    w->SetColour(CPixel(colour), 0);
    w->SetID(id);
    return w;
}

uint8_t Byte(CImage8* image, int32_t x, int32_t y)
{
    CImNav8 nav(image, nullptr);
    return nav.Row(y)[x];
}

// A shadow that keeps its owner's mask, as shadows listing a destination container do.
CWidgetEffectShadow* MaskedShadow(CWidget* owner, int32_t container, int32_t opacity = 200)
{
    auto* shadow = new CWidgetEffectShadow;
    shadow->SetOpacity(opacity, 0);
    EXPECT_EQ(shadow->AddDestContainer(container, 0), kNoErr);
    EXPECT_EQ(owner->AttachEffect(shadow, 0, 0), kNoErr);
    return shadow;
}

// The root's preparation pass and drawing over rect, as its update runs them.
error Redraw(CBackdrop& root, const fCRect& rect)
{
    if (error err = root.PreDrawPass(rect, root.GetBackingImage(), 255))
        return err;
    return root.DrawInto(rect);
}

class LayerShadow : public ::testing::Test
{
protected:
    WidgetTestApp app;
};

} // namespace

TEST_F(LayerShadow, SpeedIsLimitedAndSizesTheImages)
{
    CWidgetEffectLayerShadow detached;
    EXPECT_EQ(detached.TypeID(), kEffectLayerShadowTypeID);
    EXPECT_EQ(detached.SetSpeed(-3), kNoErr);
    EXPECT_EQ(detached.Speed(), 0);
    detached.SetSpeed(25);
    EXPECT_EQ(detached.Speed(), 10);

    TestWidget owner;
    owner.SetSize(100, 40, 0);
    auto* effect = new CWidgetEffectLayerShadow;
    effect->SetSpeed(3);
    ASSERT_EQ(owner.AttachEffect(effect, 0, 0), kNoErr);
    ASSERT_NE(effect->ContainerAlpha(), nullptr);
    EXPECT_EQ(effect->ContainerAlpha()->GetWidth(), 130);
    EXPECT_EQ(effect->ContainerAlpha()->GetHeight(), 70);
    ASSERT_NE(effect->ReducedShadow(), nullptr);
    EXPECT_EQ(effect->ReducedShadow()->GetWidth(), 36);
    EXPECT_EQ(effect->ReducedShadow()->GetHeight(), 21);
    EXPECT_EQ(effect->GetExtent(), fCRect(-7, -7, 123, 63));
    EXPECT_GT(effect->GetDirtyRegion().GetCount(), 0);
    // A new speed resizes at once.
    effect->SetSpeed(0);
    EXPECT_EQ(effect->ReducedShadow()->GetWidth(), 131);
}

TEST_F(LayerShadow, LayerOneDrawsNothing)
{
    TestWidget owner;
    owner.SetSize(20, 20, 0);
    auto* effect = new CWidgetEffectLayerShadow;
    ASSERT_EQ(owner.AttachEffectLayer1(effect, 0, 0), kNoErr);
    CImage image(40, 40);
    FillImage(image, 0xFFFFFFFF);
    EXPECT_EQ(effect->Draw(fCRect(-5, -5, 30, 30), &image, 255), kNoErr);
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 40; ++x)
            ASSERT_EQ(Pixel(image, x, y), 0xFFFFFFFFu);
}

TEST_F(LayerShadow, LayerZeroMergesTheMasksOfItsSubtree)
{
    std::unique_ptr<CBackdrop> root(MakeRoot(200, 150));
    root->SetBackgroundColour(CPixel(0xFFFFFFFFu), 0);
    auto* merged = AddAt(root.get(), new TestWidget("merged"), {10, 10, 190, 140});
    auto* a = AddAt(merged, Colour(0xFF4080C0), {20, 20, 60, 50});
    auto* b = AddAt(merged, Colour(0xFFC08040), {50, 40, 90, 70});
    // Shadows with a destination container keep the masks the layer shadow collects.
    for (CWidget* w : {a, b})
        MaskedShadow(w, 4242);
    auto* effect = new CWidgetEffectLayerShadow;
    effect->SetRadius(3.0f, 0);
    ASSERT_EQ(merged->AttachEffect(effect, 0, 0), kNoErr);
    ASSERT_EQ(Redraw(*root, fCRect(0, 0, 200, 150)), kNoErr);
    EXPECT_EQ(effect->GetDirtyRegion().GetCount(), 0);
    // With speed 0 the container alpha holds the shapes at owner-local + spread (6),
    // at the layer shadow's opacity: (((255 + 1) × 200) >> 8) × 255 >> 8.
    CImage8* alpha = effect->ContainerAlpha();
    EXPECT_EQ(Byte(alpha, 6 + 30, 6 + 30), 199);
    EXPECT_EQ(Byte(alpha, 6 + 70, 6 + 60), 199);
    EXPECT_EQ(Byte(alpha, 6 + 120, 6 + 100), 0);
    // One shadow, offset by (8, 8), right of b and below a.
    CImage* backing = root->GetBackingImage();
    EXPECT_NE(Pixel(*backing, 10 + 95, 10 + 60), 0xFFFFFFFFu);
    EXPECT_NE(Pixel(*backing, 10 + 30, 10 + 55), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(*backing, 10 + 150, 10 + 110), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(*backing, 10 + 30, 10 + 30), 0xFF4080C0u);
}

TEST_F(LayerShadow, ContainersTakeShadowsOnlyInTheirPassAndThroughTheirAlpha)
{
    std::unique_ptr<CBackdrop> root(MakeRoot(200, 150));
    root->SetBackgroundColour(CPixel(0xFFFFFFFFu), 0);
    auto* container = AddAt(root.get(), Colour(0xFFE0E0E0, 7), {10, 10, 110, 90});
    // The container's own shape joins its alpha through an invisible masked shadow.
    MaskedShadow(container, 999, 0);
    auto* layer = new CWidgetEffectLayerShadow;
    ASSERT_EQ(container->AttachEffectLayer1(layer, 0, 0), kNoErr);
    auto* card = AddAt(container, Colour(0xFF3050A0), {20, 20, 60, 50});
    MaskedShadow(card, 7);

    ASSERT_EQ(Redraw(*root, fCRect(0, 0, 200, 150)), kNoErr);
    CImage* backing = root->GetBackingImage();
    // The card's shadow falls on the container, right of and below the card.
    const uint32_t shaded = Pixel(*backing, 10 + 62, 10 + 40);
    EXPECT_NE(shaded, 0xFFE0E0E0u);
    EXPECT_EQ(Byte(layer->ContainerAlpha(), 30, 30), 199); // the card, included
    // Outside the pass the shadow is not drawn.
    root->EnableBlit();
    root->Update();
    FillImage(*backing, 0xFFFFFFFF);
    ASSERT_EQ(root->DrawInto(fCRect(0, 0, 200, 150)), kNoErr);
    EXPECT_EQ(Pixel(*backing, 10 + 62, 10 + 40), 0xFFE0E0E0u);
    // Without the children the card is cut out of the container alpha.
    layer->SetIncludeChildren(0, 0);
    ASSERT_EQ(Redraw(*root, fCRect(0, 0, 200, 150)), kNoErr);
    EXPECT_EQ(Byte(layer->ContainerAlpha(), 30, 30), 255 - 199);
    EXPECT_EQ(Byte(layer->ContainerAlpha(), 80, 70), 199);
    EXPECT_EQ(Pixel(*backing, 10 + 62, 10 + 40), shaded);
}

TEST_F(LayerShadow, LayerTwoDrawsFrontShadowsAndStopsAtItsOwner)
{
    std::unique_ptr<CBackdrop> root(MakeRoot(200, 150));
    root->SetBackgroundColour(CPixel(0xFFFFFFFFu), 0);
    auto* container = AddAt(root.get(), Colour(0xFFE0E0E0, 7), {10, 10, 150, 120});
    MaskedShadow(container, 999, 0);
    auto* layer = new CWidgetEffectLayerShadow;
    ASSERT_EQ(container->AttachEffectLayer2(layer, 0, 0), kNoErr);
    // A widget in front of the container casts onto it; one behind does not.
    auto* front = AddAt(root.get(), Colour(0xFF802020), {30, 30, 70, 60});
    MaskedShadow(front, 7);
    ASSERT_EQ(root->IndexOfChild(front), 0);
    ASSERT_EQ(Redraw(*root, fCRect(0, 0, 200, 150)), kNoErr);
    CImage* backing = root->GetBackingImage();
    EXPECT_NE(Pixel(*backing, 72, 50), 0xFFE0E0E0u);
    EXPECT_EQ(layer->ReducedShadow(), nullptr);
    EXPECT_EQ(layer->DrawOverlyingShadows(container, fCRect(0, 0, 200, 150), backing, layer->ContainerAlpha(),
                                          255, container),
              kErrHandled);
}

// A contact sheet of every effect on sample widgets, written as a PNG when
// VELMORA_WRITE_PNG names a file, for a person to look at.
TEST_F(LayerShadow, EffectContactSheet)
{
    std::unique_ptr<CBackdrop> root(MakeRoot(640, 400));
    root->SetBackgroundColour(CPixel(0xFFD8D4CCu), 0);
    root->EnableBlit();
    const auto panel = [&](int32_t column, int32_t row, uint32_t colour) {
        return AddAt(root.get(), Colour(colour),
                     {30 + column * 150, 30 + row * 130, 130 + column * 150, 100 + row * 130});
    };
    // Row 1: shadow, shadow of a disc, glow, cut-out.
    ASSERT_EQ(panel(0, 0, 0xFFF4F0E8)->AttachEffect(new CWidgetEffectShadow, 0, 0), kNoErr);
    auto* disc = AddAt(root.get(), new ShapeWidget(70, 70, 0xFF3060C0), {185, 30, 255, 100});
    ASSERT_EQ(disc->AttachEffect(new CWidgetEffectShadow, 0, 0), kNoErr);
    CWidget* glowing = panel(2, 0, 0xFF202840);
    auto* glow = new CWidgetEffectGlow;
    glow->SetOpacity(160, 0);
    ASSERT_EQ(glowing->AttachEffect(glow, 0, 0), kNoErr);
    auto* cutout = new CWidgetEffectCutout;
    cutout->SetRadius(3.0f, 0);
    ASSERT_EQ(panel(3, 0, 0xFFB0B8C0)->AttachEffectLayer1(cutout, 0, 0), kNoErr);
    ASSERT_EQ(cutout->SetOffset(fCPoint(3, 3), 0), kNoErr);
    // Row 2: border, linear, radial and conical gradients.
    auto* border = new CWidgetEffectBorder;
    ASSERT_EQ(panel(0, 1, 0xFF708090)->AttachEffectLayer1(border, 0, 0), kNoErr);
    const int32_t types[] = {CWidgetEffectGradient::kLinear, CWidgetEffectGradient::kRadial,
                             CWidgetEffectGradient::kConical};
    for (int32_t i = 0; i < 3; ++i) {
        auto* gradient = new CWidgetEffectGradient;
        gradient->mType = types[i];
        gradient->mAngle = i == 0 ? 0.125f : 0.0f;
        gradient->mGradient.AddPoint(CPixel(0xFFE04020u), 0.5f);
        ASSERT_EQ(panel(i + 1, 1, 0xFF000000)->AttachEffectLayer1(gradient, 0, 0), kNoErr);
    }
    // Row 3: soft light and multiply gradients over colour, a texture, a merged layer shadow.
    for (int32_t i = 0; i < 2; ++i) {
        auto* gradient = new CWidgetEffectGradient;
        gradient->mBlendMode = i == 0 ? kEffectBlendSoftLight : kEffectBlendMultiply;
        gradient->mAngle = 0.25f;
        ASSERT_EQ(panel(i, 2, 0xFF40A060)->AttachEffectLayer1(gradient, 0, 0), kNoErr);
    }
    ASSERT_EQ(panel(2, 2, 0xFFA04080)->AttachEffectLayer1(new CWidgetEffectTexture, 0, 0), kNoErr);
    auto* group = AddAt(root.get(), new TestWidget("group"), {480, 290, 610, 380});
    for (auto [r, c] :
         {std::pair{fCRect{0, 0, 60, 40}, 0xFFE0C040u}, {fCRect{40, 25, 110, 70}, 0xFF40C0E0u}}) {
        MaskedShadow(AddAt(group, Colour(c), r), 4242);
    }
    auto* merged = new CWidgetEffectLayerShadow;
    merged->SetSpeed(2);
    ASSERT_EQ(group->AttachEffect(merged, 0, 0), kNoErr);

    ASSERT_EQ(Redraw(*root, fCRect(0, 0, 640, 400)), kNoErr);
    CImage* backing = root->GetBackingImage();
    EXPECT_NE(Pixel(*backing, 30 + 100 + 5, 30 + 70 + 5), 0xFFD8D4CCu); // the first shadow
    EXPECT_NE(Pixel(*backing, 480 + 112, 290 + 75), 0xFFD8D4CCu);       // the merged shadow
    if (const char* path = std::getenv("VELMORA_WRITE_PNG")) {
        CImNav nav(backing, nullptr);
        std::vector<uint8_t> png;
        ASSERT_TRUE(platform::EncodeImage(nav.GetBase(), nav.mWidth, nav.mHeight, nav.mRowBytes, 32, false,
                                          "png", platform::ImageEncodeSettings(), png));
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    }
}
