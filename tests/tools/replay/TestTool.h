#pragma once

#include <cstdint>
#include <vector>

#include "tools/CToolBase.h"

// A tool for tests and the replay harness: a flat brush from 2 to 40 pixels wide
// whose PaintCell lays the brush's colour over the cell by the coverage, with a
// little thickness, so the lit renderer shows the stroke. It counts its calls and
// can record every PaintCell.
class CTestTool : public CToolBase
{
public:
    static constexpr int32_t kToolID = 4999;

    struct sCall
    {
        int32_t weight;
        fCRPoint uv;
        int32_t coverage;
        float width;
    };

    CTestTool()
    {
        mToolID = kToolID;
        RebuildBrush();
    }

    void RebuildBrush() override
    {
        ++rebuilds;
        for (int32_t i = 0; i < kBrushSamples; ++i)
            mBrushTable[i] = {float(i), float(kBrushSamples - i)};
    }
    float GetMinSize() override { return 2.0f; }
    float GetMaxSize() override { return 40.0f; }
    float GetDabSpacing(float width) override { return width * spacing; }
    // With pressureWidth set the width follows the pressure (a quarter at 0).
    float GetBrushWidth(float pressure) override
    {
        const float width = CToolBase::GetBrushWidth(pressure);
        return pressureWidth ? width * (0.25f + 0.75f * pressure) : width;
    }
    void PaintCell(CPaintCell* cell, int32_t weight, const fCRPoint& uv, int32_t coverage,
                   float width) override;
    error ReadToolSettings(fCStream* stream) override;
    error WriteToolSettings(fCStream* stream) override;

    // The fields the tests set and read.
    float spacing = 0.25f;
    bool pressureWidth = false;
    int32_t rebuilds = 0;
    int32_t toolReads = 0;
    int32_t toolPart = 0;
    int32_t cellsPainted = 0;
    bool record = false;
    std::vector<sCall> calls;
    // Set to make each PaintCell call advance the fake clock (slow tools).
    void (*onPaint)(void*) = nullptr;
    void* onPaintUser = nullptr;

    // The protected state, for the tests.
    using CToolBase::mBrushTable;
    using CToolBase::mCurrentEdge;
    using CToolBase::mCurvePoints;
    using CToolBase::mGrainMax;
    using CToolBase::mGrainMin;
    using CToolBase::mNeedsReload;
    using CToolBase::mPreviousEdge;
    using CToolBase::mTravel;
};
