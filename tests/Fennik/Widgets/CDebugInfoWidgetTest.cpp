/*
 * Drives the widget inspector panel against a small known tree: the properties it shows, its
 * warnings, its row list, its searches, and how it opens and closes. The fixture builds the tree
 * under a window root and replaces the clock, so double-click timing depends on a counter and not
 * on real time. Tests open the panel through OpenPanel or through the backdrop's key trigger, act
 * on it by calling its button proc and broadcast handler directly, then read its fields by their
 * four-character ids. Modifiers, mouse position and clock are shared state, which the fixture's
 * destructor resets.
 */
#include "Fennik/Widgets/CDebugInfoWidget.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "Fennik/App/CApp.h"
#include "Fennik/App/CAppWindow.h"
#include "Fennik/Core/CTimer.h"
#include "Fennik/TabletIO/CTabletState.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "Fennik/Widgets/CTableWidget.h"
#include "Fennik/Widgets/CTxEdWidget.h"
#include "Fennik/Widgets/CTxWidget.h"
#include "platform/Input.h"
#include "tests/Fennik/Text/FontTestSupport.h"
#include "tests/Fennik/Widgets/WidgetDataSupport.h"
#include "tests/Fennik/Widgets/WidgetTestSupport.h"
#include "tests/support/CapturedAlerts.h"
#include "tests/support/TestText.h"

namespace {

// Fake time in microseconds. It moves only when a test adds to it and is not set back between
// tests, so tests may rely on differences but not on its value.
uint64_t gMicros = 1000000;
uint64_t Micros()
{
    return gMicros;
}
// Derived from the same counter, so both clocks move together: 16667 microseconds make one tick,
// about 60 a second.
uint32_t Ticks()
{
    return uint32_t(gMicros / 16667);
}

// Supplies a tablet state for the application's lifetime. The pointer is cleared in the destructor
// body because the member it points to is destroyed before the CApp part, which must not find it
// dangling.
class InspectApp : public CApp
{
public:
    InspectApp() { mTabletState = &tablet; }
    ~InspectApp() override { mTabletState = nullptr; }
    error RunOneTick() override
    {
        // Calling an empty std::function throws, so the hook runs only when one is set.
        if (tick)
            tick();
        return kNoErr;
    }
    std::function<void()> tick;
    CTabletState tablet;
};

// Does nothing; what counts is that a proc is installed, which shows in the button's key line in
// the panel.
error KeyDownProc(void*, CWidget*, CWidget*&, int32_t)
{
    return kNoErr;
}

// A window root holding a plain container ('wdgt', threshold 0) with a button that
// takes keys and presses (mask 0x91, a key-down proc only) and a child reaching
// beyond the container; a sibling "Look" carries the button's id.
class DebugInfoWidgetTest : public ::testing::Test
{
protected:
    DebugInfoWidgetTest()
        : fonts(Join(
              {VersionChunk(3), Chunk(FourCC("font"), 9100, u"Helvetica", FontPayload(NimbusRegular()))}))
    {
        // Set before the widgets are made, so nothing in the tree or the panel reads the real
        // clock.
        SetClockSource({&Micros, &Ticks});
        app.SetMainWindow(&window);
        root = new CBackdrop;
        root->SetSize(800, 600, 0);
        root->SetVisible(1, 0);
        root->SetName(fCString("root"));
        window.SetRootWidget(root, 0);

        box = new CWidget;
        box->SetName(fCString("box"));
        box->SetID(7);
        box->SetVisible(1, 0);
        AddAt(root, box, fCRect(20, 20, 220, 220));
        // Leaves the box with the key bit but without the press bit its button has, the mismatch
        // that the warnings test looks for.
        box->ClearEventMask(kWidgetEventLButton);
        box->SetEventMask(kWidgetEventKey, 0);

        button = new TestWidget("button", 42);
        AddAt(box, button, fCRect(10, 10, 60, 40));
        // Clears the default bits first, so that the mask is exactly 0x91 and the fields can be
        // predicted.
        button->ClearEventMask(0xFFFFFFFFu);
        button->SetEventMask(0x91, 0);
        button->SetKeyDownProc(KeyDownProc, nullptr);
        button->SetOpaqueThreshold(100);

        wide = new TestWidget("wide", 43);
        // The box is 200 wide, so a right edge at 260 reaches 60 beyond it.
        AddAt(box, wide, fCRect(150, 150, 260, 200));

        look = new TestWidget("Look", 42);
        AddAt(root, look, fCRect(300, 20, 360, 60));
    }
    ~DebugInfoWidgetTest() override
    {
        platform::ResetInputState();
        platform::NoteModifiers(0);
        // Deletes the backdrop with its tree, open panels included, while application, fonts and
        // window still exist. The fixture's widget pointers must not be used after this.
        window.ReleaseRootWidget();
        app.SetMainWindow(nullptr);
        ResetClockSource();
    }

