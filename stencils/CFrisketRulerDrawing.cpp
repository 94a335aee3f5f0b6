// The ruler's own picture: a tinted, shaded body with a grey outline, a scale with
// ticks and numbers along each long edge, a unit label and a marker at each end, all
// in window pixels for the current zoom and view angle. Numbers come from a shared
// table of glyph images rendered once, then only resampled.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Fennik/App/CAppBase.h"
#include "Fennik/Compositing/AntiAliasedLines.h"
#include "Fennik/Compositing/PixelCompositing.h"
#include "Fennik/Core/PixelHelpers.h"
#include "Fennik/Core/fMaths.h"
#include "Fennik/Files/TableText.h"
#include "Fennik/Files/fCResourceServices.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Text/CTextRenderer.h"
#include "Fennik/Text/fCFont.h"
#include "painting/canvas/CCanvas.h"
#include "painting/document/DocumentMessages.h"
#include "stencils/CFrisketWidget.h"
#include "stencils/CVL3FrisketManager.h"

namespace {

// Set against mRotation and the view angle, which are kept in turns, so a quarter turn is 0.25 and
// this factor makes radians of it.
constexpr float kTwoPi = 6.2831855f;
constexpr int32_t kDigitFontID = 4050;
constexpr int32_t kEndMarkerID = 52050;
// Indexed by the unit number, so the order of the entries matters and not that of the IDs.
constexpr uint32_t kUnitStringIDs[4] = {3000000023u, 3000000299u, 3000000301u, 3000000300u};
constexpr uint32_t kEdgeColour = 0xFF969696u;
constexpr uint32_t kTickColour = 0xFF202020u;
// Ten digits, the point and four unit texts: 10 + 1 + 4 = 15 slots, with the unit texts in slots
// 11 to 14.
constexpr int32_t kGlyphCount = 15;
constexpr int32_t kPointGlyph = 10;
constexpr int32_t kFirstUnitGlyph = 11;

// A build that stops part way leaves null slots behind, so the drawing code tests a glyph's
// pointer before relying on it.
fCArray<CImage8*> gDigitGlyphs;

// The units' factors from canvas pixels, at r pixels per inch; unit 4 (which a
// record may hold) has none and reads as canvas pixels.
float UnitFactor(int32_t unit, float r)
{
    // At r = 72, a run of 144 canvas pixels reads as 2 with unit 1, 50.8 with unit 2 and 5.08 with
    // unit 3. The caller must pass r above zero.
    switch (unit) {
    case 1:
        return 1.0f / r;
    case 2:
        return 25.4f / r;
    case 3:
        return 2.54f / r;
    default:
        return 1.0f;
    }
}

int32_t GlyphIndexOf(char16_t c)
{
    // The result is a slot of the glyph table. Characters that have no slot give -1, and
    // DrawNumberText passes over them without giving them width.
    if (c >= u'0' && c <= u'9')
        return int32_t(c - u'0');
    return c == u'.' ? kPointGlyph : -1;
}

fCRPoint Scaled(const fCRPoint& v, float f)
{
    return {v.x * f, v.y * f};
}

bool Inside(const fCRPoint& p, int32_t w, int32_t h)
{
    // The far limits are w - 1 and h - 1, the last pixels themselves. A NaN coordinate fails the
    // comparisons and counts as outside.
    return p.x >= 0.0f && p.y >= 0.0f && p.x <= float(w - 1) && p.y <= float(h - 1);
}

// The span [first, last) of a row's non-zero bytes (empty at 0 when there are none),
// looked for eight bytes at a time.
void CoveredSpan(const uint8_t* a, int32_t w, int32_t& first, int32_t& last)
{
    int32_t x = 0;
    // The bound x + 8 <= w keeps the eight-byte read inside the row, and memcpy lets it start at
    // an unaligned address.
    for (uint64_t v = 0; x + 8 <= w; x += 8) {
        std::memcpy(&v, a + x, 8);
        if (v)
            break;
    }
    // Finds the exact byte within the block that stopped the loop above, and also covers a tail
    // shorter than eight bytes.
    while (x < w && !a[x])
        ++x;
    if (x == w) {
        first = last = 0;
        return;
    }
    int32_t e = w;
    // Works back from the end but not past x, which is known to be non-zero. With w = 20 and bytes
    // 9 to 12 set, x stops at 9 and e comes down from 20 to 13.
    for (uint64_t v = 0; e - 8 >= x; e -= 8) {
        std::memcpy(&v, a + e - 8, 8);
        if (v)
            break;
    }
    while (e > x && !a[e - 1])
        --e;
    first = x;
    last = e;
}

// Narrows [lo, hi] to the pixel centres x + 0.5 of a row (vy below the middle) whose
// distance from the middle along the unit vector u is at most k; false when none is.
bool DeepRun(const fCRPoint& u, float vy, float middleX, float k, float& lo, float& hi)
{
    // Written as a negation so that NaN is refused too. DrawRuler passes half the thickness less
    // 1.55, which is negative for a body under 3.1 pixels thick.
    if (!(k >= 0.0f))
        return false;
    // The signed distance at column 0; at column x it is x * u.x + b, so the run follows from
    // solving |x * u.x + b| <= k.
    const float b = (0.5f - middleX) * u.x + vy * u.y;
    // When u is nearly square to the row the distance hardly changes along it, so the whole row
    // passes or fails, and dividing by u.x is avoided.
    if (std::fabs(u.x) < 1.0e-6f)
        return std::fabs(b) <= k;
    // With u = (1, 0), middleX = 50 and k = 10, b is -49.5 and the run is 39.5 to 59.5. A negative
    // u.x gives the two ends in reverse, hence the swap.
    float x0 = (-k - b) / u.x, x1 = (k - b) / u.x;
    if (x0 > x1)
        std::swap(x0, x1);
    // Narrowing instead of setting lets two calls intersect the limits of both axes. They may
    // cross and leave lo above hi, which the caller has to test for.
    lo = std::max(lo, x0);
    hi = std::min(hi, x1);
    return true;
}

} // namespace

