/*
 * Keeps a stencil's place, turn, scale and flips on the canvas in step with the window widget that
 * shows it. Setters store a value, mark the picture stale in mDirty where its look changes, and on
 * request call Refresh. Refresh carries the shape into view pixels, sizes and places the widget,
 * redraws a stale picture and invalidates the old and new outlines; it needs a manager with a
 * canvas. mCentre is an offset from the canvas centre and mPivotOffset one from mCentre. One
 * rasteriser fills both the ruler's picture in window pixels and its mask in canvas pixels.
 */
#include "stencils/CFrisketWidget.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "Fennik/Core/fMaths.h"
#include "Fennik/Images/CImNav.h"
#include "painting/canvas/CCanvas.h"
#include "stencils/CVL3FrisketManager.h"
#include "stencils/CWidgetEffectFrisketShadow.h"
#include "stencils/StencilMessages.h"

namespace {

constexpr float kTwoPi = 6.2831855f;

// The identifiers of stencils, one per stencil made in this process.
constinit std::atomic<int32_t> gNextFrisketID{0};

struct sModeTint
{
    uint32_t colour;
    int32_t opacity;
};
// Indexed by mMode; entry 0 is also what a new stencil starts with.
constexpr sModeTint kModeTints[3] = {{0xFFFF0909u, 180}, {0xFFFFFFFFu, 200}, {0xFF4CADFFu, 180}};

// Toward zero, saturating at the 32-bit range; NaN gives 0.
int32_t Trunc(float v)
{
    // NaN is the one value that differs from itself. It has to go first, because converting it to
    // an integer is undefined.
    if (!(v == v))
        return 0;
    // 2147483520 is the largest float below 2^31, so what passes both tests converts without
    // overflow.
    if (v >= 2147483520.0f)
        return INT32_MAX;
    if (v <= -2147483520.0f)
        return INT32_MIN;
    return int32_t(v);
}

// Rounded, halves away from zero, within ±10^8 so that a margin added later cannot wrap.
int32_t RoundBounded(float v)
{
    return RoundHalfAway(std::clamp(v, -1.0e8f, 1.0e8f));
}

// A coverage value rounded halves away from zero and held to 0..255 (NaN gives 0),
// worked in double without the library's trunc so that ramps stay cheap.
inline uint8_t CoverageByte(float v)
{
    // Adding 0.5 and cutting off rounds the value: 127.5 gives 128 and 300 gives 255. The order of
    // the arguments matters, since this way round min passes NaN on and max then turns it into 0.
    return uint8_t(int32_t(std::max(0.0, std::min(double(v) + 0.5, 255.0))));
}

// Where segment p0-p1 crosses the row at y; kNoIntersection when it does not or is
// horizontal (the sums of SegmentXAtY, inline).
inline float EdgeXAtY(const fCRPoint& p0, const fCRPoint& p1, float y)
{
    // An end point lying exactly on the row counts as a crossing, so two edges that meet at a
    // corner leave no row between them without a value.
    if ((y < p0.y && y < p1.y) || (y > p0.y && y > p1.y))
        return kNoIntersection;
    const float dy = p1.y - p0.y;
    if (dy == 0.0f)
        return kNoIntersection;
    // The division is safe from zero after the test above. From (0, 0) to (10, 20), the row y = 5
    // is crossed at x = 2.5.
    return p0.x + (y - p0.y) / dy * (p1.x - p0.x);
}

fCPoint IntCentre(const fCRect& r)
{
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

} // namespace

error RasteriseTurnedRect(CImage8* mask, fCRect& area, const fCRPoint& centre, float w, float h, float turns)
{
    // The turn is folded into half a turn, the corners placed and the area cut to them; then each
    // row gets a left and a right crossing with a coverage ramp at both. Bytes already in the mask
    // are kept where they are higher, so shapes can be added to one another.
    if (!mask)
        return kErrBadParam;
    const float hw = w * 0.5f, hh = h * 0.5f;
    fCRPoint c[4] = {{-hw, -hh}, {hw, -hh}, {-hw, hh}, {hw, hh}};

    // A rectangle looks the same after half a turn.
    float a = std::fmod(turns, 0.5f);
    // fmod keeps the sign of its argument, so -0.1 arrives here as -0.1 and becomes 0.4, which is
    // the same rectangle.
    if (a < 0.0f)
        a += 0.5f;
    // Angles a hair from 0 or from half a turn become exactly 0 and take the simple upright path.
    // The negated comparison sends NaN there too.
    if (!(a < 0.49999f) || a < 0.00001f)
        a = 0.0f;
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (int32_t i = 0; i < 4; ++i) {
        // Turned while still centred on the origin and moved afterwards, so the rectangle turns
        // about its own middle.
        c[i].Rotate(a * kTwoPi);
        c[i] += centre;
        if (i == 0 || c[i].x < minX)
            minX = c[i].x;
        if (i == 0 || c[i].x > maxX)
            maxX = c[i].x;
        if (i == 0 || c[i].y < minY)
            minY = c[i].y;
        if (i == 0 || c[i].y > maxY)
            maxY = c[i].y;
    }
    fCRect bounds;
    RoundRect(bounds,
              fCRRect(std::clamp(minX - 2.0f, -1.0e8f, 1.0e8f), std::clamp(minY - 2.0f, -1.0e8f, 1.0e8f),
                      std::clamp(maxX + 2.0f, -1.0e8f, 1.0e8f), std::clamp(maxY + 2.0f, -1.0e8f, 1.0e8f)));
    // Never past the mask, whatever area the caller gave.
    if (!area.Intersect(bounds) || !area.Intersect(fCRect(0, 0, mask->GetWidth(), mask->GetHeight())))
        return kNoErr;

    // The columns an edge moves per row, which is the width its soft ramp needs: 1 at 45 degrees,
    // more for a flatter edge. A level edge gets 0 to avoid the division.
    auto slope = [](const fCRPoint& d) { return d.y == 0.0f ? 0.0f : std::fabs(d.x / d.y); };
    const float s1 = slope(c[0] - c[1]);
    const float s2 = slope(c[2] - c[0]);
    const bool aligned = a == 0.0f || a == 0.25f;

    // The lock covers just the cut area, so rows and columns below count from area.top and
    // area.left and not from the mask's corner.
    CImNav8 nav(mask, area);
    if (!nav.IsLocked())
        return kErrOutOfMemory;
    const int32_t width = area.Width();
    const int32_t firstRow = std::max(area.top, Trunc(minY));
    const int32_t lastRow = std::min(area.bottom - 1, Trunc(maxY));
    for (int32_t y = firstRow; y <= lastRow; ++y) {
        const float fy = float(y);
        // For an upright rectangle these are the final values, as its sides are the same in all
        // rows and need no crossing.
        float xL = minX, xR = maxX, sL = 0.0f, sR = 0.0f;
        if (!aligned) {
            // Left: the left edge (the right one past a quarter turn), else the bottom
            // edge; right: the top edge, else the other long side.
            const bool early = a < 0.25f;
            // At an eighth of a turn c[0] is the top corner and c[2] the left one: rows above c[2]
            // meet the side c[0]-c[2], rows below it miss that side and take c[2]-c[3].
            xL = early ? EdgeXAtY(c[0], c[2], fy) : EdgeXAtY(c[1], c[3], fy);
            sL = s2;
            if (xL == kNoIntersection) {
                xL = EdgeXAtY(c[2], c[3], fy);
                sL = s1;
            }
            xR = EdgeXAtY(c[0], c[1], fy);
            sR = s1;
            if (xR == kNoIntersection) {
                xR = early ? EdgeXAtY(c[1], c[3], fy) : EdgeXAtY(c[0], c[2], fy);
                sR = s2;
            }
        }
        // Columns relative to the area, held inside it. The extra column on the right takes in a
        // pixel that is covered in part.
        const int32_t first = std::max(Trunc(xL) - area.left, 0);
        const int32_t last = std::min(Trunc(xR) - area.left + 1, width - 1);
        if (first > last)
            continue;
        uint8_t* row = nav.Row(y - area.top);
        // Bytes are only ever raised (a zero value never is greater).
        const float left = float(area.left);
        // Close to the top and bottom a row can hold both ramps at once, so here the row's own
        // weight and the two side weights are multiplied pixel by pixel.
        if (fy < minY + 2.0f || fy > maxY - 2.0f) {
            int32_t v = 255;
            // The first and last rows weigh by how much of them is covered: with minY = 10.25, row
            // 10 gets 255 - 64 = 191; with maxY = 20.25, row 20 gets 64.
            if (y == Trunc(minY))
                v = 255 - RoundHalfAway(255.0f * (minY - fy));
            else if (y == Trunc(maxY))
                v = RoundHalfAway(255.0f * (maxY - fy));
            v = std::clamp(v, 0, 255);
            const float kr = 256.0f / (sR + 1.0f), kl = 256.0f / (sL + 1.0f);
            for (int32_t col = first; col <= last; ++col) {
                const float X = float(col) + left;
                const int32_t r = CoverageByte(kr * (xR - X));
                const int32_t l = CoverageByte(kl * (X - xL));
                // Three values of up to 255 multiply to less than 2^24, so the product fits, and
                // the shift by 16 brings it back to a byte; 255 three times gives 253.
                row[col] = std::max(row[col], uint8_t((v * l * r) >> 16));
            }
            continue;
        }
        // A left ramp, a solid run up to e, a right ramp.
        const int32_t e = std::clamp(Trunc(xR - sR) - area.left - 2, 0, width);
        // The left ramp must stop at e and within the row, so that the solid run and the right
        // ramp begin where it ended.
        const int32_t leftEnd = std::min(std::min(Trunc(xL + sL) - area.left + 2, e), last + 1);
        const int32_t solidEnd = std::min(e, last + 1);
        // A ramp is spread over one column more than the slope: with sL = 1, a pixel one column
        // past xL gets 128 and one two columns past it gets 255.
        const float kl = 255.0f / (sL + 1.0f), kr = 255.0f / (sR + 1.0f);
        int32_t col = first;
        for (; col < leftEnd; ++col)
            row[col] = std::max(row[col], CoverageByte(kl * ((float(col) + left) - xL)));
        if (col < solidEnd) {
            // Can be written without comparing, because 255 is the highest value a byte can have.
            std::memset(row + col, 255, size_t(solidEnd - col));
            col = solidEnd;
        }
        for (; col <= last; ++col)
            row[col] = std::max(row[col], CoverageByte(kr * (xR - (float(col) + left))));
    }
    return kNoErr;
}

CFrisketWidget::CFrisketWidget()
{
    mType = kFrisketWidgetTypeID;
    // The atomic add gives different numbers even to stencils made on different threads at once.
    mIdentifier = gNextFrisketID.fetch_add(1);
    mColour = CPixel(kModeTints[0].colour);
    SetOpacity(kModeTints[0].opacity, 0);
    // Sets the fade to the same opacity as above, so that a new stencil does not start from
    // another value.
    mOpacityFade.Hold(float(kModeTints[0].opacity));
    mPinFade.Hold(0.0f);
}

CFrisketWidget::~CFrisketWidget()
{
    for (CImage8* image : mImages)
        delete image;
    mImages.RemoveAll();
    // The manager holds a reference to this stencil and must drop it before the object is gone.
    if (mManager)
        mManager->RemoveFrisket(this);
}

fCRPoint CFrisketWidget::CanvasCentre() const
{
    const CCanvas* canvas = mManager ? mManager->GetCanvas() : nullptr;
    if (!canvas)
        return {0.0f, 0.0f};
    return {float(canvas->GetWidth()) / 2.0f, float(canvas->GetHeight()) / 2.0f};
}

float CFrisketWidget::Zoom() const
{
    const float z = mManager ? mManager->GetZoom() : 1.0f;
    // Callers divide by the zoom, so a value that is zero, negative or NaN is replaced by 1.
    return z > 0.0f ? z : 1.0f;
}

float CFrisketWidget::ScreenLength() const
{
    // In window pixels. The floor of 10 keeps the ruler from vanishing at a small zoom, and
    // callers divide by the zoom to get the canvas length that goes with it.
    return std::max(mLength * Zoom() * mScale, 10.0f);
}

float CFrisketWidget::ScreenThickness() const
{
    // The ruler is 65 canvas pixels thick at scale 1: zoom 2 with scale 0.5 gives 65 window pixels
    // again. The floor of 2 keeps later divisions by the thickness valid.
    return std::max(65.0f * Zoom() * mScale, 2.0f);
}

void CFrisketWidget::ApplyModeTint()
{
    // A mode without a tint is still stored by SetMode but leaves colour and opacity as they were;
    // the test also guards the table index.
    if (mMode < 0 || mMode > 2)
        return;
    mColour = CPixel(kModeTints[mMode].colour);
    mBaseOpacity = kModeTints[mMode].opacity;
    SetOpacity(mBaseOpacity, 0);
    // The heartbeat shows the animator's value: it settles on the new base.
    mOpacityFade.Hold(float(mBaseOpacity));
}

error CFrisketWidget::SetKind(int32_t kind)
{
    // The image kind is refused because it needs a source size, which SetImage takes along with
    // the kind.
    if (kind == kFrisketKindNone || kind == kFrisketKindImage)
        return kErrBadParam;
    mKind = kind;
    return kNoErr;
}

error CFrisketWidget::SetImage(CImage8* image)
{
    // The image is not kept; its size stands for the source.
    mKind = kFrisketKindImage;
    // SetScale takes its lower limit from this size and GetCanvasBounds its extent. A null image
    // keeps the previous size.
    if (image)
        mSourceRect = fCRect(0, 0, image->GetWidth(), image->GetHeight());
    return kNoErr;
}

error CFrisketWidget::SetMode(int32_t mode, int32_t update)
{
    if (mode != mMode) {
        mMode = mode;
        mDirty = 1;
        // The tint goes in before the refresh, so the redrawn picture already has the new colour.
        ApplyModeTint();
        if (error err = Refresh(0))
            return err;
    }
    if (update)
        Update();
    return kNoErr;
}

error CFrisketWidget::SetScale(float scale, int32_t keepPivot, int32_t refresh)
{
    const int32_t longer = std::max(mSourceRect.Width(), mSourceRect.Height());
    // Keeps the longer side at 20 pixels or more: a 400-pixel source cannot go below 0.05. Without
    // a source the limit is 0.001.
    const float lower = longer > 0 ? 20.0f / float(longer) : 0.001f;
    scale = std::max(scale, lower);
    if (scale != mScale) {
        mDirty = 1;
        if (keepPivot && mScale != 0.0f) {
            // The pivot point stays still while the stencil grows round it. With centre 100 and
            // offset 10, doubling the scale makes the offset 20 and the centre 90; the pivot is
            // still at 110.
            const fCRPoint pivot = mCentre + mPivotOffset;
            const float f = scale / mScale;
            mPivotOffset = {mPivotOffset.x * f, mPivotOffset.y * f};
            mCentre = pivot - mPivotOffset;
        }
        mScale = scale;
    }
    return refresh ? Refresh(1) : kNoErr;
}

error CFrisketWidget::SetRotation(float turns, int32_t keepPivot, int32_t refresh)
{
    // Brings the turn into 0 to 1, with 1 excluded: 1.25 becomes 0.25 and -0.25 becomes 0.75.
    float r = turns - std::trunc(turns);
    if (r < 0.0f)
        r += 1.0f;
    // -1e-9 + 1 rounds to 1 in single precision.
    if (r >= 1.0f)
        r = 0.0f;
    if (r != mRotation) {
        mDirty = 1;
        if (keepPivot && mManager && mManager->GetCanvas()) {
            const float delta = (r - mRotation) * kTwoPi;
            // The pivot is taken before the centre moves. Centre and offset then turn by the same
            // angle, so their sum is the old pivot again.
            const fCRPoint pivot = mCentre + mPivotOffset;
            mCentre.RotateAbout(pivot, delta);
            mPivotOffset.Rotate(delta);
        }
        mRotation = r;
    }
    return refresh ? Refresh(1) : kNoErr;
}

// One axis of a flip about the pivot: the offset changes sign and the centre moves by
// twice the old offset, so the pivot stays put. The flip back from the state a flip
// left puts the noted centre back exactly.
void CFrisketWidget::FlipAxis(float& centre, float& pivot, sFlipNote& note)
{
    const float before = centre;
    // Exact comparison is intended: if centre or pivot has been changed since the flip, the noted
    // centre no longer applies and an ordinary flip is made.
    if (note.held && centre == note.centreAfter && pivot == note.pivotAfter) {
        centre = note.centreBefore;
        pivot = -pivot;
        note.held = false;
        return;
    }
    const float o = pivot;
    // With centre 100 and offset 10, the centre moves to 120 and the offset to -10, so the pivot
    // remains at 110.
    pivot = -o;
    centre += 2.0f * o;
    note = {before, centre, pivot, true};
}

error CFrisketWidget::SetFlipHorizontal(int32_t on, int32_t refresh)
{
    if (on != mFlipH) {
        mDirty = 1;
        mFlipH = on;
        FlipAxis(mCentre.x, mPivotOffset.x, mFlipNoteH);
        // Mirroring reverses the sense of a turn, so 0.1 becomes -0.1. The value can thus be
        // negative, unlike after SetRotation, and code reading mRotation must allow for that.
        mRotation = -mRotation;
    }
    return refresh ? Refresh(1) : kNoErr;
}

error CFrisketWidget::SetFlipVertical(int32_t on, int32_t refresh)
{
    if (on != mFlipV) {
        mDirty = 1;
        mFlipV = on;
        FlipAxis(mCentre.y, mPivotOffset.y, mFlipNoteV);
        // Flipping both ways negates the turn twice and so restores it.
        mRotation = -mRotation;
    }
    return refresh ? Refresh(1) : kNoErr;
}

error CFrisketWidget::SetLength(float length, int32_t refresh)
{
    // The length is stored without a limit; the least size on screen comes from ScreenLength.
    if (length != mLength) {
        mLength = length;
        mDirty = 1;
    }
    return refresh ? Refresh(1) : kNoErr;
}

error CFrisketWidget::SetCentre(const fCRPoint& centre, int32_t refresh)
{
    // Does not mark the picture stale: a mere move leaves it the same, and Refresh sets the mark
    // itself when the widget is cut at the view's limits.
    mCentre = centre;
    return refresh ? Refresh(1) : kNoErr;
}

error CFrisketWidget::SetPivotOffset(const fCRPoint& offset, int32_t refresh)
{
    mPivotOffset = offset;
    return refresh ? Refresh(1) : kNoErr;
}

error CFrisketWidget::SetImageOption(int32_t on, int32_t refresh)
{
    if (on != mImageOption) {
        mImageOption = on;
        mDirty = 1;
        Invalidate(0);
    }
    return refresh ? Refresh(1) : kNoErr;
}

error CFrisketWidget::SetInteracting(int32_t on, int32_t update)
{
    mInteracting = on;
    error err = kNoErr;
    // A picture drawn during the interaction is made again now. That refresh also sends the
    // document the change message which is held back while mInteracting is set.
    if (!on && mDrawnWhileInteracting) {
        mDirty = 1;
        err = Refresh(0);
    }
    if (update)
        Update();
    return err;
}

error CFrisketWidget::SetLifted(int32_t lifted, int32_t update)
{
    // Where effect 0 is missing or of another type, the cast gives null and the call succeeds
    // without doing anything.
    auto* shadow = dynamic_cast<CWidgetEffectFrisketShadow*>(GetEffect(0));
    return shadow ? shadow->SetLifted(lifted, update) : kNoErr;
}

error CFrisketWidget::Refresh(int32_t update)
{
    if (!mManager || !mManager->GetCanvas())
        return kErrBadParam;
    const fCRect old = GetRect();
    const float z = Zoom();

    float w = 0.0f, h = 0.0f;
    if (mKind == kFrisketKindRuler) {
        // In canvas pixels, with the least window sizes already worked in, so the outline fits
        // what DrawRuler draws.
        w = ScreenLength() / z;
        h = ScreenThickness() / z;
    } else if (mKind == kFrisketKindImage) {
        // An image stencil whose images are not there yet cannot be sized. Returning here leaves
        // mDirty set, so a later refresh still draws it.
        if (mImages.count < 2) {
            if (update)
                Update();
            return kNoErr;
        }
        w = float(mImages[0]->GetWidth()) * mScale;
        h = float(mImages[0]->GetHeight()) * mScale;
    }
    const float hw = w / 2.0f, hh = h / 2.0f;
    // These corners go round the shape, unlike those in DrawRuler, because InvalidateQuad joins
    // each one to the next.
    fCRPoint shape[4] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};

