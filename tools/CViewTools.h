#pragma once

#include <cstdint>

#include "tools/CTransToolBase.h"

// The view tools: while one of them is current, the canvas's input router moves,
// turns or zooms the view instead of painting. Their strokes paint nothing, their
// brush is empty and their sizes and dab spacing are all 1.
class CViewToolBase : public CTransToolBase
{
public:
    void RebuildBrush() override {}
    float GetMinSize() override { return 1.0f; }
    float GetMaxSize() override { return 1.0f; }
    float GetDabSpacing(float) override { return 1.0f; }
    void PaintCell(CPaintCell*, int32_t, const fCRPoint&, int32_t, float) override {}
};

class CMoveTool : public CViewToolBase
{
public:
    CMoveTool() { mToolID = kToolMove; }
};

class CRotateTool : public CViewToolBase
{
public:
    CRotateTool() { mToolID = kToolRotate; }
};

class CZoomTool : public CViewToolBase
{
public:
    CZoomTool() { mToolID = kToolZoom; }
};