bool CFrisketWidget::IsLongLabel(const fCString& text)
{
    // Five characters or more are long. Four are long when none is a point, so "1000" is long and
    // "12.5" is not, the point being counted as narrow.
    const int32_t n = text.GetLength();
    if (n > 4)
        return true;
    if (n < 4)
        return false;
    for (int32_t i = 0; i < n; ++i)
        if (text[i] == u'.')
            return false;
    return true;
}

// ---- the step of a scale ----

float CFrisketWidget::ScaleStep(float m)
{
    // Both tables must stay in ascending order, since the first entry not below m is taken. An m
    // of 0.278 gives 0.5, because 0.25 is just too small.
    static const float kFine[] = {0.001f, 0.002f, 0.005f, 0.01f, 0.02f, 0.05f, 0.1f, 0.2f, 0.25f, 0.5f, 1.0f};
    static const float kCoarse[] = {2.0f,  4.0f,  5.0f,   10.0f,  20.0f,  25.0f,
                                    40.0f, 50.0f, 100.0f, 200.0f, 250.0f, 500.0f};
    if (m <= 1.0f) {
        for (float s : kFine)
            if (s >= m)
                return s;
        return 1.0f;
    }
    for (float s : kCoarse)
        if (s >= m)
            return s;
    // An m above 500 gets this step, however large it is.
    return 1000.0f;
}

// ---- the glyph table ----

const fCArray<CImage8*>& CFrisketWidget::GetDigitGlyphs()
{
    return gDigitGlyphs;
}

void CFrisketWidget::FreeDigitGlyphs()
{
    // A glyph that reports itself pooled is not deleted here; the table merely drops its pointer.
    for (CImage8* glyph : gDigitGlyphs)
        if (glyph && !glyph->GetPooled())
            delete glyph;
    gDigitGlyphs.RemoveAll();
}

