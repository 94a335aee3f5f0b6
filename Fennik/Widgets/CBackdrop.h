#pragma once

#include <cstdint>

#include "Fennik/Core/CBlitLock.h"
#include "Fennik/Core/CPixel.h"
#include "Fennik/Core/fCArray.h"
#include "Fennik/Core/fCPoint.h"
#include "Fennik/Core/fCRect.h"
#include "Fennik/Images/CRegion.h"
#include "Fennik/Widgets/CBackdropWindowRoot.h"
#include "Fennik/Widgets/CWidget.h"

class CDebugInfoWidget;
class CGradient;

constexpr uint32_t kBackdropTypeID = FourCC("bkdp");

// A pending copy of window pixels: the rectangle (root coordinates) moves by offset.
struct sWindowBlit
{
    fCRect rect;
    fCPoint offset;
};

// One entry of the software cursor table: a widget drawn at the mouse, less its hot spot.
struct sBackdropCursor
{
    CWidget* widget;
    fCPoint hotSpot;
};

// The root of a window's widget tree. It takes every event kind, collects the
// invalidated rectangles of its tree in its dirty region, queues window-to-window
// copies, records the focused widget and announces focus changes through the
// application, and keeps a stack of modal widgets: while the stack is not empty,
// its top widget takes the input alone.
//
// The tree is drawn into the backing image, a window-sized off-screen image, and
// only the changed rectangles go to the window. The backdrop paints the window's
// background (colour, tiled or stretched image, vertical, angled or radial gradient)
// and draws a software cursor over everything.
class CBackdrop : public CWidget, public fCBlitTarget, public CBackdropWindowRoot
{
public:
    // The parse-time record of the backdrop's data: what can only be applied once the
    // whole block is read.
    class CBWidgetDataHolder : public CWidgetDataHolder
    {
    public:
        fCArray<fCString> cursorNames;
        fCArray<fCPoint> cursorHotSpots; // one per name
        fCString defaultCursorName;
        fCString imageName;
        int32_t fillScreen = 0;
        fCString gradientName;
    };

    CBackdrop();
    ~CBackdrop() override;

    uint32_t TypeID() const override { return kBackdropTypeID; }
    // Every point of the root is a hit.
    int32_t OpaquePixel(fCPoint&) override { return 1; }
    // Fills the top-left part of the mask that the backdrop covers with 255.
    error GetAlpha(CImage8* mask) override;
    // The backing-image pixel at a point; 0 outside the backdrop.
    CPixel GetPixel(const fCPoint& point) const;

    // The first call creates the backing image (5 when it cannot) and shows the
    // backdrop; later calls resize it. The dirty region is emptied.
    error SetSize(int32_t width, int32_t height, int32_t update) override;
    using CWidget::SetSize;
    // The image the window shows.
    CImage* GetBackingImage() override { return mBacking; }

    // The window conversions add or subtract the global position of the window's
    // content (nothing without a window).
    void ScreenToLocal(fCPoint& point) const override;
    void ScreenToLocal(fCRect& rect) const override;
    void LocalToScreen(fCPoint& point) const override;
    void LocalToScreen(fCRect& rect) const override;

    // Adds the rectangle, clipped to the root, to the dirty region; updates when asked.
    void InvalidateRect(const fCRect& rect, int32_t update) override;
    // Redraws every dirty rectangle into the backing image with the cursor on top,
    // then has the window (GetRootWindow) move its pixels for the pending copies and
    // show the dirty rectangles (CWindowBase::CopyWindowPixels, BlitToWindow), and
    // empties both. Nothing happens before EnableBlit or while the blit is suspended;
    // without a window nothing is shown.
    void Update() override;
    // Redraws every dirty rectangle into the backing image; presents nothing and
    // keeps the dirty region.
    void RedrawDirty();
    // Draws the tree inside rect into the backing image by the occluding road.
    error DrawInto(const fCRect& rect);
    // Completed redraw and update passes.
    int32_t GetUpdateCount() const { return mUpdateCount; }
    // Appends a pending copy of window pixels; 0, or 5 when memory runs out.
    error AddCopyRequest(const fCRect& rect, const fCPoint& offset);
    const CRegion& GetDirtyRegion() const { return mDirtyRegion; }
    const fCArray<sWindowBlit>& GetCopyRequests() const { return mWindowBlits; }
    // Hooks of derived roots: building the interface, and the window's notice
    // before it deletes its root.
    error SetupInterface() override { return kNoErr; }
    void OnDetach() override {}

    // ---- background ---------------------------------------------------------------------
    // Paints the background inside rect (backdrop coordinates); 5 when the target or
    // the background image cannot be opened.
    error Render(const fCRect& rect, CImage* image, int32_t opacity) override;
    void SetBackgroundColour(const CPixel& colour, int32_t update);
    CPixel GetBackgroundColour() const { return mBackgroundColour; }
    // The backdrop owns both unless they are pooled resource objects.
    void SetBackgroundImage(CImage* image, int32_t stretch);
    void SetGradient(CGradient* gradient) { mGradient = gradient; }
    CGradient* GetGradient() const { return mGradient; }
    // Opacity 0-255 (0 switches the gradient off); angle in turns; radial centre as
    // fractions of the size.
    void SetGradientStyle(int32_t opacity, float angle, int32_t radial, fCRPoint centre);

