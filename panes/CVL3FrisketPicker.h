#pragma once

#include <cstdint>

#include "Fennik/Core/fCArray.h"
#include "Fennik/Core/fCPoint.h"
#include "Fennik/Core/fCString.h"
#include "panes/CVL2Pane.h"

class CFrisketWidget;
class CImage;
class CImage8;
class CImWidget;
class CTxWidget;
class CVL2Control;
class CVL2PopupMenu;
class fCFRef;
class fCFolderRef;

// Widget, resource and string ids of the stencil picker (layout 52000).
enum : int32_t
{
    kFrisketPickerID = 52000,
    kFrisketPickerHandleID = 52001,
    kFrisketPickerTitleID = 51008,
    kFrisketPickerCloseID = 51050,
    kFrisketPickerOptionsID = 51051,
    kFrisketPickerGripLeftID = 51055,
    kFrisketPickerGripRightID = 51056,
    kFrisketFolderListID = 52041,
    kFrisketFolderButtonID = 52042,
    kFrisketFolderLabelID = 52044,
    kFrisketFolderMarkID = 52045,
    kFrisketFolderTrackID = 52048,
    kFrisketFolderTrackImageID = 52049,
    kFrisketEntryListID = 52051,
    kFrisketEntryID = 52052,
    kFrisketEntryInfoID = 52053,
    kFrisketEntryLabelID = 52055,
    kFrisketEntryThumbID = 52056,
    kFrisketInfoTextID = 52059,
    kFrisketEntryTrackID = 52065,
    kFrisketEntryTrackImageID = 51026,
    kFrisketHelpID = 52068,
    kFrisketPseudoHolderID = 52070,
    kFrisketPaintingEntryID = 52080,
    kFrisketPaintingThumbID = 52082,
    kFrisketVisibilityButtonID = 52083,
    kFrisketMenuButtonID = 52084,
    kFrisketVisibilityLabelID = 52089,
    kFrisketRulerThumbID = 52090,
    kFrisketThumbID = 9042,
    kFrisketThumbImageID = 9043,
    kFrisketBackgroundImageID = 4151,
    kFrisketOptionsMenuID = 50295,
    kFrisketStencilMenuID = 51200,
};

// The pseudo-folders of SelectFolder.
enum : int32_t
{
    kFrisketFolderDefault = -4,
    kFrisketFolderRemembered = -3,
    kFrisketFolderPainting = -2,
    kFrisketFolderRecent = -1,
};

// The picker's arithmetic, apart from the widgets so it can be checked alone.
namespace FrisketPicker {
// A folder label's y for its point size (rounded half away from zero).
int32_t LabelY(float pointSize);
// The pane's top-left after a drag by delta, held inside a parent of that size: x
// in 0 .. parent width - root width, y in 0 .. parent height - 20.
fCPoint DragPosition(const fCPoint& topLeft, const fCPoint& delta, const fCPoint& rootSize,
                     const fCPoint& parentSize);
// The pane's height after a grip moved by dy: at least 200, at most windowHeight - top.
int32_t GripHeight(int32_t height, int32_t dy, int32_t top, int32_t windowHeight);
// Whether a typed folder name can become one folder: not empty, no '/', ':' or NUL,
// not "." or "..".
bool IsFolderName(const fCString& name);
} // namespace FrisketPicker

// The stencil picker: a floating pane of stencil folders. Its left column lists the
// folders (the installed tree, read-only, merged with the same-named tree in the
// user's data folder) under two pseudo-folders, the painting's stencils and the
// recent ones; the right area shows the selected folder's entries as thumbnails.
// Pressing the ruler entry and dragging it out places a ruler under the pointer for
// the stencil manager's drag; a click places one at the default point. The main
// window root reaches the stencil side through gFrisketPickerHost.
//
// Hide and show with value 1 (Open, Close: the root's pass over all panes) keep the
// lists; any other value drops the folder lists, which the next show reads again.
class CVL3FrisketPicker : public CVL2Pane
{
public:
    static constexpr int32_t kMaxRecent = 10;
    static constexpr int32_t kDragSlop = 4;
    static constexpr int32_t kMinThumb = 20;
    static constexpr int32_t kMinHeight = 200;
    // The folder labels' largest and smallest point sizes, and the room they leave
    // at either end of their button.
    static constexpr float kLabelLargest = 18.0f;
    static constexpr float kLabelSmallest = 10.0f;
    static constexpr int32_t kLabelMargin = 8;

