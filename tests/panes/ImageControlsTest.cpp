// The image buttons, the check box, the toggle and the slider on the program's
// control layouts: creation and layout, the cross-fades on a fake clock, clicks and
// drags through the press tracking, and the messages to the owner.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Fennik/Core/CTimeStep.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Widgets/CImWidget.h"
#include "Fennik/Widgets/CSubPixImWidget.h"
#include "Fennik/Widgets/CTxWidget.h"
#include "panes/CVL2Checkbox.h"
#include "panes/CVL2FreeButton.h"
#include "panes/CVL2Slider.h"
#include "tests/panes/PaneTestSupport.h"
#include "tests/support/FakeClock.h"

namespace {

enum : int32_t
{
    kFreeButtonLayoutID = 4120,
    kFreeRoundLayoutID = 4165,
    kCheckboxLayoutID = 4100,
    kToggleLayoutID = 4160,
    kSliderLayoutID = 4110,
};

// Records each message with its argument (the float behind a value message).
class Owner : public fCCmdTarget
{
public:
    error HandleMessage(MessageID id, void* sender, int64_t arg, int32_t) override
    {
        const float* value = id == kMsgValueChanged ? MessageArgPointer<const float>(arg) : nullptr;
        messages.push_back({id, sender, arg, value ? *value : -1.0f});
        return kNoErr;
    }
    int32_t Count(MessageID id) const
    {
        int32_t n = 0;
        for (const auto& m : messages)
            n += m.id == id;
        return n;
    }
    struct Message
    {
        MessageID id;
        void* sender;
        int64_t arg;
        float value;
    };
    std::vector<Message> messages;
};

std::u16string Text(CWidget* widget)
{
    auto* text = dynamic_cast<CTxWidget*>(widget);
    return text ? std::u16string(text->String().GetText(), size_t(text->String().GetLength())) : u"";
}

uint32_t PixelAt(CImage* image, int32_t x, int32_t y)
{
    CImNav nav(image, nullptr);
    return nav.IsLocked() ? uint32_t(nav.Row(y)[x]) : 0u;
}

class ImageControlsTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(app.loaded, kNoErr); }

    // A layout's widget tree placed on the window root.
    template <typename W = CWidget>
    W* Place(int32_t id, int32_t x, int32_t y)
    {
        CWidget* widget = id == kFreeButtonLayoutID || id == kFreeRoundLayoutID ? CImWidget::NewFromRes(id)
                                                                                : CWidget::NewFromRes(id);
        EXPECT_NE(widget, nullptr);
        if (!widget)
            return nullptr;
        widget->SetPosition(x, y, 0);
        host.backdrop.AddChild(widget, 0);
        return dynamic_cast<W*>(widget);
    }
    fCPoint At(CWidget* widget, int32_t dx, int32_t dy)
    {
        fCRect area = widget->GetRect();
        widget->GetParent()->LocalToRoot(area);
        return fCPoint(area.left + dx, area.top + dy);
    }
    // A press at the point held for ticks, released at release; with a step, each
    // tick moves the pointer by it instead.
    CWidget* Press(fCPoint at, fCPoint release, int32_t ticks = 2, fCPoint step = fCPoint(0, 0))
    {
        host.input.pointer = at;
        host.input.heldTicks = ticks;
        const bool moving = step != fCPoint(0, 0);
        host.input.onTick = [this, release, step, moving] {
            host.input.pointer = moving ? host.input.pointer + step : release;
        };
        CWidget* out = nullptr;
        fCPoint point = at;
        host.backdrop.DispatchLButtonDown(out, point);
        host.input.onTick = nullptr;
        return out;
    }
    void Beat(int32_t ms)
    {
        clock.AdvanceMs(uint64_t(ms));
        host.backdrop.PassHeartbeat();
    }

    MenuApp app;
    FakeClock clock;
    FakePaneHost host;
    Owner owner;
};

