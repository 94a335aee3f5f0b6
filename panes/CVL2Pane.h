#pragma once

#include <cstdint>

#include "Fennik/Core/fCCmdTarget.h"
#include "Fennik/Core/fCPoint.h"
#include "Fennik/Core/fTypes.h"
#include "panes/PaneMessages.h"

class CWidget;

// The base of every pane: a command target that drives a widget tree of its own (a
// layout resource added to a parent widget). Derived panes set their settings in
// their constructor and fill in the hooks.
//
// Messages: ProcessMessage is the pane's entry, which every sender uses; it asks
// the pane's hook HandleMessage (fCCmdTarget's, overridden by each pane) and then
// places the pane after a window resize (kMsgWindowResized) the hook left alone.
class CVL2Pane : public fCCmdTarget
{
public:
    CVL2Pane() = default;
    // Frees nothing: the root widget belongs to its parent's tree.
    ~CVL2Pane() override = default;

    // The pane's entry for messages: HandleMessage, then, when that answers 0 for
    // kMsgWindowResized, SetPosition with a copy of the previous size and flag 0.
    // HandleMessage's answer in every case.
    error ProcessMessage(MessageID id, void* sender, int64_t arg, int32_t perform);

    // Hooks. Setup runs once the pane's widgets exist; SetPosition keeps the pane's
    // place in a resized window. The base's answer 0 and do nothing.
    error HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform) override;
    virtual error Setup();
    virtual error SetPosition(fCPoint previousSize, int32_t flag);

    // False without a root widget.
    bool IsVisible() const;
    CWidget* GetRootWidget() const { return mRootWidget; }
    fCCmdTarget* GetOwner() const { return mOwner; }
    void SetOwner(fCCmdTarget* owner) { mOwner = owner; }
    int32_t GetResourceID() const { return mResourceID; }
    int32_t GetSlideState() const { return mSlideState; }
    int32_t IsModal() const { return mModal; }

protected:
    // Settings a derived constructor makes: the layout's resource id (-1 none), the
    // slide handle's widget id (-1 none), the root widget's class ('imwg', 'rrwg',
    // 'wdgt', 'cowg'), the two resting positions, modality, transition times
    // (seconds) and the transition's show effect.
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
};
