// Moving, turning, scaling and stretching stencils with the pointer, and their
// context menu.
#include <cmath>

#include "Fennik/App/ViewGesture.h"
#include "Fennik/Core/fMaths.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "painting/canvas/CCanvas.h"
#include "painting/view/CCanvasView.h"
#include "painting/view/CViewInputState.h"
#include "stencils/CFrisketHost.h"
#include "stencils/CFrisketWidget.h"
#include "stencils/CVL3FrisketManager.h"
#include "stencils/StencilMessages.h"
#include "tools/CToolBase.h"

namespace {

// Turns pointer input on a stencil into changes of its centre, rotation, scale and length. The
// left and right press handlers run their own loop until the button is up, while the gesture
// handler is called once per event and keeps its state in mGesture between calls. All three note
// the pose and areas at the start and compute each new pose from that note, so rounding does not
// build up over a drag. They ask for an undo record before the first change. At the end, buffered
// paint is merged through the old paint mask before the masks are rebuilt at the new place.
constexpr float kTwoPi = 6.2831855f;
constexpr int32_t kKeyControl = 130;
constexpr float kScalePerPixel = 0.001f;
constexpr int32_t kRightDragThreshold = 4;
constexpr int32_t kMenuListID = 51200;

// A widget on the root's modal stack until released or the scope ends.
class CModalGuard
{
public:
    CModalGuard(CWidget* widget, int32_t passHeartbeat)
    {
        // Stays null without a widget or when its root is no CBackdrop; the guard then does
        // nothing.
        mRoot = widget ? dynamic_cast<CBackdrop*>(widget->GetRootWidget()) : nullptr;
        // A nonzero result means the push failed. The root is forgotten so that Release does not
        // pop an entry this guard never pushed.
        if (mRoot && (passHeartbeat ? mRoot->PushModalPassHeartbeat(widget) : mRoot->PushModal(widget)))
            mRoot = nullptr;
    }
    ~CModalGuard() { Release(); }
    void Release()
    {
        if (mRoot)
            mRoot->PopModal();
        // Cleared so that an early Release and the destructor together pop only once.
        mRoot = nullptr;
    }
    // A copy would pop the same modal entry a second time.
    CModalGuard(const CModalGuard&) = delete;
    CModalGuard& operator=(const CModalGuard&) = delete;

private:
    CBackdrop* mRoot = nullptr;
};

// The pose fields a drag changes, set back exactly (no pivot kept, no refresh).
struct sPoseFields
{
    // Rotation is in whole turns (0.25 is 90 degrees), and length is before scaling: the ruler's
    // extent on the canvas is length times scale.
    float rotation, scale, length;
    // The centre is measured from the middle of the canvas, the pivot from the centre.
    fCRPoint centre, pivot;