// ---- image buttons -----------------------------------------------------------------

TEST_F(ImageControlsTest, AFreeButtonBuildsItsLooksAndWidensForItsLabel)
{
    auto* widget = Place<CImWidget>(kFreeButtonLayoutID, 100, 100);
    ASSERT_NE(widget, nullptr);
    CVL2FreeButton button;
    ASSERT_EQ(button.Attach(widget, &owner, nullptr), kNoErr);
    EXPECT_EQ(button.GetKind(), kControlFreeButton);
    // No string of the widget's id ("%%"): the layout's label stays, and a short one
    // leaves the layout's width.
    CWidget* label = widget->FindWidgetByID(kFreeButtonLabelID);
    EXPECT_EQ(Text(label), u"Go");
    EXPECT_EQ(widget->Width(), 60);
    ASSERT_NE(widget->ImageList(), nullptr);
    ASSERT_EQ(widget->ImageList()->GetCount(), 2);
    for (int32_t i = 0; i < 2; ++i)
        EXPECT_EQ(widget->ImageList()->GetImage(i)->GetWidth(), 60);
    // The normal look shows: its slate fill, not the hover blue.
    EXPECT_EQ(PixelAt(widget->Image(), 30, 14), PixelAt(widget->ImageList()->GetImage(0), 30, 14));
    EXPECT_NE(PixelAt(widget->ImageList()->GetImage(0), 30, 14),
              PixelAt(widget->ImageList()->GetImage(1), 30, 14));

    // A label wider than the button − 20 widens it to label width + 20, looks and all.
    ASSERT_EQ(button.SetLabel(fCString(u"A considerably longer label"), 0), kNoErr);
    const int32_t wide = label->Width() + 20;
    EXPECT_GT(wide, 60);
    EXPECT_EQ(widget->Width(), wide);
    for (int32_t i = 0; i < 2; ++i)
        EXPECT_EQ(widget->ImageList()->GetImage(i)->GetWidth(), wide);
    EXPECT_EQ(widget->Image()->GetWidth(), wide);
    // Both ends kept: the right end's rounded corner is clear.
    EXPECT_EQ(PixelAt(widget->ImageList()->GetImage(0), wide - 1, 0) >> 24, 0u);
    // A shorter label never narrows it.
    ASSERT_EQ(button.SetLabel(fCString(u"Go"), 0), kNoErr);
    EXPECT_EQ(widget->Width(), wide);

    // Without a label widget: 22; unbound: 6.
    CVL2FreeButton unbound;
    EXPECT_EQ(unbound.SetLabel(fCString(u"x"), 0), kErrBadParam);
    auto* round = Place<CImWidget>(kFreeRoundLayoutID, 300, 100);
    CVL2FreeButton labelless;
    ASSERT_EQ(labelless.Attach(round, &owner, nullptr), kNoErr);
    EXPECT_EQ(labelless.SetLabel(fCString(u"x"), 0), kErrResourceNotFound);
}

