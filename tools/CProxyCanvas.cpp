// The preview canvas of the panes: demonstration strokes of the current tool or of a
// crayon, drawn into an image widget through its picture.
#include "tools/CProxyCanvas.h"

#include <algorithm>
#include <cmath>

#include "Fennik/App/CAppBase.h"
#include "Fennik/Compositing/PixelCompositing.h"
#include "Fennik/Core/CBlitLock.h"
#include "Fennik/Core/PixelHelpers.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/ImageUtilities.h"
#include "Fennik/TabletIO/PressureCurve.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "Fennik/Widgets/CImWidget.h"
#include "painting/canvas/CCanvasHost.h"
#include "painting/canvas/CProjectInfo.h"
#include "painting/cells/CPaintCellNav.h"
#include "painting/layers/CLayer.h"
#include "tools/CCrayonNew.h"
#include "tools/CToolBase.h"
#include "tools/CToolHost.h"

namespace {

// Opaque. It colours the knife's band and the strokes of the tools other than the pencil; the
// eraser's layer is a darkened form of it.
constexpr CPixel kDemoColour{0xFF6070A0u};

// Lends the tools a colour and a finish for a demonstration, passing ticks and
// cursor updates on to the host it stands in for; the old host comes back when it goes.
class CDemoToolHost : public CToolHost
{
public:
    // The initialiser reads gToolHost before the body replaces it, so mPrevious holds the outer
    // host. Lent hosts must go in the reverse order of their making, which a block scope ensures.
    CDemoToolHost(CPixel colour, float finish) : mPrevious(gToolHost), mColour(colour), mFinish(finish)
    {
        gToolHost = this;
    }
    ~CDemoToolHost() { gToolHost = mPrevious; }
    CDemoToolHost(const CDemoToolHost&) = delete;
    CDemoToolHost& operator=(const CDemoToolHost&) = delete;

    CPixel GetCurrentColour() override { return mColour; }
    float GetPaintFinish() override { return mFinish; }
    // With no host behind it a tick counts as a success, so a stroke can run before any tool host
    // is set.
    error RunOneTick() override { return mPrevious ? mPrevious->RunOneTick() : kNoErr; }
    void UpdateCursor(CCanvas* canvas, const CStrokePoint& point, int32_t nothingPainted) override
    {
        if (mPrevious)
            mPrevious->UpdateCursor(canvas, point, nothingPainted);
    }

private:
    CToolHost* mPrevious;
    CPixel mColour;
    float mFinish;
};

// The main window's root widget, whose screen updates a demonstration holds back.
fCBlitTarget* MainBlitTarget(CWidget* widget)
{
    return widget ? dynamic_cast<CBackdrop*>(widget->GetRootWidget()) : nullptr;
}

// The paint target of layer 0: its cells, its grain (else the canvas's default).
struct sDemoTarget
{
    // The context holds pointers to this object's own cells and grain, so the object must stay
    // where it was built: a copy's context would still point into the first one.
    sDemoTarget(CLayer* layer, CImage8* defaultGrain)
        : cells(layer->GetCellMap()), grain(layer->GetGrainImage() ? layer->GetGrainImage() : defaultGrain)
    {
        context.layerCells = &cells;
        context.grain = &grain;
        // A grain value of 0.5 gives a depth of 256.
        context.grainDepth = RoundHalfAway(layer->GetGrainValue2() * 512.0f);
        context.grainStep = 0x10000;
    }
    CPaintCellNav cells;
    CImNav8 grain;
    CStrokeContext context;
};

// The demonstration path: StartStroke at t = 0, AddStrokePoint (throttle 0) at the
// path's steps with falling pressure, then the tail (further points before the
// last, which ends the stroke). at(t, m) makes the point at t with pressure factor m.
template <class At>
error PaintDemoPath(CToolBase& tool, CCanvas* canvas, CStrokeContext* context, At at,
                    std::initializer_list<float> tail)
{
    // Pairs of t, in percent of the path, and pressure factor. The first pair repeats the point
    // that StartStroke has already had.
    static constexpr float kPath[][2] = {{0, 1},     {3, 1},     {7, 1},     {15, 1},     {20, 1},
                                         {50, 0.8f}, {77, 0.6f}, {94, 0.4f}, {98, 0.25f}, {100, 0.1f}};
    CStrokePoint point = at(0.0f, 1.0f);
    if (error err = tool.StartStroke(canvas, context, &point))
        return err;
    for (const auto& step : kPath) {
        point = at(step[0], step[1]);
        if (error err = tool.AddStrokePoint(canvas, context, &point, 0))
            return err;
    }
    // All tail values but the last are added as points and the last goes to EndStroke, so the tail
    // must hold at least one value. With {102} the loop body does not run and 102 ends the stroke.
    const float* t = tail.begin();
    for (; t + 1 < tail.end(); ++t) {
        point = at(*t, 0.1f);
        if (error err = tool.AddStrokePoint(canvas, context, &point, 0))
            return err;
    }
    point = at(*t, 0.1f);
    return tool.EndStroke(canvas, context, &point);
}

void TellColour(CToolBase& tool, CPixel colour)
{
    // The cast through uint32_t keeps an opaque colour, whose top bit is set, from widening to a
    // negative argument.
    tool.HandleMessage(kMsgColour, nullptr, int64_t(uint32_t(colour)), 1);
}

} // namespace

