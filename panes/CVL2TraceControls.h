#pragma once

#include <cstdint>

#include "Fennik/Core/fCArray.h"
#include "Fennik/Core/fCPoint.h"
#include "Fennik/Core/fCRect.h"
#include "panes/CVL2Pane.h"

class CImage;
class CVL2Control;
class CVL2PopupMenu;

// Widget and resource ids of the tracing controls (layout 10000).
enum : int32_t
{
    kTraceControlsResourceID = 10000,
    kTraceBackgroundID = 10001,
    kTraceCloseID = 10002,
    kTracePreviewID = 10010,
    kTracePictureID = 10015,
    kTracePlacementButtonID = 100330,
    kTraceImageButtonID = 100331,
    kTraceDialID = 100335,
    kTraceSideWidgetID = 100336,
    kTraceMoveButtonID = 100340,
    kTraceScaleButtonID = 100341,
    kTraceMenuID = 100320,
    kTracePlacementMenuID = 100321,
};

// The tracing image's placements on the canvas.
enum eTracingPlacement : int32_t
{
    kTracingStretch = 0,
    kTracingFit = 1,
    kTracingFill = 2,
    kTracingFree = 3,
    kTracingTiled = 4,
};

// The tracing controls: a modal pane with a small preview of the canvas frame and
// the tracing image placed in it, the placement menu, a button that loads another
// image, a dial for the canvas's tracing value, and the move and scale buttons that
// choose what a press on the canvas does in the free and tiled placements. Every
// setting lives in the canvas: the pane asks for it and performs changes through the
// document target, and redraws its preview when one of them comes back. Showing it
// closes the other open panes; hiding it, by whatever road, opens them again.
class CVL2TraceControls : public CVL2Pane
{
public:
    // The scale control's range, and its value for scale 1.
    static constexpr float kMinScaleValue = 0.001f;
    static constexpr float kMaxScaleValue = 1.0f;
    static constexpr float kUnitScaleValue = 0.5f;

    CVL2TraceControls();
    ~CVL2TraceControls() override;

    // 22 without the preview or the close button, 24 when a control or the close
    // animator cannot be made.
    error Setup() override;
    error HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform) override;
    // Sizes the panel to the preview, closes the other panes and draws the preview.
    error OnShowing(int32_t reserved, int32_t redraw, int64_t arg) override;
    // Opens the closed panes again.
    error OnHiding(int32_t animate, int32_t redraw, int64_t arg) override;

    // Redraws the preview from the canvas's settings; nothing while hidden.
    error RefreshPreview(int32_t update);
    // Enables the move and scale buttons in the free and tiled placements and
    // highlights the one of the drag mode; mode -1 asks the canvas.
    error UpdateModeButtons(int32_t mode);
    error ChooseImageFile();
    // The drags that a press outside the pane starts in the adjustable placements.
    error MoveDrag();
    error ScaleDrag();
    error ShowPlacementMenu();
    error DoMenuCommand(CVL2PopupMenu* menu, int32_t command);

    // The scale factor of a scale control value: 0.5 .. 4, 1 at 0.5.
    static float ScaleFactor(float value);
    // The scale value after a drag of dx pixels from value, within its range.
    static float ScaleDragValue(float start, int32_t dx);
    // The picture's rectangle in a preview of W x H for an image of w x h in the
    // proportional placements: fit (1) or fill (2), centred.
    static fCRect ProportionalRect(int32_t W, int32_t H, int32_t w, int32_t h, int32_t mode);
    // The tiled placement: every pixel of dst samples the image bilinearly at
    // ((x - origin.x) / f, (y - origin.y) / f), wrapping around its edges.
    static error RenderTiled(CImage* dst, CImage* image, float f, const fCRPoint& origin);
    // The free placement: the image at size f, its top-left at origin, clipped.
    static error RenderFree(CImage* dst, CImage* image, float f, const fCRPoint& origin);
    // Whether the placement uses the scale and offset.
    static bool IsAdjustable(int32_t mode) { return mode == kTracingFree || mode == kTracingTiled; }

    static error OnRootKeyDown(void* user, CWidget* widget, CWidget*& out, int32_t key);
    static error OnRootMessage(void* user, CWidget* widget, MessageID id, void* sender, int64_t arg);
    static error OnPreviewDown(void* user, CWidget* widget, CWidget*& out, fCPoint& point);
    static error OnCloseDown(void* user, CWidget* widget, CWidget*& out, fCPoint& point);
    static error CloseHeartbeat(void* user, CWidget* widget);

    int32_t GetDragMode() const { return mDragMode; }
    void SetDragMode(int32_t mode) { mDragMode = mode; }
    int32_t GetSideWidth() const { return mSideWidth; }
    CVL2Control* FindControl(int32_t id) const;

private:
    // The cursor for the canvas view in the adjustable placements: 36 moving, 38
    // scaling; 0 otherwise.
    int32_t CanvasCursor();
    // Runs the drag loop: each tick while the button is held, step gets the pointer
    // and performs the change; its error ends the loop.
    template <typename Step>
    error RunDrag(Step step);

    fCArray<CVL2Control*> mControls; // owned
    int32_t mSideWidth = 0;
    int32_t mDragMode = 0;
    // Set while OnShowing draws the preview into the still hidden root.
    int32_t mShowing = 0;
};