TEST_F(ImageControlsTest, AFreeButtonCrossFadesUnderThePointerIn250Ms)
{
    auto* widget = Place<CImWidget>(kFreeButtonLayoutID, 100, 100);
    CVL2FreeButton button;
    ASSERT_EQ(button.Attach(widget, &owner, nullptr), kNoErr);
    CImage* normal = widget->ImageList()->GetImage(0);
    CImage* hover = widget->ImageList()->GetImage(1);

    host.input.pointer = At(widget, 30, 14);
    Beat(0);
    EXPECT_EQ(owner.Count(kMsgPointerEntered), 1);
    Beat(100);
    // Four steps of ten: between the two looks.
    const uint32_t mid = PixelAt(widget->Image(), 30, 14);
    EXPECT_NE(mid, PixelAt(normal, 30, 14));
    EXPECT_NE(mid, PixelAt(hover, 30, 14));
    EXPECT_EQ(widget->GetUserData(7), int32_t(uint32_t(0.4f * 65000.0f)));
    Beat(150);
    EXPECT_EQ(PixelAt(widget->Image(), 30, 14), PixelAt(hover, 30, 14));
    Beat(100);
    EXPECT_EQ(owner.Count(kMsgPointerEntered), 1);

    // Away: back to the normal look, and no message.
    owner.messages.clear();
    host.input.pointer = fCPoint(700, 500);
    Beat(0);
    Beat(250);
    EXPECT_EQ(PixelAt(widget->Image(), 30, 14), PixelAt(normal, 30, 14));
    EXPECT_TRUE(owner.messages.empty());

    // Pinned: the hover look at once, whatever the pointer does.
    EXPECT_EQ(button.SetHighlight(1, 1, 0), kNoErr);
    EXPECT_EQ(PixelAt(widget->Image(), 30, 14), PixelAt(hover, 30, 14));
    Beat(100);
    EXPECT_EQ(PixelAt(widget->Image(), 30, 14), PixelAt(hover, 30, 14));
    EXPECT_EQ(button.ResetState(), kNoErr);
    EXPECT_EQ(PixelAt(widget->Image(), 30, 14), PixelAt(normal, 30, 14));

    // Disabled: opacity 128 in the normal look, no pointer events; enabled: 255.
    host.input.pointer = At(widget, 30, 14);
    EXPECT_EQ(button.SetEnabled(0, 1, 0), kNoErr);
    EXPECT_EQ(widget->GetOpacity(), 128);
    Beat(0);
    Beat(250);
    EXPECT_EQ(PixelAt(widget->Image(), 30, 14), PixelAt(normal, 30, 14));
    Press(At(widget, 30, 14), At(widget, 30, 14));
    EXPECT_TRUE(owner.messages.empty());
    EXPECT_EQ(button.SetEnabled(1, 1, 0), kNoErr);
    EXPECT_EQ(widget->GetOpacity(), 255);
    EXPECT_EQ(button.GetHighlightState(), 0);

    // A click: pressed, then clicked.
    Press(At(widget, 30, 14), At(widget, 31, 14));
    EXPECT_EQ(owner.Count(kMsgControlPressed), 1);
    EXPECT_EQ(owner.Count(kMsgControlClicked), 1);
}

TEST_F(ImageControlsTest, ImageButtonsDrawFromTheirOwnArtwork)
{
    // A set-up record's images: the green pair.
    auto* widget = Place<CImWidget>(kFreeButtonLayoutID, 100, 100);
    CVL2FreeButton button;
    const sFreeButtonSetup green{4124, 4125};
    ASSERT_EQ(button.Attach(widget, &owner, &green), kNoErr);
    EXPECT_EQ(button.GetNormalImageID(), 4124);
    const uint32_t pixel = PixelAt(widget->Image(), 30, 14);
    EXPECT_EQ(pixel, 0xFF2F6B3Au);

    // Missing artwork: 22, and the widget keeps its looks.
    auto* other = Place<CImWidget>(kFreeButtonLayoutID, 100, 200);
    CVL2FreeButton missing;
    const sFreeButtonSetup absent{4998, 4999};
    EXPECT_EQ(missing.Attach(other, &owner, &absent), kErrResourceNotFound);
    EXPECT_EQ(other->ImageList(), nullptr);

    // The round button copies its looks unscaled into its widget.
    auto* roundWidget = Place<CImWidget>(kFreeRoundLayoutID, 300, 100);
    CVL2FreeRound round;
    ASSERT_EQ(round.Attach(roundWidget, &owner, nullptr), kNoErr);
    EXPECT_EQ(round.GetKind(), kControlNoKind);
    ASSERT_EQ(roundWidget->ImageList()->GetCount(), 2);
    EXPECT_EQ(PixelAt(roundWidget->Image(), 14, 14) >> 24, 0xFFu);
    EXPECT_EQ(PixelAt(roundWidget->Image(), 0, 0) >> 24, 0u);
    host.input.pointer = At(roundWidget, 14, 14);
    Beat(0);
    Beat(300);
    EXPECT_EQ(PixelAt(roundWidget->Image(), 14, 14), PixelAt(roundWidget->ImageList()->GetImage(1), 14, 14));
}

