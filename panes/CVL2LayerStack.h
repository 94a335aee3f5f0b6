#pragma once

#include <cstdint>

#include "Fennik/Core/fCArray.h"
#include "Fennik/Core/fCPoint.h"
#include "Fennik/Core/fCString.h"
#include "panes/CVL2Pane.h"

class CImage;
class CVL2Button;
class CVL2Control;
class CVL2PopupMenu;

// Widget and resource ids of the layer stack and its list.
enum : int32_t
{
    kLayerStackResourceID = 9000,
    kLayerStackHandleID = 53010,
    kLayerStackTopImageID = 53000,
    kLayerStackBottomImageID = 53001,
    kLayerViewportID = 9010,
    kLayerListID = 9011,
    kLayerDropMarkerID = 9012,
    kLayerTrackID = 9040,
    kLayerTrackImageID = 9041,
    kLayerThumbID = 9042,
    kLayerThumbImageID = 9043,
    kLayerMenuHolderID = 9051,
    kLayerMenuButtonID = 9052,
    kLayerMenuListID = 9054,
    kLayerBottomBandID = 9055,
    // Painted layer entries.
    kLayerEntryID = 9015,
    kLayerThumbnailID = 9016,
    kLayerThumbnailFrameID = 9017,
    kLayerNameID = 53090,
    kLayerVisibilityID = 53112,
    kLayerInfoButtonID = 53113,
    kLayerBlendButtonID = 50200,
    kLayerHighlightID = 53120,
    // Group headers and ends.
    kGroupHeaderID = 53040,
    kGroupBarID = 53041,
    kGroupNameID = 53047,
    kGroupIndicatorID = 53050,
    kGroupInfoButtonID = 53058,
    kGroupHeaderImageID = 53044,
    kGroupEndID = 53042,
    kGroupEndBarID = 53043,
    kGroupEndButtonID = 53055,
    kGroupEndImageID = 53045,
    kGroupGhostID = 53100,
    kGroupGhostImageID = 53101,
    // The blend popup's levels: modes, the classic modes, the height combine.
    kBlendMenuListID = 9037,
    kBlendClassicListID = 9038,
    kHeightMenuListID = 9039,
};

// The layer stack's arithmetic, apart from the widgets so it can be checked alone.
namespace LayerStack {

// Half away from zero.
int32_t RoundHalfAway(double value);
// The thumbnail size of a painting: 60 high, as wide as the painting's shape gives
// within 60..400. (-1, -1) for a painting without height.
fCPoint ThumbnailSize(int32_t width, int32_t height);
// The scroll thumb's height for a list taller than its view: at least 20.
int32_t ThumbHeight(int32_t viewHeight, int32_t trackLength, int32_t listHeight);
// The thumb's top for the list's top (0 or negative).
int32_t ThumbTop(int32_t listTop, int32_t trackLength, int32_t thumbHeight, int32_t listHeight,
                 int32_t viewHeight);
// The list's top for the thumb's top in a track of that height.
int32_t ListTopFromThumb(int32_t thumbTop, int32_t trackHeight, int32_t thumbHeight, int32_t viewHeight,
                         int32_t listHeight);
// The destination a group (header h, end marker j) is moved to when dropped at d;
// -1 when the drop asks for no move (inside its span, its own place or just above).
int32_t GroupDestination(int32_t d, int32_t h, int32_t j);

// The auto-scroll of a group drag: one step per 20 ms at most, 4 pixels for the first
// four steps and 2 more at every fifth step, at most 40.
class CAutoScroll
{
public:
    // The step to make now (milliseconds), or 0 when the last was under 20 ms ago.
    int32_t Step(uint64_t nowMs);
    void Reset() { mSteps = 0, mLast = 0, mStarted = false; }

private:
    int32_t mSteps = 0;
    uint64_t mLast = 0;
    bool mStarted = false;
};

} // namespace LayerStack

