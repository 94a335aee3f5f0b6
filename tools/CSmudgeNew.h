#pragma once

#include <cstdint>

#include "tools/CToolBase.h"

// The smudge base: drags wet paint along the stroke. The brush carries a patch of
// paint, a grid of kSmudgeGrid × kSmudgeGrid samples over its disc; at each dab it
// lays the patch over the cells ahead, then picks up the wet paint under it into
// the patch. What it carries fades with the distance travelled; dry paint is
// neither picked up nor moved, though wet paint can be smeared over it.
//
// The palette knife's mode 2 hands its strokes to this class; the tool factory
// never makes it by itself.
class CSmudgeNew : public CToolBase
{
public:
    // The patch grid: 31 × 31 samples, each table below 1000 records.
    static constexpr int32_t kSmudgeGrid = 31;
    static constexpr int32_t kSmudgeRecords = 1000;

    CSmudgeNew();
    ~CSmudgeNew() override = default;

    // min + (max - min) × size, at least 3; the pressure is not used.
    float GetBrushWidth(float pressure) override;
    void LoadBrush() override {}
    void RebuildBrush() override {}
    float GetMinSize() override { return 3.0f; }
    float GetMaxSize() override { return 150.0f; }
    // width × 0.0625 + 1, truncated to a whole number.
    float GetDabSpacing(float width) override;
    int32_t UsesArcLengthSpacing() override { return 1; }
    int32_t IgnoresPauses() override { return 1; }
    void PickUpSample(const CPaintCell*, CBrushSample*, int32_t) override {}
    void PaintCell(CPaintCell*, int32_t, const fCRPoint&, int32_t, float) override {}

    // mid and lastMid at the current point; the patch is filled from the cells
    // under the brush, and nothing is laid yet.
    error PaintFirstSegment(CCanvas* canvas, CStrokeContext* target, fCRect* dirty) override;
    // One dab at the current point: the patch over the cells, then the pick-up.
    error PaintSegment(CCanvas* canvas, CStrokeContext* target, fCRect* dirty) override;
    error PaintLastSegment(CCanvas* canvas, CStrokeContext* target, fCRect* dirty) override;

protected:
    // Lays the patch centred on the current edge's point and picks up into it;
    // lay 0 only picks up.
    error SmudgeDab(CCanvas* canvas, CStrokeContext* target, fCRect* dirty, int32_t lay);

    // The patch carried (mCarried) and the one picked up at this dab (mPicked), row
    // by row; load is how much of the sample's paint is still carried (0..65535),
    // thickness its height and shine and finish its bytes.
    CBrushSample mCarried[kSmudgeRecords];
    CBrushSample mPicked[kSmudgeRecords];
    fCRPoint mLastDab;
};
