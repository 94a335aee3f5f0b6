// The radial dial, its number prompt, the numeric entry and the radial selector on
// the program's layouts: the discs' maths and pixels worked by hand, turning and
// dragging through the press tracking with a fake pointer, the typed answers, the
// hover fades on a fake clock and the messages to the owner. With
// VELMORA_SCREENSHOT_DIR set, the discs are written there as PNG files.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Fennik/Core/CTimeStep.h"
#include "Fennik/Core/PixelHelpers.h"
#include "Fennik/Files/fCMemFile.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/ImageFiles.h"
#include "Fennik/Text/CTextList.h"
#include "Fennik/Widgets/CTxEdWidget.h"
#include "Fennik/Widgets/CTxWidget.h"
#include "panes/CNumericEntry.h"
#include "panes/CStringPrompt.h"
#include "panes/CVL2Button.h"
#include "panes/CVL2PieWidget.h"
#include "panes/CVL2PopupManager.h"
#include "panes/CVL2PopupMenu.h"
#include "panes/CVL2RadialControl.h"
#include "panes/CVL2TextEdit.h"
#include "panes/CVL3RadSelectorControl.h"
#include "panes/CVL3RadWidget.h"
#include "stencils/StencilMessages.h"
#include "tests/panes/PromptTestSupport.h"
#include "tests/support/FakeClock.h"
#include "tools/CToolProperty.h"

namespace {

// Records each message with the float behind a value.
class Owner : public fCCmdTarget
{
public:
    // Only these two messages carry a pointer to a float in arg. The value is copied at once,
    // since the sender's variable may be gone after the call. For other messages arg is not read
    // as a pointer and -99 is kept.
    error HandleMessage(MessageID id, void* sender, int64_t arg, int32_t) override
    {
        const float* value =
            id == kMsgValueChanged || id == kMsgNumericValue ? MessageArgPointer<const float>(arg) : nullptr;
        messages.push_back({id, sender, value ? *value : -99.0f});
        return kNoErr;
    }
    // Filters by message and keeps the order of arrival, so the result lists the steps of a drag
    // one after another.
    std::vector<float> Values(MessageID id) const
    {
        std::vector<float> values;
        for (const auto& m : messages)
            if (m.id == id)
                values.push_back(m.value);
        return values;
    }
    struct Message
    {
        MessageID id;
        void* sender;
        float value;
    };
    std::vector<Message> messages;
};

// Null and widgets without text both give an empty string. A test that expects an empty label
// therefore needs a second check that the widget is there.
std::u16string Text(CWidget* widget)
{
    auto* text = dynamic_cast<CTxWidget*>(widget);
    return text ? std::u16string(text->String().GetText(), size_t(text->String().GetLength())) : u"";
}

// An image that cannot be locked reads as 0, the same value as a pixel outside the disc. The
// coordinates are not checked and must lie inside the image.
uint32_t PixelAt(CImage* image, int32_t x, int32_t y)
{
    CImNav nav(image, nullptr);
    return nav.IsLocked() ? uint32_t(nav.Row(y)[x]) : 0u;
}

// Writes an image as <folder>/<name> when VELMORA_SCREENSHOT_DIR names a folder.
void KeepPicture(CImage* image, const char* name)
{
    // Without the variable nothing is encoded or written, so the picture tests then come down to
    // their pixel checks.
    const char* folder = std::getenv("VELMORA_SCREENSHOT_DIR");
    if (!folder || !image)
        return;
    fCMemFile png;
    sImageSaveSettings settings;
    // The picture is encoded in memory first and the file is opened only once that has worked. The
    // folder must exist, as fopen does not create it.
    ASSERT_EQ(SaveImage(&png, image, fCString(u"PNG"), &settings), kNoErr);
    const std::string path = std::string(folder) + "/" + name;
    if (std::FILE* out = std::fopen(path.c_str(), "wb")) {
        std::fwrite(png.GetData(), 1, size_t(png.GetSize()), out);
        std::fclose(out);
    }
}

// The window root with the main window's string prompt.
class DialHost : public FakePaneHost
{
public:
    CStringPrompt* GetStringPrompt() override { return prompt; }
    // Null until a test sets it. The tests use a local prompt, which dies before this host, so
    // they have to set the pointer back to null at their end.
    CStringPrompt* prompt = nullptr;
};

// Puts the controls on a fake window root, with a scripted pointer for presses and a fake clock
// for fades. Presses go through Drag and time through Beat; what the control reports collects in
// owner, which tests clear between steps.
class RadialFixture : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(app.loaded, kNoErr); }

    // The dial's or selector's layout at a place of the window root.
    CWidget* Place(int32_t x, int32_t y)
    {
        // Loads the shared layout that both kinds of control attach to. The position is relative
        // to the window root, so points on the widget have to go through At or OnDisc before they
        // are used as pointer positions.
        CWidget* widget = CWidget::NewFromRes(kRadialLayoutID);
        EXPECT_NE(widget, nullptr);
        if (!widget)
            return nullptr;
        widget->SetPosition(x, y, 0);
        host.backdrop.AddChild(widget, 0);
        return widget;
    }
    // A point of a widget in root (and so screen) coordinates.
    static fCPoint At(CWidget* widget, int32_t dx, int32_t dy)
    {
        fCPoint at(dx, dy);
        widget->LocalToRoot(at);
        return at;
    }
    // A press at the first point, the pointer visiting the others one tick each and
    // the button released at the last.
    CWidget* Drag(const std::vector<fCPoint>& path)
    {
        // Starts at 1 because point 0 is the press itself. A path of n points asks for n ticks but
        // holds only n - 1 moves, so the pointer rests on the last point before the release.
        size_t next = 1;
        host.input.pointer = path[0];
        host.input.heldTicks = int32_t(path.size());
        // Captures locals by reference, which works because the whole press, from tracking to
        // release, runs inside DispatchLButtonDown.
        host.input.onTick = [this, &path, &next] {
            if (next < path.size())
                host.input.pointer = path[next++];
        };
        CWidget* out = nullptr;
        fCPoint point = path[0];
        host.backdrop.DispatchLButtonDown(out, point);
        // Removed right away, as it refers to variables of this call.
        host.input.onTick = nullptr;
        // The widget that took the press, which lets a test check what was hit.
        return out;
    }
    void Beat(int32_t ms)
    {
        // The clock moves before the heartbeat, so the widgets see the new time in that same beat.
        clock.AdvanceMs(uint64_t(ms));
        host.backdrop.PassHeartbeat();
    }

    MenuApp app;
    FakeClock clock;
    DialHost host;
    RecordingRoot root;
    Owner owner;
};

