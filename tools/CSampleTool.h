#pragma once

#include <cstdint>

#include "tools/CToolBase.h"

// The colour sampler. Its strokes paint nothing: the canvas routes its pointer input
// to its own sampling, which reads the two flags below as properties. It is a tool
// so that it can be chosen, keep settings and list them in the tool pane.
class CSampleTool : public CToolBase
{
public:
    CSampleTool();
    ~CSampleTool() override = default;

    // sampleLit 1, currentLayerOnly 0, then the base reset.
    void ResetSettings() override;
    void RebuildBrush() override {}
    float GetMinSize() override { return 1.0f; }
    float GetMaxSize() override { return 1.0f; }
    float GetDabSpacing(float) override { return 1.0f; }
    void PaintCell(CPaintCell*, int32_t, const fCRPoint&, int32_t, float) override {}

    // The tool part, 8 bytes: currentLayerOnly, then sampleLit (flag words).
    error WriteToolSettings(fCStream* stream) override;
    // Reads the first flag and drops it (nothing sets currentLayerOnly), then
    // sampleLit.
    error ReadToolSettings(fCStream* stream) override;

    // kPropCurrentLayerOnly and kPropSampleLit (check boxes), kPropRestoreDefaults.
    error ListProperties(fCArray<CToolProperty*>* list) override;
    // Only kPropSampleLit changes anything; 0 for every id.
    error SetProperty(uint32_t id, float value) override;
    float GetProperty(uint32_t id) override;

private:
    int32_t mCurrentLayerOnly = 0;
    int32_t mSampleLit = 1;
};
