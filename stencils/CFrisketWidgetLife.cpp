// The stencil on screen: its pin, its fades, showing and raising, its messages and
// its context menu.
#include <algorithm>
#include <cmath>

#include "Fennik/Core/CTickDue.h"
#include "Fennik/Core/fMaths.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/ImageScaling.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "painting/view/CViewInputState.h"
#include "stencils/CFrisketHost.h"
#include "stencils/CFrisketWidget.h"
#include "stencils/CVL3FrisketManager.h"
#include "stencils/StencilMessages.h"
#include "tools/CToolBase.h"

namespace {

// The pin's point on the pivot, from its top-left.
constexpr int32_t kPinHotX = 4;
// The hot spot (4, 44) is what DragPin adds to the pin's top-left corner to find the pivot, so
// both values must match the place in the pin's picture that marks the point.
constexpr int32_t kPinHotY = 44;

constexpr int32_t kMenuListID = 51200;
constexpr int32_t kKeyControl = 130;
constexpr uint32_t kRotationPromptText = 3000000444u;

enum : uint32_t
{
    kCmdDelete = 3000000336,
    kCmdMasksAndGuides = 3000000337,
    kCmdMasksPaint = 3000000338,
    kCmdGuides = 3000000339,
    kCmdFlipH = 3000000340,
    kCmdFlipV = 3000000341,
    kCmdImageOption = 3000000342,
    kCmdExportMask = 3000000343,
    kCmdHide = 3000000350,
    kCmdResetPivot = 3000000442,
    kCmdRotation = 3000000443,
};

// The cursors a stencil asks for: the view's navigation cursors.
enum : int32_t
{
    // Differs from 0, the starting answer of the cursor query: -1 still counts as an answer and
    // restarts the pin's fade, while 0 leaves the pin alone.
    kCursorOwnPointer = -1,
    kCursorPan = 35,
    kCursorTurn = 40,
    kCursorScale = 42,
};

// A widget on the root's modal stack for the life of the scope, whatever the path out.
class CModalScope
{
public:
    CModalScope(CBackdrop* root, CWidget* widget) : mRoot(root)
    {
        // A non-zero answer clears mRoot, so the destructor pops only what this scope pushed.
        if (mRoot && mRoot->PushModalPassHeartbeat(widget))
            mRoot = nullptr;
    }
    ~CModalScope()
    {
        if (mRoot)
            mRoot->PopModal();
    }
    CModalScope(const CModalScope&) = delete;
    CModalScope& operator=(const CModalScope&) = delete;

private:
    CBackdrop* mRoot;
};

} // namespace

int32_t CFrisketWidget::FadeOpacity(float value)
{
    // Only NaN differs from itself. It has to go first, because clamp would pass it on to the
    // integer rounding.
    if (!(value == value))
        return 0;
    // The inner clamp keeps the value within what an integer can hold before rounding; the outer
    // one makes the opacity. So 800 gives 255, 127.5 gives 128 and -3 gives 0.
    return std::clamp(RoundHalfAway(std::clamp(value, -1.0e6f, 1.0e6f)), 0, 255);
}

void CFrisketWidget::SetPin(CWidget* pin)
{
    mPin = pin;
    if (mPin)
        mPin->SetLButtonDownProc(&CFrisketWidget::DragPin, this);
    StartFade();
}

void CFrisketWidget::StartFade()
{
    // Starting at 800 rather than 255 gives the pin a time at full strength: FadeOpacity answers
    // 255 until the value has dropped below 254.5, and only then does the pin begin to thin out.
    mPinFade.Start(800.0f, 0.0f, 3500.0f, 40.0f);
}

void CFrisketWidget::ShowPin(int32_t show, int32_t update)
{
    if (GetParent() && mPin)
        mPin->SetVisible(show, 0);
    if (update)
        Update();
}

void CFrisketWidget::Raise(int32_t animate)
{
    BringToFront(0);
    if (mPin)
        mPin->BringToFront(0);
    if (animate) {
        StartFade();
        // The flash uses the same headroom: from 512 the stencil is opaque at first, then settles
        // at its base opacity, 180 by default.
        mOpacityFade.Start(512.0f, float(mBaseOpacity), 1000.0f, 40.0f);
    } else {
        mOpacityFade.Hold(float(mBaseOpacity));
    }
}

