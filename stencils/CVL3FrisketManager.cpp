/*
 * Keeps the ruler stencil that floats over a canvas and renders it into two byte masks: the
 * canvas's stroke mask, in canvas coordinates, and a guide mask in the coordinates of the view.
 * Requests arrive through HandleMessage; a change takes the stencil's old area, alters the
 * stencil, then clears and redraws the old and new areas from every listed stencil. Paint held in
 * the canvas's scratch layer is blended through the stroke mask before UpdatePaintMask changes it.
 * A canvas and a view must both be set before a stencil can be created or read, and a second one
 * is refused while one is listed.
 */
#include "stencils/CVL3FrisketManager.h"

#include <algorithm>
#include <cmath>

#include "Fennik/Core/fMaths.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CRegion.h"
#include "Fennik/Widgets/CWidget.h"
#include "Fennik/Widgets/WidgetMessages.h"
#include "painting/canvas/CCanvas.h"
#include "painting/cells/PaintCellOperations.h"
#include "painting/document/PaintingDocument.h"
#include "painting/view/CCanvasView.h"
#include "painting/view/CViewInputState.h"
#include "stencils/CFrisketWidget.h"
#include "stencils/CWidgetEffectFrisketShadow.h"
#include "stencils/StencilMessages.h"
#include "tools/ToolMessages.h"

namespace {

// Angles here are kept in whole turns, and this factor makes radians of them: a quarter turn,
// 0.25, becomes about 1.5708.
constexpr float kTwoPi = 6.2831855f;
constexpr int32_t kPinResourceID = 100901;

// The half size of the canvas placement, as the canvas turns about it.
fCRPoint HalfSize(const fCRect& r)
{
    // The shift halves in integers, so an odd size rounds down: from left 10 to right 15 the
    // result is 2, not 2.5. Both point conversions turn about this same value, which keeps them
    // inverse to each other.
    return fCRPoint(float(((r.left + r.right) >> 1) - r.left), float(((r.top + r.bottom) >> 1) - r.top));
}

fCPoint TopLeft(const CWidget* w)
{
    return {w->GetRect().left, w->GetRect().top};
}

bool MasksPaint(const CFrisketWidget* s)
{
    return s->GetMode() == kFrisketMasksPaint || s->GetMode() == kFrisketMasksAndGuides;
}

bool Guides(const CFrisketWidget* s)
{
    return s->GetMode() == kFrisketMasksAndGuides || s->GetMode() == kFrisketGuides;
}

// newArea, then the parts of oldArea outside it.
int32_t WorkList(const fCRect& oldArea, const fCRect& newArea, fCRect out[5])
{
    // Taking one rectangle from another leaves at most four pieces, hence room for five. Callers
    // clear and redraw each entry separately, so what the stencil has left is cleaned as well as
    // what it now covers.
    out[0] = newArea;
    return 1 + SubtractRect(oldArea, newArea, out + 1);
}

// Raises each mask byte of s (mask coordinates) to the alpha of the image at s + shift.
error MaxAlphaInto(CImage8* mask, const fCRect& s, CImage* image, const fCPoint& shift)
{
    // A stencil without an image adds nothing, and that is not an error.
    if (!image)
        return kNoErr;
    CImNav8 out(mask, s);
    // The shift leads from mask to image coordinates: a mask pixel at x 100 with a shift of -100
    // reads image column 0.
    const fCRect from = s + shift;
    CImNav in(image, from);
    if (!out.IsLocked() || !in.IsLocked())
        return kErrOutOfMemory;
    // Either navigator may have been clipped to its image: walk the common part.
    const int32_t x0 = std::max(out.mClip.left, in.mClip.left - shift.x);
    const int32_t y0 = std::max(out.mClip.top, in.mClip.top - shift.y);
    const int32_t x1 = std::min(out.mClip.right, in.mClip.right - shift.x);
    const int32_t y1 = std::min(out.mClip.bottom, in.mClip.bottom - shift.y);
    // Plain stores of the larger byte, so the compiler can vectorise the row.
    for (int32_t y = y0; y < y1; ++y) {
        // Rows and columns of a navigator count from its clipped corner, not from the image's, so
        // the clip origin is taken off on both sides.
        uint8_t* dst = out.Row(y - out.mClip.top) + (x0 - out.mClip.left);
        const CPixel* src = in.Row(y + shift.y - in.mClip.top) + (x0 + shift.x - in.mClip.left);
        // Where the two clips do not meet, n is zero or negative and the loop below does nothing.
        const int32_t n = x1 - x0;
        for (int32_t x = 0; x < n; ++x)
            dst[x] = std::max(dst[x], uint8_t(uint32_t(src[x]) >> 24));
    }
    return kNoErr;
}

} // namespace

CVL3FrisketManager::CVL3FrisketManager()
{
    // The random numbers serve to scatter new rulers that are created without a given position.
    mRandom.SeedFromTime();
}

CVL3FrisketManager::~CVL3FrisketManager()
{
    // The stencils belong to the view; a stencil that outlives the manager must not call back.
    for (CFrisketWidget* stencil : mStencils)
        stencil->SetManager(nullptr);
    mStencils.RemoveAll();
}

error CVL3FrisketManager::Attach(CWidget* widget)
{
    // A null widget leaves the present view in place, whereas a widget without the wanted child
    // sets the view to null.
    if (!widget)
        return kNoErr;
    mView = widget->FindWidgetByID(kFrisketViewID);
    if (mView)
        mView->SetEventMask(kWidgetEventCaptured, 0);
    return kNoErr;
}

void CVL3FrisketManager::SetView(CWidget* view)
{
    mView = view;
    if (mView)
        mView->SetEventMask(kWidgetEventCaptured, 0);
}

CCanvasView* CVL3FrisketManager::CanvasView() const
{
    return CCanvasView::Of(mCanvas);
}

