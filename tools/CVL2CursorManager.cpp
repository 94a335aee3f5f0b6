/*
 * Decides what the pointer looks like over the main window and keeps the brush outline on the
 * canvas in step with the tool. A pointer move enters at UpdateCursor, which erases an outline no
 * longer wanted, asks for a cursor id by message and then shows either a software cursor or the
 * outline. UpdateOutline recomputes the shared mOutline record and invalidates its old and new
 * areas, and the canvas render later reads that record in DrawToolOutline. The forceRedraw field
 * links the two: while it is set an update always invalidates, and a render draws no outline,
 * which is how one is erased. Stroke points come in through UpdateStrokeOutline instead, since
 * UpdateCursor ignores plain pointer moves during a stroke.
 */
#include "tools/CVL2CursorManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Fennik/App/CAppMac.h"
#include "Fennik/Core/fCAppServices.h"
#include "Fennik/Core/fMaths.h"
#include "Fennik/TabletIO/PressureCurve.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "Fennik/Widgets/CWidget.h"
#include "painting/canvas/CCanvas.h"
#include "painting/view/CCanvasView.h"
#include "tools/CToolBase.h"

namespace {

constexpr float kTwoPi = 6.2831855f;
// The outline's tubes reach 2.75 pixels (a little more across the squeezed
// ellipses) beside their lines; the invalidation covers 3.75.
constexpr float kInvalidMargin = 3.75f;
constexpr int32_t kBandHeight = 16;
// In view pixels, so zoom counts: a 10 pixel brush has radius 5 at zoom 1 and gets a pointer, but
// radius 10 at zoom 2 and gets its outline. Exactly 8 still shows the outline.
constexpr float kMinOutlineRadius = 8.0f;

// Bytes are compared, not values, so 0.0 and -0.0 count as a change; that costs one extra redraw
// and nothing more.
bool SameState(const COutlineState& a, const COutlineState& b)
{
    return std::memcmp(&a, &b, sizeof(COutlineState)) == 0;
}

} // namespace

CVL2CursorManager::CVL2CursorManager()
{
    // Every byte of the state is written, so the comparison sees only the fields.
    std::memset(static_cast<void*>(&mOutline), 0, sizeof mOutline);
    // Not left at the memset's 0: UpdateOutline tests for exactly -1 before it invalidates an old
    // outline.
    mOutline.toolID = -1;
}

error CVL2CursorManager::HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform)
{
    switch (id) {
    case kMsgPointerMode:
    case kMsgPointerStyle:
        if (int32_t* value = MessageArgPointer<int32_t>(arg)) {
            int32_t& field = id == kMsgPointerMode ? mPointerMode : mPointerStyle;
            if (perform)
                field = *value;
            else
                *value = field;
        }
        return kNoErr;
    case kMsgCanvasChanged:
        mCanvas = MessageArgPointer<CCanvas>(arg);
        return kNoErr;
    case kMsgCursorQuery:
        // A query from another sender leaves the answer as the caller preset it. The test of
        // mCanvas also protects AnswerCursorQuery, which uses the canvas unchecked.
        if (int32_t* answer = MessageArgPointer<int32_t>(arg))
            if (mCanvas && sender && sender == CanvasViewWidget())
                AnswerCursorQuery(*answer);
        return kNoErr;
    default:
        return fCCmdTarget::HandleMessage(id, sender, arg, perform);
    }
}

// With no application, or one that is not a CAppMac, the fields keep their zeros: nothing pressed.
CVL2CursorManager::sInput CVL2CursorManager::ReadInput() const
{
    sInput input;
    if (const CAppMac* app = dynamic_cast<const CAppMac*>(gApp)) {
        input.down = app->IsLButtonDown() && !app->IsControlDown() ? 1 : 0;
        input.ctrlClick = app->IsControlClick();
        input.option = app->IsOptionDown();
    }
    return input;
}

CWidget* CVL2CursorManager::CanvasViewWidget() const
{
    const CCanvasView* view = CCanvasView::Of(mCanvas);
    return view ? view->GetViewWidget() : nullptr;
}

