#pragma once

#include <cstdint>
#include <utility>

#include "painting/canvas/CCanvas.h"
#include "painting/canvas/CCanvasHost.h"
#include "painting/canvas/CStencilHost.h"
#include "painting/document/CDocumentHost.h"
#include "tools/CToolHost.h"

class CQLRBackbone;

// The controller as the canvas sees it: renderer, undo history, current tool and
// colour, layer selection and resolution. The tool outline keeps the interface's default.
class CBackboneCanvasHost : public CCanvasHost
{
public:
    explicit CBackboneCanvasHost(CQLRBackbone& backbone) : mBackbone(backbone) {}

    CVL3Renderer* GetRenderer() override;
    CQLRUndoManager* GetUndoManager() override;
    CToolBase* GetCurrentTool() override;
    CPixel GetCurrentColour() override;
    void BeginBlockStep(int32_t kind, int32_t parameter) override;
    error SaveRegion(const fCRect& rect, const CStrokeContext& source) override;
    error EndBlockStep() override;
    error RecordCanvasResize(CLayerBase* const* layers, int32_t count, const sCanvasResizeRecord& record,
                             fCProgress* progress) override;
    error SelectLayer(int32_t index) override;
    float GetResolution() override;
    void DrawToolOutline(CImage* target, const fCRect& rect) override;
    void ShowRefusal(error code, const fCString& text) override;
    // How many refusals were shown: a command that failed after one needs no alert of
    // its own.
    int32_t GetRefusalsShown() const { return mRefusalsShown; }

private:
    CQLRBackbone& mBackbone;
    int32_t mRefusalsShown = 0;
};

// The stencils as the canvas sees them: the main window's stencil manager guides
// strokes along its stencils' edges and answers for its stencils by identifier.
class CBackboneStencilHost : public CStencilHost
{
public:
    explicit CBackboneStencilHost(CQLRBackbone& backbone) : mBackbone(backbone) {}

    void SnapStrokeStart(fCRPoint& position) override;
    bool SnapStrokeSegment(const fCRPoint& position, fCArray<fCRPoint>& path) override;
    int32_t GetStencilCount() override;
    uint32_t GetStencilID(int32_t index) override;
    error SaveStencil(uint32_t id, fCStream* stream, int32_t flag) override;
    error LoadStencil(uint32_t id, fCStream* stream, int64_t length) override;
    error BuildStencil(fCStream* stream, int64_t length, uint32_t id) override;
    error RemoveStencil(uint32_t id) override;
    error AddStencilFromSource(int32_t, uint32_t) override { return kErrBadParam; }

private:
    CQLRBackbone& mBackbone;
};

// The controller as the document writer and reader see it.
class CBackboneDocumentHost : public CDocumentHost
{
public:
    explicit CBackboneDocumentHost(CQLRBackbone& backbone) : mBackbone(backbone) {}

    CProjectInfo& GetProjectInfo() override;
    CPixel GetCurrentColour() const override;
    void SetCurrentColour(CPixel colour) override;
    float GetPaintFinish() const override;
    CSwatchList& GetSwatchList() override;
    CVL3Renderer* GetRenderer() override;
    CCanvas* GetCanvas() override;
    int32_t GetToolCount() const override;
    error WriteToolSettings(int32_t index, fCStream& stream) override;
    error ReadToolSettings(int32_t toolID, fCStream& stream) override;
    int32_t GetCurrentToolID() const override;
    void SetCurrentToolSize(float size) override;
    error SetCurrentToolStrokeCount(int32_t count) override;
    void LoadBegins() override { mLoadBegun = true; }
    void TracingImageRefused(const sImageLoadBounds& bounds) override;

    // Whether a load began changing the painting since the last call.
    bool TakeLoadBegun() { return std::exchange(mLoadBegun, false); }
    // The tracing image the open under way or last ended refused, or null; each open
    // forgets the one before (ForgetRefusedTracing), so none outlives its open.
    const CCanvas::sTracingLoadSize* GetRefusedTracing() const
    {
        return mTracingRefused ? &mRefusedTracing : nullptr;
    }
    void ForgetRefusedTracing() { mTracingRefused = false; }

private:
    CQLRBackbone& mBackbone;
    bool mLoadBegun = false;
    bool mTracingRefused = false;
    CCanvas::sTracingLoadSize mRefusedTracing;
};

// The controller as the tools see it, published as gToolHost while the controller
// lives: the colour and finish, a tick of the application during long strokes, and
// the brush outline's update through the interface's cursor manager.
class CBackboneToolHost : public CToolHost
{
public:
    explicit CBackboneToolHost(CQLRBackbone& backbone) : mBackbone(backbone) {}
    ~CBackboneToolHost() = default;

    CPixel GetCurrentColour() override;
    float GetPaintFinish() override;
    error RunOneTick() override;
    void UpdateCursor(CCanvas* canvas, const CStrokePoint& point, int32_t nothingPainted) override;

private:
    CQLRBackbone& mBackbone;
};