error CFrisketWidget::Show(int32_t show, int32_t animate, int32_t update)
{
    // The masks are updated only when the visibility really changes. Masks-and-guides passes both
    // tests below. The paint mask takes its area in canvas pixels, the guide mask takes the
    // widget's rectangle in the view.
    if (IsVisible() != show && mManager) {
        SetVisible(show, 0);
        if (mMode == kFrisketMasksPaint || mMode == kFrisketMasksAndGuides) {
            fCRect bounds;
            GetCanvasBounds(bounds);
            mManager->UpdatePaintMask(bounds, bounds);
        }
        if (mMode == kFrisketMasksAndGuides || mMode == kFrisketGuides)
            mManager->UpdateGuideMask(GetRect(), GetRect());
    }
    if (show) {
        Raise(animate);
    } else if (mPin) {
        // Holding the fade at 0 matters as much as hiding the pin: OnHeartbeat shows a hidden pin
        // again whenever its fade value rounds above 0.
        mPinFade.Hold(0.0f);
        mPin->SetVisible(0, 0);
    }
    SendToInterfaceTarget(kMsgStencilVisibility, this, MessageArg(this));
    if (update)
        Update();
    return kNoErr;
}

error CFrisketWidget::Delete(int32_t update)
{
    // The parent is fetched first because it is still needed once this object is gone. The pin
    // goes before the stencil, while mPin can still be read.
    CWidget* parent = GetParent();
    if (mPin && mPin->GetParent())
        mPin->GetParent()->DeleteChild(mPin, 0);
    mPin = nullptr;
    if (!parent) {
        // Without a parent nothing else deletes the stencil here, so callers must drop their
        // pointer after Delete on either path.
        delete this;
        return kNoErr;
    }
    const error err = parent->DeleteChild(this, 0);
    // The stencil has been destroyed by now, so only the locals parent and err may be used from
    // here on.
    if (update)
        parent->Update();
    return err;
}

error CFrisketWidget::OnHeartbeat()
{
    if (mPin) {
        CBackdrop* root = dynamic_cast<CBackdrop*>(GetRootWidget());
        // Resting the pointer on the pin restarts the fade at each heartbeat, which keeps the pin
        // at full strength until the pointer leaves.
        if (root && root->GetWidgetUnderMouse() == mPin)
            StartFade();
        const int32_t o = FadeOpacity(mPinFade.Value());
        if (o > 0 && !mPin->IsVisible())
            mPin->SetVisible(1, 0);
        else if (o == 0 && mPin->IsVisible())
            mPin->SetVisible(0, 0);
        if (mPin->GetOpacity() != o)
            mPin->SetOpacity(o, 1);
    }
    const int32_t o = FadeOpacity(mOpacityFade.Value());
    if (o > 0 && !IsVisible())
        SetVisible(1, 0);
    else if (o == 0 && IsVisible())
        SetVisible(0, 0);
    if (GetOpacity() != o)
        SetOpacity(o, 1);
    CTickDue::NowIf(mOpacityFade.mRunning || (mPin && mPinFade.mRunning));
    return kNoErr;
}

// Runs its own tick loop until the button goes up or control is pressed, so the press handler
// returns only when the drag is over. user is the stencil that SetPin registered. The pin alone
// moves during the loop; the pivot offset is worked out once at the end.
error CFrisketWidget::DragPin(void* user, CWidget* pin, CWidget*& out, fCPoint& /*point*/)
{
    auto* self = static_cast<CFrisketWidget*>(user);
    CVL3FrisketManager* manager = self ? self->mManager : nullptr;
    if (!manager || !pin)
        return kNoErr;
    out = pin;
    // Pops on both ways out of the loop. It keeps only the root, so the pop still works after the
    // pin has been destroyed.
    CModalScope modal(dynamic_cast<CBackdrop*>(pin->GetRootWidget()), pin);
    CViewInputState& input = manager->Input();
    const fCPoint start = manager->PointerInView();
    const fCPoint corner(pin->GetRect().left, pin->GetRect().top);
    self->BringToFront(0);
    pin->BringToFront(0);
    pin->SetOpacity(255, 1);
    self->StartFade();
    // Stops the fade just started and parks it at 800, which FadeOpacity turns into 255. The
    // StartFade after the loop lets the pin fade again.
    self->mPinFade.mRunning = 0;
    self->mPinFade.mCurrent = 800.0f;

    bool recorded = false;
    while (input.IsButtonDown() && !input.IsKeyDown(kKeyControl)) {
        input.RunOneTick();
        // The tick may have removed the stencil, and its pin with it.
        if (manager->IndexOfFrisket(self) < 0) {
            // self and pin may both be dangling here, so neither is touched, and the caller must
            // not be handed the old pin.
            out = nullptr;
            return kNoErr;
        }
        fCPoint d = manager->PointerInView() - start;
        // The state is recorded once per drag, at the first movement and before the pivot offset
        // changes. A press without movement records nothing.
        if (!recorded && (d.x != 0 || d.y != 0)) {
            SendToDocumentTarget(kMsgRecordStencils, self, MessageArg(self));
            recorded = true;
        }
        // Shift keeps the larger axis; a tie keeps the vertical one, so (10, 10) becomes (0, 10).
        if (input.IsKeyDown(kKeyShift)) {
            if (std::abs(d.x) > std::abs(d.y))
                d.y = 0;
            else
                d.x = 0;
        }
        // The offset is always measured from the start of the drag, so nothing accumulates. With
        // the corner at (40, 30) and the pointer moved by (12, -5), the pin goes to (52, 25), or
        // to (52, 30) with shift.
        pin->SetPosition(corner.x + d.x, corner.y + d.y, 1);
    }
    self->StartFade();
    const fCRPoint hot(float(pin->GetRect().left + kPinHotX), float(pin->GetRect().top + kPinHotY));
    // The offset is relative to the stencil's centre, which is itself relative to the canvas
    // centre, so both are taken off. On a 1000 × 800 canvas with mCentre (50, 0), a hot spot at
    // canvas point (600, 450) gives (50, 50).
    self->mPivotOffset = manager->ViewToCanvasPoint(hot) - self->CanvasCentre() - self->mCentre;
    return kNoErr;
}