error CFrisketWidget::BuildDigitGlyphs()
{
    // Emptying the table first lets a build be repeated without leaking the glyphs of an earlier
    // one.
    FreeDigitGlyphs();
    if (error err = gDigitGlyphs.SetSize(kGlyphCount, 0))
        return err;
    // Cleared before the first rendering, so that an early return leaves null in the slots not
    // reached and FreeDigitGlyphs can still walk the whole table.
    for (CImage8*& glyph : gDigitGlyphs)
        glyph = nullptr;

    // The font of resource 4050, loaded into the font list on first use; without the
    // resource the interface's own face.
    CTextRenderer renderer;
    renderer.mFontName = fCString(u"Helvetica");
    if (gResources) {
        fCResourceObject* font = gResources->FindResourceByID(kFontResourcePool, kDigitFontID);
        // CreateFromRes returns just an error code, so the font it loaded has to be looked up a
        // second time.
        if (!font && fCFont::CreateFromRes(kDigitFontID) == kNoErr)
            font = gResources->FindResourceByID(kFontResourcePool, kDigitFontID);
        if (font && !font->GetName().IsEmpty())
            renderer.mFontName = font->GetName();
    }
    auto render = [&](int32_t index, const fCString& text) -> error {
        auto* image = new CImage8;
        if (!image)
            return kErrOutOfMemory;
        // Stored before the layout, so that the table owns the image even when Layout fails and a
        // later FreeDigitGlyphs can release it.
        gDigitGlyphs[index] = image;
        return renderer.Layout(text, image, 1);
    };
    renderer.mFontPointHeight = 10.0f;
    // A character's place in this string is its slot, and must agree with GlyphIndexOf: '0' is 0
    // and the point is 10.
    const char16_t* digits = u"0123456789.";
    for (int32_t i = 0; i <= kPointGlyph; ++i)
        if (error err = render(i, fCString(std::u16string(1, digits[i]).c_str())))
            return err;
    // The lambda holds the renderer by reference, so this height applies to the unit texts
    // rendered from here on and leaves the finished digits alone.
    renderer.mFontPointHeight = 12.0f;
    for (int32_t u = 0; u < 4; ++u) {
        const fCString text = TableText(kUnitStringIDs[u], 2);
        if (error err = render(kFirstUnitGlyph + u, text))
            return err;
    }
    return kNoErr;
}

// ---- sampling and glyphs ----

namespace {

// SampleImage8Bilinear, inline for the glyph loop.
inline int32_t Sample8(const CImNav8& image, int32_t x, int32_t y)
{
    // The shift rounds down for negative values too, so a point just left of the image has column
    // -1 and a fraction counted from there.
    const int32_t ix = x >> 16, iy = y >> 16;
    const int32_t w = image.mWidth, h = image.mHeight;
    // Column and row -1 are let through because their right or lower neighbour may lie in the
    // image. Neighbours outside read as 0, which fades the glyph's border softly.
    if (!(ix > -2 && ix < w && iy > -2 && iy < h))
        return 0;
    auto at = [&](int32_t px, int32_t py) -> int32_t {
        return px >= 0 && py >= 0 && px < w && py < h ? image.Row(py)[px] : 0;
    };
    const int32_t a = at(ix, iy), b = at(ix + 1, iy), c = at(ix, iy + 1), d = at(ix + 1, iy + 1);
    // The top eight bits of the fraction are the weight. Halfway between 0 and 200, fx is 128 and
    // the result is (128 * 200) >> 8 = 100.
    const int32_t fx = (x >> 8) & 255, fy = (y >> 8) & 255;
    const int32_t top = a + ((fx * (b - a)) >> 8);
    const int32_t bottom = c + ((fx * (d - c)) >> 8);
    return (top + ((fy * (bottom - top)) >> 8)) & 255;
}

} // namespace

int32_t CFrisketWidget::SampleImage8Bilinear(const CImNav8& image, int32_t x, int32_t y)
{
    return Sample8(image, x, y);
}

