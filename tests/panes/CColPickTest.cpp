// The colour picker on the program's own layout 5000, in a root of its own: the
// start colour and view, the images of every view against the table evaluated
// directly, the dead centre and the pixels beyond the disc, the markers, which
// image a colour change redraws, the picker's own colour coming back, the colour
// sample, the drags, the tracing notice and the options menu's choices, and the
// curved caption against the ring formula.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "Fennik/Compositing/PixelCompositing.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Images/ImageFiles.h"
#include "Fennik/Widgets/CImWidget.h"
#include "Fennik/Widgets/CMaskWidget.h"
#include "painting/canvas/CanvasMessages.h"
#include "panes/CColPick.h"
#include "panes/CVL2Control.h"
#include "panes/CVL2PopupMenu.h"
#include "stencils/StencilMessages.h"
#include "tests/panes/PaneTestSupport.h"
#include "tests/support/FakeClock.h"
#include "tests/support/TempFolder.h"
#include "tools/ToolMessages.h"

namespace {

constexpr float kPi = 3.14159265f;

// The controller as the picker asks it: the current colour, the tracing image and
// flag, the value beside the colour; commands are recorded.
class PickerController : public fCCmdTarget
{
public:
    PickerController() { SetDocumentTarget(this); }
    ~PickerController() override { SetDocumentTarget(nullptr); }
    error HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform) override
    {
        if (perform) {
            commands.push_back({id, sender, arg});
            if (id == kMsgTracingPickColour && MessageArgPointer<int32_t>(arg))
                tracingFlag = *MessageArgPointer<int32_t>(arg);
            return kNoErr;
        }
        switch (id) {
        case kMsgCurrentColour:
            if (!answersColour)
                return kErrNotImplemented;
            *MessageArgPointer<CPixel>(arg) = colour;
            return kNoErr;
        case kMsgTracingImage:
            *MessageArgPointer<CImage*>(arg) = hasTracing ? &tracing : nullptr;
            return kNoErr;
        case kMsgTracingPickColour:
            *MessageArgPointer<int32_t>(arg) = tracingFlag;
            return kNoErr;
        case kMsgColourValue:
            if (!answersValue)
                return kErrNotImplemented;
            *MessageArgPointer<float>(arg) = value;
            return kNoErr;
        default:
            return kNoErr;
        }
    }
    int32_t CountOf(MessageID id) const
    {
        int32_t n = 0;
        for (const auto& c : commands)
            n += c.id == id;
        return n;
    }

    struct sCommand
    {
        MessageID id;
        void* sender;
        int64_t arg;
    };
    std::vector<sCommand> commands;
    CPixel colour = CPixel(0xFF336699u);
    bool answersColour = true;
    bool hasTracing = false;
    int32_t tracingFlag = 0;
    bool answersValue = true;
    float value = 0.25f;
    CImage tracing;
};

CPixel Hsl(float h, float l, float s)
{
    CPixel p(0xFF000000u);
    HSLToRGB(p, h, l, s);
    return p;
}

uint32_t Byte(float c)
{
    return uint32_t(std::lround(std::clamp(c, 0.0f, 1.0f) * 255.0f));
}

// The table of views written out: the shade colour at (angle a, radius r) and the
// strip colour at t, for a colour of hue h, lightness l, saturation s.
uint32_t ShadeTable(int32_t view, float a, float r, float h)
{
    switch (view) {
    case 0:
        return Hsl(a, r, 1.0f) & 0xFFFFFF;
    case 1:
        return Hsl(a, 0.5f, r) & 0xFFFFFF;
    case 2:
        return Hsl(h, a, r) & 0xFFFFFF;
    case 3:
        return Byte(a) << 16 | Byte(r) << 8;
    case 4:
        return Byte(a) << 16 | Byte(r);
    default:
        return Byte(r) << 8 | Byte(a);
    }
}

uint32_t StripTable(int32_t view, float t, float h, float l, float s)
{
    switch (view) {
    case 0:
        return Hsl(h, l, t) & 0xFFFFFF;
    case 1:
        return Hsl(h, t, s) & 0xFFFFFF;
    case 2:
        return Hsl(t, 0.5f, 1.0f) & 0xFFFFFF;
    case 3:
        return Byte(t);
    case 4:
        return Byte(t) << 8;
    default:
        return Byte(t) << 16;
    }
}

