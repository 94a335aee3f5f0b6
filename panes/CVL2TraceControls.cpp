/*
 * Drives the pane that places a tracing picture under the canvas. The document keeps the picture,
 * its placement mode, scale, offset and opacity; the pane queries them whenever it draws and sends
 * each change back as a message. Setup binds the widgets once and adds up the side width, which
 * OnShowing needs to lay out the panel before it draws the preview. Messages about the tracing
 * then arrive in HandleMessage and lead to RefreshPreview. In an adjustable mode a press outside
 * the pane starts a drag loop that moves or scales the picture, depending on mDragMode.
 */
#include "panes/CVL2TraceControls.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Fennik/App/CAppBase.h"
#include "Fennik/Core/CBlitLock.h"
#include "Fennik/Core/CTimeStep.h"
#include "Fennik/Core/PixelHelpers.h"
#include "Fennik/Files/eFileType.h"
#include "Fennik/Files/fCFTypeList.h"
#include "Fennik/Files/fCFileDlg.h"
#include "Fennik/Files/fCResourceServices.h"
#include "Fennik/Files/fCStringTable.h"
#include "Fennik/Images/BilinearSampling.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Images/ImageScaling.h"
#include "Fennik/Images/ImageUtilities.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "Fennik/Widgets/CImWidget.h"
#include "Fennik/Widgets/CTxWidget.h"
#include "Fennik/Widgets/CWidgetEffectBase.h"
#include "painting/canvas/CProjectInfo.h"
#include "painting/canvas/CanvasMessages.h"
#include "painting/document/DocumentText.h"
#include "painting/stack/StackMessages.h"
#include "painting/view/CViewInputState.h"
#include "panes/CMenuHost.h"
#include "panes/CPaneHost.h"
#include "panes/CVL2Button.h"
#include "panes/CVL2FreeButton.h"
#include "panes/CVL2PopupManager.h"
#include "panes/CVL2PopupMenu.h"
#include "panes/CVL2RadialControl.h"
#include "panes/FileFailures.h"
#include "panes/PictureTypes.h"
#include "panes/TracingCommands.h"
#include "stencils/StencilMessages.h"
#include "tools/CVL2CursorManager.h"
#include "tools/ToolMessages.h"

namespace {

enum : int32_t
{
    kKeyReturn = 13,
    kKeyEscape = 27,
    kSoundClick = 0,
    kMoveCursorID = 36,
    kScaleCursorID = 38,
    kCanvasViewID = 5,
    kPanelImageID = 4151,
};

// The placement menu's items (modes 0 to 4, then the reset) and the tracing menu's.
constexpr int32_t kCmdFirstPlacement = int32_t(3000000150);
// Also the exclusive end of the mode commands: DoMenuCommand turns the ids below it into a mode by
// subtracting kCmdFirstPlacement, so 3000000152 is mode 2. The casts wrap these ids to negative
// numbers, but all by the same amount, so comparing and subtracting them still works.
constexpr int32_t kCmdResetPlacement = int32_t(3000000155);
constexpr int32_t kCmdLoadTracing = int32_t(3000000145);
constexpr uint32_t kStrDialLabel = 100753u;
constexpr uint32_t kStrCannotLoad = 3000000019u;
constexpr uint32_t kStrCannotChoose = 3000000306u;
// The free buttons' labels and the mode buttons'.
constexpr uint32_t kStrPlacementLabel = 3000001850u;
constexpr uint32_t kStrImageLabel = 3000001851u;

// The close button's hover glow, stepping up and down.
constexpr float kGlowOn = 80.0f;
constexpr float kGlowInPeriod = 2.6f;
constexpr float kGlowOutPeriod = 3.6f;
// Scale value per pixel of horizontal drag: 100 pixels change it by 0.1.
constexpr float kScaleDragStep = 0.001f;
constexpr uint32_t kPanelTextColour = 0xFF2A2620u;

int32_t RoundHalfAway(double value)
{
    return value >= 0.0 ? int32_t(value + 0.5) : int32_t(value - 0.5);
}

// The close button's glow: 10001's second-layer effect 1, or its first layer's.
CWidgetEffectBase* Glow(CWidget* background)
{
    // Callers pass the result of a widget search straight in, so null has to be accepted.
    if (!background)
        return nullptr;
    if (CWidgetEffectBase* effect = background->GetEffectLayer2(1))
        return effect;
    return background->GetEffectLayer1(1);
}

// Fetches the animator that Setup stored in slot 0 of the close button. A null widget, an empty
// slot or an object of another type gives null, which the callers test for.
CTimeStep* GlowAnimator(CWidget* close)
{
    return close ? dynamic_cast<CTimeStep*>(close->GetUserObject(0)) : nullptr;
}

// The root's update, when it is in a tree.
void UpdateRoot(CWidget* root)
{
    if (root)
        root->Update();
}

} // namespace

CVL2TraceControls::CVL2TraceControls()
{
    mResourceID = kTraceControlsResourceID;
    mHandleID = -1;
    mRootKind = FourCC("wdgt");
    mModal = 1;
}

// The controls that Setup added to mControls belong to the pane and are deleted here.
CVL2TraceControls::~CVL2TraceControls()
{
    DeleteControls(mControls);
}

CVL2Control* CVL2TraceControls::FindControl(int32_t id) const
{
    return FindControlByID(mControls, id);
}

float CVL2TraceControls::ScaleFactor(float value)
{
    const float w = value * value;
    if (w < 0.25f)
        return 2.0f * w + 0.5f;
    return (w - 0.25f) / 0.75f * 3.0f + 1.0f;
}

