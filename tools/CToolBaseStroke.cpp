// The stroke pipeline of CToolBase: pointer samples are thinned into a point
// list, smoothed into a Catmull-Rom curve of brush edges, and each pair of
// successive edges becomes a painted quadrilateral.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Fennik/Core/fMaths.h"
#include "painting/canvas/CCanvas.h"
#include "painting/cells/CPaintCellNav.h"
#include "tools/BrushSampling.h"
#include "tools/CToolBase.h"
#include "tools/CToolHost.h"

namespace {

// Marks mLastMid as not yet set. StartStroke stores it and PaintSegmentQuad tests for exactly this
// value, so the first quadrilateral of a stroke takes its own middle as the last one and adds a
// step of zero to mTravelled.
constexpr float kUnsetMid = -2e9f;
// One AddStrokePoint call paints for this long at most.
constexpr uint32_t kPaintBudgetMs = 31;
// The end of a stroke renders what it painted this often.
constexpr uint32_t kEndRenderMs = 100;
// Limits what the pointer adds in AddStrokePoint. Points of a replayed stencil path and the two
// closing points of EndStroke go into the list regardless.
constexpr int32_t kMaxPoints = 40;

fCRPoint Scaled(const fCRPoint& v, float f)
{
    return {v.x * f, v.y * f};
}

float LengthOf(const fCRPoint& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y);
}

// The result is squared, so thresholds compared with it are squared too: 25.0f stands for 5 units.
// Callers take the root where they need a real length.
float Distance2(const fCRPoint& a, const fCRPoint& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

float Distance2(const CStrokePoint& a, const CStrokePoint& b)
{
    return Distance2(a.Position(), b.Position());
}

// A unit vector; a zero vector stays zero.
fCRPoint Normalised(const fCRPoint& v)
{
    const float length = LengthOf(v);
    return length > 0.0f ? v / length : v;
}

bool IsZero(const fCRPoint& v)
{
    return v.x == 0.0f && v.y == 0.0f;
}

// A quarter turn that keeps the length: direction (1, 0) gives (0, 1). Edges are built as left =
// centre - normal * h and right = centre + normal * h, so a change of sign here would swap the two
// ends of the brush.
fCRPoint NormalOf(const fCRPoint& direction)
{
    return {-direction.y, direction.x};
}

// Widens dirty by r; an empty rectangle adds nothing.
void AddToDirty(fCRect& dirty, const fCRect& r)
{
    if (r.IsEmpty())
        return;
    if (dirty.IsEmpty())
        dirty = r;
    else
        dirty.Union(r);
}

} // namespace

error CToolBase::AppendPoint(const CStrokePoint& point)
{
    CStrokePoint copy = point;
    // A corner mark belongs to a point's place in the list, so one brought in by the caller is
    // dropped. AddStrokePoint sets the mark on the stored element afterwards.
    copy.corner = 0;
    return mPoints.Add(copy);
}

// ---- StartStroke, AddStrokePoint, EndStroke ---------------------------------------

error CToolBase::StartStroke(CCanvas* canvas, CStrokeContext* target, CStrokePoint* first)
{
    (void)target;
    if (!canvas || !first)
        return kErrBadParam;
    mReplayingPath = 0;
    // Must come before the resets below: it may turn the brush towards the first point, which the
    // stroke keeps as its starting direction, while the points and curve points it leaves behind
    // are replaced.
    if (error err = TrackPointer(canvas, first))
        return err;
    mCurvePosition = 0.0f;
    mCarriedDistance = 0.0f;
    mTravelled = 0.0f;
    mStrokeCalls = 0;
    mSegmentsPainted = 0;
    // Lies below real pressures, so the first std::max in AddStrokePoint takes the point's own.
    // PaintLastSegment reads a negative value as no pressure seen yet.
    mMaxPressure = -10000.0f;
    mLastMid.x = kUnsetMid;
    mPreviousGrainMin = mPreviousGrainMax = -1;
    mPoints.RemoveAll();
    mFade = 0.95f;

    // The stencil shift is written back into first, so the caller sees the moved position and the
    // stroke starts from it.
    if (canvas->GetStencilsOn()) {
        fCRPoint at = first->Position();
        canvas->ApplyFrisketToPoint(at);
        first->x = at.x;
        first->y = at.y;
    }
    CStrokePoint point = *first;
    point.corner = 0;
    AppendPoint(point);
    mLastPoint = mPreviousPoint = point;
    for (CStrokePoint& c : mCurvePoints)
        c = point;
    canvas->ClearDirtySpans();
    mPreviousEdge.left = mPreviousEdge.right = fCRPoint(-10000.0f, -10000.0f);

    // A clean brush, or one whose settings or colour changed, starts empty; LoadBrush
    // may blend new paint into what a dirty brush still carries.
    if (mStrokeCount == 0 || mNeedsReload)
        for (CBrushSample& sample : mCurrentEdge.samples)
            sample = CBrushSample{};
    LoadBrush();
    mNeedsReload = 0;
    // SampleBrush reads the samples of both edges, so both must start with the new load; otherwise
    // paint of the stroke before would still be in the previous edge.
    for (int32_t i = 0; i < kBrushSamples; ++i)
        mPreviousEdge.samples[i] = mCurrentEdge.samples[i];
    return kNoErr;
}

