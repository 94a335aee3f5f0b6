// The clean-brush button at the window's bottom edge.
#include "panes/CCleanBrush.h"

#include "Fennik/Compositing/ImageCompositing.h"
#include "Fennik/Compositing/PixelCompositing.h"
#include "Fennik/Core/CTickDue.h"
#include "Fennik/Core/CTimeStep.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "Fennik/Widgets/CImWidget.h"
#include "painting/canvas/CanvasMessages.h"
#include "painting/view/CViewInputState.h"
#include "panes/CPaneHost.h"
#include "tools/CToolBase.h"
#include "tools/CToolProperty.h"
#include "tools/ToolMessages.h"

namespace {

// Heights are the gap between the button's bottom and its parent's bottom edge; negative ones put
// it below that edge.
constexpr float kShownHeight = 5.0f;
constexpr float kHiddenHeight = -100.0f;
constexpr float kStartHiddenHeight = -90.0f;
constexpr float kStartShownLayoutY = 10.0f;
constexpr uint32_t kTintStep = 0x50;
constexpr CPixel kFirstTint{0xFF87FFFEu};
// Setup stores the animator in this slot of the root and RiseAnimator reads it back, so nothing
// else may use the slot on that widget.
constexpr uint32_t kAnimatorSlot = 7;

CTimeStep* RiseAnimator(CWidget* root)
{
    return root ? dynamic_cast<CTimeStep*>(root->GetUserObject(kAnimatorSlot)) : nullptr;
}

} // namespace

CCleanBrush::CCleanBrush()
{
    mResourceID = kCleanBrushResourceID;
    mHandleID = -1;
    mRootKind = FourCC("imwg");
    mModal = 0;
    // It rises from below the bottom edge.
    mKeepInside = 0;
}

// A query that fails leaves its field as it was. The auto-clean word is stored inverted: a word of
// 0 sets mAutoCleanOff to 1.
void CCleanBrush::ReadToolState()
{
    int32_t cleanable = 0;
    if (QueryDocumentTarget(kMsgIsCleanable, this, MessageArg(&cleanable)) == kNoErr)
        mCleanable = cleanable;
    int32_t word = 1;
    if (QueryDocumentTarget(kMsgAutoClean, this, MessageArg(&word)) == kNoErr)
        mAutoCleanOff = word == 0 ? 1 : 0;
}

// Unlike ReadToolState, a failed auto-clean query ends the setup here. The procs registered on the
// root receive this pane as their user pointer, so the pane must outlive their use.
error CCleanBrush::Setup()
{
    CWidget* root = mRootWidget;
    if (!root)
        return kErrResourceNotFound;
    int32_t word = 1;
    if (error err = QueryDocumentTarget(kMsgAutoClean, this, MessageArg(&word)))
        return err;
    mAutoCleanOff = word == 0 ? 1 : 0;
    float start = kStartHiddenHeight;
    if (mAutoCleanOff) {
        root->GetLayoutInfo().y = kStartShownLayoutY;
        start = kShownHeight;
    }
    auto* animator = new CTimeStep(start, start, 1.0f, 1.0f, 0);
    if (!animator)
        return kErrObjectCreation;
    animator->mMode = kEaseLinear;
    if (!root->SetUserObject(kAnimatorSlot, animator)) {
        // The root did not take the animator, so it is still this method's to delete; after
        // success it is not deleted here.
        delete animator;
        return kErrObjectCreation;
    }
    root->SetHeartbeatProc(RiseHeartbeat, this);
    root->SetLButtonDownProc(OnClick, this);

    // The root is only the button's place: clear, the picture shows on it.
    if (auto* place = dynamic_cast<CImWidget*>(root);
        place && place->Image() && !place->Image()->GetPooled()) {
        place->Decompress();
        CImNav clear(place->Image(), nullptr);
        if (clear.IsLocked())
            clear.Fill(CPixel(0u));
    }
    mPicture = dynamic_cast<CImWidget*>(root->FindWidgetByID(kCleanBrushPictureID));
    if (!mPicture)
        return kErrResourceNotFound;
    mShadeImage = CImage::CreateFromRes(kCleanBrushShadeImageID);
    mTintImage = CImage::CreateFromRes(kCleanBrushTintImageID);
    if (!mShadeImage || !mTintImage)
        return kErrObjectCreation;
    // ShowTint takes its colour by reference and may write the mixed one back, so it needs a
    // variable rather than the constant.
    CPixel tint = kFirstTint;
    return ShowTint(tint, 0);
}

