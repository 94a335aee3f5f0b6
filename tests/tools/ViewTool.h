#pragma once

#include <cstdint>

#include "tools/CTransToolBase.h"

// A view tool as the main window makes them: the base with its own brush and sizes,
// under the id the test chooses.
class CViewTool : public CTransToolBase
{
public:
    explicit CViewTool(int32_t id) { mToolID = id; }
    void RebuildBrush() override {}
    float GetMinSize() override { return 1.0f; }
    float GetMaxSize() override { return 1.0f; }
    float GetDabSpacing(float) override { return 1.0f; }
    void PaintCell(CPaintCell*, int32_t, const fCRPoint&, int32_t, float) override {}
};
