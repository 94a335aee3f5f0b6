// The window background: a colour, or an image tiled or stretched from the backdrop's
// origin, with a vertical, angled or radial gradient laid over it.
#include <algorithm>
#include <cmath>

#include "Fennik/Compositing/CGradient.h"
#include "Fennik/Compositing/PixelCompositing.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Widgets/CBackdrop.h"

namespace {

// The two-lane mix of the stretched image, alpha included.
inline uint32_t MixBilinear(uint32_t a, uint32_t b, uint32_t f)
{
    const uint32_t rb = ((a & 0x00FF00FF) + ((f * ((b & 0x00FF00FF) - (a & 0x00FF00FF))) >> 8)) & 0x00FF00FF;
    const uint32_t ag =
        ((a & 0xFF00FF00) + f * (((b & 0xFF00FF00) >> 8) - ((a & 0xFF00FF00) >> 8))) & 0xFF00FF00;
    return rb | ag;
}

// Lays a gradient colour over a base pixel; the weight folds the gradient's own alpha
// and the opacity together, and the base keeps its alpha unless the weight is full.
inline void LayGradient(CPixel& p, uint32_t g, uint32_t opacityPlusOne)
{
    const uint32_t a = ((g >> 8) * opacityPlusOne) >> 24;
    if (a == 255)
        p = CPixel((g & 0x00FFFFFF) | 0xFF000000u);
    else if (a != 0)
        LerpPixelColour(p, a, CPixel(g));
}

inline int32_t PositiveMod(int64_t v, int32_t m)
{
    const int64_t r = v % m;
    return int32_t(r < 0 ? r + m : r);
}

// The gradient's per-call set-up: where the table index of a pixel comes from.
struct GradientPlan
{
    enum Kind
    {
        kVertical,
        kAngled,
        kRadial
    } kind = kVertical;
    int32_t stepX = 0, stepY = 0, start = 0; // angled: 16.16 index sums
    float k = 0.0f;                          // radial: index per pixel of distance
    int32_t ox = 0, oy = 0;                  // radial centre
};

GradientPlan PlanGradient(int32_t w, int32_t h, float angle, int32_t radial, fCRPoint centre)
{
    GradientPlan plan;
    if (radial) {
        plan.kind = GradientPlan::kRadial;
        const float cx = centre.x <= 0.5f ? 1.0f - centre.x : centre.x;
        const float cy = centre.y <= 0.5f ? 1.0f - centre.y : centre.y;
        const double dx = double(cx) * w, dy = double(cy) * h;
        const double reach = std::sqrt(dx * dx + dy * dy);
        // The farthest corner maps to the last entry.
        plan.k = reach > 0.0 ? float(4095.0 / reach) : 0.0f;
        plan.ox = RoundHalfAway(centre.x * float(w));
        plan.oy = RoundHalfAway(centre.y * float(h));
    } else if (angle != 0.0f) {
        plan.kind = GradientPlan::kAngled;
        const float theta = angle * 6.2831855f;
        const float s = std::sin(theta), c = std::cos(theta);
        const float length = std::fabs(c * float(h)) + std::fabs(s * float(w));
        if (length > 0.0f) {
            plan.stepX = RoundHalfAway(-s / length * 65535.0f * 4095.0f);
            plan.stepY = RoundHalfAway(c / length * 65535.0f * 4095.0f);
        }
        // The middle value sits at the centre (134180865 = 4095 * 32767).
        plan.start = -((plan.stepY * h) / 2) - ((plan.stepX * w) / 2) + 134180865;
    }
    return plan;
}

inline int32_t ClampIndex(int64_t index)
{
    return int32_t(std::clamp<int64_t>(index, 0, CGradient::kLastEntry));
}

} // namespace

