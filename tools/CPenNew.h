#pragma once

#include "tools/BrushSampling.h"
#include "tools/CToolBase.h"

// The pen's float work on a run of cells, from each cell's taper, ink and grain up
// to the three amounts its cell work rounds: what PaintCell works out, the same
// operations in the same order. The run's row loop fills the inputs, takes the
// amounts, then lays the paint cell by cell.
struct sPenRun
{
    // The same for the whole run.
    float flow = 0.0f;
    float lastWidth = 0.0f; // the thin lines' fade applies below 2.5
    float p0 = 0.0f, p1 = 0.0f;
    bool pure = false;
    // The grain ranges under the previous and the current edge.
    int32_t previousMin = 0, previousMax = 0, grainMin = 0, grainMax = 0;
    // Per cell; the arrays hold whole groups of eight. The wide loop works out
    // the lanes past the run too (from an earlier run's cells, or the zeros the
    // run starts with) and leaves their amounts unread.
    static constexpr int32_t kCells = sCellRow::kMaxCells;
    float taper[kCells]; // after the segment's ends are shaped
    float along[kCells]; // u
    int32_t coverage[kCells];
    int32_t inkAlpha[kCells];
    int32_t inkSum[kCells]; // red + green + blue of the ink
    int32_t weight[kCells]; // the grain's
    int32_t thickness[kCells];
    // Out: the amount laid, the thickness flattened (within 0..thickness) and the
    // fade of paint on a bare surface.
    int32_t laid[kCells];
    int32_t flatten[kCells];
    int32_t fade[kCells];
};
// The amounts of cells 0..count - 1; with AVX2 (chosen when first called) eight at
// a time, each lane doing the scalar operations in their order.
void PenRunAmounts(sPenRun& run, int32_t count);
// The same, a cell at a time; the tests hold the two to each other.
void PenRunAmountsBaseline(sPenRun& run, int32_t count);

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
    // The shared walk with PickUpSample's work inline.
    void PickUpPaint(CCanvas* canvas, CStrokeContext* target) override;
    void PaintCell(CPaintCell* cell, int32_t weight, const fCRPoint& uv, int32_t coverage,
                   float width) override;
    void PaintRow(const sCellRow& row) override;
    // Each cell's work reads and writes that cell alone, so a run may span rows.
    bool TakesRunsAcrossRows() override { return true; }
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
    // The run's inputs and amounts, kept with the tool rather than on the stack.
    sPenRun mRun{};
    // The last pick-up at each place of the brush, with all it was worked out from:
    // what every place shares (the ink, the flow and the flag, a change of which
    // forgets every place), the place's profile strength (as bits), the cell's
    // colour, whether it had thickness, and the sample's colour. The same inputs
    // give the same colour, so a sample over bare paper or an even coat (most of a
    // stroke) takes it without the blends.
    struct sPickUpMemo
    {
        uint32_t ink = 0, flow = 0, pure = 0;
        uint32_t profile[kBrushSamples] = {};
        uint32_t cell[kBrushSamples] = {}, in[kBrushSamples] = {}, out[kBrushSamples] = {};
        uint8_t tag[kBrushSamples] = {}; // 0 unmade, else 1, with 2 for thickness
    };
    sPickUpMemo mPickUpMemo;
    // Forgets every kept pick-up when the ink, flow or flag differ from theirs.
    void KeepPickUpsForInk();
    // PickUpSample's work on a cell whose place's profile the memo holds.
    [[gnu::always_inline]] inline void PickUpAt(const CPaintCell& cell, CBrushSample* sample, int32_t index);
    // PickUpSample's blends: the colour the sample in takes from the cell at the
    // place index.
    __attribute__((noinline)) uint32_t PickedUpColour(const CPaintCell& cell, uint32_t in, int32_t index);
    // The paint finish as a byte, read once a segment.
    uint32_t mSegmentFinish = 0;
    CPixel mInkColour = 0u;
    float mFlow = 0.5f;
    float mPressureResponse = 0.5f;
    int32_t mPureInk = 0;
    float mLastWidth = 0.0f;
};
