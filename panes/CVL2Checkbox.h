#pragma once

#include <cstdint>

#include "panes/CVL2Control.h"

class CImWidget;
class CTxWidget;
class CVL2FreeButton;

enum : int32_t
{
    kCheckboxTickID = 4101,
    kCheckboxLabelID = 4105,
    kToggleLabelID = 4161,
    kToggleSwitchID = 4162,
    kToggleTextsID = 4163,
};

// A check box (kind 0): the tick (widget 4101, image 1 ticked, 0 not) and its label
// (4105). A click released over the box asks the owner (kMsgCheckboxToggled with
// the state asked for); the owner answers with SetChecked or leaves the state.
class CVL2Checkbox : public CVL2Control
{
public:
    CVL2Checkbox() : CVL2Control(kControlCheckbox) {}

    error Create(const void* setup) override;
    bool IsChecked() const;
    // 22 without a widget or a tick.
    error SetChecked(int32_t checked, int32_t update);
    // The box as wide as the label reaches (at least 10; 10 without a label).
    error FitToLabel(int32_t update);

    static error OnLButtonDown(void* user, CWidget* widget, CWidget*& out, fCPoint& point);

private:
    CImWidget* Tick() const;
};

// An on/off switch with a label (kind 6): an inner image button (widget 4162) whose
// label shows entry 0 or 1 of text list 4163; the value is the entry shown. A click
// flips it and reports the new value (kMsgValueChanged); the owner reads and sets it
// with kMsgControlValue. The set-up record, when given, is the label's string id.
class CVL2ToggleControl : public CVL2Control
{
public:
    CVL2ToggleControl() : CVL2Control(kControlToggle) {}
    ~CVL2ToggleControl() override;

    // 22 without a switch; 24 when the inner button or the texts cannot be had
    // (the toggle then keeps no inner button).
    error Create(const void* setup) override;
    error ResetState() override { return kNoErr; }
    error Refresh(int32_t redraw) override;
    // Only the active flag: the switch's look is left alone.
    error SetEnabled(int32_t enabled, int32_t redraw, int32_t update) override;
    int32_t IsEnabled() override;
    error HandleMessage(MessageID id, void* sender, int64_t arg, int32_t flag) override;

    CVL2FreeButton* GetInnerButton() const { return mInner; }

private:
    CTxWidget* SwitchLabel() const;

    CVL2FreeButton* mInner = nullptr;
};