// Later choices override earlier ones: the pointer mode picks the default, the tool may replace
// it, and the Option and Control keys replace both. The move, rotate and zoom tools therefore keep
// their own cursors in pointer mode too.
void CVL2CursorManager::AnswerCursorQuery(int32_t& answer) const
{
    // A pane in front of the canvas, or the keys driving the window: a pointer.
    const CWidget* top = mRoot ? mRoot->GetTopModal() : nullptr;
    if ((top && top != CanvasViewWidget()) || mKeyMode) {
        // Other presets stay as they are, such as the kCursorSystem that UpdateCursor starts from.
        if (answer == kCursorOutline)
            answer = kCursorPointer;
        return;
    }
    const int32_t base = BasePointer();
    int32_t c = mPointerMode ? base : kCursorOutline;
    const sInput input = ReadInput();
    CToolBase* tool = mCanvas->GetCurrentTool();
    switch (tool ? tool->GetToolID() : 0) {
    case kToolPencil:
    case kToolColourSampler:
        c = base;
        break;
    case kToolMove:
        c = input.down || input.ctrlClick ? kCursorNone : kCursorMove;
        break;
    case kToolRotate:
        c = kCursorRotate;
        break;
    case kToolZoom:
        c = kCursorZoom;
        break;
    case kToolGlitterGun:
    case kToolAirbrush:
        if (input.down)
            c = base;
        break;
    default:
        break;
    }
    // Option alone gives the pointer, Option with a Control press the rotate cursor, and a Control
    // press alone hides the cursor.
    if (input.option)
        c = input.ctrlClick ? kCursorRotate : base;
    else if (input.ctrlClick)
        c = kCursorNone;
    answer = c;
}

void CVL2CursorManager::UpdateCursor(CWidget* widget, const CStrokePoint* point, int32_t flush)
{
    if (!mRoot)
        return;
    if (!widget) {
        // The pointer left the window: the outline goes, the system cursor returns.
        if (OutlineShown()) {
            // With this set, the flushed render inside UpdateOutline skips the outline, so what
            // reaches the window is the canvas without it.
            mOutline.forceRedraw = 1;
            if (UpdateOutline(point, 1) == 2)
                mLastButtonDown = 0;
            // No later render of the canvas may draw it again.
            mOutline.toolID = -1;
            mStrokeOutline = 0;
        }
        mCurrentCursor = kCursorSystem;
        // Makes the next outline answer count as arriving, so the tool is shown the new pointer
        // position when the pointer comes back.
        mLastAnswer = kCursorSystem;
        if (gApp) {
            if (gApp->IsCustomCursorShowing())
                gApp->HideCustomCursor();
            if (!gApp->IsSystemCursorVisible())
                gApp->ShowSystemCursor();
        }
        return;
    }
    // During a stroke the pipeline moves the outline with the painted points.
    if (!point && mCanvas && mCanvas->IsStroking())
        return;

    // The preset is what remains when nobody answers: the system cursor.
    int32_t c = kCursorSystem;
    SendToInterfaceTarget(kMsgCursorQuery, widget, MessageArg(&c));

    if (OutlineShown() && c != kCursorOutline) {
        mOutline.forceRedraw = 1;
        UpdateOutline(point, flush);
        // A cursor id is no tool id: no outline is drawn any more.
        mOutline.toolID = c;
        mStrokeOutline = 0;
    }
    // An outline that comes now (over the canvas from another cursor, the system's over
    // a pane included, or for another tool) is placed from the tool's own point, where
    // that tool last saw the pointer: after a pane or a mode that held the pointer, or a
    // change of tool, that can be anywhere. The tool is shown the pointer where it is
    // now first.
    CToolBase* tool = mCanvas ? mCanvas->GetCurrentTool() : nullptr;
    const bool arriving = c == kCursorOutline && (mLastAnswer != kCursorOutline || tool != mAnsweredTool);
    // The answer itself is kept, even if a brush too small for an outline turns c into a pointer
    // below. Otherwise each move with such a brush would count as arriving again.
    mLastAnswer = c;
    mAnsweredTool = tool;
    if (c == kCursorSystem) {
        if (mCurrentCursor != kCursorSystem)
            mRoot->SetCursor(nullptr, fCPoint(0, 0));
        mCurrentCursor = kCursorSystem;
        mLastButtonDown = 0;
        return;
    }
    if (c == kCursorOutline) {
        if (arriving && !point)
            TrackPointerNow();
        mOutline.forceRedraw = 0;
        if (UpdateOutline(point, flush) == 2) {
            // A result of 2 for a small radius leaves mOutline untouched, so it still describes
            // the outline on the screen. The forced second call gets past that early return,
            // invalidates the old area and stores toolID -1.
            if (mCurrentCursor == kCursorOutline) {
                mOutline.forceRedraw = 1;
                UpdateOutline(point, 0);
            }
            c = BasePointer();
            mLastButtonDown = 0;
        } else {
            if (mCurrentCursor != kCursorOutline && gApp) {
                gApp->HideCustomCursor();
                gApp->HideSystemCursor();
            }
            if (!gApp || gApp->IsSystemCursorVisible() || gApp->IsCustomCursorShowing())
                mRoot->HideCursor();
            mCurrentCursor = kCursorOutline;
            mStrokeOutline = 0;
            return;
        }
    } else if (c == kCursorNone) {
        mRoot->HideCursor();
        mCurrentCursor = kCursorNone;
        return;
    }
    if (mOutlineDrawn) {
        mOutline.forceRedraw = 1;
        UpdateOutline(point, 0);
    }
    if (c == mCurrentCursor)
        return;
    mCurrentCursor = c;
    mRoot->SetCursorByID(c);
    mRoot->ShowCursor();
}

