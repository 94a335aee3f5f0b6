#pragma once

#include <cstdint>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "Fennik/Core/CMemBlock.h"
#include "Fennik/Core/fCCmdTarget.h"
#include "Fennik/Files/fCMemFile.h"
#include "painting/canvas/CCanvas.h"
#include "painting/canvas/CCanvasHost.h"
#include "painting/canvas/CProjectInfo.h"
#include "painting/document/CDocumentHost.h"
#include "painting/document/CSwatchList.h"
#include "painting/document/PaintingDocument.h"
#include "painting/layers/CLayer.h"
#include "painting/layers/LayerBlendKernels.h"
#include "painting/render/CVL3Renderer.h"

namespace doctest {

// The controller as the document code meets it: a real canvas, renderer and swatch
// list, a list of tools that write and read small records, and the document target
// with the controller's handling of the new-project, resolution, unit, colour and
// tool messages; everything else goes on to the canvas. Every message is logged.
class FakeController : public fCCmdTarget, public CDocumentHost, public CCanvasHost
{
public:
    struct Sent
    {
        MessageID id;
        int64_t arg;
    };

    FakeController()
    {
        ResetBlendKernels();
        renderer.SetupLights();
        canvas.SetHost(this);
        canvas.Initialise();
        previousTarget = GetDocumentTarget();
        SetDocumentTarget(this);
    }
    ~FakeController() override { SetDocumentTarget(previousTarget); }

    // A painting of the size with one empty layer.
    error NewPainting(int32_t width, int32_t height)
    {
        project.width = width;
        project.height = height;
        return canvas.NewProject(project);
    }

    error HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform) override
    {
        sent.push_back({id, arg});
        switch (id) {
        case kMsgNewProject:
            if (!buildCanvas)
                return kNoErr;
            return canvas.HandleMessage(id, sender, arg, perform);
        case kMsgSetResolution: {
            const float value = *MessageArgPointer<float>(arg);
            project.resolution = value < 10.0f ? 10.0f : value > 6000.0f ? 6000.0f : value;
            return kNoErr;
        }
        case kMsgSetUnit:
            project.unit = *MessageArgPointer<int32_t>(arg);
            return kNoErr;
        case kMsgSelectTool:
            currentTool = int32_t(arg);
            return kNoErr;
        case kMsgColour:
            return kNoErr;
        case kMsgReadStencils:
        case kMsgReadStencilExtra: {
            const sDocumentItemStream* item = MessageArgPointer<sDocumentItemStream>(arg);
            stencilBytes.assign(size_t(item->length), 0);
            item->stream->ReadBytes(stencilBytes.data(), item->length);
            return kNoErr;
        }
        case kMsgSetTracingImage:
            if (!forwardTracing) {
                delete MessageArgPointer<CImage>(arg);
                return kNoErr;
            }
            break;
        default:
            break;
        }
        return canvas.HandleMessage(id, sender, arg, perform);
    }

    bool WasSent(MessageID id) const
    {
        for (const auto& s : sent)
            if (s.id == id)
                return true;
        return false;
    }

    // ---- CDocumentHost ----
    CProjectInfo& GetProjectInfo() override { return project; }
    CPixel GetCurrentColour() const override { return colour; }
    void SetCurrentColour(CPixel c) override { colour = c; }
    float GetPaintFinish() const override { return finish; }
    CSwatchList& GetSwatchList() override { return swatches; }
    CVL3Renderer* GetRenderer() override { return &renderer; }
    CCanvas* GetCanvas() override { return withCanvas ? &canvas : nullptr; }
    int32_t GetToolCount() const override { return int32_t(tools.size()); }
    error WriteToolSettings(int32_t index, fCStream& stream) override
    {
        if (index == failToolAt)
            return kErrStreamReadWrite;
        if (index == killAt)
            _exit(0);
        const int32_t id = tools[size_t(index)];
        if (id < 0)
            return kNoErr;
        error err = stream.WriteLong(id);
        for (int32_t i = 0; !err && i < 4; ++i)
            err = stream.WriteLong(id * 10 + i);
        return err;
    }
    error ReadToolSettings(int32_t id, fCStream& stream) override
    {
        int32_t first = 0;
        if (error err = stream.ReadLong(first))
            return err;
        readTools.push_back(first == id ? id : -1);
        return kNoErr;
    }
    void LoadBegins() override { loadBegun = true; }
    int32_t GetCurrentToolID() const override { return currentTool; }
    void SetCurrentToolSize(float size) override { toolSize = size; }
    error SetCurrentToolStrokeCount(int32_t count) override
    {
        strokeCount = count;
        return kNoErr;
    }

    // ---- CCanvasHost ----
    float GetResolution() override { return project.resolution; }

    CProjectInfo project;
    CVL3Renderer renderer;
    CCanvas canvas;
    CSwatchList swatches;
    CPixel colour{0xFF336699u};
    float finish = 0.25f;
    std::vector<int32_t> tools{4900, -1, 4901};
    std::vector<int32_t> readTools;
    int32_t currentTool = 4901;
    float toolSize = 0.0f;
    int32_t strokeCount = 0;
    int32_t failToolAt = -1;
    int32_t killAt = -1;
    bool withCanvas = true;
    bool buildCanvas = true;
    bool forwardTracing = true;
    bool loadBegun = false;
    std::vector<Sent> sent;
    std::vector<uint8_t> stencilBytes;
    fCCmdTarget* previousTarget = nullptr;
};

// Loads a document from its bytes into the controller, as the project "loaded" (at
// the path, where one is given).
inline error LoadBytes(FakeController& controller, const std::vector<uint8_t>& bytes,
                       const char16_t* path = nullptr)
{
    CMemBlock block(uint32_t(bytes.size()), 0);
    if (!bytes.empty())
        std::memcpy(block.data, bytes.data(), bytes.size());
    fCMemFile memory(&block);
    CProjectInfo project;
    project.name = u"loaded";
    if (path)
        project.filePath = path;
    return LoadDocument(controller, project, memory);
}

} // namespace doctest
