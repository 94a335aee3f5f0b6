#pragma once

#include <cstdint>

#include "tools/CToolBase.h"

// The base of the tools that spray: each segment lays one dab at the brush's
// current point (the airbrush's mist, the glitter gun's flakes), so the paint
// builds up where the pen lingers.
class CSprayToolBase : public CToolBase
{
public:
    // mid and lastMid at the current point, the dab count seeded from the travel
    // counter, then the first dab.
    error PaintFirstSegment(CCanvas* canvas, CStrokeContext* target, fCRect* dirty) override;
    // mid moves to the current point, then a dab.
    error PaintSegment(CCanvas* canvas, CStrokeContext* target, fCRect* dirty) override;
    error PaintLastSegment(CCanvas* canvas, CStrokeContext* target, fCRect* dirty) override;

protected:
    // Lays one dab at the current edge's point and widens dirty by what it changed.
    virtual error PaintDab(CCanvas* canvas, CStrokeContext* target, fCRect* dirty) = 0;

    // Counts the dabs, so each dab scatters its paint in other places.
    uint32_t mDabCount = 0;
};
