/*
 * Shows a title and a turning picture while a progress reporter of the busy kind runs. Setup joins
 * the application's hub and builds the picture, whose user object 0 holds a time track for the
 * angle. From then on Broadcast drives the pane: a begin message shows it, updates turn the
 * picture, and an end message hides it. The working operation keeps the thread, so the pane
 * repaints and runs event passes itself after a change. OnShowing and OnHiding take and drop the
 * window snapshot and fit the width to the title.
 */
#include "panes/CVL2Busy.h"

#include <numbers>

#include "Fennik/App/CAppBase.h"
#include "Fennik/Core/CTimeTrack.h"
#include "Fennik/Core/fCProgress.h"
#include "Fennik/Files/TableText.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Widgets/CRotaterWidget.h"
#include "Fennik/Widgets/CStaticWidget.h"
#include "Fennik/Widgets/CTxWidget.h"
#include "Fennik/Widgets/CWidgetEffectShadow.h"
#include "panes/CPromptBase.h"
#include "panes/PaneSnapshot.h"

namespace {

constexpr uint32_t kDefaultTitleID = 3000000266u;
// The reporter kind this pane answers.
constexpr int32_t kBusyKind = 1;
constexpr float kPictureScale = 0.97f;
// One turn a second, in 360 steps, from set-up on.
constexpr float kTurnMilliseconds = 1000.0f;
constexpr float kTurnSteps = 360.0f;

// Null without a picture, or when slot 0 is empty or holds another type; Turn then leaves the
// picture still.
CTimeTrack* AngleTrack(CWidget* picture)
{
    return picture ? dynamic_cast<CTimeTrack*>(picture->GetUserObject(0)) : nullptr;
}

} // namespace

CVL2Busy::CVL2Busy()
{
    mResourceID = kBusyPaneID;
    mRootKind = FourCC("imwg");
}

CVL2Busy::~CVL2Busy()
{
    if (CAppBase* app = GetAppBase())
        app->RemoveListener(this);
}

error CVL2Busy::Setup()
{
    mRootWidget->SetKeyDownProc(TakeEveryKey, this);
    if (CAppBase* app = GetAppBase())
        app->AddListener(this);

    auto* picture = new CRotaterWidget;
    if (!picture)
        return kErrObjectCreation;
    CImage* image = CImage::NewFromRes(kBusyPictureID);
    if (!image) {
        delete picture;
        return kErrResourceNotFound;
    }
    // Until this call succeeds the image belongs to Setup, so the failure path deletes both
    // objects. Afterwards the later failure path deletes the picture alone.
    if (error err = picture->SetSourceImage(image, 0)) {
        delete image;
        delete picture;
        return err;
    }
    picture->SetSize(image->GetWidth() + 1, image->GetHeight() + 1, 0);
    picture->mScale = kPictureScale;
    picture->mDirty = 1;
    picture->Invalidate(0);
    // Right in the pane, centred on its height.
    WidgetLayoutInfo& layout = picture->GetLayoutInfo();
    layout.x = float(kBusyPictureInset);
    layout.xFromFarEdge = 1;
    layout.xAtRightEdge = 1;
    layout.yCentred = 1;
    picture->SetVisible(1, 0);
    // AddChild can report an error with the picture already in the tree. The index tells who must
    // delete it: the root when it is listed there, else Setup.
    if (mRootWidget->AddChild(picture, 0) != kNoErr) {
        if (mRootWidget->IndexOfChild(picture) >= 0)
            mRootWidget->DeleteChild(picture, 0);
        else
            delete picture;
        return kErrObjectCreation;
    }
    // Stored only once the picture is in the tree, so after a failed Setup the member is still
    // null, which Turn and OnShowing allow for.
    mPicture = picture;

    if (auto* track = new CTimeTrack(0.0f, 1.0f, kTurnMilliseconds, kTurnSteps, kTrackRepeat, 1))
        picture->SetUserObject(0, track);
    if (auto* shadow = new CWidgetEffectShadow) {
        shadow->SetRadius(4.0f, 0);
        shadow->SetOffset(fCPoint(2, 2), 0);
        shadow->SetOpacity(100, 0);
        // The shadow is deleted only when the attach failed and the picture does not hold it;
        // otherwise the picture would keep a dangling pointer.
        if (picture->AttachEffect(shadow, 0, 0) != kNoErr && picture->GetEffect(0) != shadow)
            delete shadow;
    }
    return kNoErr;
}

error CVL2Busy::Broadcast(MessageID id, void* sender, int64_t)
{
    if (id == eProgressBegin) {
        const auto* reporter = static_cast<const fCProgress*>(sender);
        if (reporter && reporter->IsQuiet() == kBusyKind) {
            // Copied into a member because Show receives a pointer to the string, not the text.
            mTitle = reporter->GetName();
            Show(0, 1, MessageArg(&mTitle), nullptr);
            UpdateThroughBlitLock();
            RunBusyEventPasses();
        }
        return kNoErr;
    }
    if (id == eProgressEnd && mRootWidget && mRootWidget->IsVisible()) {
        Hide(0, 1, 0);
        UpdateThroughBlitLock();
    }
    if (id == eProgressUpdate || id == eProgressEnd)
        Turn();
    return kNoErr;
}

void CVL2Busy::Turn()
{
    CTimeTrack* track = AngleTrack(mPicture);
    if (!track || !IsVisible())
        return;
    // A quarter turn, 0.25, becomes 0.25 * 2 * pi, about 1.571 radians.
    const float turns = track->mRunning ? track->Evaluate() : track->mEnd;
    // The track counts turns; the picture turns by radians.
    const float angle = turns * 2.0f * std::numbers::pi_v<float>;
    // Updates may come faster than the track steps. An unchanged angle costs neither a redraw nor
    // an event pass.
    if (angle == mPicture->mAngle)
        return;
    mPicture->mAngle = angle;
    mPicture->mDirty = 1;
    mPicture->Invalidate(1);
    UpdateThroughBlitLock();
    RunBusyEventPasses();
}

error CVL2Busy::OnShowing(int32_t, int32_t, int64_t arg)
{
    // A second show before a hide keeps the first snapshot, whose pointer would otherwise be lost.
    if (!mSnapshot)
        mSnapshot = TakeWindowSnapshot();
    auto* title = dynamic_cast<CTxWidget*>(mRootWidget->FindWidgetByID(kBusyTitleID));
    const auto* given = MessageArgPointer<const fCString>(arg);
    int32_t titleWidth = 0;
    if (title) {
        title->SetString(given && !given->IsEmpty() ? *given : TableText(kDefaultTitleID), 1, 0);
        titleWidth = title->Width();
    }
    // A title 120 wide and a picture 41 wide give 120 + 30 + 41 = 191. Without a title widget the
    // width is 71. The background is drawn again only when the result differs from the present
    // width.
    const int32_t w = titleWidth + kBusyTitleRoom + (mPicture ? mPicture->Width() : 0);
    if (w != mRootWidget->Width()) {
        mRootWidget->SetWidth(w, 0);
        if (error err = CPromptBase::DrawBackground(mRootWidget))
            return err;
    }
    return kNoErr;
}

error CVL2Busy::OnHiding(int32_t, int32_t, int64_t)
{
    DropWindowSnapshot(mSnapshot);
    return kNoErr;
}