CWidget* CVL3FrisketManager::CanvasViewWidget() const
{
    CCanvasView* view = CanvasView();
    return view ? view->GetViewWidget() : nullptr;
}

float CVL3FrisketManager::GetZoom() const
{
    return mCanvas ? mCanvas->GetViewZoom() : 1.0f;
}

float CVL3FrisketManager::GetViewAngle() const
{
    return mCanvas ? mCanvas->GetViewAngle() : 0.0f;
}

fCPoint CVL3FrisketManager::GetCanvasOrigin() const
{
    // Without a canvas on view the origin is zero, so callers can subtract it without a test of
    // their own.
    if (!mCanvas || !mCanvas->GetView())
        return {0, 0};
    const fCRect& placement = mCanvas->GetView()->GetViewRect();
    fCPoint origin(placement.left, placement.top);
    // The placement is kept in the canvas widget's coordinates; the stencils live in the view's.
    CWidget* canvasView = CanvasViewWidget();
    if (canvasView && mView && canvasView != mView) {
        // Both corners are taken to root coordinates and their difference is added. With the
        // placement at (10, 20), the canvas widget at (100, 50) and the stencil view at (90, 50),
        // the origin is (20, 20).
        fCPoint from(0, 0), to(0, 0);
        canvasView->LocalToRoot(from);
        mView->LocalToRoot(to);
        origin = origin + from - to;
    }
    return origin;
}

fCRPoint CVL3FrisketManager::ViewToCanvasPoint(const fCRPoint& point) const
{
    if (!mCanvas || !mCanvas->GetView())
        return point;
    const fCRect& placement = mCanvas->GetView()->GetViewRect();
    const fCPoint origin = GetCanvasOrigin();
    // Undoes CanvasToViewPoint step by step in reverse: origin, rotation, zoom. With origin (100,
    // 50), no rotation and zoom 2, the view point (300, 150) becomes (200, 100) and then (100,
    // 50).
    fCRPoint p(point.x - float(origin.x), point.y - float(origin.y));
    p.RotateAbout(HalfSize(placement), -mCanvas->GetViewAngle() * kTwoPi);
    const float z = mCanvas->GetViewZoom();
    // A zoom of zero leaves the point unscaled instead of dividing by it.
    if (z != 0.0f)
        p = p / z;
    return p;
}

fCRPoint CVL3FrisketManager::CanvasToViewPoint(const fCRPoint& point) const
{
    if (!mCanvas || !mCanvas->GetView())
        return point;
    const fCRect& placement = mCanvas->GetView()->GetViewRect();
    const float z = mCanvas->GetViewZoom();
    // Zoom comes before the rotation because the turning centre is half the placement, which is
    // measured in view pixels.
    fCRPoint p(point.x * z, point.y * z);
    p.RotateAbout(HalfSize(placement), mCanvas->GetViewAngle() * kTwoPi);
    const fCPoint origin = GetCanvasOrigin();
    return {p.x + float(origin.x), p.y + float(origin.y)};
}

int32_t CVL3FrisketManager::IndexOfFrisket(const CFrisketWidget* stencil) const
{
    if (!stencil)
        return -1;
    // Compares addresses and never looks inside the pointer. The message handlers rely on this to
    // test a stencil named in a message before they use it.
    for (int32_t i = 0; i < mStencils.count; ++i)
        if (mStencils[i] == stencil)
            return i;
    return -1;
}

CFrisketWidget* CVL3FrisketManager::FindFrisketById(int32_t id) const
{
    for (CFrisketWidget* stencil : mStencils)
        if (stencil->GetIdentifier() == id)
            return stencil;
    return nullptr;
}

error CVL3FrisketManager::RemoveFrisket(CFrisketWidget* stencil)
{
    const int32_t index = IndexOfFrisket(stencil);
    if (index < 0)
        return kNoErr;
    // Hidden first, while still listed: the mask updates skip invisible stencils, so the rebuild
    // below clears its area and redraws what others leave there.
    stencil->SetVisible(0, 0);
    const error err = UpdateMasksFor(stencil);
    // Unlisted even when a mask could not be rebuilt: the caller is its destructor.
    mStencils.RemoveAt(index);
    return err;
}