// A point of a 50 × 50 disc at a turn and a distance from its centre.
fCPoint OnDisc(CWidget* disc, float turn, float radius)
{
    // Turn 0 is the top and turns run clockwise. As y grows downwards, the cosine is subtracted:
    // turn 0.25 at radius 18 gives (43, 25). Rounding to whole pixels shifts the angle a little,
    // which is why values from such points are compared within 0.01.
    const float angle = turn * 6.2831855f;
    fCPoint at(int32_t(std::lround(25.0 + radius * std::sin(angle))),
               int32_t(std::lround(25.0 - radius * std::cos(angle))));
    disc->LocalToRoot(at);
    return at;
}

} // namespace

// ---- the pie -----------------------------------------------------------------------

TEST(PieWidget, ValueAtPointFollowsTheTurnPastTheGap)
{
    // The default gap keeps 0.04 of a turn free on each side of the top, so value = (turn - 0.04)
    // / 0.92, limited to 0 and 1. Straight below, 0.46 / 0.92 gives 0.5; at (26, 2) the turn is
    // about 0.007, still in the gap, which gives 0.
    CVL2PieWidget pie;
    pie.SetSize(50, 50, 0);
    struct Case
    {
        fCPoint at;
        float value;
    } cases[] = {
        {{25, 45}, 0.5f},                    // straight below
        {{45, 25}, (0.25f - 0.04f) / 0.92f}, // straight right
        {{26, 2}, 0.0f},                     // just right of the top: the start
        {{24, 2}, 1.0f},                     // just left of the top: the end
        {{5, 25}, (0.75f - 0.04f) / 0.92f},  // straight left
    };
    for (const Case& c : cases)
        EXPECT_NEAR(pie.ValueAtPoint(c.at), c.value, 1e-5f) << c.at.x << "," << c.at.y;
    // The range maps the same turns.
    ASSERT_EQ(pie.SetRange(-1.0f, 1.0f, 0), kNoErr);
    // The fraction of the arc is spread over the range: half of -1 to 1 is 0.
    EXPECT_NEAR(pie.ValueAtPoint(fCPoint(25, 45)), 0.0f, 1e-5f);
    EXPECT_NEAR(pie.ValueAtPoint(fCPoint(24, 2)), 1.0f, 1e-5f);
    // Without a gap the turn is the value.
    pie.SetRange(0.0f, 1.0f, 0);
    pie.SetGap(0.0f, 0);
    EXPECT_NEAR(pie.ValueAtPoint(fCPoint(45, 25)), 0.25f, 1e-5f);
}

TEST(PieWidget, SettersLimitTheirValuesAndRefuseAnEmptyRange)
{
    CVL2PieWidget pie;
    pie.SetSize(50, 50, 0);
    pie.SetValue(1.7f, 0);
    EXPECT_EQ(pie.GetValue(), 1.0f);
    // The value is both stored and returned, so a caller learns what the point gave without asking
    // again.
    EXPECT_EQ(pie.SetValueFromPoint(fCPoint(24, 2), 0), 1.0f);
    pie.SetValue(-0.3f, 0);
    EXPECT_EQ(pie.GetValue(), 0.0f);
    ASSERT_EQ(pie.SetRange(-1.0f, 1.0f, 0), kNoErr);
    pie.SetValue(-0.3f, 0);
    EXPECT_FLOAT_EQ(pie.GetValue(), -0.3f);
    // The minimum has to lie below the maximum. An equal or reversed pair is refused as a whole
    // and the range of -1 to 1 stays in force, as the next checks show.
    EXPECT_EQ(pie.SetRange(0.5f, 0.5f, 0), kErrBadParam);
    EXPECT_EQ(pie.SetRange(1.0f, 0.0f, 0), kErrBadParam);
    EXPECT_EQ(pie.GetMinimum(), -1.0f);
    // A new range pulls the value in.
    ASSERT_EQ(pie.SetRange(0.0f, 1.0f, 0), kNoErr);
    // The value was -0.3 and now stops at the new minimum. This limiting differs from the dial's
    // SetBipolar, which turns -0.3 into 0.3.
    EXPECT_EQ(pie.GetValue(), 0.0f);
    pie.SetGap(-2.0f, 0);
    // The gap is limited to 0 to 1 without an error, unlike a bad range.
    EXPECT_EQ(pie.GetGap(), 0.0f);
    pie.SetGap(3.0f, 0);
    EXPECT_EQ(pie.GetGap(), 1.0f);
}

// Pixels of a 50 × 50 pie at 0.25 (R = 23; the arc's end p = 0.25 × 0.92 + 0.04 =
// 0.27), worked by hand from the drawing's formula.
TEST(PieWidget, PixelsFollowTheDrawingFormula)
{
    CVL2PieWidget pie;
    pie.SetSize(50, 50, 0);
    pie.SetValue(0.25f, 0);
    // Nothing draws the widget in this test, so the image is built by hand; that also clears the
    // dirty mark.
    ASSERT_EQ(pie.BuildImage(), kNoErr);
    EXPECT_EQ(pie.IsDirty(), 0);
    CImage* image = pie.Image();
    ASSERT_NE(image, nullptr);
    struct Case
    {
        int32_t x, y;
        uint32_t pixel;
        const char* why;
    } cases[] = {
        // The centre reads as the full turn: past the gap's start, in the gap.
        {25, 25, 0xFFDDDDDDu, "centre"},
        {25, 5, 0xFFDDDDDDu, "in the gap, on the top's column"},
        // t = 0.0159, e = 0.008 / exp(20.1 / 23) = 0.0033: below h − e = 0.0367.
        {27, 5, 0xFFDDDDDDu, "in the gap, right of the top"},
        {45, 25, 0xFF999999u, "filled: t = 0.25"},
        {25, 45, 0xFFFFFFFFu, "past the value: the widget's colour"},
        // r = sqrt(16² + 17²) = 23.345: a = round(255 − 255 × 0.345) = 167, and the
        // alpha (0x00FFFFFF × 168) AND 0xFF000000 = 0xA7000000.
        {9, 8, 0xA7FFFFFFu, "soft rim"},
        // r = 24 = R + 1: a = 0, the colour kept without alpha.
        {1, 25, 0x00FFFFFFu, "outer edge of the rim"},
        {0, 0, 0x00000000u, "outside"},
    };
    // The whole pixel is compared, alpha included, because the rim fades in the alpha alone while
    // the colour stays.
    for (const Case& c : cases)
        EXPECT_EQ(PixelAt(image, c.x, c.y), c.pixel) << c.why;

    // Across the value's edge the colour moves from the fill to the widget's colour.
    pie.SetGap(0.0f, 0);
    // With no gap, the value 0.5 puts the edge of the fill exactly on the column straight below
    // the centre, x = 25.
    pie.SetValue(0.5f, 0);
    ASSERT_EQ(pie.BuildImage(), kNoErr);
    // Clockwise at the bottom runs right to left.
    const uint32_t before = PixelAt(image, 26, 45), at = PixelAt(image, 25, 45),
                   after = PixelAt(image, 24, 45);
    // Fill and background are greys with equal channels, so the lowest byte stands for all three.
    // The pixel on the edge must lie strictly between the two.
    EXPECT_EQ(before & 0xFF, 0x99u);
    EXPECT_GT(at & 0xFF, 0x99u);
    EXPECT_LT(at & 0xFF, 0xFFu);
    EXPECT_EQ(after & 0xFF, 0xFFu);
}

