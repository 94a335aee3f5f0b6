#pragma once

#include <cstdint>

#include "Fennik/Core/fCString.h"
#include "panes/CVL2Pane.h"

class CRotaterWidget;
class CStaticWidget;

enum : int32_t
{
    kBusyPaneID = 106000,
    kBusyTitleID = 106001,
    kBusyPictureID = 106002, // the turning picture's image
    kBusyPictureInset = 10,  // from the pane's right edge
    kBusyTitleRoom = 30,     // between the title and the picture
};

// The busy pane: a title and a picture that turns a little further at each progress
// update, shown while an operation without a fraction runs (loading a tracing image).
// Like the progress pane it listens on the application's message hub, but for
// reporters of the busy kind (1) only. Not modal. It shares the progress pane's
// frozen window picture and its event-loop passes (PaneSnapshot.h): the passes take
// no user input, so a click or a menu command waits until the operation is over.
class CVL2Busy : public CVL2Pane
{
public:
    CVL2Busy();
    // Leaves the hub; the picture belongs to the pane's tree.
    ~CVL2Busy() override;

    // The keys are taken and ignored; the pane joins the hub; the turning picture
    // (image 106002, scale 0.97, a 1000 ms turn in 360 steps, a soft shadow) is added
    // right in the root. 24 without memory or when it cannot be added, 22 without
    // image 106002, the source image's error as answered.
    error Setup() override;
    // The hub's messages; 0 always.
    error Broadcast(MessageID id, void* sender, int64_t arg) override;
    // The snapshot, the title (arg: pointer to an fCString; string 3000000266 when it
    // is empty), the width (title + 30 + picture) and, when it changed, the background
    // (24 without image 4151).
    error OnShowing(int32_t reserved, int32_t redraw, int64_t arg) override;
    // The snapshot goes.
    error OnHiding(int32_t animate, int32_t redraw, int64_t arg) override;

    CRotaterWidget* GetPicture() const { return mPicture; }
    CStaticWidget* GetSnapshot() const { return mSnapshot; }

private:
    // Turns the picture to the angle track's value; the event-loop passes when it moved.
    void Turn();

    CStaticWidget* mSnapshot = nullptr; // in the window's tree
    CRotaterWidget* mPicture = nullptr; // in the pane's tree
    fCString mTitle;                    // the reporter's title, copied at its start
};