// Recolours mTintImage, multiplies it with mShadeImage into the picture widget's image and redraws
// that. After the first tint, colour comes back as the mixture shown, not as the colour passed in.
error CCleanBrush::ShowTint(CPixel& colour, int32_t update)
{
    if (!mPicture || !mTintImage || !mShadeImage)
        return kErrResourceNotFound;
    CPixel c = colour;
    // Zero means no tint has been shown yet, so the first one is used unmixed. Mixtures are forced
    // opaque, so even a black one is stored as 0xFF000000 and is not taken for zero.
    if (uint32_t(mLastTint) != 0) {
        CPixel mixed = mLastTint;
        LerpPixelColour(mixed, kTintStep, c);
        c = CPixel((uint32_t(mixed) & 0x00FFFFFFu) | 0xFF000000u);
        colour = c;
    }
    {
        // The inner block ends the navigator's life before MultiplyImages reads the same image.
        CImNav tint(mTintImage, nullptr);
        if (!tint.IsLocked() || mTintImage->GetWidth() <= 0 || mTintImage->GetHeight() <= 0)
            return kErrBadParam;
        const uint32_t rgb = uint32_t(c) & 0x00FFFFFFu;
        for (int32_t y = 0; y < mTintImage->GetHeight(); ++y) {
            CPixel* row = tint.Row(y);
            // Only the colour changes and each pixel keeps its alpha, so the image's shape
            // survives repeated tints: 0x80123456 with the colour 0xFF8000 becomes 0x80FF8000.
            for (int32_t x = 0; x < mTintImage->GetWidth(); ++x)
                row[x] = CPixel((uint32_t(row[x]) & 0xFF000000u) | rgb);
        }
    }
    // The picture is an image of the widget's own, the shade's size.
    CImage* picture = mPicture->Image();
    // An image made by an earlier call passes this test and is reused; a pooled image or one of
    // another size is replaced, not drawn into.
    if (!picture || picture->GetPooled() || picture->GetWidth() != mShadeImage->GetWidth() ||
        picture->GetHeight() != mShadeImage->GetHeight()) {
        auto* own = new CImage;
        if (!own)
            return kErrOutOfMemory;
        if (error err = own->Create(mShadeImage->GetWidth(), mShadeImage->GetHeight())) {
            delete own;
            return err;
        }
        // Until SetImage succeeds the new image belongs to this method, which therefore deletes it
        // on failure.
        if (error err = mPicture->SetImage(own, 0, 0)) {
            delete own;
            return err;
        }
        picture = own;
    }
    mPicture->Decompress();
    if (error err = MultiplyImages(picture, mTintImage, mShadeImage))
        return err;
    mPicture->RefreshEffects(0);
    mPicture->Invalidate(update);
    // Stored last, so a failed drawing does not become the base of the next mixture.
    mLastTint = c;
    return kNoErr;
}

// The button shows only when three things hold: no slide hides it, there is something to clean and
// automatic cleaning is off.
float CCleanBrush::TargetHeight() const
{
    return !mHiddenBySlide && mCleanable && mAutoCleanOff ? kShownHeight : kHiddenHeight;
}

// Compares the wanted height with the animator's target, restarts the animator on a change and
// moves the widget to the current value. State changes elsewhere only set fields; this is what
// makes them visible. With no widget under the pointer, the button stays where it is.
error CCleanBrush::RiseHeartbeat(void* user, CWidget* widget)
{
    auto* pane = static_cast<CCleanBrush*>(user);
    // The rise follows the pointer, whose moves wake the loop; it animates meanwhile.
    CTickDue::Idle();
    if (!pane || !widget || !PaneHost::WidgetUnderPointer())
        return kNoErr;
    CTimeStep* animator = RiseAnimator(widget);
    if (!animator)
        return kNoErr;
    const float target = pane->TargetHeight();
    if (animator->mTarget != target) {
        // Starting from the current value avoids a jump when the direction changes midway: a
        // button at -40 on its way down rises from -40.
        animator->mStartValue = animator->mCurrent;
        animator->mTarget = target;
        animator->mTimer.Reset();
        animator->mRunning = 1;
    }
    const float value = animator->mRunning ? animator->Evaluate() : animator->mCurrent;
    CTickDue::NowIf(animator->mRunning);
    const int32_t height = RoundHalfAway(value);
    CWidget* parent = widget->GetParent();
    if (!parent)
        return kNoErr;
    // Measured from the real rectangles, so a change of the parent's height is corrected too, and
    // an unchanged place costs no layout. In a parent 600 high, a bottom at 595 is the shown
    // height of 5.
    if (parent->Height() - widget->GetRect().bottom != height) {
        widget->GetLayoutInfo().y = float(height);
        widget->RecalcLayout(1);
    }
    return kNoErr;
}

error CCleanBrush::OnClick(void* user, CWidget* widget, CWidget*& out, fCPoint&)
{
    // Set before any return, so the widget is reported even when the press leads to nothing.
    out = widget;
    auto* pane = static_cast<CCleanBrush*>(user);
    if (!pane || !widget)
        return kNoErr;
    if (!PaneHost::TrackPress(widget))
        return kNoErr;
    // The reload goes out before the colour is asked for, so the tint follows the colour as it
    // stands afterwards. If that query fails, the old tint stays.
    pane->SendToDocumentTarget(kMsgReloadColour, pane, 0);
    pane->SendToInterfaceTarget(kMsgPlaySound, pane, kCleanBrushSound);
    CPixel colour(0xFF000000u);
    if (pane->QueryDocumentTarget(kMsgCurrentColour, pane, MessageArg(&colour)) == kNoErr)
        pane->ShowTint(colour, 1);
    return kNoErr;
}

// A nonzero state hides the button and zero lets it return; the move itself is left to
// RiseHeartbeat through TargetHeight.
error CCleanBrush::OnSlideStart(int32_t state, int32_t)
{
    mSlideState = state;
    mHiddenBySlide = state;
    return kErrHandled;
}

// Messages only refresh the fields that TargetHeight reads. A null argument changes nothing.
error CCleanBrush::HandleMessage(MessageID id, void*, int64_t arg, int32_t)
{
    switch (id) {
    case kMsgSelectTool:
    case kMsgResetToolSettings:
        ReadToolState();
        return kNoErr;
    case kMsgToolProperty:
        // The property has the opposite sense of the field: a value of 1 clears mAutoCleanOff, and
        // any other value sets it.
        if (const auto* record = MessageArgPointer<const sToolPropertyValue>(arg);
            record && record->id == kPropCleanOnReload)
            mAutoCleanOff = record->value != 1.0f ? 1 : 0;
        return kNoErr;
    case kMsgAutoClean:
        if (const int32_t* word = MessageArgPointer<const int32_t>(arg))
            mAutoCleanOff = *word == 0 ? 1 : 0;
        return kNoErr;
    default:
        return kNoErr;
    }
}