// The layer stack: the sliding panel along the main window's right edge listing the
// painting's layers and groups, the top of the stack first. Each painted layer shows
// its thumbnail, name, visibility and blend mode; group headers open and close their
// group and can be dragged to another place. The pane only asks the document target
// (the layer manager) and sends it requests; it rebuilds or updates its list on the
// notices that pass on to the interface root.
class CVL2LayerStack : public CVL2Pane
{
public:
    CVL2LayerStack();
    ~CVL2LayerStack() override;

    error Setup() override;
    error HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform) override;
    error OnShowing(int32_t reserved, int32_t redraw, int64_t arg) override;
    error OnHiding(int32_t animate, int32_t redraw, int64_t arg) override;
    error OnHideComplete() override { return kNoErr; }
    error SetPosition(fCPoint previousSize, int32_t redraw) override;

    void SetBottomEdge(int32_t y);
    error Relayout(int32_t update);
    error UpdateScrollThumbSize(int32_t redraw);
    error UpdateScrollThumbPosition(int32_t redraw);
    error ScrollToEntry(int32_t index, int32_t expandGroups, int32_t update);
    error BuildBackground();
    error UpdateGradientArea();

    // The list (CVL2LayerStackList.cpp).
    error RebuildList(int32_t update);
    error ClearEntries();
    error LayoutEntries(int32_t fromIndex, int32_t update);
    CWidget* FindEntry(int32_t index) const;
    error RenderThumbnail(int32_t index, int32_t update);
    error RefreshThumbnailImages(int32_t index, int32_t update);
    error UpdateVisibilityIcons(int32_t index, int32_t update);
    error SetSelection(int32_t index);
    error UpdateBlendIcon(int32_t index, int32_t redraw, CWidget* blendButton);
    error SetEntryName(int32_t index, const fCString& name, int32_t relayout, CWidget* entry);
    error OnSubButtonClicked(CVL2Control* button);
    error OnPopupCommand(CVL2PopupMenu* level, int32_t command);
    error DragGroup(CVL2Control* headerButton, const fCPoint& pressPoint);
    int32_t DropIndexAt(int32_t y, CWidget* ghost, CWidget** hit);
    error UpdateDropMarker(CWidget* marker, CWidget* ghost, CWidget* list, int32_t redraw,
                           const fCPoint& span);

    static error TrackHandlePress(void* user, CWidget* widget, CWidget*& out, fCPoint& point);
    static error DragScrollThumb(void* user, CWidget* widget, CWidget*& out, fCPoint& point);
    static error DragScrollList(void* user, CWidget* widget, CWidget*& out, fCPoint& point);
    static error ShowInfoFromThumbnail(void* user, CWidget* widget, CWidget*& out, fCPoint& point);

    const fCPoint& GetThumbnailSize() const { return mThumbnailSize; }
    CWidget* GetList() const { return mList; }
    CWidget* GetThumb() const { return mThumb; }
    int32_t GetEntryCount() const { return mEntries.count; }

private:
    error OpenPaneMenu();
    error PaneMenuCommand(int32_t command);
    // The list's view (the viewport's height) and the colour picker's top.
    int32_t ViewHeight() const;
    int32_t ColourPickerTop() const;
    void SetRootTop(int32_t top, int32_t redraw);
    error SendPair(MessageID id, int32_t first, int32_t second);
    error KeepButton(fCArray<CVL2Button*>& array, CWidget* widget, int32_t id, CVL2Button** made);

    CImage* mTopImage = nullptr;    // pooled
    CImage* mBottomImage = nullptr; // pooled
    fCArray<CVL2Button*> mEntries;
    fCArray<CVL2Button*> mSubButtons;
    fCArray<CVL2Button*> mPaneButtons;
    CWidget* mList = nullptr;
    CWidget* mThumb = nullptr;
    CImage* mThumbImage = nullptr; // pooled
    int32_t mTrackLength = 0;
    fCPoint mThumbnailSize{-1, -1};
};
