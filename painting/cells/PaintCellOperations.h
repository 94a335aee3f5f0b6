#pragma once

#include <cstdint>

#include "Fennik/Core/fErrors.h"
#include "painting/cells/CPaintCell.h"
#include "painting/cells/CPaintCellMap.h"

class CImNav;
class CImNav8;
class CPaintCellNav;

// Whole-area operations on paint cells. Each walks its destination row by row and
// writes through SetCell, so tiles are made only where paint lands. Image sources
// are locked 32-bit navigators; an unlocked one does nothing. A tile that cannot be
// made loses its writes and shows in the destination's HasFailed(); the results are
// 0 unless stated.

// Every cell of the navigator set to the cell.
error FillPaintCells(CPaintCellNav& nav, const CPaintCell& cell);
// Sets the alpha byte of every cell, keeping the other colour bits; tiles are made
// only for an alpha that is not 0.
error SetPaintCellsAlpha(CPaintCellNav& nav, uint32_t alpha);
// Copies the common top-left part; cells of absent source tiles arrive empty.
error CopyPaintCells(CPaintCellNav& destination, CPaintCellNav& source);
// Resamples the source onto the destination's size: bilinear (linear or smooth
// weights) when shrinking by less than 2 in both directions or enlarging, box
// averages otherwise. Nothing for an empty source or destination; 5 when the row
// buffers cannot be had.
error ResamplePaintCells(CPaintCellNav& destination, CPaintCellNav& source, int32_t linear);
// Pixel (x, y) becomes the colour of cell (x, y) over the common top-left part,
// the four channels 0.
error CopyImageIntoCells(CPaintCellNav& nav, const CImNav& image);
// Repeats the image over the navigator from a starting column and row given by
// the anchor: 0 top-left, 1 right, 2 bottom, 3 bottom-right, 4 centred. Colour only.
error TileImageIntoCells(CPaintCellNav& nav, const CImNav& image, int32_t anchor);
// The image scaled to the navigator's size with the resampling rules (linear
// weights). Colour only; 5 when the buffers cannot be had.
error ScaleImageIntoCells(CPaintCellNav& nav, const CImNav& image);
// Mixes the source tile into the destination tile by the mask, cell by cell, over
// the part the mask covers (at most kTileSize × kTileSize). 0 without a locked mask or a
// source; 5 when a tile cannot be locked.
error BlendPaintCellTiles(CPaintCellMap::CPaintCellTile* destination, CPaintCellMap::CPaintCellTile* source,
                          const CImNav8* mask);
