// The brush outline's drawing: rings, ellipses, blades and bars shaded as glossy
// tubes and lit with the renderer's lights.
//
// Each shape is a centre line with a tube 2.75 pixels to either side. A pixel at
// signed distance t from the centre line sees the tube's surface at the angle
// e = t π/2 / 2.75 (from -π/2 on one edge to π/2 on the other), so its normal is
// (n sin e, -cos e) with n the unit direction across the line: the middle of the
// tube faces the viewer and its edges turn away. The pixel is first brightened by
// the light colour (0x80F0F0FF over it), lit through LightPixel with full shine,
// and moved toward the lit colour by (2.75 - |t|) × 255, which anti-aliases the
// tube's edges.

#include <algorithm>
#include <cmath>

#include "Fennik/Compositing/PixelCompositing.h"
#include "Fennik/Core/PixelHelpers.h"
#include "Fennik/Core/fCPoint.h"
#include "Fennik/Core/fMaths.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "painting/render/CVL3Renderer.h"
#include "tools/CToolBase.h"
#include "tools/CVL2CursorManager.h"

namespace {

constexpr float kTube = 2.75f;
constexpr float kHalfPi = 1.5707964f;
constexpr uint32_t kOutlineLight = 0x80F0F0FFu;

// The pixels the outline may change: the clip within the image, in outline
// coordinates, and the image's rows.
struct sOutlineTarget
{
    CPixel* base = nullptr;
    ptrdiff_t stride = 0; // pixels
    int32_t ox = 0, oy = 0;
    fCRect area;
    const CVL3Renderer* renderer = nullptr;

    CPixel& At(int32_t x, int32_t y) const { return base[ptrdiff_t(y + oy) * stride + (x + ox)]; }
    // The area's rows and columns within a box around the shape.
    fCRect Box(float left, float top, float right, float bottom) const
    {
        fCRect box(int32_t(std::floor(left)), int32_t(std::floor(top)), int32_t(std::ceil(right)) + 1,
                   int32_t(std::ceil(bottom)) + 1);
        box.Intersect(area);
        return box;
    }
};

void ShadeTube(const sOutlineTarget& target, int32_t x, int32_t y, float t, float nx, float ny)
{
    const int32_t weight = std::min(RoundHalfAway((kTube - std::fabs(t)) * 255.0f), 255);
    if (weight <= 0)
        return;
    CPixel& pixel = target.At(x, y);
    CPixel base = pixel;
    BlendPixelOver(base, CPixel(kOutlineLight));
    float se = 0.0f, ce = 1.0f;
    LookupSinCos(t * kHalfPi / kTube, se, ce);
    CPixel lit = base;
    if (target.renderer) {
        CVector3 normal;
        normal.x = nx * se;
        normal.y = ny * se;
        normal.z = -ce;
        lit = target.renderer->LightPixel(normal, base, nullptr, 255);
    }
    LerpPixel(pixel, pixel, lit, uint32_t(weight));
}

// A ring of radius rho: only the annulus of each row is visited.
void DrawRing(const sOutlineTarget& target, float cx, float cy, float rho)
{
    const float ro = rho + kTube, ri = rho - kTube;
    const fCRect box = target.Box(cx - ro, cy - ro, cx + ro, cy + ro);
    for (int32_t y = box.top; y < box.bottom; ++y) {
        const float dy = float(y) - cy;
        if (std::fabs(dy) > ro)
            continue;
        const float xo = std::sqrt(ro * ro - dy * dy);
        const float xi = ri > 0.0f && std::fabs(dy) < ri ? std::sqrt(ri * ri - dy * dy) : 0.0f;
        auto span = [&](float from, float to) {
            const int32_t x0 = std::max(int32_t(std::floor(from)), box.left);
            const int32_t x1 = std::min(int32_t(std::ceil(to)) + 1, box.right);
            for (int32_t x = x0; x < x1; ++x) {
                const float dx = float(x) - cx;
                const float d = std::sqrt(dx * dx + dy * dy);
                const float t = d - rho;
                if (d > 0.0f && std::fabs(t) <= kTube)
                    ShadeTube(target, x, y, t, dx / d, dy / d);
            }
        };
        if (xi > 1.0f) {
            span(cx - xo, cx - xi + 1.0f);
            span(cx + xi - 1.0f, cx + xo);
        } else {
            span(cx - xo, cx + xo);
        }
    }
}

// The oil brush's ellipse: semi-axes a along the local x axis (sa, ca) and b along
// local y; a pixel is shaded by its distance from the ellipse along its direction
// from the centre.
void DrawEllipse(const sOutlineTarget& target, float cx, float cy, float a, float b, float sa, float ca)
{
    const float reach = std::max(a, b) + kTube;
    const fCRect box = target.Box(cx - reach, cy - reach, cx + reach, cy + reach);
    for (int32_t y = box.top; y < box.bottom; ++y)
        for (int32_t x = box.left; x < box.right; ++x) {
            const float dx = float(x) - cx, dy = float(y) - cy;
            const float d = std::sqrt(dx * dx + dy * dy);
            if (d <= 0.0f || d > reach)
                continue;
            const float lx = (dx * sa + dy * ca) / d, ly = (dy * sa - dx * ca) / d;
            const float rho = a * b / std::sqrt((b * lx) * (b * lx) + (a * ly) * (a * ly));
            const float t = d - rho;
            if (std::fabs(t) <= kTube)
                ShadeTube(target, x, y, t, dx / d, dy / d);
        }
}

// The airbrush's and glitter gun's tilted ellipse (see the cursor manager's header
// for the shape); t = 1 is an upright pen and gives a circle of radius r.
void DrawTiltedEllipse(const sOutlineTarget& target, float cx, float cy, float r, float t, float sa, float ca)
{
    const float shift = 1.2f * r * (1.0f - t);
    const float k = 0.0625f * t + 0.9375f, squeeze = 1.5f - 0.5f * t;
    const float reach = r / std::min(std::sqrt(k), squeeze) + kTube / std::sqrt(k) + 1.0f;
    const float sx = cx - shift * sa, sy = cy - shift * ca;
    const fCRect box = target.Box(sx - reach, sy - reach, sx + reach, sy + reach);
    const float inner = std::max(r - kTube, 0.0f), outer = r + kTube;
    for (int32_t y = box.top; y < box.bottom; ++y)
        for (int32_t x = box.left; x < box.right; ++x) {
            const float dx = cx - float(x), dy = cy - float(y);
            const float u = (dx * ca - dy * sa) * squeeze;
            const float v = -r * (1.0f - t) * 1.2f + dx * sa + dy * ca;
            const float d2 = u * u + v * v * k;
            if (d2 < inner * inner || d2 > outer * outer)
                continue;
            const float e = std::sqrt(dx * dx + dy * dy);
            if (e <= 0.0f)
                continue;
            ShadeTube(target, x, y, std::sqrt(d2) - r, -dx / e, -dy / e);
        }
}

// A tube around the segment p0-p1, its normal taken across the line.
void DrawSegment(const sOutlineTarget& target, const fCRPoint& p0, const fCRPoint& p1)
{
    const fCRect box = target.Box(std::min(p0.x, p1.x) - kTube, std::min(p0.y, p1.y) - kTube,
                                  std::max(p0.x, p1.x) + kTube, std::max(p0.y, p1.y) + kTube);
    const float ex = p1.x - p0.x, ey = p1.y - p0.y;
    const float len2 = ex * ex + ey * ey;
    for (int32_t y = box.top; y < box.bottom; ++y)
        for (int32_t x = box.left; x < box.right; ++x) {
            const float px = float(x) - p0.x, py = float(y) - p0.y;
            const float s = len2 > 0.0f ? std::clamp((px * ex + py * ey) / len2, 0.0f, 1.0f) : 0.0f;
            const float ox = px - s * ex, oy = py - s * ey;
            const float d = std::sqrt(ox * ox + oy * oy);
            if (d > kTube)
                continue;
            ShadeTube(target, x, y, d, d > 0.0f ? ox / d : 0.0f, d > 0.0f ? oy / d : 0.0f);
        }
}

} // namespace

