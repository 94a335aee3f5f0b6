#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <initializer_list>

#include "Fennik/Files/fCMemFile.h"
#include "tests/tools/replay/StrokeReplay.h"
#include "tools/CToolBase.h"

// A tool with its stroke state open to the tests: the pressures of the two edges,
// the grain ranges under them, the segment kind, mirrored and the random state.
template <class Tool>
struct DryToolProbe : Tool
{
    using CToolBase::mBrushTable;
    using CToolBase::mCurrentEdge;
    using CToolBase::mGrainMax;
    using CToolBase::mGrainMin;
    using CToolBase::mMirrored;
    using CToolBase::mPreviousEdge;
    using CToolBase::mPreviousGrainMax;
    using CToolBase::mPreviousGrainMin;
    using CToolBase::mRandom;
    using CToolBase::mSegmentKind;

    void SetPressure(float previous, float current)
    {
        mPreviousEdge.point.pressure = previous;
        mCurrentEdge.point.pressure = current;
    }
    // The same range under both edges; lo = hi is a range of nothing (flat grain).
    void SetGrain(int32_t lo, int32_t hi)
    {
        mPreviousGrainMin = mGrainMin = lo;
        mPreviousGrainMax = mGrainMax = hi;
    }
    // Every current and previous sample holds the colour.
    void FillSamples(CPixel colour, uint32_t shine = 0, uint32_t finish = 0)
    {
        for (int32_t i = 0; i < kBrushSamples; ++i)
            mCurrentEdge.samples[i] = mPreviousEdge.samples[i] = {colour, 0, 0, shine, finish};
    }
    // One cell painted at the middle of an ordinary segment, 20 pixels wide, with
    // full coverage unless given.
    CPaintCell Paint(CPaintCell cell, int32_t weight = 0, fCRPoint uv = {0.5f, 0.5f}, int32_t coverage = 256,
                     float width = 20.0f)
    {
        this->PaintCell(&cell, weight, uv, coverage, width);
        return cell;
    }
};

// At light pressure the medium catches on the tops of the grain (weight hi of a
// range 0..hi) and misses the low places; full pressure reaches them too.
template <class Probe>
void ExpectLightPressureCatchesOnlyTheTops(Probe& tool, int32_t hi)
{
    tool.SetPressure(0.3f, 0.3f);
    tool.SetGrain(0, hi);
    EXPECT_GT(tool.Paint({}, hi).colour.GetAlpha(), 0u);
    EXPECT_EQ(tool.Paint({}, 0).colour.GetAlpha(), 0u);
    tool.SetPressure(1.0f, 1.0f);
    EXPECT_GT(tool.Paint({}, 0).colour.GetAlpha(), 0u);
}

// The replay harness's host with the colour and paint finish given, published as
// gToolHost while the object lives.
struct ScopedToolHost : CReplayToolHost
{
    explicit ScopedToolHost(CPixel c = 0xFF203040u, float f = 0.0f)
    {
        colour = c;
        finish = f;
    }
};

// A settings record of the tool with a tool part of the given words (4 bytes each).
inline void WriteSettingsRecord(fCMemFile& stream, int32_t toolID, std::initializer_list<uint32_t> toolPart)
{
    stream.WriteLong(toolID);
    stream.WriteLong(24);
    for (int32_t i = 0; i < 6; ++i)
        stream.WriteLong(i == 1 || i == 4 ? 0x3F000000 : 0); // size and common value 0.5
    stream.WriteLong(int32_t(toolPart.size() * 4));
    for (uint32_t word : toolPart)
        stream.WriteLong(int32_t(word));
    stream.SetFilePos(0);
}

inline uint32_t FloatBits(float f)
{
    return std::bit_cast<uint32_t>(f);
}