CFrisketWidget* CVL3FrisketManager::CreateFrisket(CImage8* image, int32_t mode, const fCPoint& position)
{
    // One stencil at a time, and a ruler has no image of its own, so a call that brings an image
    // is turned down too.
    if (mStencils.count > 0 || !mCanvas || !mView || image)
        return nullptr;
    CFrisketWidget* stencil = new CFrisketWidget;
    if (!stencil)
        return nullptr;
    stencil->SetManager(this);
    stencil->SetKind(kFrisketKindRuler);
    stencil->SetMode(mode, 0);

    // A zoom that is zero or negative counts as 1, since it is divided by below.
    const float zoom = mCanvas->GetViewZoom() > 0.0f ? mCanvas->GetViewZoom() : 1.0f;
    const int32_t vw = mView->Width(), vh = mView->Height();
    // The length grows with the view and shrinks with the zoom, within 100 to 1000. A view of 1200
    // by 800 gives 2000 / 6 * 1.219, so 406 at zoom 1; at zoom 0.25 the result of 1625 is cut to
    // 1000.
    const float length = float(std::clamp(int32_t(float(vw + vh) / 6.0f / zoom * 1.219f), 100, 1000));
    stencil->SetLength(length, 0);

    // An answer of zero is taken as 1. When the query fails, the stencil keeps the units it was
    // constructed with.
    int32_t units = 1;
    if (QueryDocumentTarget(kMsgSetUnit, this, MessageArg(&units)) == kNoErr)
        stencil->SetUnits(stencil->GetTopUnit(), units ? units : 1);

    fCPoint at = position;
    // A -1 in either coordinate asks for a scattered position and a -2 for the pointer's; other
    // values are taken as a point in the view.
    if (position.x == -1 || position.y == -1) {
        const float u1 = float(mRandom.Step()), u2 = float(mRandom.Step());
        // A step of 0 gives half the width and one of 65535 gives 0.8 of it, so in a view 1000
        // wide the ruler's centre falls between 500 and 800.
        at.x = int32_t(float(vw) * (u1 / 65535.0f * 0.3f + 0.5f));
        at.y = int32_t(float(vh) * (u2 / 65535.0f * 0.3f + 0.5f));
        CWidget* root = mView->GetRootWidget();
        CWidget* picker = root ? root->FindWidgetByID(kStencilPickerID) : nullptr;
        // A visible picker moves the ruler to the side away from it: 0.1 to 0.3 of the width when
        // the picker's centre lies to the right, 0.7 to 0.9 otherwise. The height chosen above
        // stays. Both centres go to root coordinates first, as they start in different widgets.
        if (picker && picker->IsVisible()) {
            fCPoint viewCentre(vw / 2, vh / 2), pickerCentre(picker->Width() / 2, picker->Height() / 2);
            mView->LocalToRoot(viewCentre);
            picker->LocalToRoot(pickerCentre);
            const float u3 = float(mRandom.Step());
            at.x =
                int32_t(float(vw) * (u3 / 65535.0f * 0.2f + (viewCentre.x < pickerCentre.x ? 0.1f : 0.7f)));
        }
    } else if (position.x == -2 || position.y == -2) {
        // Stands in when there is no canvas view to supply an input state, so the position is
        // still read from a valid object.
        CViewInputState fallback;
        CViewInputState* input = (CanvasView() ? CanvasView()->GetViewInputState() : nullptr);
        // The pointer is in screen coordinates.
        at = (input ? input : &fallback)->GetMousePosition();
        mView->ScreenToLocal(at);
    }
    // A stencil's centre is measured from the middle of the canvas in canvas pixels. On a canvas
    // of 800 by 600 the point (500, 300) is stored as (100, 0).
    const fCRPoint centre = ViewToCanvasPoint(fCRPoint(at)) -
                            fCRPoint(float(mCanvas->GetWidth()) / 2.0f, float(mCanvas->GetHeight()) / 2.0f);

    // The scale is the inverse of the zoom, 0.5 at zoom 2. A failure may come after the stencil
    // and its pin have joined the view, so both are taken out again here; the pin is a separate
    // child of the view and does not go with the stencil.
    if (SetupFrisket(stencil, 1.0f / zoom, 0.0f, centre)) {
        if (stencil->GetParent())
            stencil->GetParent()->DetachChild(stencil, 0);
        if (CWidget* pin = stencil->GetPin())
            if (pin->GetParent())
                pin->GetParent()->DeleteChild(pin, 0);
        delete stencil;
        return nullptr;
    }
    // SetupFrisket appended the stencil, so its index is the last one.
    sFrisketCreated created{mStencils.count - 1, stencil};
    SendToDocumentTarget(kMsgStencilCreated, this, MessageArg(&created));
    SendToDocumentTarget(kMsgDocumentModified, this, 0);
    return stencil;
}

error CVL3FrisketManager::SetupFrisket(CFrisketWidget* stencil, float scale, float rotation,
                                       const fCRPoint& centre)
{
    // Shared by creation and loading. On an error the stencil can already be listed and in the
    // view, and the caller still owns the clean-up: it must detach and delete the stencil and its
    // pin.
    if (!stencil || !mView)
        return kErrBadParam;
    // Held paint is merged while the mask is still the one without this stencil.
    ApplyPaintMask();
    stencil->SetScale(scale, 0, 0);
    stencil->SetRotation(rotation, 0, 0);
    stencil->SetCentre(centre, 0);
    stencil->SetOpaqueThreshold(10);
    // A loaded stencil comes back as shown or hidden as it was saved. The saved value then returns
    // to 1, so a later ShowAll(1) shows the stencil unless ShowAll(0) has stored a zero in
    // between.
    stencil->SetVisible(stencil->GetSavedVisibility(), 0);
    stencil->SetSavedVisibility(1);

    // The shadow, under the content; it draws the content too.
    auto* shadow = new CWidgetEffectFrisketShadow;
    if (!shadow)
        return kErrObjectCreation;
    shadow->SetRestingBlur(1.5f, 0);
    shadow->SetRestingOffset(fCPoint(1, 1), 0);
    shadow->SetLiftedBlur(4.0f, 0);
    shadow->SetLiftedOffset(fCPoint(3, 3), 0);
    shadow->SetOpacity(148, 0);
    if (error err = stencil->AttachEffect(shadow, 0, 0))
        return err;
    stencil->SetCanGetFocus(0);
    stencil->SetEventMask(kWidgetEventHeartbeat | kWidgetEventCaptured, 0);
    stencil->SetLButtonDownProc(&CVL3FrisketManager::TrackFrisketDrag, this);
    stencil->SetRButtonDownProc(&CVL3FrisketManager::OnFrisketRightButton, this);
    stencil->SetCapturedEventProc(&CVL3FrisketManager::OnFrisketGesture, this);

    // Listed before the masks are built below, because the mask updates draw what is in the list
    // and not the stencil they are called for.
    if (mStencils.Add(stencil))
        return kErrOutOfMemory;
    if (error err = mView->AddChild(stencil, 0)) {
        mStencils.RemoveAt(mStencils.count - 1);
        return err;
    }
    // The heartbeat animates the pin and the flash: it must reach the stencil.
    stencil->SetEventMask(kWidgetEventHeartbeat, 1);
    // The pin is optional: if it cannot be loaded or added, the stencil goes on without one and no
    // error is returned. It becomes a sibling of the stencil in the view, so its visibility and
    // deletion are handled separately throughout.
    if (CImWidget* pin = CImWidget::NewFromRes(kPinResourceID)) {
        pin->SetVisible(stencil->IsVisible(), 0);
        if (mView->AddChild(pin, 0) == kNoErr)
            stencil->SetPin(pin);
        else
            delete pin;
    }
    // The image and rectangle must be up to date before the masks below read them.
    if (error err = stencil->Refresh(1))
        return err;
    const fCRect rect = stencil->GetRect();
    fCRect bounds;
    stencil->GetCanvasBounds(bounds);
    if (Guides(stencil))
        if (error err = UpdateGuideMask(rect, rect))
            return err;
    if (MasksPaint(stencil))
        if (error err = UpdatePaintMask(bounds, bounds))
            return err;
    stencil->BringToFront(0);
    return kNoErr;
}

