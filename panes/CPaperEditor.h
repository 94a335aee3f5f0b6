#pragma once

#include <cstdint>

#include "Fennik/Core/CPixel.h"
#include "Fennik/Core/fCArray.h"
#include "Fennik/Core/fCCmdTarget.h"
#include "Fennik/Core/fCPoint.h"
#include "Fennik/Core/fCString.h"
#include "Fennik/Core/fErrors.h"

class CCanvasInfo;
class CImage;
class CImWidget;
class CProxyCanvas;
class CVL2Control;
class CVL2PopupMenu;
class CWidget;
class fCFolderRef;

// Widget ids of the paper grid panel, the paper settings panel and a grid slot.
enum : int32_t
{
    kPaperGridPanelID = 100720,
    kPaperSettingsPanelID = 100750,
    kPaperPreviousID = 100730,
    kPaperNextID = 100731,
    kPaperSaveID = 100732,
    kPaperSlotButtonID = 100746,
    kPaperThumbnailID = 100743,
    kPaperSlotNameID = 100744,
    kPaperPreviewID = 100743,
    kPaperMenuID = 100747,
    kPaperRelief3DialID = 100751, // parameter 3's magnitude
    kPaperGrain1DialID = 100752,  // parameter 1
    kPaperLevelDialID = 100753,   // level / 255
    kPaperSoft5DialID = 100754,   // parameter 5
    kPaperColourID = 100755,
    kPaperColourLabelID = 100756,
    kPaperGrainID = 100757,
    kPaperGrainLabelID = 100758,
    kPaperInvertID = 50000,
    kPaperInvertNormalImageID = 50001,
    kPaperInvertHoverImageID = 50002,
    kPaperInvertStateID = 50003,
    // The slot layout and the widgets whose resource ids other panes hold: loaded
    // under ids of their own and given the ids above.
    kPaperSlotResID = 71800,
    kPaperThumbnailResID = 71801,
    kPaperSlotNameResID = 71802,
    kPaperSlotButtonResID = 71803,
    kPaperPreviewResID = 71804,
    kPaperNextResID = 71805,
    kPaperSaveResID = 71806,
    // A slot's step across, its row's height and the grid's top.
    kPaperSlotStep = 130,
    kPaperRowHeight = 108,
    kPaperGridTop = 18,
    kPaperGridWidth = 390,
    kPaperColumns = 3,
    kPaperThumbnailWidth = 120,
    kPaperThumbnailHeight = 82,
};

// The demonstration stroke's colour on every paper preview.
constexpr uint32_t kPaperDemoColour = 0xFF6060FFu;
// The item of menu 100747 that deletes the paper.
constexpr uint32_t kStrDeletePaper = 3000000248u;

// The paper grid and paper settings that the new-painting dialog and the paper
// controls share: the stored papers (the program's own, then the user's, each with
// the file it came from), a paged grid of slots with thumbnails, the settings
// controls (colour, grain, four dials, the invert toggle) bound to one paper that
// the owner keeps, and a preview stroke on it. The owner pane routes its control
// and popup messages here (HandleMessage) and decides what showing and hiding do.
//
// Deleting works on the file a paper was read from, never on a name inside a
// paper file, and only inside the user's papers folder; the program's own papers
// are never deleted and their folder is never created.
class CPaperEditor
{
public:
    // How the grain swatch shows the grain: red from red, green and blue from blue
    // (the dialog); or grey, the layer's grain standing in when the paper has none
    // (the paper controls).
    enum eGrainLook : int32_t
    {
        kGrainRedBlue,
        kGrainGrey,
    };

    CPaperEditor(fCCmdTarget* owner, eGrainLook look);
    // Deletes the controls (the widgets must still live), the papers and canvases.
    ~CPaperEditor();
    CPaperEditor(const CPaperEditor&) = delete;
    CPaperEditor& operator=(const CPaperEditor&) = delete;

    // The panels (missing ones: 22) and the preview. Settings controls: a missing
    // swatch or dial 22, a failed binding 24; the invert toggle missing or failing
    // 24. Page buttons: each one there is bound; missing ones are skipped.
    error Bind(CWidget* gridPanel, CWidget* settingsPanel);
    error BindSettingsControls();
    error BindPageButtons();
    // The paper edited; borrowed.
    void SetPaper(CCanvasInfo* paper) { mPaper = paper; }
    CCanvasInfo* GetPaper() const { return mPaper; }
    // The layer whose grain stands in for a paper without one (grey look).
    void SetLayerIndex(int32_t layer) { mLayerIndex = layer; }

