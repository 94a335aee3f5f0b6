#pragma once

#include <cstdint>

#include "tools/CToolBase.h"

// The brush table's taper at the cells of a row, each exactly as CToolBase's
// samplers give it: uv[i].y is across the brush (1 - uv[i].y when mirrored) and
// widths[i] the brush width in pixels there. Where the footprint 120 / width is
// more than linear samples the taper is the table's box average over the
// footprint, else its linear read (SampleTaper reads linearly up to 1.7
// samples, SampleBrush up to 1). With AVX2 (chosen when first called) eight
// cells go at a time, each lane doing the scalar sums in their order, so the
// results are the same to the bit.
void TaperRow(const sBrushTableEntry* table, float linear, const fCRPoint* uv, bool mirrored,
              const float* widths, int32_t count, float* out);
// The same, one cell at a time: what TaperRow does where the wider loop is not
// available; the tests hold the two to each other.
void TaperRowBaseline(const sBrushTableEntry* table, float linear, const fCRPoint* uv, bool mirrored,
                      const float* widths, int32_t count, float* out);