CProxyCanvas::CProxyCanvas()
{
    SetPreviewKind(1);
}

float CProxyCanvas::PressureResponse(float p)
{
    const float L = gPressureCurveLevel, s = gPressureCurveStrength;
    // At a strength of 0.5 the bracket is 1 and c equals the level; other strengths bend it. Both
    // branches below give a factor of 1 at c = 0.5, so the response has no jump there. At c = 0.2
    // a pressure of 0.8 becomes 0.44; at c = 0.75 it would be 1.2 and is cut to 1.
    const float c = L / ((1.0f / s - 2.0f) * (1.0f - L) + 1.0f);
    if (c < 0.5f)
        return p * (1.5f * c + 0.25f);
    return std::min(2.0f * c * p, 1.0f);
}

error CProxyCanvas::HandleMessage(MessageID id, void*, int64_t arg, int32_t)
{
    switch (id) {
    case kMsgSelectTool:
        // Only kind 1 follows the tool selection; a canvas of another kind keeps the mCurrentTool
        // it has.
        if (GetPreviewKind() == 1)
            mCurrentTool = mHost ? mHost->GetCurrentTool() : nullptr;
        return kNoErr;
    case kMsgToolCleared:
        if (GetPreviewKind() == 1)
            mCurrentTool = nullptr;
        return kNoErr;
    case kMsgNewProject: {
        const CProjectInfo* info = MessageArgPointer<const CProjectInfo>(arg);
        if (!info)
            return kErrBadParam;
        const error err = NewProject(*info);
        if (err)
            ReportError(err, "CProxyCanvas Failed to set up a new project.");
        return err;
    }
    case kMsgRenderCanvas:
        if (mDisplayImage && mWidget && GetRenderer()) {
            if (error err = RenderWhole())
                return err;
            mWidget->Invalidate(1);
        }
        return kNoErr;
    default:
        return kNoErr;
    }
}

error CProxyCanvas::RenderWhole()
{
    const error err =
        GetRenderer()->RenderRegion(mDisplayImage, GetRenderCanvas(), 1, kRenderAllLayers, nullptr);
    // The stale mark goes only after a render that succeeded with the renderer not suspended;
    // otherwise it stays, so the image still counts as out of date.
    if (!err && !GetRenderer()->IsSuspended())
        ClearDisplayStale();
    return err;
}

