#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "Fennik/Core/CMemBlock.h"
#include "Fennik/Core/fCCmdTarget.h"
#include "Fennik/Files/fCMemFile.h"
#include "Fennik/Images/CImNav.h"
#include "PaintCellTestSupport.h"
#include "painting/canvas/CCanvas.h"
#include "painting/canvas/CCanvasHost.h"
#include "painting/canvas/CProjectInfo.h"
#include "painting/document/CDocumentHost.h"
#include "painting/document/CSwatchList.h"
#include "painting/document/PaintingDocument.h"
#include "painting/layers/CLayer.h"
#include "painting/layers/LayerBlendKernels.h"
#include "painting/render/CVL3Renderer.h"
#include "painting/stack/CLayerManager.h"
#include "tests/support/TempFolder.h"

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
        case kMsgSetResolution:
            project.resolution = CProjectInfo::HeldResolution(*MessageArgPointer<float>(arg));
            return kNoErr;
        case kMsgSetUnit:
            project.unit = CProjectInfo::HeldUnit(*MessageArgPointer<int32_t>(arg));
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

// The controller's painting as a save to a file writes it (a file stream writes
// names without the 0 unit a memory stream puts after them), read back from a file
// in a folder of its own; empty when the save fails.
inline std::vector<uint8_t> SavedBytes(FakeController& controller)
{
    TempFolder folder;
    const std::filesystem::path file = folder / "saved.vlm";
    if (SaveDocumentCopy(controller, PathText(file)))
        return {};
    return ReadFileBytes(file);
}

// ---- the painting as a person finds it ----

inline uint64_t HashBytes(uint64_t hash, const void* bytes, size_t count)
{
    const uint8_t* at = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < count; ++i)
        hash = (hash ^ at[i]) * 1099511628211ull;
    return hash;
}

// A picture's size and pixels as one number; 0 for none.
template <typename Image, typename Nav>
uint64_t PictureHash(Image* image)
{
    if (!image)
        return 0;
    Nav nav(image);
    uint64_t hash = HashBytes(1469598103934665603ull, &nav.mWidth, sizeof nav.mWidth);
    hash = HashBytes(hash, &nav.mHeight, sizeof nav.mHeight);
    for (int32_t y = 0; nav.IsLocked() && y < nav.mHeight; ++y)
        hash = HashBytes(hash, nav.Row(y), size_t(nav.mWidth) * sizeof(*nav.Row(y)));
    return hash;
}

// One entry of the layer list: its kind and properties, and for a paint layer its
// paper, grain image and cells (the colour of uncovered cells left out: it is not kept).
struct LayerState
{
    int32_t kind = 0;
    std::u16string name;
    float opacity = 0;
    int32_t blend = 0, visible = 0, combine = 0;
    uint32_t paperColour = 0;
    float grain[5] = {};
    float paperOpacity = 0;
    int32_t paperShown = 0;
    uint64_t grainImage = 0;
    uint64_t cells = 0;
};

// Everything of a painting that a document carries and a load puts back: the layers
// and the current one, the tracing image and its settings, the swatches, the colour,
// the current tool, the resolution, the unit and the lighting flag.
struct PaintingState
{
    fCPoint size;
    std::vector<LayerState> layers;
    int32_t current = 0;
    uint64_t tracingImage = 0;
    int32_t tracingShown = 0, tracingPick = 0, tracingPlacement = 0;
    float tracingOpacity = 0, tracingScale = 0, tracingExtra = 0;
    fCPoint tracingOffset;
    std::vector<std::pair<uint32_t, std::u16string>> swatches;
    uint32_t colour = 0;
    int32_t tool = 0;
    float resolution = 0;
    int32_t unit = 0;
    int32_t lighting = 0;
};

inline std::u16string Units(const fCString& text)
{
    return std::u16string(text.data ? text.data : u"", size_t(text.length));
}

inline uint64_t CellsHash(CLayer& layer)
{
    paintcelltest::DenseCells dense = paintcelltest::ReadAll(*layer.GetCellMap());
    uint64_t hash = 1469598103934665603ull;
    for (CPaintCell& cell : dense.cells) {
        if (cell.colour.GetAlpha() == 0)
            cell.colour = CPixel(0u);
        hash = HashBytes(hash, &cell, sizeof cell);
    }
    return hash;
}