    CVL3FrisketPicker();
    ~CVL3FrisketPicker() override;

    error Setup() override;
    error HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform) override;
    error OnShowing(int32_t reserved, int32_t redraw, int64_t arg) override;
    error OnHideResult(int64_t arg) override;
    error OnShowComplete() override { return kNoErr; }
    error Open(int32_t animate, int32_t redraw, int64_t arg, fCCmdTarget* newOwner) override;
    error Close(int32_t animate, int32_t redraw, int64_t arg) override;

    // Appends the full path of every recent file, oldest first; 0.
    error GetFrisketNames(fCArray<fCString>& names) const;

    // ---- folders and entries ----
    error ScanFrisketFolders();
    error BuildFolderButtons(int32_t redraw);
    // Sets the labels of the pseudo-folders, the rulers' folder and the visible
    // shipped folders in one size: 18 points, smaller by steps (to 10) while one of
    // them would come nearer than kLabelMargin to its button's edges. A painter's own
    // folder gets that size or the smaller one its name needs.
    void FitFolderLabels();
    // Whether folder index is the installed tree or one of its own folders.
    bool IsShippedFolder(int32_t index) const;
    // What folder index shows: a shipped category (the installed tree or one of its
    // folders) its name in the interface's language, any other folder its own name.
    fCString GetFolderLabel(int32_t index) const;
    // The size at which a label's text fits its button so.
    static float FittedLabelSize(CTxWidget* label);
    // The label at that size, at the height its size takes (LabelY).
    static void SetLabelSize(CTxWidget* label, float size);
    error SelectFolder(int32_t index, int32_t redraw);
    int32_t FindFolderByName(const fCString& name) const;
    error BuildEntries(int32_t index, int32_t redraw);
    error LoadEntryThumbnail(CWidget* entry, const fCFRef* file);
    // The file's 8-bit picture scaled smoothly to fit a box of boxW x boxH, its shape
    // kept (a new image for the caller), decoded reduced where the codec can.
    static error MakeThumbnail(const fCFRef& file, int32_t boxW, int32_t boxH, CImage8*& out);
    error DrawPaintingThumbnail(CWidget* entry);
    error UpdateVisibilityLabel(CFrisketWidget* stencil, int32_t index, CVL2Control* button, int32_t redraw);
    error RefreshPaintingFriskets(const CFrisketWidget* stencil, int32_t redraw);
    // A press on a file or ruler entry: the drag out or the click.
    error PressFileEntry(CVL2Control* control);
    void AddRecentFrisket(const fCFRef& file);
    error OnControlClicked(CVL2Control* control);
    error DoOptionsCommand(CVL2PopupMenu* menu, int32_t command);
    // Makes the folder in the user's tree; refused (3000000332) for a name that is
    // not one folder.
    error NewFolder(const fCString& name);
    error ToggleFrisketVisibility(int32_t index);

    // ---- scrolling ----
    error LayoutScrollBars(int32_t redraw);
    void ClampLists(int32_t redraw);
    void ScrollFolderIntoView(int32_t index);
    void SizeThumb(CWidget* thumb, CWidget* list, int32_t trackLength);
    void PlaceThumb(CWidget* thumb, CWidget* list, int32_t trackLength);

    // The installed stencil folder S and the user's U (made when missing); 0 or the
    // lookup's error.
    static error GetInstalledFolder(fCFolderRef& folder);
    static error GetUserFolder(fCFolderRef& folder, int32_t create);

    static error DragPane(void* user, CWidget* widget, CWidget*& out, fCPoint& point);
    static error DragThumb(void* user, CWidget* widget, CWidget*& out, fCPoint& point);
    error DragGrip(CVL2Control* grip);

    // ---- what tests read ----
    int32_t GetFolderCount() const { return mFolders.count; }
    const fCFolderRef* GetFolder(int32_t index) const;
    const fCFolderRef* GetUserFolderOf(int32_t index) const;
    int32_t GetFileCount() const { return mFiles.count; }
    const fCFRef* GetFile(int32_t index) const
    {
        return index >= 0 && index < mFiles.count ? mFiles[index] : nullptr;
    }
    int32_t GetRecentCount() const { return mRecent.count; }
    const fCFRef* GetRecent(int32_t index) const
    {
        return index >= 0 && index < mRecent.count ? mRecent[index] : nullptr;
    }
    int32_t GetCurrentFolder() const { return mCurrentFolder; }
    const fCString& GetFolderName() const { return mFolderName; }
    CWidget* GetEntryList() const { return mEntryList; }
    CWidget* GetFolderList() const { return mFolderList; }
    CWidget* GetEntryThumb() const;
    CWidget* GetFolderThumb() const;
    int32_t GetEntryButtonCount() const { return mEntryButtons.count; }
    CVL2Control* GetEntryButton(int32_t index) const
    {
        return index >= 0 && index < mEntryButtons.count ? mEntryButtons[index] : nullptr;
    }
    CVL2Control* GetFolderButton(int32_t index) const
    {
        return index >= 0 && index < mFolderButtons.count ? mFolderButtons[index] : nullptr;
    }
    CVL2Control* GetPseudoButton(int32_t index) const
    {
        return index >= 0 && index < mPseudoButtons.count ? mPseudoButtons[index] : nullptr;
    }
    CVL2Control* GetFixedButton(int32_t id) const;
    int32_t GetPaintingButtonCount() const { return mPaintingButtons.count; }

    // Whether a file reference is the ruler entry.
    static bool IsRulerEntry(const fCFRef* file);

