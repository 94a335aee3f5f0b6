#pragma once

#include <cstdint>
#include <memory>

#include "Fennik/Core/fCPoint.h"
#include "panes/CPromptBase.h"

class CVL2RadialControl;

enum : int32_t
{
    kNumericEntryID = 105000,
    kNumericEntryOKID = 105010,
    kNumericEntryCancelID = 105011,
    kNumericEntryDialID = 105020,
    // The label the dial is made with; each request gives its own.
    kNumericEntryDialLabelID = 100753,
    // The pane is never narrower than this.
    kNumericEntryMinWidth = 70,
};

// The modal prompt that asks for one value on a radial dial: a label, the dial, OK
// and Cancel. The asking object shows it with a request (Show's argument, a pointer
// to an sRequest) and gets kMsgNumericValue with a pointer to the value: on OK (even
// an unchanged value), on every change while the dial moves in live mode, and on
// Cancel or Escape the starting value, only when the dial no longer shows it, so
// the owner can put it back.
class CNumericEntry : public CPromptBase
{
public:
    struct sRequest
    {
        int32_t reserved = 0;
        // The label's string id; -1: no label.
        int32_t labelID = -1;
        // Where the pane's root goes; either coordinate -1 keeps its place.
        fCPoint position{-1, -1};
        // The starting value in hundredths.
        int32_t value = 0;
        // 1: report every change while the dial moves.
        int32_t live = 0;
    };

    CNumericEntry();
    ~CNumericEntry() override;

    // The keys, the buttons and the dial over widget 105020: kErrResourceNotFound for
    // a missing button or dial widget, kErrObjectCreation when an animator or the dial
    // cannot be made, the dial's creation error.
    error Setup() override;
    // kMsgValueChanged from the dial in live mode: the dial's value to the owner.
    error HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform) override;
    // With a request: the label, live mode, the place, the width (the dial's, at
    // least 70), the background, the highlights and the value. kErrObjectCreation
    // without the background image, the stretch's error; the pane then stays hidden.
    error OnShowing(int32_t reserved, int32_t redraw, int64_t arg) override;
    error OnShowComplete() override;
    // OK (105010) sends the value; any other answer sends the starting value when the
    // value changed. 0 always.
    error OnHideResult(int64_t arg) override;

    CVL2RadialControl* GetDial() const { return mDial.get(); }
    int32_t GetLive() const { return mLive; }
    int32_t GetStartingValue() const { return mStartingValue; }

    // Return confirms, Escape cancels; the root takes every key.
    static error RootKeyDown(void* user, CWidget* widget, CWidget*& out, int32_t key);

private:
    float DialValue() const;
    void SendValue(float value);

    std::unique_ptr<CVL2RadialControl> mDial;
    int32_t mLive = 0;
    int32_t mStartingValue = 0;
};
