#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Fennik/App/ViewGesture.h"
#include "Fennik/Images/CImNav.h"
#include "painting/view/CViewInputState.h"
#include "stencils/CFrisketHost.h"
#include "tests/stencils/StencilTestSupport.h"

using namespace stenciltest;

namespace {

constexpr int32_t kKeyControl = 130;

// Pointer positions in view pixels, one per tick, with the keys held throughout;
// the button is up once the path has run out.
class CScriptedInput : public CViewInputState
{
public:
    // Reports the button up once the path is used up, which lets a tracking loop that waits for
    // the release end.
    int32_t IsButtonDown() override { return primary && mNext < mPath.size() ? 1 : 0; }
    int32_t IsSecondaryButtonDown() override { return secondary && mNext < mPath.size() ? 1 : 0; }
    int32_t IsKeyDown(int32_t code) override
    {
        for (int32_t key : keys)
            if (key == code)
                return 1;
        return 0;
    }
    fCPoint GetMousePosition() override
    {
        // The index stops at the last point, so the position stays there after release: with two
        // points and mNext at 2 it reads index 1. The empty check comes first because size() - 1
        // would wrap around on an empty path.
        return mPath.empty() ? fCPoint(0, 0) : mPath[std::min(mNext, mPath.size() - 1)];
    }
    error RunOneTick() override
    {
        // Only a tick moves the script on, so asking for the button or the position several times
        // within one tick gives the same answer.
        ++mNext;
        return kNoErr;
    }
    void Path(std::vector<fCPoint> path)
    {
        mPath = std::move(path);
        mNext = 0;
    }

    int32_t primary = 0;
    int32_t secondary = 0;
    std::vector<int32_t> keys;

private:
    std::vector<fCPoint> mPath;
    size_t mNext = 0;
};

// Records what the stencil asks the host to show and opens nothing, so a popup or prompt returns
// at once and the test plays the user's choice as a separate message.
class CFakeHost : public CFrisketHost
{
public:
    error ShowPopup(fCCmdTarget* owner, int32_t listID, const fCPoint&, const fCArray<int32_t>& disabled,
                    const fCArray<int32_t>& checked) override
    {
        popups.push_back(listID);
        popupOwner = owner;
        // The lists are copied so that the test can read them after the call. The this-> is needed
        // because the parameters hide the members of the same name.
        this->disabled.assign(disabled.begin(), disabled.end());
        this->checked.assign(checked.begin(), checked.end());
        return kNoErr;
    }
    // The address alone identifies the menu: &menuLevel answers 51200 and every other pointer 7.
    // The value held in menuLevel plays no part.
    int32_t PopupListID(void* level) override { return level == &menuLevel ? 51200 : 7; }
    error ShowNumberPrompt(fCCmdTarget*, const fCPoint&, const fCString& initial, uint32_t) override
    {
        prompts.push_back(initial);
        return kNoErr;
    }

    int32_t menuLevel = 0;
    std::vector<int32_t> popups;
    fCCmdTarget* popupOwner = nullptr;
    std::vector<int32_t> disabled, checked;
    std::vector<fCString> prompts;
};

// The controller with a current tool.
class CToolRecorder : public Recorder
{
public:
    using Recorder::Recorder;
    error HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform) override
    {
        // Answered before the base class sees it, so tool queries are not passed to the recorder
        // and a test can expect an empty sent list.
        if (id == kMsgStencilToolQuery) {
            *MessageArgPointer<int32_t>(arg) = tool;
            return kNoErr;
        }
        error err = Recorder::HandleMessage(id, sender, arg, perform);
        // A flip's record lives on the sender's stack: it is handled while sent.
        if (flips && (id == kMsgStencilFlipH || id == kMsgStencilFlipV))
            return flips->HandleMessage(id, sender, arg, perform);
        return err;
    }
    int32_t tool = 0;
    // Null except while a test wants flips carried out; until then a flip message is only passed
    // to the recorder.
    fCCmdTarget* flips = nullptr;
};

struct PointerTest : StencilFixture
{
    CScriptedInput input;
    CFakeHost fakeHost;
    CToolRecorder tools{canvas};
    CFrisketWidget* s = nullptr;

    void SetUp() override
    {
        Make(800, 600, 800, 600);
        fCCmdTarget::SetDocumentTarget(&tools);
        manager.SetInputState(&input);
        manager.SetHost(&fakeHost);
        s = Ruler(kFrisketMasksAndGuides);
        ASSERT_NE(s, nullptr);
        // Drops whatever was sent while the ruler was being made, so each test counts from zero.
        tools.sent.clear();
    }