TEST(PieWidget, PicturesAtFourValues)
{
    CImage sheet;
    // Four cells of 60 × 60, each with a pie of 50 × 50 set in by 5. Pixel (x, y) of pie i is
    // therefore at (60i + x + 5, y + 5) on the sheet.
    ASSERT_EQ(sheet.Create(4 * 60, 60), kNoErr);
    CImNav to(&sheet, nullptr);
    const float values[] = {0.0f, 0.25f, 0.5f, 1.0f};
    for (int32_t i = 0; i < 4; ++i) {
        CVL2PieWidget pie;
        pie.SetSize(50, 50, 0);
        pie.SetValue(values[i], 0);
        ASSERT_EQ(pie.BuildImage(), kNoErr);
        CImNav from(pie.Image(), nullptr);
        for (int32_t y = 0; y < 50; ++y)
            for (int32_t x = 0; x < 50; ++x)
                to.Row(y + 5)[i * 60 + x + 5] = from.Row(y)[x];
    }
    // At 0 nothing of the arc is filled; at 1 all of it is.
    EXPECT_EQ(PixelAt(&sheet, 0 * 60 + 5 + 45, 5 + 25), 0xFFFFFFFFu);
    // Cell 3 holds the pie at 1. Its point (5, 25) is straight left, turn 0.75, which counts as
    // filled only when the arc runs nearly all the way round.
    EXPECT_EQ(PixelAt(&sheet, 3 * 60 + 5 + 5, 5 + 25), 0xFF999999u);
    KeepPicture(&sheet, "radial-pie.png");
}

// ---- the dial ----------------------------------------------------------------------

TEST_F(RadialFixture, TheDialBuildsItsPieBehindTheBoxAndSizesToItsLabel)
{
    CWidget* widget = Place(100, 100);
    ASSERT_NE(widget, nullptr);
    CVL2RadialControl dial;
    const int32_t label = kNumericEntryDialLabelID;
    // The third argument points to the id of the label's text, and this id gives "Strength". The
    // other dial tests pass null and get by without a label.
    ASSERT_EQ(dial.Attach(widget, &owner, &label), kNoErr);
    EXPECT_EQ(dial.GetKind(), kControlRadial);
    CVL2PieWidget* pie = dial.GetPie();
    ASSERT_NE(pie, nullptr);
    // The last child is drawn first, so the pie has to stand at the end of the list or it would
    // cover the number box.
    EXPECT_EQ(widget->GetChild(widget->GetChildCount() - 1), pie) << "drawn behind the others";
    EXPECT_EQ(pie->Width(), 50);
    EXPECT_EQ(pie->GetRect().top, 14);
    EXPECT_EQ(pie->GetRect().left, (widget->Width() - 50) / 2);
    EXPECT_NE(pie->GetEffectLayer2(0), nullptr);
    EXPECT_EQ(Text(widget->FindWidgetByID(kRadialLabelID)), u"Strength");
    // "Strength" is narrower than 55 pixels: the narrow width.
    EXPECT_LT(widget->FindWidgetByID(kRadialLabelID)->Width(), 55);
    // Below a label width of 55 the dial has a fixed width of 54; from 55 on it takes the label's
    // width.
    EXPECT_EQ(widget->Width(), 54);
    // A long label gives its width.
    dial.SetLabel(fCString(u"Pressure Sensitivity"), 0);
    const int32_t wide = widget->FindWidgetByID(kRadialLabelID)->Width();
    EXPECT_GE(wide, 55);
    EXPECT_EQ(widget->Width(), wide);
    // A change of width has to move the pie as well, to keep it centred.
    EXPECT_EQ(pie->GetRect().left, (wide - 50) / 2);
}

TEST_F(RadialFixture, ValuesShowRoundedPercentagesAndBipolarSwitchesBack)
{
    CWidget* widget = Place(100, 100);
    CVL2RadialControl dial;
    ASSERT_EQ(dial.Attach(widget, &owner, nullptr), kNoErr);
    CWidget* number = widget->FindWidgetByID(kRadialValueID);
    // Opens the range to -1 to 1; without it the negative cases would stop at 0.
    dial.SetBipolar(1, 0);
    struct Case
    {
        // The percentage is rounded half away from zero. 0.125 is exact in binary, so 12.5 is a
        // true tie: it shows as 13%, and its negative as -13%.
        float value;
        const char16_t* shown;
    } cases[] = {{0.125f, u"13%"}, {-0.125f, u"-13%"}, {0.5f, u"50%"}, {-1.0f, u"-100%"}, {0.004f, u"0%"}};
    for (const Case& c : cases) {
        float value = c.value;
        EXPECT_EQ(dial.ProcessMessage(kMsgControlValue, &owner, MessageArg(&value), 1), kNoErr);
        EXPECT_EQ(Text(number), c.shown);
    }
    float value = -0.3f;
    dial.ProcessMessage(kMsgControlValue, &owner, MessageArg(&value), 1);
    // Going back to one direction keeps the size of the value and drops its sign, where a mere
    // limit to the new range would have given 0.
    dial.SetBipolar(0, 0);
    float read = 0.0f;
    dial.ProcessMessage(kMsgControlValue, &owner, MessageArg(&read), 0);
    EXPECT_FLOAT_EQ(read, 0.3f);
    EXPECT_EQ(Text(number), u"30%");
    EXPECT_TRUE(owner.messages.empty()) << "setting a value reports nothing";
}

TEST_F(RadialFixture, TypedNumbersAreWholePercentagesLimitedToTheRange)
{
    CWidget* widget = Place(100, 100);
    CVL2RadialControl dial;
    ASSERT_EQ(dial.Attach(widget, &owner, nullptr), kNoErr);
    dial.SetBipolar(1, 0);
    struct Case
    {
        const char16_t* typed;
        float value;
        bool reported;
    } cases[] = {
        {u"50", 0.5f, true},    {u"-150", -1.0f, true}, {u"12.5", -1.0f, false},
        {u"abc", -1.0f, false}, {u"", -1.0f, false},    {u"99999999999999999999", 1.0f, true},
    };
    for (const Case& c : cases) {
        owner.messages.clear();
        fCString text(c.typed);
        // Hands the typed text to the dial directly, by the message its string prompt answers
        // with, so no prompt is needed here.
        EXPECT_EQ(dial.ProcessMessage(kMsgStringEntered, nullptr, MessageArg(&text), 1), kNoErr);
        EXPECT_FLOAT_EQ(dial.GetPie()->GetValue(), c.value) << Narrow(c.typed);
        EXPECT_EQ(owner.Values(kMsgValueChanged).size(), c.reported ? 1u : 0u) << Narrow(c.typed);
    }
    // Unipolar: a negative number stops at 0.
    dial.SetBipolar(0, 0);
    fCString text(u"-40");
    dial.ProcessMessage(kMsgStringEntered, nullptr, MessageArg(&text), 1);
    EXPECT_EQ(dial.GetPie()->GetValue(), 0.0f);
}