void CVL2CursorManager::TrackPointerNow()
{
    CCanvasView* view = CCanvasView::Of(mCanvas);
    if (CCanvasPointerRouter* router = view ? view->GetPointerRouter() : nullptr)
        router->Hover(view->GetViewWidget());
}

// The tool and mCanvas must not be null; UpdateOutline checks both first. Every field of state is
// written except forceRedraw, which stays the caller's.
bool CVL2CursorManager::ComputeOutline(CToolBase* tool, const CStrokePoint* point, int32_t down,
                                       COutlineState& state)
{
    const CStrokePoint at = point ? *point : tool->GetCurrentEdge().point;
    const fCRPoint dir = tool->GetCurrentEdge().direction;
    const int32_t id = tool->GetToolID();

    // The representative pressure of the tool's pressure curve.
    SetPressureCurveLevel(tool->GetCommonValue());
    const float lv = gPressureCurveLevel, st = gPressureCurveStrength;
    // A strength of 0.5 leaves the level as it is; level 0.5 with strength 0.25 gives 0.5 / (2 *
    // 0.5 + 1) = 0.25. Strength 0 at level 1 makes infinity times 0, a NaN, and the level is then
    // used unbent.
    float b = lv / ((1.0f / st - 2.0f) * (1.0f - lv) + 1.0f);
    if (!std::isfinite(b))
        b = lv;
    float s = 0.0f;
    // The two halves of each curve meet at b = 0.5, at 0.75 for the oil brush and at 1 for the
    // others. The clamp below thus holds the others at full pressure from there on.
    if (id == kToolOilBrush)
        s = b < 0.5f ? b * 1.4f + 0.05f : std::min((2.0f * b - 1.0f) * 0.25f + 0.75f, 1.0f);
    else
        s = b < 0.5f ? b * 1.9f + 0.05f : std::min((2.0f * b - 1.0f) * 2.74f + 1.0f, 1.224f);
    s = std::clamp(s, 0.0f, 1.0f);

    // The oil brush shows its full width, not the narrow start of a stroke.
    float width = 0.0f;
    // The width depends on the distance travelled, so a long distance is lent to the tool for this
    // one call and the real one put back. A press that has moved more than 1 shows its actual
    // width.
    if (id == kToolOilBrush && !(down && tool->GetTravelled() > 1.0f)) {
        const float travelled = tool->GetTravelled();
        tool->SetTravelled(10000.0f);
        width = tool->GetBrushWidth(s);
        tool->SetTravelled(travelled);
    } else {
        width = tool->GetBrushWidth(s);
    }
    const float zoom = mCanvas->GetViewZoom();
    const float radius = zoom * width * 0.5f;

    fCRPoint view = at.Position();
    if (const CCanvasView* canvasView = CCanvasView::Of(mCanvas))
        canvasView->CanvasToView(view);

    float altitude = at.altitude, azimuth = at.azimuth;
    // Treating these tools as upright while dragged sends them into the branch below, which turns
    // them with the stroke.
    if ((id == kToolPaintRoller || id == kToolPaletteKnife || id == kToolOilBrush) && down &&
        tool->GetTravelled() > 0.0f)
        altitude = 1.0f;
    // Taken before the lean lowers altitude, so the quarter turn below still applies to a pen that
    // was upright.
    const float upright = altitude;
    // Angles are in turns here. A stroke along +x gives 0 + 0.75, and with an unrotated view the
    // final angle is 0.75 turn, whose sine and cosine (-1, 0) lay the shape's length along x.
    if (altitude > 0.95f) {
        // Upright pens and dragged brushes follow the stroke's direction.
        azimuth = std::atan2(dir.y, dir.x) / kTwoPi + 0.75f;
        if (azimuth > 1.0f)
            azimuth -= 1.0f;
    }
    if (id == kToolAirbrush || id == kToolGlitterGun) {
        altitude = std::min(altitude, 1.0f - tool->GetProperty(kPropLean) / 1.6f);
        if (upright > 0.95f)
            azimuth += tool->GetMirrored() ? 0.75f : 0.25f;
    }
    // fmod keeps the sign of its argument, so a negative angle is moved up by one full turn.
    float angle = std::fmod(((1.5f - azimuth) - mCanvas->GetViewAngle()) * kTwoPi, kTwoPi);
    if (angle < 0.0f)
        angle += kTwoPi;

    state.x = view.x;
    state.y = view.y;
    state.pressure = at.pressure;
    state.altitude = altitude;
    state.azimuth = azimuth;
    state.flag = at.flag;
    state.toolID = id;
    state.buttonDown = down;
    state.angle = angle;
    state.zoom = zoom;
    state.radius = radius;
    state.halfLength = radius * tool->GetDabLengthScale();
    return true;
}

