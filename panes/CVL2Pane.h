#pragma once

#include <cstdint>

#include "Fennik/Core/fCCmdTarget.h"
#include "Fennik/Core/fCPoint.h"
#include "Fennik/Core/fTypes.h"
#include "panes/PaneMessages.h"

class CWidget;

// The base of every pane: a command target that drives a widget tree of its own (a
// layout resource added to a parent widget). Derived panes set their settings in
// their constructor and fill in the hooks. What a pane needs of the main window's
// root (the window root, transitions, the modal count and OS menus, the cursor
// manager, the input) it asks through gPaneHost (CPaneHost.h).
//
// Messages: ProcessMessage is the pane's entry, which every sender uses; it asks
// the pane's hook HandleMessage (fCCmdTarget's, overridden by each pane) and then
// places the pane after a window resize (kMsgWindowResized) the hook left alone.
//
// Hook answers: 0 goes on; 2 means the hook did the work itself or refused it, the
// base goes no further and its caller gets 0; 3 (kErrCompleted) from OnHideResult
// means handled and becomes 0.
//
// Showing and hiding: a modal pane counts in the host's modal count from Show to
// Hide, the OS menus are disabled while the count is positive, and its root is the
// window root's exclusive modal entry while shown. With transitions on, a
// CTransitionWidget 30 pixels larger than the root on every side plays the change
// (the root is hidden meanwhile) and TransitionHeartbeat ends it. Sound behaviour
// where the design had faults: an OnShowing that fails (not 0, not 2) takes the
// modal count and the OS menus back, so a pane that never appeared leaves no menus
// disabled; every fallback to an immediate show calls OnShowComplete, a failed
// creation of the transition widget included; and a hide whose transition cannot
// be played ends as an immediate hide does (OnHideResult, OnHideComplete).
//
// Placement: a pane that does not slide is kept inside the window root
// (PanePlacement.h) as it shows, before any transition, and after every window
// resize once SetPosition has placed it; a pane that hangs over an edge on purpose
// clears mKeepInside.
//
// Sliding: a pane whose two positions differ carries a slide animator (CTimeStep,
// user object 0 for x, 1 for y, only on the axes that differ) on its root and moves
// between the positions when its handle is clicked (SlideHandleDown); the root's
// heartbeat (SlideHeartbeat) moves it.
class CVL2Pane : public fCCmdTarget
{
public:
    CVL2Pane() = default;
    // Frees nothing: the root widget and its animators belong to its parent's tree.
    ~CVL2Pane() override = default;

    // Builds the pane: the root widget of the root kind from the resource id, added
    // to parent (null: the window root); the handle's press proc, the root's
    // heartbeat, the slide animators; then Setup's answer. kErrResourceNotFound
    // for resource id -1, another root kind, a root that cannot be made or a handle
    // id that names no widget; kErrObjectCreation for an animator; AddChild's error
    // after the root is deleted; kErrBadParam when there is no window root.
    error CreateRootWidget(CWidget* parent, fCCmdTarget* owner);

    // The pane's entry for messages: HandleMessage, then, when that answers 0 for
    // kMsgWindowResized, SetPosition with a copy of the previous size and flag 0.
    // HandleMessage's answer in every case.
    error ProcessMessage(MessageID id, void* sender, int64_t arg, int32_t perform);

