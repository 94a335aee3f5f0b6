#pragma once

#include <cstdint>

#include "Fennik/Core/CPixel.h"
#include "panes/CVL2Pane.h"

class CTimeStep;
class CWidgetEffectBase;

// Widget ids of the floating colour's layout (resource 100600).
enum : int32_t
{
    kFloatingColourResourceID = 100600,
    kFloatingFirstPatchID = 100622,
    kFloatingLastPatchID = 100626,
    kFloatingBarID = 100630,
    kFloatingCancelLabelID = 100515,
    kFloatingConfirmLabelID = 100517,
};

// The floating colour: a small modal pane of colour patches over the window, from
// which another pane (the owner) samples a colour. The main window root opens it
// under a pressed control (CQLRBackdrop::AddFloatingColour) and hands it the drag:
// dragging more than 10 pixels samples whatever lies under the pointer (a patch's
// pixel, elsewhere the starting colour) and releasing closes the pane; a click
// leaves it open with its confirm bar, whose left half cancels and right half keeps
// the colour. Every sample goes to the owner at once (kMsgColourSample); a cancel
// posts the starting colour back, once, while the window's blits wait.
//
// Hide arguments: 0 after a drag, 1 confirm, 2 cancel.
class CVL2FloatingColour : public CVL2Pane
{
public:
    // Pixels the pointer must move, in x or y, before the opening drag samples.
    static constexpr int32_t kDragThreshold = 10;

    CVL2FloatingColour();
    ~CVL2FloatingColour() override = default;

    // 24 without image 4151 or an animator, 22 without the bar or its two effects,
    // the stretch's error.
    error Setup() override;
    // kMsgColourSample from anyone goes on to the owner and becomes the current colour.
    error HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform) override;
    // The bar's highlight back to 0; the argument's low word is the starting colour.
    error OnShowing(int32_t reserved, int32_t redraw, int64_t arg) override;
    // 2 (cancel) posts the starting colour to the owner; the bar hides.
    error OnHideResult(int64_t arg) override;
    // With the button up the pane stays open and shows its bar.
    error OnShowComplete() override;

    // The opening gesture, while the button that opened the pane is held.
    error TrackColourDrag();
    error ResetBar();

    static error OnKeyDown(void* user, CWidget* widget, CWidget*& out, int32_t key);
    static error OnPatchDown(void* user, CWidget* widget, CWidget*& out, fCPoint& point);
    static error OnBarDown(void* user, CWidget* widget, CWidget*& out, fCPoint& point);
    static error BarHeartbeat(void* user, CWidget* widget);

    int32_t StaysOpen() const { return mStaysOpen; }
    CPixel GetStartingColour() const { return mStartingColour; }
    CPixel GetCurrentColour() const { return mCurrentColour; }
    CWidget* GetBar() const;
    // The bar's left (1) and right (2) highlights; null when missing.
    CWidgetEffectBase* GetBarEffect(int32_t entry) const;

private:
    static bool IsPatch(const CWidget* widget);
    // The colour becomes the current colour (opaque) and goes to the owner as given.
    void Post(CPixel colour);
    // The colour under a window-root point: a patch's window pixel, else the
    // starting colour; false over no widget.
    bool SampleAt(const fCPoint& point, CPixel& colour);

    int32_t mStaysOpen = 0;
    CPixel mStartingColour = CPixel(0u);
    CPixel mCurrentColour = CPixel(0u);
};