class ColPickTest : public ::testing::Test
{
protected:
    std::unique_ptr<CColPick> MakePicker()
    {
        auto picker = std::make_unique<CColPick>();
        EXPECT_EQ(picker->CreateRootWidget(nullptr, nullptr), kNoErr);
        return picker;
    }
    // Presses on a widget's local point, moves to the next points on the ticks, and
    // lets go after the last.
    void Drag(CWidget* widget, std::vector<fCPoint> points)
    {
        std::vector<fCPoint> global;
        for (fCPoint p : points) {
            widget->LocalToRoot(p);
            global.push_back(p);
        }
        size_t next = 0;
        host.input.pointer = global[0];
        host.input.heldTicks = 100;
        host.input.onTick = [&] {
            if (next < global.size())
                host.input.pointer = global[next++];
            else
                host.input.heldTicks = 1;
        };
        fCPoint at = global[0];
        CWidget* out = nullptr;
        const auto proc = reinterpret_cast<WidgetPointerProc>(widget->GetProc(eLButtonDownProc));
        ASSERT_NE(proc, nullptr);
        proc(pickerForDrag, widget, out, at);
        host.input.onTick = nullptr;
    }

    MenuApp app;
    FakeClock clock;
    FakePaneHost host;
    PickerController controller;
    void* pickerForDrag = nullptr;
};

TEST_F(ColPickTest, StartsInViewOneWithTheControllersColourOrItsOwn)
{
    ASSERT_EQ(app.loaded, kNoErr);
    auto picker = MakePicker();
    EXPECT_EQ(picker->GetMode(), 1);
    EXPECT_EQ(uint32_t(picker->GetColour()), 0xFF336699u);
    float h, l, s;
    RGBToHSL(CPixel(0xFF336699u), h, l, s);
    EXPECT_FLOAT_EQ(picker->GetHue(), h);
    EXPECT_FLOAT_EQ(picker->GetLightness(), l);

    controller.answersColour = false;
    auto silent = MakePicker();
    EXPECT_EQ(uint32_t(silent->GetColour()), 0xFF80A0FFu);
    EXPECT_EQ(silent->GetMode(), 1);
}

TEST_F(ColPickTest, EveryViewPaintsTheTableIntoShadeAndStrip)
{
    controller.colour = CPixel(0xFF40A070u);
    auto picker = MakePicker();
    CImage* shape = CImage::NewFromRes(kColPickTemplateID);
    ASSERT_NE(shape, nullptr);
    const float h = picker->GetHue(), l = picker->GetLightness(), s = picker->GetSaturation();
    for (int32_t view = 0; view < 6; ++view) {
        SCOPED_TRACE(view);
        ASSERT_EQ(picker->SetMode(view), kNoErr);
        CImNav shade(picker->GetShadeWidget()->Image());
        CImNav alpha(shape);
        const int32_t w = shade.mWidth;
        int32_t checked = 0, off = 0;
        for (int32_t y = 0; y < w; y += 3)
            for (int32_t x = 0; x < w; x += 3) {
                const int32_t dx = w - 1 - x, dy = w - 1 - y;
                if (dx * dx + dy * dy > w * w)
                    continue;
                const float d = std::sqrt(float(dx * dx + dy * dy));
                const float r = std::max(0.0f, (d - 24.0f) / float(w - 24));
                const float a = 2.0f * std::atan2(float(dy), float(dx)) / kPi;
                const uint32_t got = shade.Row(y)[x];
                const uint32_t want = ShadeTable(view, a, r, h);
                ++checked;
                // Byte rounding of a float may differ by one step.
                for (int32_t c = 0; c < 3; ++c)
                    off += std::abs(int32_t((got >> (8 * c)) & 0xFF) - int32_t((want >> (8 * c)) & 0xFF)) > 1;
                EXPECT_EQ(got >> 24, uint32_t(alpha.Row(y)[x]) >> 24);
            }
        EXPECT_GT(checked, 1000);
        EXPECT_EQ(off, 0);

        CImNav strip(picker->GetStripWidget()->Image());
        for (int32_t y = 0; y < strip.mHeight; y += 7) {
            const float t = 1.0f - float(y) / float(strip.mHeight);
            EXPECT_EQ(uint32_t(strip.Row(y)[0]) & 0xFFFFFF, StripTable(view, t, h, l, s)) << "row " << y;
            EXPECT_EQ(uint32_t(strip.Row(y)[strip.mWidth - 1]) >> 24, 0xFFu);
        }
    }
    delete shape;
}