// Takes in one pointer sample and paints what curve it makes possible. A throttle of 0 switches
// the time test off. The point is changed in place: its pressure before the first segment, its
// position by the stencils.
error CToolBase::AddStrokePoint(CCanvas* canvas, CStrokeContext* target, CStrokePoint* point,
                                int32_t throttle)
{
    if (!canvas || !point)
        return kErrBadParam;
    // A stroke never starts thinner than the firmest pressure seen before its first
    // segment.
    mMaxPressure = std::max(mMaxPressure, point->pressure);
    if (mSegmentsPainted == 0) {
        for (CStrokePoint& c : mCurvePoints)
            c.pressure = mMaxPressure;
        mLastPoint.pressure = mMaxPressure;
        point->pressure = mMaxPressure;
        for (CStrokePoint& p : mPoints)
            p.pressure = mMaxPressure;
    }
    // Copied before the stencils move point, so the cursor is shown at the pointer and not at the
    // stencil's edge.
    const CStrokePoint cursorPoint = *point;
    // ReplayStencilPath calls this method again for the path's points; testing mReplayingPath ends
    // the recursion after one level.
    if (canvas->GetStencilsOn() && !mReplayingPath)
        if (error err = ReplayStencilPath(canvas, target, point, throttle))
            return err;

    // Acceptance: points are thinned by time, distance and count.
    CStrokePoint p = *point;
    bool accept = true;
    float d2 = Distance2(p, mLastPoint);
    if (!mReplayingPath) {
        // Without the flag the point is pulled halfway to the last accepted one, which evens out
        // jitter: a step from 0 to 4 is taken as 2, and d2 must be measured again, now 4 instead
        // of 16.
        if (p.flag == 0)
            p = (p + mLastPoint) / 2.0f;
        d2 = Distance2(p, mLastPoint);
        const bool timely = throttle == 0 || mAcceptTimer.GetElapsed() > 17 || (p.flag != 0 && d2 > 25.0f);
        if (timely)
            mAcceptTimer.Reset();
        // The distance is squared, so at zoom 4 the point must be more than 0.5 units away, at
        // zoom 1 more than 1. Tools with arc-length spacing that heed pauses also take points that
        // stand still.
        const bool far = d2 > 1.0f / canvas->GetViewZoom() || (UsesArcLengthSpacing() && !IgnoresPauses());
        accept = timely && far && mPoints.count < kMaxPoints;
    }
    if (accept) {
        const int32_t before = mPoints.count;
        // Out of memory leaves the point out of the list; it still becomes the last
        // point, without the corner test.
        if (AppendPoint(p) == kNoErr && before > 1) {
            // By the law of cosines the angle at mLastPoint is below 90 degrees when this holds.
            // From (0, 0) over (10, 0) back to (5, 1): 26 < 26 + 100, a corner; on to (20, 0): 400
            // < 200 fails. The mark goes on the new point but means a turn at the one before it,
            // as BuildCurve expects.
            const float turn = Distance2(p, mPreviousPoint);
            if (turn > 0.0f && turn < d2 + Distance2(mLastPoint, mPreviousPoint))
                mPoints[mPoints.count - 1].corner = 1;
        }
        // The old last point has to be handed on before it is overwritten; the next corner test
        // needs the last two accepted points.
        mPreviousPoint = mLastPoint;
        mLastPoint = p;
        mLastPoint.corner = 0;
    }

    fCRect dirty;
    if (error err = PaintCurvePoints(canvas, target, dirty, true, false))
        return err;

    if (canvas->GetPreviewKind() == 0 && !mReplayingPath && gToolHost)
        gToolHost->UpdateCursor(canvas, cursorPoint, dirty.IsEmpty() ? 1 : 0);
    if (!dirty.IsEmpty()) {
        if (error err = canvas->RenderRect(dirty, 1))
            return err;
        canvas->ClearDirtySpans();
    }
    ++mStrokeCalls;
    return kNoErr;
}

error CToolBase::ReplayStencilPath(CCanvas* canvas, CStrokeContext* target, CStrokePoint* point,
                                   int32_t throttle)
{
    // The stencils turn the step to point into a path along their edge: every path
    // point but the last is painted as a point of its own, always accepted; the last
    // one continues as point.
    fCArray<fCRPoint> path;
    // Makes the nested AddStrokePoint calls skip both the stencils and the thinning, and makes
    // BuildCurve draw straight spans. It is cleared after the loop on failure too, because the
    // loop ends through err and does not return.
    mReplayingPath = 1;
    error err = canvas->ApplyFrisketToPath(point->Position(), path);
    // A copy, since each nested AddStrokePoint moves mLastPoint. Pressure and the other values are
    // spread evenly from here: with n = 4 the painted steps lie at 1/4, 2/4 and 3/4, and point
    // itself takes the fourth position.
    const CStrokePoint from = mLastPoint;
    const int32_t n = path.count;
    for (int32_t k = 1; k < n && !err; ++k) {
        CStrokePoint step = from + (*point - from) * (float(k) / float(n));
        step.x = path[k - 1].x;
        step.y = path[k - 1].y;
        err = AddStrokePoint(canvas, target, &step, throttle);
    }
    mReplayingPath = 0;
    if (!err && n > 0) {
        point->x = path[n - 1].x;
        point->y = path[n - 1].y;
    }
    return err;
}

