/*
 * Runs a colour picker that holds its colour twice, as the pixel mColour and as hue, lightness and
 * saturation; a change to one side is followed by a conversion to the other. Setup finds the
 * widgets, attaches callbacks and buttons, asks for the current colour and paints both images, so
 * the drawing and picking methods rely on it. The drags turn mouse positions into components and
 * send kMsgColour; swatches, markers and the dependent image are redrawn when that message reaches
 * HandleMessage. Painting, picking and marker placement each switch on mView and must assign the
 * components alike. The tracing notice and the slide state share control of which widgets are
 * visible.
 */
#include "panes/CColPick.h"

#include <algorithm>
#include <cmath>

#include "Fennik/Compositing/PixelCompositing.h"
#include "Fennik/Files/fCResourceServices.h"
#include "Fennik/Files/fCStringTable.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Text/CTextRenderer.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "Fennik/Widgets/CCoWidget.h"
#include "Fennik/Widgets/CImWidget.h"
#include "Fennik/Widgets/CMaskWidget.h"
#include "Fennik/Widgets/CTxWidget.h"
#include "Fennik/Widgets/CWidgetEffectShadow.h"
#include "painting/canvas/CanvasMessages.h"
#include "painting/view/CViewInputState.h"
#include "panes/CPaneHost.h"
#include "panes/CVL2Button.h"
#include "panes/CVL2PopupManager.h"
#include "panes/CVL2PopupMenu.h"
#include "panes/TracingCommands.h"
#include "stencils/StencilMessages.h"
#include "tools/ToolMessages.h"

namespace {

constexpr float kPi = 3.14159265f;
// The languages whose level caption is set smaller.
constexpr int32_t kLanguageFrench = int32_t(3000000039);
constexpr int32_t kLanguageSpanish = int32_t(3000000043);
constexpr const char16_t* kCaptionFont = u"VL2_Kabel";
constexpr int32_t kCaptionPixelHeight = 20;

int32_t Round(float value)
{
    return int32_t(value < 0.0f ? value - 0.5f : value + 0.5f);
}

// Maps 0-1 to 0-255 with rounding, so 0.5 becomes 127.5 and then 128. The clamp keeps a component
// slightly outside 0-1 from spilling into the neighbouring byte of the pixel.
uint32_t Byte(float component)
{
    return uint32_t(std::clamp(Round(component * 255.0f), 0, 255));
}

CPixel Rgb(float red, float green, float blue)
{
    return MakePixel(0xFF, Byte(red), Byte(green), Byte(blue));
}

// The argument order is hue, lightness, saturation, the same as HSLToRGB takes. The pixel starts
// as opaque black because the conversion leaves alpha alone.
CPixel Hsl(float hue, float lightness, float saturation)
{
    CPixel pixel(0xFF000000u);
    HSLToRGB(pixel, hue, lightness, saturation);
    return pixel;
}

} // namespace

CColPick::CColPick()
{
    mResourceID = kColPickResourceID;
    mHandleID = kColPickHandleID;
    mRootKind = FourCC("wdgt");
    mStatePosition0 = fCRPoint(-3.0f, -3.0f);
    mStatePosition1 = fCRPoint(-133.0f, -133.0f);
    mModal = 0;
    // Brings hue, lightness and saturation in line with the default colour, so the two forms agree
    // even before Setup asks for the real one.
    ComputeHSL();
}

// The options button is never put into mControls, so it is deleted separately and nothing is
// deleted twice.
CColPick::~CColPick()
{
    delete mOptionsButton;
    mOptionsButton = nullptr;
    for (int32_t i = 0; i < mControls.count; ++i)
        delete mControls[i];
    mControls.RemoveAll();
}

void CColPick::ComputeHSL()
{
    RGBToHSL(mColour, mHue, mLightness, mSaturation);
}

void CColPick::ComputeColour()
{
    HSLToRGB(mColour, mHue, mLightness, mSaturation);
}

// ---- set-up ------------------------------------------------------------------------------------