// A pointer that crosses the top would jump between the two ends of the range. The dial instead
// holds the end it reached until the pointer comes back over the top the same way.
TEST_F(RadialFixture, TurningOverTheTopHoldsTheEnd)
{
    CWidget* widget = Place(100, 100);
    CVL2RadialControl dial;
    ASSERT_EQ(dial.Attach(widget, &owner, nullptr), kNoErr);
    CVL2PieWidget* pie = dial.GetPie();
    // Pressed at 0.88, turned clockwise over the top on to a fifth of a turn, held at
    // the end, then back anticlockwise over the top, where the value follows again.
    // The loop reads the pointer after each tick: the press point is visited twice.
    std::vector<fCPoint> path;
    for (float t : {0.88f, 0.88f, 0.92f, 0.96f, 0.99f, 0.02f, 0.06f, 0.12f, 0.2f, 0.06f, 0.97f, 0.9f, 0.8f})
        path.push_back(OnDisc(pie, t, 18.0f));
    EXPECT_EQ(Drag(path), pie);
    std::vector<float> values = owner.Values(kMsgValueChanged);
    // The press itself reports nothing, so values[i] belongs to path[i + 1].
    ASSERT_EQ(values.size(), path.size() - 1);
    EXPECT_NEAR(values[0], (0.88f - 0.04f) / 0.92f, 0.01f);
    // These steps cover the turns 0.96 to 0.97 by way of the far side. Taken alone, turn 0.02
    // would read 0 and turn 0.2 about 0.17, so the 1 can only come from holding.
    for (size_t i = 2; i <= 9; ++i)
        EXPECT_EQ(values[i], 1.0f) << "held past the top at step " << i;
    EXPECT_NEAR(values[10], (0.9f - 0.04f) / 0.92f, 0.01f);
    EXPECT_NEAR(values[11], (0.8f - 0.04f) / 0.92f, 0.01f);
    // Turn 0.8 gives 0.76 / 0.92 = 0.826, shown rounded.
    EXPECT_EQ(Text(widget->FindWidgetByID(kRadialValueID)), u"83%");

    // And the other way: from the start anticlockwise over the top holds 0.
    owner.messages.clear();
    path.clear();
    for (float t : {0.1f, 0.1f, 0.05f, 0.01f, 0.98f, 0.9f})
        path.push_back(OnDisc(pie, t, 18.0f));
    Drag(path);
    // The drag ends at turn 0.9, which taken alone would read about 0.93.
    EXPECT_EQ(owner.Values(kMsgValueChanged).back(), 0.0f);
    // The press tracking must not leave a modal widget behind, or later input would go to it.
    EXPECT_EQ(host.backdrop.GetTopModal(), nullptr);
}

TEST_F(RadialFixture, WithoutLiveATurnReportsOnceAndTheNumberDragAlwaysEachStep)
{
    CWidget* widget = Place(100, 100);
    CVL2RadialControl dial;
    ASSERT_EQ(dial.Attach(widget, &owner, nullptr), kNoErr);
    // Quiet mode holds the reports back until the release: the four steps give one message, for
    // turn 0.6, that is 0.56 / 0.92 = 0.609.
    dial.SetLive(0);
    CVL2PieWidget* pie = dial.GetPie();
    std::vector<fCPoint> path;
    for (float t : {0.3f, 0.3f, 0.4f, 0.5f, 0.6f})
        path.push_back(OnDisc(pie, t, 18.0f));
    Drag(path);
    std::vector<float> values = owner.Values(kMsgValueChanged);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_NEAR(values[0], (0.6f - 0.04f) / 0.92f, 0.01f);

    // The number: from 0.2, 3 pixels down (not yet a drag), 6 up (the drag's
    // origin), then 10, 20 and 30 above it.
    float start = 0.2f;
    dial.ProcessMessage(kMsgControlValue, &owner, MessageArg(&start), 1);
    owner.messages.clear();
    CWidget* box = widget->FindWidgetByID(kRadialBoxID);
    const fCPoint press = At(box, 20, 20);
    const fCPoint origin = press + fCPoint(0, -6);
    // The drag starts once the pointer is far enough from the press, and distances count from that
    // point, not from the press. A hundred pixels cover the range of 1: 10 above the origin gives
    // 0.2 + 0.1 = 0.3 and 30 above gives 0.5. Reaching the origin reports nothing itself.
    EXPECT_EQ(Drag({press, press + fCPoint(0, 3), origin, origin + fCPoint(0, -10), origin + fCPoint(0, -20),
                    origin + fCPoint(0, -30)}),
              box);
    values = owner.Values(kMsgValueChanged);
    ASSERT_EQ(values.size(), 3u) << "one per step once dragging, live or not";
    EXPECT_NEAR(values[0], 0.3f, 1e-5f);
    EXPECT_NEAR(values[2], 0.5f, 1e-5f);
    EXPECT_NEAR(pie->GetValue(), 0.5f, 1e-5f);
    EXPECT_EQ(Text(widget->FindWidgetByID(kRadialValueID)), u"50%");
    // Far up it stops at the top of the range.
    owner.messages.clear();
    // Starts from 0.5, so 200 pixels up would lead to 2.5; the value stops at 1.
    Drag({press, origin, origin + fCPoint(0, -200)});
    EXPECT_EQ(owner.Values(kMsgValueChanged).back(), 1.0f);
}