    // Hooks, in the order of the design. The base's answer 0 and do nothing.
    // Setup runs once the pane's widgets exist; SetPosition keeps the pane's place
    // in a resized window.
    virtual error Setup();
    error HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform) override;
    // Moves the root 3 pixels while the handle is held (+3 in state 0, -3 in state
    // 1, on each animated axis) and back to the state's position.
    virtual error PressNudge();
    virtual error ReleaseNudge();
    virtual error OnSlideStart(int32_t state, int32_t animate);
    virtual error OnSlide(int32_t state);
    virtual error OnSlideDone();
    virtual int32_t HasContent();
    // No root: 2. Already shown (hidden): 0 and no hook. redraw is the root's
    // SetVisible update flag; a non-null newOwner replaces the owner.
    virtual error Show(int32_t animate, int32_t redraw, int64_t arg, fCCmdTarget* newOwner);
    virtual error Hide(int32_t animate, int32_t redraw, int64_t arg);
    virtual error OnShowing(int32_t reserved, int32_t redraw, int64_t arg);
    virtual error OnHiding(int32_t animate, int32_t redraw, int64_t arg);
    virtual error OnHideResult(int64_t arg);
    virtual error OnHideComplete();
    virtual error OnShowComplete();
    virtual error SetPosition(fCPoint previousSize, int32_t flag);
    virtual error Open(int32_t animate, int32_t redraw, int64_t arg, fCCmdTarget* newOwner)
    {
        return Show(animate, redraw, arg, newOwner);
    }
    virtual error Close(int32_t animate, int32_t redraw, int64_t arg) { return Hide(animate, redraw, arg); }

    // Stores the state, asks OnSlideStart (2: 0 and nothing moves), then moves the
    // root toward the state's position: at once without animate, else by the
    // heartbeat. Only the state and the hook when the pane has no animator.
    error SetSlideState(int32_t state, int32_t animate);

    // The widget procs the base installs, with the pane as user argument.
    static error SlideHandleDown(void* user, CWidget* widget, CWidget*& out, fCPoint& point);
    static error HeartbeatHandler(void* user, CWidget* widget);
    static error SlideHeartbeat(void* user, CWidget* widget);
    static error TransitionHeartbeat(void* user, CWidget* widget);

    // False without a root widget.
    bool IsVisible() const;
    CWidget* GetRootWidget() const { return mRootWidget; }
    CWidget* GetHandleWidget() const { return mHandleWidget; }
    fCCmdTarget* GetOwner() const { return mOwner; }
    void SetOwner(fCCmdTarget* owner) { mOwner = owner; }
    int32_t GetResourceID() const { return mResourceID; }
    int32_t GetSlideState() const { return mSlideState; }
    int32_t IsModal() const { return mModal; }

protected:
    // The layout position of a slide state.
    const fCRPoint& StatePosition(int32_t state) const { return state ? mStatePosition1 : mStatePosition0; }

    // Settings a derived constructor makes: the layout's resource id (-1 none), the
    // slide handle's widget id (-1 none), the root widget's class ('imwg', 'rrwg',
    // 'wdgt', 'cowg'), the two resting positions, modality, transition times
    // (seconds) and the transition's show effect (0 dissolve, 1 spin, others leave
    // the transition widget's effect as it was made).
    int32_t mResourceID = -1;
    int32_t mHandleID = -1;
    uint32_t mRootKind = FourCC("wdgt");
    CWidget* mRootWidget = nullptr;
    CWidget* mHandleWidget = nullptr;
    fCCmdTarget* mOwner = nullptr;
    int32_t mSlideState = 0;
    fCRPoint mStatePosition0{-1.0f, -1.0f};
    fCRPoint mStatePosition1{-1.0f, -1.0f};
    int32_t mModal = 0;
    float mShowTime = 0.4f;
    float mHideTime = 0.25f;
    int32_t mTransitionStyle = 0;
    // 0: the pane may stand partly outside the window (it slides in from an edge).
    int32_t mKeepInside = 1;

private:
    // Moves a pane that does not slide back inside its parent; true when it moved.
    bool KeepInside(int32_t update);
    // The immediate show: the root visible, pushed when modal.
    void ShowRootNow(int32_t redraw);
    // Starts the show (showing 1) or hide transition; false when it could not be
    // made, added or captured (nothing of it is left).
    bool StartTransition(int32_t showing);
    // Takes the pane out of the modal count, enabling the menus when it reaches 0.
    void LeaveModalCount();
};
