/*
 * Turns the calls a window makes on its root into operations of the CBackdrop that this object is
 * the base of. Size, naming, redraw and cursor calls are passed straight on through Backdrop().
 * Input events go through WithHitWidget, which runs the matching dispatcher and turns the widget
 * it reports into a taken flag beside the error code. MakeBackdropTheDefaultRoot registers the
 * function that creates such a root.
 */
#include "Fennik/Widgets/CBackdropWindowRoot.h"

#include "Fennik/App/CWindowBase.h"
#include "Fennik/Widgets/CBackdrop.h"

CBackdrop& CBackdropWindowRoot::Backdrop()
{
    // The downcast is unchecked and holds only while every object of this class is part of a
    // CBackdrop. It needs the full CBackdrop definition, which the header only declares.
    return static_cast<CBackdrop&>(*this);
}

void CBackdropWindowRoot::GetLayoutSize(float& width, float& height)
{
    // These are the sizes the layout asks for, not the current ones that GetRootWidth and
    // GetRootHeight return; a backdrop read with "fscr" set to 1 gives 10000 by 10000.
    const WidgetLayoutInfo& layout = Backdrop().GetLayoutInfo();
    width = layout.width;
    height = layout.height;
}

const fCString& CBackdropWindowRoot::GetRootName()
{
    return Backdrop().GetName();
}

void CBackdropWindowRoot::InvalidateAll()
{
    CBackdrop& root = Backdrop();
    // The rectangle is in the backdrop's own coordinates, hence the origin at 0, 0.
    root.InvalidateRect(fCRect(0, 0, root.Width(), root.Height()), 1);
}

fCCmdTarget* CBackdropWindowRoot::GetCommandTarget()
{
    return &Backdrop();
}

int32_t CBackdropWindowRoot::GetRootWidth()
{
    return Backdrop().Width();
}

int32_t CBackdropWindowRoot::GetRootHeight()
{
    return Backdrop().Height();
}

error CBackdropWindowRoot::SetRootSize(int32_t width, int32_t height, int32_t update)
{
    return Backdrop().SetSize(width, height, update);
}

void CBackdropWindowRoot::UpdateWindow()
{
    Backdrop().Update();
}

namespace {

// Runs a dispatcher with the hit widget starting null and reports whether a widget
// took the event.
template <typename Dispatch>
error WithHitWidget(int32_t& taken, Dispatch dispatch)
{
    CWidget* hit = nullptr;
    error err = dispatch(hit);
    // Set whether or not the dispatcher failed, so a caller can get an error and a taken event
    // together.
    taken = hit ? 1 : 0;
    return err;
}

} // namespace

error CBackdropWindowRoot::RootKeyDown(int32_t key, int32_t& taken)
{
    return WithHitWidget(taken, [&](CWidget*& hit) { return Backdrop().DispatchKeyDown(hit, key); });
}

error CBackdropWindowRoot::RootKeyUp(int32_t key, int32_t& taken)
{
    return WithHitWidget(taken, [&](CWidget*& hit) { return Backdrop().DispatchKeyUp(hit, key); });
}

error CBackdropWindowRoot::RootTimer(int32_t word, int32_t& taken)
{
    return WithHitWidget(taken, [&](CWidget*& hit) { return Backdrop().DispatchTimer(hit, word); });
}

error CBackdropWindowRoot::RootPointer(eRootPointerEvent event, fCPoint& point, int32_t& taken)
{
    return WithHitWidget(taken, [&](CWidget*& hit) {
        CBackdrop& root = Backdrop();
        switch (event) {
        case eRootPointerEvent::kMouseMove:
            return root.DispatchMouseMove(hit, point);
        case eRootPointerEvent::kLButtonDown:
            return root.DispatchLButtonDown(hit, point);
        case eRootPointerEvent::kLButtonUp:
            return root.DispatchLButtonUp(hit, point);
        case eRootPointerEvent::kMButtonDown:
            return root.DispatchMButtonDown(hit, point);
        case eRootPointerEvent::kMButtonUp:
            return root.DispatchMButtonUp(hit, point);
        case eRootPointerEvent::kRButtonDown:
            return root.DispatchRButtonDown(hit, point);
        case eRootPointerEvent::kRButtonUp:
            return root.DispatchRButtonUp(hit, point);
        }
        // An event outside the listed values reaches no dispatcher: hit stays null, so taken
        // becomes 0. The cast gives this return the same type as the others, which the lambda's
        // deduced return type requires.
        return error(kNoErr);
    });
}

error CBackdropWindowRoot::RootMouseWheel(fCPoint delta, fCPoint& point, int32_t& taken)
{
    return WithHitWidget(taken,
                         [&](CWidget*& hit) { return Backdrop().DispatchMouseWheel(hit, delta, point); });
}

error CBackdropWindowRoot::RootCapturedEvent(fCPoint& point, int64_t data, int32_t phase, int32_t& taken)
{
    return WithHitWidget(
        taken, [&](CWidget*& hit) { return Backdrop().DispatchCapturedEvent(hit, point, data, phase); });
}

fCCmdTarget* CBackdropWindowRoot::GetFocusTarget()
{
    return Backdrop().GetFocusWidget();
}

void CBackdropWindowRoot::HideSoftwareCursor()
{
    Backdrop().HideCursor();
}

void CBackdropWindowRoot::ShowSoftwareCursor()
{
    Backdrop().ShowCursor();
}

int32_t CBackdropWindowRoot::IsSoftwareCursorShowing()
{
    // Reports the system cursor's state when the backdrop has no cursor widget, since
    // IsCursorShowing falls back to it.
    return Backdrop().IsCursorShowing();
}

void CBackdropWindowRoot::UpdateSoftwareCursorPosition()
{
    Backdrop().UpdateCursorPosition();
}

void CBackdropWindowRoot::MakeBackdropTheDefaultRoot()
{
    // Nothing is built here; each call of the maker creates a new backdrop and hands the bare
    // pointer to its caller.
    CWindowBase::SetDefaultRootMaker([]() -> fCWindowRoot* { return new CBackdrop; });
}