// The number box serves two gestures: a press that moves far enough drags the value, and one that
// hardly moves opens the prompt.
TEST_F(RadialFixture, AClickOnTheNumberAsksTheStringPromptAndItsAnswerSetsTheDial)
{
    CStringPrompt prompt;
    ASSERT_EQ(prompt.CreateRootWidget(nullptr, nullptr), kNoErr);
    host.prompt = &prompt;
    CWidget* widget = Place(100, 100);
    CVL2RadialControl dial;
    const int32_t label = kNumericEntryDialLabelID;
    ASSERT_EQ(dial.Attach(widget, &owner, &label), kNoErr);
    float start = 0.25f;
    dial.ProcessMessage(kMsgControlValue, &owner, MessageArg(&start), 1);
    CWidget* box = widget->FindWidgetByID(kRadialBoxID);
    const fCPoint press = At(box, 20, 20);
    // A move of (1, 2) is too short to start a drag, so the release counts as a click.
    Drag({press, press + fCPoint(1, 2)});
    ASSERT_TRUE(prompt.IsVisible());
    EXPECT_EQ(prompt.GetOwner(), &dial);
    EXPECT_EQ(Text(prompt.GetTitleWidget()), u"Strength %");
    const fCString initial = prompt.GetTextEdit()->GetEditWidget()->String();
    // The percent sign stands in the title alone; the text to edit is the bare whole number, the
    // form in which the dial accepts an answer.
    EXPECT_EQ(std::u16string(initial.GetText(), size_t(initial.GetLength())), u"25");
    // Placed at the centre of the box.
    const fCRect& area = box->GetRect();
    fCPoint centre((area.left + area.right) / 2, (area.top + area.bottom) / 2);
    // The box's rectangle is in the coordinates of the dial's widget, while the prompt is placed
    // in those of the root.
    widget->LocalToRoot(centre);
    EXPECT_EQ(prompt.GetRootWidget()->GetRect().left, centre.x);
    EXPECT_EQ(prompt.GetRootWidget()->GetRect().top, centre.y);

    // 40 typed and confirmed: the dial shows it and reports it.
    prompt.GetTextEdit()->GetEditWidget()->SetString(fCString(u"40"), 1, 0);
    CWidget* out = nullptr;
    // Return goes in through the window root and reaches the prompt, whose owner is the dial. One
    // report follows: the dial's, to its own owner.
    host.backdrop.DispatchKeyDown(out, 13);
    EXPECT_NEAR(dial.GetPie()->GetValue(), 0.4f, 1e-6f);
    EXPECT_EQ(owner.Values(kMsgValueChanged), std::vector<float>{0.4f});
    EXPECT_EQ(Text(widget->FindWidgetByID(kRadialValueID)), u"40%");
    // The prompt is a local of this test and goes away before the host does.
    host.prompt = nullptr;
}

TEST_F(RadialFixture, TheHoverFadesTheArcToYellowGreenAndBack)
{
    CWidget* widget = Place(100, 100);
    CVL2RadialControl dial;
    ASSERT_EQ(dial.Attach(widget, &owner, nullptr), kNoErr);
    CVL2PieWidget* pie = dial.GetPie();
    host.input.pointer = OnDisc(pie, 0.3f, 15.0f);
    // The first beat notices the pointer and starts the fade; the second moves the clock past its
    // end.
    Beat(1);
    Beat(300);
    // The fade ends at 255 / 256 of the way.
    CPixel lit;
    LerpPixel(lit, CPixel(CVL2RadialControl::kIdleFill), CPixel(CVL2RadialControl::kHoverFill), 255);
    EXPECT_EQ(uint32_t(pie->GetFillColour()), uint32_t(lit));
    // Checks the blended colour against a fixed number as well, so that a change to either
    // constant or to the blending shows up here.
    EXPECT_EQ(uint32_t(lit), 0xFFA8C100u);
    // A point outside the dial, which starts the fade back.
    host.input.pointer = fCPoint(700, 500);
    Beat(1);
    Beat(100);
    const uint32_t halfway = pie->GetFillColour();
    EXPECT_NE(halfway, uint32_t(lit));
    EXPECT_NE(halfway, CVL2RadialControl::kIdleFill);
    Beat(300);
    // The way back ends on the idle colour exactly, while the way in stops one step short of the
    // hover colour.
    EXPECT_EQ(uint32_t(pie->GetFillColour()), CVL2RadialControl::kIdleFill);
}

TEST_F(RadialFixture, ValueMessagesWithoutAPieAreHandledAndChangeNothing)
{
    CVL2RadialControl dial;
    float value = 0.5f;
    // Called directly, the handler answers kErrHandled; ProcessMessage turns this into kNoErr for
    // the sender. Neither may touch the pie, which exists only after Attach.
    EXPECT_EQ(dial.HandleMessage(kMsgControlValue, nullptr, MessageArg(&value), 1), kErrHandled);
    EXPECT_EQ(dial.ProcessMessage(kMsgControlValue, nullptr, MessageArg(&value), 1), kNoErr);
    EXPECT_EQ(dial.SetBipolar(1, 0), kNoErr);
    EXPECT_EQ(dial.IsEnabled(), 0);
}

// ---- the numeric entry -------------------------------------------------------------

class NumericEntryTest : public RadialFixture
{
protected:
    void SetUp() override
    {
        RadialFixture::SetUp();
        ASSERT_EQ(entry.CreateRootWidget(nullptr, nullptr), kNoErr);
    }
    // The value is a whole percentage, so 30 becomes 0.3 on the dial. The request is a local and
    // is gone when this helper returns, so it serves for the Show call only.
    void Show(int32_t value, int32_t live, int32_t label = kNumericEntryDialLabelID)
    {
        CNumericEntry::sRequest request;
        request.labelID = label;
        request.value = value;
        request.live = live;
        ASSERT_EQ(entry.Show(0, 1, MessageArg(&request), &owner), kNoErr);
        ASSERT_TRUE(entry.IsVisible());
    }
    void TurnTo(float turn)
    {
        CVL2PieWidget* pie = entry.GetDial()->GetPie();
        // A press without a move: the dial jumps to the pointed turn on the button alone, which
        // makes one change.
        Drag({OnDisc(pie, turn, 18.0f)});
    }

    CNumericEntry entry;
};

// In live mode the owner has already seen the changes by the time the user cancels, so Cancel has
// to send the old value once more. Without a change there is nothing to take back.
TEST_F(NumericEntryTest, CancelPutsBackTheStartingValueOnlyAfterAChange)
{
    Show(30, 1);
    EXPECT_EQ(Text(entry.GetDial()->GetWidget()->FindWidgetByID(kRadialValueID)), u"30%");
    TurnTo(0.5f);
    ASSERT_EQ(owner.Values(kMsgNumericValue).size(), 1u) << "live: each change";
    EXPECT_NEAR(owner.Values(kMsgNumericValue)[0], 0.5f, 0.01f);
    owner.messages.clear();
    CWidget* out = nullptr;
    host.backdrop.DispatchKeyDown(out, 27);
    // Exactly the starting 30 / 100, not a value read back from the disc.
    EXPECT_EQ(owner.Values(kMsgNumericValue), std::vector<float>{0.3f});

    // No change: Cancel sends nothing.
    owner.messages.clear();
    Show(30, 1);
    host.backdrop.DispatchKeyDown(out, 27);
    EXPECT_TRUE(owner.messages.empty());
}

TEST_F(NumericEntryTest, OKSendsTheValueEvenUnchangedAndQuietModeOnlyAtTheEnd)
{
    Show(64, 0);
    CWidget* out = nullptr;
    host.backdrop.DispatchKeyDown(out, 13);
    // Compared without tolerance: nobody turned the dial, so the 64 has to come back as 0.64 and
    // not by way of a point on the disc.
    EXPECT_EQ(owner.Values(kMsgNumericValue), std::vector<float>{0.64f});

    owner.messages.clear();
    Show(64, 0);
    TurnTo(0.5f);
    EXPECT_TRUE(owner.messages.empty()) << "not live: nothing while turning";
    // OK by its button.
    CWidget* ok = entry.GetButton(0);
    ASSERT_EQ(ok->GetID(), kNumericEntryOKID);
    const fCPoint at = PromptFixture::Inside(ok, 10, 10);
    // The same point twice is a click.
    Drag({at, at});
    ASSERT_EQ(owner.Values(kMsgNumericValue).size(), 1u);
    EXPECT_NEAR(owner.Values(kMsgNumericValue)[0], 0.5f, 0.01f);
}