TEST_F(ColPickTest, ViewThreeShowsRedByAngleGreenByRadiusWhateverTheBlue)
{
    controller.colour = CPixel(0xFF1020F0u);
    auto picker = MakePicker();
    ASSERT_EQ(picker->SetMode(3), kNoErr);
    CImNav shade(picker->GetShadeWidget()->Image());
    const int32_t w = shade.mWidth;
    // Along the bottom row (angle 0) red is 0 and green grows with the radius; up the
    // right column (angle 1) red is 255; blue is 0 everywhere.
    EXPECT_EQ(uint32_t(shade.Row(w - 1)[w - 1]) & 0xFFFFFF, 0u);
    // The far corners lie at w - 1 from the apex: radius 135/136, green 253.
    EXPECT_EQ(uint32_t(shade.Row(w - 1)[0]) & 0xFFFFFF, 0x00FD00u);
    EXPECT_EQ(uint32_t(shade.Row(0)[w - 1]) & 0xFFFFFF, 0xFFFD00u);
    // The dead centre: every pixel within 24 of the apex carries radius 0.
    for (int32_t y = w - 20; y < w; ++y)
        for (int32_t x = w - 20; x < w; ++x)
            if ((w - 1 - x) * (w - 1 - x) + (w - 1 - y) * (w - 1 - y) <= 24 * 24) {
                EXPECT_EQ((uint32_t(shade.Row(y)[x]) >> 8) & 0xFF, 0u) << x << "," << y;
            }
    shade.Release();
    CImNav strip(picker->GetStripWidget()->Image());
    EXPECT_EQ(uint32_t(strip.Row(0)[0]) & 0xFFFFFF, 0x0000FFu);
    EXPECT_LE(uint32_t(strip.Row(strip.mHeight - 1)[0]) & 0xFF, 2u);
}

TEST_F(ColPickTest, PixelsBeyondTheDiscKeepColourAndAlpha)
{
    auto picker = MakePicker();
    {
        CImNav shade(picker->GetShadeWidget()->Image());
        shade.Fill(CPixel(0x12345678u));
    }
    ASSERT_EQ(picker->BuildShadeImage(), kNoErr);
    CImNav shade(picker->GetShadeWidget()->Image());
    EXPECT_EQ(uint32_t(shade.Row(0)[0]), 0x12345678u);
    EXPECT_EQ(uint32_t(shade.Row(10)[20]), 0x12345678u);
    // Inside the disc the template's alpha and the view's colour.
    EXPECT_NE(uint32_t(shade.Row(shade.mHeight - 1)[0]), 0x12345678u);
}