error CColPick::Setup()
{
    CWidget* root = mRootWidget;
    if (!root)
        return kErrResourceNotFound;
    // The layout anchors the root at the window's far edges; the slide state gives
    // the offsets.
    root->GetLayoutInfo().x = StatePosition(mSlideState).x;
    // StatePosition gives -3 or -133 for both axes, depending on the slide state. The values must
    // be in the layout before RecalcLayout turns them into a position.
    root->GetLayoutInfo().y = StatePosition(mSlideState).y;
    root->RecalcLayout(0);
    mStrip = dynamic_cast<CImWidget*>(root->FindWidgetByID(kColPickStripID));
    mShade = dynamic_cast<CImWidget*>(root->FindWidgetByID(kColPickShadeID));
    mSwatch = dynamic_cast<CCoWidget*>(root->FindWidgetByID(kColPickSwatchID));
    mSmallSwatch = dynamic_cast<CCoWidget*>(root->FindWidgetByID(kColPickSmallSwatchID));
    if (!mStrip || !mShade || !mSwatch || !mSmallSwatch)
        return kErrResourceNotFound;
    mSwatch->SetOpaqueThreshold(250);
    // The shade area's own image starts clear: the builds leave the pixels beyond the
    // disc as they are.
    if (CImage* image = mShade->Image()) {
        mShade->Decompress();
        CImNav clear(image);
        if (clear.IsLocked())
            clear.Fill(CPixel(0u));
    }
    // Both callbacks get this picker as their user pointer. The strip's callback is provisional:
    // it moves to the wider hit area below if that can be added.
    mStrip->SetLButtonDownProc(StripDrag, this);
    mShade->SetLButtonDownProc(ShadeDrag, this);
    mStripMarker = mStrip->FindWidgetByID(kColPickStripMarkerID);
    mShadeMarker = mShade->FindWidgetByID(kColPickShadeMarkerID);
    if (!mStripMarker || !mShadeMarker)
        return kErrResourceNotFound;

    // The strip takes presses across the whole column beside the shade area, so a
    // press that misses the narrow strip still drags it.
    CWidget* stripParent = mStrip->GetParent();
    CWidget* shadeParent = mShade->GetParent();
    if (stripParent && shadeParent) {
        if (auto* hitArea = new CWidget) {
            // The hit area is as wide as the gap to the right of the shade area, and its x puts it
            // flush with the right edge of the strip's parent. With a shade parent 160 wide and a
            // shade area ending at 120, it is 40 wide.
            const int32_t width = shadeParent->Width() - mShade->GetRect().right;
            hitArea->SetVisible(1, 0);
            hitArea->SetOpaqueThreshold(1);
            hitArea->SetEventMask(kWidgetEventLButton, 0);
            hitArea->SetSize(width, mStrip->Height(), 0);
            WidgetLayoutInfo& layout = hitArea->GetLayoutInfo();
            layout.x = float(stripParent->Width() - width);
            layout.y = float(mStrip->GetRect().top);
            layout.width = float(width);
            layout.height = float(mStrip->Height());
            // Only one widget keeps the drag callback. Once the hit area is in the tree the strip
            // gives its callback up; if adding fails the strip keeps it. A failed add may still
            // have left the child in the list, so IndexOfChild decides whether the parent or this
            // code deletes it.
            if (stripParent->AddChild(hitArea, 0) == kNoErr) {
                mStrip->SetLButtonDownProc(nullptr, nullptr);
                hitArea->SetLButtonDownProc(StripDrag, this);
            } else if (stripParent->IndexOfChild(hitArea) >= 0) {
                stripParent->DeleteChild(hitArea, 0);
            } else {
                delete hitArea;
            }
        }
    }

    // The level track, caption and knob are optional: a layout without them does not fail the
    // set-up, unlike the strip, shade area, swatches and markers.
    mLevelTrack = root->FindWidgetByID(kColPickLevelTrackID);
    if (mLevelTrack) {
        mLevelTrack->SetOpacity(50, 0);
        if (CWidget* caption = root->FindWidgetByID(kColPickLevelCaptionID))
            caption->SetOpacity(100, 0);
        if (CWidget* knob = root->FindWidgetByID(kColPickLevelKnobID))
            knob->SetOpacity(100, 0);
    }
    const int32_t language = PaneHost::LanguageResourceID();
    if (auto* caption = dynamic_cast<CTxWidget*>(root->FindWidgetByID(kColPickLevelCaptionID))) {
        if (language == kLanguageSpanish || language == kLanguageFrench) {
            caption->SetFontPointHeight(11.0f, 0, 0);
            caption->SetPosition(16, 4, 0);
        } else if (language == kLanguageJapanese) {
            caption->SetFontPointHeight(10.0f, 0, 0);
            caption->SetPosition(11, -5, 0);
        }
    }

    CWidget* options = root->FindWidgetByID(kColPickOptionsID);
    mOptionsButton = new CVL2Button;
    if (!mOptionsButton)
        return kErrObjectCreation;
    // On failure the button is deleted and the pointer cleared, so the destructor does not delete
    // it a second time.
    if (error err = mOptionsButton->Attach(options, this, nullptr, options ? options->GetID() : -1)) {
        delete mOptionsButton;
        mOptionsButton = nullptr;
        return err;
    }

    // The answer is written straight into mColour, so ComputeHSL has to follow before the images
    // are built: the strip of the starting view is painted from hue and saturation.
    QueryDocumentTarget(kMsgCurrentColour, this, MessageArg(&mColour));
    ComputeHSL();

    mNoticeDisc = root->FindWidgetByID(kColPickNoticeID);
    if (mNoticeDisc) {
        // Either mControls takes the button or it is deleted here. A failure costs only the click
        // on the notice, and the set-up goes on.
        if (auto* button = new CVL2Button) {
            if (button->Attach(mNoticeDisc, this, nullptr, mNoticeDisc->GetID()) != kNoErr ||
                mControls.Add(button) != kNoErr)
                delete button;
        }
        BuildCaption();
    }

    // From here on the order matters for the eye only at the end: the images and swatches come
    // first, and the markers are placed last over finished images. The first failure ends the
    // set-up.
    if (error err = BuildShadeImage())
        return err;
    if (error err = BuildStripImage())
        return err;
    if (error err = UpdateSwatches())
        return err;
    return PlaceMarkers();
}