error CFrisketWidget::DrawGlyphRotated(CImNav& target, CImageBase* image, const fCRPoint& centre,
                                       const fCRPoint& direction)
{
    if (!image)
        return kNoErr;
    // The loop goes over target pixels and looks up the image point behind them, so turning leaves
    // no holes. The direction must be a unit vector, or the image would be scaled as well as
    // turned.
    const float dx = direction.x, dy = direction.y;
    const float w = float(image->GetWidth()), h = float(image->GetHeight());
    // Half the width and height of the turned image's bounding box. An 8 by 12 image with
    // direction (0, 1) gives ex = 6 and ey = 4; two pixels are added for the soft border.
    const float ex =
        std::max(std::fabs(dx * w / 2.0f + dy * h / 2.0f), std::fabs(-dx * w / 2.0f + dy * h / 2.0f));
    const float ey =
        std::max(std::fabs(-dy * w / 2.0f + dx * h / 2.0f), std::fabs(dy * w / 2.0f + dx * h / 2.0f));
    fCRect r(RoundHalfAway(centre.x - (ex + 2.0f)), RoundHalfAway(centre.y - (ey + 2.0f)),
             RoundHalfAway(centre.x + (ex + 2.0f)), RoundHalfAway(centre.y + (ey + 2.0f)));
    // A glyph wholly outside the target is no error. The cut rectangle also keeps the row writes
    // below inside the target.
    if (!r.Intersect(fCRect(0, 0, target.mWidth, target.mHeight)))
        return kNoErr;

    // An 8-bit image is taken as coverage and laid down in black; an image of another depth must
    // be a CImage, as the cast takes it for one.
    const bool ink = image->GetDepth() == 8;
    CImNav8 grey(ink ? static_cast<CImage8*>(image) : nullptr);
    CImNav colour(ink ? nullptr : static_cast<CImage*>(image));
    if (ink ? !grey.IsLocked() : !colour.IsLocked())
        return kErrOutOfMemory;
    // Source point of the target pixel, stepped in 16.16 fixed point.
    const int32_t stepXu = RoundHalfAway(dx * 65536.0f), stepXv = RoundHalfAway(-dy * 65536.0f);
    const int32_t stepYu = RoundHalfAway(dy * 65536.0f), stepYv = RoundHalfAway(dx * 65536.0f);
    // The - 0.5 moves from the image's geometric middle to pixel indices: for w = 8 the centre
    // maps to 3.5, halfway between columns 3 and 4.
    const float u0 = dx * (float(r.left) - centre.x) + dy * (float(r.top) - centre.y) + (w / 2.0f - 0.5f);
    const float v0 = -dy * (float(r.left) - centre.x) + dx * (float(r.top) - centre.y) + (h / 2.0f - 0.5f);
    int32_t rowU = RoundHalfAway(u0 * 65536.0f), rowV = RoundHalfAway(v0 * 65536.0f);
    for (int32_t y = r.top; y < r.bottom; ++y, rowU += stepYu, rowV += stepYv) {
        CPixel* out = target.Row(y);
        int32_t u = rowU, v = rowV;
        for (int32_t x = r.left; x < r.right; ++x, u += stepXu, v += stepXv) {
            if (ink) {
                const int32_t s = Sample8(grey, u, v);
                if (s)
                    LerpPixel(out[x], out[x], CPixel(0xFF000000u), uint32_t(s));
            } else {
                CPixel sample;
                CImage::GetPixelBilinear(sample, colour, u, v);
                // The target's alpha is noted and put back after the mix, because the ruler's
                // alpha is its coverage and the masks read it.
                const uint32_t alpha = out[x].GetAlpha();
                MixPixelBySourceAlpha(out[x], out[x], sample);
                out[x] = CPixel((uint32_t(out[x]) & 0x00FFFFFFu) | (alpha << 24));
            }
        }
    }
    return kNoErr;
}

error CFrisketWidget::DrawNumberText(const fCString& text, const fCRPoint& centre, const fCRPoint& direction,
                                     CImNav& target)
{
    if (gDigitGlyphs.count < 14)
        return kErrBadParam;
    // The first pass measures the text and checks its glyphs, so a missing one ends the call
    // before part of a label has been drawn.
    float width = 0.0f;
    for (int32_t i = 0; i < text.GetLength(); ++i) {
        const int32_t g = GlyphIndexOf(text[i]);
        if (g < 0)
            continue;
        const CImage8* glyph = gDigitGlyphs[g];
        if (!glyph || glyph->GetWidth() <= 0 || glyph->GetHeight() <= 0)
            return kErrBadParam;
        width += float(glyph->GetWidth());
    }
    // Starts half the total width before the centre. Glyphs 6, 3 and 6 wide make 15, so the text
    // starts at -7.5 and its glyph centres fall at -4.5, 0 and 4.5.
    fCRPoint p = centre - Scaled(direction, width / 2.0f);
    for (int32_t i = 0; i < text.GetLength(); ++i) {
        const int32_t g = GlyphIndexOf(text[i]);
        if (g < 0)
            continue;
        // Needs no null test, since the first pass has already checked this same slot.
        CImage8* glyph = gDigitGlyphs[g];
        const float gw = float(glyph->GetWidth());
        if (error err = DrawGlyphRotated(target, glyph, p + Scaled(direction, gw / 2.0f), direction))
            return err;
        p = p + Scaled(direction, gw);
    }
    return kNoErr;
}

