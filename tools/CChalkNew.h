#pragma once

#include "tools/CToolBase.h"

// The chalk: a powdery dry medium from 2.5 to 75 pixels wide. Like the crayon it
// lays the current colour on the tops of the paper grain and scrapes wet paint
// flat, but it carries no paint on its samples, answers pressure linearly, and
// gives each laid cell a random shine and finish: a speckled, matt-and-glint
// surface. Two strokes repeat exactly only from the same random state.
class CChalkNew : public CToolBase
{
public:
    CChalkNew();

    // The crayon's width: ((1 - sqrt(1 - p^2)) × 10 + 40) × size / 50 × 72.5 + 2.5.
    float GetBrushWidth(float pressure) override;
    // The samples carry nothing.
    void LoadBrush() override {}
    void RebuildBrush() override;
    float GetMinSize() override { return 2.5f; }
    float GetMaxSize() override { return 75.0f; }
    float GetDabSpacing(float width) override { return width * 0.125f + 1.6f; }
    float GetEndOvershoot() override { return 2.0f; }
    float GetStartLeadIn() override { return 2.0f; }
    // Each cell that receives chalk steps the random state once.
    void PaintCell(CPaintCell* cell, int32_t weight, const fCRPoint& uv, int32_t coverage,
                   float width) override;
    void PaintRow(const sCellRow& row) override;
    // Common value, restore-defaults button.
    error ListProperties(fCArray<CToolProperty*>* list) override;
    // Sets only the common value.
    error SetProperty(uint32_t id, float value) override;
    float GetProperty(uint32_t id) override;
};