TEST_F(ColPickTest, MarkersSitOnTheColour)
{
    struct sCase
    {
        int32_t view;
        uint32_t colour;
        float radius, angle, strip; // the parameters the view reads from the colour
    };
    const sCase cases[] = {
        {3, 0xFFFF0000u, 0.0f, 1.0f, 0.0f},            // red: angle 1, no green, no blue
        {3, 0xFF00FFFFu, 1.0f, 0.0f, 1.0f},            // cyan: green radius 1, blue strip 1
        {5, 0xFF8000FFu, 0.0f, 1.0f, 128.0f / 255.0f}, // blue angle 1, red strip
        {4, 0xFF000000u, 0.0f, 0.0f, 0.0f},
    };
    auto picker = MakePicker();
    CWidget* shadeMarker = picker->GetShadeWidget()->FindWidgetByID(kColPickShadeMarkerID);
    CWidget* stripMarker = picker->GetStripWidget()->FindWidgetByID(kColPickStripMarkerID);
    ASSERT_NE(shadeMarker, nullptr);
    ASSERT_NE(stripMarker, nullptr);
    const int32_t w = picker->GetShadeWidget()->Width();
    const int32_t H = picker->GetStripWidget()->Height();
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.colour);
        ASSERT_EQ(picker->SetMode(c.view), kNoErr);
        ASSERT_EQ(picker->HandleMessage(kMsgColour, &controller, int64_t(c.colour), 1), kNoErr);
        const float R = c.radius * float(w - 25) + 24.0f;
        const float x = float(w - 1) - R * std::cos(c.angle * kPi / 2) - float(shadeMarker->Width()) / 2;
        const float y = float(w - 1) - R * std::sin(c.angle * kPi / 2) - float(shadeMarker->Height()) / 2;
        EXPECT_EQ(shadeMarker->GetRect().left, int32_t(std::lround(x)));
        EXPECT_EQ(shadeMarker->GetRect().top, int32_t(std::lround(y)));
        EXPECT_EQ(stripMarker->GetRect().top,
                  int32_t(std::lround((1.0f - c.strip) * float(H) - float(stripMarker->Height()) / 2)));
    }
}

TEST_F(ColPickTest, AColourChangeRedrawsOnlyTheImageThatDependsOnIt)
{
    auto picker = MakePicker();
    const struct
    {
        int32_t view, strips, shades;
    } rows[] = {{0, 1, 0}, {1, 1, 0}, {2, 0, 1}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}};
    uint32_t colour = 0xFF102030u;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.view);
        ASSERT_EQ(picker->SetMode(row.view), kNoErr);
        const int32_t strips = picker->GetStripBuilds(), shades = picker->GetShadeBuilds();
        colour += 0x00030507u;
        ASSERT_EQ(picker->HandleMessage(kMsgColour, &controller, int64_t(colour), 1), kNoErr);
        EXPECT_EQ(uint32_t(picker->GetColour()), colour);
        EXPECT_EQ(picker->GetStripBuilds() - strips, row.strips);
        EXPECT_EQ(picker->GetShadeBuilds() - shades, row.shades);
    }
    // A query (perform 0) changes nothing and draws nothing.
    const int32_t strips = picker->GetStripBuilds();
    ASSERT_EQ(picker->SetMode(1), kNoErr);
    const int32_t afterMode = picker->GetStripBuilds();
    EXPECT_EQ(afterMode, strips + 1);
    picker->HandleMessage(kMsgColour, &controller, 0xFF000000, 0);
    EXPECT_EQ(uint32_t(picker->GetColour()), colour);
    EXPECT_EQ(picker->GetStripBuilds(), afterMode);
}

TEST_F(ColPickTest, ItsOwnColourComingBackRedrawsWithoutOverwriting)
{
    auto picker = MakePicker();
    const uint32_t before = picker->GetColour();
    const float hue = picker->GetHue();
    const int32_t strips = picker->GetStripBuilds();
    ASSERT_EQ(picker->HandleMessage(kMsgColour, picker.get(), 0xFF00FF00, 1), kNoErr);
    EXPECT_EQ(uint32_t(picker->GetColour()), before);
    EXPECT_FLOAT_EQ(picker->GetHue(), hue);
    EXPECT_EQ(picker->GetStripBuilds(), strips + 1);
    // The swatches show the colour opaque.
    auto* swatch = dynamic_cast<CCoWidget*>(picker->GetRootWidget()->FindWidgetByID(kColPickSwatchID));
    ASSERT_NE(swatch, nullptr);
    EXPECT_EQ(uint32_t(swatch->GetColour()), before | 0xFF000000u);
}