// Works from the value at the press and the whole distance since then, not from the last step.
// Dragging back to the press point thus restores the start value, even after the limit was hit on
// the way.
float CVL2TraceControls::ScaleDragValue(float start, int32_t dx)
{
    return std::clamp(start + float(dx) * kScaleDragStep, kMinScaleValue, kMaxScaleValue);
}

// Scales the w by h image evenly and centres it in W by H. Fill takes the larger ratio, so the
// result covers the area and may stick out with a negative corner; other modes take the smaller
// one. A 100x100 image in 200x100 becomes 100x100 at (50, 0) when fitted, and 200x200 at (0, -50)
// when filling.
fCRect CVL2TraceControls::ProportionalRect(int32_t W, int32_t H, int32_t w, int32_t h, int32_t mode)
{
    // Keeps the divisions below from dividing by zero. The caller gets an empty rectangle and has
    // to deal with it, as RefreshPreview does.
    if (w < 1 || h < 1 || W < 1 || H < 1)
        return fCRect(0, 0, 0, 0);
    const double sx = double(W) / double(w), sy = double(H) / double(h);
    const double s = mode == kTracingFill ? std::max(sx, sy) : std::min(sx, sy);
    const int32_t pw = RoundHalfAway(w * s), ph = RoundHalfAway(h * s);
    const int32_t x = (W - pw) / 2, y = (H - ph) / 2;
    return fCRect(x, y, x + pw, y + ph);
}

// Goes backwards from each target pixel to its place in the image and wraps that place round the
// image's edges, so the copies fill the whole target. f is the number of picture pixels per image
// pixel, and origin is where one copy's top left corner lies in the picture.
error CVL2TraceControls::RenderTiled(CImage* dst, CImage* image, float f, const fCRPoint& origin)
{
    CImNav out(dst);
    CImNav src(image);
    // Written as a negated comparison so that a NaN factor is refused along with zero and negative
    // ones.
    if (out.IsEmpty() || src.IsEmpty() || !(f > 0.0f))
        return kErrBadParam;
    const int64_t w = src.mWidth, h = src.mHeight;
    // Image size in 16.16 fixed point, held in 64 bits because a side of 32768 pixels or more
    // would no longer fit into a signed 32-bit value after the shift.
    const int64_t fullW = w << 16, fullH = h << 16;
    // 16.16 steps: one picture pixel is 1/f image pixels.
    const int64_t step = int64_t(std::llround(65536.0 / double(f)));
    // The remainder takes the sign of v, so a negative one is lifted by n and the result always
    // lies in 0 to n - 1. This is what permits an origin anywhere left of or above the picture.
    const auto wrap = [](int64_t v, int64_t n) {
        v %= n;
        return v < 0 ? v + n : v;
    };
    // Every row samples the same columns: their pixels and weights once.
    struct sColumn
    {
        int32_t left, right;
        uint32_t weight;
    };
    std::vector<sColumn> columns(size_t(out.mWidth));
    // Image position of picture column 0. With origin.x = 10 and f = 2 it is -5, which wraps to 5
    // pixels before the image's right edge.
    int64_t u = wrap(int64_t(std::llround(-double(origin.x) / double(f) * 65536.0)), fullW);
    for (sColumn& column : columns) {
        column.left = int32_t(u >> 16);
        // The last column blends with column 0, so neighbouring copies join without a hard seam.
        // An image one pixel wide uses its single column twice.
        column.right = column.left + 1 < w ? column.left + 1 : 0;
        // The top 8 bits of the 16-bit fraction. A position of 0x18000, or 1.5 pixels, gives left
        // 1 and weight 128.
        column.weight = uint32_t(u >> 8) & 0xFF;
        // A strong reduction can step over more than one whole image; the remainder in wrap copes
        // with that where a single subtraction would not.
        u = wrap(u + step, fullW);
    }
    for (int32_t y = 0; y < out.mHeight; ++y) {
        // Computed afresh from y for each row, so rounding errors do not add up down the picture.
        const int64_t v =
            wrap(int64_t(std::llround((double(y) - double(origin.y)) / double(f) * 65536.0)), fullH);
        const int32_t iy = int32_t(v >> 16);
        const int32_t iy1 = iy + 1 < h ? iy + 1 : 0;
        const uint32_t fy = uint32_t(v >> 8) & 0xFF;
        const CPixel* upper = src.Row(iy);
        const CPixel* lower = src.Row(iy1);
        CPixel* row = out.Row(y);
        for (int32_t x = 0; x < out.mWidth; ++x) {
            const sColumn& column = columns[size_t(x)];
            const CPixel a = upper[column.left], b = upper[column.right];
            // In the test below, the AND of the four pixels keeps 0xFF in its top byte only if all
            // four have full alpha, so one comparison covers them.
            const CPixel c = lower[column.left], d = lower[column.right];
            // Four opaque pixels blend plainly; transparent ones lend no colour.
            row[x] = ((a & b & c & d) >> 24) == 0xFF ? BilinearBlend(a, b, c, d, column.weight, fy)
                                                     : BilinearPixelAlpha(a, b, c, d, column.weight, fy);
        }
    }
    return kNoErr;
}