error CProxyCanvas::AttachToWidget(CWidget* widget)
{
    if (!widget)
        return kErrBadParam;
    CProjectInfo info;
    info.width = widget->Width();
    info.height = widget->Height();
    // The project takes the widget's size first, because PreviewRenderProc pairs display and
    // widget pixels one to one, without scaling.
    NewProject(info);
    mWidget = widget;
    // The raw this pointer comes back as the user argument, so the canvas must live as long as the
    // widget can call the procedure.
    widget->SetRenderProc(&CProxyCanvas::PreviewRenderProc, this);
    if (mDisplayImage && GetRenderer()) {
        if (error err = RenderWhole())
            return err;
    }
    widget->Invalidate(0);
    return kNoErr;
}

error CProxyCanvas::SaveUndoRegion(const CStrokeContext&, const fCRect&)
{
    return kNoErr;
}

error CProxyCanvas::RenderAndInvalidate(const fCRect& rect)
{
    if (CVL3Renderer* renderer = GetRenderer(); renderer && mDisplayImage) {
        if (error err =
                renderer->RenderRegion(mDisplayImage, GetRenderCanvas(), 0, kRenderAllLayers, nullptr))
            return err;
    }
    if (mWidget)
        mWidget->InvalidateLocalRect(fCRect(rect.left, rect.top, rect.right + 1, rect.bottom + 1), 1);
    return kNoErr;
}

error CProxyCanvas::PrepareBackground()
{
    auto* layer = static_cast<CLayer*>(mLayers.GetLayer(0));
    if (!layer || layer->GetKind() != 0)
        return kNoErr;
    CPaintCellMap* map = layer->GetCellMap();
    // Removes the last demonstration's paint, so that strokes do not pile up from one preview to
    // the next.
    map->DeleteTiles();
    if (mCurrentTool) {
        const int32_t id = mCurrentTool->GetToolID();
        if (id == kToolEraser) {
            CPixel c = kDemoColour;
            // Darkens the demo colour with black at alpha 0xA0, then replaces the resulting alpha
            // with 0x6E. The rest of the cell stays zero, so the layer is dry.
            BlendPixelOver(c, CPixel(0xA0000000u));
            c = (uint32_t(c) & 0x00FFFFFFu) | 0x6E000000u;
            CPaintCell cell{};
            cell.colour = c;
            CPaintCellNav nav(map);
            if (error err = CPaintCellMap::FillCells(nav, cell))
                return err;
        } else if (id == kToolPaletteKnife) {
            const int32_t mode = RoundHalfAway(mCurrentTool->GetProperty(kPropKnifeMode));
            const int32_t width = map->GetWidth();
            CPaintCellNav nav(map);
            // Modes 0 and 1 fill rows 0 to 29, mode 2 rows 20 to 39; the loop also stops at the
            // bottom of a shorter map.
            const int32_t first = mode < 2 ? 0 : 20, last = mode < 2 ? 29 : 39;
            for (int32_t row = first; row <= last && row < map->GetBounds().Height(); ++row) {
                CPaintCell cell{};
                if (mode < 2) {
                    cell.colour = kDemoColour;
                    const float t = float(row) / 30.0f * 3.14159265358979f;
                    // The band is a rounded ridge: thickness 0 at row 0, 16 at row 15 and 2 at row
                    // 29.
                    cell.thickness = uint16_t(RoundHalfAway(16.0f * std::sin(t)));
                    cell.wetness = 0xFFFF;
                    cell.shine = 0xFF;
                } else {
                    // The first and last rows get half alpha, which softens the band's edges.
                    const uint32_t alpha = row == 20 || row == 39 ? 0x80u : 0xFFu;
                    cell.colour = CPixel((alpha << 24) | 0x6070A0u);
                }
                if (error err = nav.MoveTo(0, row))
                    return err;
                for (int32_t x = 0; x < width; ++x)
                    nav.SetCell(&cell);
                if (nav.HasFailed())
                    return kErrOutOfMemory;
            }
        }
    }
    if (mDisplayImage && mWidget) {
        if (GetRenderer()) {
            if (error err = RenderWhole())
                return err;
        }
        mWidget->Invalidate(0);
    }
    return kNoErr;
}