error CVL3FrisketManager::BuildFrisket(fCStream* stream, int64_t length, const int32_t* id,
                                       CFrisketWidget** out)
{
    if (out)
        *out = nullptr;
    if (!stream)
        return kErrBadParam;
    // With a stencil already present, or no canvas or view, nothing is read from the stream and
    // success is returned. A caller that needs the stencil must therefore test the out pointer,
    // which is null in that case.
    if (mStencils.count > 0 || !mCanvas || !mView)
        return kNoErr;
    CFrisketWidget* stencil = new CFrisketWidget;
    if (!stencil)
        return kErrOutOfMemory;
    error err = stencil->Load(stream, length);
    // A record of another kind is dropped without an error, since err is then still kNoErr.
    if (err || stencil->GetKind() != kFrisketKindRuler) {
        delete stencil;
        return err;
    }
    // A given identifier replaces the one the stencil has after loading; null keeps it.
    if (id)
        stencil->SetIdentifier(*id);
    stencil->SetManager(this);
    // The record's pose is kept; SetupFrisket sets it again through the setters.
    const float scale = stencil->GetScale(), rotation = stencil->GetRotation();
    const fCRPoint centre = stencil->GetCentre();
    if ((err = SetupFrisket(stencil, scale, rotation, centre))) {
        if (stencil->GetParent())
            stencil->GetParent()->DetachChild(stencil, 0);
        if (CWidget* pin = stencil->GetPin())
            if (pin->GetParent())
                pin->GetParent()->DeleteChild(pin, 0);
        delete stencil;
        return err;
    }
    if (out)
        *out = stencil;
    return kNoErr;
}

error CVL3FrisketManager::SaveFrisketById(int32_t id, fCStream* stream, int32_t withImage)
{
    CFrisketWidget* stencil = FindFrisketById(id);
    return stencil ? stencil->Save(stream, withImage) : kErrBadParam;
}

error CVL3FrisketManager::LoadFrisketById(int32_t id, fCStream* stream, int64_t length)
{
    CFrisketWidget* stencil = FindFrisketById(id);
    if (!stencil)
        return kErrBadParam;
    // The old areas are taken before the load overwrites the pose, as the masks must be cleared
    // where the stencil used to be.
    const fCRect oldRect = stencil->GetRect();
    fCRect oldBounds, newBounds;
    stencil->GetCanvasBounds(oldBounds);
    // Merges held paint while the mask still shows the stencil as it was when that paint was laid.
    ApplyPaintMask();
    if (error err = stencil->Load(stream, length))
        return err;
    stencil->SetVisible(stencil->GetSavedVisibility(), 0);
    stencil->SetSavedVisibility(1);
    if (CWidget* pin = stencil->GetPin())
        pin->SetVisible(stencil->IsVisible(), 0);
    if (error err = stencil->Refresh(1))
        return err;
    stencil->GetCanvasBounds(newBounds);
    // Both masks are updated whatever the mode, because the load may have changed it: a stencil
    // that masked before and only guides now must still leave the paint mask.
    if (error err = UpdateGuideMask(oldRect, stencil->GetRect()))
        return err;
    return UpdatePaintMask(oldBounds, newBounds);
}

error CVL3FrisketManager::RemoveFrisketById(int32_t id)
{
    CFrisketWidget* stencil = FindFrisketById(id);
    if (!stencil)
        return kErrBadParam;
    DeleteFrisket(stencil);
    UpdateView();
    return kNoErr;
}

void CVL3FrisketManager::ReleaseGlyphCache()
{
    CFrisketWidget::FreeDigitGlyphs();
}

void CVL3FrisketManager::DeleteFrisket(CFrisketWidget* stencil)
{
    // Read first, because the stencil is gone after the next step. Its destructor also takes it
    // off the list, so loops that call this must expect the list to shrink.
    CWidget* pin = stencil->GetPin();
    if (CWidget* parent = stencil->GetParent())
        parent->DeleteChild(stencil, 0);
    else
        delete stencil;
    if (pin && pin->GetParent())
        pin->GetParent()->DeleteChild(pin, 0);
}