    const float theta = mRotation * kTwoPi;
    const fCRPoint at = CanvasCentre() + mCentre;
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (int32_t i = 0; i < 4; ++i) {
        shape[i].Rotate(theta);
        shape[i] = mManager->CanvasToViewPoint(shape[i] + at);
        minX = i ? std::min(minX, shape[i].x) : shape[i].x;
        minY = i ? std::min(minY, shape[i].y) : shape[i].y;
        maxX = i ? std::max(maxX, shape[i].x) : shape[i].x;
        maxY = i ? std::max(maxY, shape[i].y) : shape[i].y;
    }
    // Two pixels on all sides leave room for soft edges and for the rounding of the corners.
    fCRect rect(RoundBounded(minX) - 2, RoundBounded(minY) - 2, RoundBounded(maxX) + 2,
                RoundBounded(maxY) + 2);

    // Kept within the view grown by 200 pixels (the view's own coordinates).
    if (CWidget* view = mManager->GetView()) {
        const fCRect allowed(-200, -200, view->Width() + 200, view->Height() + 200);
        if (!allowed.Contains(rect)) {
            // A cut widget shows a different part of the stencil after a move, so its picture
            // cannot be reused even when its size stays the same.
            mDirty = 1;
            // A stencil wholly out of reach gets a 2 by 2 rectangle in the corner, so the widget
            // keeps a valid size.
            if (!rect.Intersect(allowed))
                rect = fCRect(allowed.left, allowed.top, allowed.left + 2, allowed.top + 2);
        }
    }