    static sPoseFields Of(const CFrisketWidget* s)
    {
        return {s->GetRotation(), s->GetScale(), s->GetLength(), s->GetCentre(), s->GetPivotOffset()};
    }
    void Put(CFrisketWidget* s) const
    {
        s->SetScale(scale, 0, 0);
        s->SetRotation(rotation, 0, 0);
        s->SetLength(length, 0);
        s->SetCentre(centre, 0);
        s->SetPivotOffset(pivot, 0);
    }
};

// What a drag notes at the press.
struct sDragStart
{
    fCPoint p0;
    sPoseFields pose;
    // The area covered at the press in canvas pixels, for the paint mask; rect below is the same
    // in the view, for the guide mask.
    fCRect bounds;
    fCRect rect;
    fCRPoint pivot; // in the view's pixels
    // The pointer's angle about the pivot at the press, in radians.
    float a0 = 0.0f;
};

sDragStart NoteStart(const CVL3FrisketManager& m, CFrisketWidget* s, const fCPoint& p0)
{
    sDragStart d;
    d.p0 = p0;
    d.pose = sPoseFields::Of(s);
    s->GetCanvasBounds(d.bounds);
    d.rect = s->GetRect();
    const CCanvas* canvas = m.GetCanvas();
    const fCRPoint half = canvas
                              ? fCRPoint(float(canvas->GetWidth()) / 2.0f, float(canvas->GetHeight()) / 2.0f)
                              : fCRPoint(0.0f, 0.0f);
    // Half the canvas size turns the middle-based position into a canvas point: on a 1000 x 800
    // canvas, centre (10, 0) with pivot offset (0, 0) is canvas point (510, 400).
    d.pivot = m.CanvasToViewPoint(s->GetPivotOffset() + s->GetCentre() + half);
    d.a0 = std::atan2(float(p0.y) - d.pivot.y, float(p0.x) - d.pivot.x);
    return d;
}

float Zoom(const CVL3FrisketManager& m)
{
    const float z = m.GetZoom();
    // Callers divide by this, so a zoom of zero or less becomes 1.
    return z > 0.0f ? z : 1.0f;
}

// The centre moved by the pointer's travel from p0, in canvas units.
fCRPoint MovedCentre(const CVL3FrisketManager& m, const sDragStart& d, const fCPoint& p, bool axis)
{
    fCRPoint v(float(p.x - d.p0.x) / Zoom(m), float(p.y - d.p0.y) / Zoom(m));
    // Undoes the turn of the view, so the stencil follows the pointer on a rotated canvas. At zoom
    // 2 and angle 0, a travel of (40, 10) pixels gives (20, 5).
    v.Rotate(-m.GetViewAngle() * kTwoPi);
    // Applied after the turn, so the lock is to the canvas's axes, not the screen's. (20, 5)
    // becomes (20, 0); on a tie the vertical part is kept.
    if (axis) {
        if (std::fabs(v.x) <= std::fabs(v.y))
            v.x = 0.0f;
        else
            v.y = 0.0f;
    }
    return d.pose.centre + v;
}

float TurnedRotation(const sDragStart& d, const fCPoint& p, bool steps)
{
    const float a = std::atan2(float(p.y) - d.pivot.y, float(p.x) - d.pivot.x);
    float r = d.pose.rotation + (a - d.a0) / kTwoPi;
    // Snaps the resulting rotation, not the travel, to 1/24 turn (15 degrees): 0.35 gives 8.4,
    // rounded to 8, so 0.3333 or 120 degrees.
    if (steps)
        r = float(RoundHalfAway(24.0f * r)) / 24.0f;
    return r;
}

// Rebuilds the masks the stencil's mode uses, from the noted areas to the current ones.
error RebuildMasks(CVL3FrisketManager& m, CFrisketWidget* s, const sDragStart& d)
{
    const int32_t mode = s->GetMode();
    if (mode == kFrisketMasksPaint || mode == kFrisketMasksAndGuides) {
        fCRect now;
        s->GetCanvasBounds(now);
        if (error err = m.UpdatePaintMask(d.bounds, now))
            return err;
    }
    if (mode == kFrisketMasksAndGuides || mode == kFrisketGuides)
        return m.UpdateGuideMask(d.rect, s->GetRect());
    return kNoErr;
}

// Sends the undo request once, before the first change: the stencil is put back to
// the pose before the change for it, then the change is made again.
void RecordOnce(CFrisketWidget* s, const sDragStart& d, const sPoseFields& before, bool& recorded)
{
    if (recorded)
        return;
    const sPoseFields now = sPoseFields::Of(s);
    // A press or tick that leaves the pose as it was asks for no undo step. Length is not
    // compared, but a stretch also shifts the centre and is noticed through that.
    if (now.rotation == d.pose.rotation && now.scale == d.pose.scale && now.centre.x == d.pose.centre.x &&
        now.centre.y == d.pose.centre.y)
        return;
    // The receiver of the message must find the stencil in its old pose, so the new one is taken
    // off for the call and put back after it.
    before.Put(s);
    fCCmdTarget::SendToDocumentTarget(kMsgRecordStencils, s, MessageArg(s));
    now.Put(s);
    recorded = true;
}

} // namespace

CViewInputState& CVL3FrisketManager::Input() const
{
    // One fallback shared by all managers; being static, it outlives the returned reference.
    static CViewInputState application;
    if (mInput)
        return *mInput;
    if (CCanvasView* view = CanvasView(); view && view->GetViewInputState())
        return *view->GetViewInputState();
    return application;
}

fCPoint CVL3FrisketManager::PointerInView() const
{
    fCPoint at = Input().GetMousePosition();
    // Without a view the screen position is returned unconverted.
    if (mView)
        mView->ScreenToLocal(at);
    return at;
}

int32_t CVL3FrisketManager::CurrentTool() const
{
    int32_t tool = 0;
    // The receiver writes its answer through the pointer, so the tool stays 0 if nobody does.
    QueryDocumentTarget(kMsgStencilToolQuery, const_cast<CVL3FrisketManager*>(this), MessageArg(&tool));
    return tool;
}

