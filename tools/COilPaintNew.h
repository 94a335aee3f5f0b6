#pragma once

#include <cstdint>

#include "tools/CToolBase.h"
#include "tools/SegmentNoise.h"

class CBrushSampleRun;

// The oil brush. Its 120 brush samples exchange paint with the wet paint under
// them at every step (release, pick-up, colour mixing in light space), and each
// swept cell receives paint whose thickness is built up against the paper grain.
// Value noise on the tool's random state varies each sample's release (bristle
// streaks) and shapes the paint at stroke ends and in single dabs (ragged ends,
// ridged impasto).
//
// Thinning (0.25) and the dry flag (0) are listed and reported as properties but
// nothing sets them: SetProperty ignores them and ReadToolSettings skips the
// stored thinning.
class COilPaintNew : public CToolBase
{
public:
    COilPaintNew();
    ~COilPaintNew() override;

    // Loading 0.5, thinning 0.25, dry flag 0, clean on reload, then the base's reset.
    void ResetSettings() override;
    // The width for a pressure (at most 1): from 1.6 to 120 pixels by size and
    // pressure, ramping in over the first 50 pixels of a loaded stroke (never
    // under 1 pixel).
    float GetBrushWidth(float pressure) override;
    // Loads every sample with the current colour (blended into what a dirty brush
    // carries), load round(loading² × 55000), shine 250 and the paint finish.
    void LoadBrush() override;
    int32_t UsesPaintLoading() override { return 1; }
    int32_t IsCleanable() override { return 1; }
    float GetDabLengthScale() override { return 0.5f; }
    // The tool part: thinning, then loading (two little-endian floats).
    error WriteToolSettings(fCStream* stream) override;
    // Skips the stored thinning, reads loading (clamped to 0..1), rebuilds the brush.
    error ReadToolSettings(fCStream* stream) override;
    // The profile and taper across the brush and the bristle noise scale.
    void RebuildBrush() override;
    float GetMinSize() override { return 1.6f; }
    float GetMaxSize() override { return 120.0f; }
    float GetDabSpacing(float width) override { return width / 10.0f + 0.6f; }
    int32_t PicksUpPaint() override { return 1; }
    // Sets the bristle noise scale from the size and the current pressure first.
    void PickUpPaint(CCanvas* canvas, CStrokeContext* target) override;
    void PickUpSample(const CPaintCell* cell, CBrushSample* sample, int32_t index) override;
    void PaintCell(CPaintCell* cell, int32_t weight, const fCRPoint& uv, int32_t coverage,
                   float width) override;
    void PaintRow(const sCellRow& row) override;
    // Holds the row terms and the brush run for every row of the quad.
    error RasterizeQuad(CStrokeContext* target, int32_t mode, const fCRPoint& crossing) override;
    error ListProperties(fCArray<CToolProperty*>* list) override;
    // Loading, clean on reload and the common value; then RebuildBrush in every case.
    error SetProperty(uint32_t id, float value) override;
    float GetProperty(uint32_t id) override;

    float GetLoading() const { return mLoading; }
    float GetThinning() const { return mThinning; }

protected:
    // What every cell of a row shares: the segment's constants.
    struct sRowTerms;
    sRowTerms RowTerms() const;
    // PaintCell with the terms of its row; Kind is the noise of the segment's kind
    // (none, fading in, fading out, a single dab), fixed for a whole row.
    template <int32_t Kind>
    void PaintCellAs(const sRowTerms& terms, CBrushSampleRun& brush, CPaintCell* cell, int32_t weight,
                     const fCRPoint& uv, int32_t coverage, float width);

    float mLoading = 0.5f;
    float mThinning = 0.25f;
    float mNoiseScale = 0.0f;
    int32_t mDryFlag = 0;
    // The bristle noise of the pick-up, read at one column for a whole edge.
    CLatticeColumnRun mBristleNoise;
    // While a quad is rasterised: its row terms and brush run, which its rows share
    // (the edges, the brush table and the grain ranges stay as they are until it
    // ends). Null otherwise, when a row makes its own.
    const sRowTerms* mQuadTerms = nullptr;
    CBrushSampleRun* mQuadBrush = nullptr;
};