error CFrisketWidget::HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform)
{
    switch (id) {
    case kMsgPopupChoice:
        if (sender && mManager) {
            DoMenuCommand(sender, uint32_t(arg));
            return 2;
        }
        return kNoErr;
    case kMsgCursorQuery: {
        auto* answer = MessageArgPointer<int32_t>(arg);
        if (sender != this || !answer)
            return kNoErr;
        const int32_t tool = mManager ? mManager->CurrentTool() : 0;
        fCPoint at(0, 0);
        if (mManager) {
            at = mManager->PointerInView();
            at = at - Position();
        }
        CViewInputState fallback;
        CViewInputState& input = mManager ? mManager->Input() : fallback;
        int32_t c = 0;
        // The order sets the priority: a ruler end beats any held key or tool, then pan, turn and
        // scale follow.
        if (HitTestRulerEnd(at) >= 0)
            c = kCursorOwnPointer;
        else if (input.IsKeyDown(kKeySpace) || tool == kToolMove)
            c = kCursorPan;
        else if (input.IsKeyDown(kKeyCommand) || tool == kToolRotate)
            c = kCursorTurn;
        else if (input.IsKeyDown(kKeyOption) || tool == kToolZoom)
            c = kCursorScale;
        if (c != 0)
            StartFade();
        *answer = c;
        return kNoErr;
    }
    case kMsgStencilPromptText: {
        const auto* text = MessageArgPointer<fCString>(arg);
        // Text that is no number changes nothing.
        if (!text || !text->IsNumber())
            return kNoErr;
        const int64_t degrees = std::clamp<int64_t>(text->ToInt64(), 0, 360);
        // Degrees are held to 0..360 before becoming turns: 90 gives 0.25, and 400 gives 1.0. The
        // record lives on this stack frame, so a receiver may use its address only during the
        // call.
        sFrisketRotation record{this, float(degrees) / 360.0f};
        SendToDocumentTarget(kMsgStencilRotation, this, MessageArg(&record));
        return kNoErr;
    }
    case kMsgSetResolution:
    case kMsgSetUnit:
        if (!perform)
            return kNoErr;
        if (id == kMsgSetUnit) {
            if (const auto* unit = MessageArgPointer<int32_t>(arg)) {
                // The bottom edge never takes unit 0 here: 0 becomes 1, and values outside 0..3
                // leave the unit as it was. The top unit is not touched.
                if (*unit >= 1 && *unit <= 3)
                    mBottomUnit = *unit;
                else if (*unit == 0)
                    mBottomUnit = 1;
            }
        }
        if (mKind == kFrisketKindRuler) {
            // Refresh redraws the picture only when it is dirty, and the pose itself has not
            // changed.
            mDirty = 1;
            Refresh(0);
        }
        return kNoErr;
    default:
        return kNoErr;
    }
}

