/*
 * Paints by blending colour and setting the cell's surface values directly, and stores a single
 * long, toolPart, as the tool's settings.
 */
#include "tests/tools/replay/TestTool.h"

#include "Fennik/Core/PixelHelpers.h"
#include "Fennik/Files/fCStream.h"

void CTestTool::PaintCell(CPaintCell* cell, int32_t weight, const fCRPoint& uv, int32_t coverage, float width)
{
    ++cellsPainted;
    if (record)
        calls.push_back({weight, uv, coverage, width});
    if (onPaint)
        onPaint(onPaintUser);
    CPixel colour = cell->colour;
    LerpPixelAlpha(colour, GetColour(), coverage);
    cell->colour = colour;
    const int32_t thickness = coverage * 6;
    // Thickness only rises: coverage 100 asks for 600, so a cell at 700 keeps its 700.
    if (cell->thickness < thickness)
        cell->thickness = uint16_t(thickness);
    cell->wetness = 0xFFFF;
    cell->shine = 120;
}

error CTestTool::ReadToolSettings(fCStream* stream)
{
    ++toolReads;
    return stream->ReadLong(toolPart);
}

error CTestTool::WriteToolSettings(fCStream* stream)
{
    return stream->WriteLong(toolPart);
}