TEST_F(ImageControlsTest, ShowImageBlendNeverWritesIntoAListEntry)
{
    auto* widget = Place<CImWidget>(kFreeButtonLayoutID, 100, 100);
    CVL2FreeButton button;
    ASSERT_EQ(button.Attach(widget, &owner, nullptr), kNoErr);
    CImage* normal = widget->ImageList()->GetImage(0);
    const uint32_t before = PixelAt(normal, 30, 14);
    // Showing entry 0 itself makes the widget display the list's image...
    ASSERT_EQ(widget->SetImageIndex(0, 0, 0), kNoErr);
    EXPECT_EQ(widget->Image(), normal);
    // ...which a blend then leaves alone, drawing into an image of the widget's own.
    ASSERT_EQ(widget->ShowImageBlend(0, 1, 1.0f, 0, 0), kNoErr);
    EXPECT_NE(widget->Image(), normal);
    EXPECT_EQ(PixelAt(normal, 30, 14), before);
    EXPECT_EQ(PixelAt(widget->Image(), 30, 14), PixelAt(widget->ImageList()->GetImage(1), 30, 14));
    // Entries that do not exist: nothing drawn, no error.
    EXPECT_EQ(widget->ShowImageBlend(0, 5, 0.5f, 0, 0), kNoErr);
}

// ---- check box and toggle ----------------------------------------------------------

TEST_F(ImageControlsTest, ACheckBoxAsksItsOwnerAndTheOwnerDecides)
{
    CWidget* widget = Place(kCheckboxLayoutID, 100, 100);
    ASSERT_NE(widget, nullptr);
    CVL2Checkbox box;
    ASSERT_EQ(box.Attach(widget, &owner, nullptr), kNoErr);
    EXPECT_FALSE(box.IsChecked());

    // A click over the tick or the label: the request, the tick unchanged.
    Press(At(widget, 5, 8), At(widget, 40, 8));
    ASSERT_EQ(owner.messages.size(), 1u);
    EXPECT_EQ(owner.messages[0].id, kMsgCheckboxToggled);
    EXPECT_EQ(owner.messages[0].arg, 1);
    EXPECT_EQ(owner.messages[0].sender, &box);
    EXPECT_FALSE(box.IsChecked());
    EXPECT_EQ(box.SetChecked(1, 0), kNoErr);
    EXPECT_TRUE(box.IsChecked());
    Press(At(widget, 5, 8), At(widget, 5, 8));
    EXPECT_EQ(owner.messages.back().arg, 0);

    // Released outside: nothing.
    owner.messages.clear();
    Press(At(widget, 5, 8), fCPoint(700, 500));
    EXPECT_TRUE(owner.messages.empty());

    // The width follows the label: at x 18, 40 wide, 58.
    auto* label = dynamic_cast<CTxWidget*>(widget->FindWidgetByID(kCheckboxLabelID));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->GetRect().left, 18);
    label->SetAutoSizeImage(0);
    label->SetWidth(40, 0);
    EXPECT_EQ(box.FitToLabel(0), kNoErr);
    EXPECT_EQ(widget->Width(), 58);

    // Without a label 10; without a tick, SetChecked is 22.
    CWidget bare;
    bare.SetSize(80, 18, 0);
    CVL2Checkbox empty;
    ASSERT_EQ(empty.Attach(&bare, &owner, nullptr), kNoErr);
    EXPECT_EQ(empty.FitToLabel(0), kNoErr);
    EXPECT_EQ(bare.Width(), 10);
    EXPECT_EQ(empty.SetChecked(1, 0), kErrResourceNotFound);
    EXPECT_FALSE(empty.IsChecked());
}