// Places one copy of the image at origin with factor f. It clips the copy to the target, cuts the
// matching strips off the source and scales what is left in a single call. Target pixels outside
// the copy are not touched, so the caller has to clear the target first.
error CVL2TraceControls::RenderFree(CImage* dst, CImage* image, float f, const fCRPoint& origin)
{
    if (!dst || !image || !(f > 0.0f))
        return kErrBadParam;
    const int32_t W = dst->GetWidth(), H = dst->GetHeight();
    const double w = image->GetWidth(), h = image->GetHeight();
    // Where the whole image would lie, then the part of it inside the picture.
    double left = origin.x, top = origin.y, right = origin.x + w * f, bottom = origin.y + h * f;
    double sl = 0.0, st = 0.0, sr = w, sb = h;
    // What sticks out on the left is cut from the source in image pixels: left = -30 with f = 2
    // moves the source's left edge to 15 and the target's to 0. The other three sides work the
    // same way.
    if (left < 0.0) {
        sl -= left / f;
        left = 0.0;
    }
    if (top < 0.0) {
        st -= top / f;
        top = 0.0;
    }
    if (right > W) {
        sr -= (right - W) / f;
        right = W;
    }
    if (bottom > H) {
        sb -= (bottom - H) / f;
        bottom = H;
    }
    const fCRect to(RoundHalfAway(left), RoundHalfAway(top), RoundHalfAway(right), RoundHalfAway(bottom));
    const fCRect from(RoundHalfAway(sl), RoundHalfAway(st), RoundHalfAway(sr), RoundHalfAway(sb));
    // A copy wholly outside the target ends up here: in a picture 200 wide, an origin.x of 300
    // leaves left at 300 and right at 200. Rounding can also empty a very thin strip. Having
    // nothing to draw is not an error.
    if (to.right <= to.left || to.bottom <= to.top || from.right <= from.left || from.bottom <= from.top)
        return kNoErr;
    CImNav out(dst, to);
    CImNav src(image, from);
    if (out.IsEmpty() || src.IsEmpty())
        return kNoErr;
    return ScaleNav(&out, &src, 1);
}

// Root, preview and close button are required; the buttons, the dial and the side widget may be
// missing from the layout and are then skipped. An error part way leaves the controls bound so far
// in mControls, where the destructor finds them.
error CVL2TraceControls::Setup()
{
    CWidget* root = mRootWidget;
    if (!root)
        return kErrResourceNotFound;
    // The callbacks are static and get the pane back from the user pointer passed here.
    root->SetKeyDownProc(OnRootKeyDown, this);
    root->SetMessageProc(OnRootMessage, this);
    CWidget* preview = root->FindWidgetByID(kTracePreviewID);
    if (!preview)
        return kErrResourceNotFound;
    preview->SetLButtonDownProc(OnPreviewDown, this);

    // The two free buttons, as wide as the wider of them.
    CVL2FreeButton* free[2] = {nullptr, nullptr};
    const int32_t freeIDs[2] = {kTracePlacementButtonID, kTraceImageButtonID};
    const uint32_t freeLabels[2] = {kStrPlacementLabel, kStrImageLabel};
    int32_t freeWidth = 0;
    for (int32_t i = 0; i < 2; ++i) {
        CWidget* widget = root->FindWidgetByID(freeIDs[i]);
        if (!widget)
            continue;
        auto* button = new CVL2FreeButton;
        if (!button)
            return kErrObjectCreation;
        // A button that did not get into mControls has no other owner yet, so it is deleted on the
        // spot. After a successful Add the pane's destructor does it.
        if (button->Attach(widget, this, nullptr, -1) != kNoErr || mControls.Add(button) != kNoErr) {
            delete button;
            return kErrObjectCreation;
        }
        fCString label;
        if (CVL2Control::LabelText(freeLabels[i], label))
            button->SetLabel(label, 0);
        free[i] = button;
        freeWidth = std::max(freeWidth, widget->Width());
    }
    for (CVL2FreeButton* button : free) {
        // Only a button narrower than the common width is widened, and its images have to be built
        // again for the new width.
        if (button && button->GetWidget()->Width() != freeWidth) {
            button->GetWidget()->SetWidth(freeWidth, 0);
            button->BuildImages(0);
        }
    }
    // Starts the sum of what lies right of the preview. With free buttons of 100, a dial of 67 and
    // a side widget of 16 it becomes 100 + 60 + 20 + 40 = 220, and OnShowing adds the preview's
    // width and 30. Assigning rather than adding here makes the sum start over.
    mSideWidth = freeWidth;

    if (CWidget* widget = root->FindWidgetByID(kTraceDialID)) {
        auto* dial = new CVL2RadialControl;
        if (!dial)
            return kErrObjectCreation;
        const int64_t label = kStrDialLabel;
        if (dial->Attach(widget, this, &label, -1) != kNoErr || mControls.Add(dial) != kNoErr) {
            delete dial;
            return kErrObjectCreation;
        }
        dial->SetLive(0);
        // Dark texts on the light panel.
        for (int32_t id : {int32_t(kRadialLabelID), int32_t(kRadialValueID)})
            if (auto* text = dynamic_cast<CTxWidget*>(widget->FindWidgetByID(id)))
                text->SetColour(CPixel(kPanelTextColour), 0);
        mSideWidth += widget->Width() - 7;
    }
    if (CWidget* widget = root->FindWidgetByID(kTraceSideWidgetID))
        mSideWidth += widget->Width() + 4;

    // These two buttons add nothing to mSideWidth, because OnShowing places them within the width
    // of the free buttons.
    for (int32_t id : {int32_t(kTraceMoveButtonID), int32_t(kTraceScaleButtonID)}) {
        CWidget* widget = root->FindWidgetByID(id);
        if (!widget)
            continue;
        auto* button = new CVL2Button;
        if (!button)
            return kErrObjectCreation;
        if (button->Attach(widget, this, nullptr, -1) != kNoErr || mControls.Add(button) != kNoErr) {
            delete button;
            return kErrObjectCreation;
        }
    }
    mSideWidth += 40;

    CWidget* close = root->FindWidgetByID(kTraceCloseID);
    if (!close)
        return kErrResourceNotFound;
    auto* animator = new CTimeStep(0.0f, 0.0f, 1.0f, 1.0f, 1);
    if (!animator)
        return kErrObjectCreation;
    animator->mMode = kEaseLinear;
    // Until the slot accepts the animator it still belongs to this method, hence the delete on
    // failure.
    if (!close->SetUserObject(0, animator)) {
        delete animator;
        return kErrObjectCreation;
    }
    // Registered once the animator sits in its slot, since CloseHeartbeat looks it up there.
    close->SetHeartbeatProc(CloseHeartbeat, this);
    close->SetLButtonDownProc(OnCloseDown, this);
    return kNoErr;
}

