#pragma once

#include <cstdint>

#include "Fennik/Core/fCArray.h"
#include "Fennik/Core/fCPoint.h"
#include "Fennik/Core/fCString.h"
#include "panes/CPaperEditor.h"
#include "panes/CVL2Pane.h"

class CCanvasInfo;
class CImWidget;
class CTextList;
class CTxEdWidget;
class CVL2Control;
class CVL2PopupMenu;
class CVL2TextEdit;
class CVL3SizePreset;
class fCFRef;

enum : int32_t
{
    kNewFilePaneID = 2000,
    kNewSizePanelID = 2100,
    kNewStartPanelID = 2200,
    kNewPaperListID = 100720,
    kNewPaperSettingsID = 100750,
    kNewButtonsID = 100510,
    kNewCancelLabelID = 100515,
    kNewCreateLabelID = 100517,
    kNewWidthFieldID = 51501,
    kNewHeightFieldID = 51502,
    kNewResolutionFieldID = 51503,
    kNewWidthLabelID = 2110,
    kNewHeightLabelID = 2111,
    kNewResolutionLabelID = 51504,
    kNewResolutionUnitID = 51505,
    kNewWindowSizeID = 51506,
    kNewImageSizeID = 51507,
    kNewSizeMenuButtonID = 51508,
    kNewSizeMenuArrowID = 51509,
    kNewUnitsButtonID = 51520,
    kNewWidthUnitID = 51521,
    kNewHeightUnitID = 51522,
    kNewUnitsArrowID = 51523,
    kNewStartButtonID = 2205,
    kNewStartNameID = 2206,
    kNewPreviewID = 100743,
    kNewUnitsMenuID = 51500,
    kNewBuiltInSizesID = 51511,
    kNewSizeMenuID = 51512,
    kNewFrameImageID = 4151,
};

// The unit names' string ids (and the units menu's item ids), by unit.
constexpr uint32_t kUnitNameIDs[4] = {3000000023u, 3000000299u, 3000000301u, 3000000300u};

// Limits of a new painting: its sides in pixels and its resolution in pixels per inch.
constexpr int32_t kNewMinPixels = 50;
constexpr int32_t kNewMaxPixels = 32000;
constexpr int32_t kNewMinResolution = 10;
constexpr int32_t kNewMaxResolution = 6000;

// The new-painting dialog: a modal pane over the blurred window in which the user
// sets the new painting's size and resolution in a unit (pixels, inches,
// millimetres, centimetres), picks a standard size, a saved size preset or the size
// of a start image, and creates the painting (the right half of the bar, or Return
// with no field focused) or cancels (the left half, Escape), which puts the
// painting's modified flag back as it was when the dialog opened.
//
// The root's state it keeps (the unit chosen last, the modified flag saved at
// opening, the command-pending flag) is reached through gMenuHost's root flags.
// Showing and hiding are its own (OnShowing and OnHiding answer 2); hidden, its root
// is 1 x 1 so the window-sized picture is released.
class CNewFile : public CVL2Pane
{
public:
    CNewFile();
    // Deletes the controls (while their widgets live), the start image reference,
    // the paper, the size lists and presets. The widgets belong to the window's tree.
    ~CNewFile() override;