    // A press at the path's first point, held along it.
    CWidget* Left(std::vector<fCPoint> path, std::vector<int32_t> keys = {})
    {
        input.primary = 1;
        input.secondary = 0;
        input.keys = std::move(keys);
        // The press is handed over relative to the ruler's rect, while the path stays in view
        // pixels. This must come before the path is moved away on the next line, and the path
        // needs at least one point.
        fCPoint local = path[0] - fCPoint(s->GetRect().left, s->GetRect().top);
        input.Path(std::move(path));
        CWidget* out = nullptr;
        EXPECT_EQ(CVL3FrisketManager::TrackFrisketDrag(&manager, s, out, local), kNoErr);
        // Tracking must leave no modal widget behind, whether the press was taken or declined.
        EXPECT_EQ(root->GetTopModal(), nullptr);
        return out;
    }
    CWidget* Right(std::vector<fCPoint> path, std::vector<int32_t> keys = {})
    {
        input.primary = 0;
        input.secondary = 1;
        input.keys = std::move(keys);
        fCPoint local = path[0] - fCPoint(s->GetRect().left, s->GetRect().top);
        input.Path(std::move(path));
        CWidget* out = nullptr;
        EXPECT_EQ(CVL3FrisketManager::OnFrisketRightButton(&manager, s, out, local), kNoErr);
        EXPECT_EQ(root->GetTopModal(), nullptr);
        return out;
    }
    // Halfway across the ruler's rect but 20 pixels below its top. It is worked out from the
    // current rect, so after a drag it gives the new place.
    fCPoint Mid() const { return {s->GetRect().left + s->GetRect().Width() / 2, s->GetRect().top + 20}; }
    // A point on the ruler's end (0 left, 1 right), on its axis.
    fCPoint End(int32_t e) const
    {
        // The centre is stored relative to the middle of the canvas, so half of 800 by 600 is
        // added to get a canvas point.
        const fCRPoint c = manager.CanvasToViewPoint(s->GetCentre() + fCRPoint(400.0f, 300.0f));
        // Stays 5 pixels inside the end so that the press lands on the ruler: a screen length of
        // 400 gives 195 to either side of the centre.
        const float half = (s->ScreenLength() / 2.0f - 5.0f) * (e ? 1.0f : -1.0f);
        // Rotation is kept in turns, so 0.25 becomes a quarter of two pi.
        const float r = s->GetRotation() * 6.2831855f;
        return {int32_t(std::lround(c.x + half * std::cos(r))),
                int32_t(std::lround(c.y + half * std::sin(r)))};
    }
    // The exact end, without the inset and rounding of End, for comparing positions before and
    // after a drag. Length times scale is the ruler's length on the canvas.
    fCRPoint EndInView(int32_t e) const
    {
        const float r = s->GetRotation() * 6.2831855f;
        const float h = s->GetLength() * s->GetScale() / 2.0f * (e ? 1.0f : -1.0f);
        return manager.CanvasToViewPoint(s->GetCentre() +
                                         fCRPoint(400.0f + h * std::cos(r), 300.0f + h * std::sin(r)));
    }
};

TEST_F(PointerTest, PlainPressWithAPaintingToolIsDeclinedAndTheMoveToolMoves)
{
    const fCRPoint c0 = s->GetCentre();
    EXPECT_EQ(Left({Mid(), Mid() + fCPoint(30, 10)}), nullptr);
    EXPECT_EQ(s->GetCentre().x, c0.x);
    EXPECT_EQ(tools.Count(kMsgRecordStencils), 0);

    tools.tool = 4910;
    EXPECT_EQ(Left({Mid(), Mid() + fCPoint(10, 5), Mid() + fCPoint(30, 10)}), s);
    EXPECT_FLOAT_EQ(s->GetCentre().x, c0.x + 30.0f);
    EXPECT_FLOAT_EQ(s->GetCentre().y, c0.y + 10.0f);
    EXPECT_EQ(tools.Count(kMsgRecordStencils), 1);

    const fCRPoint c1 = s->GetCentre();
    // With Shift only the larger direction counts: of (7, 25) the 7 is dropped and the 25 kept.
    Left({Mid(), Mid() + fCPoint(7, 25)}, {kKeyShift});
    EXPECT_FLOAT_EQ(s->GetCentre().x, c1.x);
    EXPECT_FLOAT_EQ(s->GetCentre().y, c1.y + 25.0f);
    // The space bar moves with any tool.
    tools.tool = 0;
    Left({Mid(), Mid() + fCPoint(-12, 0)}, {kKeySpace});
    // Comparing with c1 still holds, because the Shift drag before left x unchanged.
    EXPECT_FLOAT_EQ(s->GetCentre().x, c1.x - 12.0f);
}

