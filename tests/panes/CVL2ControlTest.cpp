// The control base and the push button on the sample pane's widgets: binding, the
// press tracking and its messages, the hover fade on a fake clock, pinning and
// enabling, the label text rule, and callbacks taken back with the control.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Fennik/Core/CTimeStep.h"
#include "Fennik/Widgets/CTxWidget.h"
#include "panes/CVL2Button.h"
#include "tests/panes/PaneTestSupport.h"
#include "tests/support/FakeClock.h"

namespace {

// The owner of the controls: records each message and answers what the test set.
class RecordingOwner : public fCCmdTarget
{
public:
    error HandleMessage(MessageID id, void* sender, int64_t arg, int32_t flag) override
    {
        const fCPoint* point = MessageArgPointer<const fCPoint>(arg);
        const bool hasPoint = id == kMsgControlPressed || id == kMsgControlClicked ||
                              id == kMsgControlRightPressed || id == kMsgControlRightClicked;
        messages.push_back({id, sender, flag, hasPoint && point ? *point : fCPoint(-1, -1)});
        return id == kMsgControlPressed ? pressAnswer : kNoErr;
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
        int32_t flag;
        fCPoint point;
    };
    std::vector<Message> messages;
    error pressAnswer = kNoErr;
};

class ControlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(app.loaded, kNoErr);
        ASSERT_EQ(pane.CreateRootWidget(nullptr, nullptr), kNoErr);
        ASSERT_EQ(pane.Show(0, 1, 0, nullptr), kNoErr);
    }
    CWidget* Widget(int32_t id) { return pane.GetRootWidget()->FindWidgetByID(id); }
    std::unique_ptr<CVL2Button> Button(int32_t id)
    {
        auto button = std::make_unique<CVL2Button>();
        EXPECT_EQ(button->Attach(Widget(id), &owner, nullptr), kNoErr);
        return button;
    }
    // A point of the widget in root (and so screen) coordinates.
    fCPoint Inside(int32_t id, int32_t dx = 5, int32_t dy = 5)
    {
        fCRect area = Widget(id)->GetRect();
        Widget(id)->GetParent()->LocalToRoot(area);
        return fCPoint(area.left + dx, area.top + dy);
    }
    // A left (or right) press at the point, held for ticks and released at release.
    CWidget* Press(fCPoint at, fCPoint release, int32_t right = 0, int32_t ticks = 2)
    {
        host.input.pointer = at;
        host.input.heldTicks = right ? 0 : ticks;
        host.input.onTick = [this, release] { host.input.pointer = release; };
        if (right)
            host.input.pointer = release;
        CWidget* out = nullptr;
        fCPoint point = at;
        if (right)
            host.backdrop.DispatchRButtonDown(out, point);
        else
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
    SamplePane pane{0, {40.0f, 100.0f}, {40.0f, 100.0f}};
    RecordingOwner owner;
};

TEST_F(ControlTest, AttachTakesTheWidgetsIdUnlessGivenOne)
{
    CVL2Button byWidget, byOwner, unbound;
    EXPECT_EQ(byWidget.Attach(Widget(kSampleFadeButtonID), &owner, nullptr), kNoErr);
    EXPECT_EQ(byWidget.GetID(), kSampleFadeButtonID);
    EXPECT_EQ(byWidget.GetKind(), kControlButton);
    EXPECT_EQ(byOwner.Attach(Widget(kSampleSolidButtonID), &owner, nullptr, 77), kNoErr);
    EXPECT_EQ(byOwner.GetID(), 77);
    EXPECT_EQ(unbound.Attach(nullptr, &owner, nullptr), kErrResourceNotFound);
    EXPECT_EQ(unbound.Attach(Widget(kSampleFadeButtonID), nullptr, nullptr), kErrResourceNotFound);
    EXPECT_EQ(unbound.GetWidget(), nullptr);
    EXPECT_EQ(unbound.GetID(), -1);

    // A button understands no message: a value query or set leaves the float alone
    // and sends nothing.
    float value = 0.25f;
    EXPECT_EQ(byWidget.ProcessMessage(kMsgControlValue, &owner, MessageArg(&value), 1), kNoErr);
    EXPECT_EQ(byWidget.ProcessMessage(kMsgControlValue, &owner, MessageArg(&value), 0), kNoErr);
    EXPECT_EQ(value, 0.25f);
    EXPECT_TRUE(owner.messages.empty());
}