TEST_F(NumericEntryTest, ThePaneIsAtLeast70WideAndTakesAWiderDialsWidth)
{
    Show(10, 0);
    EXPECT_EQ(entry.GetDial()->GetWidget()->Width(), 54);
    // The dial's 54 lies under the pane's minimum of 70, so the pane is wider than its dial here;
    // with a dial above 70 the two are equal.
    EXPECT_EQ(entry.GetRootWidget()->Width(), 70);
    EXPECT_EQ(Text(entry.GetDial()->GetWidget()->FindWidgetByID(kRadialLabelID)), u"Strength");
    CWidget* out = nullptr;
    // The one pane is used three times, so it is closed before each new request.
    host.backdrop.DispatchKeyDown(out, 27);
    ASSERT_FALSE(entry.IsVisible());
    // A label of a long text widens the dial and the pane; a missing one is empty.
    Show(10, 0, int32_t(kPropPressureSensitivity));
    const int32_t wide = entry.GetDial()->GetWidget()->Width();
    EXPECT_GT(wide, 70);
    EXPECT_EQ(entry.GetRootWidget()->Width(), wide);
    host.backdrop.DispatchKeyDown(out, 27);
    ASSERT_FALSE(entry.IsVisible());
    Show(10, 0, 123);
    // Id 123 has no text. The label stays in place, 1 pixel wide, and the sizes fall back from the
    // wide label before it, so nothing of the earlier request remains.
    EXPECT_EQ(Text(entry.GetDial()->GetWidget()->FindWidgetByID(kRadialLabelID)), u"");
    EXPECT_EQ(entry.GetDial()->GetWidget()->FindWidgetByID(kRadialLabelID)->Width(), 1);
    EXPECT_EQ(entry.GetDial()->GetWidget()->Width(), 54);
    EXPECT_EQ(entry.GetRootWidget()->Width(), 70);
}

// ---- the selector's disc -----------------------------------------------------------

TEST(RadWidget, SegmentsAndSettersKeepTheirRanges)
{
    CVL3RadWidget disc;
    disc.SetSize(50, 50, 0);
    // Segments run clockwise from the top, a quarter turn each: the point straight right is turn
    // 0.25, and 0.25 × 4 = 1.
    ASSERT_EQ(disc.SetSegmentCount(4, 0), kNoErr);
    EXPECT_EQ(disc.SegmentAtPoint(fCPoint(45, 25)), 1);
    EXPECT_EQ(disc.SegmentAtPoint(fCPoint(25, 45)), 2);
    EXPECT_EQ(disc.SegmentAtPoint(fCPoint(26, 2)), 0);
    EXPECT_EQ(disc.SegmentAtPoint(fCPoint(24, 2)), 3);
    EXPECT_EQ(disc.SegmentAtPoint(fCPoint(25, 2)), 4) << "the full turn gives count";
    // The returned number and the stored selection differ on the top's column: the call gives the
    // raw 4, while the selection is limited to the last segment, 3. A caller that wants an index
    // has to read the selection.
    EXPECT_EQ(disc.SetSelectionFromPoint(fCPoint(25, 2), 0), 4);
    EXPECT_EQ(disc.GetSelection(), 3);
    for (int32_t bad : {1, 0, -3, 1000})
        EXPECT_EQ(disc.SetSegmentCount(bad, 0), kErrBadParam) << bad;
    EXPECT_EQ(disc.GetSegmentCount(), 4);
    EXPECT_EQ(disc.SetSegmentCount(999, 0), kNoErr);
    // The selection of 3 does not exist among two segments, so it is pulled back to 1.
    EXPECT_EQ(disc.SetSegmentCount(2, 0), kNoErr);
    EXPECT_EQ(disc.GetSelection(), 1) << "limited to the new count";
    disc.SetHighlight(7, 0);
    // The highlight stops at the last segment above and at -1 below, where -1 means that nothing
    // is highlighted.
    EXPECT_EQ(disc.GetHighlight(), 1);
    disc.SetHighlight(-5, 0);
    EXPECT_EQ(disc.GetHighlight(), -1);
    disc.SetSegmentCount(5, 0);
    // The fraction times the count, cut off: 0.75 × 5 = 3.75 gives 3. The full 1.0 would give 5
    // and is limited to 4.
    disc.SetSelectionFraction(0.75f);
    EXPECT_EQ(disc.GetSelection(), 3);
    disc.SetSelectionFraction(1.0f);
    EXPECT_EQ(disc.GetSelection(), 4);
    // Both ends are tried: 0.5 and 1000 are refused while 1 passes. For the inset 1000 is refused
    // too, but -1000 is still accepted.
    EXPECT_EQ(disc.SetMarkerSize(0.5f, 0), kErrBadParam);
    EXPECT_EQ(disc.SetMarkerSize(1000.0f, 0), kErrBadParam);
    EXPECT_EQ(disc.SetMarkerSize(1.0f, 0), kNoErr);
    EXPECT_EQ(disc.SetMarkerInset(1000.0f, 0), kErrBadParam);
    EXPECT_EQ(disc.SetMarkerInset(-1000.0f, 0), kNoErr);
    EXPECT_EQ(disc.GetMarkerInset(), -1000.0f);
}

