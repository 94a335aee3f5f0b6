#pragma once

// What the tools' golden and row tests share: the underpaint they stroke over, the
// weave paper with its grain, a stroke under a stencil, and the recorded hashes
// checked or printed.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "painting/cells/CPaintCellMap.h"
#include "painting/cells/CPaintCellNav.h"
#include "painting/layers/CLayer.h"
#include "tests/tools/replay/StrokeReplay.h"

// Wet paint on the upper right, dry paint on the lower right, bare paper on the
// left; thickness(x, y) gives a cell's thickness.
struct sUnderpaint
{
    uint32_t wet, dry;
    uint8_t shine, finish;
};

template <typename Thickness>
void Underpaint(CReplayCanvas& canvas, int32_t width, int32_t height, const sUnderpaint& paint,
                Thickness thickness)
{
    CPaintCellNav& cells = *canvas.target.layerCells;
    for (int32_t y = 0; y < height; ++y) {
        cells.MoveTo(width / 2, y);
        for (int32_t x = width / 2; x < width; ++x) {
            CPaintCell* cell = cells.NextCell(0);
            if (!cell)
                continue;
            cell->colour = y < height / 2 ? paint.wet : paint.dry;
            cell->thickness = uint16_t(thickness(x, y));
            cell->wetness = y < height / 2 ? 0xFFFF : 0;
            cell->shine = paint.shine;
            cell->finish = paint.finish;
        }
    }
    cells.Release();
}

// The canvas on the weave paper; a grain above 0 sets the layer's grain and the
// stroke record's weight.
inline error MakeWeaveCanvas(CReplayCanvas& canvas, int32_t width, int32_t height, float grain = 0.0f)
{
    const error made =
        canvas.Make(width, height, std::string(VELMORA_SOURCE_DIR) + "/resources/Canvases/CanvasWeave.png");
    if (made == kNoErr && grain > 0.0f) {
        static_cast<CLayer*>(canvas.canvas.GetLayerManager()->GetLayer(0))->SetGrainValue2(grain);
        canvas.target.grainDepth = int32_t(std::lround(grain * 512.0f));
    }
    return made;
}

// Replays the script under a stencil whose mask(x, y) is the stencil's byte, with
// a scratch map holding what it covers, then takes the stencil away.
template <typename Mask>
error ReplayUnderStencil(CReplayCanvas& canvas, CToolBase& tool, const sReplayScript& script,
                         FakeClock* clock, Mask mask)
{
    CImage8 maskImage(script.width, script.height);
    CImNav8 maskNav(&maskImage);
    for (int32_t y = 0; y < script.height; ++y)
        for (int32_t x = 0; x < script.width; ++x)
            maskNav.Row(y)[x] = uint8_t(mask(x, y));
    CPaintCellMap holderMap(script.width, script.height);
    CPaintCellNav holder(&holderMap);
    canvas.target.strokeMask = &maskNav;
    canvas.target.scratchCells = &holder;
    const error replayed = ReplayStrokes(canvas, tool, script, clock);
    canvas.target.strokeMask = nullptr;
    canvas.target.scratchCells = nullptr;
    return replayed;
}

// One tool's hashes at three sizes against those recorded; VELMORA_WRITE_GOLDEN
// prints them instead, as a table row.
template <typename Entry, typename HashOf>
void ExpectRecordedHashes(const Entry& entry, const float (&sizes)[3], HashOf hashOf)
{
    uint64_t hashes[3];
    for (int32_t s = 0; s < 3; ++s)
        hashes[s] = hashOf(entry, sizes[s]);
    if (std::getenv("VELMORA_WRITE_GOLDEN"))
        std::printf("    {\"%s\", ..., {0x%016llXull, 0x%016llXull, 0x%016llXull}},\n", entry.name,
                    (unsigned long long)hashes[0], (unsigned long long)hashes[1],
                    (unsigned long long)hashes[2]);
    else
        for (int32_t s = 0; s < 3; ++s)
            EXPECT_EQ(hashes[s], entry.golden[s]) << entry.name << " size " << sizes[s];
}
