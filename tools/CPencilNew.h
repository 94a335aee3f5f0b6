#pragma once

#include "tools/CToolBase.h"

// The pencil: a narrow dry medium, 2 to 8 pixels wide upright, that lays the
// current colour straight into the paper grain (its samples carry no paint),
// darker with pressure, lighter and broader as the lead leans over, and flattens
// wet paint it passes. While the pen is tilted the brush edge turns to the pen's
// lean direction.
//
// The pressure response (0.5) and the mode flag (0) are listed and reported but
// nothing changes them; the flag is kept in the settings record.
class CPencilNew : public CToolBase
{
public:
    CPencilNew();

    void ResetSettings() override;
    // s = max(size, 0.1); w = 6 s + 0.3 p + 2; 3 w at a lean of 0.75 or more, else
    // w (1 + 2.6666667 lean).
    float GetBrushWidth(float pressure) override;
    // The tool part: float lean, float pressure response, flag word (the mode
    // flag). Reading takes the lean (a value that is not finite reads as 0), skips
    // the pressure response, and reads the flag word only when the part holds it,
    // after which the flag is 0 again; then RebuildBrush.
    error WriteToolSettings(fCStream* stream) override;
    error ReadToolSettings(fCStream* stream) override;
    // The taper: a triangle across the brush whose peak moves to one side as the
    // lead leans; past a lean of 0.75 it flattens toward a plateau.
    void RebuildBrush() override;
    float GetMinSize() override { return 2.0f; }
    float GetMaxSize() override { return 8.0f; }
    float GetDabSpacing(float width) override { return width * 0.25f + 1.0f; }
    int32_t UsesArcLengthSpacing() override { return mModeFlag; }
    // The tool word is the mode flag.
    int32_t GetToolWord() override { return mModeFlag; }
    void SetToolWord(int32_t word) override { mModeFlag = word; }
    int32_t IgnoresPauses() override { return 1; }
    float GetEndOvershoot() override { return 2.0f; }
    // While leaning (lean above 0.1) and tilted (altitude under 0.95), both edges
    // take the pen's lean direction as their normal for the base operation, and
    // the current point's corner mark and mirrored are cleared.
    error PaintFirstSegment(CCanvas* canvas, CStrokeContext* target, fCRect* dirty) override;
    error PaintSegment(CCanvas* canvas, CStrokeContext* target, fCRect* dirty) override;
    error PaintLastSegment(CCanvas* canvas, CStrokeContext* target, fCRect* dirty) override;
    void PaintCell(CPaintCell* cell, int32_t weight, const fCRPoint& uv, int32_t coverage,
                   float width) override;
    void PaintRow(const sCellRow& row) override;
    // Common value, pressure response, lean, mode flag, restore-defaults button.
    error ListProperties(fCArray<CToolProperty*>* list) override;
    // Sets the common value or the lean; every call rebuilds the brush.
    error SetProperty(uint32_t id, float value) override;
    float GetProperty(uint32_t id) override;

protected:
    // Runs one of the base's segment operations, turning the edges to the lean.
    template <typename Paint>
    error PaintLeaning(Paint&& paint);

    float mLean = 0.0f;
    float mPressureResponse = 0.5f;
    int32_t mModeFlag = 0;
    // The normal both edges take while leaning.
    fCRPoint mEdgeNormal;
};
