#pragma once

#include "tools/BrushSampling.h"
#include "tools/CToolBase.h"

// The crayon's brush sums for a run of cells, a lane per cell: alpha, red, green
// and blue times alpha, shine and finish over the footprint, the current edge's in
// q[2k] and the previous edge's in q[2k + 1]; the footprint's weight; and t, how
// far the cell is toward the previous edge (1 - along). Lanes past the run are 0.
struct sCrayonSums
{
    static constexpr int32_t kCells = 32;
    alignas(32) double q[12][kCells];
    alignas(32) double weight[kCells];
    alignas(32) double t[kCells];
};
// The brush cells (colour, shine, finish) the sums of cells 0..count-1 mix to,
// four cells at a time where the processor has the lanes, each lane doing
// MixCrayonSumsAt's operations in its order: the same cells to the bit.
// With oneColour, every sample of both edges carries that colour (0 where it has
// no alpha): the colour sums are not read, and the cells take the colour wherever
// the weight is above 0, as the mix of its sums gives it back.
void MixCrayonSums(const sCrayonSums& sums, int32_t count, const CPixel* oneColour, CPaintCell* out);
// The sums of cells first..first + count - 1 of the run (count at most kCells),
// from the samples' terms and their running sums (entry k sums the samples below
// k), each term the current then the previous edge's: alpha, red, green and blue
// times alpha, shine, finish. Without colour only the shine and finish sums are
// written. Cells off the sums' reach (not ready, a footprint of one sample or
// less, along or across outside 0..1) are marked in offReach and their lanes left
// 0, as are the last quad's spare lanes. Four cells at a time where the processor
// has the lanes, each doing the baseline's operations: the same sums to the bit.
void GatherCrayonSums(const CBrushPairAccumulator::Pair (*terms)[6],
                      const CBrushPairAccumulator::Pair (*runs)[6], const sCellRow& row, int32_t first,
                      int32_t count, bool mirrored, bool ready, bool colour, sCrayonSums* sums,
                      bool* offReach);
// The same, one cell at a time.
void GatherCrayonSumsBaseline(const CBrushPairAccumulator::Pair (*terms)[6],
                              const CBrushPairAccumulator::Pair (*runs)[6], const sCellRow& row,
                              int32_t first, int32_t count, bool mirrored, bool ready, bool colour,
                              sCrayonSums* sums, bool* offReach);
// What the crayon's cell work reads besides the cell: the same for a whole run.
struct sCrayonRowTerms
{
    float p0 = 0.0f; // pressure on the previous edge
    float dp = 0.0f; // and its change to the current one
    int32_t previousMin = 0, previousMax = 0, grainMin = 0, grainMax = 0;
    float soft = 0.0f; // 0.2 (1 - pressure response)
    float most = 0.0f; // the most alpha laid
};
// Per cell of a run, from its brush alpha, shaped taper w, along, coverage and
// grain weight: the amount soaked up, the scrape and the alpha laid. Four cells
// at a time where the processor has the lanes, each doing the baseline's float
// and double operations in their order.
void CrayonCellTerms(const sCrayonRowTerms& terms, const CPaintCell* brushes, const float* w,
                     const fCRPoint* uv, const int32_t* coverage, const int32_t* weights, int32_t count,
                     int32_t* amount, float* scrape, int32_t* laid);
// The same, one cell at a time.
void CrayonCellTermsBaseline(const sCrayonRowTerms& terms, const CPaintCell* brushes, const float* w,
                             const fCRPoint* uv, const int32_t* coverage, const int32_t* weights,
                             int32_t count, int32_t* amount, float* scrape, int32_t* laid);
// One cell's mix, as SampleBrush mixes a footprint's sums.
CPaintCell MixCrayonSumsAt(const sCrayonSums& sums, int32_t cell);

// The crayon: a waxy dry medium from 2.5 to 75 pixels wide that catches on the
// tops of the paper grain (light pressure colours only the peaks, strong pressure
// fills the grain) and scrapes wet paint flat. Its samples keep a trace of the
// colours they pass, so a stroke drags a little colour along.
//
// The pressure response (0.5) is listed and reported but nothing changes it; the
// settings record carries it and reading skips it.
class CCrayonNew : public CToolBase
{
public:
    CCrayonNew();

    void ResetSettings() override;
    // ((1 - sqrt(1 - p^2)) × 10 + 40) × size / 50 × (75 - 2.5) + 2.5.
    float GetBrushWidth(float pressure) override;
    // Each sample keeps about 70 % of what it carried laid over the current
    // colour, with no load or thickness; shine and finish move toward the paint's.
    void LoadBrush() override;
    // The tool part: the pressure response (float); reading skips it.
    error WriteToolSettings(fCStream* stream) override;
    error ReadToolSettings(fCStream* stream) override;
    void RebuildBrush() override;
    float GetMinSize() override { return 2.5f; }
    float GetMaxSize() override { return 75.0f; }
    float GetDabSpacing(float width) override { return width * 0.125f + 1.6f; }
    float GetEndOvershoot() override { return 2.0f; }
    float GetStartLeadIn() override { return 2.0f; }
    int32_t PicksUpPaint() override { return 1; }
    // Mixes the cell's colour into the sample (more strongly on a stroke's first
    // segment), then the current colour back in by pressure^5.
    void PickUpSample(const CPaintCell* cell, CBrushSample* sample, int32_t index) override;
    void PaintCell(CPaintCell* cell, int32_t weight, const fCRPoint& uv, int32_t coverage,
                   float width) override;
    // The row loop: PaintCell's work, with the brush read from the quad's sums.
    void PaintRow(const sCellRow& row) override;
    // Takes the brush's samples into sums for the quad's rows, then rasterises.
    error RasterizeQuad(CStrokeContext* target, int32_t mode, const fCRPoint& crossing) override;
    // Common value, pressure response, restore-defaults button.
    error ListProperties(fCArray<CToolProperty*>* list) override;
    // Sets only the common value.
    error SetProperty(uint32_t id, float value) override;
    float GetProperty(uint32_t id) override;

protected:
    // SampleBrush's paint for the row loop. Its sums over a footprint of samples
    // are exact in double (8-bit values times float weights that are multiples of
    // 2^-24, at most 120 of them), so they are taken as running sums of the
    // samples plus the two partial ends: the same sums, without a walk. Cells off
    // the sums' reach (a brush narrower than a sample, along or across outside
    // 0..1, no sums) are left out of the lanes and marked in offReach.
    void GatherSums(const sCellRow& row, int32_t first, int32_t count, sCrayonSums* sums,
                    bool* offReach) const;
    void BuildSampleSums();

    float mPressureResponse = 0.5f;

    // Per sample, the current edge's then the previous edge's alpha, red, green and
    // blue times alpha, shine and finish; and their running sums (entry k sums the
    // samples below k).
    using Pair = CBrushPairAccumulator::Pair;
    Pair mSampleTerms[kBrushSamples][6] = {};
    Pair mSampleRuns[kBrushSamples + 1][6] = {};
    bool mSumsReady = false;
    // Every sample of both edges carries one colour (mOneColourPixel, 0 without
    // alpha): GatherSums leaves the colour's sums out.
    bool mOneColour = false;
    CPixel mOneColourPixel = CPixel(0u);
};