    // Resized and moved unseen: only the outlines are invalidated below.
    const int32_t visible = IsVisible();
    SetVisibleFlag(0);
    // Taken before the steps below, so that a picture already stale also has its outline
    // invalidated, even if size and place stay the same.
    int32_t changed = mDirty;
    error err = kNoErr;
    if (rect.Size() != old.Size()) {
        // A new size needs a new picture, so this must come before the drawing test below.
        mDirty = 1;
        err = SetSize(rect.Width(), rect.Height(), 0);
        changed = 1;
    }
    if (!err && (rect.left != old.left || rect.top != old.top)) {
        err = SetPosition(rect.left, rect.top, 0);
        changed = 1;
    }
    if (!err && mDirty) {
        err = mKind == kFrisketKindRuler ? DrawRuler() : DrawImageStencil();
        if (!err) {
            mDrawnWhileInteracting = mInteracting;
            if (!mInteracting)
                err = SendToDocumentTarget(kMsgStencilChanged, this, 0);
        }
    }
    // Restored ahead of the error return, or a failed resize or drawing would leave the stencil
    // hidden.
    SetVisibleFlag(visible);
    if (err)
        return err;

    // The shadow's margin around the shape and the shift of its centre, taken from
    // the effects as they now stand: before the first sizing they have no extent yet,
    // and an outline without the shadow would leave it behind at the next change.
    const fCRect now = GetRect();
    const fCRect& drawn = GetDrawnBounds();
    // The share is 0.7 of the extra size on either side, more than the half an even margin would
    // take: 20 pixels of extra width at zoom 1 give 14.
    const float ex = 0.7f / z * float(drawn.Width() - now.Width());
    const float ey = 0.7f / z * float(drawn.Height() - now.Height());
    fCRPoint margin[4] = {{-hw - ex, -hh - ey}, {hw + ex, -hh - ey}, {hw + ex, hh + ey}, {-hw - ex, hh + ey}};
    const fCPoint shift = IntCentre(drawn) - IntCentre(now);
    const fCRPoint d(float(shift.x) / z, float(shift.y) / z);
    for (fCRPoint& corner : margin) {
        corner.Rotate(theta);
        corner = mManager->CanvasToViewPoint(corner + at + d);
    }
    // The old outline is still in mOutline at this point, so the place left behind is repainted as
    // well as the new one.
    if (changed)
        InvalidateQuads(mOutline, margin, 0);
    if (mPin) {
        const fCRPoint p = mManager->CanvasToViewPoint(at + mPivotOffset);
        // Places the pin's widget so that the pivot lies 4 pixels right of its corner and 44 below
        // it.
        mPin->SetPosition(RoundBounded(p.x - 4.0f), RoundBounded(p.y - 44.0f), 0);
    }
    if (update)
        Update();
    // Reached on success alone; after an error the picture stays marked as stale and the old
    // outline is kept for the next attempt.
    mDirty = 0;
    for (int32_t i = 0; i < 4; ++i)
        mOutline[i] = margin[i];
    return kNoErr;
}