// A result of 2 without forceRedraw leaves the record alone when the pointer mode is on or the
// radius is too small, so the caller can still erase what it describes. A forced call passes both
// tests, because an outline must be removable after the mode was switched on or the brush shrank.
int32_t CVL2CursorManager::UpdateOutline(const CStrokePoint* point, int32_t flush)
{
    CWidget* view = mCanvas ? CanvasViewWidget() : nullptr;
    if (!view || (mPointerMode && !mOutline.forceRedraw))
        return 2;
    const sInput input = ReadInput();
    const int32_t down = input.down || input.ctrlClick ? 1 : 0;
    const COutlineState old = mOutline;
    // Starting from a copy carries forceRedraw over, so that field cannot make the two states
    // differ.
    COutlineState state = old;
    CToolBase* tool = mCanvas->GetCurrentTool();
    if (!tool) {
        // The outline shown for the tool that is gone must not stay on the screen.
        if (old.toolID > 0)
            InvalidateOutline(old);
        mOutline.toolID = -1;
        return 2;
    }
    ComputeOutline(tool, point, down, state);
    if (state.radius < kMinOutlineRadius) {
        state.toolID = -1;
        if (!mOutline.forceRedraw)
            return 2;
    }
    const bool changed = !SameState(state, old) || mOutline.forceRedraw;
    if (changed && old.toolID != -1)
        InvalidateOutline(old);
    mOutline = state;
    mOutline.forceRedraw = old.forceRedraw;
    if (state.toolID == kToolPaletteKnife || state.toolID == kToolPaintRoller) {
        OutlineBladeEnds(state, 1.0f, mShapePoints);
        if (state.toolID == kToolPaintRoller && down)
            OutlineBarCorners(state, mShapePoints);
    }
    if (changed)
        InvalidateOutline(mOutline);
    // This must run before forceRedraw is cleared below: a forced update has to render while
    // DrawToolOutline still refuses to draw.
    if (flush)
        view->Update();
    mLastButtonDown = down;
    mOutline.forceRedraw = 0;
    return 0;
}