error CVL3FrisketManager::TrackFrisketDrag(void* user, CWidget* widget, CWidget*& out, fCPoint& point)
{
    auto* m = static_cast<CVL3FrisketManager*>(user);
    auto* s = dynamic_cast<CFrisketWidget*>(widget);
    if (!m || !s)
        return kNoErr;
    CViewInputState& input = m->Input();
    const int32_t tool = m->CurrentTool();
    // Negative when the press is on neither end; the rest of the drag branches on this value.
    const int32_t end = s->HitTestRulerEnd(point);
    const bool take = tool == kToolMove || tool == kToolRotate || tool == kToolZoom || m->mPlacing ||
                      end >= 0 || input.IsKeyDown(kKeyOption) || input.IsKeyDown(kKeyCommand) ||
                      input.IsKeyDown(kKeySpace);
    if (!take)
        return kNoErr;
    if (m->mPlacing && m->mHost)
        m->mHost->UpdateCursor(s);
    out = s;
    // Held until the function returns, so the mask rebuild in the final return statement still
    // runs under it.
    CModalGuard modal(s, 1);
    // Must precede the calls below and any change of pose: the noted areas are what the masks are
    // later rebuilt from.
    const sDragStart d = NoteStart(*m, s, m->PointerInView());
    s->Raise(0);
    s->SetLifted(1, 0);
    s->SetInteracting(1, 0);

    // An end drag turns about the other end: where it is in the view, and the
    // pointer's angle about it at the press.
    fCRPoint endView(0.0f, 0.0f);
    float endA0 = 0.0f;
    if (end >= 0) {
        const CCanvas* canvas = m->GetCanvas();
        const fCRPoint half =
            canvas ? fCRPoint(float(canvas->GetWidth()) / 2.0f, float(canvas->GetHeight()) / 2.0f)
                   : fCRPoint(0.0f, 0.0f);
        const float rho = s->GetRotation() * kTwoPi;
        // Points to the end opposite the pressed one. With rotation 0, centre (0, 0) and a scaled
        // length of 200, pressing end 0 fixes the point (100, 0).
        const float k = end == 0 ? 0.5f : -0.5f;
        const float ls = s->GetLength() * s->GetScale();
        endView = m->CanvasToViewPoint(s->GetCentre() + half +
                                       fCRPoint(std::cos(rho) * k * ls, std::sin(rho) * k * ls));
        endA0 = std::atan2(float(d.p0.y) - endView.y, float(d.p0.x) - endView.x);
    }

    bool recorded = false;
    // Control ends the drag early but does not cancel it: the pose reached is kept and finished as
    // on a release.
    while (input.IsButtonDown() && !input.IsKeyDown(kKeyControl)) {
        input.RunOneTick();
        // The tick may have removed the stencil (a deleted painting).
        if (m->IndexOfFrisket(s) < 0) {
            // The stencil is gone, so the caller must not receive it and nothing below may touch
            // it.
            out = nullptr;
            return kNoErr;
        }
        const fCPoint p = m->PointerInView();
        s->StartFade();
        const bool shift = input.IsKeyDown(kKeyShift) != 0;
        const bool command = input.IsKeyDown(kKeyCommand) != 0;
        const bool option = input.IsKeyDown(kKeyOption) != 0;
        const sPoseFields before = sPoseFields::Of(s);
        // Keys are read anew each tick, so one drag can switch between moving, turning and
        // scaling. Moving wins over turning, and turning over scaling. With no tool or key asking
        // for anything the tick is skipped, without a record or refresh.
        if (end < 0) {
            if (input.IsKeyDown(kKeySpace) || tool == kToolMove || m->mPlacing)
                s->SetCentre(MovedCentre(*m, d, p, shift), 0);
            else if (command || tool == kToolRotate)
                s->SetRotation(TurnedRotation(d, p, shift), 1, 0);
            else if (option || tool == kToolZoom)
                s->SetScale(d.pose.scale + float(p.x - d.p0.x) * kScalePerPixel, 1, 0);
            else
                continue;
        } else {
            const CCanvas* canvas = m->GetCanvas();
            const fCRPoint half =
                canvas ? fCRPoint(float(canvas->GetWidth()) / 2.0f, float(canvas->GetHeight()) / 2.0f)
                       : fCRPoint(0.0f, 0.0f);
            const float k = end == 0 ? 0.5f : -0.5f;
            // Computed from the current pose at each call, because the turn below changes the pose
            // before the stretch asks again. The result is relative to the canvas middle; half is
            // added where a canvas point is needed.
            auto fixedEnd = [&] {
                const float rho = s->GetRotation() * kTwoPi;
                const float ls = s->GetLength() * s->GetScale();
                return s->GetCentre() + fCRPoint(std::cos(rho) * k * ls, std::sin(rho) * k * ls);
            };
            // Turned about the other end, so that it stays where it is.
            if (!option) {
                const fCRPoint f = fixedEnd();
                float r = d.pose.rotation +
                          (std::atan2(float(p.y) - endView.y, float(p.x) - endView.x) - endA0) / kTwoPi;
                if (shift)
                    r = float(RoundHalfAway(24.0f * r)) / 24.0f;
                const float r0 = s->GetRotation();
                s->SetRotation(r, 0, 0);
                // Read back from the stencil rather than taken from r, so the centre and pivot
                // turn by the rotation it really holds.
                const float delta = (s->GetRotation() - r0) * kTwoPi;
                fCRPoint centre = s->GetCentre();
                // The setter was told not to keep a pivot, so the centre must be swung about the
                // fixed end by hand, and the pivot offset turned with it.
                centre.RotateAbout(f, delta);
                fCRPoint offset = s->GetPivotOffset();
                offset.Rotate(delta);
                s->SetCentre(centre, 0);
                s->SetPivotOffset(offset, 0);
            }
            if (!command) {
                const float rho = s->GetRotation() * kTwoPi;
                const fCRPoint u(std::cos(rho), std::sin(rho));
                const float ls = s->GetLength() * s->GetScale();
                const fCRPoint q = m->CanvasToViewPoint(fixedEnd() + half);
                // The wanted length on the canvas: the pointer's distance from the fixed end,
                // divided by the zoom.
                const float n = std::hypot(float(p.x) - q.x, float(p.y) - q.y) / Zoom(*m);
                s->SetLength(n / s->GetScale(), 0);
                // Moves the centre by half the change in length to hold the fixed end. With k 0.5,
                // growing from 200 to 300 moves the centre by -50 along the ruler, and -50 + 150
                // is still 100.
                const fCRPoint shiftBy(u.x * k * (ls - n), u.y * k * (ls - n));
                // Takes the centre's shift out of the offset, so the pivot stays at the same
                // canvas point.
                s->SetPivotOffset(s->GetPivotOffset() - shiftBy, 0);
                s->SetCentre(s->GetCentre() + shiftBy, 0);
            }
        }
        RecordOnce(s, d, before, recorded);
        s->Refresh(1);
    }
    // Has to come before RebuildMasks: the buffered paint was laid down under the old mask and
    // must be merged through it.
    if (recorded)
        m->ApplyPaintMask();
    s->SetLifted(0, 0);
    s->SetInteracting(0, 1);
    if (m->mPlacing)
        SendToDocumentTarget(kMsgRecordStencil, s, MessageArg(s));
    return RebuildMasks(*m, s, d);
}