void CFrisketWidget::GetCanvasBounds(fCRect& bounds) const
{
    float w = 0.0f, h = 0.0f;
    if (mKind == kFrisketKindRuler) {
        const float z = Zoom();
        w = ScreenLength() / z;
        h = ScreenThickness() / z;
    } else if (mKind == kFrisketKindImage) {
        w = mScale * float(mSourceRect.Width());
        h = mScale * float(mSourceRect.Height());
    }
    const float theta = mRotation * kTwoPi;
    // Absolute values give the box of the turned rectangle without working out its corners. A 200
    // by 65 shape at a quarter turn has half extents of 32.5 and 100.
    const float c = std::fabs(std::cos(theta)), s = std::fabs(std::sin(theta));
    const float ex = c * w / 2.0f + s * h / 2.0f;
    const float ey = s * w / 2.0f + c * h / 2.0f;
    const fCRPoint at = CanvasCentre() + mCentre;
    bounds = fCRect(RoundBounded(at.x - ex - 2.0f), RoundBounded(at.y - ey - 2.0f),
                    RoundBounded(at.x + ex + 2.0f), RoundBounded(at.y + ey + 2.0f));
}

error CFrisketWidget::RasteriseMask(CImage8* mask, fCRect& area) const
{
    // For the other kinds mask and area are left untouched and the call succeeds.
    if (mKind != kFrisketKindRuler)
        return kNoErr;
    const float z = Zoom();
    // Everything is in canvas pixels, hence the division by the zoom and the absence of the view
    // angle, which turns just the display.
    return RasteriseTurnedRect(mask, area, CanvasCentre() + mCentre, ScreenLength() / z,
                               ScreenThickness() / z, mRotation);
}

