// The main window root's visibility of the interface: hiding and showing it, closing
// and reopening the panes, moving panes out from under the brush while a stroke
// runs, and the two notices that fade out by themselves.
#include <algorithm>

#include "Fennik/Core/CTickDue.h"
#include "Fennik/Core/CTimeStep.h"
#include "panes/CVL2Pane.h"
#include "shell/CQLRBackdrop.h"

namespace {

// The menu bar's root widget (id 7000) is a strip wider than its titles (7001): only
// the titles, with a margin, count as the pane under the brush.
constexpr int32_t kMenuStripID = 7000;
constexpr int32_t kMenuTitlesID = 7001;
constexpr int32_t kMenuTitlesMargin = 10;

CTimeStep* NoticeStep(CWidget* notice)
{
    // dynamic_cast gives null both for a notice without a user object and for one whose object is
    // of another type, so callers need only the one null test.
    return notice ? dynamic_cast<CTimeStep*>(notice->GetUserObject(0)) : nullptr;
}

template <typename T>
bool Contains(const fCArray<T>& list, const T& item)
{
    for (int32_t i = 0; i < list.count; ++i) {
        if (list[i] == item)
            return true;
    }
    return false;
}

} // namespace

// ---- hiding and showing the interface ----------------------------------------------------------

error CQLRBackdrop::HideInterface(int32_t update)
{
    // Closing panes and hiding the interface exclude each other: while ShowPanes has panes waiting
    // in mClosedPanes, neither HideInterface nor ShowInterface changes anything.
    if (mClosedPanes.count > 0 || mInterfaceHidden)
        return kNoErr;
    mInterfaceHidden = 1;
    // Panes already hidden at this moment are not listed, so ShowInterface leaves them hidden.
    for (int32_t i = 0; i < mPaneList.count; ++i) {
        CVL2Pane* pane = mPaneList[i];
        if (!pane->IsVisible())
            continue;
        // A pane that cannot be listed stays on screen: hidden unlisted, it would
        // never come back.
        if (mHiddenPanes.Add(pane) != kNoErr)
            continue;
        pane->GetRootWidget()->SetVisible(0, 0);
    }
    // The notice starts opaque and its step is set running; NoticeHeartbeat then takes it down to
    // 0 and hides it.
    if (mHideNotice) {
        mHideNotice->SetVisible(1, 0);
        mHideNotice->SetOpacity(255, 0);
        RestartNotice(mHideNotice, kHideNoticeTime);
    }
    if (update)
        Update();
    return kNoErr;
}

error CQLRBackdrop::ShowInterface(int32_t update)
{
    if (mClosedPanes.count > 0 || !mInterfaceHidden)
        return kNoErr;
    mInterfaceHidden = 0;
    for (int32_t i = 0; i < mHiddenPanes.count; ++i) {
        CVL2Pane* pane = mHiddenPanes[i];
        if (pane->HasContent() && pane->GetRootWidget())
            pane->GetRootWidget()->SetVisible(1, 0);
    }
    mHiddenPanes.RemoveAll();
    if (mHideNotice) {
        mHideNotice->SetVisible(0, 0);
        // A fade may still be running. With the step stopped at 0, the next heartbeat reads 0 and
        // leaves the notice hidden.
        if (CTimeStep* step = NoticeStep(mHideNotice)) {
            step->mTarget = 0.0f;
            step->mCurrent = 0.0f;
            step->mStartValue = 0.0f;
            step->mRunning = 0;
        }
    }
    if (mSizeGrip) {
        mSizeGrip->SetVisible(1, 0);
        mSizeGrip->BringToFront(0);
    }
    if (update)
        Update();
    return kNoErr;
}

error CQLRBackdrop::ToggleInterface(int32_t update)
{
    return mInterfaceHidden ? ShowInterface(update) : HideInterface(update);
}

// While the interface is hidden, this puts a pane on the list that ShowInterface brings back; the
// pane itself is not touched. A pane already listed is not added again, and nothing is listed
// while the interface shows.
void CQLRBackdrop::RegisterPane(CVL2Pane* pane)
{
    if (!mInterfaceHidden || !pane || Contains(mHiddenPanes, pane))
        return;
    mHiddenPanes.Add(pane);
}

error CQLRBackdrop::ShowPanes(int32_t show, int32_t animate, int32_t update)
{
    // Unlike HideInterface, which only makes root widgets invisible, this closes the panes
    // themselves. Only panes that were visible and whose Close succeeded are listed, so a pane the
    // user had closed earlier is not reopened later.
    if (!show) {
        for (int32_t i = 0; i < mPaneList.count; ++i) {
            CVL2Pane* pane = mPaneList[i];
            if (pane->IsVisible() && pane->Close(animate, 0, 0) == kNoErr)
                mClosedPanes.Add(pane);
        }
        if (mSizeGrip)
            mSizeGrip->SetVisible(0, 0);
        if (update)
            Update();
        return kNoErr;
    }
    for (int32_t i = 0; i < mClosedPanes.count; ++i)
        mClosedPanes[i]->Open(animate, 0, 0, nullptr);
    mClosedPanes.RemoveAll();
    if (update)
        Update();
    if (mSizeGrip) {
        mSizeGrip->SetVisible(1, 0);
        mSizeGrip->BringToFront(0);
    }
    return kNoErr;
}

// ---- panes out of the brush's way --------------------------------------------------------------