// Fits the pane to the current thumbnail size before it appears. The order matters: the preview's
// size fixes the positions to its right, those and mSideWidth fix the panel's width, and the
// preview is drawn last at its final size.
error CVL2TraceControls::OnShowing(int32_t, int32_t, int64_t)
{
    CWidget* root = mRootWidget;
    if (!root)
        return kErrResourceNotFound;
    // Held until the method returns, so it spans the layout, the background and the drawing of the
    // preview.
    CBlitLock lock(PaneHost::Backdrop());
    fCPoint size(0, 0);
    if (error err = QueryDocumentTarget(kMsgLayerImageSize, this, MessageArg(&size));
        err && err != kErrHandled)
        return err;
    CWidget* preview = root->FindWidgetByID(kTracePreviewID);
    if (!preview)
        return kErrResourceNotFound;
    // A layer list that keeps no thumbnail size leaves the layout's.
    if (size.x > 0 && size.y > 0)
        preview->SetSize(size, 0);
    // Read after the preview was resized, since everything beside it is positioned from this edge.
    const int32_t right = preview->GetRect().right + 10;
    for (int32_t id : {int32_t(kTracePlacementButtonID), int32_t(kTraceImageButtonID)})
        if (CWidget* widget = root->FindWidgetByID(id))
            widget->SetXPosition(right, 0);
    // The dial and the mode buttons follow the free buttons.
    const CVL2Control* free = FindControl(kTracePlacementButtonID);
    // Without a bound placement button the width counts as 0, and the dial moves up close to the
    // preview.
    const int32_t freeWidth = free ? free->GetWidget()->Width() : 0;
    if (CWidget* dial = root->FindWidgetByID(kTraceDialID))
        dial->SetXPosition(right + freeWidth + 4, 0);
    // Move starts at the left edge of the free buttons and scale ends at their right edge: with
    // right = 210, a free width of 120 and a scale button of 50, scale goes to 280.
    if (CWidget* move = root->FindWidgetByID(kTraceMoveButtonID)) {
        move->SetXPosition(right, 0);
        if (CWidget* scale = root->FindWidgetByID(kTraceScaleButtonID))
            scale->SetXPosition(right + freeWidth - scale->Width(), 0);
    }

    auto* background = dynamic_cast<CImWidget*>(root->FindWidgetByID(kTraceBackgroundID));
    if (!background)
        return kErrResourceNotFound;
    const int32_t width = preview->Width() + mSideWidth + 30;
    // The panel is stretched again only if its width changed or it has no image yet; otherwise the
    // one from the last showing is kept.
    if (background->Width() != width || !background->Image()) {
        root->SetWidth(width, 0);
        background->SetWidth(width, 0);
        CImage* art = CImage::CreateFromRes(kPanelImageID);
        if (!art || !background->Image())
            return kErrResourceNotFound;
        background->Decompress();
        if (error err = StretchImage9Slice(background->Image(), art, 1))
            return err;
        background->RefreshEffects(0);
        if (CWidgetEffectBase* glow = Glow(background)) {
            CWidget* close = root->FindWidgetByID(kTraceCloseID);
            const int32_t top = close ? close->GetRect().top : root->Height();
            // The glow stays hidden above the close button.
            glow->InvalidateRect(fCRect(0, 0, root->Width(), top), 0);
        }
        root->RecalcLayout(0);
    }

    // Every hover look starts over.
    if (CTimeStep* animator = GlowAnimator(root->FindWidgetByID(kTraceCloseID)))
        CVL2Control::Pin(animator, 0.0f);
    if (CWidgetEffectBase* glow = Glow(background))
        glow->SetOpacity(0, 0);
    for (int32_t i = 0; i < mControls.count; ++i)
        mControls[i]->ResetState();

    // If the query fails, the dial keeps its former value instead of being set to this 0.
    float dial = 0.0f;
    if (QueryDocumentTarget(kMsgTracingOpacity, this, MessageArg(&dial)) == kNoErr) {
        if (CVL2Control* control = FindControl(kTraceDialID))
            control->ProcessMessage(kMsgControlValue, this, MessageArg(&dial), 1);
    }

    // Sends 0 to the panes when this one appears; OnHiding sends the matching 1.
    int32_t close = 0;
    if (error err = SendToInterfaceTarget(kMsgShowPanes, this, MessageArg(&close)); err && err != kErrHandled)
        return err;
    // The base shows the root afterwards; the preview is drawn before.
    mShowing = 1;
    // RefreshPreview skips an invisible root, and the root is still invisible here, so mShowing
    // lets it through. The error is kept in a variable so that the flag is cleared on failure too.
    const error err = RefreshPreview(0);
    mShowing = 0;
    return err;
}