// Pulls curve points from BuildCurve one by one and paints a segment up to each. With budget it
// may stop early and leave the rest in mPoints and mCurvePosition; with ending it runs the list
// out and renders in between. What is painted but not yet rendered is left in dirty for the
// caller.
error CToolBase::PaintCurvePoints(CCanvas* canvas, CStrokeContext* target, fCRect& dirty, bool budget,
                                  bool ending)
{
    CTimer clock;
    while (BuildCurve(canvas)) {
        // Done after BuildCurve, which still measures the direction from the old edge point. The
        // edge moves to the oldest of the three curve points, because the two newer ones may yet
        // be smoothed.
        mPreviousEdge.point = mCurrentEdge.point;
        mCurrentEdge.point = mCurvePoints[0];
        fCRect segment;
        if (ending) {
            // The end of a stroke paints only where the curve has a direction.
            if (IsZero(mCurrentEdge.direction))
                continue;
            // The oil brush fades out over its last brush width only: a quick flick
            // leaves few points, and fading over all of them would thin the stroke
            // to a hairline long before the pointer's end.
            if (GetToolID() == kToolOilBrush && mPoints.count < 5 && mPoints.count > 0) {
                const CStrokePoint& end = mPoints[mPoints.count - 1];
                const float reach = GetBrushWidth(std::min(mCurrentEdge.point.pressure, 1.0f));
                if (Distance2(mCurrentEdge.point, end) <= reach * reach)
                    FadePressure();
            }
            if (error err = PaintSegment(canvas, target, &segment))
                return err;
        } else {
            const error err = mSegmentsPainted == 0 ? PaintFirstSegment(canvas, target, &segment)
                                                    : PaintSegment(canvas, target, &segment);
            if (err)
                return err;
        }
        // Counts segments off the canvas as well, so the lead-in of PaintFirstSegment is not
        // repeated when the stroke enters the canvas later.
        ++mSegmentsPainted;
        if (!segment.IsEmpty()) {
            InvalidateRect(canvas, segment);
            AddToDirty(dirty, segment);
        }
        // Tested after the segment, so a call that gets a curve point makes progress however slow
        // the painting is.
        if (budget && clock.GetElapsed() >= kPaintBudgetMs) {
            // The rest of the curve waits for the next call; the interface runs meanwhile.
            if (gToolHost)
                gToolHost->RunOneTick();
            break;
        }
        if (ending && clock.GetElapsed() >= kEndRenderMs && !dirty.IsEmpty()) {
            if (error err = canvas->RenderRect(dirty, 1))
                return err;
            // What was rendered is dropped from dirty, so the next render covers the segments
            // painted since.
            dirty = fCRect();
            clock.Reset();
        }
    }
    return kNoErr;
}

// Thins the end of an oil stroke step by step, with the factor itself falling faster each time:
// 0.95, then 0.95 * 0.9999 = 0.949905, then about 0.94972. StartStroke and EndStroke set it back
// to 0.95.
void CToolBase::FadePressure()
{
    if (GetToolID() != kToolOilBrush)
        return;
    mCurrentEdge.point.pressure *= mFade;
    mFade *= mFade + 0.0499f;
}

// Moves on by one edge without BuildCurve, for the closing segments. The whole edge is copied,
// ends and samples included, while the current one keeps its direction and its old ends until a
// segment method replaces or extends them. Both normals come out equal, so PaintSegment takes its
// straight case unless point is a corner.
void CToolBase::ShiftEdges(const CStrokePoint& point)
{
    const fCRPoint direction = mCurrentEdge.direction;
    mPreviousEdge = mCurrentEdge;
    mCurrentEdge.point = point;
    if (IsZero(mPreviousEdge.direction))
        mPreviousEdge.direction = direction;
    mPreviousEdge.normal = NormalOf(mPreviousEdge.direction);
    mCurrentEdge.normal = NormalOf(mCurrentEdge.direction);
}