// ---- the curved caption ------------------------------------------------------------------------

error CColPick::BendCaption(CImage* caption, CImage8* mask, int32_t outerRadius)
{
    if (!caption || !mask)
        return kErrBadParam;
    CImNav text(caption);
    CImNav8 out(mask);
    if (!text.IsLocked() || !out.IsLocked() || text.IsEmpty() || out.IsEmpty())
        return kErrOutOfMemory;
    const int32_t W = text.mWidth;
    const int32_t h = text.mHeight;
    const int32_t Mw = out.mWidth;
    const int32_t Mh = out.mHeight;
    const int32_t R = outerRadius;
    // The ring is two thirds of the text height thick, so the caption is squeezed radially. With h
    // = 42 and R = 100 the inner radius is 72.
    const int32_t Ri = R - (2 * h) / 3;
    // A text height of 1 makes 2 * h / 3 zero and the two radii equal; stopping here avoids the
    // division by R - Ri below.
    if (R <= Ri)
        return kErrBadParam;
    // A is half the angle the caption covers, and the formula reduces to 0.375 * W / R. With W =
    // 200 and R = 100, A is 0.75 radians, so the whole caption spans 1.5 radians, or 150 pixels
    // along the outer rim: three quarters of its flat width.
    const float A = (float(W) / (float(R) * 6.2831855f)) * 3.0f * 0.25f * kPi;
    for (int32_t y = 0; y < Mh; ++y) {
        uint8_t* row = out.Row(y);
        for (int32_t x = 0; x < Mw; ++x) {
            // Distances run left and up from the centre, so the angle is 0 toward the left and a
            // quarter turn straight up. The text therefore reads from the lower left to the upper
            // right.
            const int32_t dx = Mw - x + 9;
            const int32_t dy = Mh - y + 9;
            const int64_t d2 = int64_t(dx) * dx + int64_t(dy) * dy;
            // Clearing the pixel first lets each continue below leave it empty. Comparing squared
            // distances spares the square root and arc tangent for pixels off the ring.
            row[x] = 0;
            if (d2 > int64_t(R) * R || d2 < int64_t(Ri) * Ri)
                continue;
            const float d = std::sqrt(float(d2));
            const float th = std::atan2(float(dy), float(dx)) - kPi / 4.0f;
            if (th <= -A || th >= A)
                continue;
            // Undoes the bend: an angle of -A reads the text's left edge, 0 its middle and A its
            // right edge. The outer radius reads the top row and the inner radius the bottom,
            // which keeps the letters upright toward the rim.
            const float sx = float(W) * (th / (2.0f * A) + 0.5f);
            const float sy = float(h) - float(h) * (d - float(Ri)) / float(R - Ri);
            CPixel sample;
            // The sampler takes 16.16 fixed-point coordinates, so a source x of 12.5 is passed as
            // 819200.
            CImage::GetPixelBilinear(sample, text, Round(sx * 65536.0f), Round(sy * 65536.0f));
            // The mask holds coverage, not brightness, so the grey is inverted: black text gives
            // 255 and the white ground gives 0.
            const uint32_t grey = (sample.GetRed() + sample.GetGreen() + sample.GetBlue()) / 3;
            row[x] = uint8_t(255 - grey);
        }
    }
    return kNoErr;
}

