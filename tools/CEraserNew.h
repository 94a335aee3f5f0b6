#pragma once

#include "tools/CToolBase.h"

// The eraser, 1 to 100 pixels wide: it takes the paint's thickness away first,
// and once a cell has no thickness left, what remains of the erasing amount takes
// its coverage (alpha), wetness, shine and finish. It never changes a cell's
// colour channels and lays nothing; the grain does not matter to it.
//
// The pressure response (0.5) is listed and reported but nothing changes it; the
// settings record carries it and reading skips it.
class CEraserNew : public CToolBase
{
public:
    CEraserNew();

    void ResetSettings() override;
    // (1 - sqrt(1 - p^2) × (1 - pressure response) / 1.4) × (size + 0.01) × 99 + 1.
    float GetBrushWidth(float pressure) override;
    // The tool part: the pressure response (float); reading skips it and rebuilds
    // the brush.
    error WriteToolSettings(fCStream* stream) override;
    error ReadToolSettings(fCStream* stream) override;
    // A Gaussian taper across the brush, bent by the pressure response.
    void RebuildBrush() override;
    float GetMinSize() override { return 1.0f; }
    float GetMaxSize() override { return 100.0f; }
    float GetDabSpacing(float width) override { return width / 12.0f + 1.0f; }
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
