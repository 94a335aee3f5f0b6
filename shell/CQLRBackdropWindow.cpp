// The main window root and its window: resizing with the painting kept in place, the
// default window size, the size grip's drag and the window title.
#include <algorithm>

#include "Fennik/App/CAppWindow.h"
#include "Fennik/Files/TableText.h"
#include "painting/canvas/CCanvas.h"
#include "painting/canvas/CProjectInfo.h"
#include "painting/document/DocumentText.h"
#include "panes/CVL2Pane.h"
#include "shell/CQLRBackdrop.h"
#include "shell/ShellMessages.h"

namespace {

constexpr uint32_t kStrProductTitle = 3000000001;
constexpr const char16_t* kFallbackTitle = u"Velmora";

// The window's default size: 90 % of the root up to 1024 wide, at least 640 x 480.
constexpr int32_t kDefaultWidthLimit = 1024;
// Used unscaled when the root is wider than kDefaultWidthLimit.
constexpr int32_t kLargeDefaultWidth = 1024;
constexpr int32_t kLargeDefaultHeight = 768;
constexpr int32_t kMinDefaultWidth = 640;
constexpr int32_t kMinDefaultHeight = 480;

} // namespace

// ---- resizing ----------------------------------------------------------------------------------

bool CQLRBackdrop::ViewCentreOffset(fCPoint& offset) const
{
    CWidget* parent = mCanvasView ? mCanvasView->GetParent() : nullptr;
    if (!parent)
        return false;
    fCPoint position;
    if (QueryDocumentTarget(kMsgViewPosition, const_cast<CQLRBackdrop*>(this), MessageArg(&position)))
        return false;
    // The offset runs from the view's position to the parent's centre, and SetSize solves it back
    // for the new size. In an 800 x 600 parent, position (100, 50) gives (300, 250); after a
    // change to 1000 x 700 the position becomes (200, 100), so the same spot stays in the middle.
    offset = fCPoint(parent->Width() / 2 - position.x, parent->Height() / 2 - position.y);
    return true;
}

error CQLRBackdrop::SetSize(int32_t width, int32_t height, int32_t update)
{
    fCPoint oldSize(Width(), Height());
    fCPoint offset;
    // Measured before anything is resized, since the offset depends on the parent's old size.
    const bool keepCentre = ViewCentreOffset(offset);
    width = width < kMinRootSide + 1 ? kMinRootSide : width;
    height = height < kMinRootSide + 1 ? kMinRootSide : height;
    // The base class and the canvas view are resized with update 0, so that painting waits until
    // the mask, the position and the panes all match the new size.
    if (error err = CBackdrop::SetSize(width, height, 0))
        return err;
    if (mCanvasView)
        mCanvasView->SetSize(width, height, 0);
    // Has to follow the base class's resize, because the mask takes its size from Width() and
    // Height().
    if (error err = RemakeStencilMask())
        return err;
    if (keepCentre) {
        // keepCentre is true only if the view and its parent were found, so neither is tested
        // again.
        CWidget* parent = mCanvasView->GetParent();
        fCPoint position(parent->Width() / 2 - offset.x, parent->Height() / 2 - offset.y);
        SendToDocumentTarget(kMsgViewPosition, this, MessageArg(&position));
    }
    // The stencils draw themselves into the new mask.
    mFrisketManager.HandleMessage(kMsgWindowResized, this, MessageArg(&oldSize), 1);
    for (int32_t i = 0; i < mPaneList.count; ++i) {
        // Each pane gets its own copy of the old size, so a handler that writes through the
        // pointer cannot change what the next pane is told.
        fCPoint previous = oldSize;
        mPaneList[i]->ProcessMessage(kMsgWindowResized, this, MessageArg(&previous), 1);
    }
    // The unlisted panes that show (prompts, the layer's information) are kept
    // inside the window too.
    for (CVL2Pane* pane : mPanes) {
        if (!pane || !pane->IsVisible())
            continue;
        bool listed = false;
        for (CVL2Pane* other : mPaneList)
            listed = listed || other == pane;
        // Listed panes had the message in the loop above; a second one would make them adjust
        // twice.
        if (listed)
            continue;
        fCPoint previous = oldSize;
        pane->ProcessMessage(kMsgWindowResized, this, MessageArg(&previous), 1);
    }
    if (update) {
        Invalidate(0);
        Update();
    }
    return kNoErr;
}

