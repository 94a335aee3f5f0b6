// The stroke pipeline of CToolBase: points become a smoothed curve of brush
// edges, and each pair of successive edges a painted quadrilateral.

#include "tools/CToolBase.h"

error CToolBase::PaintFirstSegment(CCanvas*, CStrokeContext*, fCRect*)
{
    return kErrNotImplemented;
}
error CToolBase::PaintSegment(CCanvas*, CStrokeContext*, fCRect*)
{
    return kErrNotImplemented;
}
error CToolBase::PaintLastSegment(CCanvas*, CStrokeContext*, fCRect*)
{
    return kErrNotImplemented;
}
void CToolBase::InvalidateRect(CCanvas*, const fCRect&) {}
error CToolBase::PaintSegmentQuad(CCanvas*, CStrokeContext*, fCRect*)
{
    return kErrNotImplemented;
}
int32_t CToolBase::BuildCurve(CCanvas*)
{
    return 0;
}
error CToolBase::StartStroke(CCanvas*, CStrokeContext*, CStrokePoint*)
{
    return kErrNotImplemented;
}
error CToolBase::AddStrokePoint(CCanvas*, CStrokeContext*, CStrokePoint*, int32_t)
{
    return kErrNotImplemented;
}
error CToolBase::EndStroke(CCanvas*, CStrokeContext*, CStrokePoint*)
{
    return kErrNotImplemented;
}
error CToolBase::TrackPointer(CCanvas*, CStrokePoint*)
{
    return kNoErr;
}
