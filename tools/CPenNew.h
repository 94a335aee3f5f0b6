#pragma once

#include "tools/BrushSampling.h"
#include "tools/CToolBase.h"

// The pen: an ink line from 0 to 50 pixels wide whose width follows the pressure.
// Where it crosses paint the laid colour is, channel by channel, the darker of the
// ink and the paint below; it flattens wet paint, and its ink picks up a little of
// the colour it passes. The ink is the current colour held to at most half
// lightness, lighter colours becoming translucent (white ink lays nothing). The
// pure-ink flag keeps light colours, lays them stronger and darkens less.
class CPenNew : public CToolBase
{
public:
    CPenNew();

    void ResetSettings() override;
    // w = (1 - sqrt(1 - p^2) × pressure response) × (size + 0.01) × 50; w is kept
    // as the last width, and the answer is at least 2.5.
    float GetBrushWidth(float pressure) override;
    // The ink (the current colour, held to half lightness without the flag) on
    // every sample, no load, no thickness.
    void LoadBrush() override;
    // The tool part: float pressure response, float flow, flag word (the pure-ink
    // flag). Reading clamps both floats to 0..1 and reads the flag word only when
    // the part holds it; then RebuildBrush.
    error WriteToolSettings(fCStream* stream) override;
    error ReadToolSettings(fCStream* stream) override;
    void RebuildBrush() override;
    float GetMinSize() override { return 0.0f; }
    float GetMaxSize() override { return 50.0f; }
    float GetDabSpacing(float width) override { return width * 0.125f + 1.0f; }
    float GetEndOvershoot() override { return 2.0f; }
    float GetStartLeadIn() override { return 2.0f; }
    int32_t PicksUpPaint() override { return 1; }
    // Mixes a little of the cell's colour (more where it has thickness) into the
    // sample, then the ink back in by the profile.
    void PickUpSample(const CPaintCell* cell, CBrushSample* sample, int32_t index) override;
    void PaintCell(CPaintCell* cell, int32_t weight, const fCRPoint& uv, int32_t coverage,
                   float width) override;
    void PaintRow(const sCellRow& row) override;
    // Common value, pressure response, flow, pure ink, restore-defaults button.
    error ListProperties(fCArray<CToolProperty*>* list) override;
    // Pressure response, flow, the flag (any non-zero value sets it) or the common
    // value; every call rebuilds the brush.
    error SetProperty(uint32_t id, float value) override;
    float GetProperty(uint32_t id) override;

protected:
    // Lets the row loop take the brush's samples as doubles for the segment.
    error PaintSegmentQuad(CCanvas* canvas, CStrokeContext* target, fCRect* dirty) override;
    // Both edges' samples as running sums, the footprints of the cells read from
    // them. Made at the first row of a segment and used until the segment ends.
    CBrushPrefixSums mSums;
    bool mInSegment = false;
    bool mPairsReady = false;
    // Every sample of both edges holds this one colour (dark ink over bare paper
    // stays so): the ink of any cell of the segment is that colour, or nothing
    // where it has no alpha, and only the taper needs the footprint.
    bool mOneInk = false;
    CPixel mOneInkColour = 0u;
    CPixel mInkColour = 0u;
    float mFlow = 0.5f;
    float mPressureResponse = 0.5f;
    int32_t mPureInk = 0;
    float mLastWidth = 0.0f;
};
