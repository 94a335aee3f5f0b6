#pragma once

#include <cstdint>

#include "tools/CToolBase.h"

// The airbrush: a soft, round spray of fine paint whose density falls off from the
// centre. Each segment sprays one dab at the brush's current point, so the paint
// builds up where the pen lingers; it lays little thickness, so it tints what lies
// below and leaves its relief; the pressure sets the flow. 1 to 150 pixels wide,
// whatever the pressure.
class CAirBrushNew : public CToolBase
{
public:
    CAirBrushNew();
    ~CAirBrushNew() override = default;

    // The three own fields to 0, then the base reset.
    void ResetSettings() override;
    // GetMinSize + (GetMaxSize - GetMinSize) × size, at least 3. With a taper above
    // 0.001 the width narrows with the distance travelled, f = travelled / (size ×
    // 4000 × (taper + 0.015)) in 0..1, to GetMinSize + (1 - f) × (max - min) × size
    // (still at least 3), and is 0 once f reaches 1.
    float GetBrushWidth(float pressure) override;
    void LoadBrush() override {}
    void RebuildBrush() override {}
    float GetMinSize() override { return 1.0f; }
    float GetMaxSize() override { return 150.0f; }
    float GetDabSpacing(float width) override { return width * 0.0625f + 1.0f; }
    int32_t UsesArcLengthSpacing() override { return 1; }
    int32_t IgnoresPauses() override { return mPauseFlag; }

    // The tool part, 12 bytes: sprayValue, taper (floats), pauseFlag (flag word).
    error WriteToolSettings(fCStream* stream) override;
    // Reads the three values and keeps none of them: nothing in the program sets
    // them, so a stored record cannot change the spray.
    error ReadToolSettings(fCStream* stream) override;

    // mid and lastMid at the current point, then the first dab.
    error PaintFirstSegment(CCanvas* canvas, CStrokeContext* target, fCRect* dirty) override;
    error PaintSegment(CCanvas* canvas, CStrokeContext* target, fCRect* dirty) override;
    error PaintLastSegment(CCanvas* canvas, CStrokeContext* target, fCRect* dirty) override;
    // The spray's deposit on one cell: weight is the dab's strength there (0..256),
    // uv.x the share of the spray's radius from its centre (0 centre, 1 edge);
    // coverage 0..256 is the speckle of the fine droplets.
    void PaintCell(CPaintCell* cell, int32_t weight, const fCRPoint& uv, int32_t coverage,
                   float width) override;

private:
    error SprayDab(CCanvas* canvas, CStrokeContext* target, fCRect* dirty);

    float mTaper = 0.0f;
    float mSprayValue = 0.0f;
    int32_t mPauseFlag = 0;
    // Counts the dabs, so each dab's droplets fall in other places.
    uint32_t mDabCount = 0;
    // The colour, flow and finish of the dab being sprayed.
    CPixel mDabColour = 0u;
    int32_t mDabFinish = 0;
};