error CQLRBackdrop::RemakeStencilMask()
{
    // Made zeroed; the old mask goes only once the new one exists.
    auto* mask = new CImage8;
    // Each side is held to at least 1, so a root without area still gets a mask.
    if (!mask || mask->Create(std::max(Width(), 1), std::max(Height(), 1)) != kNoErr ||
        !mask->IsAllocated()) {
        delete mask;
        return kErrOutOfMemory;
    }
    // The manager is given the new mask before the old one is deleted, so it does not go on
    // pointing at freed memory.
    mFrisketManager.SetGuideMask(mask);
    delete mStencilMask;
    mStencilMask = mask;
    return kNoErr;
}

// ---- window placement --------------------------------------------------------------------------

error CQLRBackdrop::SetDefaultWindowSize()
{
    CAppWindow* window = GetAppWindow();
    if (!window)
        return kNoErr;
    const fCRPoint keep(-1.0f, -1.0f);
    // The call switches between two states: a window that does not fill the screen is made to fill
    // it, and one that does gets the default size, centred.
    if (!window->GetFillScreen()) {
        fCRPoint size = keep;
        window->SetPlacement(kPlaceFillScreen, size, keep, 1);
        return kNoErr;
    }
    fCRPoint size{float(kLargeDefaultWidth), float(kLargeDefaultHeight)};
    // A 1000 x 700 root gives 900 x 630. A 700 x 500 root would give 630 x 450, which the minimums
    // raise to 640 x 480.
    if (Width() <= kDefaultWidthLimit) {
        size.x = float(std::max(RoundHalfAway(float(Width()) * 0.9f), kMinDefaultWidth));
        size.y = float(std::max(RoundHalfAway(float(Height()) * 0.9f), kMinDefaultHeight));
    }
    window->SetPlacement(kPlaceCentreH | kPlaceCentreV, size, keep, 1);
    return kNoErr;
}

error CQLRBackdrop::DragSizeGrip(void* user, CWidget* grip, CWidget*& out, fCPoint& /*point*/)
{
    // Runs its own loop until the button is released, ticking the application through the input
    // state so that the window keeps working during the drag.
    auto* root = static_cast<CQLRBackdrop*>(user);
    CAppWindow* window = GetAppWindow();
    out = grip;
    if (!root || !window)
        return kNoErr;
    CViewInputState& input = root->mPaneHost.GetInput();
    const fCRect start = window->GetWindowRect();
    const fCPoint startSize(start.right - start.left, start.bottom - start.top);
    const fCPoint startMouse = input.GetMousePosition();
    fCPoint last = startMouse;
    const bool pushed = root->PushModal(grip) == kNoErr;
    while (input.IsButtonDown()) {
        if (input.RunOneTick() != kNoErr)
            break;
        // The tick may have closed the window.
        if (GetAppWindow() != window)
            return kNoErr;
        const fCPoint mouse = input.GetMousePosition();
        if (mouse.x == last.x && mouse.y == last.y)
            continue;
        // The size is worked out from the start of the drag, not from the last step, so being held
        // at kMinGripSide builds up no error. From 800 x 600, a mouse moved by (60, -20) gives 860
        // x 580.
        const int32_t width = std::max(startSize.x + mouse.x - startMouse.x, kMinGripSide);
        const int32_t height = std::max(startSize.y + mouse.y - startMouse.y, kMinGripSide);
        // The corner is read afresh and kept, so only the right and bottom edges follow the mouse.
        const fCRect now = window->GetWindowRect();
        if (width != now.right - now.left || height != now.bottom - now.top) {
            window->SetBounds(fCRect(now.left, now.top, now.left + width, now.top + height), 1);
            last = mouse;
        }
    }
    // Popped only if the push succeeded. The return inside the loop skips this, because the root
    // may have gone together with its window.
    if (pushed)
        root->PopModal();
    return kNoErr;
}

// ---- title -------------------------------------------------------------------------------------

fCString CQLRBackdrop::ComposeWindowTitle() const
{
    // Stays null when no document answers, so the pointer is tested and the query's result is not
    // needed.
    CProjectInfo* project = nullptr;
    QueryDocumentTarget(kMsgProjectInfo, const_cast<CQLRBackdrop*>(this), MessageArg(&project));
    if (project)
        return PaintingName(*project);
    fCString title = TableText(kStrProductTitle);
    // A text that begins with two percent signs is treated like an empty one, and the built-in
    // title is used.
    if (title.IsEmpty() || (title.GetLength() >= 2 && title[0] == u'%' && title[1] == u'%'))
        return fCString(kFallbackTitle);
    return title;
}

error CQLRBackdrop::UpdateWindowTitle()
{
    if (CAppWindow* window = GetAppWindow())
        window->SetWindowTitle(ComposeWindowTitle());
    return kNoErr;
}
