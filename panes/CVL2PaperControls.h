#pragma once

#include <cstdint>

#include "panes/CPaperEditor.h"
#include "panes/CVL2Pane.h"

class CCanvasInfo;
class CImWidget;
class CVL2PopupMenu;

enum : int32_t
{
    kPaperControlsPaneID = 100500,
    kPaperControlsBarID = 100510,
    kPaperControlsCancelLabelID = 100515,
    kPaperControlsKeepLabelID = 100517,
    kPaperControlsFrameImageID = 4151,
};

// The paper controls: a modal pane over the blurred window that edits the paper of
// one layer (the show's argument; -1 the current layer) on a private copy, with the
// paper grid, the settings and a preview (CPaperEditor). Return or the bar's right
// half applies the copy to the layer and hides; Escape or the left half hides with
// the layer unchanged. Applying performs kMsgPaperSettings with the copy, then marks
// the document changed and tells the owner (kMsgLayerImagesChanged with the layer);
// a failed apply tells nobody, and the window's drawing is never left held.
class CVL2PaperControls : public CVL2Pane
{
public:
    CVL2PaperControls();
    ~CVL2PaperControls() override;

    // The key handler, the working paper, the bar, the panels and their controls:
    // 22 for a missing bar or panel, 24 for the paper, image 4151 or an animator.
    error Setup() override;
    error HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform) override;
    // Reads the layer's paper, makes the canvases and background, sizes the grid to
    // the window and shows the root modal. 2, or the first failure.
    error OnShowing(int32_t reserved, int32_t redraw, int64_t arg) override;
    error OnHiding(int32_t animate, int32_t redraw, int64_t arg) override;

    // Gives the layer the working paper: 0 or the perform's error (nothing sent
    // then).
    error ApplyPaper();
    // Applies (apply 1), then hides.
    error Confirm(int32_t apply);

    // Rows of the grid for a window height: (h - settings - bar - 283) / 108, at least 1.
    static int32_t GridRows(int32_t windowHeight, int32_t settingsHeight, int32_t barHeight);

    static error RootKeyDownProc(void* user, CWidget* widget, CWidget*& out, int32_t key);
    static error BarLButtonDownProc(void* user, CWidget* widget, CWidget*& out, fCPoint& point);

    CPaperEditor& GetEditor() { return mEditor; }
    CCanvasInfo* GetPaper() const { return mPaper; }
    int32_t GetLayerIndex() const { return mLayerIndex; }
    int32_t GetRows() const { return mRows; }

private:
    void ResetBarHighlights();

    CImWidget* mGridPanel = nullptr;
    CImWidget* mBar = nullptr;
    CImWidget* mSettingsPanel = nullptr;
    CCanvasInfo* mPaper = nullptr; // owned
    int32_t mLayerIndex = -1;
    int32_t mRows = 1;
    CPaperEditor mEditor;
};