TEST_F(ControlTest, APressIsAClickOnlyWhenReleasedOverTheButton)
{
    auto button = Button(kSampleSolidButtonID);
    // Released over it: pressed, then clicked with the release point in widget
    // coordinates, both from the button with flag 1.
    EXPECT_EQ(Press(Inside(kSampleSolidButtonID), Inside(kSampleSolidButtonID, 30, 12)), button->GetWidget());
    ASSERT_EQ(owner.messages.size(), 2u);
    EXPECT_EQ(owner.messages[0].id, kMsgControlPressed);
    EXPECT_EQ(owner.messages[0].point, fCPoint(5, 5));
    EXPECT_EQ(owner.messages[1].id, kMsgControlClicked);
    EXPECT_EQ(owner.messages[1].point, fCPoint(30, 12));
    EXPECT_EQ(owner.messages[1].sender, button.get());
    EXPECT_EQ(owner.messages[1].flag, 1);
    EXPECT_EQ(host.input.ticks, 2);
    EXPECT_EQ(host.backdrop.GetTopModal(), nullptr);

    // Released outside: pressed only.
    owner.messages.clear();
    Press(Inside(kSampleSolidButtonID), Inside(kSampleFadeButtonID));
    EXPECT_EQ(owner.Count(kMsgControlPressed), 1);
    EXPECT_EQ(owner.Count(kMsgControlClicked), 0);

    // An owner answering 2 cancels the press: no tracking, no click.
    owner.messages.clear();
    owner.pressAnswer = kErrHandled;
    host.input.ticks = 0;
    Press(Inside(kSampleSolidButtonID), Inside(kSampleSolidButtonID));
    EXPECT_EQ(host.input.ticks, 0);
    EXPECT_EQ(owner.Count(kMsgControlPressed), 1);
    EXPECT_EQ(owner.Count(kMsgControlClicked), 0);
    owner.pressAnswer = kNoErr;

    // The right button, where the layout asks for it: clicked at once, since the
    // loop waits on the primary button only.
    owner.messages.clear();
    Press(Inside(kSampleSolidButtonID), Inside(kSampleSolidButtonID), 1);
    EXPECT_EQ(owner.Count(kMsgControlRightPressed), 1);
    EXPECT_EQ(owner.Count(kMsgControlRightClicked), 1);
    // The fading button's layout has no right-button bit: it never sends one.
    auto fading = Button(kSampleFadeButtonID);
    owner.messages.clear();
    Press(Inside(kSampleFadeButtonID), Inside(kSampleFadeButtonID), 1);
    EXPECT_EQ(owner.Count(kMsgControlRightPressed), 0);
}

TEST_F(ControlTest, AButtonAtFullOpacityNeverFades)
{
    auto button = Button(kSampleSolidButtonID);
    EXPECT_EQ(button->GetWidget()->GetUserObject(0), nullptr);
    host.input.pointer = Inside(kSampleSolidButtonID);
    for (int i = 0; i < 5; ++i)
        Beat(20);
    host.input.pointer = fCPoint(700, 500);
    Beat(20);
    EXPECT_EQ(button->GetWidget()->GetOpacity(), 255);
    EXPECT_TRUE(owner.messages.empty());
    // Pinning does nothing without a fade.
    EXPECT_EQ(button->SetHighlight(1, 1, 0), kNoErr);
    EXPECT_EQ(button->GetHighlightState(), 0);
    EXPECT_EQ(button->GetWidget()->GetOpacity(), 255);
}