// A result of 2 leaves mStrokeOutline as it was. UpdateCursor clears it once the outline is erased
// or becomes the cursor itself.
int32_t CVL2CursorManager::UpdateStrokeOutline(const CStrokePoint& point, int32_t flush)
{
    const int32_t result = UpdateOutline(&point, flush);
    if (result == 0 && mCurrentCursor != kCursorOutline)
        mStrokeOutline = 1;
    return result;
}

// ---- invalidation ----------------------------------------------------------------------------
//
// The shape's centre lines are sampled at most a pixel apart; every pixel the
// drawing touches lies within 2.84 pixels of a line, so within 3.34 of a sample.
// The samples, grown by 3.75, are gathered into horizontal bands of 16 rows, and
// each band is invalidated as the runs its samples cover.

void CVL2CursorManager::SampleRing(float cx, float cy, float radius)
{
    // The extra 8 keeps the spacing below a pixel and gives even a zero radius some samples:
    // radius 10 takes 63 + 8 = 71, about 0.89 apart.
    const int32_t n = int32_t(std::ceil(kTwoPi * radius)) + 8;
    for (int32_t i = 0; i < n; ++i) {
        float s = 0.0f, c = 1.0f;
        LookupSinCos(kTwoPi * float(i) / float(n), s, c);
        mSamples.push_back(fCRPoint(cx + radius * c, cy + radius * s));
    }
}

// The half axis a lies along (sin, cos) of the state's angle and b at right angles to it. Counting
// by the longer axis keeps the steps within a pixel all round.
void CVL2CursorManager::SampleEllipse(const COutlineState& state, float cx, float cy, float a, float b)
{
    float sa = 0.0f, ca = 1.0f;
    LookupSinCos(state.angle, sa, ca);
    const int32_t n = int32_t(std::ceil(kTwoPi * std::max(a, b))) + 8;
    for (int32_t i = 0; i < n; ++i) {
        float s = 0.0f, c = 1.0f;
        LookupSinCos(kTwoPi * float(i) / float(n), s, c);
        const float lx = a * c, ly = b * s;
        mSamples.push_back(fCRPoint(cx + lx * sa - ly * ca, cy + lx * ca + ly * sa));
    }
}

void CVL2CursorManager::SampleSegment(const fCRPoint& p0, const fCRPoint& p1)
{
    const float len = std::sqrt((p1.x - p0.x) * (p1.x - p0.x) + (p1.y - p0.y) * (p1.y - p0.y));
    // The added 1 avoids a division by zero for a segment of no length; a length of 10 gives 12
    // samples, both ends included, 0.91 apart.
    const int32_t n = int32_t(std::ceil(len)) + 1;
    for (int32_t i = 0; i <= n; ++i) {
        const float t = float(i) / float(n);
        mSamples.push_back(fCRPoint(p0.x + t * (p1.x - p0.x), p0.y + t * (p1.y - p0.y)));
    }
}

