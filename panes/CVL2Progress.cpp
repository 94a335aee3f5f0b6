/*
 * Turns the hub's progress reports into a pane with a title, a percentage and a bar. Setup looks
 * up the percentage and bar widgets once, and later calls use them without a null test, so it has
 * to succeed first. Broadcast drives the rest: a begin report leads through Show to OnShowing,
 * which fixes the width and prepares a full-length fill, and an update goes to SetProgressValue,
 * which cuts the bar from that fill. The bar's full length passes between the two in user word 0
 * of the bar widget.
 */
#include "panes/CVL2Progress.h"

#include <algorithm>

#include "Fennik/App/CAppBase.h"
#include "Fennik/Core/fCProgress.h"
#include "Fennik/Files/TableText.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Images/ImageUtilities.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "Fennik/Widgets/CImWidget.h"
#include "Fennik/Widgets/CStaticWidget.h"
#include "Fennik/Widgets/CTxWidget.h"
#include "panes/CPaneHost.h"
#include "panes/CPromptBase.h"
#include "panes/PaneSnapshot.h"

namespace {

constexpr uint32_t kDefaultTitleID = 3000000266u;
constexpr uint32_t kPercentSignID = 3000000021u;
// Room between and beside the title and the percentage.
constexpr int32_t kTextRoom = 30;
// The fill is this much narrower and lower than the track (3 on every side).
constexpr int32_t kTrackInset = 6;

} // namespace

CVL2Progress::CVL2Progress()
{
    mResourceID = kProgressPaneID;
    mRootKind = FourCC("imwg");
}

CVL2Progress::~CVL2Progress()
{
    if (CAppBase* app = GetAppBase())
        app->RemoveListener(this);
}

error CVL2Progress::Setup()
{
    mRootWidget->SetKeyDownProc(TakeEveryKey, this);
    if (CAppBase* app = GetAppBase())
        app->AddListener(this);
    mPercent = dynamic_cast<CTxWidget*>(mRootWidget->FindWidgetByID(kProgressPercentID));
    mBar = dynamic_cast<CImWidget*>(mRootWidget->FindWidgetByID(kProgressBarID));
    mFillArt = CImage::CreateFromRes(kProgressFillArtID);
    return mPercent && mBar && mFillArt ? kNoErr : kErrObjectCreation;
}

error CVL2Progress::Broadcast(MessageID id, void* sender, int64_t arg)
{
    if (id == eProgressBegin) {
        // The reporter's third word is its kind: 0 the bar, 1 the busy pane.
        const auto* reporter = static_cast<const fCProgress*>(sender);
        if (reporter && reporter->IsQuiet() == 0) {
            mTitle = reporter->GetName();
            Show(0, 1, MessageArg(&mTitle), nullptr);
            UpdateThroughBlitLock();
            RunBusyEventPasses();
        }
        return kNoErr;
    }
    // The root is tested first because an end report can arrive while the pane is not up, for
    // instance from a reporter whose begin was passed over as quiet.
    if (id == eProgressEnd && mRootWidget && mRootWidget->IsVisible()) {
        Hide(0, 1, 0);
        UpdateThroughBlitLock();
    }
    // Reports count up to 16777215 for a finished operation: an arg of 4194304 gives about 0.25
    // and shows 25%.
    if ((id == eProgressUpdate || id == eProgressEnd) && IsVisible())
        SetProgressValue(float(double(arg) / 16777215.0), 1);
    return kNoErr;
}

error CVL2Progress::OnShowing(int32_t, int32_t, int64_t arg)
{
    // No clamped fraction equals -1, so the SetProgressValue(0.0f, 0) at the end is not taken for
    // a repeat and skipped, even when the last run also stopped at 0.
    mShownFraction = -1.0f;
    if (!mSnapshot)
        mSnapshot = TakeWindowSnapshot();

    auto* title = dynamic_cast<CTxWidget*>(mRootWidget->FindWidgetByID(kProgressTitleID));
    const auto* given = MessageArgPointer<const fCString>(arg);
    int32_t titleWidth = 0;
    if (title) {
        title->SetString(given && !given->IsEmpty() ? *given : TableText(kDefaultTitleID), 1, 0);
        titleWidth = title->Width();
    }
    // The widest percentage decides the room for it.
    mPercent->SetString(fCString(u"999") + TableText(kPercentSignID), 1, 0);
    // A title 200 wide with a percentage 40 wide gives 200 + 40 + 30 = 270; a title 100 wide gives
    // 170, which is raised to 220.
    const int32_t w = std::max<int32_t>(kProgressMinWidth, titleWidth + mPercent->Width() + kTextRoom);

    auto* track = dynamic_cast<CImWidget*>(mRootWidget->FindWidgetByID(kProgressTrackID));
    if (w != mRootWidget->Width()) {
        mRootWidget->SetWidth(w, 0);
        if (error err = CPromptBase::DrawBackground(mRootWidget))
            return err;
        if (track) {
            CImage* art = CImage::CreateFromRes(kProgressTrackArtID);
            if (art && track->Image() && StretchImage3Slice(track->Image(), art, 1, 0) == kNoErr) {
                track->RefreshEffects(0);
                track->SetVisible(1, 0);
            } else {
                track->SetVisible(0, 0);
            }
            // The fill is stretched to its full length once per width, and SetProgressValue copies
            // from it instead of stretching the artwork at each step. A track 200 wide gets a fill
            // 194 wide.
            if (!mFill)
                mFill = std::make_unique<CImage>();
            if (mFill && mFill->Create(std::max(track->Width() - kTrackInset, 0),
                                       std::max(track->Height() - kTrackInset, 0)) == kNoErr)
                StretchImage3Slice(mFill.get(), mFillArt, 1, 0);
        }
    }

    if (CImage* image = mBar->Image()) {
        image->Decompress();
        image->Clear();
        mBar->RefreshEffects(0);
    }
    mBar->SetWidth(0, 0);
    // SetProgressValue multiplies by this word, so it is stored before the call below. Without a
    // track it is 0 and the bar keeps no width.
    mBar->SetUserData(0, track ? track->Width() - kTrackInset : 0);
    SetProgressValue(0.0f, 0);
    return kNoErr;
}

error CVL2Progress::OnHiding(int32_t, int32_t, int64_t)
{
    DropWindowSnapshot(mSnapshot);
    return kNoErr;
}

error CVL2Progress::SetProgressValue(float fraction, int32_t redraw)
{
    fraction = std::clamp(fraction, 0.0f, 1.0f);
    if (fraction == mShownFraction)
        return kNoErr;
    // Recorded before the event passes at the end, so a nested call with the same fraction returns
    // at the test above.
    mShownFraction = fraction;
    const int32_t percent = RoundHalfAway(fraction * 100.0f);
    fCString text;
    text.AppendInteger(percent);
    mPercent->SetString(text + TableText(kPercentSignID), 1, 1);

    // With a full length of 194, a fraction of 0.5 gives a bar 97 wide. At width 0 there is
    // nothing to copy.
    const int32_t width = RoundHalfAway(fraction * float(mBar->GetUserData(0)));
    mBar->SetWidth(width, 0);
    if (mFill && width > 0 && mBar->Image()) {
        mBar->Image()->Decompress();
        CopyImage(mBar->Image(), mFill.get());
        mBar->RefreshEffects(0);
    }
    if (redraw) {
        mRootWidget->Update();
        UpdateThroughBlitLock();
    }
    RunBusyEventPasses();
    return kNoErr;
}