    // Adds a visible panel to the root, which then owns it, and sets it up about target. It is not
    // pushed as a modal; a test that needs that does so itself. The check is an EXPECT because
    // ASSERT macros cannot be used in a function that returns a value.
    CDebugInfoWidget* OpenPanel(CWidget* target)
    {
        auto* p = new CDebugInfoWidget;
        p->SetColour(CPixel(0xFFA0A0B8), 0);
        p->SetSize(600, 450, 0);
        p->SetVisible(1, 0);
        root->AddChild(p, 0);
        EXPECT_EQ(p->Setup(target), kNoErr);
        return p;
    }

    // The parameter type accepts only four-character literals plus the terminator. A missing field
    // gives "<missing>", so the comparison fails with a readable message in place of a null
    // access.
    std::u16string Field(CDebugInfoWidget* p, const char (&id)[5])
    {
        auto* field = dynamic_cast<CTxWidget*>(p->FindWidgetByID(int32_t(FourCC(id))));
        return field ? Text(field->String()) : u"<missing>";
    }

    // Gives null if the panel has no such table; the callers use the result unchecked.
    CTableWidget* List(CDebugInfoWidget* p)
    {
        return dynamic_cast<CTableWidget*>(p->FindWidgetByID(int32_t(FourCC("tabl"))));
    }

    // Enters text and calls the button's proc directly, without a mouse event. The button
    // parameter is the id of the search to run and hides the fixture's member of that name.
    void Search(CDebugInfoWidget* p, const char (&button)[5], const char16_t* text)
    {
        auto* entry = dynamic_cast<CTxEdWidget*>(p->FindWidgetByID(int32_t(FourCC("txed"))));
        ASSERT_NE(entry, nullptr);
        entry->SetString(F(text), 0, 0);
        CWidget* out = nullptr;
        fCPoint at(1, 1);
        EXPECT_EQ(CDebugInfoWidget::ButtonProc(p, p->FindWidgetByID(int32_t(FourCC(button))), out, at), kNoErr);
    }

    // Selects the row standing for widget, as a click does.
    void ClickRow(CDebugInfoWidget* p, CWidget* widget)
    {
        CTableWidget* list = List(p);
        for (int32_t row = 0; row < list->GetRowCount(); ++row)
            if (p->RowWidget(row) == widget) {
                list->SelectOnlyRow(row, 0);
                // The selection is made first, as the handler works from the selected row.
                p->Broadcast(kMsgTableSelectionChanged, list, 0);
                // Leaves at once: the broadcast may rebuild the list, after which the row numbers
                // of this loop no longer hold.
                return;
            }
        ADD_FAILURE() << "no row for the widget";
    }

    // Members are destroyed in reverse order, so the window goes first, then the fonts, and the
    // application last.
    InspectApp app;
    FontResources fonts;
    CAppWindow window;
    CBackdrop* root = nullptr;
    CWidget* box = nullptr;
    CWidget* button = nullptr;
    CWidget* wide = nullptr;
    CWidget* look = nullptr;
};

} // namespace

TEST_F(DebugInfoWidgetTest, ShowsTheWidgetsSwitchesFlagsAndAreas)
{
    CDebugInfoWidget* p = OpenPanel(button);
    EXPECT_EQ(p->GetShownWidget(), button);
    EXPECT_EQ(Field(p, "name"), u" button");
    EXPECT_EQ(Field(p, "rsid"), u" 42,  (0x02A)");
    EXPECT_EQ(Field(p, "wgty"), u" test");
    // The button has a key-down proc but no press proc: the key line carries a "+" where the press
    // line below has an "o".
    EXPECT_EQ(Field(p, "evky"), u" True +o");
    EXPECT_EQ(Field(p, "evbl"), u" True oo");
    EXPECT_EQ(Field(p, "evtm"), u" False o");
    EXPECT_EQ(Field(p, "rend"), u"   o");
    EXPECT_EQ(Field(p, "inot"), u" 100");
    EXPECT_EQ(Field(p, "crpr"), u" ( 10, 10 ),  ( 60, 40)");
    // The same rectangle in backdrop coordinates: the box stands at (20, 20), so 10, 10, 60, 40
    // becomes 30, 30, 80, 60.
    EXPECT_EQ(Field(p, "crbk"), u" ( 30, 30 ),  ( 80, 60)");

    // A child reaching beyond its parent is marked.
    ASSERT_EQ(p->ShowWidgetInfo(wide), kNoErr);
    // Only the right edge is beyond the box, 260 against 200; the bottom edge at 200 just fits.
    // One side is enough for the mark.
    EXPECT_EQ(Field(p, "crpr"), u" ( 150, 150 ),  ( 260, 200)   ***");
}