void CVL2CursorManager::InvalidateOutline(const COutlineState& state)
{
    CWidget* view = mCanvas ? CanvasViewWidget() : nullptr;
    if (!view)
        return;
    mSamples.clear();
    const float R = state.radius, H = state.halfLength;
    fCRPoint ends[4];
    switch (state.toolID) {
    case kToolOilBrush:
        SampleEllipse(state, state.x, state.y, 0.9f * H, 0.9f * R);
        break;
    case kToolCrayon:
    case kToolChalk:
    case kToolPen:
    case kToolEraser:
    case kToolPaintTube:
        SampleRing(state.x, state.y, 0.9f * R);
        break;
    case kToolPaintRoller:
        OutlineBarCorners(state, ends);
        for (int32_t i = 0; i < 4; ++i)
            SampleSegment(ends[i], ends[(i + 1) % 4]);
        [[fallthrough]];
    case kToolPaletteKnife:
        // Both button states: the ring and the longer blade, which holds the shorter.
        SampleRing(state.x, state.y, R);
        OutlineBladeEnds(state, 1.0f, ends);
        SampleSegment(ends[0], ends[1]);
        break;
    case kToolGlitterGun:
    case kToolAirbrush: {
        float sa = 0.0f, ca = 1.0f;
        LookupSinCos(state.angle, sa, ca);
        const float r = 0.9f * R, t = state.altitude;
        // An upright tool (t = 1) gives no shift and a circle of radius r. At t = 0.5 the centre
        // moves back by 0.6 r and the half axes become about 1.02 r and 0.8 r.
        const float shift = 1.2f * r * (1.0f - t);
        SampleEllipse(state, state.x - shift * sa, state.y - shift * ca, r / std::sqrt(0.0625f * t + 0.9375f),
                      r / (1.5f - 0.5f * t));
        break;
    }
    // Also reached with toolID -1, so a state without an outline invalidates nothing.
    default:
        return;
    }
    if (mSamples.empty())
        return;

    float top = mSamples[0].y;
    for (const fCRPoint& p : mSamples)
        top = std::min(top, p.y);
    // Taken from the topmost sample, so no row offset below is negative; integer division rounds
    // toward zero and would put negative rows in the wrong band.
    const int32_t origin = int32_t(std::floor(top - kInvalidMargin));
    // (band, left, right) runs, sorted and merged per band.
    struct sRun
    {
        int32_t band;
        int32_t left, right;
        bool operator<(const sRun& o) const { return band != o.band ? band < o.band : left < o.left; }
    };
    // A grown sample spans at most 10 rows, so it touches one or two bands of 16; hence twice the
    // sample count.
    std::vector<sRun> runs;
    runs.reserve(mSamples.size() * 2);
    for (const fCRPoint& p : mSamples) {
        const int32_t left = int32_t(std::floor(p.x - kInvalidMargin));
        const int32_t right = int32_t(std::ceil(p.x + kInvalidMargin)) + 1;
        const int32_t b0 = (int32_t(std::floor(p.y - kInvalidMargin)) - origin) / kBandHeight;
        const int32_t b1 = (int32_t(std::ceil(p.y + kInvalidMargin)) - origin) / kBandHeight;
        for (int32_t b = b0; b <= b1; ++b)
            runs.push_back({b, left, right});
    }
    std::sort(runs.begin(), runs.end());
    // Runs with a gap of up to 4 pixels are joined: 10 to 20 and 23 to 33 become 10 to 33, while
    // one starting at 25 stays apart from 10 to 20. Across the middle of a large ring this leaves
    // two narrow rectangles and spares the inside. The maximum is needed because runs with the
    // same left edge are not sorted by their right.
    for (size_t i = 0; i < runs.size();) {
        sRun run = runs[i++];
        while (i < runs.size() && runs[i].band == run.band && runs[i].left <= run.right + 4)
            run.right = std::max(run.right, runs[i++].right);
        const int32_t y = origin + run.band * kBandHeight;
        view->InvalidateLocalRect(fCRect(run.left, y, run.right, y + kBandHeight), 0);
    }
}

void CVL2CursorManager::DrawToolOutline(const fCRect& clip, CImage* image)
{
    // Cleared before the tests, so a render that skips the outline also records that none is on
    // the screen.
    mOutlineDrawn = 0;
    if (!mCanvas || mCanvas->GetOutlineSuppressed() || mPointerMode || mOutline.toolID <= 0 ||
        mOutline.forceRedraw)
        return;
    if (DrawOutlineShape(mOutline, clip, image, mCanvas->GetRenderer()))
        mOutlineDrawn = 1;
}
