/*
 * Gives canvas tests a fake controller, a fixture and ways to read pixels back. The host notes the
 * calls the canvas makes on it and, when a test has set an undo manager, passes the block step and
 * region calls on to it and hands back its errors; without one they succeed. The fixture attaches
 * the host before it initialises the canvas, and declares it first so that it outlives the canvas
 * and the view.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Fennik/Images/CImNav.h"
#include "painting/canvas/CCanvas.h"
#include "painting/canvas/CCanvasHost.h"
#include "painting/canvas/CProjectInfo.h"
#include "painting/layers/CLayer.h"
#include "painting/layers/LayerBlendKernels.h"
#include "painting/render/CVL3Renderer.h"
#include "painting/undo/CQLRUndoManager.h"
#include "painting/view/CCanvasView.h"

namespace canvastest {

// The controller as the canvas sees it: a real renderer, an optional undo history,
// and a record of the calls that have no other visible effect.
class FakeHost : public CCanvasHost
{
public:
    FakeHost()
    {
        ResetBlendKernels();
        renderer.SetupLights();
    }
    // A test clears the flag to run the canvas against a controller that has no renderer.
    CVL3Renderer* GetRenderer() override { return withRenderer ? &renderer : nullptr; }
    CQLRUndoManager* GetUndoManager() override { return undo; }
    void BeginBlockStep(int32_t kind, int32_t parameter) override
    {
        begun.push_back({kind, parameter});
        if (undo)
            undo->BeginBlockStep(kind, parameter);
    }
    error SaveRegion(const fCRect& rect, const CStrokeContext& source) override
    {
        // Noted before it is passed on, so a save the history refuses still shows in the record.
        saved.push_back(rect);
        return undo ? undo->SaveRegion(rect, source) : kNoErr;
    }
    error EndBlockStep() override
    {
        ++ended;
        return undo ? undo->EndBlockStep() : kNoErr;
    }
    error SelectLayer(int32_t index) override
    {
        selected.push_back(index);
        return kNoErr;
    }
    float GetResolution() override { return resolution; }
    error RecordCanvasResize(CLayerBase* const*, int32_t count, const sCanvasResizeRecord& record,
                             fCProgress*) override
    {
        // The width is joined from its two low bytes, lowest first: 0x2C and 0x01 give 0x012C,
        // which is 300.
        resizes.push_back({count, record.bytes[0] | record.bytes[1] << 8});
        return kNoErr;
    }

    CVL3Renderer renderer;
    bool withRenderer = true;
    CQLRUndoManager* undo = nullptr;
    std::vector<std::pair<int32_t, int32_t>> begun;
    std::vector<fCRect> saved;
    std::vector<int32_t> selected;
    // The layer count and width of each recorded canvas resize.
    std::vector<std::pair<int32_t, int32_t>> resizes;
    int32_t ended = 0;
    float resolution = 72.0f;
};

// A canvas with its fake controller, initialised, and its view.
struct CanvasFixture : ::testing::Test
{
    FakeHost host;
    CCanvas canvas;
    CCanvasView canvasView{canvas};

    void SetUp() override
    {
        canvas.SetHost(&host);
        ASSERT_EQ(canvas.Initialise(), kNoErr);
    }
};

inline CProjectInfo Project(int32_t w, int32_t h)
{
    CProjectInfo info;
    info.width = w;
    info.height = h;
    return info;
}

inline CPixel PixelAt(CImage* image, int32_t x, int32_t y)
{
    CImNav nav(image);
    return nav.Row(y)[x];
}

// Row by row from row 0, so pixel (x, y) is entry y * width + x: in an image 52 wide, (3, 2) is
// entry 107.
inline std::vector<uint32_t> Pixels(CImage* image)
{
    CImNav nav(image);
    std::vector<uint32_t> out;
    for (int32_t y = 0; y < nav.mHeight; ++y)
        for (int32_t x = 0; x < nav.mWidth; ++x)
            out.push_back(uint32_t(nav.Row(y)[x]));
    return out;
}

} // namespace canvastest