error CVL3FrisketManager::OnCanvasResize(const sCanvasResizeNotice& notice)
{
    if (!mCanvas)
        return kNoErr;
    // This must run while the canvas still has its old size; the ratios and the shift below
    // compare it with the size in the notice.
    const fCPoint old = mCanvas->GetSize();
    if (notice.resample) {
        // A canvas side of zero gives a factor of 1 instead of a division by zero.
        const float s = old.x ? float(notice.size.x) / float(old.x) : 1.0f;
        const float t = old.y ? float(notice.size.y) / float(old.y) : 1.0f;
        for (CFrisketWidget* stencil : mStencils) {
            stencil->SetScale(stencil->GetScale() * s, 0, 0);
            const fCRPoint pivot = stencil->GetPivotOffset();
            // The pivot offset follows the stencil's single scale, so both axes take s, while the
            // centre is a place on the canvas and takes each axis's own factor. From 800 by 600 to
            // 1600 by 1200, a centre of (100, 50) becomes (200, 100).
            stencil->SetPivotOffset({pivot.x * s, pivot.y * s}, 0);
            const fCRPoint centre = stencil->GetCentre();
            stencil->SetCentre({centre.x * s, centre.y * t}, 0);
        }
    } else {
        // Centres count from the middle of the canvas, which moves when the size does. Widening
        // 800 to 1000 with offset 0 gives a shift of 100, so centre 0 becomes -100 and still means
        // column 400; with offset 100 the shift is 0 and the painting and stencil move together.
        const fCRPoint shift(float(notice.size.x - old.x) / 2.0f - float(notice.offset.x),
                             float(notice.size.y - old.y) / 2.0f - float(notice.offset.y));
        for (CFrisketWidget* stencil : mStencils)
            stencil->SetCentre(stencil->GetCentre() - shift, 0);
    }
    return kNoErr;
}

// ---- the masks ----

error CVL3FrisketManager::ApplyPaintMask()
{
    CImage8* mask = mCanvas ? mCanvas->GetStrokeMask() : nullptr;
    // Without a mask or a scratch layer in use there is nothing held back to merge. The flag must
    // therefore still be set when this is called, and the mask must still be the one the paint was
    // laid under.
    if (!mask || !mCanvas->GetUseScratchLayer())
        return kNoErr;
    CLayerManager* layers = mCanvas->GetLayerManager();
    CLayerBase* current = layers->GetCurrentLayer();
    // The cast below is valid for kind 0; with another kind of current layer the buffer is left as
    // it is.
    if (!current || current->GetKind() != 0)
        return kNoErr;
    CLayer* buffer = layers->GetFloatingLayer();
    if (!buffer)
        return kNoErr;
    CPaintCellMap* to = static_cast<CLayer*>(current)->GetCellMap();
    CPaintCellMap* from = buffer->GetCellMap();
    if (!to || !from)
        return kNoErr;
    // Tiles are 128 pixels square and numbered row by row. At a width of 1000 there are 7 + 1 = 8
    // in a row, so tile 10 is column 2, row 1 and covers (256, 128) to (384, 256). One index
    // serves both maps, which must share the same grid.
    const int32_t perRow = (to->GetBounds().Width() >> 7) + 1;
    fCRect merged;
    for (int32_t i = 0; i < from->GetTileCount(); ++i) {
        CPaintCellMap::CPaintCellTile* source = from->GetTile(i, 1);
        // A held tile over an absent one mixes into empty cells, as the view shows it.
        CPaintCellMap::CPaintCellTile* target = source ? to->GetTile(i, 0) : nullptr;
        if (!target)
            continue;
        const fCRect tile(128 * (i % perRow), 128 * (i / perRow), 128 * (i % perRow) + 128,
                          128 * (i / perRow) + 128);
        CImNav8 nav(mask, tile);
        if (nav.IsLocked()) {
            BlendPaintCellTiles(target, source, &nav);
            if (merged.IsEmpty())
                merged = tile;
            else
                merged.Union(tile);
        }
    }
    // The buffer is emptied so that a second call cannot blend the same paint again.
    from->DeleteTiles();
    // The cells under the mask came back from the buffer: what the view shows of them
    // is drawn again.
    fCRect r = merged;
    // Edge tiles reach past the canvas: at a width of 1000 the last column runs from 896 to 1024.
    if (r.Intersect(fCRect(0, 0, mCanvas->GetWidth(), mCanvas->GetHeight())))
        mCanvas->RenderPainted(r, mCanvas->GetCurrentLayer());
    return kNoErr;
}

void CVL3FrisketManager::RenderCanvasArea(const fCRect& area)
{
    // Areas arrive unclipped, as a stencil may hang over the edge of the canvas; a part outside
    // has nothing to draw.
    fCRect r = area;
    if (mCanvas && r.Intersect(fCRect(0, 0, mCanvas->GetWidth(), mCanvas->GetHeight())))
        mCanvas->RenderLook(r);
}