error CColPick::BuildCaption()
{
    fCStringTable* table = gResources ? gResources->GetStringTable() : nullptr;
    if (!table || !mNoticeDisc)
        return kErrResourceNotFound;
    const fCString line0 = table->GetString(kColPickCaptionText, 0);
    const fCString line1 = table->GetString(kColPickCaptionText, 1);
    CTextRenderer renderer;
    renderer.mFontName = fCString(kCaptionFont);
    renderer.mFontPixelHeight = kCaptionPixelHeight;
    const int32_t w0 = renderer.GetTextExtent(line0);
    const int32_t w1 = renderer.GetTextExtent(line1);
    const int32_t W = std::max(w0, w1);
    const int32_t h = Round(2.0f * renderer.mLineHeight);
    // Leaving before the mask is created means that empty text adds no child to the disc.
    if (W <= 0 || h <= 0)
        return kErrResourceNotFound;

    const int32_t Mw = mNoticeDisc->Width();
    const int32_t Mh = mNoticeDisc->Height();
    auto* mask = new CMaskWidget;
    if (!mask)
        return kErrOutOfMemory;
    mask->SetOpacity(200, 0);
    mask->SetActive(0);
    mask->SetColour(CPixel(0xFF000000u), 0);
    mask->SetSize(Mw, Mh, 0);
    WidgetLayoutInfo& layout = mask->GetLayoutInfo();
    layout.width = float(Mw);
    layout.height = float(Mh);
    if (auto* shadow = new CWidgetEffectShadow) {
        shadow->SetRadius(3.0f, 0);
        shadow->SetOffset(fCPoint(1, 0), 0);
        shadow->SetOpacity(140, 0);
        mask->AttachEffect(shadow, 0, 0);
    }
    // If the add fails, the mask is deleted by whichever side holds it at that point. After a
    // successful add the tree owns it, so the later error returns must not delete it.
    if (error err = mNoticeDisc->AddChild(mask, 0)) {
        if (mNoticeDisc->IndexOfChild(mask) >= 0)
            mNoticeDisc->DeleteChild(mask, 0);
        else
            delete mask;
        return err;
    }
    mask->SetVisible(1, 0);

    CImage text;
    if (error err = text.Create(W, h))
        return err;
    {
        // The inner scope ends the navigator before the renderer draws into the same image. The
        // white ground matters because BendCaption reads white as empty.
        CImNav fill(&text);
        if (!fill.IsLocked())
            return kErrOutOfMemory;
        fill.Fill(CPixel(0xFFFFFFFFu));
    }
    renderer.mColour = CPixel(0xFF000000u);
    renderer.DrawAligned(line0, &text, fCRPoint(float(W - w0) / 2.0f, 0.0f), 0);
    renderer.DrawAligned(line1, &text, fCRPoint(float(W - w1) / 2.0f, float(h) / 2.0f), 0);

    // The radius follows the disc's width: a disc 120 wide gives 100, or the full 120 for
    // Japanese. A larger radius moves the text away from the bottom-right corner and narrows the
    // angle it covers.
    const int32_t R = PaneHost::LanguageResourceID() == kLanguageJapanese ? Mw : (5 * Mw) / 6;
    if (!mask->Image())
        return kErrOutOfMemory;
    if (error err = BendCaption(&text, mask->Image(), R))
        return err;
    // The shadow was attached while the mask held no caption, so the effects are refreshed now
    // that the pixels are written.
    mask->RefreshEffects(0);
    mask->Invalidate(0);
    return kNoErr;
}

// ---- the images ----------------------------------------------------------------------------------

CPixel CColPick::ShadeColour(int32_t view, float a, float r) const
{
    switch (view) {
    case 0:
        return Hsl(a, r, 1.0f);
    case 1:
        return Hsl(a, 0.5f, r);
    case 2:
        return Hsl(mHue, a, r);
    case 3:
        return Rgb(a, r, 0.0f);
    case 4:
        return Rgb(a, 0.0f, r);
    default:
        return Rgb(0.0f, r, a);
    }
}

// Views 0 and 1 mix the strip parameter with the current hue and one more component, so their
// strip must be repainted after a colour change. The strips of views 2 to 5 depend on t alone.
CPixel CColPick::StripColour(int32_t view, float t) const
{
    switch (view) {
    case 0:
        return Hsl(mHue, mLightness, t);
    case 1:
        return Hsl(mHue, t, mSaturation);
    case 2:
        return Hsl(t, 0.5f, 1.0f);
    case 3:
        return Rgb(0.0f, 0.0f, t);
    case 4:
        return Rgb(0.0f, t, 0.0f);
    default:
        return Rgb(t, 0.0f, 0.0f);
    }
}

error CColPick::BuildShadeImage()
{
    if (!mShade)
        return kErrBadParam;
    CImage* image = mShade->Image();
    if (!image || image->GetWidth() <= 0 || image->GetHeight() <= 0)
        return kErrOutOfMemory;
    CImage* shape = CImage::NewFromRes(kColPickTemplateID);
    if (!shape)
        return kErrResourceNotFound;
    // The loop reads the template and writes the image with the same x and y, so the sizes must
    // match or it would run past one of them.
    if (shape->GetWidth() != image->GetWidth() || shape->GetHeight() != image->GetHeight()) {
        delete shape;
        return kErrObjectCreation;
    }
    // Counts builds that pass the checks above, even if locking the pixels then fails.
    ++mShadeBuilds;
    mShade->Decompress();
    {
        CImNav nav(image);
        CImNav alpha(shape);
        if (!nav.IsLocked() || !alpha.IsLocked()) {
            delete shape;
            return kErrOutOfMemory;
        }
        const int32_t w = nav.mWidth;
        const int32_t h = nav.mHeight;
        const float span = float(w - kDeadCentre);
        for (int32_t y = 0; y < h; ++y) {
            CPixel* row = nav.Row(y);
            const CPixel* mask = alpha.Row(y);
            // The apex is the bottom-right pixel, so distances are taken leftward and upward from
            // it.
            const int32_t dy = h - 1 - y;
            for (int32_t x = 0; x < w; ++x) {
                const int32_t dx = w - 1 - x;
                const int32_t d2 = dx * dx + dy * dy;
                // Pixels beyond the radius are left untouched and keep the clear value Setup gave
                // them.
                if (d2 > w * w)
                    continue;
                const float d = std::sqrt(float(d2));
                // The radius stays 0 within the dead centre and grows linearly to 1 at distance w.
                // With w = 100 the span is 76, so a pixel 62 away gets 38 / 76 = 0.5.
                const float r = std::max(0.0f, (d - float(kDeadCentre)) / span);
                // Dividing by a quarter turn gives 0 along the bottom edge and 1 along the right
                // edge. At the apex both distances are 0 and atan2 returns 0.
                const float a = 2.0f * std::atan2(float(dy), float(dx)) / kPi;
                const CPixel colour = ShadeColour(mView, a, r);
                // Alpha comes from the template on each build, and only the colour bytes come from
                // the view, so the antialiased outline survives repeated repaints.
                row[x] = CPixel((uint32_t(mask[x]) & 0xFF000000u) | (uint32_t(colour) & 0x00FFFFFFu));
            }
        }
    }
    delete shape;
    mShade->RefreshEffects(0);
    mShade->Invalidate(0);
    return kNoErr;
}