TEST_F(DebugInfoWidgetTest, WarnsOfWhatKeepsEventsAway)
{
    CDebugInfoWidget* p = OpenPanel(button);
    // The box lacks the press bit the button has.
    const std::u16string warnings = Text(p->WarningsText(button));
    EXPECT_NE(warnings.find(u"Warning: \"box\"  - ID =  7,  (0x07) : "), std::u16string::npos);
    EXPECT_NE(warnings.find(u"eLButtonEvent False.   "), std::u16string::npos);
    // The box does have the key bit, so it is named for the press event alone.
    EXPECT_EQ(warnings.find(u"eKeyEvent False."), std::u16string::npos);
    // A visible plain container with threshold 0 and a mask.
    box->SetOpaqueThreshold(0);
    EXPECT_NE(Text(p->WarningsText(box)).find(u"Warning: CWidget may need OpaqueThreshold > 0   "),
              std::u16string::npos);
    auto* note = dynamic_cast<CTxWidget*>(p->FindWidgetByID(int32_t(FourCC("note"))));
    ASSERT_NE(note, nullptr);
    // The note was filled when the panel opened, before the box's threshold changed, and asking
    // for another widget's warnings did not rewrite it.
    EXPECT_EQ(Text(note->String()), warnings);
}

TEST_F(DebugInfoWidgetTest, ListsAncestorsTheWidgetAndItsSubtree)
{
    CDebugInfoWidget* p = OpenPanel(box);
    CTableWidget* list = List(p);
    // Root, box, wide and button. "Look" is missing because it is a sibling of the box, neither
    // above nor below it.
    ASSERT_EQ(list->GetRowCount(), 4);
    EXPECT_EQ(std::u16string(list->GetCellText(0, 0)), u"\"root\"  - ID =  0,  (0x00)");
    EXPECT_EQ(std::u16string(list->GetCellText(1, 0)), u"   \"box\"  - ID =  7,  (0x07)");
    // Children in index order: the last added first.
    EXPECT_EQ(std::u16string(list->GetCellText(2, 0)), u"    : \"wide\"  - ID =  43,  (0x02B)");
    EXPECT_EQ(list->GetNextSelectedRow(0), 1);
    EXPECT_EQ(p->RowWidget(3), button);
}

TEST_F(DebugInfoWidgetTest, SearchesByIDAndName)
{
    CDebugInfoWidget* p = OpenPanel(button);
    // Two widgets share 42: repeated searches alternate.
    Search(p, "byID", u"42");
    EXPECT_EQ(p->GetShownWidget(), look);
    // 0x2A is 42 again, so hexadecimal input is accepted, and the search goes on from the widget
    // shown instead of stopping at the first match.
    Search(p, "byID", u"0x2A");
    EXPECT_EQ(p->GetShownWidget(), button);
    // Its own id, held by no other: found again.
    Search(p, "byID", u"43");
    EXPECT_EQ(p->GetShownWidget(), wide);
    Search(p, "byID", u"43");
    EXPECT_EQ(p->GetShownWidget(), wide);
    EXPECT_EQ(p->GetSearchState(), CDebugInfoWidget::kFound);

    // Part of a name is enough: "ok" finds "Look".
    Search(p, "byNM", u"ok");
    EXPECT_EQ(p->GetShownWidget(), look);
    EXPECT_EQ(Field(p, "name"), u" Look");

    // Created only now, so the count of one belongs to the failed search alone. That search leaves
    // the shown widget as it was.
    CapturedAlerts alerts;
    Search(p, "byNM", u"nothing");
    EXPECT_EQ(p->GetShownWidget(), look);
    ASSERT_EQ(alerts.count, 1);
    EXPECT_EQ(alerts.texts[0], u"NOTHING : Cant find that widget in the hierarchy.");
    EXPECT_EQ(alerts.titles[0], u"Message");
}

TEST_F(DebugInfoWidgetTest, ASecondClickWithinHalfASecondRelistsAboutTheRow)
{
    CDebugInfoWidget* p = OpenPanel(box);
    ClickRow(p, button);
    EXPECT_EQ(p->GetShownWidget(), button);
    // 0.6 seconds is too long for a second click, so the next one counts as a first click again.
    gMicros += 600000;
    ClickRow(p, button);
    // Only the properties: the list still stands about the box.
    EXPECT_EQ(List(p)->GetRowCount(), 4);
    // 0.4 seconds after the previous click, though a full second after the first: the interval
    // runs from the latest click.
    gMicros += 400000;
    ClickRow(p, button);
    // root, box, button: the list is about the button now.
    EXPECT_EQ(List(p)->GetRowCount(), 3);
    EXPECT_EQ(p->RowWidget(List(p)->GetNextSelectedRow(0)), button);
}

