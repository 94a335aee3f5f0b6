#pragma once

#include <cstdint>

#include "Fennik/Core/CPixel.h"
#include "Fennik/Core/fCArray.h"
#include "Fennik/Core/fCPoint.h"
#include "Fennik/Core/fCRect.h"
#include "Fennik/Core/fCString.h"
#include "panes/CVL2Pane.h"

class CImage;
class CVL2Button;
class CVL2Control;
class CVL2TextEdit;
class CWidget;
class fCFolderRef;

// Widget and resource ids of the swatch palette's layout (resource 51000).
enum : int32_t
{
    kSwatchResourceID = 51000,
    kSwatchHandleID = 51008,
    kSwatchListID = 51011,
    kSwatchRowID = 51015,
    kSwatchChipID = 51016,
    kSwatchChipImageID = 51017,
    kSwatchNameID = 51018,
    kSwatchRenameID = 51020,
    kSwatchTrackImageID = 51026,
    kSwatchThumbID = 51027,
    kSwatchThumbImageID = 51028,
    kSwatchGridButtonID = 51031,
    kSwatchListButtonID = 51032,
    kSwatchListIconID = 51035,
    kSwatchListLabelID = 51036,
    kSwatchAddID = 51040,
    kSwatchAddIconID = 51041,
    kSwatchAddLabelID = 51042,
    kSwatchMenuID = 51050,    // text list, and the holder of a button
    kSwatchOptionsID = 51051, // text list
    kSwatchOptionsHolderID = 71917,
    kSwatchOptionsButtonID = 51052,
    kSwatchTopGripID = 71915,
    kSwatchBottomGripID = 71916,
    kSwatchCloseID = 8051,
    kSwatchTrackID = 510125,
    kSwatchFrameImageID = 4151,
    // Ours: the list's view and the palette's own close button.
    kSwatchViewID = 71900,
    kSwatchOwnCloseID = 71902,
};

// The strings of the palette and its menus.
enum : uint32_t
{
    kStrSwatchTypeName = 3000000004,
    kStrSwatchExtension = 3000000005,
    kStrSwatchFolder = 3000000063,
    kStrSwatchDeleteAll = 3000000194,
    kStrSwatchSave = 3000000196,
    kStrSwatchRebuildFailed = 3000000197,
    kStrSwatchLoadFailed = 3000000198,
    kStrSwatchSaveFailed = 3000000199,
    kStrSwatchDefaultName = 3000000374,
    kStrSwatchRenameFailed = 3000000375,
    kStrSwatchRename = 3000000377,
    kStrSwatchLoad = 3000002200,
    kStrSwatchDelete = 3000002201,
    kStrSwatchUseColour = 3000002202,
};

// The palette's arithmetic, apart from the widgets so that it can be checked alone.
namespace SwatchPalette {

// Half away from zero.
int32_t RoundHalfAway(double value);
// The top-left of grid chip k (chips w × h, four to a row).
fCPoint ChipPosition(int32_t k, int32_t w, int32_t h);
// The grid's list height for n chips h high: whole rows of h + 10, 0 for none.
int32_t GridHeight(int32_t n, int32_t h);
// A chip pixel tinted: its alpha, the colour's red, green and blue.
inline uint32_t TintPixel(uint32_t pixel, uint32_t colour)
{
    return (pixel & 0xFF000000u) | (colour & 0x00FFFFFFu);
}
// The handle drag's top-left: x within [0, parent width − width], y within
// [0, parent height − 20].
fCPoint ClampDrag(fCPoint topLeft, fCPoint size, fCPoint parent);
// The grip drag's new height: at least 180, at most the window's height − top.
int32_t ResizeHeight(int32_t height, int32_t change, int32_t top, int32_t windowHeight);
// The top-left that keeps the root's centre at the same fraction of a resized
// window, clamped to [0, W − width] and [0, H − height + 20].
fCPoint KeepPlace(const fCRect& root, fCPoint previous, fCPoint now);
// The docked left edge for a palette from L to R between the tool picker (P), the
// tool box (T) and the colour picker (C).
int32_t DockX(const fCRect& picker, const fCRect& toolbox, const fCRect& colour, int32_t left, int32_t right);

} // namespace SwatchPalette

// The swatch palette: a floating pane over the main window showing the controller's
// colour swatches as a grid of chips (four to a row) or a list of named rows. A
// click makes a swatch the paint colour, Option-click deletes it, the add button
// stores the paint colour as a new swatch (and, in the list, starts its renaming),
// a secondary click opens the swatch menu (rename, delete, use) and the options
// button the options menu (save, load, delete all). It is dragged by its handle,
// sized with its two grips and scrolled with a thumb or a secondary-button drag of
// the list. The controller's list is the truth: every rebuild reconciles the
// entries with it, appending the missing ones or making all again when it became
// shorter. The list view makes rows only for the swatches in (or one row beside)
// its view: the list keeps the whole list's height, and scrolling makes the rows
// that come into view and deletes those that leave it.
class CVL3SwatchFloater : public CVL2Pane
{
public:
    CVL3SwatchFloater();
    // Deletes the controls, the entry buttons and the thumb image; the widgets are
    // the tree's.
    ~CVL3SwatchFloater() override;