error CToolBase::EndStroke(CCanvas* canvas, CStrokeContext* target, CStrokePoint* last)
{
    if (!canvas || !last)
        return kErrBadParam;
    // Sends the final position through the stencils as well; throttle 0 keeps the time test from
    // rejecting it. AddStrokePoint leaves the position bent to the stencil in last for the code
    // below.
    if (canvas->GetStencilsOn() && mPoints.count > 0)
        AddStrokePoint(canvas, target, last, 0);

    fCRect dirty;
    mFade = 0.95f;
    if (mSegmentsPainted >= 1) {
        // The last point twice, so the curve reaches it.
        AppendPoint(*last);
        AppendPoint(*last);
        if (error err = PaintCurvePoints(canvas, target, dirty, false, true))
            return err;
    }
    fCRect segment;
    // The curve has been painted up to mCurvePoints[0], so two smoothed points are still ahead.
    // Longer strokes go through mCurvePoints[1] here; mCurvePoints[2] follows as the last segment.
    if (mStrokeCalls > 3 && mSegmentsPainted > 1 && !IgnoresPauses() && !mReplayingPath) {
        ShiftEdges(mCurvePoints[1]);
        FadePressure();
        if (error err = PaintSegment(canvas, target, &segment))
            return err;
        if (!segment.IsEmpty()) {
            InvalidateRect(canvas, segment);
            AddToDirty(dirty, segment);
        }
    }
    ShiftEdges(mCurvePoints[2]);
    if (IgnoresPauses() && mSegmentsPainted == 0)
        mCurrentEdge.point.pressure = mMaxPressure;
    else
        FadePressure();
    // PaintEdges widens the rectangle it is given, so a leftover from the segment above would be
    // invalidated a second time.
    segment = fCRect();
    if (error err = PaintLastSegment(canvas, target, &segment))
        return err;
    if (!segment.IsEmpty()) {
        InvalidateRect(canvas, segment);
        AddToDirty(dirty, segment);
    }
    if (!dirty.IsEmpty())
        if (error err = canvas->RenderRect(dirty, 1))
            return err;

    if (GetToolID() != kToolAirbrush)
        mPoints.RemoveAll();
    // A count read from a settings record may be INT32_MAX or negative: both wrap to 0.
    mStrokeCount = mStrokeCount < 0 || mStrokeCount == INT32_MAX ? 0 : mStrokeCount + 1;
    // Follows the update of mStrokeCount, so the next stroke's random state comes from its own
    // number.
    mRandom = CRandomState(0, mStrokeCount);
    mTravelled = 0.0f;
    return kNoErr;
}

// ---- the curve -------------------------------------------------------------------

void CToolBase::EmitCurvePoint(const CStrokePoint& c, float weight, bool keepCorner)
{
    // The three newest curve points, oldest first. These are references into mCurvePoints, so the
    // shift has to run from oldest to newest or a point would be lost.
    CStrokePoint& oldest = mCurvePoints[0];
    CStrokePoint& middle = mCurvePoints[1];
    CStrokePoint& newest = mCurvePoints[2];
    oldest = middle;
    middle = newest;
    newest = c;
    if (!keepCorner)
        newest.corner = 0;
    // The path turns back by more than a right angle at the middle point.
    if (mSegmentsPainted > 0 &&
        Distance2(newest, oldest) < Distance2(newest, middle) + Distance2(middle, oldest))
        newest.corner = 1;
    // Without a corner the middle point moves to the mean of its neighbours: between (0, 0) and
    // (4, 0), a middle of (2, 4) becomes (2, 0). It is the next oldest point, so a curve point is
    // smoothed before the edge reaches it. Corners and stencil paths stay where they are.
    const bool corner = oldest.corner || middle.corner || newest.corner;
    if (!corner && !mReplayingPath) {
        middle = (oldest + newest) / 2.0f;
        middle.corner = 0;
    }

    mPreviousEdge.direction = mCurrentEdge.direction;
    fCRPoint direction;
    if (corner) {
        direction = oldest.Position() - mCurrentEdge.point.Position();
    } else if (mSegmentsPainted == 0) {
        // At the start the older points may still all be the first one, which gives no direction.
        // Shifting once more helps: with the first point at 0 and the new one at 8, the middle is
        // 4, so oldest becomes 4, middle 6, and the direction runs from 4 to 8.
        oldest = middle;
        middle = (oldest + newest) / 2.0f;
        middle.corner = 0;
        direction = newest.Position() - oldest.Position();
    } else {
        // The previous direction is a unit vector, so weight acts as a distance: for a step of 2
        // units and a weight of 8 the old direction counts four times as much as the new. Greater
        // weights turn the brush more slowly.
        direction =
            (oldest.Position() - mCurrentEdge.point.Position()) + Scaled(mPreviousEdge.direction, weight);
    }
    direction = Normalised(direction);
    mCurrentEdge.direction = direction;
    if ((!corner && mSegmentsPainted == 0) || IsZero(mPreviousEdge.direction))
        mPreviousEdge.direction = direction;
    mPreviousEdge.normal = NormalOf(mPreviousEdge.direction);
    mCurrentEdge.normal = NormalOf(mCurrentEdge.direction);
}

