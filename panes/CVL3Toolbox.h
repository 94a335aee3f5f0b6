#pragma once

#include <cstdint>

#include "Fennik/Core/fCArray.h"
#include "panes/CVL2Pane.h"

class CVL2Control;
class CVL2PopupMenu;
class CTimeStep;

// Widget and resource ids of the tool box (layout 51700).
enum : int32_t
{
    kToolboxResourceID = 51700,
    kToolboxHandleID = 51701,
    kToolboxLeftCapID = 51710,
    kToolboxRightCapID = 51711,
    kToolboxMiddleID = 51712,
    kToolboxFirstIconID = 51720,
    kToolboxMoveButtonID = 51726,
    kToolboxZoomButtonID = 51727,
    kToolboxRotateButtonID = 51728,
    kToolboxSeparatorID = 51740,
    kToolboxGroupLabelID = 51751,
    kToolboxStencilGroupID = 51770,
    kToolboxTracingGroupID = 51771,
    kToolboxStencilButtonID = 51773,
    kToolboxTracingButtonID = 51774,
    kToolboxTracingMenuID = 51790,
};

// The tool box: a strip hanging from the top edge of the main window with the move,
// zoom and rotate view tools and two group buttons, the stencil picker and the
// tracing image (a load while there is none, else a menu of tracing commands). A
// click on its handle slides it up or down; a sideways drag of the handle moves it
// along the top edge, between the tool picker on the left and the colour picker on
// the right. A group button under the pointer rises by 10 pixels.
class CVL3Toolbox : public CVL2Pane
{
public:
    // How far a group button rises under the pointer, and the tool row's margins.
    static constexpr int32_t kLift = 10;
    static constexpr int32_t kMinGroupWidth = 60;
    static constexpr int32_t kHandleThreshold = 4;
    static constexpr int32_t kDragSlack = 15;

    CVL3Toolbox();
    // Deletes the controls; the widgets are the tree's.
    ~CVL3Toolbox() override;

    // Lays the tool row and the groups out, centres the pane in the window, then
    // BuildBackground's answer.
    error Setup() override;
    // Clicks, popup choices and the tool selection; 0 for anything else.
    error HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform) override;
    // Keeps the pane's centre at the same fraction of the window's width, held
    // between the side panes (the left bound wins). A former width of 0 leaves the
    // pane where it is.
    error SetPosition(fCPoint previousSize, int32_t flag) override;

    // Draws the caps and the tiled middle into the root's image: 22 without one of
    // the images, 24 without a navigator, else the copy's or tile's code.
    error BuildBackground();
    // Highlights the button of the tool (4910, 4912, 4911) and clears the others.
    void HighlightToolButton(int32_t toolID, int32_t redraw);
    error OnControlClicked(CVL2Control* control);
    // The tracing commands' popup at the button's centre; always 0.
    error ShowTracingMenu(CWidget* button);
    // 0 for a cancelled popup, 2 for another menu's, else the command's answer.
    error DoMenuCommand(CVL2PopupMenu* menu, int32_t command);

    // The menu's disabled and checked items for the tracing image and its two flags.
    static void TracingMenuStates(int32_t hasImage, int32_t pickColour, int32_t shown,
                                  fCArray<int32_t>& disabled, fCArray<int32_t>& checked);
    // The x of a pane of width paneWidth whose centre was at centre in a window
    // formerly previousWidth wide, now windowWidth, held between the bounds.
    static int32_t PlaceBetween(int32_t centre, int32_t previousWidth, int32_t windowWidth, int32_t paneWidth,
                                int32_t leftBound, int32_t rightBound);
    // A group's width for a label of that width.
    static int32_t GroupWidth(int32_t labelWidth);

    static error TrackHandlePress(void* user, CWidget* widget, CWidget*& out, fCPoint& point);
    static error GroupButtonHeartbeat(void* user, CWidget* widget);
    // The lift animator a group button carries: at rest, 1 pixel each 10 ms, bias 0.75.
    static CTimeStep* MakeLiftAnimator(float rest);

    int32_t GetControlCount() const { return mControls.count; }
    CVL2Control* GetControl(int32_t index) const
    {
        return index >= 0 && index < mControls.count ? mControls[index] : nullptr;
    }

private:
    // Binds a push button to the widget and lists it; null when it could not be bound.
    CVL2Control* BindButton(CWidget* widget);
    // The drag's bounds: the side panes' widths with the slack outside them.
    void DragBounds(int32_t& left, int32_t& right) const;
    // Both slide positions take the root's left edge.
    void KeepSlideX();

    fCArray<CVL2Control*> mControls; // owned
};