// Undoes the kMsgShowPanes of OnShowing. kErrHandled means that a receiver took the message, so it
// is reported as success.
error CVL2TraceControls::OnHiding(int32_t, int32_t, int64_t)
{
    CBlitLock lock(PaneHost::Backdrop());
    int32_t open = 1;
    const error err = SendToInterfaceTarget(kMsgShowPanes, this, MessageArg(&open));
    return err == kErrHandled ? kNoErr : err;
}

// Redraws the thumbnail from the document's current state, which is queried anew on each call;
// nothing of it is cached in the pane. OnShowing passes update 0, whereas messages pass 1 to have
// the root updated at once.
error CVL2TraceControls::RefreshPreview(int32_t update)
{
    CWidget* root = mRootWidget;
    if (!root || (!root->IsVisible() && !mShowing))
        return kNoErr;
    CImage* image = nullptr;
    // A failed image query ends quietly, while failures of the placement, scale and offset queries
    // below are returned.
    if (QueryDocumentTarget(kMsgTracingImage, this, MessageArg(&image)) != kNoErr)
        return kNoErr;
    CProjectInfo* project = nullptr;
    int32_t mode = 0;
    float value = kUnitScaleValue;
    fCPoint offset(0, 0);
    if (error err = QueryDocumentTarget(kMsgProjectInfo, this, MessageArg(&project));
        err && err != kErrHandled)
        return err;
    if (error err = QueryDocumentTarget(kMsgTracingPlacement, this, MessageArg(&mode)))
        return err;
    if (error err = QueryDocumentTarget(kMsgTracingScale, this, MessageArg(&value)))
        return err;
    if (error err = QueryDocumentTarget(kMsgTracingOffset, this, MessageArg(&offset)))
        return err;
    const float k = ScaleFactor(value);

    CWidget* preview = root->FindWidgetByID(kTracePreviewID);
    auto* picture = preview ? dynamic_cast<CImWidget*>(preview->FindWidgetByID(kTracePictureID)) : nullptr;
    if (!preview || !picture)
        return kNoErr;
    // Without a usable image the picture is hidden, but the mode buttons still have to follow the
    // mode.
    if (!image || image->GetWidth() < 1 || image->GetHeight() < 1) {
        picture->SetVisible(0, 0);
        UpdateModeButtons(mode);
        if (update)
            UpdateRoot(root);
        return kNoErr;
    }
    picture->SetVisible(1, 0);
    const int32_t W = preview->Width(), H = preview->Height();
    const int32_t w = image->GetWidth(), h = image->GetHeight();
    // Modes other than fit and fill use the whole preview area.
    fCRect place(0, 0, W, H);
    if (mode == kTracingFit || mode == kTracingFill)
        place = ProportionalRect(W, H, w, h, mode);
    // A very flat image can round to nothing: 1000x1 fitted into 200x200 has a height of 0.2,
    // which becomes 0. A single pixel then stands in, so the picture widget keeps a valid size.
    if (place.right - place.left < 1 || place.bottom - place.top < 1)
        place = fCRect(0, 0, 1, 1);
    picture->GetLayoutInfo().x = float(place.left);
    picture->GetLayoutInfo().y = float(place.top);
    picture->GetLayoutInfo().width = float(place.right - place.left);
    picture->GetLayoutInfo().height = float(place.bottom - place.top);
    picture->RecalcLayout(0);
    // Should the layout settle on another size, it is set directly, because the picture's image is
    // the target drawn into below.
    if (picture->Width() != place.right - place.left || picture->Height() != place.bottom - place.top)
        picture->SetSize(place.right - place.left, place.bottom - place.top, 0);
    picture->Decompress();
    CImage* target = picture->Image();
    if (!target)
        return kNoErr;
    error err = kNoErr;
    if (IsAdjustable(mode)) {
        // Without a known project width the canvas counts as wide as the preview, which makes r 1.
        const int32_t canvasWidth = project && project->width > 0 ? project->width : W;
        // Canvas pixels per preview pixel. For a canvas of 2000 and a preview of 200 it is 10, so
        // a zoom k of 2 becomes f = 0.2. An image 1000 wide then covers 200 preview pixels, and an
        // offset of 50 canvas pixels shifts it by 5.
        const double r = double(canvasWidth) / double(W);
        const float f = float(double(k) / r);
        const fCRPoint origin(float((W - w * double(f)) / 2.0 + offset.x / r),
                              float((H - h * double(f)) / 2.0 + offset.y / r));
        // Needed because RenderFree leaves the area around the image as it was, which would show
        // the previous position during a drag.
        target->Clear();
        err = mode == kTracingTiled ? RenderTiled(target, image, f, origin)
                                    : RenderFree(target, image, f, origin);
    } else {
        // The picture already has the proportions of its mode, so the image is simply scaled to
        // fill it.
        err = ScaleImage(target, image, 1);
    }
    // Buttons and redraw are done even if rendering failed; the error is returned at the end.
    UpdateModeButtons(mode);
    picture->Invalidate(0);
    if (update)
        UpdateRoot(root);
    return err;
}