error CBackdrop::Render(const fCRect& rect, CImage* image, int32_t)
{
    const CPixel bg(uint32_t(mBackgroundColour) | 0xFF000000u);
    CGradient* gradient = mGradientOpacity != 0 ? mGradient : nullptr;
    if (gradient && gradient->mDirty)
        gradient->BuildTable();
    CImNav nav(image, rect);
    if (!nav.IsLocked())
        return kErrOutOfMemory;

    CImage* picture = mBackgroundImage && mBackgroundImage->IsAllocated() ? mBackgroundImage : nullptr;
    CImNav source(picture, nullptr);
    if (picture && !source.IsLocked())
        return kErrOutOfMemory;

    const int32_t w = Width(), h = Height();
    // Backdrop coordinates of the navigator's first pixel.
    const int32_t x0 = nav.mClip.left - image->GetOrigin().x;
    const int32_t y0 = nav.mClip.top - image->GetOrigin().y;
    const GradientPlan plan =
        gradient ? PlanGradient(w, h, mGradientAngle, mRadial, mRadialCentre) : GradientPlan();
    const uint32_t opacityPlusOne = uint32_t(mGradientOpacity) + 1;

    const int32_t iw = source.mWidth, ih = source.mHeight;
    // Stretching: 16.16 steps over the backdrop; the column and row after the sampled
    // one are read, the last ones repeated at the edge.
    const int64_t stepU = picture && w > 0 ? ((int64_t(iw) << 16) - 0x10000) / w : 0;
    const int64_t stepV = picture && h > 0 ? ((int64_t(ih) << 16) - 0x10000) / h : 0;

    for (int32_t y = 0; y < nav.mHeight; ++y) {
        const int32_t Y = y0 + y;
        CPixel* row = nav.Row(y);
        if (!picture) {
            std::fill_n(row, nav.mWidth, bg);
        } else if (!mStretch) {
            const CPixel* src = source.Row(PositiveMod(Y, ih));
            int32_t col = PositiveMod(x0, iw);
            for (int32_t x = 0; x < nav.mWidth; ++x) {
                row[x] = src[col];
                if (++col == iw)
                    col = 0;
            }
        } else {
            const int64_t v = stepV * Y;
            const int32_t r0 = std::clamp<int32_t>(int32_t(v >> 16), 0, ih - 1);
            const int32_t r1 = std::min(r0 + 1, ih - 1);
            const uint32_t fy = uint32_t(v >> 8) & 0xFF;
            const CPixel* top = source.Row(r0);
            const CPixel* bottom = source.Row(r1);
            int64_t u = stepU * x0;
            for (int32_t x = 0; x < nav.mWidth; ++x, u += stepU) {
                const int32_t c0 = std::clamp<int32_t>(int32_t(u >> 16), 0, iw - 1);
                const int32_t c1 = std::min(c0 + 1, iw - 1);
                const uint32_t fx = uint32_t(u >> 8) & 0xFF;
                const uint32_t upper = MixBilinear(top[c0], top[c1], fx);
                const uint32_t lower = MixBilinear(bottom[c0], bottom[c1], fx);
                row[x] = CPixel(MixBilinear(upper, lower, fy));
            }
        }
        if (!gradient)
            continue;
        switch (plan.kind) {
        case GradientPlan::kVertical: {
            const uint32_t g = gradient->GetColour(Y, h);
            for (int32_t x = 0; x < nav.mWidth; ++x)
                LayGradient(row[x], g, opacityPlusOne);
            break;
        }
        case GradientPlan::kAngled: {
            // 32-bit sums as the plan makes them; the index is clamped to the table.
            int32_t sum = int32_t(uint32_t(plan.start) + uint32_t(plan.stepY) * uint32_t(Y) +
                                  uint32_t(plan.stepX) * uint32_t(x0));
            for (int32_t x = 0; x < nav.mWidth; ++x) {
                LayGradient(row[x], gradient->mTable[ClampIndex(sum >> 16)], opacityPlusOne);
                sum = int32_t(uint32_t(sum) + uint32_t(plan.stepX));
            }
            break;
        }
        case GradientPlan::kRadial: {
            // Squares in double: a centre far outside the window (from layout data)
            // would overflow 64-bit integers; below 2^53 the sums are exact as before.
            const double dy = double(int64_t(Y) - plan.oy);
            for (int32_t x = 0; x < nav.mWidth; ++x) {
                const double dx = double(int64_t(x0 + x) - plan.ox);
                const double d = std::sqrt(double(float(dx * dx + dy * dy)));
                const double index = d * double(plan.k);
                LayGradient(row[x], gradient->mTable[ClampIndex(RoundHalfAwayDouble(index))], opacityPlusOne);
            }
            break;
        }
        }
    }
    return kNoErr;
}

void CBackdrop::SetBackgroundColour(const CPixel& colour, int32_t update)
{
    mBackgroundColour = colour;
    InvalidateContent(update);
}

void CBackdrop::SetBackgroundImage(CImage* image, int32_t stretch)
{
    if (mBackgroundImage != image && mBackgroundImage && !mBackgroundImage->GetPooled())
        delete mBackgroundImage;
    mBackgroundImage = image;
    mStretch = stretch;
}

void CBackdrop::SetGradientStyle(int32_t opacity, float angle, int32_t radial, fCRPoint centre)
{
    mGradientOpacity = opacity;
    mGradientAngle = angle;
    mRadial = radial;
    mRadialCentre = centre;
}