TEST_F(ColPickTest, AColourSampleGoesToTheControllerFromTheWindowRoot)
{
    auto picker = MakePicker();
    controller.commands.clear();
    ASSERT_EQ(picker->HandleMessage(kMsgColourSample, nullptr, 0xFF123456, 1), kNoErr);
    ASSERT_EQ(controller.commands.size(), 1u);
    EXPECT_EQ(controller.commands[0].id, kMsgColour);
    EXPECT_EQ(controller.commands[0].sender, static_cast<void*>(&host.backdrop));
    EXPECT_EQ(controller.commands[0].arg, 0xFF123456);
    // When the controller passes it back, the picker takes it: the sender is not it.
    picker->HandleMessage(kMsgColour, &host.backdrop, 0xFF123456, 1);
    EXPECT_EQ(uint32_t(picker->GetColour()), 0xFF123456u);
}

TEST_F(ColPickTest, StripAndShadeDragsPickAndReportEveryPass)
{
    auto picker = MakePicker();
    pickerForDrag = picker.get();
    ASSERT_EQ(picker->SetMode(3), kNoErr);
    CImWidget* strip = picker->GetStripWidget();
    const int32_t H = strip->Height();
    // The strip's hit area covers the column beside the shade area.
    fCPoint inColumn(2, 10);
    strip->LocalToRoot(inColumn);
    CWidget* hit = host.backdrop.GetWidgetAt(inColumn);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(reinterpret_cast<void*>(hit->GetProc(eLButtonDownProc)),
              reinterpret_cast<void*>(&CColPick::StripDrag));

    controller.commands.clear();
    // Dragged above the strip: clamped to the top, blue 255; then below it: blue 0.
    Drag(hit, {fCPoint(4, 40), fCPoint(4, -30)});
    EXPECT_EQ(picker->GetColour().GetBlue(), 255u);
    EXPECT_GE(controller.CountOf(kMsgColour), 2);
    for (const auto& c : controller.commands)
        EXPECT_EQ(c.sender, static_cast<void*>(picker.get()));
    Drag(hit, {fCPoint(4, 40), fCPoint(4, H + 50)});
    EXPECT_EQ(picker->GetColour().GetBlue(), 0u);

    // The shade area in view 3: the bottom-left corner is angle 0, radius 1: red 0,
    // green 255, blue kept.
    CImWidget* shade = picker->GetShadeWidget();
    const int32_t w = shade->Width();
    picker->HandleMessage(kMsgColour, &controller, 0xFF000077, 1);
    Drag(shade, {fCPoint(w - 30, w - 1), fCPoint(-40, w + 40)});
    EXPECT_EQ(uint32_t(picker->GetColour()), 0xFF00FF77u);
}

TEST_F(ColPickTest, TheTracingNoticeNeedsATracingImage)
{
    auto picker = MakePicker();
    CWidget* shade = picker->GetShadeWidget();
    CWidget* notice = picker->GetNoticeDisc();
    ASSERT_NE(notice, nullptr);
    int32_t on = 1;
    picker->HandleMessage(kMsgTracingPickColour, nullptr, MessageArg(&on), 1);
    EXPECT_TRUE(shade->IsVisible());
    EXPECT_FALSE(notice->IsVisible());

    controller.hasTracing = true;
    picker->HandleMessage(kMsgTracingPickColour, nullptr, MessageArg(&on), 1);
    EXPECT_FALSE(shade->IsVisible());
    EXPECT_FALSE(picker->GetStripWidget()->IsVisible());
    EXPECT_TRUE(notice->IsVisible());
    // The caption was bent onto the disc: a mask widget with some ink. With
    // VELMORA_WRITE_PNG set to a folder, the disc as drawn is written there for a
    // person to look at.
    ASSERT_GT(notice->GetChildCount(), 0);
    auto* caption = dynamic_cast<CMaskWidget*>(notice->GetChild(0));
    ASSERT_NE(caption, nullptr);
    ASSERT_NE(caption->Image(), nullptr);
    int32_t ink = 0;
    {
        CImNav8 mask(caption->Image());
        for (int32_t y = 0; y < mask.mHeight; ++y)
            for (int32_t x = 0; x < mask.mWidth; ++x)
                ink += mask.Row(y)[x] > 128;
    }
    EXPECT_GT(ink, 200);
    WriteWidgetLook(host, notice, "tracing-notice.png");

    // A click on the notice turns the mode off at the controller.
    controller.commands.clear();
    struct Probe : CVL2Control
    {
        Probe() : CVL2Control(kControlButton) {}
    } probe;
    CWidget stand;
    ASSERT_EQ(probe.Attach(&stand, picker.get(), nullptr, kColPickNoticeID), kNoErr);
    picker->HandleMessage(kMsgControlClicked, &probe, 0, 1);
    ASSERT_EQ(controller.CountOf(kMsgTracingPickColour), 1);
    EXPECT_EQ(controller.tracingFlag, 0);

    picker->HandleMessage(kMsgClearTracingImage, nullptr, 0, 1);
    EXPECT_TRUE(shade->IsVisible());
    EXPECT_FALSE(notice->IsVisible());
}

