#pragma once

#include <cstdint>

#include "Fennik/Widgets/CWidget.h"
#include "panes/CVL2Control.h"

class CVL2PieWidget;

// The widgets of the dial's and the selector's layout (4140): the value or option
// box that takes clicks and drags, the label and the value text.
enum : int32_t
{
    kRadialLayoutID = 4140,
    kRadialBoxID = 4141,
    kRadialLabelID = 4143,
    kRadialValueID = 4144,
    // The disc: 50 × 50, centred, this far from the top, behind the other widgets.
    kRadialDiscSize = 50,
    kRadialDiscTop = 14,
    // A label at least this wide gives the control its width; else kRadialNarrowWidth.
    kRadialLabelWidth = 55,
    kRadialNarrowWidth = 54,
};

// The percent sign of the string table, shown after the dial's number.
constexpr uint32_t kPercentSignStringID = 3000000021u;

// The dial for a number (kind 5): a pie (CVL2PieWidget) of 0..1, or -1..1 when
// bipolar, with a label and the value as a percentage. The user turns it by dragging
// around the disc (the value follows the pointer, held at an end while the pointer
// crosses the gap at the top), nudges it by dragging the number (0.01 a pixel once
// the pointer has moved more than 4 pixels up or down), or clicks the number to type
// a whole percentage into the main window's string prompt. kMsgValueChanged reports
// each step of a turn (live, the default) or its end, and every step of a number
// drag; the owner reads and sets the value with kMsgControlValue. The filled arc
// fades from grey to yellow-green under the pointer.
//
// The set-up record is null or a long: the string id of the label text.
class CVL2RadialControl : public CVL2Control
{
public:
    CVL2RadialControl();
    ~CVL2RadialControl() override;

    // The pie, its hover fade and shadow, the box's proc, the label and the width:
    // kErrObjectCreation when the pie or its shadow cannot be made, AddChild's error.
    error Create(const void* setup) override;
    // Nothing to reset: 0.
    error ResetState() override;
    error SetEnabled(int32_t enabled, int32_t redraw, int32_t update) override;
    int32_t IsEnabled() override;
    // kMsgControlValue get and set; kMsgStringEntered, the prompt's answer: a whole
    // number of percent, limited to the range, sets the value and reports it (other
    // text is ignored). Without a pie: kErrHandled.
    error HandleMessage(MessageID id, void* sender, int64_t arg, int32_t flag) override;

    // Range -1..1 (bipolar) or 0..1, where a negative value turns into its size.
    virtual error SetBipolar(int32_t bipolar, int32_t redraw);

    // The label's text, and the control's width by its rule.
    error SetLabel(const fCString& text, int32_t update);
    // round(value × 100) and the percent sign in the value text.
    error ShowValue(float value, int32_t update);

    CVL2PieWidget* GetPie() const { return mPie; }
    int32_t GetLive() const { return mLive; }
    void SetLive(int32_t live) { mLive = live; }
    int32_t GetLabelID() const { return mLabelID; }
    int32_t IsBipolar() const { return mBipolar; }

    static error OnDialDown(void* user, CWidget* widget, CWidget*& out, fCPoint& point);
    static error OnDialHeartbeat(void* user, CWidget* widget);
    static error OnValueDown(void* user, CWidget* widget, CWidget*& out, fCPoint& point);

    // The colours of the arc's hover fade, idle and lit.
    static constexpr uint32_t kIdleFill = 0xFF999999u;
    static constexpr uint32_t kHoverFill = 0xFFA9C200u;

private:
    void Report(float value);
    // The control's width from its label's.
    void SizeToLabel();
    // The limits of a typed or dragged value.
    float Lowest() const { return mBipolar ? -1.0f : 0.0f; }

    CVL2PieWidget* mPie = nullptr;
    int32_t mLive = 1;
    int32_t mLabelID = 0;
    int32_t mBipolar = 0;
};

// What the dial and the selector share: the disc of either made, sized, centred and
// put behind its siblings with a fade animator and the cut-out shadow; the text of
// the string table's percent sign; the number prompt's and popup's point.
namespace RadialControls {
// Adds the disc to the bound widget as the dial's creation does; added tells whether
// it stays in the tree. kErrObjectCreation when the shadow cannot be made (the disc
// stays), AddChild's error (the disc is then deleted).
error AddDisc(CWidget* bound, CWidget* disc, void* user, WidgetPointerProc down, WidgetHeartbeatProc beat,
              bool& added);
// The centre of a widget's rectangle in root coordinates.
fCPoint CentreInRoot(CWidget* widget);
// The label's width rule on the bound widget.
void SizeToLabel(CWidget* bound);
// Makes the bound widget active or not (nothing when it already is so, or without
// one), invalidating it on redraw and updating it on update: 0.
error SetEnabled(CWidget* bound, int32_t enabled, int32_t redraw, int32_t update);
} // namespace RadialControls
