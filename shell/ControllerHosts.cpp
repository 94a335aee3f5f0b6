/*
 * Adapters through which the canvas, the document, the tools and the stencil users reach the
 * controller without knowing its class. Each call is passed on to mBackbone or to a manager or
 * tool obtained from it at that moment, so a change of tool or manager takes effect at the next
 * call. The hosts keep almost nothing themselves: a count of refusals shown and the figures of a
 * refused tracing image. Their main work is to settle what a caller gets when the tool, manager or
 * application is absent.
 */
#include "shell/ControllerHosts.h"

#include "stencils/CFrisketWidget.h"
#include "stencils/CVL3FrisketManager.h"

#include "Fennik/App/CAppBase.h"
#include "Fennik/Images/ImageFiles.h"
#include "painting/canvas/CCanvas.h"
#include "painting/stack/CLayerManager.h"
#include "shell/CQLRBackbone.h"
#include "tools/CToolBase.h"
#include "tools/CVL2CursorManager.h"

// ---- the canvas's host ----

CVL3Renderer* CBackboneCanvasHost::GetRenderer()
{
    return mBackbone.GetRenderer();
}

CQLRUndoManager* CBackboneCanvasHost::GetUndoManager()
{
    // The controller returns a reference, so this pointer is never null, unlike the cursor and
    // stencil managers, which are tested before use.
    return &mBackbone.GetUndoManager();
}

CToolBase* CBackboneCanvasHost::GetCurrentTool()
{
    return mBackbone.GetCurrentTool();
}

CPixel CBackboneCanvasHost::GetCurrentColour()
{
    return mBackbone.GetColour();
}

void CBackboneCanvasHost::BeginBlockStep(int32_t kind, int32_t parameter)
{
    mBackbone.BeginBlockStep(kind, parameter);
}

error CBackboneCanvasHost::SaveRegion(const fCRect& rect, const CStrokeContext& source)
{
    return mBackbone.SaveRegion(rect, source);
}

error CBackboneCanvasHost::EndBlockStep()
{
    return mBackbone.EndBlockStep();
}

error CBackboneCanvasHost::RecordCanvasResize(CLayerBase* const* layers, int32_t count,
                                              const sCanvasResizeRecord& record, fCProgress* progress)
{
    return mBackbone.RecordCanvasResize(layers, count, record, progress);
}

error CBackboneCanvasHost::SelectLayer(int32_t index)
{
    // Through the controller's forwarding: the layer list makes it current and the
    // panes hear of it.
    int64_t wanted = index;
    // The message carries the address of a 64-bit local, not the index itself, so a handler must
    // read it before this call returns and must not keep the pointer.
    return mBackbone.HandleMessage(kMsgCurrentLayer, nullptr, MessageArg(&wanted), 1);
}

void CBackboneCanvasHost::ShowRefusal(error code, const fCString& text)
{
    // Counted even when there is no application object to show the message.
    ++mRefusalsShown;
    if (CAppBase* app = GetAppBase())
        app->ShowErrorMessage(code, text);
}

float CBackboneCanvasHost::GetResolution()
{
    return mBackbone.GetProjectInfo().resolution;
}

void CBackboneCanvasHost::DrawToolOutline(CImage* target, const fCRect& rect)
{
    if (CVL2CursorManager* cursors = mBackbone.GetCursorManager())
        cursors->DrawToolOutline(rect, target);
}

// ---- the document's host ----

CProjectInfo& CBackboneDocumentHost::GetProjectInfo()
{
    return mBackbone.GetProjectInfo();
}

CPixel CBackboneDocumentHost::GetCurrentColour() const
{
    return mBackbone.GetColour();
}

void CBackboneDocumentHost::SetCurrentColour(CPixel colour)
{
    // The controller sets colour and finish together, so the present finish is passed back to keep
    // it unchanged.
    mBackbone.SetColour(colour, mBackbone.GetColourValue());
}

float CBackboneDocumentHost::GetPaintFinish() const
{
    return mBackbone.GetColourValue();
}

CSwatchList& CBackboneDocumentHost::GetSwatchList()
{
    return mBackbone.GetSwatchList();
}

CVL3Renderer* CBackboneDocumentHost::GetRenderer()
{
    return mBackbone.GetRenderer();
}

CCanvas* CBackboneDocumentHost::GetCanvas()
{
    return mBackbone.GetCanvas();
}

void CBackboneDocumentHost::TracingImageRefused(const sImageLoadBounds& bounds)
{
    // Nothing is shown here: the figures are kept and the flag raised. A later refusal overwrites
    // the figures of an earlier one.
    mRefusedTracing = {bounds.width, bounds.height, bounds.needBytes, bounds.freeBytes, bounds.pixelBound};
    mTracingRefused = true;
}

int32_t CBackboneDocumentHost::GetToolCount() const
{
    return mBackbone.GetTools().count;
}

error CBackboneDocumentHost::WriteToolSettings(int32_t index, fCStream& stream)
{
    // Writing goes by position in the tool list, while ReadToolSettings goes by tool identifier,
    // so the two arguments are not interchangeable. A position out of range or an empty entry
    // writes nothing and still returns 0.
    const fCArray<CToolBase*>& tools = mBackbone.GetTools();
    if (index < 0 || index >= tools.count || !tools[index])
        return kNoErr;
    return tools[index]->WriteSettings(&stream);
}

