#pragma once

#include <cstdint>

#include "tools/CToolBase.h"

// The paint tube: squeezes a ribbon of pure colour straight from the tube onto the
// canvas, 4 to 75 pixels wide by size and pressure. Across the ribbon the brush
// table holds a semicircle (the rounded cross-section of the paint) and tapers
// that give wider ribbons soft shoulders.
//
// The deposit: a thick, raised, glossy ridge with the semicircle's rounded
// profile, filling the paper grain beneath it; nearly opaque, so only a little of
// wet paint underneath mixes in, and fully covering dry paint; thinner where the
// ribbon starts and ends and in a single dab.
class CTubeNew : public CToolBase
{
public:
    CTubeNew();
    ~CTubeNew() override;

    // The common value 0.5, then RebuildBrush.
    void ResetSettings() override;
    // From 40 % of the size-scaled range at pressure 0 to all of it at pressure 1.
    float GetBrushWidth(float pressure) override;
    void RebuildBrush() override;
    float GetMinSize() override { return 4.0f; }
    float GetMaxSize() override { return 75.0f; }
    float GetDabSpacing(float width) override { return width * 0.125f + 1.6f; }
    void PaintCell(CPaintCell* cell, int32_t weight, const fCRPoint& uv, int32_t coverage,
                   float width) override;
    // PaintCell's work on the row, what the row shares read once.
    void PaintRow(const sCellRow& row) override;
    error ListProperties(fCArray<CToolProperty*>* list) override { return (void)list, kNoErr; }
    error SetProperty(uint32_t id, float value) override { return (void)id, (void)value, kNoErr; }
    float GetProperty(uint32_t id) override { return (void)id, 0.0f; }

    // 0.5 - 0.5 cos(2 pi i / 119): 0 at both ends, 1 in the middle.
    const float* GetRaisedCosine() const { return mRaisedCosine; }

    // The ridge height at the middle of a ribbon of this width, in thickness units.
    static float RidgeHeight(float width);

protected:
    float mRaisedCosine[kBrushSamples] = {};
};