// Brings the move and scale buttons into line with the placement mode; -1 means the caller does
// not know the mode and has it queried. Nothing happens unless both buttons are bound.
error CVL2TraceControls::UpdateModeButtons(int32_t mode)
{
    CVL2Control* move = FindControl(kTraceMoveButtonID);
    CVL2Control* scale = FindControl(kTraceScaleButtonID);
    if (!move || !scale)
        return kNoErr;
    if (mode == -1) {
        if (error err = QueryDocumentTarget(kMsgTracingPlacement, this, MessageArg(&mode)))
            return err;
    }
    // Both buttons go dark and disabled, but mDragMode is kept, so returning to an adjustable mode
    // brings back the earlier choice.
    if (!IsAdjustable(mode)) {
        move->SetHighlight(0, 1, 0);
        scale->SetHighlight(0, 1, 0);
        move->SetEnabled(0, 1, 0);
        scale->SetEnabled(0, 1, 0);
        return kNoErr;
    }
    move->SetEnabled(1, 1, 0);
    scale->SetEnabled(1, 1, 0);
    // 0 means nothing was chosen yet; moving (1) is the default, scaling is 2.
    if (mDragMode == 0)
        mDragMode = 1;
    move->SetHighlight(mDragMode == 1 ? 1 : 0, 1, 0);
    scale->SetHighlight(mDragMode == 2 ? 1 : 0, 1, 0);
    return kNoErr;
}

// The drags and menu commands of this pane send their change to the document without redrawing the
// preview themselves; it is redrawn when the tracing messages below arrive.
error CVL2TraceControls::HandleMessage(MessageID id, void* sender, int64_t arg, int32_t)
{
    switch (id) {
    case kMsgLoadTracingImage:
    case kMsgClearTracingImage:
    case kMsgTracingPlacement:
    case kMsgTracingScale:
    case kMsgTracingOffset:
    case kMsgSetTracingImage:
        return RefreshPreview(1);
    case kMsgValueChanged: {
        auto* control = static_cast<CVL2Control*>(sender);
        if (!control || control->GetID() != kTraceDialID)
            return kNoErr;
        // The argument is passed on unchanged, so the document receives just what the dial sent.
        return SendToDocumentTarget(kMsgTracingOpacity, this, arg);
    }
    case kMsgControlClicked: {
        auto* control = static_cast<CVL2Control*>(sender);
        // A missing sender counts as id 0 and falls through to the default.
        switch (control ? control->GetID() : 0) {
        case kTracePlacementButtonID:
            return ShowPlacementMenu();
        case kTraceImageButtonID:
            if (gMenuHost)
                gMenuHost->LoadTracingImage();
            return kNoErr;
        case kTraceMoveButtonID:
            mDragMode = 1;
            // The click does not carry the placement mode, so -1 makes the method ask for it.
            return UpdateModeButtons(-1);
        case kTraceScaleButtonID:
            mDragMode = 2;
            return UpdateModeButtons(-1);
        default:
            return kNoErr;
        }
    }
    case kMsgPopupChoice:
        return DoMenuCommand(static_cast<CVL2PopupMenu*>(sender), int32_t(arg));
    case kMsgCursorQuery:
        // Answers only for the canvas view and only while the pane is visible. In every other case
        // the value already in the answer stays, so another receiver's cursor is not overwritten.
        if (int32_t* answer = MessageArgPointer<int32_t>(arg)) {
            CBackdrop* backdrop = PaneHost::Backdrop();
            CWidget* view = backdrop ? backdrop->FindWidgetByID(kCanvasViewID) : nullptr;
            if (mRootWidget && mRootWidget->IsVisible() && view && sender == view)
                if (const int32_t cursor = CanvasCursor())
                    *answer = cursor;
        }
        return kNoErr;
    default:
        return kNoErr;
    }
}

// Uses the same conditions as OnRootMessage, so the cursor announces the drag that a press would
// start. 0 means the pane has no cursor to offer; an mDragMode still at 0 counts as moving in both
// places.
int32_t CVL2TraceControls::CanvasCursor()
{
    int32_t mode = 0;
    if (QueryDocumentTarget(kMsgTracingPlacement, this, MessageArg(&mode)) != kNoErr || !IsAdjustable(mode))
        return 0;
    return mDragMode == 2 ? kScaleCursorID : kMoveCursorID;
}

error CVL2TraceControls::ShowPlacementMenu()
{
    CVL2Control* control = FindControl(kTracePlacementButtonID);
    CVL2PopupManager* popups = PaneHost::PopupManager();
    if (!control || !popups)
        return kNoErr;
    CWidget* widget = control->GetWidget();
    // The rectangle is in the parent's coordinates, so it is the parent that converts the corner
    // to the root's.
    fCPoint corner(widget->GetRect().right, widget->GetRect().bottom);
    if (CWidget* parent = widget->GetParent())
        parent->LocalToRoot(corner);
    int32_t mode = 0;
    QueryDocumentTarget(kMsgTracingPlacement, this, MessageArg(&mode));
    fCArray<int32_t> disabled, checked;
    // A mode outside the range checks no item.
    if (mode >= 0 && mode <= kTracingTiled)
        checked.Add(kCmdFirstPlacement + mode);
    // Scale and offset matter only in the adjustable modes, so the reset is greyed out in the
    // others.
    if (!IsAdjustable(mode))
        disabled.Add(kCmdResetPlacement);
    // The choice comes back as kMsgPopupChoice and ends up in DoMenuCommand, which tells the menus
    // apart by their list id.
    return popups->ShowPopup(this, kTracePlacementMenuID, kTracePlacementButtonID, corner, 2, &disabled,
                             &checked);
}

