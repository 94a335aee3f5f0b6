/*
 * Builds one scene of rounded rectangles, a shadow, shifted and rotated images and transitions,
 * draws it into the root's backing image and checks two of its pixels. Place, MakePicture and
 * MakeCard supply the parts. Each transition captures its source widgets, which are then hidden,
 * and is set to a fixed progress, so the sheet shows still frames. The numeric checks are few; the
 * rest is judged by eye from the PNG, which is written only on request.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "Fennik/Compositing/CGradient.h"
#include "Fennik/Widgets/CRoRectWidget.h"
#include "Fennik/Widgets/CRotaterWidget.h"
#include "Fennik/Widgets/CShadWidget.h"
#include "Fennik/Widgets/CSubPixImWidget.h"
#include "Fennik/Widgets/CTransitionWidget.h"
#include "platform/ImageCodecs.h"
#include "tests/Fennik/Widgets/GeneratedWidgetTestSupport.h"
#include "tests/Fennik/Widgets/WidgetTestSupport.h"

namespace {

// Returns the widget in its own type, so that the caller can go on with setters that CWidget
// lacks.
template <typename W>
W* Place(CWidget* parent, W* widget, const fCRect& r)
{
    widget->SetVisible(1, 0);
    AddAt(parent, widget, r);
    return widget;
}

// A small picture: a gradient of red across and blue down, with a transparent hole.
CImage* MakePicture(int32_t w, int32_t h)
{
    auto* image = new CImage(w, h);
    CImNav nav(image, nullptr);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // The hole's radius is a fifth of the height: 14 pixels for a picture 70 high.
            const int32_t dx = x - w / 2, dy = y - h / 2;
            const bool hole = dx * dx + dy * dy < (h / 5) * (h / 5);
            // As x < w and y < h, both quotients stay below 255, so red and blue cannot spill into
            // the neighbouring channels; green is fixed at 0x60.
            nav.Row(y)[x] = CPixel(
                hole ? 0u : 0xFF000000u | uint32_t(x * 255 / w) << 16 | 0x6000u | uint32_t(y * 255 / h));
        }
    return image;
}

// A pane to animate: a rounded card with a title band and two coloured boxes.
CWidget* MakeCard(CWidget* parent, const fCRect& r)
{
    auto* card = Place(parent, new CRoRectWidget, r);
    card->SetRadius(12.0f, 0, 0);
    card->SetBorderWidth(1.5f, 0, 0);
    card->SetTitleBarHeight(16.0f, 0, 0);
    card->SetBorderColour(CPixel(0xFF284878u), 0, 0);
    card->SetFillColour(CPixel(0xFFF2EEE4u), 1, 0);
    Place(card, MakeColourWidget(0xFFD04030u, 40, 30), {12, 26, 52, 56});
    // Overlaps the first box from (36, 40) to (52, 56) with alpha 0xA0, so blending over both the
    // box and the card can be seen. It ends at 70, which is the full height of a row 3 cell.
    Place(card, MakeColourWidget(0xA03080D0u, 40, 30), {36, 40, 76, 70});
    return card;
}

} // namespace

// Every generated widget and five transition frames over a gradient, written as a
// PNG when VELMORA_WRITE_PNG names a file, for a person to look at.
TEST(GeneratedWidgets, ContactSheet)
{
    // Declared before the root, so that it is still alive when the root is deleted at the end.
    WidgetTestApp app;
    CBackdrop* root = MakeRoot(660, 330);
    root->EnableBlit();
    root->SetGradient(new CGradient(CPixel(0xFF1E2A44u), CPixel(0xFF6A5E8Cu)));
    root->SetGradientStyle(230, 0.1f, 0, {0.5f, 0.5f});

    // Row 1: rounded rectangles, a shadow band, a sub-pixel image, a rotated image.
    Place(root, new CRoRectWidget, {20, 20, 140, 100})->SetFillColour(CPixel(0xFFFFFFFFu), 1, 0);
    auto* framed = Place(root, new CRoRectWidget, {160, 20, 280, 100});
    framed->SetBorderWidth(2.5f, 0, 0);
    framed->SetTitleBarHeight(18.0f, 0, 0);
    framed->SetCornerFlags(kCornerTopLeft | kCornerBottomRight, 0, 0);
    framed->SetBorderColour(CPixel(0xFF203050u), 0, 0);
    framed->SetFillColour(CPixel(0xFF80B0E0u), 1, 0);
    auto* shadow = Place(root, new CShadWidget, {300, 20, 400, 100});
    shadow->SetShadowLocation(kShadowBottom | kShadowRight, 0);
    shadow->SetShadowRadius(6.0f, 0);
    auto* glide = new CSubPixImWidget;
    glide->SetVisible(1, 0);
    root->AddChild(glide, 0);
    ASSERT_EQ(glide->SetImage(MakePicture(90, 70), 1, 0), kNoErr);
    // Half and quarter pixel fractions, so that the picture does not line up with the pixel grid.
    ASSERT_EQ(glide->SetSubPixelPosition(420.5f, 25.25f, 0), kNoErr);
    auto* turned = Place(root, new CRotaterWidget, {530, 10, 640, 110});
    turned->mAngle = 0.5f;
    ASSERT_EQ(turned->SetSourceImage(MakePicture(110, 80), 0), kNoErr);

    // Row 2: one card captured and hidden, shown by each transition at progress 0.4.
    const TransitionProc procs[] = {&CTransitionWidget::TransitionDissolve,
                                    &CTransitionWidget::TransitionBurn, &CTransitionWidget::TransitionWipe,
                                    &CTransitionWidget::TransitionSpin, &CTransitionWidget::TransitionFade};
    for (int32_t i = 0; i < 5; ++i) {
        // Cells are 110 wide at steps of 128; the fifth runs from 532 to 642 and still fits the
        // root's 660.
        const fCRect cell(20 + i * 128, 140, 20 + i * 128 + 110, 140 + 100);
        CWidget* card = MakeCard(root, cell);
        auto* transition = Place(root, new CTransitionWidget, cell);
        transition->SetColour(CPixel(0xFFFF9020u), 0);
        transition->SetTransitionProc(procs[i], nullptr);
        ASSERT_EQ(transition->CaptureWidget(card, 0), kNoErr);
        // Hidden only after the capture, so that the cell shows the transition and not the card
        // itself.
        card->SetVisible(0, 0);
        ASSERT_EQ(transition->SetProgress(0.4f, 0), kNoErr);
    }
    // Row 3: the dissolve between two cards at five progress values.
    for (int32_t i = 0; i < 5; ++i) {
        const fCRect cell(20 + i * 128, 250, 20 + i * 128 + 110, 250 + 70);
        CWidget* first = MakeCard(root, cell);
        CWidget* second = Place(root, MakeColourWidget(0xFF40A060u, 110, 70), cell);
        auto* transition = Place(root, new CTransitionWidget, cell);
        transition->SetTransitionProc(&CTransitionWidget::TransitionDissolve, nullptr);
        ASSERT_EQ(transition->CaptureWidget(first, 0), kNoErr);
        ASSERT_EQ(transition->CaptureWidget(second, 1), kNoErr);
        first->SetVisible(0, 0);
        second->SetVisible(0, 0);
        // Gives 0.1, 0.3, 0.5, 0.7 and 0.9, so neither end of the dissolve is shown.
        ASSERT_EQ(transition->SetProgress(0.1f + 0.2f * float(i), 0), kNoErr);
    }
    // The scene is drawn here, so the pixel checks and the PNG must come after it.
    root->InvalidateRect(fCRect(0, 0, 660, 330), 1);

    // The first point is the centre of its rectangle, the second lies below the title band, which
    // ends near 20 + 18 = 38; both must show the bare fill colour.
    EXPECT_EQ(root->GetPixel(fCPoint(80, 60)), 0xFFFFFFFFu);
    EXPECT_EQ(root->GetPixel(fCPoint(220, 70)), 0xFF80B0E0u);
    if (const char* path = std::getenv("VELMORA_WRITE_PNG")) {
        CImNav nav(root->GetBackingImage(), nullptr);
        std::vector<uint8_t> png;
        // The row length in bytes is passed besides the width, so rows need not be packed.
        ASSERT_TRUE(platform::EncodeImage(nav.GetBase(), nav.mWidth, nav.mHeight, nav.mRowBytes, 32, false,
                                          "png", platform::ImageEncodeSettings(), png));
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    }
    delete root;
}
