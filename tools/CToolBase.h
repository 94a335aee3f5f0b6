#pragma once

#include <cstdint>

#include "Fennik/Core/CPixel.h"
#include "Fennik/Core/CRandomState.h"
#include "Fennik/Core/CTimer.h"
#include "Fennik/Core/fCArray.h"
#include "Fennik/Core/fCCmdTarget.h"
#include "Fennik/Core/fCPoint.h"
#include "Fennik/Core/fCRect.h"
#include "Fennik/Core/fErrors.h"
#include "painting/canvas/CanvasMessages.h"
#include "painting/cells/CPaintCell.h"
#include "painting/undo/CStrokeContext.h"
#include "tools/CToolProperty.h"
#include "tools/ToolMessages.h"

class CCanvas;
class fCStream;

// The tool ids, by which the controller makes the tools and the settings records
// name them. 4907 (the smudge base) is never made by itself.
enum : int32_t
{
    kToolOilBrush = 4900,
    kToolPencil = 4901,
    kToolCrayon = 4902,
    kToolChalk = 4903,
    kToolPen = 4904,
    kToolPaletteKnife = 4905,
    kToolEraser = 4906,
    kToolSmudge = 4907,
    kToolPaintTube = 4908,
    kToolColourSampler = 4909,
    kToolMove = 4910,
    kToolRotate = 4911,
    kToolZoom = 4912,
    kToolGlitterGun = 4913,
    kToolAirbrush = 4914,
    kToolPaintRoller = 4915,
};

// The tagged item in which the preferences keep one tool's settings record.
constexpr uint32_t kToolSettingsTag = 0xFF003082;

// The argument of kMsgToolProperty.
struct sToolPropertyValue
{
    uint32_t id = 0;
    float value = 0.0f;
};

// What a segment being painted is, for the tools' PaintCell.
enum : int32_t
{
    kSegmentOrdinary = -1,
    kSegmentFirst = 0,
    kSegmentLast = 1,
    kSegmentCornerOvershoot = 2,
    kSegmentAfterCorner = 3,
    kSegmentDab = 4,
};

// A run of cells of one row of a segment for PaintRow: cell i is cells[i] with its
// grain weight, (along, across), coverage and brush width, as PaintCell takes them.
// For a tool whose TakesRunsAcrossRows answers true, a run goes on into the
// segment's next rows: the cells stay in the rasteriser's order, each cell once.
// For a tool whose TakesCellPlaces answers true, the run also says where its cells
// lie on the layer, a piece of neighbours along a row at a time: piece k's cells
// start at cell pieces[k].first, at (pieces[k].x, pieces[k].y), and go right one
// cell at a time up to the next piece's first (the last piece's to count). Places
// by the piece cost the rasteriser a few stores a span rather than two a cell.
struct sCellRow
{
    static constexpr int32_t kMaxCells = 256;
    struct sPiece
    {
        int32_t first, x, y;
    };
    int32_t count = 0;
    CPaintCell* cells[kMaxCells];
    int32_t weights[kMaxCells];
    fCRPoint uv[kMaxCells];
    int32_t coverage[kMaxCells];
    float widths[kMaxCells];
    int32_t pieceCount = 0; // 0: no places given
    sPiece pieces[kMaxCells];
};

// PaintRow for a tool whose PaintCell it calls directly: no virtual call per cell,
// and the compiler may inline the tool's work into the loop.
template <typename Tool>
inline void PaintRowOf(Tool* tool, const sCellRow& row)
{
    for (int32_t i = 0; i < row.count; ++i)
        tool->Tool::PaintCell(row.cells[i], row.weights[i], row.uv[i], row.coverage[i], row.widths[i]);
}

// The brush carries this many samples of paint across its edge; sample i sits at
// across = i / 119.
constexpr int32_t kBrushSamples = 120;

// One point of a stroke in canvas coordinates. pressure is 0..1 as delivered
// (clamped to 1 where a width is taken); altitude 1.0 is an upright pen (what a
// mouse gives); azimuth is the direction of the pen's lean in turns. corner marks a
// sharp turn (more than a right angle) at the point before this one. The
// arithmetic acts on x, y, pressure and altitude, keeps the left operand's azimuth
// and ORs the flags; no operation sets the corner mark.
struct CStrokePoint
{
    float x = 0.0f;
    float y = 0.0f;
    float pressure = 0.0f;
    float altitude = 0.0f;
    float azimuth = 0.0f;
    int32_t flag = 0;
    int32_t corner = 0;

