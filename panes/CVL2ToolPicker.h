#pragma once

#include <cstdint>

#include "Fennik/Core/fCArray.h"
#include "panes/CVL2Pane.h"

class CProxyCanvas;
class CTxWidget;
class CVL2Button;
class CVL2Control;

// Widget ids of the tool picker's layout (resource 100700).
enum : int32_t
{
    kToolPickerResourceID = 100700,
    kToolPickerHandleID = 100703,
    kToolPickerFirstIconID = 100731,
    kToolPickerLastIconID = 100742,
    kToolPickerPreviewID = 100770,
    kToolPickerLargerID = 100775,
    kToolPickerSmallerID = 100776,
    kToolPickerReadoutID = 100779,
    // The cursor the preview asks for while the pointer is over it.
    kToolPickerPreviewCursor = 31,
};

// The tool picker: a sliding pane in the window's bottom-left corner with the tool
// icons, a live preview of a sample stroke of the current tool, the size readout in
// percent and two size buttons. A click on an icon selects its tool through the
// controller; the pane follows every tool change, whoever made it (highlight,
// preview, readout). The size buttons repeat while held; a horizontal drag on the
// preview changes the size, a click on it asks for the size in percent (0..500).
//
// Icons and tools: each icon's widget id names its tool (ToolForIcon), so an icon
// whose binding failed shifts nothing. The icons 100734 and 100736-100738 choose the
// paint tube, the airbrush, the glitter gun and the paint roller but, like the tools
// without an icon, take no highlight (HighlightIconFor).
class CVL2ToolPicker : public CVL2Pane
{
public:
    CVL2ToolPicker();
    // Deletes the controls while their widgets live, then the preview canvas.
    ~CVL2ToolPicker() override;

    // Binds the icons, the preview, the readout and the size buttons and makes the
    // preview canvas: 22 for a missing widget, 24 for a control or canvas that
    // cannot be made, a preview binding's or the canvas's error. An icon whose
    // binding fails is left out without error.
    error Setup() override;
    error HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform) override;

    // 22 without the preview canvas or widget; the sample stroke's error.
    error RedrawPreview(int32_t update);
    // Hides the readout and disables the size buttons for a tool without
    // properties; shows and enables them otherwise.
    void UpdateSizeControls();
    // Highlights the icon of the tool (none for a tool without one) and clears the
    // highlight of every other control of the icon array.
    void HighlightTool(int32_t toolID, int32_t update);
    // size -1.0 reads it from the controller (its failure answered). The readout
    // shows the size in percent, rounded, at least 1, and "%".
    error ShowSize(float size, int32_t update);
    error OnIconClicked(CVL2Control* control);
    // 2 (kErrHandled) when the press is taken over, else 0.
    error OnControlPressed(CVL2Control* control);
    // The size buttons' auto-repeat while the button is held: a step at once, after
    // 340 ms the next, then after 240, 220 ... 20 ms, then one every tick.
    error StepSize(int32_t larger, CWidget* button);
    // A horizontal drag on the preview sets the size, 0.04 per 2 pixels; a press
    // that moves 2 pixels or less is a click and shows the size prompt.
    error DragSize();

    // The tool an icon selects (0: none) and the icon a tool highlights (0: none).
    static int32_t ToolForIcon(int32_t iconID);
    static int32_t HighlightIconFor(int32_t toolID);
    // The prompt's answer: an optional minus sign and decimal digits, as a size
    // (percent limited to 0..500, divided by 100); false for any other text.
    static bool ParseSizeText(const fCString& text, float& size);

    CProxyCanvas* GetPreviewCanvas() const { return mPreviewCanvas; }
    CWidget* GetPreviewWidget() const { return mPreviewWidget; }
    CTxWidget* GetReadout() const { return mReadout; }
    const fCArray<CVL2Button*>& GetIconControls() const { return mIconControls; }
    CVL2Button* GetSizeButton(int32_t larger) const { return larger ? mLargerButton : mSmallerButton; }

private:
    error BindButton(CWidget* widget, CVL2Button*& button);
    error PerformSize(float size);
    error ReadSize(float& size);

    fCArray<CVL2Button*> mIconControls;    // owned: the icons, then the size buttons
    fCArray<CVL2Control*> mPreviewControl; // owned: the preview's button
    CProxyCanvas* mPreviewCanvas = nullptr;
    CWidget* mPreviewWidget = nullptr;
    CTxWidget* mReadout = nullptr;
    CVL2Button* mLargerButton = nullptr;
    CVL2Button* mSmallerButton = nullptr;
};