inline PaintingState StateOf(FakeController& controller)
{
    PaintingState state;
    CCanvas& canvas = controller.canvas;
    CLayerManager& layers = *canvas.GetLayerManager();
    state.size = canvas.GetSize();
    state.current = layers.GetCurrentLayerIndex();
    for (int32_t i = 0; i < layers.GetLayerCount(); ++i) {
        CLayerBase* layer = layers.GetLayer(i);
        LayerState l;
        l.kind = layer->GetKind();
        l.name = Units(layer->GetName());
        l.opacity = layer->GetOpacity();
        l.blend = layer->GetBlendMode();
        l.visible = layer->IsVisible();
        l.combine = layer->GetHeightCombine();
        if (l.kind == kLayerKindPaint) {
            CLayer* paint = static_cast<CLayer*>(layer);
            l.paperColour = uint32_t(paint->GetPaperColour());
            const float grain[5] = {paint->GetGrainValue1(), paint->GetGrainValue2(), paint->GetGrainValue3(),
                                    paint->GetGrainValue4(), paint->GetGrainValue5()};
            std::copy(grain, grain + 5, l.grain);
            l.paperOpacity = paint->GetPaperOpacity();
            l.paperShown = paint->GetPaperShown();
            l.grainImage = PictureHash<CImage8, CImNav8>(paint->GetGrainImage());
            l.cells = CellsHash(*paint);
        }
        state.layers.push_back(l);
    }
    state.tracingImage = PictureHash<CImage, CImNav>(canvas.GetTracingImage());
    state.tracingShown = canvas.IsTracingShown();
    state.tracingPick = canvas.GetTracingPickColour();
    state.tracingPlacement = canvas.GetTracingPlacement();
    state.tracingOpacity = canvas.GetTracingOpacity();
    state.tracingScale = canvas.GetTracingScale();
    state.tracingExtra = canvas.GetTracingExtra();
    state.tracingOffset = canvas.GetTracingOffset();
    for (int32_t i = 0; i < controller.swatches.GetCount(); ++i)
        state.swatches.emplace_back(uint32_t(controller.swatches[i]->mColour),
                                    Units(controller.swatches[i]->mName));
    state.colour = uint32_t(controller.colour);
    state.tool = controller.currentTool;
    state.resolution = controller.project.resolution;
    state.unit = controller.project.unit;
    state.lighting = controller.renderer.GetLighting();
    return state;
}

// What a comparison lets differ from the painting saved: values the format holds no
// check of, garbled in place (a layer's cells, name or paper, the sign of its grain
// depth, its grain image; the tracing settings, the swatches, the colour or tool), and
// optional items taken away (the tracing image, the swatches, the current tool).
// layersOnly compares kinds and cells alone (an earlier document, which holds no more).
struct Allowance
{
    int32_t layer = -1;
    bool cells = false;
    bool name = false;
    bool paper = false;
    bool grainSign = false;
    bool grainImage = false;
    bool tracingImage = false;
    bool tracingValues = false;
    bool swatches = false;
    bool colour = false;
    bool tool = false;
    bool layersOnly = false;
};

// The first difference between a painting and the one it should be, beyond what the
// allowance lets through; "" when there is none.
inline std::string Differs(const PaintingState& got, const PaintingState& want, const Allowance& allow = {})
{
    if (got.size != want.size)
        return "canvas size";
    if (got.layers.size() != want.layers.size())
        return "layer count " + std::to_string(got.layers.size()) + " of " +
               std::to_string(want.layers.size());
    for (size_t i = 0; i < got.layers.size(); ++i) {
        const LayerState& a = got.layers[i];
        const LayerState& b = want.layers[i];
        const bool here = int32_t(i) == allow.layer;
        const std::string at = " of layer " + std::to_string(i);
        if (a.kind != b.kind)
            return "kind" + at;
        if (a.cells != b.cells && !(here && allow.cells))
            return "cells" + at;
        if (allow.layersOnly)
            continue;
        if (a.name != b.name && !(here && allow.name))
            return "name" + at;
        if (a.opacity != b.opacity || a.blend != b.blend || a.visible != b.visible || a.combine != b.combine)
            return "properties" + at;
        if (a.grainImage != b.grainImage && !(here && allow.grainImage))
            return "grain image" + at;
        if (here && allow.paper)
            continue;
        if (a.paperColour != b.paperColour || a.paperOpacity != b.paperOpacity ||
            a.paperShown != b.paperShown)
            return "paper" + at;
        for (int k = 0; k < 5; ++k) {
            const bool sign = k == 1 && here && allow.grainSign && a.grain[k] == -b.grain[k];
            if (a.grain[k] != b.grain[k] && !sign)
                return "grain values" + at;
        }
    }
    if (allow.layersOnly)
        return "";
    if (got.current != want.current)
        return "current layer";
    if (got.tracingImage != want.tracingImage && !allow.tracingImage)
        return "tracing image";
    if (!allow.tracingValues &&
        (got.tracingShown != want.tracingShown || got.tracingPick != want.tracingPick ||
         got.tracingPlacement != want.tracingPlacement || got.tracingOpacity != want.tracingOpacity ||
         got.tracingScale != want.tracingScale || got.tracingExtra != want.tracingExtra ||
         got.tracingOffset != want.tracingOffset))
        return "tracing settings";
    if (got.swatches != want.swatches && !allow.swatches)
        return "swatches";
    if (got.colour != want.colour && !allow.colour)
        return "colour";
    if (got.tool != want.tool && !allow.tool)
        return "current tool";
    if (got.resolution != want.resolution || got.unit != want.unit)
        return "resolution or unit";
    if (got.lighting != want.lighting)
        return "lighting";
    return "";
}

} // namespace doctest