private:
    void DeleteFolders();
    void DeleteFiles();
    void DeleteControls(fCArray<CVL2Control*>& list);
    CVL2Control* BindButton(CWidget* widget, float highlight, fCArray<CVL2Control*>& list);
    // The folder (or pseudo-folder) button of an index.
    CVL2Control* ButtonOfIndex(int32_t index) const;
    void MarkButton(CVL2Control* button, bool selected);
    CFrisketWidget* MakeFrisket(const fCFRef* file, const fCPoint& place);
    int32_t PaintingCount() const;
    CFrisketWidget* PaintingFrisket(int32_t index) const;
    // Appends the image files of a folder (not its sub-folders).
    void AddFolderFiles(const fCFolderRef& folder);
    void Report(error code, uint32_t stringID) const;
    CWidget* Viewport(CWidget* list) const;

    fCArray<CVL2Control*> mFixedButtons;
    fCArray<fCFolderRef*> mFolders;
    fCArray<fCFolderRef*> mUserFolders;
    fCArray<fCFRef*> mFiles;
    fCString mFolderName;
    fCArray<fCFRef*> mRecent;
    fCArray<CVL2Control*> mFolderButtons;
    fCArray<CVL2Control*> mPseudoButtons;
    CWidget* mFolderList = nullptr;
    int32_t mCurrentFolder = -1;
    fCArray<CVL2Control*> mEntryButtons;
    CWidget* mEntryList = nullptr;
    fCArray<CVL2Control*> mPaintingButtons;
    CImWidget* mEntryThumb = nullptr;
    CImage* mThumbImage = nullptr; // the image pool's
    int32_t mEntryTrackLength = 0;
    CImWidget* mFolderThumb = nullptr;
    int32_t mFolderTrackLength = 0;
};
