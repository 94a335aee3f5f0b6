#pragma once

#include <cstdint>

#include "tools/BrushSampleRun.h"
#include "tools/CSmudgeNew.h"

// The palette knife moves paint that is already on the canvas. Its brush starts
// empty and carries only what it picks up: in every cell it crosses it scrapes off
// wet paint, fills hollows toward the level of its blade from the paint it carries
// and lays the carried colour over the cell. Modes 0 and 1 are two blade shapes
// (they differ in the brush table only); mode 2 hands the stroke to the smudge base.
class CPaletteKnifeNew : public CSmudgeNew
{
public:
    CPaletteKnifeNew();
    ~CPaletteKnifeNew() override = default;

    // knifeMode 0, then the base reset.
    void ResetSettings() override;
    // Blades: min + (max - min) × size × (10p + 40) / 50; mode 2: the smudge's.
    float GetBrushWidth(float pressure) override;
    float GetDabLengthScale() override { return IsSmudging() ? 1.0f : 0.1f; }
    // The tool part, 4 bytes: knifeMode.
    error WriteToolSettings(fCStream* stream) override;
    // Reads knifeMode (a negative value becomes 1), then rebuilds the brush.
    error ReadToolSettings(fCStream* stream) override;
    // The taper and profile of the blade: mode 1 lays most at the far end and picks
    // up most at the near end; every other mode is symmetric about the middle.
    void RebuildBrush() override;
    float GetMinSize() override { return IsSmudging() ? CSmudgeNew::GetMinSize() : 4.0f; }
    float GetMaxSize() override { return IsSmudging() ? CSmudgeNew::GetMaxSize() : 120.0f; }
    // Blades: width / 50 + 2.
    float GetDabSpacing(float width) override;
    int32_t UsesArcLengthSpacing() override { return IsSmudging(); }
    int32_t IgnoresPauses() override { return IsSmudging(); }
    float GetCornerOvershoot() override { return IsSmudging() ? 1.0f : 0.1f; }
    float GetEndOvershoot() override { return IsSmudging() ? 1.0f : 0.1f; }
    float GetStartLeadIn() override { return IsSmudging() ? 1.0f : 0.1f; }
    int32_t PicksUpPaint() override { return IsSmudging() ? 0 : 1; }
    // Takes paint from the cell under brush place i into its sample (a null cell
    // off the layer), by the place's profile and the pen's pressure.
    void PickUpSample(const CPaintCell* cell, CBrushSample* sample, int32_t index) override;
    error PaintFirstSegment(CCanvas* canvas, CStrokeContext* target, fCRect* dirty) override;
    error PaintSegment(CCanvas* canvas, CStrokeContext* target, fCRect* dirty) override;
    error PaintLastSegment(CCanvas* canvas, CStrokeContext* target, fCRect* dirty) override;
    // Scrape, fill and lay on one cell of a swept segment.
    void PaintCell(CPaintCell* cell, int32_t weight, const fCRPoint& uv, int32_t coverage,
                   float width) override;
    void PaintRow(const sCellRow& row) override;
    // The quad's rows share one brush run and one set of row terms.
    error RasterizeQuad(CStrokeContext* target, int32_t mode, const fCRPoint& crossing) override;
    float GetCurveTension() override { return IsSmudging() ? 3.0f : 5.0f; }

    // kPropPressureSensitivity (slider), kPropKnifeMode (radial: 3 positions, the
    // stored value kKnifeModeSelector, image list kKnifeModeImages),
    // kPropRestoreDefaults (button).
    error ListProperties(fCArray<CToolProperty*>* list) override;
    // Every id rebuilds the brush; 0 for every id.
    error SetProperty(uint32_t id, float value) override;
    float GetProperty(uint32_t id) override;

    int32_t GetKnifeMode() const { return mKnifeMode; }

    // The radial selector's stored value and the image list of its positions.
    static constexpr int32_t kKnifeModeSelector = 50130;
    static constexpr int32_t kKnifeModeImages = 50135;

private:
    int32_t IsSmudging() const { return mKnifeMode == 2; }
    // What every cell of a row shares, and PaintCell with it; Kind is the noise of
    // the segment's kind (none, fading in, fading out, a single dab).
    struct sRowTerms
    {
        bool mirrored = false;
        int32_t previousMin = 0, previousMax = 0, min = 0, max = 0; // the grain ranges
        float startPressure = 0.0f, pressureRise = 0.0f;            // along the segment
    };
    sRowTerms RowTerms() const;
    template <int32_t Kind>
    void PaintCellAs(const sRowTerms& terms, CBrushSampleRun& brush, CPaintCell* cell, int32_t weight,
                     const fCRPoint& uv, int32_t coverage, float width);
    // The row's cells; clear: the quad's blade holds no paint on either edge.
    void PaintRowWith(const sRowTerms& terms, CBrushSampleRun& brush, const sCellRow& row, bool clear);

    int32_t mKnifeMode = 0;
    // While a quad is rasterised: its brush run and row terms, which stay while it
    // lasts (its edges, samples and grain ranges are set before it starts), and
    // whether its blade is clear.
    bool mInQuad = false, mQuadClear = false;
    CBrushSampleRun mQuadBrush{nullptr, nullptr, nullptr};
    sRowTerms mQuadTerms;
};
