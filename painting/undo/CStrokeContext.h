#pragma once

#include <cstdint>

class CPaintCellNav;
class CImNav8;

// The record the canvas hands to a tool's stroke operations, and the cell source
// from which the undo history saves the cells a stroke is about to change.
struct CStrokeContext
{
    // The cells of the layer being painted; for the undo history null means that
    // nothing is saved.
    CPaintCellNav* layerCells = nullptr;
    // The scratch layer's cells, and the stencils' stroke mask (same size as the
    // canvas); both null unless the stroke paints through stencils.
    CPaintCellNav* scratchCells = nullptr;
    CImNav8* grain = nullptr;
    CImNav8* strokeMask = nullptr;
    int32_t grainDepth = 0;
    int32_t grainStep = 0;
};