int32_t CFrisketWidget::HitTestRulerEnd(const fCPoint& local)
{
    fCPoint p = local;
    if (mKind != kFrisketKindRuler || !mManager || !OpaquePixel(p))
        return -1;
    // The offset from the ruler's centre in view pixels; turning it back by both angles on the
    // next line puts x along the ruler and y across it.
    fCRPoint v = fCRPoint(local + Position()) - mManager->CanvasToViewPoint(CanvasCentre() + mCentre);
    v.Rotate(-(mManager->GetViewAngle() + mRotation) * kTwoPi);
    // The grip reaches 12 pixels in from an end and 19 to either side of the middle line. On a
    // ruler 200 pixels long, x must be 88 or more from the centre; 1 is the right end and 0 the
    // left.
    if (std::fabs(v.y) <= 19.0f && std::fabs(v.x) >= ScreenLength() / 2.0f - 12.0f)
        return v.x > 0.0f ? 1 : 0;
    return -1;
}

void CFrisketWidget::InvalidateQuad(const fCRPoint corners[4])
{
    // The corners are in the parent's coordinates, and the parent is what must repaint the ground
    // the stencil uncovers.
    CWidget* parent = GetParent();
    if (!parent)
        return;
    float y0 = corners[0].y, y1 = corners[0].y;
    for (int32_t i = 1; i < 4; ++i) {
        y0 = std::min(y0, corners[i].y);
        y1 = std::max(y1, corners[i].y);
    }
    y0 -= 0.5f;
    const float span = y1 + 1.0f - y0;
    // Ten flat bands follow a slanted shape far more closely than one bounding box would, so less
    // is repainted for a long, thin ruler.
    for (int32_t k = 0; k < 10; ++k) {
        // The bottom of one band and the top of the next come from the same sum, so no row is lost
        // between them.
        const int32_t yt = Trunc(y0 + float(k) * span / 10.0f);
        const int32_t yb = Trunc(y0 + float(k + 1) * span / 10.0f);
        float lo = 0.0f, hi = 0.0f;
        bool any = false;
        auto take = [&](float x) {
            if (x == kNoIntersection)
                return;
            lo = any ? std::min(lo, x) : x;
            hi = any ? std::max(hi, x) : x;
            any = true;
        };
        for (int32_t i = 0; i < 4; ++i) {
            // A corner inside the band can reach further out than the crossings on its two edges,
            // so it has to be counted too.
            if (corners[i].y >= float(yt) && corners[i].y <= float(yb))
                take(corners[i].x);
            const fCRPoint& a = corners[i];
            // The mask with 3 wraps the index, joining the last corner back to the first.
            const fCRPoint& b = corners[(i + 1) & 3];
            take(SegmentXAtY(a, b, float(yt)));
            take(SegmentXAtY(a, b, float(yb)));
        }
        if (!any)
            continue;
        // Widened by one pixel on the left and two on the right, as Trunc cuts off fractions and
        // the right side is exclusive.
        const fCRect band(Trunc(lo - 1.0f), yt, Trunc(hi + 2.0f), yb);
        if (!band.IsEmpty())
            parent->InvalidateRect(band, 0);
    }
}

void CFrisketWidget::InvalidateQuads(const fCRPoint first[4], const fCRPoint second[4], int32_t update)
{
    // Both shapes are marked before the update, so a single repaint can show the move.
    InvalidateQuad(first);
    InvalidateQuad(second);
    if (update)
        Update();
}
