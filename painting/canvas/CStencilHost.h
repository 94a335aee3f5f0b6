#pragma once

#include <cstdint>

#include "Fennik/Core/fCArray.h"
#include "Fennik/Core/fCPoint.h"
#include "Fennik/Core/fErrors.h"

class fCStream;

// What the canvas needs of the stencils, which live above painting: a stroke guided
// along a stencil's edge, and the stencils the undo history saves and restores by
// identifier (see CUndoTarget). The stencil manager implements it and publishes it
// as gStencilHost for its lifetime; without a host no stroke is guided, there are no
// stencils and the identifier operations answer kErrBadParam.
class CStencilHost
{
public:
    // Moves a stroke's first position onto the edge of a guiding stencil.
    virtual void SnapStrokeStart(fCRPoint& position) = 0;
    // Fills path with the positions of the next segment along the stencil edge, up to
    // position; false when no stencil guides the stroke.
    virtual bool SnapStrokeSegment(const fCRPoint& position, fCArray<fCRPoint>& path) = 0;

    virtual int32_t GetStencilCount() = 0;
    virtual uint32_t GetStencilID(int32_t index) = 0;
    virtual error SaveStencil(uint32_t id, fCStream* stream, int32_t flag) = 0;
    virtual error LoadStencil(uint32_t id, fCStream* stream, int64_t length) = 0;
    virtual error BuildStencil(fCStream* stream, int64_t length, uint32_t id) = 0;
    virtual error RemoveStencil(uint32_t id) = 0;
    virtual error AddStencilFromSource(int32_t parameter, uint32_t id) = 0;

protected:
    ~CStencilHost() = default;
};

extern CStencilHost* gStencilHost;
