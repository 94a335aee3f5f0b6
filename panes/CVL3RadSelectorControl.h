#pragma once

#include <cstdint>

#include "Fennik/Widgets/CWidget.h"
#include "panes/CVL2Control.h"

class CToolProperty;
class CVL3RadWidget;

// The radial selector (kind 8): one option of several on a disc cut into a segment
// per option (CVL3RadWidget), built on the dial's layout (4140, CVL2RadialControl.h).
// A press on the disc selects the segment under the pointer and follows it while
// the button is held; the option box (4141) shows the option's icon, steps through
// the options when dragged up or down (0.01 of the range a pixel, after 4 pixels)
// and opens a popup of the options' names when clicked. Every change reports the
// new index as a float with kMsgValueChanged; the owner reads and sets it with
// kMsgControlValue. The segment under the pointer lights up and fades out when
// the pointer leaves.
//
// The set-up record is the tool property's descriptor (CToolProperty): its option
// count (2..999; another count keeps 5 segments), option text list id (the popup's
// entries, 0 for none) and option image list id (the icons).
class CVL3RadSelectorControl : public CVL2Control
{
public:
    CVL3RadSelectorControl();
    ~CVL3RadSelectorControl() override;

    // kErrBadParam without a descriptor; kErrObjectCreation when the disc or its
    // shadow cannot be made; AddChild's error. A missing icon or image list is not
    // an error: the selector shows no icon.
    error Create(const void* setup) override;
    error ResetState() override;
    error SetEnabled(int32_t enabled, int32_t redraw, int32_t update) override;
    int32_t IsEnabled() override;
    // kMsgControlValue get and set (a set value is rounded half away from zero and
    // limited to the segments); kMsgPopupChoice from a popup menu: OnPopupResult.
    // Without a disc: kErrHandled.
    error HandleMessage(MessageID id, void* sender, int64_t arg, int32_t flag) override;

    // The option's icon, when the icon's list has that entry.
    error ShowOption(int32_t index, int32_t update);
    // As the dial's SetLabel.
    error SetLabel(const fCString& text, int32_t update);
    // The item chosen in the popup of list listID: selects the option of that item
    // and reports it; nothing for another list or an item not in it.
    error OnPopupResult(int32_t listID, int32_t itemID);

    CVL3RadWidget* GetDisc() const { return mDisc; }
    int32_t GetLabelID() const { return mLabelID; }
    int32_t GetOptionListID() const { return mOptionListID; }
    // The icon in the option box; null without one.
    CWidget* GetIcon() const;

    static error OnDialDown(void* user, CWidget* widget, CWidget*& out, fCPoint& point);
    static error OnDialHeartbeat(void* user, CWidget* widget);
    static error OnOptionDown(void* user, CWidget* widget, CWidget*& out, fCPoint& point);

    // The highlight colour's RGB; its alpha follows the hover fade.
    static constexpr uint32_t kHighlightRGB = 0x00A9C240u;

private:
    void Report(float value);
    // Selects the segment under a point of the disc when it is another one, shows it
    // and reports it.
    void ChooseAt(const fCPoint& point);

    CVL3RadWidget* mDisc = nullptr;
    int32_t mLabelID = 0;
    int32_t mOptionListID = 0;
};