    // Procs, the paper, the bar's looks, effects and animators, the panels' frames,
    // then the size and start image sections. 22 for a missing panel, bar or effect;
    // 24 for the paper, the frame image or an animator.
    error Setup() override;
    error HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform) override;
    // Saves the modified flag, reads the current painting's paper, size, resolution
    // and unit into the fields, draws the blurred window, lays out the panels and
    // shows the root on the modal stack with the width field focused. 2, or the
    // first failure (nothing shown).
    error OnShowing(int32_t reserved, int32_t redraw, int64_t arg) override;
    error OnHiding(int32_t animate, int32_t redraw, int64_t arg) override;

    // The painting from the three fields (the sides limited to 50..32000 pixels, the
    // resolution passed as typed): on success the dialog hides; on failure the error
    // is shown with string 3000000311 and the dialog stays. 0, or the controller's error.
    error CreatePainting();
    // Puts the saved modified flag back, then hides: 0 or the controller's error
    // (the dialog stays).
    error Cancel();

    // ---- the size section ----
    error BindSizeControls();
    error BindStartImageControls();
    // Fields and unit labels from the size, unit and resolution.
    error RefreshSizeFields(int32_t update);
    // A width (51501) or height (51502) field's text to pixels, limited, written back.
    error ValidateSizeField(int32_t fieldID, int32_t update);
    error ValidateResolution(int32_t update);
    error ShowStartImage(int32_t update);
    error ChooseStartImage();
    error UseImageSize();
    error LoadSizePresets();
    error ApplyStandardSize(int32_t itemID);
    error ApplySizePreset(int32_t index);
    error SaveSizePreset();
    // The units popup at the units button.
    error ShowUnitsMenu();
    // Sets the unit (0..3), kept by the root for the next opening; the pixels stay.
    error SetUnit(int32_t unit);
    // Makes a start image of the file: its size read from the header, refused over
    // 32000 a side or the image pixel limit. 0 or the error (no start image then).
    error SetStartImage(const fCString& path);

    // ---- the paper section (CNewFilePaper.cpp; the grid and settings are the
    // CPaperEditor the paper controls share) ----
    error BindPaperControls();
    error BindPageButtons();
    error LoadPapers();
    error FreePapers();
    // Two rows of three slots.
    error BuildPaperSlots();
    error ShowPaperPage(int32_t update);
    error TurnPaperPage(int32_t forward, int32_t update);
    error UpdatePageButtons(int32_t update);
    error ChoosePaper(CVL2Control* control);
    error ShowPaperMenu(CVL2Control* control);
    error DeletePaper(int32_t index);
    error SavePaper();
    error ShowPaperSettings(int32_t update);
    error UpdateGrainSwatch(int32_t update);
    error UpdatePreview(int32_t update);
    error OnPaperColourPressed(CVL2Control* control);
    error SetPaperColour(const CPixel* colour, int32_t update);
    // 6 without a paper.
    error SetGrainName(const fCString& name, int32_t update);
    error OnDialChanged(CVL2Control* control, float value);
    CPaperEditor& GetPaperEditor() { return mPaperEditor; }

    error OnButtonClicked(CVL2Control* control);
    error OnPopupChoice(CVL2PopupMenu* menu, int32_t item);

    // ---- widget procs, the dialog as user argument ----
    static error RootKeyDownProc(void* user, CWidget* widget, CWidget*& out, int32_t key);
    static int32_t RootMessageProc(void* user, CWidget* widget, MessageID id, void* a, int64_t b);
    static error ButtonsHeartbeatProc(void* user, CWidget* widget);
    static error SetupConfirmBar(CWidget* bar, int32_t cancelLabel, int32_t confirmLabel,
                                 error (*press)(void*, CWidget*, CWidget*&, fCPoint&), void* user);
    static error ButtonsLButtonDownProc(void* user, CWidget* widget, CWidget*& out, fCPoint& point);
    static error FieldLButtonDownProc(void* user, CWidget* widget, CWidget*& out, fCPoint& point);
    static error FieldKeyDownProc(void* user, CWidget* widget, CWidget*& out, int32_t key);

    // ---- the numbers, pure ----
    // A value as a field shows it: in pixels the whole number (half away from zero),
    // else two decimals, a whole value without any.
    static fCString FormatValue(float value, int32_t unit);
    // The pixels of a value in the unit at the resolution, limited to 50..32000; 0
    // for a value that is not finite.
    static int32_t LimitedPixels(float value, int32_t unit, float resolution);
    // The text a unit label shows: the first form of the unit's name (field 0 only
    // when value is exactly 1, field 1 only when it is not, then field 2) for which
    // fits answers true; empty when none fits.
    template <typename Fits>
    static fCString UnitLabelText(int32_t unit, float value, Fits&& fits);
    static fCString UnitNameForm(int32_t unit, int32_t field);

    // State, for tests and the shell.
    int32_t GetUnit() const { return mUnit; }
    float GetResolution() const { return mResolution; }
    fCRPoint GetSize() const { return mSize; }
    void SetSize(fCRPoint size) { mSize = size; }
    void SetResolution(float resolution) { mResolution = resolution; }
    CVL2TextEdit* GetField(int32_t fieldID) const;
    CTxEdWidget* GetEditWidget(int32_t fieldID) const;
    fCString GetFieldText(int32_t fieldID) const;
    void SetFieldText(int32_t fieldID, const fCString& text);
    const fCArray<CVL3SizePreset*>& GetSizePresets() const { return mSizePresets; }
    const fCFRef* GetStartImageFile() const { return mStartImageFile; }
    fCPoint GetStartImageSize() const { return mStartImageSize; }
    CCanvasInfo* GetPaper() const { return mPaper; }

private:
    void ResetButtonHighlights();
    void LayOutPanels();
    void FreeSizePresets();
    void ClearStartImage();
    error RefreshUnitLabel(int32_t labelID, float value);
    CVL2Control* FindControl(int32_t id) const;
    int32_t FieldOfEditWidget(const CWidget* edit) const;

    CImWidget* mPaperSettingsPanel = nullptr;
    CImWidget* mPaperListPanel = nullptr;
    CImWidget* mButtonsWidget = nullptr;
    CImWidget* mSizePanel = nullptr;
    CImWidget* mStartImagePanel = nullptr;
    fCFRef* mStartImageFile = nullptr; // owned
    fCPoint mStartImageSize{-1, -1};
    CCanvasInfo* mPaper = nullptr;   // owned
    fCArray<CVL2Control*> mControls; // owned
    CVL2TextEdit* mWidthField = nullptr;
    CVL2TextEdit* mHeightField = nullptr;
    CVL2TextEdit* mResolutionField = nullptr;
    int32_t mUnit = 0;
    float mResolution = 72.0f;
    fCRPoint mSize{-1.0f, -1.0f};
    CTextList* mBuiltInSizes = nullptr;    // owned
    CTextList* mSizeMenu = nullptr;        // pooled
    fCArray<CVL3SizePreset*> mSizePresets; // owned
    CPaperEditor mPaperEditor{this, CPaperEditor::kGrainRedBlue};
};

template <typename Fits>
fCString CNewFile::UnitLabelText(int32_t unit, float value, Fits&& fits)
{
    for (int32_t field = 0; field < 3; ++field) {
        if ((field == 0 && value != 1.0f) || (field == 1 && value == 1.0f))
            continue;
        const fCString text = UnitNameForm(unit, field);
        if (!text.IsEmpty() && fits(text))
            return text;
    }
    return fCString();
}