error CBackboneDocumentHost::ReadToolSettings(int32_t toolID, fCStream& stream)
{
    CToolBase* tool = mBackbone.FindTool(toolID);
    // An unknown tool is not an error, and nothing is read for it: the stream stays where it was,
    // so the caller has to step over that tool's settings itself.
    return tool ? tool->ReadSettings(&stream) : kNoErr;
}

int32_t CBackboneDocumentHost::GetCurrentToolID() const
{
    CToolBase* tool = mBackbone.GetCurrentTool();
    // -1 stands for no current tool.
    return tool ? tool->GetToolID() : -1;
}

void CBackboneDocumentHost::SetCurrentToolSize(float size)
{
    if (CToolBase* tool = mBackbone.GetCurrentTool())
        tool->SetSize(size);
}

error CBackboneDocumentHost::SetCurrentToolStrokeCount(int32_t count)
{
    CToolBase* tool = mBackbone.GetCurrentTool();
    // Without a current tool the count is dropped and 0 returned, so success does not prove that
    // it was set.
    return tool ? tool->SetStrokeCount(count) : kNoErr;
}

// ---- the tools' host ----

CPixel CBackboneToolHost::GetCurrentColour()
{
    return mBackbone.GetColour();
}

float CBackboneToolHost::GetPaintFinish()
{
    return mBackbone.GetColourValue();
}

error CBackboneToolHost::RunOneTick()
{
    CAppBase* app = GetAppBase();
    // With no application object no tick runs, yet 0 is returned; a loop that waits on ticks needs
    // an end condition of its own.
    return app ? app->RunOneTick() : kNoErr;
}

void CBackboneToolHost::UpdateCursor(CCanvas* canvas, const CStrokePoint& point, int32_t nothingPainted)
{
    CVL2CursorManager* cursors = mBackbone.GetCursorManager();
    // Strokes on a proxy canvas leave the cursor's outline alone.
    if (cursors && canvas && !canvas->IsProxy())
        cursors->UpdateStrokeOutline(point, nothingPainted);
}

// ---- the stencils, by identifier ----

void CBackboneStencilHost::SnapStrokeStart(fCRPoint& position)
{
    // Without a manager the position stays as the caller gave it.
    if (CVL3FrisketManager* stencils = mBackbone.GetFrisketManager())
        stencils->SnapStrokeStart(position);
}

bool CBackboneStencilHost::SnapStrokeSegment(const fCRPoint& position, fCArray<fCRPoint>& path)
{
    CVL3FrisketManager* stencils = mBackbone.GetFrisketManager();
    if (!stencils)
        return false;
    // The manager appends nothing when it cannot guide; the canvas then keeps the
    // pointer's point. Points appended before running out of memory still count.
    const int32_t before = path.count;
    stencils->SnapStrokeSegment(position, path);
    // The path may already hold points, so growth is what counts, not whether it is empty: 3
    // points before and 5 after give true, 3 and 3 give false. The manager's own error code is not
    // used, for the reason given above.
    return path.count > before;
}

int32_t CBackboneStencilHost::GetStencilCount()
{
    const CVL3FrisketManager* stencils = mBackbone.GetFrisketManager();
    return stencils ? stencils->GetFrisketCount() : 0;
}

uint32_t CBackboneStencilHost::GetStencilID(int32_t index)
{
    const CVL3FrisketManager* stencils = mBackbone.GetFrisketManager();
    const CFrisketWidget* stencil = stencils ? stencils->GetFrisket(index) : nullptr;
    // 0 means there is no such stencil. Identifiers are signed in the manager and unsigned here;
    // the calls below convert them back, so -1 leaves as 4294967295 and returns as -1.
    return stencil ? uint32_t(stencil->GetIdentifier()) : 0;
}

error CBackboneStencilHost::SaveStencil(uint32_t id, fCStream* stream, int32_t flag)
{
    CVL3FrisketManager* stencils = mBackbone.GetFrisketManager();
    // Snapping treats a missing manager as nothing to do, but saving, loading, building and
    // removing report kErrBadParam, so the caller learns that the stencil was not handled.
    return stencils ? stencils->SaveFrisketById(int32_t(id), stream, flag) : kErrBadParam;
}

error CBackboneStencilHost::LoadStencil(uint32_t id, fCStream* stream, int64_t length)
{
    CVL3FrisketManager* stencils = mBackbone.GetFrisketManager();
    return stencils ? stencils->LoadFrisketById(int32_t(id), stream, length) : kErrBadParam;
}

error CBackboneStencilHost::BuildStencil(fCStream* stream, int64_t length, uint32_t id)
{
    CVL3FrisketManager* stencils = mBackbone.GetFrisketManager();
    if (!stencils)
        return kErrBadParam;
    // BuildFrisket takes the identifier by address, so the converted value needs a local that
    // lives through the call.
    const int32_t identifier = int32_t(id);
    return stencils->BuildFrisket(stream, length, &identifier, nullptr);
}

error CBackboneStencilHost::RemoveStencil(uint32_t id)
{
    CVL3FrisketManager* stencils = mBackbone.GetFrisketManager();
    return stencils ? stencils->RemoveFrisketById(int32_t(id)) : kErrBadParam;
}
