#pragma once

#include <cstdint>

#include "Fennik/Core/CBlitLock.h"
#include "Fennik/Core/fCArray.h"
#include "Fennik/Core/fCPoint.h"
#include "Fennik/Core/fCRect.h"
#include "Fennik/Images/CRegion.h"
#include "Fennik/Widgets/CBackdropWindowRoot.h"
#include "Fennik/Widgets/CWidget.h"

constexpr uint32_t kBackdropTypeID = FourCC("bkdp");

// The messages a modal widget receives for a button press that nothing under it
// took; the argument is the address of the press point in its parent's coordinates.
enum : MessageID
{
    kMsgModalLButtonOutside = 0xF0000005,
    kMsgModalMButtonOutside = 0xF0000006,
    kMsgModalRButtonOutside = 0xF0000007,
};

// A pending copy of window pixels: the rectangle (root coordinates) moves by offset.
struct sWindowBlit
{
    fCRect rect;
    fCPoint offset;
};

// The root of a window's widget tree. It takes every event kind, collects the
// invalidated rectangles of its tree in its dirty region, queues window-to-window
// copies, records the focused widget and announces focus changes through the
// application, and keeps a stack of modal widgets: while the stack is not empty,
// its top widget takes the input alone.
class CBackdrop : public CWidget, public fCBlitTarget, public CBackdropWindowRoot
{
public:
    CBackdrop();
    ~CBackdrop() override;

    uint32_t TypeID() const override { return kBackdropTypeID; }
    // Every point of the root is a hit.
    int32_t OpaquePixel(fCPoint&) override { return 1; }

    // Adds the rectangle, clipped to the root, to the dirty region; updates when asked.
    void InvalidateRect(const fCRect& rect, int32_t update) override;
    // Appends a pending copy of window pixels; 0, or 5 when memory runs out.
    error QueueWindowBlit(const fCRect& rect, const fCPoint& offset);
    const CRegion& GetDirtyRegion() const { return mDirtyRegion; }
    const fCArray<sWindowBlit>& GetWindowBlits() const { return mWindowBlits; }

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
    CWidget* GetTopModal() const { return mModalStack.count ? mModalStack[mModalStack.count - 1] : nullptr; }
    // This root's own heartbeat dispatch.
    error PassHeartbeat() { return DispatchHeartbeat(); }

    // ---- blitting to the window ---------------------------------------------------------
    void EnableBlit() { mBlitEnabled = 1; }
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

private:
    error PushModalWith(CWidget* widget, int32_t passHeartbeat);
    template <typename ToTop, typename ToTree>
    error ForwardPointer(fCPoint& point, MessageID untaken, CWidget*& out, ToTop toTop, ToTree toTree);

    CRegion mDirtyRegion;            // root coordinates
    CWidget* mFocusWidget = nullptr; // not owned
    int32_t mBlitEnabled = 0;
    int32_t mBlitSuspend = 0;
    fCArray<CWidget*> mModalStack; // not owned
    fCArray<sWindowBlit> mWindowBlits;
};