TEST_F(PointerTest, DragsThatEndWhereTheyStartedRecordNothing)
{
    tools.tool = 4910;
    Left({Mid(), Mid() + fCPoint(20, 0), Mid()});
    // The drag changed the stencil on its way: one undo step.
    EXPECT_EQ(tools.Count(kMsgRecordStencils), 1);
    tools.sent.clear();
    Left({Mid(), Mid(), Mid()});
    EXPECT_EQ(tools.Count(kMsgRecordStencils), 0);
}

TEST_F(PointerTest, TurnsInFifteenDegreeStepsWithShift)
{
    const fCPoint from = Mid() + fCPoint(100, 0);
    for (fCPoint to : {fCPoint(100, 37), fCPoint(80, 90), fCPoint(-30, 60)}) {
        Left({from, from + fCPoint(0, 3), Mid() + to}, {kKeyCommand, kKeyShift});
        // A turn has 24 steps of 15 degrees, so a snapped rotation times 24 is a whole number:
        // 0.125 turns gives 3.
        const float steps = s->GetRotation() * 24.0f;
        EXPECT_NEAR(steps, std::round(steps), 1e-4f) << to.x << "," << to.y;
        EXPECT_NE(s->GetRotation(), 0.0f);
    }
}

TEST_F(PointerTest, AnEndDragKeepsTheOtherEndFixed)
{
    // Stretch and turn: the left end stays.
    const fCRPoint left = EndInView(0);
    Left({End(1), End(1) + fCPoint(40, 30)});
    EXPECT_NEAR(EndInView(0).x, left.x, 0.6f);
    EXPECT_NEAR(EndInView(0).y, left.y, 0.6f);
    EXPECT_NE(s->GetRotation(), 0.0f);
    EXPECT_EQ(tools.Count(kMsgRecordStencils), 1);

    // Command keeps the length.
    const float length = s->GetLength();
    // Command leaves the length alone, so it is compared for equality, while the ends above get a
    // 0.6 tolerance.
    Left({End(1), End(1) + fCPoint(0, 40)}, {kKeyCommand});
    EXPECT_FLOAT_EQ(s->GetLength(), length);

    // Option keeps the angle.
    const float r = s->GetRotation();
    // The left end is dragged this time, so the right end is the one that must hold still.
    const fCRPoint fixed = EndInView(1);
    Left({End(0), End(0) + fCPoint(-50, 0)}, {kKeyOption});
    EXPECT_FLOAT_EQ(s->GetRotation(), r);
    EXPECT_NE(s->GetLength(), length);
    EXPECT_NEAR(EndInView(1).x, fixed.x, 0.6f);
    EXPECT_NEAR(EndInView(1).y, fixed.y, 0.6f);
}

TEST_F(PointerTest, RightButtonOpensTheMenuOrMovesOrDeletes)
{
    const fCRPoint c0 = s->GetCentre();
    // Wandering 4 pixels either way still counts as a click: the menu opens and the ruler stays
    // put.
    EXPECT_EQ(Right({Mid(), Mid() + fCPoint(4, -4), Mid() + fCPoint(4, 4)}), s);
    ASSERT_EQ(fakeHost.popups, std::vector<int32_t>{51200});
    EXPECT_EQ(fakeHost.popupOwner, s);
    // The command ids exceed the int32 range and wrap to negative values in the lists: 3000000342
    // becomes -1294966954. The casts make the expected values wrap alike.
    EXPECT_EQ(fakeHost.disabled, (std::vector<int32_t>{int32_t(3000000342u), int32_t(3000000343u)}));
    EXPECT_EQ(fakeHost.checked, std::vector<int32_t>{int32_t(3000000337u)});
    EXPECT_EQ(tools.Count(kMsgRecordStencils), 0);
    EXPECT_EQ(s->GetCentre().x, c0.x);

    // Five pixels is enough to start a move, and the move is measured from that point: 25 - 5 =
    // 20. The popup count stays at the one from the click before.
    Right({Mid(), Mid() + fCPoint(5, 0), Mid() + fCPoint(15, 0), Mid() + fCPoint(25, 0)});
    EXPECT_EQ(fakeHost.popups.size(), 1u);
    EXPECT_EQ(tools.Count(kMsgRecordStencils), 1);
    EXPECT_FLOAT_EQ(s->GetCentre().x, c0.x + 20.0f);

    Right({Mid(), Mid() + fCPoint(10, 0), Mid() + fCPoint(20, 0)}, {kKeyOption, kKeyShift});
    EXPECT_EQ(tools.Count(kMsgDeleteStencil), 1);
}

