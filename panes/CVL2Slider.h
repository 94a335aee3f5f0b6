#pragma once

#include <cstdint>

#include "panes/CVL2Control.h"

class CImWidget;
class CSubPixImWidget;
class CTxWidget;
class fCImageList;

enum : int32_t
{
    kSliderTrackID = 4111,
    kSliderTrackArtID = 4112,
    kSliderTextID = 4113,
    kSliderKnobImagesID = 4114,
    kSliderKnobWidth = 20,
    kSliderKnobHeight = 8,
};

// A horizontal slider for a value from 0 to 1: a track (widget 4111, drawn from
// image 4112) right of an optional text (4113), and a 20 × 8 knob whose two looks
// (list 4114, shared by every slider through the first resource pool) cross-fade
// under the pointer. The value is knob x / (track width − knob width). A click on
// the track places the knob; a drag moves it at half the pointer's speed, clamped
// to 0..1; kMsgValueChanged reports each step (live) or the end of the drag. A
// track no wider than the knob reads 0 and ignores clicks and drags. The owner reads
// and sets the value with kMsgControlValue; a set value is not clamped. The set-up
// record, when given, is the margin (a long).
class CVL2Slider : public CVL2Control
{
public:
    CVL2Slider() : CVL2Control(kControlNoKind) {}
    ~CVL2Slider() override;

    // 22 without the track or the knob's looks, 24 when the knob cannot be made.
    error Create(const void* setup) override;
    error HandleMessage(MessageID id, void* sender, int64_t arg, int32_t flag) override;
    // Sizes and places the track and draws its artwork; 22 without the artwork, the
    // track or the text.
    virtual error LayoutTrack(int32_t redraw);

    error SetValue(float value, int32_t redraw);
    float GetValue() const;

    void SetLive(int32_t live) { mLive = live; }
    int32_t GetMargin() const { return mMargin; }
    CSubPixImWidget* GetKnob() const { return mKnob; }

    static error OnTrackDown(void* user, CWidget* widget, CWidget*& out, fCPoint& point);
    static error OnKnobDown(void* user, CWidget* widget, CWidget*& out, fCPoint& point);
    static error OnKnobHeartbeat(void* user, CWidget* widget);

private:
    CImWidget* Track() const;
    // Track width − knob width; 0 or less when the track leaves the knob no room.
    int32_t Range() const;
    // Sends kMsgValueChanged while the main window holds back its screen copies.
    void Report(float value);

    int32_t mMargin = 4;
    int32_t mLive = 0;
    CSubPixImWidget* mKnob = nullptr;
};
