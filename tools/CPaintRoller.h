#pragma once

#include <cstddef>
#include <cstdint>

#include "tools/CToolBase.h"
#include "tools/StrokeCoverage.h"

class CBrushSampleRun;
class CLatticeNoiseRun;

// The paint roller, 3 to 400 pixels wide whatever the pressure. Its brush is a
// wide flat roller (full strength across, short ramps at both ends) carrying a
// thin film of the current colour: each stroke start lays a fifth of the colour
// over what the roller already carries.
//
// The deposit: a flat, even band the roller's width that moves the paint under it
// toward the film's colour by the film's strength at each pass, slightly broken by
// the paper grain (the roller touches the tops of the grain more than its
// valleys) and by a faint mottle of the roller's nap; a thin even film of
// thickness over dry paint, and wet paint rolled flat. Rolling over wet paint
// picks some of it up, so the band drags it along. Within one stroke a cell takes
// the film once, by its strongest pass: where the band folds over itself on the
// inside of a bend it lays no second coat.
class CPaintRoller : public CToolBase
{
public:
    CPaintRoller();
    ~CPaintRoller() override;

    // The second value 0.5, clean on reload, loading 0.5, the base's reset, then
    // the common value 0.25.
    void ResetSettings() override;
    float GetBrushWidth(float pressure) override;
    void LoadBrush() override;
    error StartStroke(CCanvas* canvas, CStrokeContext* target, CStrokePoint* first) override;
    error EndStroke(CCanvas* canvas, CStrokeContext* target, CStrokePoint* last) override;
    // Also gives back the stroke record's storage, sized by the last painting.
    void ResetForNewPainting() override;
    int32_t UsesPaintLoading() override { return 1; }
    int32_t IsCleanable() override { return 1; }
    float GetDabLengthScale() override { return 0.2f; }
    // The tool part: the second value, then loading.
    error WriteToolSettings(fCStream* stream) override;
    // Reads the two floats and keeps neither.
    error ReadToolSettings(fCStream* stream) override;
    void RebuildBrush() override;
    float GetMinSize() override { return 3.0f; }
    float GetMaxSize() override { return 400.0f; }
    float GetDabSpacing(float width) override { return width * 0.125f + 1.0f; }
    float GetCornerOvershoot() override { return 0.4f; }
    float GetStartLeadIn() override { return 0.4f; }
    int32_t PicksUpPaint() override { return 1; }
    void PickUpSample(const CPaintCell* cell, CBrushSample* sample, int32_t index) override;
    void PaintCell(CPaintCell* cell, int32_t weight, const fCRPoint& uv, int32_t coverage,
                   float width) override;
    void PaintRow(const sCellRow& row) override;
    bool TakesCellPlaces() override { return true; }
    error ListProperties(fCArray<CToolProperty*>* list) override { return (void)list, kNoErr; }
    error SetProperty(uint32_t id, float value) override { return (void)id, (void)value, kNoErr; }
    float GetProperty(uint32_t id) override { return (void)id, 0.0f; }

    float GetLoading() const { return mLoading; }
    // The bytes the record of a stroke's strongest passes holds.
    size_t GetCoverageBytes() const { return mCoverage.GetBytesHeld(); }

protected:
    // What every cell of a row shares, and PaintCell with it; the nap's noise keeps
    // its lattice cell and the brush its four samples from one cell of the row to the next.
    struct sRowTerms;
    sRowTerms RowTerms() const;
    // at is the cell's place (x, y) for the stroke's record, null to paint it unrecorded.
    void PaintCellAs(const sRowTerms& terms, CLatticeNoiseRun& nap, CBrushSampleRun& brush, CPaintCell* cell,
                     int32_t weight, const fCRPoint& uv, int32_t coverage, float width, const int32_t* at);

    float mLoading = 0.5f;
    float mSecondValue = 0.5f;
    float mNoiseScale = 0.0f;
    // The cells' strongest passes of the stroke under way, by their places; a cell
    // painted outside a stroke, or alone (PaintCell, which has no place), is not recorded.
    CStrokeCoverage mCoverage;
    bool mStroking = false;
};