    // ---- stored papers ----
    // Reads the program's papers, then the user's: unreadable files are skipped; a
    // missing string shows error 24 with string 3000000310. The program's papers take
    // the string table's names (NameShippedPaper). Always 0.
    error LoadPapers();
    // A paper of the program's takes its name in the interface's language, found by
    // its grain image; another paper keeps its own.
    static void NameShippedPaper(CCanvasInfo& paper);
    void FreePapers();
    int32_t GetPaperCount() const { return mPapers.count; }
    CCanvasInfo* GetStoredPaper(int32_t index) const;
    fCString GetStoredPath(int32_t index) const;

    // ---- the grid ----
    // Rows of three slots: missing rows added (resource 71800 at y = 108 r + 18,
    // x0 = (panel width - 390) / 2, step 130), surplus rows removed from the end.
    error BuildSlots(int32_t rows);
    int32_t GetSlotCount() const { return mSlots.count; }
    CWidget* GetSlot(int32_t index) const;
    CVL2Control* GetSlotButton(int32_t index) const;
    // Fills the slots of the page (paper index = page x slots + slot) and sets the
    // page buttons; update updates the owner's root.
    error ShowPage(int32_t update);
    error TurnPage(int32_t forward, int32_t update);
    error UpdatePageButtons(int32_t update);
    int32_t GetPage() const { return mPage; }
    void SetPage(int32_t page) { mPage = page; }
    // The thumbnail and preview canvases, made anew (kind 2, the widgets' sizes).
    error MakeCanvases();
    void DeletePreviewCanvas();

    // ---- choosing, saving, deleting ----
    error ChoosePaper(CVL2Control* control);
    error ShowPaperMenu(CVL2Control* control);
    // Deletes the stored paper's own file when it lies in the user's papers folder:
    // else error 16 with string 3000000076 and the path. Always 0.
    error DeletePaper(int32_t index);
    // Asks for a file in the user's papers folder and writes the paper there, then
    // reads the papers again. 0, or the grid's error.
    error SavePaper();
    // The user's papers folder, made when create is set: 0 or kErrObjectCreation.
    static error GetUserFolder(fCFolderRef& folder, int32_t create);
    // The program's own papers folder (never made): 0 when it exists.
    static error GetShippedFolder(fCFolderRef& folder);
    // The paper's file name: name + extension unless the name already ends with it.
    static fCString PaperFileName(const fCString& name);

    // ---- the settings ----
    error ShowSettings(int32_t update);
    error UpdateGrainSwatch(int32_t update);
    error UpdatePreview(int32_t update);
    error OnDialChanged(CVL2Control* control, float value);
    error ToggleInvert();
    error OnColourPressed(CVL2Control* control);
    error SetColour(const CPixel& colour, int32_t update);
    error SetGrainName(const fCString& name, int32_t update);
    error ShowGrainPicker(CVL2Control* control);

    // The control messages, the popup's choice, the colour and the grain: true when
    // the message was one of the editor's, with its answer in result.
    bool HandleMessage(MessageID id, void* sender, int64_t arg, error& result);
    bool OnPopupChoice(CVL2PopupMenu* menu, int32_t item);

    CVL2Control* FindControl(int32_t id) const;
    CWidget* GetGridPanel() const { return mGridPanel; }
    CWidget* GetSettingsPanel() const { return mSettingsPanel; }
    CImWidget* GetPreviewWidget() const { return mPreview; }
    CProxyCanvas* GetPreviewCanvas() const { return mPreviewCanvas; }
    // The page buttons and preview laid along the grid panel's bottom.
    void LayOutGridFooter();

private:
    struct sStoredPaper;
    void UpdateRoot();
    CWidget* OwnerRoot() const;
    error DrawDemo(CProxyCanvas* canvas, CImWidget* widget);
    error AddRow(int32_t row);
    void RemoveLastSlot();

    fCCmdTarget* mOwner;
    eGrainLook mLook;
    CCanvasInfo* mPaper = nullptr; // borrowed
    int32_t mLayerIndex = -1;
    CWidget* mGridPanel = nullptr;
    CWidget* mSettingsPanel = nullptr;
    CImWidget* mPreview = nullptr;
    fCArray<sStoredPaper*> mPapers;           // owned
    fCArray<CWidget*> mSlots;                 // the grid panel's
    fCArray<CVL2Control*> mSlotButtons;       // owned, one a slot
    fCArray<CVL2Control*> mControls;          // owned
    CProxyCanvas* mPreviewCanvas = nullptr;   // owned
    CProxyCanvas* mThumbnailCanvas = nullptr; // owned
    int32_t mPage = 0;
};