    // ---- widget data --------------------------------------------------------------------
    error ReadData(fCStream* stream) override;
    error ReadDataChunk(uint32_t tag, fCMemFile* data, CWidgetDataHolder* holder);
    int32_t GetSizeBox() const { return mSizeBox; }
    // A changed flag is stored and the window takes the backdrop's screen rectangle
    // with it (CWindowBase::SetWindowRect), whose result is answered; 0 when the flag
    // is unchanged or there is no window.
    error SetSizeBox(int32_t flag);

    // ---- software cursors ---------------------------------------------------------------
    // Appends a widget to the cursor table, which keeps it (it is marked pooled) for
    // the backdrop's life; 0, or 5.
    error AddCursor(CWidget* widget, const fCPoint& hotSpot);
    // Makes a widget the cursor (null: the system cursor); a widget not from the
    // table is owned from then on.
    void SetCursor(CWidget* widget, const fCPoint& hotSpot);
    // A table entry by index, widget id or widget name; 6 when none matches.
    error SetCursorByIndex(int32_t index);
    error SetCursorByID(int32_t id);
    error SetCursorByName(const fCString& name);
    // Moves the cursor widget to the mouse less its hot spot, with an update.
    void UpdateCursorPosition();
    void HideCursor();
    void ShowCursor();
    int32_t IsCursorShowing() const;
    CWidget* GetCursor() const { return mCursorWidget; }
    const fCArray<sBackdropCursor>& GetCursorTable() const { return mCursors; }

    // ---- rollover: the widget under the mouse -------------------------------------------
    void SetRolloverEnabled(int32_t flag)
    {
        mRolloverEnabled = flag;
        mRolloverWidget = nullptr;
    }
    int32_t IsRolloverEnabled() const { return mRolloverEnabled; }
    CWidget* GetRolloverWidget() const { return mRolloverWidget; }
    // Finds the widget under the mouse (the application's mouse position, asked of the
    // window); nothing unless rollover is enabled.
    void UpdateRollover() override;
    void ClearRollover() override { mRolloverWidget = nullptr; }
    // The rollover widget across the application's windows; a plain root knows none.
    virtual CWidget* GetGlobalRolloverWidget() { return nullptr; }
    // 1 where the framework's right-click emulation (Control with the primary button)
    // must stay off; a plain root never asks that, derived roots decide by the widget
    // under the pointer.
    virtual int32_t DisableRightClickHelper() { return 0; }

    // Records the focused widget; a change sends kMsgFocusLost with the previous one,
    // then, with notify, kMsgFocusGained with the new one.
    void SetFocusChild(CWidget* pathChild, CWidget* focused, int32_t notify) override;
    // The widget that last took the focus through this root, or null.
    CWidget* GetFocusWidget() const { return mFocusWidget; }

    // ---- modal stack: the last entry is the top -----------------------------------------
    // Both append; the heartbeat then reaches only the top widget (PushModal) or the
    // whole tree (PushModalPassHeartbeat). 0, or 5 when the stack cannot grow.
    error PushModal(CWidget* widget);
    error PushModalPassHeartbeat(CWidget* widget);
    // Removes the top entry; nothing when the stack is empty.
    void PopModal();
    // The top entry, a modal widget or a capture.
    CWidget* GetTopModal() const
    {
        return mModalStack.count ? mModalStack[mModalStack.count - 1].widget : nullptr;
    }
    // A pointer capture on the same stack: while it is the top entry, every pointer
    // event goes to the widget's dispatcher (the point in its parent's coordinates)
    // and to nothing else, and a press outside it is not told to it; keys, timers,
    // messages and the heartbeat pass a capture by. 0, or 5 when the stack cannot grow.
    error PushCapture(CWidget* widget);
    // Releases the capture nearest the top (a modal entry pushed above it stays);
    // nothing without one.
    void PopCapture();
    // The widget under the pointer at the last pointer event this root dispatched or
    // the last rollover search, found in the whole tree whatever holds the pointer;
    // null when the pointer was over no widget or nothing has been dispatched.
    CWidget* GetWidgetUnderMouse() const { return mWidgetUnderMouse; }
    // This root's own heartbeat dispatch.
    error PassHeartbeat() { return DispatchHeartbeat(); }

    // ---- inspection: a developer's aid ----------------------------------------------------
    // With Ctrl+Shift held, flashes the widget under the mouse while the button is held;
    // with Alt too, then opens the debugging panel about it on the modal stack. 0 when
    // the keys are not held or the panel is open already, 2 otherwise (the press is
    // taken). The left-button dispatch asks it first while Alt is held too, since
    // Ctrl+Shift with a press belongs to the painting (turning a stencil).
    error InspectWidget();
    // The open debugging panel (a child of the root), or null.
    CDebugInfoWidget* GetInspectPanel() const;