TEST_F(ImageControlsTest, AToggleSizesItselfToItsLabel)
{
    struct Case
    {
        int32_t labelWidth, width, switchWidth;
    };
    for (const Case& c : {Case{30, 54, 44}, Case{100, 110, 100}}) {
        CWidget* widget = Place(kToggleLayoutID, 100, 100);
        ASSERT_NE(widget, nullptr);
        auto* label = dynamic_cast<CTxWidget*>(widget->FindWidgetByID(kToggleLabelID));
        ASSERT_NE(label, nullptr);
        label->SetAutoSizeImage(0);
        label->SetWidth(c.labelWidth, 0);
        CVL2ToggleControl toggle;
        ASSERT_EQ(toggle.Attach(widget, &owner, nullptr), kNoErr);
        EXPECT_EQ(widget->Width(), c.width) << c.labelWidth;
        EXPECT_EQ(widget->FindWidgetByID(kToggleSwitchID)->Width(), c.switchWidth) << c.labelWidth;
        ASSERT_NE(toggle.GetInnerButton(), nullptr);
        // The inner button's looks follow the switch.
        EXPECT_EQ(toggle.GetInnerButton()->GetWidget()->Width(), c.switchWidth);
    }
    // A set-up record names the label's string.
    CWidget* widget = Place(kToggleLayoutID, 100, 200);
    CVL2ToggleControl named;
    const int32_t labelString = int32_t(3000001200u);
    ASSERT_EQ(named.Attach(widget, &owner, &labelString), kNoErr);
    EXPECT_EQ(Text(widget->FindWidgetByID(kToggleLabelID)), u"Grain");
    // Without a switch: 22 and no inner button.
    CWidget bare;
    CVL2ToggleControl switchless;
    EXPECT_EQ(switchless.Attach(&bare, &owner, nullptr), kErrResourceNotFound);
    EXPECT_EQ(switchless.GetInnerButton(), nullptr);
    float value = 1.0f;
    EXPECT_EQ(switchless.ProcessMessage(kMsgControlValue, &owner, MessageArg(&value), 0), kNoErr);
    EXPECT_EQ(value, 1.0f);
}

TEST_F(ImageControlsTest, AToggleFlipsOnAClickAndReportsItsValue)
{
    CWidget* widget = Place(kToggleLayoutID, 100, 100);
    CVL2ToggleControl toggle;
    ASSERT_EQ(toggle.Attach(widget, &owner, nullptr), kNoErr);
    CWidget* switchWidget = widget->FindWidgetByID(kToggleSwitchID);
    CWidget* text = switchWidget->FindWidgetByID(kFreeButtonLabelID);

    float value = -1.0f;
    ASSERT_EQ(toggle.ProcessMessage(kMsgControlValue, &owner, MessageArg(&value), 0), kNoErr);
    EXPECT_EQ(value, 0.0f);
    // Any non-zero value shows entry 1.
    value = 0.5f;
    ASSERT_EQ(toggle.ProcessMessage(kMsgControlValue, &owner, MessageArg(&value), 1), kNoErr);
    EXPECT_EQ(Text(text), u"On");
    value = -1.0f;
    toggle.ProcessMessage(kMsgControlValue, &owner, MessageArg(&value), 0);
    EXPECT_EQ(value, 1.0f);

    // A click while entry 1 shows: entry 0, and 0.0 to the owner from the toggle.
    Press(At(switchWidget, 10, 10), At(switchWidget, 12, 10));
    ASSERT_EQ(owner.Count(kMsgValueChanged), 1);
    EXPECT_EQ(owner.messages.back().value, 0.0f);
    EXPECT_EQ(owner.messages.back().sender, &toggle);
    EXPECT_EQ(Text(text), u"Off");
    Press(At(switchWidget, 10, 10), At(switchWidget, 12, 10));
    EXPECT_EQ(owner.messages.back().value, 1.0f);
    EXPECT_EQ(Text(text), u"On");
    // The inner button's own press and hover stay with the toggle.
    EXPECT_EQ(owner.Count(kMsgControlPressed), 0);

    // Disabled: no clicks, the look left alone.
    EXPECT_EQ(toggle.SetEnabled(0, 1, 0), kNoErr);
    EXPECT_EQ(toggle.IsEnabled(), 0);
    EXPECT_EQ(switchWidget->GetOpacity(), 255);
    owner.messages.clear();
    Press(At(switchWidget, 10, 10), At(switchWidget, 12, 10));
    EXPECT_TRUE(owner.messages.empty());
}

