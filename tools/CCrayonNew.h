#pragma once

#include "tools/CToolBase.h"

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
    void PaintRow(const sCellRow& row) override;
    // Common value, pressure response, restore-defaults button.
    error ListProperties(fCArray<CToolProperty*>* list) override;
    // Sets only the common value.
    error SetProperty(uint32_t id, float value) override;
    float GetProperty(uint32_t id) override;

protected:
    float mPressureResponse = 0.5f;
};