error CVL3FrisketManager::UpdatePaintMask(const fCRect& oldArea, const fCRect& newArea)
{
    CImage8* mask = mCanvas ? mCanvas->GetStrokeMask() : nullptr;
    if (!mask)
        return kNoErr;
    // Comes before the flag is cleared, since ApplyPaintMask does nothing once the scratch layer
    // is off.
    if (error err = ApplyPaintMask())
        return err;
    mCanvas->SetUseScratchLayer(0);
    // Unrotated and at zoom 1, mask pixels and view pixels match one to one, so the stencil's own
    // image can be copied. Otherwise its shape is rasterised in canvas coordinates.
    const bool identity = mCanvas->GetViewAngle() == 0.0f && mCanvas->GetViewZoom() == 1.0f;
    const fCPoint origin = GetCanvasOrigin();
    const fCRect whole(0, 0, mask->GetWidth(), mask->GetHeight());

    for (CFrisketWidget* stencil : mStencils) {
        if (!stencil->IsVisible() || !MasksPaint(stencil))
            continue;
        fCRect bounds;
        stencil->GetCanvasBounds(bounds);
        // The scratch layer is switched on again as soon as one visible masking stencil touches
        // the canvas. The widget rectangle is in view coordinates, so the canvas is moved by the
        // origin before the comparison.
        if (identity ? stencil->GetRect().Intersects(whole + origin) : bounds.Intersects(whole)) {
            mCanvas->SetUseScratchLayer(1);
            break;
        }
    }

    fCRect areas[5];
    const int32_t count = WorkList(oldArea, newArea, areas);
    // Where the mask changes, so does the painting's look through it: drawn again once
    // the mask is whole.
    struct Redraw
    {
        CVL3FrisketManager& manager;
        const fCRect* areas;
        int32_t count;
        // As a destructor it also runs on the early error returns below, so areas already cleared
        // are redrawn too.
        ~Redraw()
        {
            for (int32_t i = 0; i < count; ++i)
                manager.RenderCanvasArea(areas[i]);
        }
    } redraw{*this, areas, count};
    // Each area is zeroed and then rebuilt from all the stencils, because another one may overlap
    // the part that this one left.
    for (int32_t i = 0; i < count; ++i) {
        fCRect area = areas[i];
        if (!area.Intersect(whole))
            continue;
        {
            // The inner block ends this navigator before the drawing below opens the mask again.
            CImNav8 clear(mask, area);
            if (!clear.IsLocked())
                return kErrOutOfMemory;
            clear.Fill(0);
        }
        for (CFrisketWidget* stencil : mStencils) {
            if (!stencil->IsVisible() || !MasksPaint(stencil))
                continue;
            if (identity) {
                fCRect s = stencil->GetRect() - origin;
                // Clipped to the cleared area, so no stencil writes outside the part being
                // rebuilt.
                if (!s.Intersect(area))
                    continue;
                // With the origin at (20, 20) and the stencil at (120, 70) the shift is (-100,
                // -50), so mask pixel (100, 50) reads the image's corner.
                if (error err = MaxAlphaInto(mask, s, stencil->Image(), origin - TopLeft(stencil)))
                    return err;
            } else {
                fCRect s;
                stencil->GetCanvasBounds(s);
                if (!s.Intersect(area))
                    continue;
                if (error err = stencil->RasteriseMask(mask, s))
                    return err;
            }
        }
    }
    return kNoErr;
}

error CVL3FrisketManager::UpdateGuideMask(const fCRect& oldArea, const fCRect& newArea)
{
    // The flag starts off and is set again below if a visible guiding stencil touches the canvas.
    // Without a guide mask it stays off.
    if (mCanvas)
        mCanvas->SetStencilsOn(0);
    if (!mGuideMask || !mCanvas)
        return kNoErr;
    const CImage8* paint = mCanvas->GetStrokeMask();
    const fCRect canvasArea = paint ? fCRect(0, 0, paint->GetWidth(), paint->GetHeight())
                                    : fCRect(0, 0, mCanvas->GetWidth(), mCanvas->GetHeight());
    for (CFrisketWidget* stencil : mStencils) {
        if (!stencil->IsVisible() || !Guides(stencil))
            continue;
        fCRect bounds;
        stencil->GetCanvasBounds(bounds);
        // This test is made in canvas coordinates, while the areas passed in and the guide mask
        // itself are in view coordinates.
        if (bounds.Intersects(canvasArea)) {
            mCanvas->SetStencilsOn(1);
            break;
        }
    }
    const fCRect whole(0, 0, mGuideMask->GetWidth(), mGuideMask->GetHeight());
    fCRect areas[5];
    const int32_t count = WorkList(oldArea, newArea, areas);
    for (int32_t i = 0; i < count; ++i) {
        fCRect area = areas[i];
        if (!area.Intersect(whole))
            continue;
        {
            CImNav8 clear(mGuideMask, area);
            if (!clear.IsLocked())
                return kErrOutOfMemory;
            clear.Fill(0);
        }
        for (CFrisketWidget* stencil : mStencils) {
            if (!stencil->IsVisible() || !Guides(stencil))
                continue;
            fCRect s = stencil->GetRect();
            if (!s.Intersect(area))
                continue;
            // The guide mask shares the view's coordinates, so no canvas origin enters: a stencil
            // at (120, 70) gives a shift of (-120, -70).
            if (error err = MaxAlphaInto(mGuideMask, s, stencil->Image(), fCPoint(0, 0) - TopLeft(stencil)))
                return err;
        }
    }
    return kNoErr;
}

error CVL3FrisketManager::UpdateMasksFor(CFrisketWidget* stencil)
{
    if (!stencil)
        return kErrBadParam;
    // Works from the present mode, area and position, so it suits a stencil that is shown or
    // hidden in place. After a move or a change of mode the old state has to be cleared as well,
    // and the handlers call the two updates directly.
    if (Guides(stencil)) {
        const fCRect rect = stencil->GetRect();
        if (error err = UpdateGuideMask(rect, rect))
            return err;
    }
    if (MasksPaint(stencil)) {
        fCRect bounds;
        stencil->GetCanvasBounds(bounds);
        if (error err = UpdatePaintMask(bounds, bounds))
            return err;
    }
    return kNoErr;
}

// ---- messages ----

void CVL3FrisketManager::UpdateView()
{
    if (mView)
        mView->Update();
}

error CVL3FrisketManager::ShowAll(int32_t show)
{
    for (CFrisketWidget* stencil : mStencils) {
        if (show) {
            // The stencil is refreshed and shown before its masks are rebuilt, as they read its
            // rectangle and skip it while hidden.
            stencil->Refresh(0);
            if (stencil->GetSavedVisibility())
                stencil->SetVisible(1, 0);
            // Both masks: a resize remade the paint mask empty while the stencils moved.
            if (error err = UpdateMasksFor(stencil))
                return err;
        } else {
            // Visibility is stored before hiding so that showing can restore it; a stencil already
            // hidden stays hidden. The guide mask is rebuilt after the hiding, which takes the
            // stencil out of it, and the paint mask is left alone until the stencils are shown
            // again.
            stencil->SetSavedVisibility(stencil->IsVisible());
            stencil->SetVisible(0, 0);
            if (CWidget* pin = stencil->GetPin())
                pin->SetVisible(0, 0);
            if (Guides(stencil)) {
                const fCRect rect = stencil->GetRect();
                if (error err = UpdateGuideMask(rect, rect))
                    return err;
            }
        }
    }
    UpdateView();
    return kNoErr;
}