// Five segments, segment 2 selected (turns 0.4 to 0.6) and segment 0 highlighted at
// full alpha, worked by hand: R = 23, the marker 4 inside the rim on the radius
// through turn 0.5, that is straight below the centre at (25, 25 + 19).
TEST(RadWidget, PixelsFollowTheDrawingFormula)
{
    CVL3RadWidget disc;
    disc.SetSize(50, 50, 0);
    // The disc starts with five segments, so the middle of segment 2 lies at turn 2.5 / 5 = 0.5,
    // straight below the centre.
    disc.SetSelection(2, 0);
    disc.SetHighlight(0, 0);
    const CPixel opaque(0xFFA9C240u);
    // With full alpha the multiplied colour arrives undiluted, which keeps the expected pixel
    // simple to work out.
    disc.SetHighlightColour(&opaque, 0);
    ASSERT_EQ(disc.BuildImage(), kNoErr);
    float mx = 0.0f, my = 0.0f;
    // The marker's centre is given relative to the disc's centre with y pointing up, so -19 here
    // is row 25 + 19 = 44 in the image.
    disc.MarkerCentre(mx, my);
    EXPECT_NEAR(mx, 0.0f, 0.01f);
    EXPECT_NEAR(my, -19.0f, 0.01f);
    CImage* image = disc.Image();
    // Multiply of 0xA9C240 over white: 0xFF × 0xA9 / 256 = 0xA8, × 0xC2 → 0xC1,
    // × 0x40 → 0x3F.
    struct Case
    {
        int32_t x, y;
        uint32_t pixel;
        const char* why;
    } cases[] = {
        {25, 44, 0xFF808080u, "the marker's centre"},
        {25, 34, 0xFFDDDDDDu, "inside the selected segment"},
        {12, 12, 0xFFFFFFFFu, "another segment: the widget's colour"},
        {34, 16, 0xFFA8C13Fu, "the highlighted segment: multiplied"},
        {0, 0, 0x00000000u, "outside"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PixelAt(image, c.x, c.y), c.pixel) << c.why;
    // On the divider between segments 1 and 2 (turn 0.4), 20 from the centre.
    const fCPoint divider(int32_t(std::lround(25 + 20 * std::sin(0.4 * 6.2831855))),
                          int32_t(std::lround(25 - 20 * std::cos(0.4 * 6.2831855))));
    const uint32_t line = PixelAt(image, divider.x, divider.y);
    // The exact point (36.76, 41.18) is rounded to (37, 41) and so misses the line's middle a
    // little. Only a darker pixel can be asked for, not the line's full colour.
    EXPECT_LT(line & 0xFF, 0xDDu) << "darker than the fills beside it";
}

TEST(RadWidget, PictureWithASelectionAndAHighlight)
{
    CImage sheet;
    ASSERT_EQ(sheet.Create(3 * 60, 60), kNoErr);
    CImNav to(&sheet, nullptr);
    // The default count, a small one and the largest that is accepted.
    const int32_t counts[] = {5, 3, 999};
    for (int32_t i = 0; i < 3; ++i) {
        CVL3RadWidget disc;
        disc.SetSize(50, 50, 0);
        disc.SetSegmentCount(counts[i], 0);
        disc.SetSelection(2, 0);
        disc.SetHighlight(i == 0 ? 3 : 0, 0);
        ASSERT_EQ(disc.BuildImage(), kNoErr);
        CImNav from(disc.Image(), nullptr);
        for (int32_t y = 0; y < 50; ++y)
            for (int32_t x = 0; x < 50; ++x)
                to.Row(y + 5)[i * 60 + x + 5] = from.Row(y)[x];
    }
    KeepPicture(&sheet, "radial-selector.png");
}

// ---- the selector ------------------------------------------------------------------

class SelectorTest : public RadialFixture
{
protected:
    // Attaches a selector for count options and sets its selection. The starting value goes in by
    // a message that reports nothing, so owner.messages is unchanged by it. A second call replaces
    // and destroys the selector of the first.
    CVL3RadSelectorControl* Make(int32_t count, int32_t selection = 0)
    {
        CWidget* widget = Place(200, 100);
        if (!widget)
            return nullptr;
        // The descriptor's words are, in order, the number of options, the list that the popup
        // shows and the image list of the icons.
        property.mWords[0] = count;
        property.mWords[1] = 50130;
        property.mWords[2] = 50135;
        selector = std::make_unique<CVL3RadSelectorControl>();
        EXPECT_EQ(selector->Attach(widget, &owner, &property, int32_t(kPropKnifeMode)), kNoErr);
        float value = float(selection);
        selector->ProcessMessage(kMsgControlValue, &owner, MessageArg(&value), 1);
        return selector.get();
    }

    // A member and not a local of Make, because the selector is attached with its address and is
    // used after Make returns.
    CToolProperty property{kPropKnifeMode, kPropertyRadial};
    std::unique_ptr<CVL3RadSelectorControl> selector;
};

TEST_F(SelectorTest, CreationTakesTheDescriptorsCountIconAndLabel)
{
    CVL3RadSelectorControl* control = Make(3, 1);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->GetKind(), kControlRadSelector);
    CWidget* widget = control->GetWidget();
    EXPECT_EQ(control->GetDisc()->GetSegmentCount(), 3);
    EXPECT_EQ(widget->FindWidgetByID(kRadialValueID), nullptr) << "the number is removed";
    EXPECT_EQ(Text(widget->FindWidgetByID(kRadialLabelID)), u"Knife Blade");
    auto* icon = dynamic_cast<CImWidget*>(control->GetIcon());
    ASSERT_NE(icon, nullptr);
    ASSERT_NE(icon->ImageList(), nullptr);
    EXPECT_EQ(icon->ImageList()->GetCount(), 3);
    // The icon follows the selection: picture 1 for option 1.
    EXPECT_EQ(icon->ImageIndex(), 1);
    EXPECT_EQ(icon->Width(), widget->FindWidgetByID(kRadialBoxID)->Width());

    CVL3RadSelectorControl bare;
    // Without a descriptor there is no count to work with, so attaching is refused.
    EXPECT_EQ(bare.Attach(Place(0, 0), &owner, nullptr), kErrBadParam);
    // Counts outside 2..999 keep five segments; a missing image list, no icon.
    for (int32_t count : {1, 1000}) {
        property.mWords[0] = count;
        property.mWords[2] = 123456;
        CVL3RadSelectorControl odd;
        // A bad count or an unknown image list does not make attaching fail; the selector just
        // goes without what it could not get.
        ASSERT_EQ(odd.Attach(Place(0, 0), &owner, &property), kNoErr);
        EXPECT_EQ(odd.GetDisc()->GetSegmentCount(), 5) << count;
        EXPECT_EQ(odd.GetIcon(), nullptr);
    }
}

TEST_F(SelectorTest, SetValuesRoundHalfAwayAndStayInRange)
{
    // Five options, so the values that can be read back are 0 to 4. Halves round away from zero,
    // 2.5 to 3, and what lies outside ends at the nearest option.
    CVL3RadSelectorControl* control = Make(5);
    struct Case
    {
        float set;
        float read;
    } cases[] = {{2.6f, 3.0f}, {-1.0f, 0.0f}, {2.5f, 3.0f}, {2.4f, 2.0f}, {17.0f, 4.0f}};
    for (const Case& c : cases) {
        float value = c.set;
        control->ProcessMessage(kMsgControlValue, &owner, MessageArg(&value), 1);
        // Starts at -1, which is no option, so a query that goes unanswered fails the comparison.
        float read = -1.0f;
        control->ProcessMessage(kMsgControlValue, &owner, MessageArg(&read), 0);
        EXPECT_EQ(read, c.read) << c.set;
    }
    EXPECT_TRUE(owner.messages.empty());
}

