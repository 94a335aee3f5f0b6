#pragma once

#include <cstdint>

#include "panes/CVL2Control.h"

// A push button over a layout widget (kind 1): the look is the layout's; the button
// adds press and click (kMsgControlPressed, kMsgControlClicked), a right click when
// the widget's event mask has the right-button bit (kMsgControlRightPressed,
// kMsgControlRightClicked), and, when the layout's opacity is 254 or less, a hover
// fade of the widget's opacity between that idle opacity and 240, one unit per
// millisecond (kMsgPointerEntered, kMsgPointerLeft). At opacity 255 it has no fade.
// It understands no message.
class CVL2Button : public CVL2Control
{
public:
    CVL2Button() : CVL2Control(kControlButton) {}

    // Installs the button procs the event mask asks for and the fade; 0.
    error Create(const void* setup) override;
    // Without a fade these three do nothing.
    error ResetState() override;
    error SetHighlight(int32_t on, int32_t redraw, int32_t update) override;
    error ClearHighlight() override;
    // Sets the widget's active flag (a disabled widget takes no pointer events);
    // disabling pins the idle look, enabling gives the look back to the pointer.
    error SetEnabled(int32_t enabled, int32_t redraw, int32_t update) override;
    int32_t IsEnabled() override;

    // 0: the pointer no longer starts the fade toward the highlight.
    void SetHoverEnabled(int32_t enabled) { mHoverEnabled = enabled; }
    float GetIdleOpacity() const { return mIdleOpacity; }
    // The opacity the look fades to under the pointer (240 unless set).
    void SetHighlightOpacity(float opacity) { mHighlightOpacity = opacity; }

    static error OnLButtonDown(void* user, CWidget* widget, CWidget*& out, fCPoint& point);
    static error OnRButtonDown(void* user, CWidget* widget, CWidget*& out, fCPoint& point);
    static error OnHeartbeat(void* user, CWidget* widget);

private:
    // Sets the widget's opacity to the animator's rounded value when it differs.
    void ShowFade(int32_t update);

    float mIdleOpacity = 255.0f;
    float mHighlightOpacity = 240.0f;
    float mFadeStepTime = 1.0f;
    int32_t mHoverEnabled = 1;
};

// A new button with that highlight opacity, attached to widget for owner and added to
// controls, which own it; null without a widget or when making, attaching or adding
// fails (nothing is left behind).
CVL2Control* AttachButton(fCArray<CVL2Control*>& controls, CWidget* widget, fCCmdTarget* owner,
                          float highlight);