// Advances along the point list until one curve point is emitted and returns 1, or returns 0 when
// more points are needed. The whole part of mCurvePosition is the index of P1, its fraction the t
// between P1 and P2. State is kept in members, so a later call carries on at the same place.
int32_t CToolBase::BuildCurve(CCanvas* canvas)
{
    const float zoom = canvas ? canvas->GetViewZoom() : 1.0f;
    for (;;) {
        const int32_t count = mPoints.count;
        if (count <= 3)
            return 0;
        const int32_t i = int32_t(mCurvePosition);
        const float t0 = mCurvePosition - float(i);
        if (i >= count - 1)
            return 0;

        const CStrokePoint& P1 = mPoints[i];
        const CStrokePoint& P2 = mPoints[std::min(i + 1, count - 1)];
        // Copies, because the corner cases below replace them; P1 and P2 stay references into the
        // list. At either end of the list the missing neighbour is the end point itself.
        CStrokePoint P0 = mPoints[std::max(i - 1, 0)];
        CStrokePoint P3 = mPoints[std::min(i + 2, count - 1)];
        // A corner mark stands for a sharp turn at the point before it: the curve
        // goes straight into and out of the turning point.
        if (P2.corner || mReplayingPath) {
            // Mirrors P2 at P1: for P1 = 10 and P2 = 14 it gives 6. The tangent at P1 then points
            // straight at P2, and with P3 mirrored too the span is a straight line.
            P0 = P1 + (P1 - P2);
            P0.corner = 0;
        }
        if (P3.corner || mReplayingPath) {
            P3 = P2 + (P2 - P1);
            P3.corner = 0;
        }
        const fCRPoint p0 = P0.Position(), p1 = P1.Position(), p2 = P2.Position(), p3 = P3.Position();
        const float chord = std::sqrt(Distance2(p1, p2));
        const float pressure = std::clamp(P1.pressure + t0 * (P2.pressure - P1.pressure), 0.0f, 1.0f);
        float spacing = GetDabSpacing(GetBrushWidth(pressure));

        // The curve point at t, its pressure and altitude between P1 and P2.
        auto pointAt = [&](float t) {
            CStrokePoint c(CatmullRomPoint(t, p0, p1, p2, p3), P1.pressure + t * (P2.pressure - P1.pressure),
                           P1.altitude + t * (P2.altitude - P1.altitude), P2.azimuth,
                           (P1.flag | P2.flag) ? 1 : 0);
            return c;
        };
        bool made = false;
        if (!UsesArcLengthSpacing()) {
            if (zoom > 1.0f) {
                // Zoomed in, the spacing shrinks so the paint stays continuous.
                float s = spacing / zoom;
                float minimum = 0.5f;
                if (GetToolID() == kToolOilBrush) {
                    s = std::max(s, 0.6f);
                    minimum = 1.1f;
                } else if (GetToolID() == kToolPaletteKnife) {
                    minimum = 1.1f;
                } else {
                    s = std::max(s, 0.5f);
                }
                // The zoom divides twice: at zoom 2 a spacing of 8 becomes 4 and then 2. The
                // minimum keeps the number of dabs bounded at high zoom.
                spacing = std::max(minimum, s / zoom);
            }
            // Where along the chord the next point falls. With chord 10, t0 0.3, 1 carried and
            // spacing 4 it is 3 + 4 - 1 = 6, so t = 0.6. With spacing 9 it is 11, past the end:
            // the remaining 7 are added to the carried 1, and the next span places its point at 9
            // - 8 = 1. A zero chord is skipped, which also guards the division below.
            const float d = chord * t0 + spacing - mCarriedDistance;
            if (chord + mCarriedDistance < spacing || chord <= 0.0f || d >= chord) {
                mCarriedDistance += chord * (1.0f - t0);
                mCurvePosition = float(i + 1);
            } else {
                const float t = std::max(d / chord, 0.0f);
                mCarriedDistance = 0.0f;
                mCurvePosition = float(i) + t;
                EmitCurvePoint(pointAt(t), GetCurveTension(), false);
                made = true;
            }
        } else {
            const float probe = std::sqrt(
                Distance2(CatmullRomPoint(0.3751f, p0, p1, p2, p3), CatmullRomPoint(0.375f, p0, p1, p2, p3)));
            // Scales t so that a step covers about 1 / (40 * zoom) units. If the curve moves 10
            // units per unit of t, probe is 0.001 and dt 0.0025 at zoom 1, a step of 0.025 units.
            // Where the curve stands still, the huge dt reaches the end in one step.
            const float dt = probe > 0.0f ? (0.0001f / probe) / (zoom * 40.0f) : 1000000.0f;
            float t = t0;
            // For nearly coincident points, starts less than one dt before the end, so the loop
            // below finishes in a single step.
            if (chord < 0.0002f)
                t = std::max(1.0f - 0.9f * dt, 0.0f);
            fCRPoint at = CatmullRomPoint(t, p0, p1, p2, p3);
            while (!made) {
                t = std::min(t + dt, 1.0f);
                const fCRPoint next = CatmullRomPoint(t, p0, p1, p2, p3);
                mCarriedDistance += std::sqrt(Distance2(at, next));
                at = next;
                if (mCarriedDistance >= spacing) {
                    mCarriedDistance = 0.0f;
                    mCurvePosition = float(i) + t;
                    EmitCurvePoint(pointAt(t), GetCurveTension(), false);
                    made = true;
                } else if (t >= 1.0f) {
                    mCurvePosition = float(i + 1);
                    // A pause of the pointer leaves a curve point at the segment's end.
                    if (!IgnoresPauses() && !mReplayingPath && mCurveTimer.GetElapsed() > 3) {
                        EmitCurvePoint(P2, GetCurveTension(), true);
                        made = true;
                    }
                    break;
                }
            }
        }
        // Keeps one point before P1 as its left neighbour: position 2.3 becomes 1.3 in a list
        // shorter by one. This also makes room under kMaxPoints for new pointer samples.
        if (mCurvePosition >= 2.0f) {
            mPoints.RemoveAt(0);
            mCurvePosition -= 1.0f;
        }
        if (made) {
            mCurveTimer.Reset();
            return 1;
        }
    }
}

// ---- the segments ------------------------------------------------------------------

error CToolBase::PaintEdges(CCanvas* canvas, CStrokeContext* target, fCRect* dirty)
{
    // The brush load is brought up to date before the quadrilateral is painted with it. All
    // segment kinds come through here, and several calls for one segment collect in the same dirty
    // rectangle.
    UpdateBrushLoad(canvas, target);
    fCRect painted;
    if (error err = PaintSegmentQuad(canvas, target, &painted))
        return err;
    if (dirty)
        AddToDirty(*dirty, painted);
    return kNoErr;
}