// Answers kErrHandled for a placement command that was carried out and kNoErr for one it does not
// know. A command of -1 stands for a menu closed without a choice.
error CVL2TraceControls::DoMenuCommand(CVL2PopupMenu* menu, int32_t command)
{
    if (!menu || command == -1)
        return kNoErr;
    if (menu->GetListID() == kTracePlacementMenuID) {
        if (command >= kCmdFirstPlacement && command < kCmdResetPlacement) {
            int32_t mode = command - kCmdFirstPlacement;
            if (error err = SendToDocumentTarget(kMsgTracingPlacement, this, MessageArg(&mode)))
                return err;
            return kErrHandled;
        }
        if (command == kCmdResetPlacement) {
            {
                // The inner block ends the lock after the scale was sent; the offset follows with
                // the lock released.
                CBlitLock lock(PaneHost::Backdrop());
                float value = kUnitScaleValue;
                if (error err = SendToDocumentTarget(kMsgTracingScale, this, MessageArg(&value)))
                    return err;
            }
            fCPoint origin(0, 0);
            if (error err = SendToDocumentTarget(kMsgTracingOffset, this, MessageArg(&origin)))
                return err;
            return kErrHandled;
        }
        return kNoErr;
    }
    if (menu->GetListID() != kTraceMenuID)
        return kNoErr;
    switch (command) {
    case kCmdLoadTracing:
        ChooseImageFile();
        return kErrHandled;
    case kTracingCmdClear:
    case kTracingCmdShow:
    case kTracingCmdPickColour:
        return DoTracingCommand(command, this);
    default:
        return kNoErr;
    }
}

// Returns kNoErr on every path: failures are shown to the user here, so callers need not report
// them again.
error CVL2TraceControls::ChooseImageFile()
{
    fCFTypeList list;
    MakePictureTypeList(list);
    fCFileDlg dialog;
    fCString chosen;
    if (error err = dialog.GetOpenFile(chosen, &list)) {
        ShowFileFailure(DialogFailure(err), kStrCannotChoose, u"The picture could not be chosen.");
        return kNoErr;
    }
    // An empty path without an error means that no file was chosen, so nothing is loaded or
    // reported.
    if (chosen.IsEmpty())
        return kNoErr;
    CBlitLock lock(PaneHost::Backdrop());
    if (error err = SendToDocumentTarget(kMsgLoadTracingImage, this, MessageArg(&chosen))) {
        // The menu host may explain the refusal itself; the general message appears only if it did
        // not.
        if (gMenuHost && gMenuHost->ShowTracingRefusal(err))
            return kNoErr;
        ShowFileFailure(PictureLoadFailure(err), kStrCannotLoad, u"The tracing picture could not be loaded.");
        return kNoErr;
    }
    // Sent after a successful load only, so a failed one leaves the shown state alone.
    SendToDocumentTarget(kMsgTracingShown, this, 1);
    UpdateRoot(mRootWidget);
    return kNoErr;
}

// Keeps control until the button is released or a step fails, running one tick per round and
// handing the step the pointer position read after it. If the button is already up at the start,
// no step runs and the result is kNoErr.
template <typename Step>
error CVL2TraceControls::RunDrag(Step step)
{
    CBackdrop* backdrop = PaneHost::Backdrop();
    const bool pushed = backdrop && mRootWidget && backdrop->PushModal(mRootWidget) == kNoErr;
    CViewInputState& input = PaneHost::Input();
    error result = kNoErr;
    while (input.IsButtonDown()) {
        input.RunOneTick();
        if ((result = step(input.GetMousePosition())) != kNoErr)
            break;
    }
    // The ticks can change the modal stack, so the root is popped only if this method pushed it
    // and it is still on top.
    if (pushed && backdrop->GetTopModal() == mRootWidget)
        backdrop->PopModal();
    return result;
}

// Measures the movement in canvas coordinates, the unit of the stored offset, so the picture
// follows the pointer at any zoom of the view.
error CVL2TraceControls::MoveDrag()
{
    fCPoint start(0, 0);
    if (error err = QueryDocumentTarget(kMsgTracingOffset, this, MessageArg(&start)))
        return err;
    // The pointer in the root's coordinates, then in the canvas's.
    const auto canvasPoint = [this](fCPoint at) {
        if (CBackdrop* backdrop = PaneHost::Backdrop())
            backdrop->ScreenToLocal(at);
        fCRPoint point(float(at.x), float(at.y));
        QueryDocumentTarget(kMsgViewToCanvas, this, MessageArg(&point));
        return point;
    };
    const fCRPoint s = canvasPoint(PaneHost::Input().GetMousePosition());
    fCRPoint last = s;
    return RunDrag([&](const fCPoint& pointer) -> error {
        const fCRPoint c = canvasPoint(pointer);
        // A tick without movement sends nothing, which spares the document and the preview a
        // redraw.
        if (c.x == last.x && c.y == last.y)
            return kNoErr;
        // Both points are rounded before subtracting: from 10.4 to 13.6 counts as 14 - 10 = 4, and
        // a start offset of 5 becomes 9. As the sum is taken from the start each time, rounding
        // errors do not pile up.
        fCPoint offset(start.x + RoundHalfAway(c.x) - RoundHalfAway(s.x),
                       start.y + RoundHalfAway(c.y) - RoundHalfAway(s.y));
        last = c;
        return SendToDocumentTarget(kMsgTracingOffset, this, MessageArg(&offset));
    });
}

