#pragma once

#include <cstdint>
#include <vector>

#include "Fennik/Core/fCCmdTarget.h"
#include "Fennik/Core/fCPoint.h"
#include "Fennik/Core/fCRect.h"
#include "tools/ToolMessages.h"

class CBackdrop;
class CCanvas;
class CImage;
class CToolBase;
class CVL3Renderer;
class CWidget;
struct CStrokePoint;

// Cursor ids: the software cursors of the main window's root widget (widget ids in
// its cursor table), and the manager's own states.
enum : int32_t
{
    kCursorPointer = 34,
    kCursorMove = 36,
    kCursorRotate = 37,
    kCursorZoom = 38,
    kCursorPointerAlt = 41,
    kCursorNone = 0,
    kCursorOutline = -2,
    kCursorSystem = -1,
};

// The brush outline as last computed, in the view widget's coordinates. Two states
// are compared byte for byte to see a change, so the record has no padding and
// every field is always written.
struct COutlineState
{
    float x = 0.0f;
    float y = 0.0f;
    float pressure = 0.0f;
    float altitude = 0.0f;
    float azimuth = 0.0f;
    int32_t flag = 0;
    int32_t toolID = -1;     // -1: no outline
    int32_t forceRedraw = 0; // update even when nothing changed, and draw in pointer mode
    int32_t buttonDown = 0;
    float angle = 0.0f; // radians, 0..2pi
    float zoom = 0.0f;
    float radius = 0.0f;     // half the brush width in view pixels
    float halfLength = 0.0f; // radius × the tool's dab length scale
};
static_assert(sizeof(COutlineState) == 13 * 4, "outline states are compared byte for byte: no padding");

// What the pointer looks like over the main window. Over the canvas the pointer
// becomes the current tool's brush outline: a glossy ring, blade, bar or ellipse
// at the brush's real on-screen size and orientation, lit by the renderer's lights.
//
// The main window's root widget owns it, hands it its messages and calls
// UpdateCursor when the pointer moves, a pane opens or closes or a key changes the
// tool; the stroke pipeline calls it for each painted point. UpdateOutline
// invalidates the old and the new outline's area; the canvas widget's render then
// calls DrawToolOutline for each invalidated rectangle. Main thread only.
class CVL2CursorManager : public fCCmdTarget
{
public:
    // The buttons and keys the cursor depends on.
    struct sInput
    {
        int32_t down = 0;      // primary button down without Control
        int32_t ctrlClick = 0; // primary button down with Control
        int32_t option = 0;    // Option held
    };

    CVL2CursorManager();
    ~CVL2CursorManager() override = default;

    // kMsgPointerMode and kMsgPointerStyle set (perform) or read the field through
    // the argument; kMsgCanvasChanged takes the canvas; kMsgCursorQuery answers
    // for the canvas's widget. 0 for every message.
    error HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform) override;

    // The main window's root widget, whose software cursors it shows (null: none,
    // and UpdateCursor does nothing), and the main window's key mode (a pointer
    // over the canvas while it is on).
    void SetRoot(CBackdrop* root) { mRoot = root; }
    void SetKeyMode(int32_t keyMode) { mKeyMode = keyMode; }
    void SetPointerMode(int32_t mode) { mPointerMode = mode; }
    void SetPointerStyle(int32_t style) { mPointerStyle = style; }
    int32_t GetPointerMode() const { return mPointerMode; }
    int32_t GetPointerStyle() const { return mPointerStyle; }
    CCanvas* GetCanvas() const { return mCanvas; }
    int32_t GetCurrentCursor() const { return mCurrentCursor; }
    const COutlineState& GetOutline() const { return mOutline; }
    int32_t IsOutlineDrawn() const { return mOutlineDrawn; }

    // widget: the widget under the pointer, null when the pointer left the window;
    // point: where to show the outline, null for the current tool's current edge
    // point; flush: the outline's update reaches the window at once.
    void UpdateCursor(CWidget* widget, const CStrokePoint* point, int32_t flush);
    // Computes the outline and invalidates the old and the new one's area: 0 when
    // an outline is shown, 2 when none can be (no canvas, widget or tool, pointer
    // mode, or a radius below 8 view pixels).
    int32_t UpdateOutline(const CStrokePoint* point, int32_t flush);
    // The stroke pipeline's update for a painted point: as UpdateOutline, and the
    // outline it shows counts as shown whatever the current cursor is, so the
    // pointer leaving the canvas erases it (a pen may land and press before any
    // hover made the outline the cursor).
    int32_t UpdateStrokeOutline(const CStrokePoint& point, int32_t flush);
    // Draws the outline into image (the view widget's coordinates, through the
    // image's origin) inside clip.
    void DrawToolOutline(const fCRect& clip, CImage* image);

protected:
    // The state of the buttons and keys; the application's by default.
    virtual sInput ReadInput() const;

private:
    // The canvas's view widget; null without a canvas or while it is headless.
    CWidget* CanvasViewWidget() const;
    // The answer of the cursor query for the canvas's widget.
    void AnswerCursorQuery(int32_t& answer) const;
    int32_t BasePointer() const { return mPointerStyle ? kCursorPointerAlt : kCursorPointer; }
    // Whether an outline is on the screen: the outline cursor's, or a stroke's.
    bool OutlineShown() const { return mCurrentCursor == kCursorOutline || mStrokeOutline; }
    // Hands the current tool the pointer where it is now (the canvas input's hover).
    void TrackPointerNow();
    // Fills state from the tool, the point and the view; false without a tool.
    bool ComputeOutline(CToolBase* tool, const CStrokePoint* point, int32_t down, COutlineState& state);
    // Invalidates, in the view widget, everything the state's outline may draw
    // (for the knife and the roller: the shapes of both button states).
    void InvalidateOutline(const COutlineState& state);
    // Adds samples of the shape lines, at most a pixel apart, to mSamples.
    void SampleRing(float cx, float cy, float radius);
    void SampleEllipse(const COutlineState& s, float cx, float cy, float a, float b);
    void SampleSegment(const fCRPoint& p0, const fCRPoint& p1);

    int32_t mPointerMode = 0;
    int32_t mPointerStyle = 0;
    CCanvas* mCanvas = nullptr;
    int32_t mCurrentCursor = kCursorSystem;
    COutlineState mOutline;
    int32_t mLastButtonDown = 0;
    int32_t mOutlineDrawn = 0;
    // The stroke pipeline showed the outline while the cursor was another.
    int32_t mStrokeOutline = 0;
    // The cursor query's last answer over the window, and the tool then current.
    int32_t mLastAnswer = kCursorSystem;
    const CToolBase* mAnsweredTool = nullptr;
    fCRPoint mShapePoints[4];
    CBackdrop* mRoot = nullptr;
    int32_t mKeyMode = 0;
    // Outline samples of the invalidation, kept to reuse their storage.
    std::vector<fCRPoint> mSamples;
};

// Draws one frame of the outline of a state into a view image (outline
// coordinates + origin = image coordinates), inside clip: the shapes of its tool
// at its button state, shaded as glossy tubes lit by renderer (unlit without one).
// Returns whether the tool has an outline.
bool DrawOutlineShape(const COutlineState& state, const fCRect& clip, CImage* image,
                      const CVL3Renderer* renderer);
// The ends of a state's blade of half length k × radius, and the corners of its
// bar (±halfLength along the travel, ±radius across), in view coordinates.
void OutlineBladeEnds(const COutlineState& state, float k, fCRPoint ends[2]);
void OutlineBarCorners(const COutlineState& state, fCRPoint corners[4]);