    constexpr CStrokePoint() = default;
    constexpr CStrokePoint(float px, float py, float p, float alt, float az, int32_t f)
        : x(px), y(py), pressure(p), altitude(alt), azimuth(az), flag(f)
    {
    }
    constexpr CStrokePoint(const fCRPoint& at, float p, float alt, float az, int32_t f)
        : CStrokePoint(at.x, at.y, p, alt, az, f)
    {
    }

    constexpr fCRPoint Position() const { return {x, y}; }
    constexpr CStrokePoint operator+(const CStrokePoint& p) const
    {
        return {x + p.x, y + p.y, pressure + p.pressure, altitude + p.altitude, azimuth, flag | p.flag};
    }
    constexpr CStrokePoint operator-(const CStrokePoint& p) const
    {
        return {x - p.x, y - p.y, pressure - p.pressure, altitude - p.altitude, azimuth, flag | p.flag};
    }
    constexpr CStrokePoint operator*(float f) const
    {
        return {x * f, y * f, pressure * f, altitude * f, azimuth, flag};
    }
    constexpr CStrokePoint operator/(float d) const
    {
        return {x / d, y / d, pressure / d, altitude / d, azimuth, flag};
    }
};

// The paint on one place of the brush. shine and finish hold 0..255.
struct CBrushSample
{
    CPixel colour = 0u;
    uint16_t load = 0;      // how much paint is on this place
    uint16_t thickness = 0; // the thickness this paint lays
    uint32_t shine = 0;
    uint32_t finish = 0;
};

// One position of the brush: a straight edge across the direction of travel, as
// long as the brush is wide, with the paint it carries.
struct CBrushEdge
{
    CStrokePoint point;
    fCRPoint left;
    fCRPoint right;
    fCRPoint direction; // unit vector of travel
    fCRPoint normal;    // direction turned by +90 degrees: (-dy, dx)
    CBrushSample samples[kBrushSamples];
};

// The taper and profile of the brush at one place across it.
struct sBrushTableEntry
{
    float taper = 0.0f;
    float profile = 0.0f;
};

// The base of every painting and view tool: the tool id and the settings all tools
// share, the brush (two edges of 120 samples, a taper and profile table), the
// stroke state, the settings record of the preferences and documents, and the
// property interface of the tool pane.
//
// A stroke runs StartStroke, AddStrokePoint for each further pointer sample and
// EndStroke. The points are thinned, smoothed into a curve of brush edges, and the
// quadrilateral each pair of successive edges sweeps is painted cell by cell
// through the tool's PaintCell, with the paper grain, the stencil mask, the undo
// region and the canvas's dirty spans. The canvas passes the stroke record
// (CStrokeContext: the layer's cells, the stencil holder, the grain, the mask)
// unchanged into every stroke operation.
//
// Tools are made once at start-up and used on the main thread only.
class CToolBase : public fCCmdTarget
{
public:
    CToolBase();
    ~CToolBase() override;