// Turns the horizontal distance from the press into a new scale value; vertical movement has no
// influence on the value.
error CVL2TraceControls::ScaleDrag()
{
    float start = kUnitScaleValue;
    if (error err = QueryDocumentTarget(kMsgTracingScale, this, MessageArg(&start)))
        return err;
    const fCPoint press = PaneHost::Input().GetMousePosition();
    fCPoint last = press;
    return RunDrag([&](const fCPoint& pointer) -> error {
        if (pointer.x == last.x && pointer.y == last.y)
            return kNoErr;
        last = pointer;
        float value = ScaleDragValue(start, pointer.x - press.x);
        return SendToDocumentTarget(kMsgTracingScale, this, MessageArg(&value));
    });
}

// Return and Escape both just hide the pane, because changes reach the document as they are made
// and there is nothing left to confirm or take back. Other keys leave out untouched.
error CVL2TraceControls::OnRootKeyDown(void* user, CWidget* widget, CWidget*& out, int32_t key)
{
    auto* pane = static_cast<CVL2TraceControls*>(user);
    if (!pane || (key != kKeyReturn && key != kKeyEscape))
        return kNoErr;
    out = widget;
    return pane->Hide(1, 1, 0);
}

// Starts a drag for a press outside the pane and answers 1 once it has ended, whatever its result.
// 0 leaves the press to others, as in modes that cannot be adjusted. The whole drag runs inside
// this call.
int32_t CVL2TraceControls::OnRootMessage(void* user, CWidget*, MessageID id, void*, int64_t)
{
    auto* pane = static_cast<CVL2TraceControls*>(user);
    if (!pane || id != kMsgModalLButtonOutside)
        return 0;
    int32_t mode = 0;
    if (pane->QueryDocumentTarget(kMsgTracingPlacement, pane, MessageArg(&mode)) != kNoErr ||
        !IsAdjustable(mode))
        return 0;
    if (pane->mDragMode == 2)
        pane->ScaleDrag();
    else
        pane->MoveDrag();
    return 1;
}

// Lets a click on the empty preview choose a file. Once there is an image, or if the query fails,
// the press does nothing.
error CVL2TraceControls::OnPreviewDown(void* user, CWidget* widget, CWidget*& out, fCPoint&)
{
    out = widget;
    auto* pane = static_cast<CVL2TraceControls*>(user);
    if (!pane || !widget)
        return kNoErr;
    CImage* image = nullptr;
    if (pane->QueryDocumentTarget(kMsgTracingImage, pane, MessageArg(&image)) != kNoErr || image)
        return kNoErr;
    CViewInputState& input = PaneHost::Input();
    // Waits for the release, so the choice can still be called off by moving away from the preview
    // before letting go.
    while (input.IsButtonDown())
        input.RunOneTick();
    fCPoint at = input.GetMousePosition();
    if (CWidget* parent = widget->GetParent())
        parent->ScreenToLocal(at);
    if (widget->GetRect().Contains(at))
        return pane->ChooseImageFile();
    return kNoErr;
}

error CVL2TraceControls::OnCloseDown(void* user, CWidget* widget, CWidget*& out, fCPoint&)
{
    out = widget;
    auto* pane = static_cast<CVL2TraceControls*>(user);
    if (!pane || !widget)
        return kNoErr;
    PaneHost::TrackPress(widget);
    // Read after TrackPress has returned, so it is this later position that decides whether the
    // press counts as a click.
    fCPoint at = PaneHost::Input().GetMousePosition();
    if (CWidget* parent = widget->GetParent())
        parent->ScreenToLocal(at);
    if (!widget->GetRect().Contains(at))
        return kNoErr;
    pane->SendToInterfaceTarget(kMsgPlaySound, pane, kSoundClick);
    return pane->Hide(1, 1, kTraceCloseID);
}

// Runs on the close button's heartbeat and does two jobs while the pane is visible: it keeps the
// cursor up to date and fades the glow in or out with the pointer.
error CVL2TraceControls::CloseHeartbeat(void* user, CWidget* widget)
{
    auto* pane = static_cast<CVL2TraceControls*>(user);
    CWidget* root = pane ? pane->mRootWidget : nullptr;
    if (!root || !root->IsVisible())
        return kNoErr;
    if (CVL2CursorManager* cursors = PaneHost::CursorManager())
        cursors->UpdateCursor(PaneHost::WidgetUnderPointer(), nullptr, 1);
    CTimeStep* animator = GlowAnimator(widget);
    CWidgetEffectBase* glow = Glow(root->FindWidgetByID(kTraceBackgroundID));
    if (!animator || !glow)
        return kNoErr;
    if (PaneHost::WidgetUnderPointer() == widget) {
        // The fade is given a target only when that target changes. Doing it on each beat would
        // start the fade over again and again.
        if (animator->mTarget != kGlowOn) {
            animator->mPeriod = kGlowInPeriod;
            CVL2Control::Retarget(animator, kGlowOn);
        }
    } else if (animator->mTarget != 0.0f) {
        animator->mPeriod = kGlowOutPeriod;
        CVL2Control::Retarget(animator, 0.0f);
    }
    const int32_t opacity = CVL2Control::RoundHalfAway(CVL2Control::FadeValue(animator));
    // Set only if the rounded value differs, so a finished fade causes no more redrawing.
    if (glow->GetOpacity() != opacity)
        glow->SetOpacity(opacity, 1);
    return kNoErr;
}