error CToolBase::PaintFirstSegment(CCanvas* canvas, CStrokeContext* target, fCRect* dirty)
{
    mSegmentKind = kSegmentFirst;
    const float h1 = HalfWidth(mCurrentEdge.point.pressure);
    // Read before mPreviousEdge.point is replaced below, so the back end keeps the width of the
    // point that was there.
    const float h0 = HalfWidth(mPreviousEdge.point.pressure);
    const float h = (h0 + h1) / 2.0f;
    const fCRPoint n = mCurrentEdge.normal;
    const fCRPoint at = mCurrentEdge.point.Position();
    mCurrentEdge.left = at - Scaled(n, h1);
    mCurrentEdge.right = at + Scaled(n, h1);
    // The lead-in starts behind the first point.
    const CStrokePoint lead(Scaled(mCurrentEdge.direction, h * GetStartLeadIn()), 0.0f, 1.0f, 0.0f, 0);
    mPreviousEdge.point = mCurrentEdge.point - lead;
    mPreviousEdge.point.corner = 0;
    const fCRPoint back = mPreviousEdge.point.Position();
    mPreviousEdge.left = back - Scaled(n, h0);
    mPreviousEdge.right = back + Scaled(n, h0);
    if (error err = PaintEdges(canvas, target, dirty))
        return err;
    mTravel = OffsetByTravel(RoundHalfAway(h + 5.5f));
    return kNoErr;
}

error CToolBase::PaintSegment(CCanvas* canvas, CStrokeContext* target, fCRect* dirty)
{
    const float h = HalfWidth(mCurrentEdge.point.pressure);
    const fCRPoint nPrev = mPreviousEdge.normal, nCur = mCurrentEdge.normal;
    const fCRPoint sum = nPrev + nCur;
    // For unit normals this is 2 + 2 cos(turn), so no angle has to be computed: 4 is straight on,
    // 3.8793852 is 20 degrees and 3.732051 is 30. Up to 20 degrees takes one quadrilateral, up to
    // 30 two, beyond that four.
    const float c = sum.x * sum.x + sum.y * sum.y;
    const fCRPoint from = mPreviousEdge.point.Position(), to = mCurrentEdge.point.Position();
    // Successive steps join up because PaintSegmentQuad moves the previous ends to the current
    // ones after it has painted.
    auto step = [&](const fCRPoint& centre, const fCRPoint& normal) {
        mCurrentEdge.left = centre - Scaled(normal, h);
        mCurrentEdge.right = centre + Scaled(normal, h);
        return PaintEdges(canvas, target, dirty);
    };
    if (!mCurrentEdge.point.corner) {
        mSegmentKind = kSegmentOrdinary;
        // The bisector of the two normals; normals that cancel out take the current one.
        const fCRPoint b = c > 0.0f ? sum / std::sqrt(c) : nCur;
        // Each normal halves the remaining angle: for a turn of 90 degrees they stand at 22.5, 45,
        // 67.5 and 90, and the fourth step ends exactly at the current edge.
        if (c < 3.732051f) {
            // A turn above 30 degrees: four sub-steps turning the edge gradually.
            const fCRPoint normals[4] = {Normalised(nPrev + b), b, Normalised(b + nCur), nCur};
            for (int32_t k = 1; k <= 4; ++k) {
                const fCRPoint centre = from + Scaled(to - from, float(k) / 4.0f);
                if (error err = step(centre, normals[k - 1]))
                    return err;
            }
        } else if (c >= 3.8793852f) {
            if (error err = step(to, nCur))
                return err;
        } else {
            if (error err = step(Scaled(from + to, 0.5f), b))
                return err;
            if (error err = step(to, nCur))
                return err;
        }
    } else {
        // A sharp turn at the previous point: the brush runs on past the corner, then
        // turns over and starts again behind the corner.
        const float overshoot = h * GetCornerOvershoot();
        mSegmentKind = kSegmentCornerOvershoot;
        const fCRPoint ahead = Scaled(mPreviousEdge.direction, overshoot);
        // The current ends still are those of the segment before, so adding to them extends the
        // brush in its old direction.
        mCurrentEdge.left += ahead;
        mCurrentEdge.right += ahead;
        if (error err = PaintEdges(canvas, target, dirty))
            return err;
        mSegmentKind = kSegmentAfterCorner;
        mMirrored = !mMirrored;
        mCurrentEdge.left = to - Scaled(nCur, h);
        mCurrentEdge.right = to + Scaled(nCur, h);
        const fCRPoint behind = Scaled(mCurrentEdge.direction, overshoot);
        // Has to follow the first PaintEdges, which left the previous ends out beyond the corner;
        // starting from there would paint a quadrilateral across the turn.
        mPreviousEdge.left = mCurrentEdge.left - behind;
        mPreviousEdge.right = mCurrentEdge.right - behind;
        if (error err = PaintEdges(canvas, target, dirty))
            return err;
    }
    mTravel = OffsetByTravel(RoundHalfAway(mCurrentEdge.point.pressure * 20.0f + 5.5f));
    return kNoErr;
}

