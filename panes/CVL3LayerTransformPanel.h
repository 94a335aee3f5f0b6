#pragma once

#include <cstdint>

#include "Fennik/Core/fCArray.h"
#include "Fennik/Core/fCPoint.h"
#include "painting/layers/LayerTransform.h"
#include "panes/CVL2Pane.h"

class CVL2Control;
class CVL2PopupMenu;
class CVL3Renderer;
class CTimeStep;
class CWidget;

// Widget, resource and command ids of the layer transform panel (layout 53200).
enum : int32_t
{
    kTransformPanelResourceID = 53200,
    kTransformPanelHandleID = 53210,
    kTransformPanelSeparatorID = 53220,
    kTransformPanelButtonListID = 53230,
    kTransformPanelTextButtonID = 53231,
    kTransformPanelMenuButtonID = 53250,
    kTransformPanelMenuListID = 53252,
    kTransformPanelBackgroundID = 4151,
    kTransformPanelFirstIconID = 51720,
    // The panel's own move, zoom and rotate pictures, dark for its light strip.
    kTransformPanelFirstPictureID = 72300,
    kTransformPanelMoveButtonID = 51726,
    kTransformPanelZoomButtonID = 51727,
    kTransformPanelRotateButtonID = 51728,
};

enum : uint32_t
{
    kCmdTransformUndo = 3000000106,
    kCmdTransformRedo = 3000000107,
    kCmdTransformOK = 3000000010,
    kCmdTransformCancel = 3000000009,
    kCmdTransformZoomIn = 3000000390,
    kCmdTransformZoomOut = 3000000391,
    kCmdTransformActualSize = 3000000392,
    kCmdTransformMirrorH = 3000000393,
    kCmdTransformMirrorV = 3000000394,
};

// The strip of buttons shown while a layer, a group or (layer -1, Edit › Transform
// Painting…) every layer is transformed: the other panes are closed, the move tool
// is aimed at the layer, and presses on the canvas outside the panel go to the
// canvas input so that the move, rotate and zoom tools change the renderer's layer
// transform. Every change is a record of the panel's own history,
// stepped with undo and redo. OK (or Return) and Cancel (Cancel, Escape) end the
// mode and announce which with kMsgLayerTransformEnded: 1 keeps the transform, 0
// puts back the transform of the first record.
class CVL3LayerTransformPanel : public CVL2Pane
{
public:
    static constexpr int32_t kMinTextButtonWidth = 60;
    static constexpr int32_t kToolMove = 4910;
    static constexpr int32_t kToolRotate = 4911;
    static constexpr int32_t kToolZoom = 4912;
    static constexpr float kNoLayer = -2.0f;

    CVL3LayerTransformPanel();
    // Deletes the controls; the widgets are the tree's.
    ~CVL3LayerTransformPanel() override;

    error Setup() override;
    error HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform) override;
    // Starts transform mode for the layer or group of index arg, or -1 for the painting.
    error OnShowing(int32_t reserved, int32_t redraw, int64_t arg) override;
    // Ends transform mode; arg is the ending command (kCmdTransformOK keeps).
    error OnHiding(int32_t animate, int32_t redraw, int64_t arg) override;
    // Moves the panel back inside the window.
    error SetPosition(fCPoint previousSize, int32_t flag) override;

    // Appends the renderer's transform after the current record (the later ones
    // dropped) and makes it current.
    void PushTransform(int32_t redraw);
    // One record back or forward, applied and drawn; nothing at either end.
    error StepHistory(int32_t back);
    // Toggles the renderer's H (first) or V flag, then a record and a redraw.
    error ToggleTransformFlag(int32_t first, int32_t update);
    void UpdateHistoryButtons(int32_t redraw);
    void HighlightToolButton(int32_t toolID, int32_t redraw);
    error OnControlClicked(CVL2Control* control);
    error DoMenuCommand(CVL2PopupMenu* menu, int32_t command);
    // A key while the panel is shown; every key is taken.
    error HandleKey(int32_t key, int32_t commandDown);

    static error OnKeyDown(void* user, CWidget* widget, CWidget*& out, int32_t key);
    static int32_t OnRootMessage(void* user, CWidget* widget, MessageID id, void* a, int64_t b);
    static error GlowHeartbeat(void* user, CWidget* widget);
    static error DragPanel(void* user, CWidget* widget, CWidget*& out, fCPoint& point);
    // A text button's width for a label of that width.
    static int32_t TextButtonWidth(int32_t labelWidth);

    int32_t GetLayer() const { return mLayer; }
    int32_t GetCurrent() const { return mCurrent; }
    int32_t GetPreviousTool() const { return mPreviousTool; }
    const fCArray<sLayerTransform>& GetHistory() const { return mHistory; }
    CVL2Control* FindControl(int32_t id) const;
    int32_t GetControlCount() const { return mControls.count; }

private:
    CVL2Control* BindButton(CWidget* widget, float highlight);
    CVL3Renderer* Renderer() const;
    // Applies a record to the renderer and asks the canvas to draw the layer.
    error ApplyRecord(const sLayerTransform& record);
    error SelectTool(int32_t toolID);
    error SetToolLayer(float value);
    void ResetGlow();
    void LeaveModal();

    fCArray<CVL2Control*> mControls; // owned
    CVL2Control* mMenuButton = nullptr;
    int32_t mPreviousTool = 0;
    int32_t mLayer = -1;
    fCArray<sLayerTransform> mHistory;
    int32_t mCurrent = -1;
    // Set while transform mode holds the modal stack and the modal count.
    int32_t mModalHeld = 0;
};