TEST_F(ColPickTest, OptionsMenuChoicesCountOnlyFromItsList)
{
    auto picker = MakePicker();
    CVL2PopupMenu options, other;
    options.SetTitle(fCString(u"ColourPickerOptions"), kColPickMenuID);
    other.SetTitle(fCString(u"MBColourPicker"), 50510);
    EXPECT_EQ(picker->HandleMessage(kMsgPopupChoice, &other, kColPickViewItem + 4, 1), 2);
    EXPECT_EQ(picker->GetMode(), 1);
    EXPECT_EQ(picker->HandleMessage(kMsgPopupChoice, &options, kColPickViewItem + 4, 1), 2);
    EXPECT_EQ(picker->GetMode(), 4);
    EXPECT_EQ(picker->HandleMessage(kMsgPopupChoice, &options, -1, 1), 2);
    EXPECT_EQ(picker->HandleMessage(kMsgPopupChoice, nullptr, kColPickViewItem, 1), kNoErr);
    EXPECT_EQ(picker->GetMode(), 4);
    // The tracing option toggles the controller's flag.
    controller.tracingFlag = 0;
    picker->HandleMessage(kMsgPopupChoice, &options, kColPickTracingItem, 1);
    EXPECT_EQ(controller.tracingFlag, 1);
    picker->HandleMessage(kMsgPopupChoice, &options, kColPickTracingItem, 1);
    EXPECT_EQ(controller.tracingFlag, 0);
}

TEST_F(ColPickTest, TheLevelKnobFollowsTheValueOrAsksForIt)
{
    auto picker = MakePicker();
    CWidget* knob = picker->GetRootWidget()->FindWidgetByID(kColPickLevelKnobID);
    ASSERT_NE(knob, nullptr);
    const int32_t travel = knob->GetParent()->Width() - knob->Width();
    float half = 0.5f;
    picker->HandleMessage(kMsgColourValue, nullptr, MessageArg(&half), 1);
    EXPECT_EQ(knob->GetRect().left, int32_t(std::lround(travel * 0.5f)));
    ASSERT_EQ(picker->SetLevel(-1.0f, 0), kNoErr);
    EXPECT_EQ(knob->GetRect().left, int32_t(std::lround(travel * 0.25f)));
    controller.answersValue = false;
    ASSERT_EQ(picker->SetLevel(-1.0f, 0), kNoErr);
    EXPECT_EQ(knob->GetRect().left, int32_t(std::lround(travel * 0.25f)));
}