error CQLRBackdrop::RecalcPaneRects()
{
    if (!mCanvasView)
        return kNoErr;
    // The list stays parallel to mRootWidgets: a null root still adds a rectangle, because
    // HidePanesUnderPoint passes the index it finds here straight to HidePaneWidget, which looks
    // it up in mRootWidgets.
    mPaneRects.RemoveAll();
    const fCRect& view = mCanvasView->GetRect();
    for (int32_t i = 0; i < mRootWidgets.count; ++i) {
        CWidget* root = mRootWidgets[i];
        fCRect rect;
        if (root) {
            rect = root->GetRect();
            CWidget* titles = root->GetID() == kMenuStripID ? root->FindWidgetByID(kMenuTitlesID) : nullptr;
            if (titles && titles != root) {
                // The titles' rectangle is relative to the strip, so it is moved by the strip's
                // corner before the margin is added. With the strip at (0, 20), titles of 5, 0,
                // 205, 18 become 5, 20, 205, 38 and then -5, 10, 215, 48.
                rect = titles->GetRect();
                rect += fCPoint(root->GetRect().left, root->GetRect().top);
                rect.left -= kMenuTitlesMargin;
                rect.top -= kMenuTitlesMargin;
                rect.right += kMenuTitlesMargin;
                rect.bottom += kMenuTitlesMargin;
            }
            // Clipping can turn a rectangle inside out, which is harmless: with a view from 0 to
            // 800, a pane from 810 to 900 gets left 810 and right 800, and no point passes the
            // test in HidePanesUnderPoint.
            rect.left = std::max(rect.left, view.left);
            rect.top = std::max(rect.top, view.top);
            rect.right = std::min(rect.right, view.right);
            rect.bottom = std::min(rect.bottom, view.bottom);
            mCanvasView->ParentToLocal(rect);
        }
        mPaneRects.Add(rect);
    }
    return kNoErr;
}

// The point must be in the canvas view's own coordinates, as RecalcPaneRects stores the
// rectangles. They are not measured again here, so RecalcPaneRects has to run after panes move or
// the root widgets change.
error CQLRBackdrop::HidePanesUnderPoint(const fCPoint& point)
{
    if (mInterfaceHidden)
        return kNoErr;
    for (int32_t i = mPaneRects.count - 1; i >= 0; --i) {
        const fCRect& rect = mPaneRects[i];
        // Left and top edges count as inside, right and bottom do not, so a point on the border of
        // two adjoining panes hits just one of them.
        if (point.x >= rect.left && point.x < rect.right && point.y >= rect.top && point.y < rect.bottom)
            HidePaneWidget(i);
    }
    return kNoErr;
}

error CQLRBackdrop::HidePaneWidget(int32_t index)
{
    // The index comes from mPaneRects, so it is checked against the present number of roots. The
    // visibility test below keeps a root from being listed twice when the brush passes over the
    // same place again.
    CWidget* root = index >= 0 && index < mRootWidgets.count ? mRootWidgets[index] : nullptr;
    if (!root || !root->IsVisible())
        return kNoErr;
    // Hidden only once it is listed: an unlisted widget would never come back.
    if (mAutoHidden.Add(root) == kNoErr)
        root->SetVisible(0, 0);
    return kNoErr;
}

error CQLRBackdrop::RestoreAutoHiddenPanes()
{
    // Only roots hidden by HidePaneWidget are listed, so widgets hidden for other reasons stay
    // hidden.
    for (int32_t i = 0; i < mAutoHidden.count; ++i)
        mAutoHidden[i]->SetVisible(1, 0);
    mAutoHidden.RemoveAll();
    Update();
    return kNoErr;
}

// ---- notices -----------------------------------------------------------------------------------

void CQLRBackdrop::RestartNotice(CWidget* notice, float time)
{
    CTimeStep* step = NoticeStep(notice);
    if (!step)
        return;
    // The step counts from time to 0. NoticeHeartbeat uses the value as an opacity, so a start
    // above 254 first holds the notice opaque.
    step->mTarget = 0.0f;
    step->mCurrent = time;
    step->mStartValue = time;
    step->mRunning = 1;
    step->mTimer.Reset();
}

error CQLRBackdrop::ShowLayerNotice()
{
    // A notice still on screen is left to finish its fade, so repeated calls do not prolong it.
    if (!mLayerNotice || mLayerNotice->IsVisible())
        return kNoErr;
    mLayerNotice->BringToFront(0);
    mLayerNotice->SetVisible(1, 0);
    mLayerNotice->SetOpacity(255, 1);
    RestartNotice(mLayerNotice, kLayerNoticeTime);
    return kNoErr;
}

error CQLRBackdrop::NoticeHeartbeat(void* /*user*/, CWidget* notice)
{
    CTimeStep* step = NoticeStep(notice);
    if (!step) {
        CTickDue::Idle();
        return kNoErr;
    }
    const float value = step->mRunning ? step->Evaluate() : step->mCurrent;
    CTickDue::NowIf(step->mRunning);
    // The rounded value serves as both clock and opacity. At 400 nothing is written and the notice
    // keeps the 255 it was shown with; from 254 down to 1 the value becomes the opacity; at 0 the
    // notice is hidden.
    const int32_t v = RoundHalfAway(value);
    if (v == 0) {
        if (notice->IsVisible())
            notice->SetVisible(0, 1);
    } else if (v <= 254 && v != notice->GetOpacity()) {
        notice->SetOpacity(v, 1);
    }
    return kNoErr;
}