error CToolBase::PaintLastSegment(CCanvas* canvas, CStrokeContext* target, fCRect* dirty)
{
    const fCRPoint at = mCurrentEdge.point.Position();
    if (mSegmentsPainted == 0) {
        // A click: one dab, oriented by the pen's lean, or by the travel when the pen
        // is nearly upright.
        mSegmentKind = kSegmentDab;
        // A click of StartStroke and EndStroke alone has seen no pressure yet; its
        // dab takes the point's own, not the unset -10000.
        if (mMaxPressure < 0.0f)
            mMaxPressure = std::max(mCurrentEdge.point.pressure, 0.0f);
        mCurrentEdge.point.pressure = mPreviousEdge.point.pressure = mMaxPressure;
        mTravelled = 10000.0f;
        const float h = HalfWidth(mCurrentEdge.point.pressure);
        float a = mCurrentEdge.point.azimuth;
        // Gives the direction in turns. For (1, 0), a is 0.25 and theta 450 degrees, so v is (0,
        // -1) and w points along (1, 0): the dab lies across the travel.
        if ((mCurrentEdge.point.altitude + mPreviousEdge.point.altitude) / 2.0f > 0.95f)
            a = std::atan2(mCurrentEdge.direction.y, mCurrentEdge.direction.x) / (2.0f * float(M_PI)) + 0.25f;
        const float theta = (1.5f - a) * 2.0f * float(M_PI);
        const fCRPoint v(std::cos(theta), -std::sin(theta));
        const fCRPoint w = Scaled(fCRPoint(std::sin(theta), std::cos(theta)), h * GetDabLengthScale());
        mCurrentEdge.left = at - Scaled(v, h) + w;
        mCurrentEdge.right = at + Scaled(v, h) + w;
        // Puts the back edge as far behind the point as the front edge is ahead, so the dab is
        // centred on it. With h = 5 and a length scale of 0.5 it is 10 across and 5 long.
        mPreviousEdge.left = mCurrentEdge.left - Scaled(w, 2.0f);
        mPreviousEdge.right = mCurrentEdge.right - Scaled(w, 2.0f);
    } else {
        mSegmentKind = kSegmentLast;
        const float h = HalfWidth(mCurrentEdge.point.pressure);
        if (GetToolID() == kToolOilBrush) {
            // A rounded end.
            mCurrentEdge.left = at + Scaled(mPreviousEdge.direction - mCurrentEdge.normal, h * 0.7f);
            // Both ends lie diagonally ahead of the point. On a straight run with h = 10 they are
            // 7 ahead and 7 aside, about 9.9 from the point, hence nearly on the circle of the
            // brush's half width.
            mCurrentEdge.right = at + Scaled(mPreviousEdge.direction + mCurrentEdge.normal, h * 0.7f);
        } else {
            const fCRPoint ahead = Scaled(mPreviousEdge.direction, h * GetEndOvershoot());
            mCurrentEdge.left += ahead;
            mCurrentEdge.right += ahead;
        }
    }
    if (error err = PaintEdges(canvas, target, dirty))
        return err;
    mTravel += 500;
    return kNoErr;
}

// ---- the pointer between strokes -----------------------------------------------------

error CToolBase::TrackPointer(CCanvas* canvas, CStrokePoint* point)
{
    if (!canvas || !point)
        return kNoErr;
    const float zoom = canvas->GetViewZoom();
    if (GetToolID() == kToolAirbrush) {
        if (!mSprayStarted) {
            for (CStrokePoint& c : mCurvePoints)
                c = *point;
            mLastPoint = mPreviousPoint = *point;
            mPoints.RemoveAll();
            AppendPoint(*point);
            mSprayStarted = 1;
        } else if (Distance2(*point, mLastPoint) > (zoom <= 1.0f ? 1.0f : 1.0f / zoom)) {
            EmitCurvePoint(*point, 8.0f, false);
            // The airbrush list is cut back to its three newest points, so it cannot grow while
            // the pointer moves between strokes.
            if (AppendPoint(*point) == kNoErr && mPoints.count > 3)
                mPoints.RemoveAt(0, mPoints.count - 3);
            if (mCurrentEdge.point.corner)
                mMirrored = !mMirrored;
            mPreviousPoint = mLastPoint;
            mLastPoint = *point;
        }
    } else {
        if (!mSprayStarted) {
            for (CStrokePoint& c : mCurvePoints) {
                c = *point;
                c.corner = 0;
            }
            mSprayStarted = 1;
        }
        // The distance is measured on the screen: at zoom 2 a move of more than about 0.45 canvas
        // units counts.
        if (std::sqrt(Distance2(*point, mCurrentEdge.point)) * zoom > 0.901f) {
            mPreviousEdge.direction = mCurrentEdge.direction;
            // Here the newest point is first, the reverse of EmitCurvePoint. StartStroke
            // overwrites all three, so this order does not reach the curve of a stroke.
            mCurvePoints[2] = mCurvePoints[1];
            mCurvePoints[1] = mCurvePoints[0];
            mCurvePoints[0] = CStrokePoint(point->Position(), 0.0f, 1.0f, 0.0f, 0);
            fCRPoint d = point->Position() - mCurrentEdge.point.Position();
            // Steps of up to one pixel, a diagonal one being 1.414, give jagged directions. Over
            // (0, 0), (1, 0), (1, 1) the direction is therefore taken across both steps as (1, 1)
            // instead of (0, 1).
            if (Distance2(mCurvePoints[0], mCurvePoints[1]) < 1.42f * 1.42f &&
                Distance2(mCurvePoints[1], mCurvePoints[2]) < 1.42f * 1.42f) {
                mCurvePoints[1] = (mCurvePoints[0] + mCurvePoints[2]) / 2.0f;
                d = mCurvePoints[0].Position() - mCurvePoints[2].Position();
            }
            d += Scaled(mPreviousEdge.direction, 8.0f);
            // With no direction to be had the old one stays, so the brush does not lose its
            // orientation.
            if (!IsZero(d))
                mCurrentEdge.direction = Normalised(d);
            mCurrentEdge.point = *point;
            mCurrentEdge.point.corner = 0;
        }
    }
    if ((mCurrentEdge.point.altitude + mPreviousEdge.point.altitude) / 2.0f <= 0.98f)
        mCurrentEdge.direction = Normalised(mCurrentEdge.direction);
    return kNoErr;
}