error CFrisketWidget::DoMenuCommand(void* popup, uint32_t command)
{
    CFrisketHost* host = mManager ? mManager->GetHost() : nullptr;
    if (!mManager || !host || host->PopupListID(popup) != kMenuListID)
        return kNoErr;
    auto invalidate = [this] {
        if (CWidget* parent = GetParent())
            parent->InvalidateRect(GetRect(), 1);
    };
    // The three mode commands break out to the shared code after the switch; every other command
    // returns from its own case.
    int32_t mode = -1;
    switch (command) {
    case kCmdDelete:
        SendToDocumentTarget(kMsgDeleteStencil, this, MessageArg(this));
        return kNoErr;
    case kCmdMasksAndGuides:
        mode = kFrisketMasksAndGuides;
        break;
    case kCmdMasksPaint:
        mode = kFrisketMasksPaint;
        break;
    case kCmdGuides:
        mode = kFrisketGuides;
        break;
    case kCmdFlipH:
    case kCmdFlipV:
    case kCmdImageOption: {
        const MessageID id = command == kCmdFlipH   ? kMsgStencilFlipH
                             : command == kCmdFlipV ? kMsgStencilFlipV
                                                    : kMsgStencilImageOption;
        const int32_t now = command == kCmdFlipH ? mFlipH : command == kCmdFlipV ? mFlipV : mImageOption;
        sFrisketFlag record{this, now ? 0 : 1};
        SendToDocumentTarget(id, this, MessageArg(&record));
        invalidate();
        return kNoErr;
    }
    case kCmdExportMask:
        // Rulers have no mask image; the item is disabled for them.
        return kNoErr;
    case kCmdHide:
        // Recorded before Show, so that the record is requested while the old visibility still
        // holds.
        SendToDocumentTarget(kMsgRecordStencils, this, MessageArg(this));
        return Show(IsVisible() ? 0 : 1, 1, 1);
    case kCmdResetPivot:
        SendToDocumentTarget(kMsgResetStencilPivot, this, MessageArg(this));
        return kNoErr;
    case kCmdRotation: {
        fCPoint at(GetRect().left + GetRect().Width() / 2, GetRect().top + GetRect().Height() / 2);
        // GetRect is in the parent's coordinates, so the parent does the conversion to the root.
        if (CWidget* parent = GetParent())
            parent->LocalToRoot(at);
        const fCString initial(RoundHalfAway(mRotation * 360.0f));
        return host->ShowNumberPrompt(this, at, initial, kRotationPromptText);
    }
    default:
        return kNoErr;
    }
    if (mode == mMode)
        return kNoErr;
    // The old mode and both areas are taken before the message goes out, since its receiver may
    // change the stencil.
    const int32_t old = mMode;
    fCRect bounds;
    GetCanvasBounds(bounds);
    const fCRect rect = GetRect();
    sFrisketMode record{this, mode};
    SendToDocumentTarget(kMsgStencilMode, this, MessageArg(&record));
    error err = kNoErr;
    // Updates the mask that the new mode no longer feeds: the guide mask for masks-paint, the
    // paint mask for guides. Masks-and-guides drops neither, so nothing is updated here for it.
    if (mode == kFrisketMasksPaint && old != kFrisketMasksPaint)
        err = mManager->UpdateGuideMask(rect, rect);
    else if (mode == kFrisketGuides && old != kFrisketGuides)
        err = mManager->UpdatePaintMask(bounds, bounds);
    invalidate();
    return err;
}

void CFrisketWidget::DrawThumbnail(CImage* target) const
{
    CImage* source = Image();
    if (!target || !source)
        return;
    const int64_t sw = source->GetWidth(), sh = source->GetHeight();
    const int64_t dw = target->GetWidth(), dh = target->GetHeight();
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0)
        return;
    int64_t w = dw, h = dh;
    // Compares the aspect ratios by cross-multiplying in 64 bits, without fractions or overflow. A
    // 400 × 100 source in a 100 × 100 target has 40000 against 10000, so the width stays 100, the
    // height becomes 25 and y is 37.
    if (sw * dh < sh * dw)
        w = sw * dh / sh;
    else
        h = dw * sh / sw;
    const int32_t x = int32_t((dw - w) / 2), y = int32_t((dh - h) / 2);
    CImNav all(target);
    if (!all.IsLocked())
        return;
    // Clears the whole target first, since the scaled picture may leave margins. A very thin
    // source can round to no height at all (1000 × 1 into 100 × 100), and then the target just
    // stays cleared.
    all.Fill(CPixel(0u));
    if (w <= 0 || h <= 0)
        return;
    CImNav to(target, fCRect(x, y, x + int32_t(w), y + int32_t(h)));
    CImNav from(source);
    if (to.IsLocked() && from.IsLocked())
        ScaleNavSmooth(&to, &from);
}