error CVL3FrisketManager::OnFrisketRightButton(void* user, CWidget* widget, CWidget*& out, fCPoint& /*point*/)
{
    auto* m = static_cast<CVL3FrisketManager*>(user);
    auto* s = dynamic_cast<CFrisketWidget*>(widget);
    if (!m || !s || !m->mCanvas)
        return kNoErr;
    CViewInputState& input = m->Input();
    if (m->mHost)
        m->mHost->UpdateCursor(s);
    out = s;
    CModalGuard modal(s, 0);
    // Not const, since the start point is moved when the drag begins.
    sDragStart d = NoteStart(*m, s, m->PointerInView());
    s->Raise(0);
    s->SetLifted(1, 0);
    s->SetInteracting(1, 0);

    bool dragging = false;
    while (input.IsSecondaryButtonDown()) {
        input.RunOneTick();
        if (m->IndexOfFrisket(s) < 0) {
            out = nullptr;
            return kNoErr;
        }
        const fCPoint p = m->PointerInView();
        s->StartFade();
        if (!dragging) {
            // Up to 4 pixels on both axes still counts as a click; 5 on either one starts the
            // drag, and coming back does not undo that.
            if (std::abs(p.x - d.p0.x) <= kRightDragThreshold &&
                std::abs(p.y - d.p0.y) <= kRightDragThreshold)
                continue;
            dragging = true;
            // Moves and scaling count from here, so the stencil does not jump by the threshold.
            d.p0 = p;
            // Nothing has changed the pose yet, so the record can be requested directly, without
            // RecordOnce.
            SendToDocumentTarget(kMsgRecordStencils, s, MessageArg(s));
        }
        const bool shift = input.IsKeyDown(kKeyShift) != 0;
        if (input.IsKeyDown(kKeyCommand)) {
            s->SetRotation(TurnedRotation(d, p, shift), 1, 1);
        } else if (input.IsKeyDown(kKeyOption)) {
            if (shift) {
                // The modal entry is popped before the message because its handling may destroy
                // the stencil; after it, s must not be used.
                modal.Release();
                out = nullptr;
                SendToDocumentTarget(kMsgDeleteStencil, s, MessageArg(s));
                return kNoErr;
            }
            s->SetScale(d.pose.scale + float(p.x - d.p0.x) * kScalePerPixel, 1, 1);
        } else {
            s->SetCentre(MovedCentre(*m, d, p, shift), 1);
        }
    }
    if (dragging)
        m->ApplyPaintMask();
    // The stencil must no longer be modal when the menu opens below.
    modal.Release();
    s->SetLifted(0, 0);
    s->SetInteracting(0, 1);
    if (dragging)
        return RebuildMasks(*m, s, d);

    // A click: the context menu at the pointer.
    if (!m->mHost)
        return kNoErr;
    fCArray<int32_t> disabled, checked;
    if (s->GetKind() == kFrisketKindRuler) {
        // The item numbers exceed the signed 32-bit range and are stored with the same bits:
        // 3000000342 becomes -1294966954.
        disabled.Add(int32_t(3000000342u));
        disabled.Add(int32_t(3000000343u));
    }
    // This item is ticked while the stencil is hidden.
    if (!s->IsVisible())
        checked.Add(int32_t(3000000350u));
    switch (s->GetMode()) {
    case kFrisketMasksPaint:
        checked.Add(int32_t(3000000338u));
        break;
    case kFrisketMasksAndGuides:
        checked.Add(int32_t(3000000337u));
        break;
    case kFrisketGuides:
        checked.Add(int32_t(3000000339u));
        break;
    default:
        break;
    }
    // Read again, so the menu opens where the button was released, not where it was pressed.
    fCPoint at = m->PointerInView();
    if (m->mView)
        m->mView->LocalToRoot(at);
    m->mHost->ShowPopup(s, kMenuListID, at, disabled, checked);
    return kNoErr;
}