error CVL3FrisketManager::DeleteStencils(int64_t arg)
{
    CFrisketWidget* stencil = MessageArgPointer<CFrisketWidget>(arg);
    // Goes out before any deletion, while the stencils still exist to be recorded.
    if (mStencils.count > 0)
        SendToDocumentTarget(kMsgRecordAllStencils, this, arg);
    auto remove = [this](CFrisketWidget* s) { DeleteFrisket(s); };
    if (!stencil) {
        // Remembered before the loop, which empties the list.
        const bool any = mStencils.count > 0;
        // Runs from the end because each deletion shortens the list, and tests the index again in
        // case more than one entry went.
        for (int32_t i = mStencils.count - 1; i >= 0; --i)
            if (i < mStencils.count)
                remove(mStencils[i]);
        if (any)
            SendToDocumentTarget(kMsgDocumentModified, this, 0);
    } else if (IndexOfFrisket(stencil) >= 0) {
        remove(stencil);
        SendToDocumentTarget(kMsgDocumentModified, this, 0);
    }
    UpdateView();
    return kNoErr;
}

error CVL3FrisketManager::OnWindowResized()
{
    CImage8* mask = mCanvas ? mCanvas->GetStrokeMask() : nullptr;
    if (!mask)
        return kNoErr;
    if (mCanvas->GetUseScratchLayer()) {
        CImNav8 all(mask);
        if (all.IsLocked())
            all.Fill(0);
    }
    // Areas are collected first so that every stencil is refreshed before any mask is rebuilt;
    // each rebuild draws all stencils, and one not yet refreshed would go in with its old image.
    CRegion paintArea, guideArea;
    for (CFrisketWidget* stencil : mStencils) {
        stencil->Refresh(0);
        if (MasksPaint(stencil)) {
            fCRect bounds;
            stencil->GetCanvasBounds(bounds);
            if (error err = paintArea.AddRect(bounds))
                return err;
        }
        if (Guides(stencil))
            if (error err = guideArea.AddRect(stencil->GetRect()))
                return err;
    }
    for (const fCRect& r : guideArea)
        if (error err = UpdateGuideMask(r, r))
            return err;
    for (const fCRect& r : paintArea)
        if (error err = UpdatePaintMask(r, r))
            return err;
    return kNoErr;
}

error CVL3FrisketManager::HandleModeMessage(int64_t arg, int32_t perform)
{
    auto* record = MessageArgPointer<sFrisketMode>(arg);
    if (!record)
        return kNoErr;
    // With perform at zero the message is a question, and the mode is written back into the
    // record.
    if (!perform) {
        if (IndexOfFrisket(record->stencil) >= 0)
            record->mode = record->stencil->GetMode();
        return kNoErr;
    }
    // A null stencil means all of them; one that is not listed is ignored.
    if (record->stencil && IndexOfFrisket(record->stencil) < 0)
        return kNoErr;
    // Sent before the first change, so what is recorded is the old mode.
    SendToDocumentTarget(kMsgRecordStencils, this, MessageArg(record->stencil));
    for (CFrisketWidget* stencil : mStencils) {
        if ((record->stencil && stencil != record->stencil) || stencil->GetMode() == record->mode)
            continue;
        stencil->SetMode(record->mode, 0);
        fCRect bounds;
        stencil->GetCanvasBounds(bounds);
        const fCRect rect = stencil->GetRect();
        // Both masks are rebuilt whatever the new mode is, because the old mode may have put the
        // stencil into a mask it no longer belongs to.
        if (error err = UpdatePaintMask(bounds, bounds))
            return err;
        if (error err = UpdateGuideMask(rect, rect))
            return err;
    }
    UpdateView();
    return kNoErr;
}

error CVL3FrisketManager::HandleRotationMessage(int64_t arg, int32_t perform)
{
    auto* record = MessageArgPointer<sFrisketRotation>(arg);
    if (!record || !record->stencil || IndexOfFrisket(record->stencil) < 0)
        return kNoErr;
    CFrisketWidget* stencil = record->stencil;
    if (!perform) {
        record->rotation = stencil->GetRotation();
        return kNoErr;
    }
    // fmod keeps the sign, so negative turns are moved up by one: 1.5 becomes 0.5, and -0.25
    // becomes 0.75.
    float r = std::fmod(record->rotation, 1.0f);
    if (r < 0.0f)
        r += 1.0f;
    // An unchanged angle returns before anything is recorded or redrawn.
    if (r == stencil->GetRotation())
        return kNoErr;
    SendToDocumentTarget(kMsgRecordStencils, this, MessageArg(stencil));
    // Taken before the turn, since the rotation changes both the rectangle and the canvas bounds.
    const fCRect oldRect = stencil->GetRect();
    fCRect oldBounds, newBounds;
    stencil->GetCanvasBounds(oldBounds);
    if (error err = stencil->SetRotation(r, 1, 1))
        return err;
    stencil->GetCanvasBounds(newBounds);
    if (MasksPaint(stencil))
        if (error err = UpdatePaintMask(oldBounds, newBounds))
            return err;
    if (Guides(stencil))
        if (error err = UpdateGuideMask(oldRect, stencil->GetRect()))
            return err;
    UpdateView();
    return kNoErr;
}

