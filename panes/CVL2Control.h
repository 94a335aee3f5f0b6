#pragma once

#include <cstdint>

#include "Fennik/Core/fCArray.h"
#include "Fennik/Core/fCPoint.h"
#include "Fennik/Core/fCResourceObject.h"
#include "Fennik/Core/fCString.h"
#include "panes/PaneMessages.h"

class CTimeStep;
class CWidget;

// Control kinds (kinds 2 and 7 are unused).
enum : int32_t
{
    kControlCheckbox = 0,
    kControlButton = 1,
    kControlFreeButton = 3,
    kControlTextEdit = 4,
    kControlRadial = 5,
    kControlToggle = 6,
    kControlRadSelector = 8,
    // The round image button and the slider set no kind.
    kControlNoKind = -1,
};

// The base of the controls: behaviour for one widget of a pane's tree. The owner
// finds the widget, makes the control and binds the two with Attach; the control
// installs its callbacks on the widget (the control as their user argument),
// animates its look and reports to its owner with the messages of PaneMessages.h
// (kMsgCheckboxToggled .. kMsgValueChanged), sent through the owner's entry
// (CVL2Pane::ProcessMessage for a pane, else HandleMessage) with the control as
// sender and flag 1. The owner reads and sets a value with kMsgControlValue.
//
// The control neither owns nor creates the bound widget. Its destructor takes back
// the callbacks it installed, so a late event never reaches a deleted control
// (the design left them in place); delete a control while its widget still lives.
class CVL2Control : public fCResourceObject
{
public:
    explicit CVL2Control(int32_t kind) : mKind(kind) {}
    ~CVL2Control() override;

    // Binds the control: kErrResourceNotFound without a widget or an owner (nothing
    // stored); the id becomes id, or the widget's resource id for -1; then
    // Create's answer. An owner deletes a control whose Attach failed.
    error Attach(CWidget* widget, fCCmdTarget* owner, const void* setup, int32_t id = -1);

    // The entry of every sender: HandleMessage, whose 0 and 2 (handled) answer 0.
    error ProcessMessage(MessageID id, void* sender, int64_t arg, int32_t flag);

    // Builds the callbacks, extra widgets and images from the owner's set-up record
    // (its meaning is each class's); once, from Attach.
    virtual error Create(const void* setup);
    virtual error BuildImages(int32_t redraw);
    // Back to the idle look at once.
    virtual error ResetState();
    // Lays the control out again after its widget changed size.
    virtual error Refresh(int32_t redraw);
    // Pins the highlight look (on) or the idle look (off); ClearHighlight gives the
    // look back to the pointer.
    virtual error SetHighlight(int32_t on, int32_t redraw, int32_t update);
    virtual error ClearHighlight();
    virtual error SetEnabled(int32_t enabled, int32_t redraw, int32_t update);
    virtual int32_t IsEnabled();
    error HandleMessage(MessageID id, void* sender, int64_t arg, int32_t flag) override;

    int32_t GetKind() const { return mKind; }
    int32_t GetID() const { return mID; }
    // A list entry's control takes the index of what it shows.
    void SetID(int32_t id) { mID = id; }
    fCCmdTarget* GetOwner() const { return mOwner; }
    CWidget* GetWidget() const { return mWidget; }
    int32_t GetHighlightState() const { return mHighlightState; }

    // The label text rule: the string table's text of the id, when it exists and
    // does not begin with "%%" (the table's failure text); false otherwise, and the
    // label keeps its layout's text.
    static bool LabelText(uint32_t stringID, fCString& text);
    // Gives a text widget (CTxWidget) the label text of the id, redrawn at once;
    // false, and nothing changed, for a missing text or another kind of widget.
    static bool SetLabelText(CWidget* label, uint32_t stringID);

    // The fade animator of the controls' looks, and of the prompts' buttons: user
    // object 0 of the animated widget.
    static CTimeStep* FadeAnimator(CWidget* widget);
    // Moves the target, restarting from the current value.
    static void Retarget(CTimeStep* animator, float value);
    // Makes the look jump to value.
    static void Pin(CTimeStep* animator, float value);
    // The animator's value now.
    static float FadeValue(CTimeStep* animator);
    // Half away from zero.
    static int32_t RoundHalfAway(float value);

protected:
    // Sends a message to the owner; its answer (0 without an owner).
    error SendToOwner(MessageID id, int64_t arg);
    // The press tracking of the buttons, run from the widget's button-down proc:
    // takes the event, sends pressed (0: none; an answer of 2 ends here), holds
    // the window root's modal stack while the primary button is down, running
    // application ticks, and sends clicked with the release point in widget
    // coordinates when the pointer is still over the widget (clicked 0: nothing).
    // wasClick, when given, tells whether the press ended over the widget.
    error TrackPress(CWidget*& out, const fCPoint& point, MessageID pressed, MessageID clicked,
                     bool* wasClick = nullptr);
    // Records a proc this control installed on its widget (eWidgetProc), so that
    // the destructor takes it back.
    void NoteInstalled(int32_t procIndex) { mInstalled |= 1u << procIndex; }

    int32_t mKind;
    int32_t mID = -1;
    fCCmdTarget* mOwner = nullptr;
    CWidget* mWidget = nullptr;
    // Kept for owners; no control reads them (60 in the dials).
    int32_t mLayoutWord = 80;
    int32_t mFlagWord = 1;
    // With a fade: 0 the look follows the pointer, 1 pinned at the highlight look,
    // 2 pinned at the idle look.
    int32_t mHighlightState = 0;

private:
    uint32_t mInstalled = 0;
};

// A pane's owned controls kept in a list: the control of that id (null entries passed
// over), or null.
CVL2Control* FindControlByID(const fCArray<CVL2Control*>& controls, int32_t id);
// Deletes every control of the list and empties it.
void DeleteControls(fCArray<CVL2Control*>& controls);