TEST_F(PointerTest, CursorAnswers)
{
    // Each row is a position, held keys, tool and expected answer. In the middle a key and its
    // matching tool agree: Space and 4910 give 35, Command and 4911 give 40, Option and 4912 give
    // 42. Over an end the answer is -1 even with Space or the move tool.
    struct sCase
    {
        fCPoint at;
        std::vector<int32_t> keys;
        int32_t tool;
        int32_t answer;
    } cases[] = {
        {End(0), {kKeySpace}, 0, -1}, {End(1), {}, 4910, -1},        {Mid(), {kKeySpace}, 0, 35},
        {Mid(), {}, 4910, 35},        {Mid(), {kKeyCommand}, 0, 40}, {Mid(), {}, 4911, 40},
        {Mid(), {kKeyOption}, 0, 42}, {Mid(), {}, 4912, 42},         {Mid(), {}, 0, 0},
    };
    for (const sCase& c : cases) {
        input.keys = c.keys;
        input.Path({c.at});
        tools.tool = c.tool;
        // A value that no case expects, so a query left unanswered fails the check.
        int32_t answer = -100;
        manager.HandleMessage(kMsgCursorQuery, s, MessageArg(&answer), 0);
        EXPECT_EQ(answer, c.answer) << c.at.x << " tool " << c.tool;
    }
}

TEST_F(PointerTest, TypedRotationAndMenuCommands)
{
    for (auto [text, turns] : {std::pair{u"450", 1.0f}, std::pair{u"-30", 0.0f}}) {
        tools.sent.clear();
        fCString typed(text);
        s->HandleMessage(kMsgStencilPromptText, nullptr, MessageArg(&typed), 1);
        ASSERT_EQ(tools.Count(kMsgStencilRotation), 1);
    }
    tools.sent.clear();
    // Text that is not a number must send nothing at all, not a rotation of zero.
    fCString bad(u"abc");
    s->HandleMessage(kMsgStencilPromptText, nullptr, MessageArg(&bad), 1);
    EXPECT_TRUE(tools.sent.empty());

    // 450 reaches the manager as a whole turn, stored as 0.
    sFrisketRotation record{s, 0.25f};
    manager.HandleMessage(kMsgStencilRotation, this, MessageArg(&record), 1);
    record.rotation = 1.0f;
    manager.HandleMessage(kMsgStencilRotation, this, MessageArg(&record), 1);
    EXPECT_EQ(s->GetRotation(), 0.0f);

    // The current mode sends nothing; another mode goes to the manager; other menus are ignored.
    tools.sent.clear();
    EXPECT_EQ(s->HandleMessage(kMsgPopupChoice, &fakeHost.menuLevel, 3000000337, 1), 2);
    EXPECT_TRUE(tools.sent.empty());
    // The sender is not &menuLevel, so the host reports list 7 and the choice is dropped, although
    // the same command is taken from the right menu below.
    s->HandleMessage(kMsgPopupChoice, &fakeHost, 3000000339, 1);
    EXPECT_TRUE(tools.sent.empty());
    s->HandleMessage(kMsgPopupChoice, &fakeHost.menuLevel, 3000000339, 1);
    EXPECT_EQ(tools.Count(kMsgStencilMode), 1);

    // The rotation prompt opens with the rotation in whole degrees.
    s->SetRotation(0.125f, 0, 1);
    s->HandleMessage(kMsgPopupChoice, &fakeHost.menuLevel, 3000000443, 1);
    ASSERT_EQ(fakeHost.prompts.size(), 1u);
    EXPECT_EQ(fakeHost.prompts[0], fCString(u"45"));

    // A flip goes through the manager with its undo step.
    tools.sent.clear();
    // Passes the flip on to the manager while it is being sent; the undo step counted below is
    // sent from inside that call.
    tools.flips = &manager;
    s->HandleMessage(kMsgPopupChoice, &fakeHost.menuLevel, 3000000340, 1);
    tools.flips = nullptr;
    ASSERT_EQ(tools.Count(kMsgStencilFlipH), 1);
    EXPECT_EQ(s->GetFlipHorizontal(), 1);
    EXPECT_EQ(tools.Count(kMsgRecordStencils), 1);
}

