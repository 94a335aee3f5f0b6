#pragma once

#include <cstdint>

#include "Fennik/Core/CPixel.h"
#include "panes/CVL2Pane.h"

class CImage;
class CImWidget;

// Resources of the clean-brush pane (layout 900).
enum : int32_t
{
    kCleanBrushResourceID = 900,
    kCleanBrushPictureID = 910,
    kCleanBrushShadeImageID = 911,
    kCleanBrushTintImageID = 912,
    // The interface sound of a cleaning.
    kCleanBrushSound = 4,
};

// The clean-brush button: it rises from the window's bottom edge while the current
// tool's brush gets dirty (kMsgIsCleanable) and the tool does not clean itself after
// each stroke (its automatic cleaning, kMsgAutoClean, off), and sinks below the edge
// otherwise or while the panes are slid away. A click cleans the brush (the tool
// takes the current colour again, kMsgReloadColour) and moves the picture's tint a
// little toward the current colour, like a rag that takes on the paint it wipes off.
//
// The root's layout y is the height of its bottom edge above the window's bottom
// edge: 5 shown, -100 hidden; its heartbeat moves it one pixel a millisecond.
class CCleanBrush : public CVL2Pane
{
public:
    CCleanBrush();
    ~CCleanBrush() override = default;

    // A failed auto-clean query's error; 24 without the animator or either image;
    // 22 without the picture widget; else the first tint's answer.
    error Setup() override;
    error HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform) override;
    // Keeps the state and answers 2: the pane's own heartbeat moves it.
    error OnSlideStart(int32_t state, int32_t animate) override;

    // The picture tinted by colour; a tint shown before moves toward colour by
    // 0x50 / 256 instead, and colour becomes the tint shown. 22 without the picture
    // or an image, 6 for an image without pixels, the multiply's error; the last
    // tint stays on failure.
    error ShowTint(CPixel& colour, int32_t update);
    static error RiseHeartbeat(void* user, CWidget* widget);
    static error OnClick(void* user, CWidget* widget, CWidget*& out, fCPoint& point);

    // The height above the bottom edge the button moves toward: 5 or -100.
    float TargetHeight() const;
    CPixel GetLastTint() const { return mLastTint; }
    int32_t IsAutoCleanOff() const { return mAutoCleanOff; }
    int32_t IsCleanable() const { return mCleanable; }

private:
    // Asks the controller whether the current tool gets dirty and cleans itself.
    void ReadToolState();

    int32_t mAutoCleanOff = 0;
    int32_t mCleanable = 0;
    int32_t mHiddenBySlide = 0;
    CImWidget* mPicture = nullptr;
    CImage* mTintImage = nullptr;
    CImage* mShadeImage = nullptr;
    CPixel mLastTint{0u};
};