// The blade's ends and the bar's corners of a state, in view coordinates: the
// local frame's x axis is (sin a, cos a) and its y axis (-cos a, sin a).
void OutlineBladeEnds(const COutlineState& s, float k, fCRPoint ends[2])
{
    float sa = 0.0f, ca = 1.0f;
    LookupSinCos(s.angle, sa, ca);
    const float h = k * s.radius;
    ends[0] = fCRPoint(s.x + h * ca, s.y - h * sa);
    ends[1] = fCRPoint(s.x - h * ca, s.y + h * sa);
}

void OutlineBarCorners(const COutlineState& s, fCRPoint corners[4])
{
    float sa = 0.0f, ca = 1.0f;
    LookupSinCos(s.angle, sa, ca);
    const float H = s.halfLength, R = s.radius;
    const float xs[4] = {H, H, -H, -H}, ys[4] = {-R, R, R, -R};
    for (int32_t i = 0; i < 4; ++i)
        corners[i] = fCRPoint(s.x + xs[i] * sa - ys[i] * ca, s.y + xs[i] * ca + ys[i] * sa);
}

bool DrawOutlineShape(const COutlineState& state, const fCRect& clip, CImage* image,
                      const CVL3Renderer* renderer)
{
    sOutlineTarget target;
    if (!image || !image->IsAllocated())
        return false;
    target.renderer = renderer;
    const fCPoint& origin = image->GetOrigin();
    target.ox = origin.x;
    target.oy = origin.y;
    target.area = clip;
    target.area.Intersect(
        fCRect(-origin.x, -origin.y, image->GetWidth() - origin.x, image->GetHeight() - origin.y));
    CImNav nav(image);
    target.base = nav.GetBase();
    target.stride = nav.mStride;
    if (!target.base)
        return false;

    const float R = state.radius, H = state.halfLength;
    float sa = 0.0f, ca = 1.0f;
    LookupSinCos(state.angle, sa, ca);
    fCRPoint ends[4];
    switch (state.toolID) {
    case kToolOilBrush:
        DrawEllipse(target, state.x, state.y, 0.9f * H, 0.9f * R, sa, ca);
        return true;
    case kToolCrayon:
    case kToolChalk:
    case kToolPen:
    case kToolEraser:
    case kToolPaintTube:
        DrawRing(target, state.x, state.y, 0.9f * R);
        return true;
    case kToolPaletteKnife:
        if (!state.buttonDown)
            DrawRing(target, state.x, state.y, R);
        OutlineBladeEnds(state, state.buttonDown ? 1.0f : 0.6f, ends);
        DrawSegment(target, ends[0], ends[1]);
        return true;
    case kToolGlitterGun:
    case kToolAirbrush:
        DrawTiltedEllipse(target, state.x, state.y, 0.9f * R, state.altitude, sa, ca);
        return true;
    case kToolPaintRoller:
        if (state.buttonDown) {
            OutlineBarCorners(state, ends);
            for (int32_t i = 0; i < 4; ++i)
                DrawSegment(target, ends[i], ends[(i + 1) % 4]);
        } else {
            DrawRing(target, state.x, state.y, R);
            OutlineBladeEnds(state, 0.6f, ends);
            DrawSegment(target, ends[0], ends[1]);
        }
        return true;
    default:
        return false;
    }
}
