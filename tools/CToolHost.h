#pragma once

#include <cstdint>

#include "Fennik/Core/CPixel.h"
#include "Fennik/Core/fErrors.h"

class CCanvas;
struct CStrokePoint;

// What the tools need of the program above them: the colour and paint finish the
// user chose, a tick of the application during long strokes, and the brush
// outline's update as the pointer moves. The controller implements it and
// publishes it as gToolHost for its lifetime; without a host the tools paint
// opaque black with finish 0, run no tick and update no cursor.
class CToolHost
{
public:
    virtual CPixel GetCurrentColour() = 0;
    // 0..1.
    virtual float GetPaintFinish() = 0;
    // One tick of the application, so the interface keeps running while a long
    // stroke paints.
    virtual error RunOneTick() = 0;
    // The brush outline follows the point; nothingPainted is 1 when the call that
    // moved it painted nothing.
    virtual void UpdateCursor(CCanvas* canvas, const CStrokePoint& point, int32_t nothingPainted) = 0;

protected:
    ~CToolHost() = default;
};

extern CToolHost* gToolHost;