TEST_F(ControlTest, AButtonBelowFullOpacityFadesOneUnitAMillisecond)
{
    auto button = Button(kSampleFadeButtonID);
    CWidget* widget = button->GetWidget();
    ASSERT_NE(widget->GetUserObject(0), nullptr);
    EXPECT_EQ(button->GetIdleOpacity(), 200.0f);

    // Onto it: one kMsgPointerEntered, then 240 after 40 ms, one unit a millisecond.
    host.input.pointer = Inside(kSampleFadeButtonID);
    Beat(0);
    EXPECT_EQ(owner.Count(kMsgPointerEntered), 1);
    Beat(10);
    EXPECT_EQ(widget->GetOpacity(), 210);
    Beat(15);
    EXPECT_EQ(widget->GetOpacity(), 225);
    Beat(15);
    EXPECT_EQ(widget->GetOpacity(), 240);
    Beat(50);
    EXPECT_EQ(widget->GetOpacity(), 240);
    EXPECT_EQ(owner.Count(kMsgPointerEntered), 1);
    EXPECT_EQ(owner.Count(kMsgPointerLeft), 0);

    // Away: one kMsgPointerLeft and back to 200.
    host.input.pointer = fCPoint(700, 500);
    Beat(0);
    Beat(20);
    EXPECT_EQ(widget->GetOpacity(), 220);
    Beat(30);
    EXPECT_EQ(widget->GetOpacity(), 200);
    EXPECT_EQ(owner.Count(kMsgPointerLeft), 1);

    // Pinned on: 240 at once, and the pointer's coming and going changes nothing
    // until the highlight is cleared.
    owner.messages.clear();
    EXPECT_EQ(button->SetHighlight(1, 1, 0), kNoErr);
    EXPECT_EQ(widget->GetOpacity(), 240);
    Beat(50);
    EXPECT_EQ(widget->GetOpacity(), 240);
    EXPECT_TRUE(owner.messages.empty());
    EXPECT_EQ(button->ClearHighlight(), kNoErr);
    Beat(0);
    EXPECT_EQ(owner.Count(kMsgPointerLeft), 1);
    Beat(40);
    EXPECT_EQ(widget->GetOpacity(), 200);

    // Disabled: pinned at the idle look and no pointer events; enabled again, back
    // to hover.
    owner.messages.clear();
    EXPECT_EQ(button->SetEnabled(0, 1, 0), kNoErr);
    EXPECT_EQ(button->IsEnabled(), 0);
    EXPECT_EQ(button->GetHighlightState(), 2);
    host.input.pointer = Inside(kSampleFadeButtonID);
    Beat(40);
    EXPECT_EQ(widget->GetOpacity(), 200);
    Press(Inside(kSampleFadeButtonID), Inside(kSampleFadeButtonID));
    EXPECT_TRUE(owner.messages.empty());
    EXPECT_EQ(button->SetEnabled(1, 1, 0), kNoErr);
    EXPECT_EQ(button->GetHighlightState(), 0);
    Beat(0);
    Beat(40);
    EXPECT_EQ(widget->GetOpacity(), 240);

    // Hover off: the pointer changes nothing, but a faded-up button fades back when
    // the pointer leaves.
    button->SetHoverEnabled(0);
    host.input.pointer = fCPoint(700, 500);
    Beat(0);
    Beat(40);
    EXPECT_EQ(widget->GetOpacity(), 200);
    host.input.pointer = Inside(kSampleFadeButtonID);
    Beat(0);
    Beat(40);
    EXPECT_EQ(widget->GetOpacity(), 200);

    // ResetState: the idle look at once.
    button->SetHoverEnabled(1);
    Beat(0);
    Beat(20);
    EXPECT_EQ(button->ResetState(), kNoErr);
    EXPECT_EQ(widget->GetOpacity(), 200);
}

TEST_F(ControlTest, ADeletedControlLeavesNoCallbackOnItsWidget)
{
    auto button = Button(kSampleFadeButtonID);
    CWidget* widget = button->GetWidget();
    button.reset();
    EXPECT_EQ(widget->GetProc(eLButtonDownProc), nullptr);
    EXPECT_EQ(widget->GetProc(eHeartbeatProc), nullptr);
    // A late press and heartbeat reach nothing (the sanitizer would see a deleted
    // control).
    host.input.pointer = Inside(kSampleFadeButtonID);
    Beat(10);
    Press(Inside(kSampleFadeButtonID), Inside(kSampleFadeButtonID));
    EXPECT_TRUE(owner.messages.empty());
}

TEST_F(ControlTest, ALabelKeepsItsLayoutTextForAMissingString)
{
    CTxWidget label;
    ASSERT_EQ(label.SetString(fCString(u"layout"), 1, 0), kNoErr);
    EXPECT_TRUE(CVL2Control::SetLabelText(&label, 3000000002u));
    EXPECT_EQ(std::u16string(label.String().GetText()), u"Velmora Painting");
    // An absent id gives the table's "%%" failure text: the label keeps its own.
    ASSERT_EQ(label.SetString(fCString(u"layout"), 1, 0), kNoErr);
    EXPECT_FALSE(CVL2Control::SetLabelText(&label, 3999999999u));
    EXPECT_EQ(std::u16string(label.String().GetText()), u"layout");
    // Only a text widget takes a label.
    EXPECT_FALSE(CVL2Control::SetLabelText(Widget(kSampleFadeButtonID), 3000000002u));
}

} // namespace