error CVL3FrisketManager::OnFrisketGesture(void* user, CWidget* widget, CWidget*& out, fCPoint& /*point*/,
                                           int64_t data, int32_t phase)
{
    auto* m = static_cast<CVL3FrisketManager*>(user);
    auto* s = dynamic_cast<CFrisketWidget*>(widget);
    const auto* g = MessageArgPointer<sViewGesture>(data);
    if (!m || !s || !g)
        return kNoErr;
    out = s;
    sGestureStart& start = m->mGesture;
    // Only notes the start; the values that come with this event are not applied.
    if (phase == kGestureBegin) {
        start.centre = s->GetCentre();
        start.scale = s->GetScale();
        start.rotation = s->GetRotation();
        s->GetCanvasBounds(start.bounds);
        start.rect = s->GetRect();
        start.recorded = 0;
        s->Raise(0);
        s->SetLifted(1, 0);
        s->SetInteracting(1, 0);
        return kNoErr;
    }
    // Called just before each change, but sends only once per gesture, while the stencil is still
    // in its starting pose.
    auto record = [&] {
        if (!start.recorded) {
            SendToDocumentTarget(kMsgRecordStencils, s, MessageArg(s));
            start.recorded = 1;
        }
    };
    fCRPoint t = g->translation;
    t.Rotate(-m->GetViewAngle() * kTwoPi);
    t = t / Zoom(*m);
    // The gesture's scale is a factor on the starting one: 1.5 on 0.5 gives 0.75.
    const float scale = g->scale * start.scale;
    if (scale != s->GetScale()) {
        record();
        s->SetScale(scale, 1, 0);
    }
    // The gesture's rotation counts the other way, hence the subtraction. fmod keeps the sign, so
    // negatives are lifted by a turn: 0.1 - 0.25 = -0.15 becomes 0.85.
    float r = std::fmod(start.rotation - g->rotation, 1.0f);
    if (r < 0.0f)
        r += 1.0f;
    if (r != s->GetRotation()) {
        record();
        s->SetRotation(r, 1, 0);
    }
    // Set last, so the centre ends at the start plus the travel whatever the scale and rotation
    // calls did to it.
    const fCRPoint centre = start.centre + t;
    if (centre.x != s->GetCentre().x || centre.y != s->GetCentre().y) {
        record();
        s->SetCentre(centre, 1);
    }
    s->Update();
    if (phase != kGestureEnd)
        return kNoErr;
    if (start.recorded)
        m->ApplyPaintMask();
    s->SetLifted(0, 0);
    s->SetInteracting(0, 1);
    // RebuildMasks reads only the two areas; the other fields stay unset and must not be relied
    // on.
    sDragStart d;
    d.bounds = start.bounds;
    d.rect = start.rect;
    return RebuildMasks(*m, s, d);
}