error CVL3FrisketManager::HandleFlipMessage(MessageID id, int64_t arg, int32_t perform)
{
    const auto* record = MessageArgPointer<sFrisketFlag>(arg);
    if (!perform || !record || IndexOfFrisket(record->stencil) < 0)
        return kNoErr;
    CFrisketWidget* stencil = record->stencil;
    const int32_t now = id == kMsgStencilFlipH ? stencil->GetFlipHorizontal() : stencil->GetFlipVertical();
    // Reduced to 0 or 1 so that any nonzero request compares equal to a flip already set.
    const int32_t want = record->value ? 1 : 0;
    if (now == want)
        return kNoErr;
    SendToDocumentTarget(kMsgRecordStencils, this, MessageArg(stencil));
    // The old areas are kept because a flip may move the stencil's bounds; the masks are then
    // cleared there and drawn at the new ones.
    const fCRect oldRect = stencil->GetRect();
    fCRect oldBounds, newBounds;
    stencil->GetCanvasBounds(oldBounds);
    if (error err =
            id == kMsgStencilFlipH ? stencil->SetFlipHorizontal(want, 1) : stencil->SetFlipVertical(want, 1))
        return err;
    stencil->GetCanvasBounds(newBounds);
    if (MasksPaint(stencil))
        if (error err = UpdatePaintMask(oldBounds, newBounds))
            return err;
    if (Guides(stencil))
        if (error err = UpdateGuideMask(oldRect, stencil->GetRect()))
            return err;
    UpdateView();
    return kNoErr;
}

error CVL3FrisketManager::HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform)
{
    switch (id) {
    case kMsgCanvasChanged:
        // Stores the pointer and nothing more: masks and stencils are not touched here.
        mCanvas = MessageArgPointer<CCanvas>(arg);
        return kNoErr;
    case kMsgPopupChoice:
        return sender ? 2 : 0;
    case kMsgWindowResized:
        return OnWindowResized();
    case kMsgCursorQuery:
        // A stencil answers for itself.
        for (CFrisketWidget* stencil : mStencils)
            if (stencil == sender)
                return stencil->HandleMessage(id, sender, arg, perform);
        return kNoErr;
    case kMsgSetResolution:
    case kMsgSetUnit:
        if (perform)
            for (CFrisketWidget* stencil : mStencils)
                stencil->HandleMessage(id, sender, arg, perform);
        return kNoErr;
    case kMsgStencilFlipH:
    case kMsgStencilFlipV:
        return HandleFlipMessage(id, arg, perform);
    case kMsgLayersChanging:
    case kMsgUndoBeforeReplay:
        // Held paint goes into whichever layer is current at the time of the merge, so it has to
        // be merged before the layers change.
        return ApplyPaintMask();
    case kMsgCreateStencil:
        if (mStencils.count == 0)
            CreateFrisket(nullptr, kFrisketMasksAndGuides, fCPoint(-1, -1));
        return kNoErr;
    case kMsgViewChanging:
        // An argument of exactly 1 shows the stencils, and any other value hides them.
        return ShowAll(arg == 1);
    case kMsgStencilMode:
        return HandleModeMessage(arg, perform);
    case kMsgDeleteStencil:
        return DeleteStencils(arg);
    case kMsgCanvasReplacing:
        // Unlike DeleteStencils, this sends neither a record message nor a modified message.
        for (int32_t i = mStencils.count - 1; i >= 0; --i) {
            if (i < mStencils.count)
                DeleteFrisket(mStencils[i]);
        }
        return kNoErr;
    case kMsgCanvasSizeChanging:
        if (const auto* notice = MessageArgPointer<sCanvasResizeNotice>(arg))
            return OnCanvasResize(*notice);
        return kNoErr;
    case kMsgCountStencils:
        // The answer is a flag, 1 or 0, and not the number of stencils.
        if (auto* answer = MessageArgPointer<int32_t>(arg))
            *answer = mStencils.count > 0 ? 1 : 0;
        return kNoErr;
    case kMsgFirstStencil:
        if (auto* query = MessageArgPointer<sFrisketQuery>(arg)) {
            query->value = 0;
            query->stencil = mStencils.count > 0 ? mStencils[0] : nullptr;
        }
        return kNoErr;
    case kMsgStencilById:
        // The value goes in as the identifier and the stencil comes back, null if there is no
        // match.
        if (auto* query = MessageArgPointer<sFrisketQuery>(arg))
            query->stencil = FindFrisketById(query->value);
        return kNoErr;
    case kMsgRebuildStencilMasks: {
        CFrisketWidget* stencil = MessageArgPointer<CFrisketWidget>(arg);
        // A named stencil is rebuilt if it is listed; a null argument rebuilds them all, stopping
        // at the first error.
        if (stencil)
            return IndexOfFrisket(stencil) >= 0 ? UpdateMasksFor(stencil) : kNoErr;
        for (CFrisketWidget* each : mStencils)
            if (error err = UpdateMasksFor(each))
                return err;
        return kNoErr;
    }
    case kMsgReadStencils:
        if (const auto* item = MessageArgPointer<sDocumentItemStream>(arg)) {
            // The document's stencil keeps the identifier it was made with.
            return BuildFrisket(item->stream, item->length, nullptr, nullptr);
        }
        return kNoErr;
    case kMsgResetStencilPivot: {
        CFrisketWidget* stencil = MessageArgPointer<CFrisketWidget>(arg);
        if (!stencil || IndexOfFrisket(stencil) < 0)
            return kNoErr;
        const fCRPoint offset = stencil->GetPivotOffset();
        error err = kNoErr;
        // A pivot already at zero is not recorded, so the reset adds no empty step.
        if (offset.x != 0.0f || offset.y != 0.0f) {
            SendToDocumentTarget(kMsgRecordStencils, this, arg);
            err = stencil->SetPivotOffset({0.0f, 0.0f}, 1);
        }
        // The pin shows again where the pivot now is, moved or not.
        stencil->StartFade();
        return err;
    }
    case kMsgStencilRotation:
        return HandleRotationMessage(arg, perform);
    default:
        return fCCmdTarget::HandleMessage(id, sender, arg, perform);
    }
}
