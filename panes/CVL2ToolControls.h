#pragma once

#include <cstdint>

#include "Fennik/Core/fCArray.h"
#include "panes/CVL2Pane.h"

class CImage;
class CToolProperty;
class CVL2Control;
struct sToolPropertyValue;

// Resources of the tool settings pane (layout 100800).
enum : int32_t
{
    kToolControlsResourceID = 100800,
    kToolControlsTopPieceID = 100801,
    kToolControlsBottomPieceID = 100802,
    kToolControlsHandleID = 100805,
    // The widget layouts of the controls.
    kToolControlsFreeButtonID = 4120,
    kToolControlsDialID = 4140,
    kToolControlsToggleID = 4160,
    // The smallest pane.
    kToolControlsMinWidth = 82,
    kToolControlsMinHeight = 92,
    // The most columns where the room between the tool box and the picker is short.
    kToolControlsMostColumns = 2,
};

// The tool settings pane: a sliding pane at the window's left edge with one control
// for each property of the current tool (a dial, a toggle, a button or a radial
// selector, by the property's kind), in a column (more columns, side by side, when
// the window is too short for one), sized and painted to fit. It asks the
// controller for the tool's property list and rebuilds the column whenever a tool
// is selected or its settings are reset; a control's change is set on the tool
// (kMsgToolProperty) and announced (kMsgToolSettingsChanged). The same change coming
// back from the controller with the pane as sender is ignored; from anyone else it
// moves every control of that property. The pane stays between the tool box at the
// top and the tool picker's place at the window's bottom (GetRoom). Where even two
// columns do not fit there, it keeps two and reaches over the picker's place (in
// front of the picker), never under the tool box; a window too short for that ends
// the pane at its bottom edge, and the wheel scrolls the controls.
//
// The handle slides the pane between open (x -6) and tucked away (12 pixels
// showing) on a click, and moves it up and down on a vertical drag of more than 4
// pixels. After a window resize the pane's centre keeps its fraction of the height.
class CVL2ToolControls : public CVL2Pane
{
public:
    CVL2ToolControls();
    // Deletes the controls (while their widgets live); the pieces are the pool's.
    ~CVL2ToolControls() override;

    // The background pieces (24 when either is missing; no handle proc then), the
    // handle's proc and the root centred vertically in its parent.
    error Setup() override;
    error HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform) override;
    // 1 with at least one control.
    int32_t HasContent() override;
    // Keeps the pane's centre at the same fraction of the window's height; nothing
    // for a previous height of 0.
    error SetPosition(fCPoint previousSize, int32_t flag) override;

    // Builds the column for the current tool; the background's error. Failures of
    // the clearing and of the property query are shown and the rebuild goes on.
    error RebuildControls();
    // The control's widget for a descriptor, added to the root; null for a kind
    // without a control or when anything fails (what was made is deleted).
    CWidget* CreatePropertyControl(const CToolProperty* property);
    error ClearControls();
    void FitToControls();
    // 22 without the root, its image or a piece; 24 when a navigator cannot be made.
    error BuildBackground();
    // Sets every control of the record's id to its value; null does nothing.
    error UpdateControlValue(const sToolPropertyValue* record);
    static error OnHandleDown(void* user, CWidget* widget, CWidget*& out, fCPoint& point);

    // The tool picker's root height (0 without one): the room the pane leaves free
    // at the window's bottom.
    static int32_t GetToolPickerHeight();

    int32_t GetControlCount() const { return mControls.count; }
    CVL2Control* GetControl(int32_t index) const { return mControls[index]; }

    int32_t GetColumnCount() const { return mColumns; }

    // The rows the pane may take: below the tool box and above the tool picker, in
    // the window root's coordinates; windowBottom (when given) is the window's height.
    static void GetRoom(int32_t& top, int32_t& bottom, int32_t* windowBottom = nullptr);

    // How far the controls are scrolled up, and how far they can be: more than 0 only
    // when the window is too short for the pane's two columns.
    int32_t GetScroll() const { return mScroll; }
    int32_t GetScrollRange() const { return mScrollRange; }
    // Scrolls the controls by dy pixels (positive: the lower controls come up),
    // within the range.
    void ScrollBy(int32_t dy);
    static error OnWheel(void* user, CWidget* widget, CWidget*& out, fCPoint& point, fCPoint amount);

private:
    // The root's top in pixels, with redraw.
    void SetRootTop(int32_t top, int32_t redraw);
    // Places the controls in as many columns as the room's height needs.
    void LayoutColumns();
    // Stacks the controls from the top, starting another column where a control would
    // reach below height (none for 0): the number of columns, and when given each
    // control's column and top and the height of the pane that holds them.
    int32_t StackColumns(int32_t height, fCArray<int32_t>* columnOf, fCArray<int32_t>* tops,
                         int32_t* stackHeight) const;
    // The height of the shortest pane whose controls stack in at most columns.
    int32_t ShortestStack(int32_t columns) const;
    // The root's top at top, moved into the room (its top edge first).
    void KeepInRoom(int32_t top, int32_t redraw);

    int32_t mColumns = 1;
    int32_t mColumnWidth = 0;
    // The pane's height when it ends at the window's bottom edge (0: as tall as its
    // controls), and the scroll of the controls within it.
    int32_t mClipHeight = 0;
    int32_t mScroll = 0;
    int32_t mScrollRange = 0;

    CImage* mTopPiece = nullptr;
    CImage* mBottomPiece = nullptr;
    fCArray<CVL2Control*> mControls; // owned, in the order of the property list
};