    // ---- blitting to the window ---------------------------------------------------------
    void EnableBlit() override { mBlitEnabled = 1; }
    int32_t IsBlitEnabled() const { return mBlitEnabled; }
    int32_t GetBlitSuspend() override { return mBlitSuspend; }
    void SetBlitSuspend(int32_t suspend) override { mBlitSuspend = suspend; }

    // The dispatchers: as CWidget's while the modal stack is empty, else to its top.
    int32_t DispatchMessage(MessageID id, void* a, int64_t b) override;
    error DispatchKeyDown(CWidget*& out, int32_t key) override;
    error DispatchKeyUp(CWidget*& out, int32_t key) override;
    error DispatchTimer(CWidget*& out, int32_t word) override;
    error DispatchHeartbeat() override;
    error DispatchMouseMove(CWidget*& out, fCPoint& point) override;
    error DispatchLButtonDown(CWidget*& out, fCPoint& point) override;
    error DispatchLButtonUp(CWidget*& out, fCPoint& point) override;
    error DispatchMButtonDown(CWidget*& out, fCPoint& point) override;
    error DispatchMButtonUp(CWidget*& out, fCPoint& point) override;
    error DispatchMouseWheel(CWidget*& out, fCPoint amount, fCPoint& point) override;
    error DispatchRButtonDown(CWidget*& out, fCPoint& point) override;
    error DispatchRButtonUp(CWidget*& out, fCPoint& point) override;
    error DispatchCapturedEvent(CWidget*& out, fCPoint& point, int64_t data, int32_t phase) override;

    // Forgets every record that names gone or a widget of its subtree (the focused
    // widget, modal entries): the widget is leaving this root's tree.
    void ForgetSubtree(const CWidget* gone);
    // Clears the focused-widget record when it names gone.
    void ForgetFocusedWidget(const CWidget* gone)
    {
        if (mFocusWidget == gone)
            mFocusWidget = nullptr;
    }

protected:
    // The preparation pass and the drawing of one rectangle into the backing image.
    error RedrawRect(const fCRect& rect);
    // Drops the dirty region and the copy requests and counts the pass.
    void EndUpdate();

private:
    // The mouse position in backdrop coordinates; false without a window.
    bool GetLocalMousePosition(fCPoint& point) const;
    error PushModalWith(CWidget* widget, int32_t passHeartbeat);
    template <typename ToTop, typename ToTree>
    error ForwardPointer(fCPoint& point, MessageID untaken, CWidget*& out, ToTop toTop, ToTree toTree);

    CRegion mDirtyRegion;            // root coordinates
    CWidget* mFocusWidget = nullptr; // not owned
    int32_t mBlitEnabled = 0;
    int32_t mBlitSuspend = 0;
    struct sModalEntry
    {
        CWidget* widget; // not owned
        int32_t capture; // 1: a pointer capture
    };
    // The top entry that takes keys, timers, messages and the heartbeat: the nearest
    // modal widget below any captures.
    CWidget* TopKeyModal() const;
    // Records the widget under a root point, searched in the whole tree.
    void NoteWidgetUnder(const fCPoint& point);

    fCArray<sModalEntry> mModalStack;
    CWidget* mWidgetUnderMouse = nullptr; // not owned
    fCArray<sWindowBlit> mWindowBlits;
    CImage* mBacking = nullptr; // owned
    int32_t mSizeBox = 1;
    CWidget* mCursorWidget = nullptr; // owned unless pooled (a table entry)
    fCPoint mCursorHotSpot;
    fCArray<sBackdropCursor> mCursors;  // owned widgets
    CImage* mBackgroundImage = nullptr; // owned unless pooled
    int32_t mStretch = 0;
    int32_t mGradientOpacity = 200;
    CGradient* mGradient = nullptr; // owned unless pooled
    CPixel mBackgroundColour{0xFF303050};
    float mGradientAngle = 0.0f;
    int32_t mRadial = 0;
    fCRPoint mRadialCentre{0.5f, 0.5f};
    int32_t mRolloverEnabled = 0;
    CWidget* mRolloverWidget = nullptr; // not owned
    int32_t mUpdateCount = 0;
};

// The pointer captured for a widget for the length of a drag: PushCapture on the
// root, PopCapture on Release or on the way out. Nothing without a root or a widget,
// or when the stack cannot grow (the drag then runs uncaptured).
class CPointerCapture
{
public:
    CPointerCapture(CBackdrop* root, CWidget* widget)
        : mRoot(root && widget && root->PushCapture(widget) == kNoErr ? root : nullptr)
    {
    }
    ~CPointerCapture() { Release(); }
    CPointerCapture(const CPointerCapture&) = delete;
    CPointerCapture& operator=(const CPointerCapture&) = delete;
    void Release()
    {
        if (mRoot)
            mRoot->PopCapture();
        mRoot = nullptr;
    }

private:
    CBackdrop* mRoot;
};
