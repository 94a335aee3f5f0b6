// The main window's hidden footprint walk: after Command-K and two seconds, prints
// in the paint colour walk from edge to edge, one every 300 ms and 50 pixels, left
// and right foot in turn, drawn into the backing image and shown at once.
#include <cmath>
#include <numbers>

#include "Fennik/App/CWindowBase.h"
#include "Fennik/Compositing/CLayerMix.h"
#include "Fennik/Compositing/PixelCompositing.h"
#include "Fennik/Core/fMaths.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Images/CRotaterer.h"
#include "shell/CQLRBackdrop.h"
#include "shell/ShellMessages.h"

namespace {

constexpr int32_t kFootprintImageID = 54301;
constexpr int32_t kFirstPictureID = 54302;
constexpr uint32_t kWaitMs = 2000;
constexpr uint32_t kStepMs = 300;
constexpr float kStride = 50.0f;
constexpr float kSideStep = 20.0f;

float Fraction(uint32_t r)
{
    return float(r) / 65535.0f;
}

int64_t RoundHalfAway64(double value)
{
    return int64_t(value < 0.0 ? value - 0.5 : value + 0.5);
}

} // namespace

void CQLRBackdrop::StartFootprints()
{
    if (mFootprintState != 0)
        return;
    mFootprintState = 1;
    mFootprintDelay.Reset();
}

void CQLRBackdrop::StopFootprints()
{
    if (mFootprintState <= 0)
        return;
    mFootprintDelay.Reset();
    Invalidate(1);
    mFootprintState = 0;
}

error CQLRBackdrop::DrawFootprints()
{
    if (mFootprintState == 0)
        return kNoErr;
    const float W = float(Width());
    const float H = float(Height());
    if (mFootprintState == 1) {
        if (mFootprintDelay.GetElapsed() < kWaitMs)
            return kNoErr;
        mFootprintState = 2;
        mFootprintStep.Reset();
        mWalkProgress = 2.0f;
        const float u = Fraction(mFootprintRandom.Step());
        mWalkStart = mWalkEnd = fCRPoint(0.0f, u * H);
        mFootprintPicture = kFirstPictureID + int32_t((mFootprintRandom.Step() * 5u) >> 16);
    }
    if (mFootprintStep.GetElapsed() <= kStepMs)
        return kNoErr;
    mFootprintStep.Reset();

    if (mWalkProgress >= 1.0f) {
        mWalkStart = mWalkEnd;
        mWalkProgress = 0.0f;
        const uint32_t r = mFootprintRandom.Step();
        const float u = Fraction(mFootprintRandom.Step());
        switch (r & 3u) {
        case 0:
            mWalkEnd = fCRPoint(0.0f, u * H);
            break;
        case 1:
            mWalkEnd = fCRPoint(W, u * H);
            break;
        case 2:
            mWalkEnd = fCRPoint(u * W, 0.0f);
            break;
        default:
            mWalkEnd = fCRPoint(u * W, H);
            break;
        }
        // Never along the edge the walk stands on.
        if (mWalkEnd.x == W && mWalkStart.x == W)
            mWalkEnd.x = 0.0f;
        else if (mWalkEnd.x == 0.0f && mWalkStart.x == 0.0f)
            mWalkEnd.x = W;
        else if (mWalkEnd.y == H && mWalkStart.y == H)
            mWalkEnd.y = 0.0f;
        else if (mWalkEnd.y == 0.0f && mWalkStart.y == 0.0f)
            mWalkEnd.y = H;
    }

    const float dx = mWalkEnd.x - mWalkStart.x;
    const float dy = mWalkEnd.y - mWalkStart.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    // A window too small for a step has no walk: a new segment is tried next time.
    if (!(length >= 1.0f)) {
        mWalkProgress = 2.0f;
        return kNoErr;
    }
    const float f = 1.0f / (length / kStride);
    if (mWalkProgress == 0.0f)
        mWalkProgress = f * 0.5f * Fraction(mFootprintRandom.Step());

    fCRPoint foot(mWalkStart.x + dx * mWalkProgress, mWalkStart.y + dy * mWalkProgress);
    const int64_t print = RoundHalfAway64(double(length / kStride * mWalkProgress));
    const fCRPoint side(dy / length * kSideStep, -(dx / length) * kSideStep);
    if (print % 2 == 0) {
        foot.x += side.x;
        foot.y += side.y;
    } else {
        foot.x -= side.x;
        foot.y -= side.y;
    }

    CImage* footprint = CImage::CreateFromRes(kFootprintImageID);
    CImage* picture = CImage::CreateFromRes(mFootprintPicture);
    if (!footprint || !picture) {
        mFootprintState = 0;
        Invalidate(1);
        return kNoErr;
    }

    CPixel colour = GetBackgroundColour();
    QueryDocumentTarget(kMsgCurrentColour, this, MessageArg(&colour));

    // The picture, fitted into the window and centred, patterns the colour.
    const int64_t pw = picture->GetWidth();
    const int64_t ph = picture->GetHeight();
    if (pw > 0 && ph > 0 && W >= 1.0f && H >= 1.0f) {
        const int64_t w = int64_t(W);
        const int64_t h = int64_t(H);
        const int64_t s16 = std::max(pw * 65536 / w, ph * 65536 / h);
        const int64_t ox = pw * 65536 - s16 * w;
        const int64_t oy = ph * 65536 - s16 * h;
        const int64_t x = RoundHalfAway64(double(s16) * foot.x) + ox / 2;
        const int64_t y = RoundHalfAway64(double(s16) * foot.y) + oy / 2;
        // Only samples inside the picture: the rest would be transparent anyway.
        if (x >= 0 && y >= 0 && (y >> 16) < ph && (x >> 16) < pw) {
            CImNav nav(picture);
            if (nav.IsLocked()) {
                CPixel sample;
                CImage::GetPixelBilinear(sample, nav, int32_t(x), int32_t(y));
                MixPixelBySourceAlpha(colour, colour, sample);
            }
        }
    }

    // The print's shape in the colour: a copy, since the pool keeps the original.
    CImage tinted;
    if (tinted.Create(footprint->GetWidth(), footprint->GetHeight()) != kNoErr)
        return kNoErr;
    {
        CImNav from(footprint);
        CImNav to(&tinted);
        if (!from.IsLocked() || !to.IsLocked())
            return kNoErr;
        const uint32_t rgb = uint32_t(colour) & 0x00FFFFFFu;
        for (int32_t row = 0; row < tinted.GetHeight(); ++row) {
            const CPixel* in = from.Row(row);
            CPixel* out = to.Row(row);
            for (int32_t i = 0; i < tinted.GetWidth(); ++i)
                out[i] = CPixel((uint32_t(in[i]) & 0xFF000000u) | rgb);
        }
    }

    CImage* backing = GetBackingImage();
    if (backing && backing->GetWidth() > 0 && backing->GetHeight() > 0) {
        const float angle = -std::numbers::pi_v<float> / 2.0f - std::atan2(dy, dx);
        fCRect changed(0, 0, 0, 0);
        if (RotateImageCopy(backing, &tinted, angle, 1.0f, foot.x / float(backing->GetWidth()),
                            foot.y / float(backing->GetHeight()), changed, CLayerMix::Over) == kNoErr &&
            !changed.IsEmpty()) {
            mLastFootprintRect = changed;
            // Straight to the window: the dirty region is left alone, so the next
            // redraw of the place takes the print away.
            if (CWindowBase* window = GetRootWindow(); window && IsBlitEnabled() && !GetBlitSuspend())
                window->BlitToWindow(changed);
        }
    }
    mWalkProgress += f;
    return kNoErr;
}