// The caption bent onto the ring, against the formula evaluated directly: a stripe
// pattern (dark columns every 8 pixels) on a 60 x 24 caption, a 90 x 90 mask.
TEST(ColPickCaption, BendsTheCaptionOntoTheRing)
{
    const int32_t W = 60, h = 24, M = 90;
    CImage caption;
    ASSERT_EQ(caption.Create(W, h), kNoErr);
    {
        CImNav nav(&caption);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < W; ++x)
                nav.Row(y)[x] = (x / 8) % 2 ? CPixel(0xFF000000u) : CPixel(0xFFFFFFFFu);
    }
    CImage8 mask;
    ASSERT_EQ(mask.Create(M, M), kNoErr);
    const int32_t R = (5 * M) / 6, Ri = R - (2 * h) / 3;
    ASSERT_EQ(CColPick::BendCaption(&caption, &mask, R), kNoErr);

    CImNav text(&caption);
    CImNav8 out(&mask);
    const float A = (float(W) / (float(R) * 6.2831855f)) * 3.0f * 0.25f * kPi;
    int32_t inked = 0;
    for (int32_t y = 0; y < M; ++y)
        for (int32_t x = 0; x < M; ++x) {
            const int32_t dx = M - x + 9, dy = M - y + 9;
            const int32_t d2 = dx * dx + dy * dy;
            uint32_t want = 0;
            const float th = std::atan2(float(dy), float(dx)) - kPi / 4;
            if (d2 <= R * R && d2 >= Ri * Ri && th > -A && th < A) {
                const float d = std::sqrt(float(d2));
                const float sx = float(W) * (th / (2 * A) + 0.5f);
                const float sy = float(h) - float(h) * (d - float(Ri)) / float(R - Ri);
                CPixel sample;
                CImage::GetPixelBilinear(sample, text, int32_t(std::lround(sx * 65536.0f)),
                                         int32_t(std::lround(sy * 65536.0f)));
                want = 255 - (sample.GetRed() + sample.GetGreen() + sample.GetBlue()) / 3;
            }
            ASSERT_EQ(uint32_t(out.Row(y)[x]), want) << x << "," << y;
            inked += want > 128;
        }
    EXPECT_GT(inked, 100);
    // The ring lies toward the bottom-right: the top-left corner is empty.
    EXPECT_EQ(out.Row(0)[0], 0);
}

} // namespace

namespace {

TEST_F(ColPickTest, SlidesIntoTheCornerAndBackSwappingTheSwatches)
{
    auto picker = MakePicker();
    CWidget* root = picker->GetRootWidget();
    // Open: the root's bottom-right corner 3 pixels beyond the window's.
    EXPECT_EQ(root->GetRect().right, 803);
    EXPECT_EQ(root->GetRect().bottom, 603);
    CWidget* small = root->FindWidgetByID(kColPickSmallSwatchID);
    ASSERT_NE(small, nullptr);
    EXPECT_FALSE(small->IsVisible());

    // A click on the handle slides it away; the heartbeats move it.
    CWidget* handle = picker->GetHandleWidget();
    ASSERT_NE(handle, nullptr);
    fCPoint centre(handle->Width() / 2, handle->Height() / 2);
    handle->LocalToRoot(centre);
    host.input.pointer = centre;
    host.input.heldTicks = 1;
    CWidget* out = nullptr;
    fCPoint at = centre;
    host.backdrop.DispatchLButtonDown(out, at);
    EXPECT_EQ(out, handle);
    EXPECT_EQ(picker->GetSlideState(), 1);
    for (int32_t i = 0; i < 200 && root->GetRect().right != 933; ++i) {
        clock.AdvanceMs(20);
        CVL2Pane::SlideHeartbeat(picker.get(), root);
    }
    EXPECT_EQ(root->GetRect().right, 933);
    EXPECT_EQ(root->GetRect().bottom, 733);
    EXPECT_TRUE(small->IsVisible());
    EXPECT_FALSE(picker->GetShadeWidget()->IsVisible());

    // And back: the shade area shows as the slide starts.
    ASSERT_EQ(picker->SetSlideState(0, 1), kNoErr);
    EXPECT_FALSE(small->IsVisible());
    EXPECT_TRUE(picker->GetShadeWidget()->IsVisible());
}

} // namespace

namespace {

TEST_F(ColPickTest, TheOptionsMenuOpensAtTheButtonAndLeavesNoModalEntry)
{
    CVL2PopupManager popups;
    ASSERT_EQ(popups.CreateWidget(&host.backdrop), kNoErr);
    host.popups = &popups;
    auto picker = MakePicker();
    ASSERT_EQ(picker->ShowOptionsMenu(), kNoErr);
    EXPECT_TRUE(popups.IsOpen());
    EXPECT_EQ(popups.GetOwner(), picker.get());
    CVL2PopupMenu* level = popups.GetOpenLevel(0);
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->GetListID(), kColPickMenuID);
    popups.Finish(level, kColPickViewItem + 3);
    EXPECT_EQ(picker->GetMode(), 3);
    EXPECT_EQ(host.backdrop.GetTopModal(), nullptr);
    host.popups = nullptr;
}

} // namespace
