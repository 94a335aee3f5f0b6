#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "painting/cells/CPaintCellNav.h"
#include "painting/layers/CCanvasInfo.h"
#include "painting/undo/CStrokeContext.h"
#include "painting/view/CCanvasView.h"
#include "tests/painting/CanvasTestSupport.h"
#include "tools/CToolBase.h"
#include "tools/CToolHost.h"

class FakeClock;

// The stroke replay harness: a scripted stroke painted with a tool on a canvas of
// one paint layer on a paper, rendered by the lit renderer, written as a PNG.
//
// A script is text, one record a line ('#' starts a comment):
//
//   canvas W H                  the canvas size (default 400 × 300)
//   stroke                      starts a stroke (a script without one has one stroke)
//   T X Y P [ALT AZ FLAG]       a pointer sample: time in ms from the script's start,
//                               canvas position, pressure 0..1, then altitude (1 =
//                               upright, the default), azimuth in turns (0) and the
//                               flag word (0)
//
// Within a stroke the first sample starts it, the middle ones are added as pointer
// input (throttle 1) and the last ends it. The fake clock stands at each sample's
// time when it is delivered, so the tool's time rules see the script's timing.

struct sReplaySample
{
    double timeMs = 0.0;
    CStrokePoint point;
};

struct sReplayScript
{
    int32_t width = 400;
    int32_t height = 300;
    std::vector<std::vector<sReplaySample>> strokes;
};

// Reads a script: true, or false with the line and what is wrong in problem.
bool ParseStrokeScript(const std::string& text, sReplayScript& script, std::string& problem);

// The colour, finish and ticks the tools ask for; counts the ticks.
class CReplayToolHost : public CToolHost
{
public:
    CReplayToolHost() { gToolHost = this; }
    ~CReplayToolHost() { gToolHost = nullptr; }
    CReplayToolHost(const CReplayToolHost&) = delete;
    CReplayToolHost& operator=(const CReplayToolHost&) = delete;

    CPixel GetCurrentColour() override { return colour; }
    float GetPaintFinish() override { return finish; }
    error RunOneTick() override
    {
        ++ticks;
        return kNoErr;
    }
    void UpdateCursor(CCanvas*, const CStrokePoint&, int32_t) override { ++cursorUpdates; }

    CPixel colour{0xFF203060u};
    float finish = 0.0f;
    int32_t ticks = 0;
    int32_t cursorUpdates = 0;
};

// A canvas of one paint layer on a paper, and the stroke record of that layer as
// the canvas hands it to the tools: its cells, its grain (the paper's, else the
// canvas's default), grain weight round(grain depth × 512) and the grain step of
// the paper's grain scale.
class CReplayCanvas
{
public:
    // grainFile: a grain image (any format LoadImage reads); empty for the canvas's
    // default grain.
    error Make(int32_t width, int32_t height, const std::string& grainFile = std::string());
    // Renders the whole canvas, lit, into its display image.
    error Render();
    error WritePng(const std::string& path);

    canvastest::FakeHost host;
    CCanvas canvas;
    CCanvasView cview{canvas};
    CStrokeContext target;

private:
    CImage8 mPaperGrain;
    CCanvasInfo mPaper;
    CPaintCellNav* mCells = nullptr;
    CImNav8* mGrain = nullptr;

public:
    CReplayCanvas() = default;
    ~CReplayCanvas();
    CReplayCanvas(const CReplayCanvas&) = delete;
    CReplayCanvas& operator=(const CReplayCanvas&) = delete;
};

// Paints every stroke of the script with the tool, at the clock's times when a
// clock is given. The first failing stroke call ends it with its code.
error ReplayStrokes(CReplayCanvas& canvas, CToolBase& tool, const sReplayScript& script, FakeClock* clock);

// The FNV-1a offset basis that HashReplayCells starts from unless given another.
constexpr uint64_t kCellHashSeed = 14695981039346656037ull;

// FNV-1a over the ten bytes of every cell of the rows top..top + height - 1,
// columns 0..width - 1, row by row; a cell without a tile counts as blank. The
// seed stands for the offset basis, so a sheet's golden values stay its own.
uint64_t HashReplayCells(CReplayCanvas& canvas, int32_t top, int32_t width, int32_t height,
                         uint64_t seed = kCellHashSeed);