TEST_F(PointerTest, AGestureScalesTurnsAndMovesWithOneUndoStep)
{
    const float s0 = s->GetScale(), r0 = s->GetRotation();
    const fCRPoint c0 = s->GetCentre();
    sViewGesture g;
    fCPoint at = Mid();
    CWidget* out = nullptr;
    // Every phase passes the same gesture record, changed in place between calls.
    auto step = [&](int32_t phase) {
        EXPECT_EQ(CVL3FrisketManager::OnFrisketGesture(&manager, s, out, at, MessageArg(&g), phase), kNoErr);
    };
    step(kGestureBegin);
    EXPECT_EQ(out, s);
    EXPECT_EQ(tools.Count(kMsgRecordStencils), 0);
    g.translation = fCRPoint(10.0f, 0.0f);
    step(kGestureChange);
    g.scale = 2.0f;
    g.rotation = 0.25f;
    // Gesture values are totals since the beginning, not steps: translations of 10 and then 20
    // move the centre by 20, not 30.
    g.translation = fCRPoint(20.0f, 4.0f);
    step(kGestureChange);
    step(kGestureEnd);
    EXPECT_FLOAT_EQ(s->GetScale(), 2.0f * s0);
    // The gesture's rotation runs opposite to the stencil's, so 0.25 is taken away. Adding 0.75
    // and wrapping at 1 says the same without going negative: from 0 it gives 0.75.
    EXPECT_FLOAT_EQ(s->GetRotation(), std::fmod(r0 + 0.75f, 1.0f));
    EXPECT_FLOAT_EQ(s->GetCentre().x, c0.x + 20.0f);
    EXPECT_FLOAT_EQ(s->GetCentre().y, c0.y + 4.0f);
    EXPECT_EQ(tools.Count(kMsgRecordStencils), 1);
    EXPECT_EQ(s->IsInteracting(), 0);
}

TEST_F(PointerTest, ThumbnailFitsAndCentres)
{
    CFrisketWidget w;
    ASSERT_EQ(w.SetSize(70, 100, 0), kNoErr);
    {
        // The inner scope ends this nav before the widget's image is drawn from.
        CImNav nav(w.Image());
        ASSERT_TRUE(nav.IsLocked());
        nav.Fill(CPixel(0xFFFF0000u));
    }
    CImage target;
    ASSERT_EQ(target.SetSize(64, 64), kNoErr);
    w.DrawThumbnail(&target);
    CImNav nav(&target);
    auto alpha = [&](int32_t x, int32_t y) { return uint32_t(nav.Row(y)[x]) >> 24; };
    // Fitting 70 by 100 into 64 by 64 scales by 0.64, giving the full height and a width of 44.8.
    // Columns 10 to 53 are covered, 44 in all, which leaves 10 clear on each side.
    EXPECT_EQ(alpha(9, 32), 0u);
    EXPECT_GT(alpha(10, 32), 0u);
    EXPECT_GT(alpha(53, 32), 0u);
    EXPECT_EQ(alpha(54, 32), 0u);
    EXPECT_GT(alpha(32, 0), 0u);
    EXPECT_GT(alpha(32, 63), 0u);
}

TEST_F(PointerTest, PinFadesAndTheStepperShapesItsRun)
{
    CTimeStep step(0.0f, 1.0f, 40.0f, 0.1f, 0);
    step.Start(800.0f, 0.0f, 3500.0f, 40.0f);
    // Values above 255 are clamped, so a run starting at 800 stays fully opaque until it has
    // fallen to about 255. Below zero clamps to 0, and 127.5 rounds up to 128.
    EXPECT_EQ(CFrisketWidget::FadeOpacity(step.Value()), 255);
    EXPECT_EQ(CFrisketWidget::FadeOpacity(-3.0f), 0);
    EXPECT_EQ(CFrisketWidget::FadeOpacity(127.5f), 128);
    EXPECT_EQ(CFrisketWidget::FadeOpacity(900.0f), 255);
    step.Hold(12.0f);
    EXPECT_EQ(step.Value(), 12.0f);
}

} // namespace