    // kMsgToolSize, kMsgToolMinSize, kMsgToolMaxSize, kMsgListToolProperties,
    // kMsgToolProperty, kMsgResetToolSettings and kMsgColour;
    // answers ListProperties's result for the list, SetProperty's for a property
    // command, 0 for everything else.
    error HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform) override;

    // ---- settings -----------------------------------------------------------------
    // The common value 0.5, then RebuildBrush.
    virtual void ResetSettings();
    // The next stroke starts with a clean brush.
    virtual void CleanBrush();
    // Marks the brush for reloading and rebuilds it.
    virtual void SettingsChanged();
    virtual int32_t GetToolID();
    // The tool's 32-bit word of its settings part (the pencil's mode flag); a tool
    // without one answers 0 and ignores the setter.
    virtual int32_t GetToolWord() { return 0; }
    virtual void SetToolWord(int32_t) {}
    // Clamps to 0.01..10, stores, then SettingsChanged.
    virtual void SetSize(float size);
    virtual float GetSize();
    // GetMinSize + (GetMaxSize - GetMinSize) × size; the base ignores the pressure.
    virtual float GetBrushWidth(float pressure);
    // Every current sample becomes the current colour: load 0, thickness 5.
    virtual void LoadBrush();
    virtual float GetCommonValue();
    virtual void SetCommonValue(float value);
    virtual int32_t UsesPaintLoading();
    virtual int32_t GetCleanOnReload();
    // A non-zero value also marks the brush for reloading.
    virtual void SetCleanOnReload(int32_t flag);
    // The length of a single dab along its axis, in half widths.
    virtual float GetDabLengthScale();
    virtual error SetStrokeCount(int32_t count);
    virtual int32_t GetStrokeCount();
    virtual int32_t GetSegmentsPainted();
    virtual int32_t GetMirrored();
    virtual void SetMirrored(int32_t mirrored);
    // Whether the tool's brush carries paint that a cleaning takes off (0 here).
    virtual int32_t IsCleanable() { return 0; }
    // A new painting starts: the travel word that varies the brush's texture along
    // the strokes starts again from 0.
    virtual void ResetForNewPainting() { SetTravel(0); }
    // The last point of the tool's strokes; a newly chosen tool continues from the
    // previous tool's.
    const CStrokePoint& GetLastStrokePoint() const { return mLastPoint; }
    void SetLastStrokePoint(const CStrokePoint& point) { mLastPoint = point; }

    // ---- the settings record ----------------------------------------------------------
    // The record, little-endian:
    //
    //   offset  size  value
    //   0       4     tool id
    //   4       4     L1 = bytes of the base part that follows (24)
    //   8       4     stroke count
    //   12      4     size (float)
    //   16      4     mirrored (flag word)
    //   20      4     travel
    //   24      4     common value (float)
    //   28      4     clean on reload (flag word)
    //   32      4     L2 = bytes of the tool part that follows
    //   36      L2    the tool part (WriteToolSettings, ReadToolSettings)
    //
    // Writing answers the first failing stream call or WriteToolSettings's failure.
    virtual error WriteSettings(fCStream* stream);
    virtual error WriteToolSettings(fCStream* stream);
    // Reads a record from the stream's position. Another tool's id answers
    // kErrStreamReadWrite and changes nothing. L1 and L2 must not be negative and the
    // record must end at or before itemEnd (the end of the enclosing item; -1: the
    // stream's length), else kErrInvalidFile and nothing changes. A shorter base part
    // keeps the fields it does not reach; longer parts are read as far as known and
    // skipped to their ends. Size is clamped to 0..10 and the common value to 0..1.
    virtual error ReadSettings(fCStream* stream, int64_t itemEnd = -1);
    // Reads the tool part, whose length ReadSettings has put in mToolPartLength.
    virtual error ReadToolSettings(fCStream* stream);

    // ---- the brush ------------------------------------------------------------------
    // Fills the brush table (taper and profile across the brush).
    virtual void RebuildBrush() = 0;
    // Brush width limits in pixels.
    virtual float GetMinSize() = 0;
    virtual float GetMaxSize() = 0;
    // Distance in pixels between successive curve points for a brush width.
    virtual float GetDabSpacing(float width) = 0;
    virtual int32_t UsesArcLengthSpacing();
    virtual int32_t IgnoresPauses();
    // How far the brush runs past a corner and past the last point, in half widths,
    // and the length of the lead-in behind the first point, in average half widths.
    virtual float GetCornerOvershoot();
    virtual float GetEndOvershoot();
    virtual float GetStartLeadIn();
    // The colour and paint finish (0..1) the user chose.
    virtual CPixel GetColour();
    virtual float GetPaintFinish();
    virtual int32_t PicksUpPaint();
    // Copies the current samples to the previous edge, then lets PickUpSample take
    // paint from the cells under the current edge (a null cell off the canvas).
    virtual void PickUpPaint(CCanvas* canvas, CStrokeContext* target);
    virtual void PickUpSample(const CPaintCell* cell, CBrushSample* sample, int32_t index);

    // ---- the stroke's segments ------------------------------------------------------
    // Each builds the current edge, updates the brush load, paints the swept
    // quadrilateral and widens dirty by what it painted.
    virtual error PaintFirstSegment(CCanvas* canvas, CStrokeContext* target, fCRect* dirty);
    virtual error PaintSegment(CCanvas* canvas, CStrokeContext* target, fCRect* dirty);
    virtual error PaintLastSegment(CCanvas* canvas, CStrokeContext* target, fCRect* dirty);
    // The tool's work on one cell: weight is the grain-modulated strength
    // 0..grain weight, uv = (along, across) in the segment, coverage 0..256 and width
    // the brush width in pixels there.
    virtual void PaintCell(CPaintCell* cell, int32_t weight, const fCRPoint& uv, int32_t coverage,
                           float width) = 0;
    // The tool's work on a run of cells of one row, in order: PaintCell for each.
    // The busy tools paint the run in a loop of their own, without a virtual call
    // per cell.
    virtual void PaintRow(const sCellRow& row);
    // True for a tool whose PaintRow works on each cell by itself alone (nothing
    // carried from cell to cell or row to row): the rasteriser then fills a run
    // across the rows of a segment, so a narrow segment's short rows share one
    // run's fixed work. A run is still handed over before the stencil's undo
    // holder copies a tile and at the segment's end.
    virtual bool TakesRunsAcrossRows() { return false; }
    // True for a tool that needs the places of a run's cells (sCellRow's pieces).
    virtual bool TakesCellPlaces() { return false; }
    // Adds the rectangle, clamped to the canvas, to the canvas's dirty spans.
    virtual void InvalidateRect(CCanvas* canvas, const fCRect& r);
    virtual void PrepareSegment();
    // PrepareSegment; then, for a tool that picks up paint, PickUpPaint and SmoothSamples.
    virtual void UpdateBrushLoad(CCanvas* canvas, CStrokeContext* target);
    // Blurs the current samples with their neighbours.
    virtual void SmoothSamples();
    // The brush at a point of the segment: the paint as a cell (wetness not set) and
    // the taper there.
    virtual void SampleBrush(float along, float across, float width, CPaintCell* out, float* taper);
    virtual void SampleTaper(float across, float width, float* taper, float* profile);
    // One value of a 120-entry table across the brush, filtered for the width.
    virtual float SampleProfile(const float* table, float across, float width);
    // Measures the grain under the brush, saves the undo region and rasterises the
    // quadrilateral between the previous and the current edge. A quadrilateral off
    // the canvas paints nothing and saves nothing. The undo region's failure ends
    // the call with it, before any cell changes.
    virtual error PaintSegmentQuad(CCanvas* canvas, CStrokeContext* target, fCRect* dirty);
    // Paints the cells of the quadrilateral (mode -1), or of the triangle from the
    // crossing point to the right ends (mode 5) or to the left ends (mode 6) when the
    // edges cross. kErrOutOfMemory without cells or grain in the target.
    virtual error RasterizeQuad(CStrokeContext* target, int32_t mode, const fCRPoint& crossing);

    // ---- the stroke -----------------------------------------------------------------
    // Makes at most one curve point from the point list: 1 when it made one.
    virtual int32_t BuildCurve(CCanvas* canvas);
    virtual float GetCurveTension();
    virtual error ListProperties(fCArray<CToolProperty*>* list);
    virtual error SetProperty(uint32_t id, float value);
    // 0.0 for an id the tool does not know.
    virtual float GetProperty(uint32_t id);
    virtual error StartStroke(CCanvas* canvas, CStrokeContext* target, CStrokePoint* first);
    // throttle is 1 for pointer input. One call paints for about 31 ms at most; the
    // rest waits for the next call.
    virtual error AddStrokePoint(CCanvas* canvas, CStrokeContext* target, CStrokePoint* point,
                                 int32_t throttle);
    virtual error EndStroke(CCanvas* canvas, CStrokeContext* target, CStrokePoint* last);
    // Keeps the current edge following the pointer between strokes; 0.
    virtual error TrackPointer(CCanvas* canvas, CStrokePoint* point);
    virtual void SetTravel(int32_t travel);
    virtual int32_t GetTravel();

    // ---- read access for the tools, the cursors and the tests ---------------------------
    const CBrushEdge& GetPreviousEdge() const { return mPreviousEdge; }
    const CBrushEdge& GetCurrentEdge() const { return mCurrentEdge; }
    int32_t GetSegmentKind() const { return mSegmentKind; }
    float GetMaxPressure() const { return mMaxPressure; }
    const fCArray<CStrokePoint>& GetPoints() const { return mPoints; }
    // The length of the brush centre's path in the current stroke; the brush
    // outline sets it for a moment to show the full width of a tapering tool.
    float GetTravelled() const { return mTravelled; }
    // How many cells the tool has painted (handed to PaintRow) since it was made.
    int64_t GetCellsPainted() const { return mCellsPainted; }
    void SetTravelled(float travelled) { mTravelled = travelled; }