error CColPick::BuildStripImage()
{
    if (!mStrip)
        return kErrBadParam;
    CImage* image = mStrip->Image();
    if (!image || image->GetWidth() <= 0 || image->GetHeight() <= 0)
        return kErrOutOfMemory;
    ++mStripBuilds;
    mStrip->Decompress();
    {
        CImNav nav(image);
        if (!nav.IsLocked())
            return kErrOutOfMemory;
        const int32_t H = nav.mHeight;
        for (int32_t y = 0; y < H; ++y) {
            // The top row has t = 1 and t falls downward, so larger values sit higher, as
            // PickStrip and PlaceMarkers also assume.
            const float t = 1.0f - float(y) / float(H);
            const uint32_t colour = uint32_t(StripColour(mView, t)) & 0x00FFFFFFu;
            CPixel* row = nav.Row(y);
            // The image's own alpha is kept, so the strip holds its shape while the whole row
            // takes one colour.
            for (int32_t x = 0; x < nav.mWidth; ++x)
                row[x] = CPixel((uint32_t(row[x]) & 0xFF000000u) | colour);
        }
    }
    mStrip->RefreshEffects(0);
    mStrip->Invalidate(0);
    return kNoErr;
}

// Does the reverse of PickStrip and PickShade: it splits the current colour into radius, angle and
// strip values for the view and turns them into positions. A change to a view's component
// assignment has to be made in all three.
error CColPick::PlaceMarkers()
{
    if (!mStrip || !mShade || !mShadeMarker || !mStripMarker)
        return kErrBadParam;
    const float red = float(mColour.GetRed()) / 255.0f;
    const float green = float(mColour.GetGreen()) / 255.0f;
    const float blue = float(mColour.GetBlue()) / 255.0f;
    float p = 0.0f, q = 0.0f, v = 0.0f; // radius, angle, strip
    switch (mView) {
    case 0:
        v = mSaturation, q = mHue, p = mLightness;
        break;
    case 1:
        v = mLightness, q = mHue, p = mSaturation;
        break;
    case 2:
        v = mHue, q = mLightness, p = mSaturation;
        break;
    case 3:
        v = blue, q = red, p = green;
        break;
    case 4:
        v = green, q = red, p = blue;
        break;
    default:
        v = red, q = blue, p = green;
        break;
    }
    const int32_t w = mShade->Width();
    // The width serves both axes, so the shade area is taken as square. With w = 100, p = 1 and q
    // = 0, R is 75 + 24 = 99 and the marker's centre lands at x = 0, y = 99, the bottom-left
    // corner. Half the marker's size is subtracted because positions refer to its top-left corner.
    const float R = p * float(w - 25) + float(kDeadCentre);
    const float angle = q * kPi / 2.0f;
    const float x = float(w - 1) - R * std::cos(angle) - float(mShadeMarker->Width()) / 2.0f;
    const float y = float(w - 1) - R * std::sin(angle) - float(mShadeMarker->Height()) / 2.0f;
    mShadeMarker->SetPosition(Round(x), Round(y), 0);
    // Centres the marker on the value, so it may stick out half its height at the ends. With v =
    // 0.25, a strip 200 high and a marker 10 high, y is 150 - 5 = 145.
    const float stripY = (1.0f - v) * float(mStrip->Height()) - float(mStripMarker->Height()) / 2.0f;
    mStripMarker->SetYPosition(Round(stripY), 0);
    mShade->Invalidate(0);
    mStrip->Invalidate(0);
    mShade->Update();
    return kNoErr;
}

error CColPick::UpdateSwatches()
{
    // The colour can arrive in a message with any alpha, so the swatches get an opaque copy and
    // mColour keeps its own.
    const CPixel opaque(uint32_t(mColour) | 0xFF000000u);
    if (mSwatch)
        mSwatch->SetColour(opaque, 1);
    if (mSmallSwatch)
        mSmallSwatch->SetColour(opaque, 1);
    return kNoErr;
}

error CColPick::SetMode(int32_t view)
{
    if (view < 0 || view > 5)
        return kErrBadParam;
    // The view is stored before the builds because they read it. It stays selected even if a build
    // fails, and the colour itself does not change, so no message is sent.
    mView = view;
    if (mShadeMarker)
        mShadeMarker->SetVisible(1, 0);
    if (error err = BuildShadeImage())
        return err;
    if (error err = BuildStripImage())
        return err;
    return PlaceMarkers();
}