error CProxyCanvas::PaintToolDemo(int32_t contentFlag)
{
    SetPointerWord(0);
    auto* layer = static_cast<CLayer*>(mLayers.GetLayer(0));
    if (!layer || !mCurrentTool)
        return kNoErr;
    if (error err = PrepareBackground())
        return err;
    CToolBase& tool = *mCurrentTool;
    const int32_t id = tool.GetToolID();
    // A common value of 0.5 gives 0.75 + 0.2 = 0.95, and 1 gives 1.2. The 0.2 is added after the
    // cap, so a low setting still presses visibly.
    const float p0 = std::min(2.0f * tool.GetCommonValue() * 0.75f, 1.0f) + 0.2f;
    sDemoTarget target(layer, &mDefaultGrain);
    // Checked before anything is borrowed, so this return leaves the tool as it was. From the
    // borrowing on, errors are kept in result and the code runs through to the restoring steps.
    if (!target.grain.IsLocked())
        return kErrOutOfMemory;
    SetPressureCurveLevel(tool.GetCommonValue());
    CBlitLock hold(MainBlitTarget(mWidget));

    // Borrow the tool and the colour.
    const int32_t mirrored = tool.GetMirrored();
    tool.mSprayStarted = 0;
    tool.SetMirrored(id == kToolPencil ? 1 : 0);
    const CPixel colour = id == kToolPencil ? CPixel(0xFF000000u) : kDemoColour;
    const bool knife = id == kToolPaletteKnife;
    // The path runs from (X0, Y0) at t = 0 to (X1, 120) at t = 100; the tail's larger t carries it
    // on past that end.
    const float X0 = knife ? 40.0f : 68.0f, X1 = knife ? 30.0f : 10.0f, Y0 = knife ? 0.0f : 25.0f;
    const CStrokePoint savedPoint = tool.mCurrentEdge.point;
    const int32_t travel = id == kToolOilBrush ? tool.GetTravel() : 0;
    if (id == kToolOilBrush)
        tool.SetTravel(0);
    // A fixed seed makes repeated demonstrations alike; the copy lets the user's next stroke go on
    // with the old sequence.
    const CRandomState random = tool.mRandom;
    tool.mRandom.mX = 1;
    tool.mRandom.mY = 0;
    // Must be read before the demo host is installed, which would answer with the demonstration
    // colour.
    const CPixel savedColour = gToolHost ? gToolHost->GetCurrentColour() : CPixel(0xFF000000u);
    error result = kNoErr;
    {
        CDemoToolHost lend(colour, 0.0f);
        TellColour(tool, colour);
        tool.mPreviousEdge.direction = fCRPoint(0.0f, 0.0f);
        tool.mCurrentEdge.direction = fCRPoint(0.0f, 0.0f);
        auto at = [&](float t, float m) {
            float x = X0 + t * (X1 - X0) / 100.0f;
            // The knife goes straight down through t = 20 and only then drifts left. The exact
            // comparisons hold because kPath's literals arrive here unchanged.
            if (knife && (t == 3.0f || t == 7.0f || t == 15.0f || t == 20.0f))
                x = X0;
            return CStrokePoint(x, Y0 + t * (120.0f - Y0) / 100.0f, PressureResponse(p0 * m), 1.0f, 0.0f, 0);
        };
        const float size = tool.GetSize();
        // Sizes above 1 lengthen the stroke: 1.5 gives a run of 400 and tail points at 502, 503
        // and 504.
        const float run = (size - 1.0f) * 800.0f;
        result = size > 1.0f ? PaintDemoPath(tool, this, &target.context, at,
                                             {run + 102.0f, run + 103.0f, run + 104.0f})
                             : PaintDemoPath(tool, this, &target.context, at, {102.0f});
    }
    // Put back what was borrowed.
    tool.mCurrentEdge.point = savedPoint;
    tool.mCurrentEdge.point.corner = 0;
    tool.SetMirrored(mirrored);
    if (!result && GetRenderer() && mDisplayImage)
        result = GetRenderer()->RenderRegion(mDisplayImage, GetRenderCanvas(), 0, kRenderAllLayers, nullptr);
    // Updates are released before the widget is invalidated, so the finished stroke is what gets
    // shown.
    hold.Restore();
    if (!result && mWidget)
        mWidget->Invalidate(contentFlag);
    if (id == kToolOilBrush)
        tool.SetTravel(travel);
    tool.mRandom = random;
    // The lent host went with the block above, so the tool hears its old colour with the real host
    // back in place.
    TellColour(tool, savedColour);
    return result;
}