protected:
    // The preview canvas borrows the random state, the edges and the spray flag for
    // its demonstration strokes and puts them back.
    friend class CProxyCanvas;

    // Half the brush width at a pressure (clamped to 1).
    float HalfWidth(float pressure) { return GetBrushWidth(pressure < 1.0f ? pressure : 1.0f) * 0.5f; }
    // The pressure at u along the segment, from the previous edge's to the current's.
    float PressureAlong(float u) const
    {
        const float p0 = mPreviousEdge.point.pressure, p1 = mCurrentEdge.point.pressure;
        return p0 + u * (p1 - p0);
    }
    // PickUpPaint's work (the canvas is not read), handing each sample to
    // pick(cell, sample, index) in PickUpSample's place: PickUpPaint passes the
    // virtual call, a busy tool its own pick-up inline. Defined in
    // tools/CToolBasePickUp.h.
    template <typename Pick>
    void PickUpPaintWith(CStrokeContext* target, Pick&& pick);
    // Measures the grain range under the brush disc at the current edge.
    void MeasureGrain(CStrokeContext* target, float h);
    // UpdateBrushLoad and PaintSegmentQuad for the edges as they are set, widening
    // dirty by what was painted.
    error PaintEdges(CCanvas* canvas, CStrokeContext* target, fCRect* dirty);
    // Emits c as the newest curve point: the corner test, the smoothing and the new
    // directions, the previous one weighted by weight. keepCorner keeps c's mark.
    void EmitCurvePoint(const CStrokePoint& c, float weight, bool keepCorner);
    // Appends a copy of the point without its corner mark; kErrOutOfMemory leaves it out.
    error AppendPoint(const CStrokePoint& point);
    // Feeds the stencils' path toward point through AddStrokePoint, all but its last
    // point, which replaces point's position; a failure is returned.
    error ReplayStencilPath(CCanvas* canvas, CStrokeContext* target, CStrokePoint* point, int32_t throttle);
    // Paints the curve points BuildCurve makes, each segment invalidated and added to
    // dirty. With a budget the loop stops after 31 ms and runs one application tick;
    // fading dims the oil brush's pressure once fewer than 5 points remain.
    error PaintCurvePoints(CCanvas* canvas, CStrokeContext* target, fCRect& dirty, bool budget, bool ending);
    // The previous edge becomes the current one and the current edge moves to point.
    void ShiftEdges(const CStrokePoint& point);
    // Multiplies the oil brush's current pressure by the fade factor and steps it.
    void FadePressure();

    int32_t mToolID = 0;
    float mSize = 0.5f;
    int32_t mMirrored = 0;
    float mCommonValue = 0.5f;
    sBrushTableEntry mBrushTable[kBrushSamples] = {};
    int32_t mCleanOnReload = 1;
    int32_t mSegmentsPainted = 0;
    int32_t mStrokeCount = 0;
    int32_t mSprayStarted = 0;
    int32_t mNeedsReload = 0;
    float mMaxPressure = -10000.0f;
    int32_t mReplayingPath = 0;
    CBrushEdge mPreviousEdge;
    int32_t mPreviousGrainMin = -1;
    int32_t mPreviousGrainMax = -1;
    CBrushEdge mCurrentEdge;
    int32_t mGrainMin = 0;
    int32_t mGrainMax = 0;
    CStrokePoint mLastPoint;
    CStrokePoint mPreviousPoint;
    int32_t mStrokeCalls = 0;
    // Integer part: the index of the segment start in mPoints; fraction: the
    // parameter within that segment.
    float mCurvePosition = 0.0f;
    float mCarriedDistance = 0.0f;
    // Length of the path of the brush centre in the current stroke.
    float mTravelled = 0.0f;
    int64_t mCellsPainted = 0;
    CTimer mAcceptTimer;
    CTimer mCurveTimer;
    int32_t mSegmentKind = kSegmentOrdinary;
    fCArray<CStrokePoint> mPoints;
    // Oldest, middle, newest.
    CStrokePoint mCurvePoints[3];
    CRandomState mRandom{0, 0};
    // The travel counter comes from settings records, so any value: noise
    // coordinates offset by it wrap in 32 bits instead of overflowing.
    int32_t OffsetByTravel(int32_t x) const { return int32_t(uint32_t(x) + uint32_t(mTravel)); }
    int32_t mTravel = 0;
    float mLastStep = 0.0f;
    fCRPoint mLastMid;
    fCRPoint mMid;
    // The end of a stroke fades the oil brush by this factor.
    float mFade = 0.95f;
    // The length of the tool part that ReadToolSettings is reading, so that a tool
    // whose part has optional fields reads no further than the part.
    int32_t mToolPartLength = 0;
};

// The first tool in the list with the id, or null.
CToolBase* FindToolByID(const fCArray<CToolBase*>& tools, int32_t id);