TEST_F(DebugInfoWidgetTest, ForgetsAWidgetThatLeavesTheTree)
{
    CDebugInfoWidget* p = OpenPanel(box);
    ClickRow(p, button);
    // Deletes the button, so from here on the fixture's pointer may only be compared, not
    // followed.
    box->DeleteChild(button, 0);
    EXPECT_EQ(p->GetShownWidget(), nullptr);
    EXPECT_EQ(p->RowWidget(3), nullptr);
    // A click on the forgotten row shows nothing and touches nothing.
    List(p)->SelectOnlyRow(3, 0);
    EXPECT_EQ(p->Broadcast(kMsgTableSelectionChanged, List(p), 0), kNoErr);
    EXPECT_EQ(p->GetShownWidget(), nullptr);
}

TEST_F(DebugInfoWidgetTest, TheTriggerOpensThePanelOnceAndEscapeClosesIt)
{
    const uint32_t chord = platform::kModifierCommand | platform::kModifierShift;
    // Catches the alerts of the whole test, so the later check for a count of 1 also proves that
    // opening the panel raised none.
    CapturedAlerts alerts;
    // Without the keys nothing happens.
    EXPECT_EQ(root->InspectWidget(), kNoErr);

    platform::NoteModifiers(chord);
    root->SetRolloverEnabled(0);
    app.ResumeHeartbeat();
    EXPECT_EQ(root->InspectWidget(), kErrHandled);
    ASSERT_EQ(alerts.count, 1);
    EXPECT_NE(alerts.texts[0].find(u"WidgetRollover MUST be enabled"), std::u16string::npos);

    // With Alt the panel opens about the widget under the mouse, pushed modal; the
    // flash is gone again.
    root->SetRolloverEnabled(1);
    // Counted before the trigger: one more afterwards means the panel was added and the flash did
    // not stay behind.
    const int32_t children = root->GetChildCount();
    // Inside the button, which covers (30, 30) to (80, 60) in the backdrop. The rollover must be
    // updated after the move, because the trigger takes the rollover widget.
    platform::NoteMousePosition(40, 40);
    root->UpdateRollover();
    ASSERT_EQ(root->GetRolloverWidget(), button);
    platform::NoteModifiers(chord | platform::kModifierOption);
    EXPECT_EQ(root->InspectWidget(), kErrHandled);
    CDebugInfoWidget* panel = root->GetInspectPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(root->GetChildCount(), children + 1);
    EXPECT_EQ(root->GetTopModal(), panel);
    EXPECT_EQ(panel->GetShownWidget(), button);
    // 600 by 450 centred in 800 by 600: (800 - 600) / 2 is 100 and (600 - 450) / 2 is 75.
    EXPECT_EQ(panel->GetRect(), fCRect(100, 75, 700, 525));
    EXPECT_EQ(alerts.count, 1);
    // A second trigger over the panel answers 0.
    platform::NoteMousePosition(300, 300);
    root->UpdateRollover();
    ASSERT_NE(root->GetRolloverWidget(), nullptr);
    EXPECT_EQ(root->InspectWidget(), kNoErr);

    platform::NoteModifiers(0);
    CWidget* out = nullptr;
    // 27 is the Escape key. The modifiers were released first, so it arrives as a plain key.
    EXPECT_EQ(root->DispatchKeyDown(out, 27), kNoErr);
    EXPECT_EQ(root->GetInspectPanel(), nullptr);
    EXPECT_EQ(root->GetTopModal(), nullptr);
    EXPECT_EQ(root->GetChildCount(), children);
}

TEST_F(DebugInfoWidgetTest, AClickOutsideClosesThePanel)
{
    CDebugInfoWidget* p = OpenPanel(button);
    ASSERT_EQ(root->PushModal(p), kNoErr);
    // Counted with the panel already in the tree, so one less at the end means the click removed
    // it and did not merely end its modal state.
    const int32_t children = root->GetChildCount();
    CWidget* out = nullptr;
    // Near the bottom left corner of the 800 by 600 backdrop, below the 450 high panel.
    fCPoint outside(5, 590);
    EXPECT_EQ(root->DispatchLButtonDown(out, outside), kNoErr);
    EXPECT_EQ(root->GetTopModal(), nullptr);
    EXPECT_EQ(root->GetChildCount(), children - 1);
}