// ---- the slider --------------------------------------------------------------------

class SliderTest : public ImageControlsTest
{
protected:
    // A slider whose track is trackWidth wide.
    void Make(int32_t trackWidth, int32_t live = 0)
    {
        widget = Place(kSliderLayoutID, 100, 100);
        ASSERT_NE(widget, nullptr);
        const int32_t margin = 4;
        slider = std::make_unique<CVL2Slider>();
        slider->SetLive(live);
        ASSERT_EQ(slider->Attach(widget, &owner, &margin), kNoErr);
        CWidget* text = widget->FindWidgetByID(kSliderTextID);
        widget->SetWidth(text->GetRect().right + 2 * margin + trackWidth, 0);
        ASSERT_EQ(slider->LayoutTrack(0), kNoErr);
        track = widget->FindWidgetByID(kSliderTrackID);
        ASSERT_EQ(track->Width(), trackWidth);
    }
    int32_t KnobX() { return slider->GetKnob()->GetRect().left; }

    CWidget* widget = nullptr;
    CWidget* track = nullptr;
    std::unique_ptr<CVL2Slider> slider;
};

TEST_F(SliderTest, ATrackClickPlacesTheKnob)
{
    Make(120);
    EXPECT_EQ(slider->GetMargin(), 4);
    // The track sits at the right, less the margin, centred in height.
    EXPECT_EQ(track->GetRect().right, widget->Width() - 4);
    EXPECT_EQ(track->GetRect().top, widget->Height() / 2 - track->Height() / 2);
    Press(At(track, 30, 2), At(track, 30, 2));
    ASSERT_EQ(owner.Count(kMsgValueChanged), 1);
    EXPECT_EQ(owner.messages[0].value, 0.25f);
    EXPECT_EQ(KnobX(), 25);
    EXPECT_FLOAT_EQ(slider->GetValue(), 0.25f);
    // Released off the track: nothing.
    owner.messages.clear();
    Press(At(track, 90, 2), fCPoint(700, 500));
    EXPECT_TRUE(owner.messages.empty());
    EXPECT_EQ(KnobX(), 25);

    // Set and get: 1.5 is not clamped.
    float value = 1.5f;
    ASSERT_EQ(slider->ProcessMessage(kMsgControlValue, &owner, MessageArg(&value), 1), kNoErr);
    EXPECT_EQ(KnobX(), 150);
    value = 0.0f;
    slider->ProcessMessage(kMsgControlValue, &owner, MessageArg(&value), 0);
    EXPECT_FLOAT_EQ(value, 1.5f);
}