    error Setup() override;
    error HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform) override;
    error OnSlideStart(int32_t state, int32_t animate) override;
    error OnShowing(int32_t reserved, int32_t redraw, int64_t arg) override;
    error OnHiding(int32_t, int32_t, int64_t) override { return kNoErr; }
    error OnHideComplete() override { return kNoErr; }
    // Previous size 0 on either axis: nothing (no fraction to keep).
    error SetPosition(fCPoint previousSize, int32_t update) override;
    // Show with the show argument 1 (no rebuild); Hide with the result 1.
    error Open(int32_t animate, int32_t redraw, int64_t arg, fCCmdTarget* newOwner) override;
    error Close(int32_t animate, int32_t redraw, int64_t arg) override;

    error RebuildEntries(int32_t update);
    error SetViewMode(int32_t mode, int32_t update);
    error RemoveAllEntries(int32_t update);
    error StartRename(int32_t index, int32_t update);
    error EndRename(int32_t commit, int32_t update);
    // The entry (null: the one whose id is the index) scrolled into the view.
    error ScrollSwatchIntoView(int32_t index, CVL2Button* entry, int32_t update);
    error SetListHeight(int32_t height, int32_t update);
    error SizeThumb(int32_t update);
    error PlaceThumb(int32_t update);
    error Relayout(int32_t update);
    error LayoutFrame(int32_t update);
    error RefreshGlow(CWidget* widget);
    error ResetChipImage(CWidget* chip, int32_t update);
    error TintChipImage(CWidget* chip, CPixel colour, int32_t update);
    void JumpSlideAnimators(fCPoint point);
    // Mode 0 saves the controller's swatches to a file the user names, another mode
    // loads one (see the .cpp for the steps); failures are reported, not answered.
    error SaveLoadSwatchFile(int32_t mode);

    error OnControlClicked(CVL2Control* control);
    error ShowSwatchMenu(CVL2Control* control);
    error ShowOptionsMenu();
    error OnMenuChoice(int32_t item);
    // A grip's height drag (sender: the grip's control); 0 for other senders, else 2.
    error ResizeDrag(CVL2Control* control);

    static error ListDrag(void* user, CWidget* widget, CWidget*& out, fCPoint& point);
    static error ThumbDrag(void* user, CWidget* widget, CWidget*& out, fCPoint& point);
    static error HandleDrag(void* user, CWidget* widget, CWidget*& out, fCPoint& point);
    static error AddButtonHeartbeat(void* user, CWidget* widget);
    static int32_t RenameFieldMessage(void* user, CWidget* widget, MessageID id, void* a, int64_t b);
    static error RenameFieldKeyDown(void* user, CWidget* widget, CWidget*& out, int32_t key);

    // The user's swatch folder ($XDG_DATA_HOME/Velmora 2/<folder name>), made when
    // missing; only when it is made are the shipped swatch files copied into it.
    static error PrepareSwatchFolder(fCFolderRef& folder);

    int32_t GetViewMode() const { return mViewMode; }
    // The swatches shown: in the list view also those whose rows are not made.
    int32_t GetEntryCount() const { return mViewMode == 1 ? mListCount : mEntries.count; }
    // The entry of swatch i; in the list view null while its row is out of view.
    CVL2Button* GetEntry(int32_t i) const
    {
        if (mViewMode == 1)
            return FindEntry(i);
        return i >= 0 && i < mEntries.count ? mEntries[i] : nullptr;
    }
    CWidget* GetList() const { return mList; }
    CWidget* GetThumb() const { return mThumb; }
    CVL2TextEdit* GetRenameField() const;
    // The palette's own control of a widget id; null when none.
    CVL2Control* FindControl(int32_t id) const;
    int32_t GetTrackLength() const { return mTrackLength; }
    int32_t IsRenaming() const { return mRenaming; }

private:
    int32_t ViewHeight() const;
    CWidget* EntryChip(CVL2Button* entry) const;
    error KeepControl(CVL2Control* control, CWidget* widget, int32_t id);
    CVL2Button* FindEntry(int32_t index) const;
    void SetEntryLabel(CVL2Button* entry, const fCString& name);
    // An entry's list row: its index, name and tinted chip from swatch k (a swatch
    // the controller does not give leaves the row as it is).
    error FillListRow(CVL2Button* entry, int32_t k);
    // Makes the row of swatch k at k row heights down, its button's id k from the
    // start, stacked among the rows in index order, and fills it.
    error MakeListRow(int32_t k);
    // The list view's rows made for the swatches in or beside the view, the others
    // deleted.
    error SyncListRows();
    // Deletes an entry, or puts it aside while a click is handled.
    void DropEntry(CVL2Button* button);
    // Scrolls the list to a top; in the list view the rows follow.
    void MoveList(int32_t y);
    // Deletes the entries a click put aside (see RemoveAllEntries).
    void BuryEntries();

    fCArray<CVL2Control*> mControls;
    fCArray<CVL2Button*> mEntries;
    CWidget* mList = nullptr;
    CWidget* mThumb = nullptr;
    CImage* mThumbImage = nullptr; // owned
    int32_t mTrackLength = 0;
    int32_t mViewMode = -1;
    // The list view: its swatch count, the row height (0 until a row is made) and
    // while a rebuild places the list, no row syncing.
    int32_t mListCount = 0;
    int32_t mRowHeight = 0;
    int32_t mRowsHeld = 0;
    int32_t mRebuildSuppressed = 0;
    int32_t mRenaming = 0;
    // The swatch the open swatch menu is for.
    int32_t mMenuSwatch = -1;
    // While a click is handled its entry's press is still on the stack: entries
    // removed meanwhile are hidden and kept here until the next heartbeat.
    int32_t mInClick = 0;
    fCArray<CVL2Button*> mBuried;
};
