#pragma once

#include <cstdint>

#include "Fennik/Core/CPixel.h"
#include "Fennik/Core/fCPoint.h"
#include "Fennik/Core/fCRect.h"
#include "Fennik/Core/fCString.h"
#include "Fennik/Core/fErrors.h"

class CImage;
class CLayerBase;
class CQLRUndoManager;
class CToolBase;
class CVL3Renderer;
class fCProgress;
struct CStrokeContext;
struct sCanvasResizeRecord;

// What the canvas needs of the controller that owns it: the renderer, the undo
// history's painting steps, layer selection and the project's resolution (the
// stencils have their own host, CStencilHost). The controller implements it and sets
// it on its canvas; a canvas without a host renders nothing and records no undo. Each
// operation has a harmless default, so an implementation overrides what it has.
class CCanvasHost
{
public:
    virtual ~CCanvasHost() = default;

    virtual CVL3Renderer* GetRenderer() { return nullptr; }
    // The undo history, which the canvas hands to its layer manager for recording.
    virtual CQLRUndoManager* GetUndoManager() { return nullptr; }
    virtual CToolBase* GetCurrentTool() { return nullptr; }
    virtual CPixel GetCurrentColour() { return CPixel(0xFF000000u); }

    // ---- the undo history's painting step ----
    virtual void BeginBlockStep(int32_t /*kind*/, int32_t /*parameter*/) {}
    // 0 when the cells of the rectangle are saved (or nothing is recorded); an error
    // means the cells must not be painted.
    virtual error SaveRegion(const fCRect& /*rect*/, const CStrokeContext& /*source*/) { return kNoErr; }
    virtual error EndBlockStep() { return kNoErr; }
    virtual error RecordCanvasResize(CLayerBase* const* /*layers*/, int32_t /*count*/,
                                     const sCanvasResizeRecord& /*record*/, fCProgress* /*progress*/)
    {
        return kNoErr;
    }

    // Draws the current tool's brush outline over the view (the cursor manager's).
    virtual void DrawToolOutline(CImage* /*target*/, const fCRect& /*rect*/) {}

    // Shows the layer transform panel for the layer (the interface root's).
    virtual void ShowLayerTransformPanel(int32_t /*index*/) {}

    // Makes the layer at index current (the controller tells the panes).
    virtual error SelectLayer(int32_t /*index*/) { return kNoErr; }
    // The project's resolution in pixels per inch.
    virtual float GetResolution() { return 72.0f; }
    // Shows why an operation was refused (the controller's error alert).
    virtual void ShowRefusal(error /*code*/, const fCString& /*text*/) {}
};
