/*
 * Runs the two scroll drags as loops that return only once the button is up, ticking the input
 * state themselves so that the pointer and button keep changing. Both clamp the new position, skip
 * ticks that change nothing and hand the list's top to placeList. The thumb is moved here, but the
 * list itself is left to the callback.
 */
#include "panes/PaneScrollDrags.h"

#include <algorithm>

#include "Fennik/Widgets/CBackdrop.h"
#include "Fennik/Widgets/CWidget.h"
#include "painting/view/CViewInputState.h"
#include "panes/CPaneHost.h"
#include "panes/CVL2LayerStack.h"

namespace PaneScroll {

void DragThumb(CWidget* thumb, const fCPoint& point, int32_t viewHeight, int32_t listHeight, CWidget* root,
               const std::function<void(int32_t)>& placeList)
{
    CBackdrop* backdrop = PaneHost::Backdrop();
    CWidget* track = thumb ? thumb->GetParent() : nullptr;
    if (!backdrop || !track)
        return;
    const int32_t limit = track->Height() - thumb->Height() - 5;
    // Remembered so that PopModal runs only for a push that succeeded.
    const bool pushed = backdrop->PushModal(thumb) == kNoErr;
    CViewInputState& input = PaneHost::Input();
    int32_t lastY = INT32_MIN;
    while (input.IsButtonDown()) {
        input.RunOneTick();
        fCPoint p = input.GetMousePosition();
        track->ScreenToLocal(p);
        if (p.y == lastY)
            continue;
        lastY = p.y;
        // Subtracting the grab point keeps the thumb from jumping: pointer at 60, grabbed at 12,
        // gives 48. The inner max keeps the clamp's bounds in order when the thumb nearly fills
        // the track.
        const int32_t y = std::clamp(p.y - point.y, 5, std::max(limit, 5));
        if (y == thumb->GetRect().top)
            continue;
        thumb->GetLayoutInfo().y = float(y);
        thumb->SetPosition(thumb->GetRect().left, y, 0);
        placeList(LayerStack::ListTopFromThumb(y, track->Height(), thumb->Height(), viewHeight, listHeight));
        if (root)
            root->Invalidate(1);
    }
    if (pushed)
        backdrop->PopModal();
}

void DragList(CWidget* list, int32_t viewHeight, CWidget* root, const std::function<void(int32_t)>& placeList)
{
    CBackdrop* backdrop = PaneHost::Backdrop();
    if (!backdrop || !list || list->Height() <= viewHeight)
        return;
    CViewInputState& input = PaneHost::Input();
    const fCPoint start = input.GetMousePosition();
    const int32_t startTop = list->GetRect().top;
    const int32_t lowest = viewHeight - list->Height();
    const bool pushed = backdrop->PushModal(list) == kNoErr;
    int32_t lastY = start.y;
    while (input.IsSecondaryButtonDown()) {
        input.RunOneTick();
        const fCPoint p = input.GetMousePosition();
        if (p.y == lastY)
            continue;
        lastY = p.y;
        // Measured from the start of the drag, not the last move. With a view of 300 and a list of
        // 800, lowest is -500; a top of -100 dragged down by 150 stops at 0.
        const int32_t top = std::clamp(startTop + (p.y - start.y), lowest, 0);
        if (top == list->GetRect().top)
            continue;
        placeList(top);
        if (root)
            root->Invalidate(1);
    }
    if (pushed)
        backdrop->PopModal();
}

} // namespace PaneScroll