// ---- picking ---------------------------------------------------------------------------------------

void CColPick::PickStrip(int32_t y, int32_t height)
{
    // A height of 1 or less would divide by zero below, so such a strip changes nothing.
    if (height < 2)
        return;
    // In the HSL views only the strip's component changes and the pixel is derived from all three.
    // The divisor height - 1 lets the bottom row reach exactly 0: in a strip 201 high, y = 50
    // gives 0.75.
    if (mView <= 2) {
        const float value = 1.0f - float(y) / float(height - 1);
        float& component = mView == 0 ? mSaturation : mView == 1 ? mLightness : mHue;
        component = value;
        ComputeColour();
        return;
    }
    // The same position in an RGB view gives 255 - 12750 / 200 = 192 in whole numbers. The shift
    // picks blue, green or red for views 3, 4 and 5, and the mask leaves the other bytes and alpha
    // alone.
    const uint32_t byte = uint32_t(255 - (y * 255) / (height - 1));
    const int32_t shift = mView == 3 ? 0 : mView == 4 ? 8 : 16;
    mColour = CPixel((uint32_t(mColour) & ~(0xFFu << shift)) | (byte << shift));
    ComputeHSL();
}

void CColPick::PickShade(int32_t x, int32_t y, int32_t width, int32_t height)
{
    // The point must lie inside the area, as ShadeDrag ensures by clamping; then both distances
    // are at least 0 and the angle value stays within 0-1. It is not clamped here, unlike the
    // radius.
    const int32_t dx = width - 1 - x;
    const int32_t dy = height - 1 - y;
    const float d = std::sqrt(float(dx * dx + dy * dy));
    const float a = 2.0f * std::atan2(float(dy), float(dx)) / kPi;
    // Dividing by width - 25 makes the farthest pixel on the bottom edge, width - 1 from the apex,
    // reach exactly 1, matching PlaceMarkers. For a 100 x 100 area with dx = 30 and dy = 40, d is
    // 50, r is 26 / 75 or about 0.35, and a is about 0.59; view 3 then sets red to 151 and green
    // to 88.
    const float r = std::clamp((d - float(kDeadCentre)) / float(width - 25), 0.0f, 1.0f);
    switch (mView) {
    case 0:
        mHue = a, mLightness = r;
        break;
    case 1:
        mHue = a, mSaturation = r;
        break;
    case 2:
        mLightness = a, mSaturation = r;
        break;
    default: {
        const uint32_t angleByte = uint32_t(Round(a * 255.0f));
        const uint32_t radiusByte = uint32_t(Round(r * 255.0f));
        uint32_t red = mColour.GetRed(), green = mColour.GetGreen(), blue = mColour.GetBlue();
        if (mView == 3)
            red = angleByte, green = radiusByte;
        else if (mView == 4)
            red = angleByte, blue = radiusByte;
        else
            blue = angleByte, green = radiusByte;
        mColour = MakePixel(mColour.GetAlpha(), red, green, blue);
        // The RGB views change the pixel directly, so hue, lightness and saturation are derived
        // here and the ComputeColour after the switch is skipped.
        ComputeHSL();
        return;
    }
    }
    ComputeColour();
}

error CColPick::SendColour()
{
    // Going through uint32_t keeps the 64-bit argument positive; a signed 32-bit step would spread
    // the top bit of an opaque alpha over the upper half.
    return SendToDocumentTarget(kMsgColour, this, int64_t(uint32_t(mColour)));
}

error CColPick::StripDrag(void* user, CWidget* widget, CWidget*& out, fCPoint&)
{
    auto* picker = static_cast<CColPick*>(user);
    // The press usually lands on the hit area, but the strip is reported as the pressed widget,
    // and positions below are measured in the strip's coordinates.
    out = picker && picker->mStrip ? picker->mStrip : widget;
    if (!picker || !picker->mStrip)
        return kNoErr;
    CViewInputState& input = PaneHost::Input();
    CImWidget* strip = picker->mStrip;
    // Clamped positions are never negative, so the first pass always differs from this and picks a
    // colour. Together with the do-while, even a click released at once takes effect.
    fCPoint previous(-1, -1);
    do {
        input.RunOneTick();
        fCPoint at = input.GetMousePosition();
        strip->ScreenToLocal(at);
        const int32_t H = strip->Height();
        // The inner max keeps the upper bound at 0 or more, since std::clamp is undefined when the
        // upper bound is below the lower. Clamping also lets a drag go on past the strip's ends.
        at.x = std::clamp(at.x, 0, std::max(strip->Width() - 1, 0));
        at.y = std::clamp(at.y, 0, std::max(H - 1, 0));
        if (at != previous) {
            previous = at;
            picker->PickStrip(at.y, H);
            input.RunOneTick();
        }
        // The colour is sent on each pass, even while the mouse rests, and an error ends the drag.
        // Redrawing is left to the message's return through HandleMessage.
        if (error err = picker->SendColour())
            return err;
    } while (input.IsButtonDown());
    return kNoErr;
}

