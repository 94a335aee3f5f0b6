#pragma once

#include <cstdint>

#include "Fennik/Core/fCArray.h"
#include "Fennik/Core/fCPoint.h"
#include "Fennik/Core/fCString.h"
#include "panes/CVL2Pane.h"

class CVL2Control;
class CVL2PopupMenu;
class CWidget;

// Widget, resource and string ids of the layer information pane (layout 54000).
enum : int32_t
{
    kLayerInfoResourceID = 54000,
    kLayerInfoNameSectionID = 54011,
    kLayerInfoOpacitySectionID = 54012,
    kLayerInfoBlendSectionID = 54013,
    kLayerInfoNameLabelID = 54020,
    kLayerInfoOpacityLabelID = 54021,
    kLayerInfoBlendLabelID = 54022,
    kLayerInfoNameFieldID = 54030,
    kLayerInfoOpacityBarID = 54040,
    kLayerInfoOpacityButtonID = 54041,
    kLayerInfoBarTextID = 54042,
    kLayerInfoBlendBarID = 54050,
    kLayerInfoBlendButtonID = 54051,
    kLayerInfoLayerCommandsID = 9035,
    kLayerInfoGroupCommandsID = 54052,
    kLayerInfoGroupBlendID = 54053,
    kLayerInfoGroupBlendAltID = 54054,
    kLayerInfoBarImageID = 4132,
    kLayerInfoBackgroundID = 4151,
    kLayerInfoRowID = 6010,
    kLayerInfoRowLabelID = 6011,
    kLayerInfoSeparatorID = 6030,
};

// The commands of the pane's rows (string ids, which double as control ids).
enum : uint32_t
{
    kCmdHideGroup = 3000000333,
    kCmdShowGroup = 3000000334,
    kCmdDeleteLayer = 3000000200,
    kCmdMoveLayerUp = 3000000201,
    kCmdMergeDown = 3000000202,
    kCmdFlatten = 3000000203,
    kCmdLayerCommands = 3000000204,
    kCmdPaperControls = 3000000205,
    kCmdNewLayer = 3000000206,
    kCmdClearLayer = 3000000207,
    kCmdOutOfGroup = 3000000397,
    kCmdGroupNewLayer = 3000000398,
    kCmdDeleteGroup = 3000000399,
    kCmdMoveGroupUp = 3000000400,
    kCmdMergeGroup = 3000000401,
    kCmdTransformLayer = 3000000402,
    kStrLayerPlaceholder = 3000000396,
    kStrMenuSeparator = 3000000083,
    kStrPercentSuffix = 3000000021,
    kStrLayerCommandFailed = 3000000070,
    kStrPaperControlsFailed = 3000000074,
    kStrHideGroupRow = 3000002300,
    kStrShowGroupRow = 3000002301,
};

// The small modal pane beside a layer's entry in the layer stack: the layer's (or
// group's) name in a field, its opacity as a bar with a percentage, its blend mode,
// and a column of command rows. The interface root keeps two, one for painted layers
// and one for groups (the group flag), and shows each with the layer index. The
// name is sent once, when it changed: on Return, when the field loses the focus or
// when the pane hides, whichever comes first.
class CVL3LayerInfo : public CVL2Pane
{
public:
    // Presses of the opacity bar that move further than this become a drag.
    static constexpr int32_t kDragThreshold = 4;

    CVL3LayerInfo();
    // Deletes the controls; the widgets are the tree's.
    ~CVL3LayerInfo() override;

    // Set by the interface root before set-up: 1 for the group pane.
    void SetGroupFlag(int32_t group) { mGroup = group; }
    int32_t GetGroupFlag() const { return mGroup; }
    int32_t GetLayerIndex() const { return mLayerIndex; }
    const fCString& GetShownName() const { return mShownName; }

    // The sections, the command rows from the list and the background: 24 without
    // image 4132 or when a control cannot be made, 22 for a row without its label.
    error Setup() override;
    error HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform) override;
    // Loads the layer of index arg: the enable table, the name, opacity and blend.
    error OnShowing(int32_t reserved, int32_t redraw, int64_t arg) override;
    // Commits the name when it changed.
    error OnHiding(int32_t animate, int32_t redraw, int64_t arg) override;
    // The name field takes the focus with its whole text selected.
    error OnShowComplete() override;

    // Right edge at point.x, the opacity section's vertical centre at point.y.
    void PlaceAtPoint(const fCPoint& point, int32_t redraw);

    // The opacity bar's press: a drag of more than 4 pixels sets the opacity at
    // release (2, the click consumed); 0 otherwise.
    error DragOpacity(CVL2Control* control);
    error OnButtonClicked(CVL2Control* control);
    // Sends the field's text as the name when it differs from the shown name (the
    // placeholder becomes the empty name); the shown name then becomes the text.
    void CommitName();
    // The opacity bar's percentage and fill; the blend bar's text.
    void ShowOpacity(int32_t percent, int32_t redraw);
    void ShowBlendName(uint32_t nameID, int32_t redraw);
    // The text typed into the opacity prompt as a percentage: a number above 100 is
    // 100, one not above 0 (or no number) 0.
    static int32_t PromptPercent(const fCString& text);
    // The destination of "Move Group Up" for a group at index whose end marker is at
    // end (-1 none): index + (index - end) + 1, or index.
    static int32_t GroupMoveUpDestination(int32_t index, int32_t end);

    static error RootKeyDown(void* user, CWidget* widget, CWidget*& out, int32_t key);
    static error OnNameKey(void* user, CWidget* widget, CWidget*& out, int32_t key);
    static int32_t OnRootMessage(void* user, CWidget* widget, MessageID id, void* a, int64_t b);

    CVL2Control* FindControl(int32_t id) const;
    int32_t GetControlCount() const { return mControls.count; }
    CVL2Control* GetControl(int32_t index) const
    {
        return index >= 0 && index < mControls.count ? mControls[index] : nullptr;
    }
    // The text of the name field; empty without one.
    fCString GetFieldText() const;
    void SetFieldText(const fCString& text);
    // The text a bar shows (its 54042).
    fCString GetBarText(int32_t barID) const;

private:
    CVL2Control* AddButton(CWidget* widget, float highlight);
    void SetRowEnabled(int32_t id, bool enabled);
    error PopupCommand(CVL2PopupMenu* level, int32_t command);
    error OpenBlendPopup(CWidget* button);
    // The owner (the layer stack) as the sender of the stack's requests.
    fCCmdTarget* StackSender();

    fCArray<CVL2Control*> mControls; // owned
    int32_t mGroup = 0;
    int32_t mLayerIndex = -1;
    fCString mShownName;
};