TEST_F(SliderTest, AKnobDragMovesAtHalfThePointersSpeed)
{
    struct Case
    {
        int32_t live, expectedMessages;
    };
    for (const Case& c : {Case{0, 1}, Case{1, 4}}) {
        Make(120, c.live);
        owner.messages.clear();
        slider->SetValue(0.0f, 0);
        // 100 pixels right in four moves, with a range of 100: + 0.5.
        Press(At(slider->GetKnob(), 5, 4), fCPoint(-1, -1), 4, fCPoint(25, 0));
        EXPECT_EQ(owner.Count(kMsgValueChanged), c.expectedMessages) << c.live;
        EXPECT_FLOAT_EQ(owner.messages.back().value, 0.5f);
        EXPECT_FLOAT_EQ(slider->GetValue(), 0.5f);
        EXPECT_EQ(KnobX(), 50);
        EXPECT_EQ(host.backdrop.GetTopModal(), nullptr);
    }
    // A drag clamps: far right gives 1, far left 0.
    owner.messages.clear();
    Press(At(slider->GetKnob(), 5, 4), fCPoint(-1, -1), 2, fCPoint(300, 0));
    EXPECT_FLOAT_EQ(owner.messages.back().value, 1.0f);
    EXPECT_EQ(KnobX(), 100);
    Press(At(slider->GetKnob(), 5, 4), fCPoint(-1, -1), 2, fCPoint(-300, 0));
    EXPECT_FLOAT_EQ(slider->GetValue(), 0.0f);
    // Up and down only, live off: the value stays, and the one message carries it.
    slider->SetLive(0);
    slider->SetValue(0.5f, 0);
    owner.messages.clear();
    Press(At(slider->GetKnob(), 5, 4), fCPoint(-1, -1), 3, fCPoint(0, 7));
    ASSERT_EQ(owner.Count(kMsgValueChanged), 1);
    EXPECT_FLOAT_EQ(owner.messages.back().value, 0.5f);
}

TEST_F(SliderTest, AnEmptyTextGivesTheTrackTheWholeWidth)
{
    Make(120);
    auto* text = dynamic_cast<CTxWidget*>(widget->FindWidgetByID(kSliderTextID));
    ASSERT_EQ(text->SetString(fCString(), 1, 0), kNoErr);
    ASSERT_EQ(slider->LayoutTrack(0), kNoErr);
    EXPECT_FALSE(text->IsVisible());
    EXPECT_EQ(track->Width(), widget->Width() - 8);
    EXPECT_EQ(track->GetRect().left, 4);
}

TEST_F(SliderTest, ATrackNoWiderThanTheKnobHoldsStill)
{
    Make(kSliderKnobWidth);
    EXPECT_EQ(slider->GetValue(), 0.0f);
    // A click on the track beside the knob's row.
    Press(At(track, 10, 0), At(track, 10, 0));
    EXPECT_TRUE(owner.messages.empty());
    Press(At(slider->GetKnob(), 5, 4), fCPoint(-1, -1), 2, fCPoint(40, 0));
    EXPECT_EQ(slider->GetValue(), 0.0f);
    EXPECT_EQ(KnobX(), 0);
    // The drag's one report carries the unchanged value; the click sent nothing.
    ASSERT_EQ(owner.Count(kMsgValueChanged), 1);
    EXPECT_EQ(owner.messages.back().value, 0.0f);
}

TEST_F(SliderTest, TheKnobCrossFadesIn40Ms)
{
    Make(120);
    auto* knob = slider->GetKnob();
    CImage* hover = knob->ImageList()->GetImage(1);
    CImage* normal = knob->ImageList()->GetImage(0);
    EXPECT_EQ(PixelAt(knob->Image(), 10, 4), PixelAt(normal, 10, 4));
    host.input.pointer = At(knob, 10, 4);
    Beat(0);
    Beat(20);
    EXPECT_NE(PixelAt(knob->Image(), 10, 4), PixelAt(hover, 10, 4));
    Beat(20);
    EXPECT_EQ(PixelAt(knob->Image(), 10, 4), PixelAt(hover, 10, 4));
    host.input.pointer = fCPoint(700, 500);
    Beat(0);
    Beat(40);
    EXPECT_EQ(PixelAt(knob->Image(), 10, 4), PixelAt(normal, 10, 4));
    EXPECT_TRUE(owner.messages.empty());
    // Every slider shares one knob list, held by the first pool.
    SliderTest::Make(120);
    EXPECT_EQ(slider->GetKnob()->ImageList(), knob->ImageList());
}

} // namespace
