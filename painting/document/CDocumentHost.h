#pragma once

#include <cstdint>

#include "Fennik/Core/CPixel.h"
#include "Fennik/Core/fErrors.h"

class CCanvas;
struct CProjectInfo;
class CSwatchList;
class CVL3Renderer;
class fCStream;
struct sImageLoadBounds;

// What the document writer and reader need of the controller that owns the
// painting: its project description, current colour and paint finish, swatches,
// renderer, canvas and tools. The controller implements it; the reader still
// reaches the controller through the document target for everything that the
// user's own commands change (new painting, tool, resolution, unit, tracing), so
// the panes follow a load as they follow those commands.
class CDocumentHost
{
public:
    virtual ~CDocumentHost() = default;

    virtual CProjectInfo& GetProjectInfo() = 0;
    virtual CPixel GetCurrentColour() const = 0;
    virtual void SetCurrentColour(CPixel colour) = 0;
    // The paint finish, 0..1.
    virtual float GetPaintFinish() const = 0;
    virtual CSwatchList& GetSwatchList() = 0;
    // Null without one.
    virtual CVL3Renderer* GetRenderer() = 0;
    virtual CCanvas* GetCanvas() = 0;
    // A load is about to change the painting: what happened before it (a file that
    // is not a document, or one cut short) left the painting as it was.
    virtual void LoadBegins() {}
    // The document's tracing image was refused for the memory it needs (or for its
    // size above the pixel limit), by the check before the load or by the load: what
    // its decode learnt of it (the size 0 when the refusal came before its header was
    // read), so that the refusal can be named. Nothing is done by default.
    virtual void TracingImageRefused(const sImageLoadBounds& /*bounds*/) {}

    // The tools, by their place in the tool list. A place without a tool writes
    // nothing and answers 0; a tool writes its settings record (its first field is
    // its tool id).
    virtual int32_t GetToolCount() const = 0;
    virtual error WriteToolSettings(int32_t index, fCStream& stream) = 0;
    // The tool of that id reads its record from the stream, positioned at the
    // record's first field; 0 and nothing read when there is no such tool.
    virtual error ReadToolSettings(int32_t toolID, fCStream& stream) = 0;
    // The current tool's id, or -1 without one.
    virtual int32_t GetCurrentToolID() const = 0;
    // Earlier documents carry the current tool's size and stroke count.
    virtual void SetCurrentToolSize(float size) = 0;
    virtual error SetCurrentToolStrokeCount(int32_t count) = 0;
};
