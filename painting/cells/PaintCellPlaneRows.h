#pragma once

#include <cstdint>

#include "painting/cells/CPaintCell.h"

// The coding side of cell plane rows, one row at a time over values held at their
// channel's width (uint32_t colour, uint16_t thickness and wetness, uint8_t shine and
// finish): the loops the plane coder runs for every row of every band.

// Copies n cells into the five channels' rows, each value at its own width; a null
// cells writes zeros, as an absent tile reads.
void SplitPaintCells(const CPaintCell* cells, int32_t n, uint32_t* colour, uint16_t* thickness,
                     uint16_t* wetness, uint8_t* shine, uint8_t* finish);

// Codes one row of a channel's values as run-length runs, cut exactly as
// CPaintCellMap::CountRepeat and CountLiteral cut them, and answers the end of the
// bytes written. out needs room for 4 + bytes per cell plus 8.
uint8_t* CodeRunLengthRow(int32_t channel, const void* values, int32_t width, uint8_t* out);
// The same bytes with the run search of choice: vector searches on processors that
// have them, or (vector false) the plain block search everywhere, which tests hold
// the vector one to.
uint8_t* CodeRunLengthRowAs(int32_t channel, const void* values, int32_t width, uint8_t* out, bool vector);
