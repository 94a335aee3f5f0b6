/*
 * Spray strokes sweep no quadrilateral: every segment, the last included, moves mMid to the
 * current edge's point and hands the painting to PaintDab.
 */
#include "tools/CSprayToolBase.h"

error CSprayToolBase::PaintFirstSegment(CCanvas* canvas, CStrokeContext* target, fCRect* dirty)
{
    mMid = mCurrentEdge.point.Position();
    mLastMid = mMid;
    // The unsigned product wraps for a large or negative travel; travel 2 seeds 15838.
    mDabCount = uint32_t(mTravel) * 7919u;
    return PaintDab(canvas, target, dirty);
}

error CSprayToolBase::PaintSegment(CCanvas* canvas, CStrokeContext* target, fCRect* dirty)
{
    mLastMid = mMid;
    mMid = mCurrentEdge.point.Position();
    return PaintDab(canvas, target, dirty);
}

error CSprayToolBase::PaintLastSegment(CCanvas* canvas, CStrokeContext* target, fCRect* dirty)
{
    return PaintSegment(canvas, target, dirty);
}