error CFrisketWidget::DrawLabel(const fCString& text, const fCRPoint& centre, const fCRPoint& direction,
                                CImNav& target)
{
    return DrawNumberText(text, centre, direction, target);
}

error CFrisketWidget::DrawMark(CImNav& target, CImageBase* image, const fCRPoint& centre,
                               const fCRPoint& direction)
{
    return DrawGlyphRotated(target, image, centre, direction);
}

// ---- the ruler ----

error CFrisketWidget::DrawRuler()
{
    // Having nothing to draw on counts as success, so a stencil without an image or a manager does
    // not report an error.
    if (!mImage || !mImage->IsAllocated() || mImage->GetWidth() <= 0 || mImage->GetHeight() <= 0 || !mManager)
        return kNoErr;
    if (gDigitGlyphs.count <= 11)
        if (error err = BuildDigitGlyphs())
            return err;

    const int32_t w = mImage->GetWidth(), h = mImage->GetHeight();
    // Zoom alone turns canvas pixels into window pixels; zs also includes the stencil's own scale
    // and so applies to lengths given for an unscaled ruler.
    const float z = Zoom(), zs = z * mScale;
    const float T = ScreenThickness(), L = ScreenLength();
    // The scale leaves 20 unscaled pixels free at both ends. With mLength 500, zoom 2 and scale 1,
    // the body is 1000 pixels long and the scale 920, starting 40 pixels in.
    const float L2 = std::max(zs * (mLength - 40.0f), 10.0f);

    // The corners in the image's own pixels: left top, right top, left bottom, right bottom.
    const fCRPoint at = CanvasCentre() + mCentre;
    const fCRPoint origin(Position());
    // Divided by z because these are canvas units, which CanvasToViewPoint zooms again. The order
    // is by rows and not round the shape, so c[3] lies opposite c[0].
    fCRPoint c[4] = {{-L / z / 2.0f, -T / z / 2.0f},
                     {L / z / 2.0f, -T / z / 2.0f},
                     {-L / z / 2.0f, T / z / 2.0f},
                     {L / z / 2.0f, T / z / 2.0f}};
    for (fCRPoint& p : c) {
        p.Rotate(mRotation * kTwoPi);
        p = mManager->CanvasToViewPoint(p + at) - origin;
    }
    // The transformed sides are L and T pixels long, so these quotients are unit vectors along and
    // across the ruler, as the distance sums and DrawGlyphRotated need.
    const fCRPoint along = (c[1] - c[0]) / L, across = (c[2] - c[0]) / T;
    const fCRPoint middle = (c[0] + c[3]) / 2.0f;

    // The body's coverage, the same turned rectangle the masks are made from.
    CImage8 coverage;
    if (error err = coverage.Create(w, h))
        return err;
    fCRect area(0, 0, w, h);
    // Size and centre are in window pixels here, so the view angle is added to the ruler's own
    // turn.
    if (error err = RasteriseTurnedRect(&coverage, area, mManager->CanvasToViewPoint(at) - origin, L, T,
                                        mRotation + mManager->GetViewAngle()))
        return err;
    CImNav8 cover(&coverage);
    CImNav out(mImage);
    if (!cover.IsLocked() || !out.IsLocked())
        return kErrOutOfMemory;

    // Body: the tint shaded from top to bottom, the coverage as alpha, and a 1.5-pixel
    // grey outline inside the edges that leaves the alpha (the masks read it) alone.
    // Each row is cleared outside its covered span; within it, the run that lies
    // clear of the outline (found from the edges, a pixel and a little depth to spare)
    // is plain stores, and only the pixels either side of it are measured.
    const CPixel tint = mColour;
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* a = cover.Row(y);
        CPixel* row = out.Row(y);
        // Falls from 255 in the top row towards 0: with h = 100, row 50 has 128 and row 99 has 3.
        // It follows the image's rows, so the shading does not turn with the ruler.
        const uint32_t g = 255u - uint32_t(255 * y / h);
        CPixel fill;
        MixPixelBySourceAlpha(fill, tint, CPixel((64u << 24) | (g << 16) | (g << 8) | g));
        const uint32_t rgb = uint32_t(fill) & 0x00FFFFFFu;
        int32_t first = 0, last = 0;
        CoveredSpan(a, w, first, last);
        // The image may still hold an earlier picture. For an empty span, first and last are both
        // 0 and the second memset clears the whole row.
        std::memset(static_cast<void*>(row), 0, size_t(first) * sizeof(CPixel));
        std::memset(static_cast<void*>(row + last), 0, size_t(w - last) * sizeof(CPixel));
        const float vy = float(y) + 0.5f - middle.y;
        const auto edged = [&](int32_t x) {
            if (!a[x]) {
                row[x] = CPixel(0u);
                return;
            }
            CPixel p((uint32_t(a[x]) << 24) | rgb);
            const fCRPoint v = fCRPoint(float(x) + 0.5f, float(y) + 0.5f) - middle;
            // The distance to the nearest edge, from the pixel's offset projected on the ruler's
            // two axes.
            const float depth = std::min(L / 2.0f - std::fabs(v.x * along.x + v.y * along.y),
                                         T / 2.0f - std::fabs(v.x * across.x + v.y * across.y));
            if (depth < 1.5f) {
                // Full grey on the edge, fading inwards: depth 0 gives 256, depth 0.75 gives 128
                // and depth 1.5 would give 0. Negative depths count as 0, so the weight cannot
                // exceed 256.
                const uint32_t weight = uint32_t((1.5f - std::max(depth, 0.0f)) / 1.5f * 256.0f);
                LerpPixel(p, p, CPixel(kEdgeColour), std::min(weight, 256u));
                p = CPixel((uint32_t(p) & 0x00FFFFFFu) | (uint32_t(a[x]) << 24));
            }
            row[x] = p;
        };
        // An empty run at first is the starting case: if no pixel lies clear of the outline, the
        // last of the three loops measures the whole span.
        int32_t inner0 = first, inner1 = first;
        float lo = -1.0e9f, hi = 1.0e9f;
        if (DeepRun(along, vy, middle.x, L / 2.0f - 1.55f, lo, hi) &&
            DeepRun(across, vy, middle.x, T / 2.0f - 1.55f, lo, hi) && lo < hi) {
            // The limits are bounded before the conversion to an integer. A run of 39.5 to 59.5
            // becomes columns 41 to 58, a pixel short at either side to absorb rounding.
            inner0 = std::clamp(int32_t(std::ceil(std::max(lo, -1.0e8f))) + 1, first, last);
            inner1 = std::clamp(int32_t(std::floor(std::min(hi, 1.0e8f))), inner0, last);
        }
        for (int32_t x = first; x < inner0; ++x)
            edged(x);
        for (int32_t x = inner0; x < inner1; ++x)
            row[x] = CPixel(a[x] ? (uint32_t(a[x]) << 24) | rgb : 0u);
        for (int32_t x = inner1; x < last; ++x)
            edged(x);
    }

    // The document's resolution for inches and metric units.
    float resolution = 75.0f;
    // A failed query, zero, a negative value or NaN falls back to 75, since UnitFactor divides by
    // the resolution.
    if (QueryDocumentTarget(kMsgSetResolution, this, MessageArg(&resolution)) != kNoErr ||
        !(resolution > 0.0f))
        resolution = 75.0f;

    // Tick lengths shrink with a thin ruler: a thickness of 65 gives 7 and 4, a thickness of 6
    // gives 3 and 2.
    const float major = std::min(T / 2.0f, 7.0f), minor = std::min(T / 3.0f, 4.0f);
    const CImage8* zero = gDigitGlyphs.count > 0 ? gDigitGlyphs[0] : nullptr;
    const float hd = zero ? float(zero->GetHeight()) / 2.0f : 0.0f;
    const float S = L2 / z;
    // Entries 0 and 1 serve the long edges, 2 and 3 the end markers. The second edge starts at the
    // opposite corner with its axes reversed, so its scale reads upright from the other side.
    const fCRPoint origins[4] = {c[0], c[3], c[0], c[3]};
    const fCRPoint directions[4] = {along, fCRPoint() - along, along, fCRPoint() - along};
    const fCRPoint normals[4] = {across, fCRPoint() - across, across, fCRPoint() - across};

    for (int32_t e = 0; e < 2; ++e) {
        if (e == 1 && T < 50.0f)
            break;
        const fCRPoint o = origins[e], d = directions[e], n = normals[e];
        const int32_t unit = std::clamp(e == 0 ? mTopUnit : mBottomUnit, 0, 4);
        const float k = UnitFactor(unit, resolution);
        const float Su = S * k;
        // Twenty window pixels expressed in the unit, the least distance wanted between major
        // ticks.
        const float m = (20.0f / z) * k;
        const float step = ScaleStep(m);
        const int32_t count = int32_t(Su / step);
        // Half a step in window pixels; S cancels out. Inches at 72 per inch and zoom 1 give m =
        // 0.278, step 0.5 and half = 18.
        const float half = (S / (Su / step)) * 0.5f * z;
        const fCRPoint start = o + Scaled(d, 20.0f * zs);
        bool lastLong = false;
        // Even i are major ticks and odd i the minor ones between them. Positions are multiplied
        // out from the start, so rounding does not build up along the scale.
        for (int32_t i = 0; i <= 2 * count; ++i) {
            const fCRPoint p = start + Scaled(d, half * float(i));
            const fCRPoint q = p + Scaled(n, (i & 1) ? minor : major);
            // Refresh may cut the widget at the limits round the view, so parts of a long ruler
            // can fall outside its image.
            if (!Inside(p, w, h) || !Inside(q, w, h))
                continue;
            DrawLineAAOpaque(p.x, p.y, q.x, q.y, CPixel(kTickColour), out);
            if ((i & 1) || T <= 24.0f)
                continue;
            // Major ticks closer than 30 pixels get a number at every second one: 20 pixels apart
            // with a step of 20, the numbers are 0, 40, 80.
            if (2.0f * half < 30.0f && ((i / 2) & 1))
                continue;
            fCString label;
            label.FromFloat(step * float(i / 2));
            const bool isLong = IsLongLabel(label);
            if (isLong && lastLong)
                continue;
            lastLong = isLong;
            // A missing glyph leaves this label out; the drawing goes on.
            DrawLabel(label, q + Scaled(n, hd), d, out);
        }
        if (T > 36.0f && L > 90.0f && gDigitGlyphs.count > kFirstUnitGlyph + std::min(unit, 3)) {
            CImage8* glyph = gDigitGlyphs[kFirstUnitGlyph + std::min(unit, 3)];
            // The text starts 14 pixels in from the corner; half its width is added because
            // DrawMark places an image by its centre.
            if (glyph && glyph->GetWidth() > 0)
                DrawMark(out, glyph,
                         o + Scaled(d, 14.0f) + Scaled(n, 2.8f * hd + major) +
                             Scaled(d, float(glyph->GetWidth()) / 2.0f),
                         d);
        }
    }

    // A marker at each end, across the ruler.
    if (CImage* marker = EndMarker()) {
        for (int32_t e = 2; e < 4; ++e) {
            const fCRPoint o = origins[e], d = directions[e], n = normals[e];
            // The direction passed is n, so the marker's width runs across the ruler and its
            // height along it. That is why half the height sets it in from the end.
            DrawMark(out, marker, o + Scaled(d, float(marker->GetHeight()) / 2.0f) + Scaled(n, T / 2.0f), n);
        }
    }

    // Lets SetInteracting know that this picture must be drawn again when the interaction ends.
    mDrawnWhileInteracting = mInteracting;
    UpdateAllEffects();
    return kNoErr;
}

// Null when there are no resources, and DrawRuler then leaves out both markers.
CImage* CFrisketWidget::EndMarker()
{
    // The image pool keeps it after the first drawing.
    return gResources ? CImage::CreateFromRes(kEndMarkerID) : nullptr;
}