error CProxyCanvas::PaintCrayonDemo(const fCRPoint& start, CImage* destination, const CPixel* colour)
{
    SetPointerWord(0);
    auto* layer = static_cast<CLayer*>(mLayers.GetLayer(0));
    if (!layer)
        return kNoErr;
    if (error err = PrepareBackground())
        return err;
    // A local crayon is used, so there are no tool settings to put back.
    CCrayonNew crayon;
    crayon.SettingsChanged();
    const float b = std::min(2.0f * crayon.GetCommonValue() * 0.75f, 1.0f);
    sDemoTarget target(layer, &mDefaultGrain);
    target.context.grainStep = GrainStep(layer->GetGrainValue4());
    if (!target.grain.IsLocked())
        return kErrOutOfMemory;
    SetPressureCurveLevel(crayon.GetCommonValue());
    CBlitLock hold(MainBlitTarget(mWidget));
    const CPixel paint = colour ? *colour : CPixel(0xFF000000u);
    error result = kNoErr;
    {
        CDemoToolHost lend(paint, 0.0f);
        TellColour(crayon, paint);
        const float H = float(mHeight);
        auto at = [&](float t, float m) {
            // Over the path x moves 58 pixels left and y reaches 50 below the canvas, so the
            // stroke leaves at the bottom edge.
            return CStrokePoint(start.x - 0.58f * t, start.y + t * (H + 50.0f - start.y) / 100.0f,
                                PressureResponse(b * m), 1.0f, 0.0f, 0);
        };
        result = PaintDemoPath(crayon, this, &target.context, at, {102.0f});
    }
    if (!result && GetRenderer() && mDisplayImage)
        result = RenderWhole();
    hold.Restore();
    if (result)
        return result;
    return CopyImage(destination, GetDisplayImage());
}

error CProxyCanvas::PreviewRenderProc(void* user, CWidget* widget, const fCRect& clip, CImage* destination,
                                      int32_t opacity)
{
    auto* canvas = static_cast<CProxyCanvas*>(user);
    if (!canvas || !canvas->mDisplayImage)
        return widget->CWidget::Render(clip, destination, opacity);
    auto* imageWidget = dynamic_cast<CImWidget*>(widget);
    // All three navigators take the same clip, so equal rows and columns are the same widget
    // pixel; the smallest extents bound the loops.
    CImNav out(destination, clip);
    CImNav display(canvas->GetDisplayImage(), clip);
    CImNav mask(imageWidget ? imageWidget->Image() : nullptr, clip);
    if (!out.IsLocked() || !display.IsLocked() || !mask.IsLocked())
        return kErrOutOfMemory;
    const int32_t w = std::min({out.mWidth, display.mWidth, mask.mWidth});
    const int32_t h = std::min({out.mHeight, display.mHeight, mask.mHeight});
    for (int32_t y = 0; y < h; ++y) {
        CPixel* o = out.Row(y);
        const CPixel* d = display.Row(y);
        const CPixel* m = mask.Row(y);
        // Mask alpha 0 keeps the destination pixel, and higher alpha shows more of the preview.
        for (int32_t x = 0; x < w; ++x)
            LerpPixelColour(o[x], m[x].GetAlpha(), d[x]);
    }
    return kNoErr;
}