error CColPick::ShadeDrag(void* user, CWidget* widget, CWidget*& out, fCPoint&)
{
    out = widget;
    auto* picker = static_cast<CColPick*>(user);
    if (!picker || !picker->mShade)
        return kNoErr;
    CViewInputState& input = PaneHost::Input();
    CImWidget* shade = picker->mShade;
    fCPoint previous(-1, -1);
    // Runs like the strip's loop: the tick inside it processes input while the button is held, and
    // each new position is clamped to the area before PickShade sees it.
    do {
        input.RunOneTick();
        fCPoint at = input.GetMousePosition();
        shade->ScreenToLocal(at);
        at.x = std::clamp(at.x, 0, std::max(shade->Width() - 1, 0));
        at.y = std::clamp(at.y, 0, std::max(shade->Height() - 1, 0));
        if (at != previous) {
            previous = at;
            picker->PickShade(at.x, at.y, shade->Width(), shade->Height());
        }
        if (error err = picker->SendColour())
            return err;
    } while (input.IsButtonDown());
    return kNoErr;
}

// ---- level, notice and menu ----------------------------------------------------------------------

error CColPick::SetLevel(float value, int32_t update)
{
    if (value < 0.0f) {
        float asked = 0.0f;
        if (QueryDocumentTarget(kMsgColourValue, this, MessageArg(&asked)) != kNoErr)
            return kNoErr;
        value = asked;
    }
    CWidget* knob = mRootWidget ? mRootWidget->FindWidgetByID(kColPickLevelKnobID) : nullptr;
    if (!knob || !knob->GetParent())
        return kNoErr;
    // The knob's left edge moves over the parent's width less its own, so it stays inside at value
    // 1. In a parent 120 wide, a knob 20 wide stands at x = 25 for 0.25.
    const float travel = float(knob->GetParent()->Width() - knob->Width());
    return knob->SetXPosition(Round(travel * value), update);
}

bool CColPick::HasTracingImage()
{
    // The pointer starts null and the query's error is ignored, so a query that writes nothing
    // counts as no tracing image.
    CImage* tracing = nullptr;
    QueryDocumentTarget(kMsgTracingImage, this, MessageArg(&tracing));
    return tracing != nullptr;
}

error CColPick::ShowTracingNotice(int32_t on, int32_t update)
{
    // A request to show the notice is turned into a request to hide it when there is no image, so
    // the colour controls come back instead of staying hidden.
    if (!HasTracingImage())
        on = 0;
    CWidget* companion = mRootWidget ? mRootWidget->FindWidgetByID(kColPickNoticeCompanionID) : nullptr;
    if (!mNoticeDisc || !companion || !mShade)
        return kNoErr;
    if (on) {
        mShade->SetVisible(0, 0);
        if (mStrip)
            mStrip->SetVisible(0, 0);
        if (mSmallSwatch)
            mSmallSwatch->SetVisible(0, 0);
        mNoticeDisc->SetVisible(1, 0);
        companion->SetVisible(1, 0);
    } else {
        // The controls return according to the slide state: the shade area in state 0, the small
        // swatch in state 1. Showing both regardless would undo what OnSlide and OnSlideDone
        // arranged.
        mShade->SetVisible(mSlideState == 0, 0);
        if (mStrip)
            mStrip->SetVisible(1, 0);
        if (mSmallSwatch)
            mSmallSwatch->SetVisible(mSlideState == 1, 0);
        mNoticeDisc->SetVisible(0, 0);
        companion->SetVisible(0, 0);
    }
    // The visibility calls above pass 0 for their update argument, and one update of the root then
    // shows the whole swap together.
    if (update && mRootWidget)
        mRootWidget->Update();
    return kNoErr;
}

error CColPick::ShowOptionsMenu()
{
    fCArray<int32_t> disabled;
    fCArray<int32_t> checked;
    if (!HasTracingImage())
        disabled.Add(kColPickTracingItem);
    int32_t flag = 0;
    QueryDocumentTarget(kMsgTracingPickColour, this, MessageArg(&flag));
    if (flag)
        checked.Add(kColPickTracingItem);
    // The view items are consecutive, so the current view's tick is found by adding its number:
    // view 2 ticks the third view item.
    checked.Add(kColPickViewItem + mView);
    CVL2PopupManager* popups = PaneHost::PopupManager();
    CWidget* options = mRootWidget ? mRootWidget->FindWidgetByID(kColPickOptionsID) : nullptr;
    if (!popups || !options)
        return kNoErr;
    // The button's rectangle is in its parent's coordinates, so its top-right corner is converted
    // to root coordinates through the parent before the menu is placed there.
    fCPoint corner(options->GetRect().right, options->GetRect().top);
    if (CWidget* parent = options->GetParent())
        parent->LocalToRoot(corner);
    return popups->ShowPopup(this, kColPickMenuID, 0, corner, 3, &disabled, &checked);
}

