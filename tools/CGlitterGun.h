#pragma once

#include <cstdint>

#include "tools/CToolBase.h"

// The glitter gun: scatters small flakes of paint in colours varied around the
// chosen colour, each a tiny raised plate of high shine, so the renderer's lights
// make them sparkle. 5 to 140 pixels wide. Its step value 0..4 sets the flake size.
class CGlitterGun : public CToolBase
{
public:
    CGlitterGun();
    ~CGlitterGun() override = default;

    // The four own fields to their defaults, then the base reset.
    void ResetSettings() override;
    // c = sqrt(1 - p²); ((1 - c) × 20 + 30) × size / 50 × (max - min) + min.
    float GetBrushWidth(float pressure) override;
    void LoadBrush() override {}
    void RebuildBrush() override {}
    float GetMinSize() override { return 5.0f; }
    float GetMaxSize() override { return 140.0f; }
    float GetDabSpacing(float width) override { return width * 0.0625f + 1.0f; }
    int32_t UsesArcLengthSpacing() override { return 1; }

    // The tool part: the three floats, then the step (a long).
    error WriteToolSettings(fCStream* stream) override;
    // Reads the three floats and keeps none of them; reads the step when the part
    // holds it, clamped to 0..4.
    error ReadToolSettings(fCStream* stream) override;

    error PaintFirstSegment(CCanvas* canvas, CStrokeContext* target, fCRect* dirty) override;
    error PaintSegment(CCanvas* canvas, CStrokeContext* target, fCRect* dirty) override;
    error PaintLastSegment(CCanvas* canvas, CStrokeContext* target, fCRect* dirty) override;
    // Lays one cell of a flake: weight is the flake's height above the surface,
    // coverage its opacity 0..256 and uv.x the flake's colour variation (0..1).
    void PaintCell(CPaintCell* cell, int32_t weight, const fCRPoint& uv, int32_t coverage,
                   float width) override;

    int32_t GetFlakeStep() const { return mFlakeStep; }

private:
    error ScatterFlakes(CCanvas* canvas, CStrokeContext* target, fCRect* dirty);

    float mValue0 = 0.0f;
    float mDensity = 0.25f; // flakes per dab, as a share of the brush's radius
    float mValue2 = 0.0f;
    int32_t mFlakeStep = 0; // flake size 0..4
    uint32_t mDabCount = 0;
    CPixel mFlakeColour = 0u;
    int32_t mFlakeShine = 255;
    int32_t mFlakeFinish = 0;
};
