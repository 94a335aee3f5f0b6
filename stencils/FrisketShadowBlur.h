#pragma once

#include <cstdint>

class CRLE8;

// The lifted stencil shadow's blur: a dyadic blur of an uncompressed 8-bit block in
// place. f = log2(radius) + 1; the first pass runs at distance 2^trunc(f) with the
// fraction of f as its weight, then [1 2 1] passes at half the distance each time
// down to 1, over every row and then every column (rows round, columns truncate).
// A line shorter than the first distance starts at the largest that fits, at full
// weight. Each end of a line stands in for the values beyond it.
// 1 on success (a radius below 0.000001 changes nothing); 0 for a compressed block.
int32_t BlurByteBlock(CRLE8& block, float radius);