error CColPick::OnMenuChoice(CVL2PopupMenu* menu, int32_t item)
{
    // Only a choice from the options menu's own list counts.
    if (!menu || item == -1 || menu->GetListID() != kColPickMenuID)
        return kNoErr;
    // The item ids exceed the signed 32-bit range and are negative here, 3000000087 becoming
    // -1294967209. They stay consecutive, so the range test and the subtraction still give 0 to 5.
    if (item >= kColPickViewItem && item <= kColPickViewItem + 5) {
        SetMode(item - kColPickViewItem);
        return kNoErr;
    }
    if (item == kColPickTracingItem)
        return ToggleTracingPickColour(this);
    // kColPickRootItem belongs to the main window root, which does nothing with it.
    return kNoErr;
}

// ---- messages and slides ----------------------------------------------------------------------------

error CColPick::HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform)
{
    switch (id) {
    case kMsgColour: {
        if (!perform)
            return kNoErr;
        const CPixel colour{uint32_t(uint64_t(arg))};
        // A colour this picker sent itself is not converted back. Dragging saturation to 0 makes a
        // grey pixel that no longer carries a hue; converting it would lose the hue the user had
        // chosen, while skipping it keeps all three components.
        if (sender != this && colour != mColour) {
            mColour = colour;
            ComputeHSL();
        }
        error err = kNoErr;
        // Repaints only the image that reads the current components; views 3 to 5 need neither.
        if (mView <= 1)
            err = BuildStripImage();
        else if (mView == 2)
            err = BuildShadeImage();
        // Swatches and markers are updated even when the image build failed, and then the first
        // error of the three is returned.
        const error swatches = UpdateSwatches();
        const error markers = PlaceMarkers();
        return err ? err : swatches ? swatches : markers;
    }
    case kMsgTracingPickColour:
        if (const int32_t* flag = MessageArgPointer<const int32_t>(arg))
            ShowTracingNotice(*flag, 1);
        return kNoErr;
    case kMsgLoadTracingImage:
    case kMsgSetTracingImage: {
        // An image can arrive while the pick mode is already on, so the mode is asked for again
        // instead of being assumed. The flag stays 0 if the query writes nothing.
        int32_t flag = 0;
        QueryDocumentTarget(kMsgTracingPickColour, this, MessageArg(&flag));
        ShowTracingNotice(flag, 1);
        return kNoErr;
    }
    case kMsgClearTracingImage:
        ShowTracingNotice(0, 1);
        return kNoErr;
    case kMsgControlPressed:
        if (mOptionsButton && sender == mOptionsButton) {
            ShowOptionsMenu();
            return 2;
        }
        return kNoErr;
    case kMsgControlClicked:
        // The sender is an untyped pointer, so whoever sends this message must pass a CVL2Control
        // pointer for the cast to hold. The click only sends the request to end the mode; the
        // notice is not hidden here but when a tracing message leads to ShowTracingNotice.
        if (sender && static_cast<CVL2Control*>(sender)->GetID() == kColPickNoticeID) {
            int64_t off = 0;
            SendToDocumentTarget(kMsgTracingPickColour, this, MessageArg(&off));
        }
        return kNoErr;
    case kMsgPopupChoice:
        if (!sender)
            return kNoErr;
        if (error err = OnMenuChoice(static_cast<CVL2PopupMenu*>(sender), int32_t(arg)))
            return err;
        return 2;
    case kMsgColourSample:
        // The backdrop is named as the sender on purpose: with this picker as the sender, the
        // kMsgColour case would take the sample for its own colour and keep the old mColour.
        SendToDocumentTarget(kMsgColour, PaneHost::Backdrop(), arg);
        return kNoErr;
    case kMsgColourValue:
        if (const float* value = MessageArgPointer<const float>(arg))
            SetLevel(*value, 1);
        return kNoErr;
    default:
        return kNoErr;
    }
}

error CColPick::OnSlide(int32_t state)
{
    const bool notice = mNoticeDisc && mNoticeDisc->IsVisible();
    // Only state 0 acts here; the swap for state 1 waits for OnSlideDone, so the shade area is not
    // replaced by the small swatch until that slide has finished. While the notice is up nothing
    // changes, because ShowTracingNotice restores the right widget from mSlideState later.
    if (state == 0 && !notice) {
        if (mSmallSwatch)
            mSmallSwatch->SetVisible(0, 0);
        if (mShade)
            mShade->SetVisible(1, 0);
    }
    return kNoErr;
}

error CColPick::OnSlideDone()
{
    const bool notice = mNoticeDisc && mNoticeDisc->IsVisible();
    // Reads the stored slide state, as no state is passed in. A finished slide back to state 0
    // needs nothing more, since OnSlide has already swapped the widgets.
    if (mSlideState == 1 && !notice) {
        if (mSmallSwatch)
            mSmallSwatch->SetVisible(1, 0);
        if (mShade)
            mShade->SetVisible(0, 0);
    }
    return kNoErr;
}