TEST_F(SelectorTest, ChoosingOnTheDiscReportsEachNewSegment)
{
    CVL3RadSelectorControl* control = Make(4);
    CVL3RadWidget* disc = control->GetDisc();
    // A click right of the centre: segment 1.
    EXPECT_EQ(Drag({OnDisc(disc, 0.25f, 15.0f)}), disc);
    EXPECT_EQ(owner.Values(kMsgValueChanged), std::vector<float>{1.0f});
    EXPECT_EQ(disc->GetSelection(), 1);
    // A drag around: each change once; the top's column reads the last segment.
    owner.messages.clear();
    // Turn 0.3 lies in segment 1, which is already selected, and so reports nothing. Turns 0.55
    // and 0.6 both lie in segment 2 and report once. The top's column reads 4 and is limited to 3,
    // which is the second report.
    Drag({OnDisc(disc, 0.3f, 15.0f), OnDisc(disc, 0.55f, 15.0f), OnDisc(disc, 0.6f, 15.0f), At(disc, 25, 3)});
    EXPECT_EQ(owner.Values(kMsgValueChanged), (std::vector<float>{2.0f, 3.0f}));
    EXPECT_EQ(host.backdrop.GetTopModal(), nullptr);
}

TEST_F(SelectorTest, DraggingTheBoxStepsThroughTheOptions)
{
    CVL3RadSelectorControl* control = Make(5, 2);
    CWidget* box = control->GetWidget()->FindWidgetByID(kRadialBoxID);
    const fCPoint press = At(box, 20, 20);
    // Five pixels are enough to turn the press into a drag; the later distances count from this
    // point.
    const fCPoint origin = press + fCPoint(0, -5);
    Drag({press, origin, origin + fCPoint(0, -25)});
    EXPECT_EQ(control->GetDisc()->GetSelection(), 3);
    EXPECT_EQ(owner.Values(kMsgValueChanged).back(), 3.0f);
    // The top of the range is the last option, not count.
    Drag({press, origin, origin + fCPoint(0, -300)});
    // However far the pointer goes, the selection has to stay a valid index, because the icon and
    // the popup's check mark are chosen by it.
    EXPECT_EQ(control->GetDisc()->GetSelection(), 4);
    EXPECT_EQ(owner.Values(kMsgValueChanged).back(), 4.0f);
}

TEST_F(SelectorTest, AClickOnTheBoxOpensTheOptionsWithTheSelectedOneChecked)
{
    CVL2PopupManager popups;
    ASSERT_EQ(popups.CreateWidget(&host.backdrop), kNoErr);
    // The selector reaches the popup manager through the host, so the host has to know it before
    // the click.
    host.popups = &popups;
    CVL3RadSelectorControl* control = Make(3, 1);
    CWidget* box = control->GetWidget()->FindWidgetByID(kRadialBoxID);
    const fCPoint press = At(box, 20, 20);
    // The pointer does not move, so the press on the box opens the popup and does not step through
    // the options.
    Drag({press, press});
    ASSERT_TRUE(popups.IsOpen());
    CVL2PopupMenu* level = popups.GetLevel(0);
    ASSERT_NE(level, nullptr);
    // The list comes from the second word of the descriptor that Make filled in.
    EXPECT_EQ(level->GetListID(), 50130);
    ASSERT_EQ(level->GetItemCount(), 3);
    // The check mark shows on the selected entry alone.
    for (int32_t i = 0; i < 3; ++i) {
        CWidget* check = level->GetItem(i)->GetWidget()->FindWidgetByID(6017);
        ASSERT_NE(check, nullptr);
        EXPECT_EQ(check->IsVisible() != 0, i == 1) << i;
    }
    // Choosing "Smudge" selects the third option and reports it.
    CWidget* smudge = level->GetItem(2)->GetWidget();
    fCPoint at(smudge->Width() / 2, smudge->Height() / 2);
    smudge->LocalToRoot(at);
    // Picks the entry by a real click through the window root, so the way back from the popup to
    // the selector is tested too.
    Drag({at, at});
    EXPECT_FALSE(popups.IsOpen());
    EXPECT_EQ(control->GetDisc()->GetSelection(), 2);
    EXPECT_EQ(owner.Values(kMsgValueChanged), std::vector<float>{2.0f});
    EXPECT_EQ(dynamic_cast<CImWidget*>(control->GetIcon())->ImageIndex(), 2);
    // The manager is a local of this test and goes away before the host does.
    host.popups = nullptr;
}

// An answer counts only when both the list and the item belong to this selector. Each of the first
// three calls breaks one condition, and the selection of 1 has to survive them all without a
// report.
TEST_F(SelectorTest, PopupAnswersForAnotherListOrItemChangeNothing)
{
    CVL3RadSelectorControl* control = Make(3, 1);
    EXPECT_EQ(control->OnPopupResult(9035, 3000001402), kNoErr);
    EXPECT_EQ(control->OnPopupResult(50130, 42), kNoErr);
    // A dismissed popup has no sender.
    EXPECT_EQ(control->ProcessMessage(kMsgPopupChoice, nullptr, -1, 1), kNoErr);
    EXPECT_EQ(control->GetDisc()->GetSelection(), 1);
    EXPECT_TRUE(owner.messages.empty());
    // The right list with the item of the first option, which shows that the refusals above were
    // not due to the call itself.
    EXPECT_EQ(control->OnPopupResult(50130, 3000001400), kNoErr);
    EXPECT_EQ(control->GetDisc()->GetSelection(), 0);
    EXPECT_EQ(owner.Values(kMsgValueChanged), std::vector<float>{0.0f});
}

TEST_F(SelectorTest, HoverHighlightsTheSegmentUnderThePointerAndFadesOut)
{
    CVL3RadSelectorControl* control = Make(5);
    CVL3RadWidget* disc = control->GetDisc();
    host.input.pointer = OnDisc(disc, 0.5f, 15.0f);
    // The highlight moves to the segment in the first beat, 0.5 × 5 = 2.5 giving segment 2, while
    // its alpha only builds up over the beats that follow.
    Beat(1);
    EXPECT_EQ(disc->GetHighlight(), 2);
    Beat(300);
    // The top byte is the alpha, at its full value once the fade has run out.
    EXPECT_EQ(uint32_t(disc->GetHighlightColour()) >> 24, 0xFFu);
    // Moving on moves the highlight at once.
    host.input.pointer = OnDisc(disc, 0.7f, 15.0f);
    Beat(1);
    EXPECT_EQ(disc->GetHighlight(), 3);
    // Leaving fades it out, then clears it.
    host.input.pointer = fCPoint(700, 500);
    Beat(1);
    Beat(100);
    // While the highlight fades out it stays on the last segment; clearing it at once would make
    // it vanish without a fade.
    EXPECT_EQ(disc->GetHighlight(), 3);
    const uint32_t alpha = uint32_t(disc->GetHighlightColour()) >> 24;
    EXPECT_GT(alpha, 0u);
    EXPECT_LT(alpha, 0xFFu);
    Beat(300);
    // One more beat after the clock has passed the end of the fade, so that the control can clear
    // the segment.
    Beat(1);
    EXPECT_EQ(disc->GetHighlight(), -1);
    // Only the alpha changes in the fades; the colour below it must stay as it was for the next
    // hover.
    EXPECT_EQ(uint32_t(disc->GetHighlightColour()) & 0x00FFFFFFu, 0x00A9C240u);
}