// ---- one quadrilateral ---------------------------------------------------------------

error CToolBase::PaintSegmentQuad(CCanvas* canvas, CStrokeContext* target, fCRect* dirty)
{
    const float h = HalfWidth(mCurrentEdge.point.pressure);
    if (h <= 0.0f)
        return kNoErr;
    if (!canvas || !target || !target->layerCells)
        return kErrOutOfMemory;
    // The eraser takes paint away alike on every grain and never reads the range.
    if (GetToolID() != kToolEraser)
        MeasureGrain(target, h);

    if (GetToolID() != kToolPaintTube) {
        mMid = Scaled(mCurrentEdge.left + mCurrentEdge.right, 0.5f);
        if (mLastMid.x == kUnsetMid)
            mLastMid = mMid;
        mLastStep = LengthOf(mMid - mLastMid);
        mTravelled += mLastStep;
        mLastMid = mMid;
    }

    const fCRPoint A = mPreviousEdge.left, B = mPreviousEdge.right;
    const fCRPoint C = mCurrentEdge.left, D = mCurrentEdge.right;
    const float minX = std::min({A.x, B.x, C.x, D.x}), maxX = std::max({A.x, B.x, C.x, D.x});
    const float minY = std::min({A.y, B.y, C.y, D.y}), maxY = std::max({A.y, B.y, C.y, D.y});
    // Rounding takes back at most half of the added unit, so the box still encloses the corners:
    // 10.2 to 20.4 becomes 9 to 21.
    const fCRect box(RoundHalfAway(minX - 1.0f), RoundHalfAway(minY - 1.0f), RoundHalfAway(maxX + 1.0f),
                     RoundHalfAway(maxY + 1.0f));
    // Off the canvas nothing is painted or saved, and the previous edge keeps its ends.
    if (!box.Intersects(fCRect(0, 0, canvas->GetWidth(), canvas->GetHeight())))
        return kNoErr;
    if (dirty)
        *dirty = box;

    // The cells must be in the undo step before they change: painting without
    // them would make undo restore the wrong cells.
    if (error err = canvas->SaveUndoRegion(*target, box))
        return err;

    fCRPoint crossing;
    SegmentIntersection(crossing, A, B, C, D);
    int32_t mode = -1;
    // In a tight turn the two edges cross and the corners no longer form a simple quadrilateral.
    // The side of the line from D to B on which the crossing lies selects the mode: with D (0, 0)
    // and B (0, -2), a crossing at (1, -1) gives 5 and one at (-1, -1) gives 6. Without a crossing
    // it stays -1.
    if (crossing.x != kNoIntersection || crossing.y != kNoIntersection)
        mode = (B.x - D.x) * (crossing.y - D.y) - (B.y - D.y) * (crossing.x - D.x) >= 0.0f ? 5 : 6;
    if (error err = RasterizeQuad(target, mode, crossing))
        return err;
    // The next quadrilateral starts where this one ended. After an error the ends stay as they
    // were.
    mPreviousEdge.left = C;
    mPreviousEdge.right = D;
    return kNoErr;
}

void CToolBase::InvalidateRect(CCanvas* canvas, const fCRect& r)
{
    // Without this test an empty canvas would give std::clamp an upper bound of -1 below its lower
    // bound of 0, which is undefined.
    if (!canvas || canvas->GetWidth() <= 0 || canvas->GetHeight() <= 0)
        return;
    const int32_t right = canvas->GetWidth() - 1, bottom = canvas->GetHeight() - 1;
    // Both bounds are inclusive from here on: with a width of 100, a right side of 100 becomes 99,
    // the last column, and the loop over rows includes y1.
    const int32_t left = std::clamp(r.left, 0, right), x1 = std::clamp(r.right, 0, right);
    const int32_t top = std::clamp(r.top, 0, bottom), y1 = std::clamp(r.bottom, 0, bottom);
    for (int32_t y = top; y <= y1; ++y)
        canvas->AddDirtySpan(y, left, x1);
    canvas->AddDirtyRows(top, y1);
    canvas->AddDirtyColumns(left, x1);
}
