#pragma once

#include <cstdint>

#include "Fennik/Core/fCString.h"
#include "panes/CVL2Control.h"

class CImWidget;

// Image resources of the image buttons and the free button's label widget.
enum : int32_t
{
    kFreeButtonNormalImageID = 4121,
    kFreeButtonHoverImageID = 4122,
    kFreeButtonLabelID = 4123,
    kFreeRoundNormalImageID = 4166,
    kFreeRoundHoverImageID = 4167,
};

// The set-up record of an image button drawn from other artwork.
struct sFreeButtonSetup
{
    int32_t normalImageID;
    int32_t hoverImageID;
};

// The cross-fade of the image buttons: the bound image widget holds a list of two
// widget-sized looks (0 normal, 1 hover) and shows their blend, which follows the
// pointer in steps of 0.1 (kMsgPointerEntered when it comes; nothing when it
// leaves). User word 7 keeps the last blend shown × 65000, so a heartbeat redraws
// only a changed blend. A disabled button is drawn at opacity 128 in the normal look.
class CVL2ImageFadeControl : public CVL2Control
{
public:
    using CVL2Control::CVL2Control;

    error ResetState() override;
    error SetHighlight(int32_t on, int32_t redraw, int32_t update) override;
    error ClearHighlight() override;
    error SetEnabled(int32_t enabled, int32_t redraw, int32_t update) override;
    int32_t IsEnabled() override;

    static error OnLButtonDown(void* user, CWidget* widget, CWidget*& out, fCPoint& point);
    static error OnHeartbeat(void* user, CWidget* widget);

protected:
    // Installs the press and, when the animator can be made, the fade.
    void InstallFade();
    CImWidget* ImageWidget() const;
    // Shows the blend at value (rebuilding the effects with rebuild).
    void ShowBlend(float value, int32_t rebuild, int32_t update);
    // Makes the two widget-sized looks from the two images (stretched by three
    // slices along x, or copied) and gives them to the widget, showing the normal one.
    error BuildLooks(int32_t normalID, int32_t hoverID, bool stretch, int32_t redraw);

    float mIdleValue = 0.0f;
    float mHighlightValue = 1.0f;
    float mFadeStepTime = 25.0f;
};

// A frameless button of any width drawn from two images stretched to its size, with
// a label (widget 4123) that widens it when the text needs more room (kind 3). The
// set-up record (sFreeButtonSetup, or null for 4121 and 4122) names its images.
class CVL2FreeButton : public CVL2ImageFadeControl
{
public:
    CVL2FreeButton() : CVL2ImageFadeControl(kControlFreeButton) {}

    error Create(const void* setup) override;
    // 22 when an image resource is missing (the widget keeps its looks), 24 when
    // the list or a look cannot be made.
    error BuildImages(int32_t redraw) override;
    error Refresh(int32_t redraw) override { return BuildImages(redraw); }
    // 6 without a widget, 22 without a label; widens the button to the label's width
    // + 20 when it needs more, never narrower.
    error SetLabel(const fCString& text, int32_t redraw);

    int32_t GetNormalImageID() const { return mNormalImageID; }
    int32_t GetHoverImageID() const { return mHoverImageID; }

private:
    // Widens the button to the label's width + 20 when needed; whether it changed.
    bool FitLabel(CWidget* label);

    int32_t mNormalImageID = kFreeButtonNormalImageID;
    int32_t mHoverImageID = kFreeButtonHoverImageID;
};

// A button whose two images (4166, 4167) are copied into its widget unscaled; no
// label, no set-up record.
class CVL2FreeRound : public CVL2ImageFadeControl
{
public:
    CVL2FreeRound() : CVL2ImageFadeControl(kControlNoKind) {}

    error Create(const void* setup) override;
    error BuildImages(int32_t redraw) override;
};
